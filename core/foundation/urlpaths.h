// Telling local paths from URLs, and file URLs back into paths. Byte strings, as the
// other URL helpers. Besides the drive-letter and UNC forms of the original platform, an
// absolute POSIX path ("/...") is a local path here.
#pragma once

#include <string>

// True for a text starting with "file://", a drive path of 4 to 259 characters ("c:\..."
// or "c:/..."), a UNC path ("\\...") or an absolute POSIX path.
bool IsLocalPath(const char* text);
// True for a text starting with "file://", "https://", "http://" or "ftp://".
bool IsUrl(const char* text);
// The path a file URL names ("file:///tmp/a%20b.css" gives "/tmp/a b.css",
// "file:///c:/x.css" gives "c:/x.css"); any other text with its %XX escapes decoded.
std::string FileUrlToPath(const char* url);
