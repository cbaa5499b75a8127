#include "core/foundation/urlpaths.h"

#include "core/foundation/url.h"

#include <cctype>
#include <cstring>

namespace {

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool IsDrivePath(const char* text) {
    const size_t length = std::strlen(text);
    return length >= 4 && length <= 259 && std::isalpha(static_cast<unsigned char>(text[0])) &&
           text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

} // namespace

bool IsLocalPath(const char* text) {
    if (text == nullptr) return false;
    return StartsWith(text, "file://") || IsDrivePath(text) || StartsWith(text, "\\\\") ||
           text[0] == '/';
}

bool IsUrl(const char* text) {
    if (text == nullptr) return false;
    return StartsWith(text, "file://") || StartsWith(text, "https://") ||
           StartsWith(text, "http://") || StartsWith(text, "ftp://");
}

std::string FileUrlToPath(const char* url) {
    if (url == nullptr) return {};
    std::string path(url);
    if (StartsWith(url, "file://")) {
        path.erase(0, 7);
        // "file://localhost/x" names the same file as "file:///x".
        if (path.rfind("localhost/", 0) == 0) path.erase(0, 9);
        // "/c:/x": a drive path behind the third slash.
        if (path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
            path[2] == ':')
            path.erase(0, 1);
    }
    path.resize(UnescapeUrl(path.data()));
    return path;
}
