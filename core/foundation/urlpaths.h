// Telling local paths from URLs, and file URLs back into paths. Byte strings, as the
// other URL helpers. Besides the drive-letter and UNC forms of the original platform, an
// absolute POSIX path ("/...") is a local path here.
#pragma once

#include <string>

// The longest path or base URL that is resolved (the platform's path limit).
constexpr size_t kUrlPathLimit = 4095;

// True for a text starting with "file://", a drive path of 4 to kUrlPathLimit characters
// ("c:\..." or "c:/..."), a UNC path ("\\...") or an absolute POSIX path.
bool IsLocalPath(const char* text);
// True for a text starting with "file://", "https://", "http://" or "ftp://".
bool IsUrl(const char* text);
// The path a file URL names ("file:///tmp/a%20b.css" gives "/tmp/a b.css",
// "file:///c:/x.css" gives "c:/x.css"); any other text with its %XX escapes decoded.
std::string FileUrlToPath(const char* url);
// True for a text without ":" (no scheme and no drive).
bool IsRelativePath(const char* text);
// The source resolved against the base (a URL, or a folder path ending in "/"), every
// part kept. Backslashes in either (as forms written on other systems carry them) count
// as slashes; a base that is a path is escaped first, so a local result is a path with
// %XX escapes (FileUrlToPath undoes them). The empty string for a base longer than
// kUrlPathLimit.
std::string ResolveUrl(const char* source, const char* base);
// A URL as it is; a path as a file URL ("/tmp/a b" gives "file:///tmp/a%20b").
std::string PathToUrl(const char* text);
