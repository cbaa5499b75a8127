// The signature log: failures of the signature entries, one line each. Never key
// material: subjects, file positions and reasons only.
#pragma once

#include <string>

namespace sealwright {

// "xmlsig.log" in the user's log folder.
std::string LogPath();

// Appends a line to the log when the log file exists, and always to standard error.
void LogLine(const std::string& line);

// Installs xmlsec's error callback so that its errors reach the log.
void RouteSecurityErrorsToLog();

} // namespace sealwright
