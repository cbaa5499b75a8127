// The update check: a manifest beside the download names the newest build's version
// (yymmdd of its build date) and its download location.
#pragma once

#include "platform/win32/kernel.h"

#include <optional>
#include <string>

// Callback codes of the update check.
enum HopwireUpdateCode : int {
    HW_UPDATE_NO_MANIFEST = 31,  // the manifest could not be loaded: Last-Modified fallback
    HW_UPDATE_NO_DATE = 32,      // the fallback found no Last-Modified date either
    HW_UPDATE_UNRECOGNISED = 33, // the manifest was loaded but not recognised
    HW_UPDATE_OTHER_FORM = 34,   // the newer build belongs to another form
    HW_UPDATE_NOT_NEWER = 35,    // the manifest's version is not newer
};

// Results of the update check.
enum : DWORD { HW_UPDATE_FAILED = 0, HW_UPDATE_CURRENT = 1, HW_UPDATE_NEWER = 2 };

enum : DWORD { HW_UPDATE_PROGRAM = 1, HW_UPDATE_FORM = 2 };

namespace update {

// yymmdd of a date as a number (15 March 2006: 60315).
long VersionOf(const SYSTEMTIME& date);
// The manifest beside the download: the URL's file extension replaced by "ini".
std::string ManifestUrl(const std::string& updateUrl);
// The text between the first opening and the first closing marker; empty when either
// is missing or the closing one comes first.
std::string Between(const std::string& text, const std::string& open, const std::string& close);

struct Manifest {
    std::string location;
    long version = 0;
    std::string formId;
};
// Reads a manifest for the mode; nothing when it is not recognised (markers missing, a
// version that is not a decimal integer, a location that is not an absolute http or
// https URL).
std::optional<Manifest> ReadManifest(const std::string& text, DWORD mode);

} // namespace update
