// The diagnostic dumps of the gateway libraries: files "GT_<name>" in the user's own
// temporary folder (a folder only its owner may enter), written with owner-only rights,
// never through a link. The dumps hold personal data, so no other place is used; a
// folder or a write that fails skips the dump.
#pragma once

#include <string>

// Writes the bytes to "GT_" + name, replacing an earlier file. False when skipped.
bool WriteGatewayDump(const std::string& name, const std::string& bytes);
// The full path a dump of that name goes to (empty when there is no private folder).
std::string GatewayDumpPath(const std::string& name);
