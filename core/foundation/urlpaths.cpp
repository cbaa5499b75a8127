/*
 * Classifies texts as local paths or URLs by their prefix, and converts between the two on top of
 * the helpers in url.cpp. PathToUrl and ResolveUrl escape paths on the way in, and FileUrlToPath
 * decodes them on the way out. The functions keep no state and return their own strings.
 */
#include "core/foundation/urlpaths.h"

#include "core/foundation/url.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool IsDrivePath(const char* text) {
    const size_t length = std::strlen(text);
    return length >= 4 && length <= kUrlPathLimit &&
           std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
           (text[2] == '\\' || text[2] == '/');
}

// Takes over a malloc'd text and frees it even if the copy throws; null gives an empty string.
std::string FreeAfterCopy(char* text) {
    std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return owned ? std::string(owned.get()) : std::string();
}

std::string WithSlashes(const char* text) {
    std::string out(text != nullptr ? text : "");
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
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
        if (path.size() >= 3 && path[0] == '/' &&
            std::isalpha(static_cast<unsigned char>(path[1])) && path[2] == ':')
            path.erase(0, 1);
    }
    // Decoding comes last, so the prefix tests see the text as written and an escaped character
    // cannot pass for a separator.
    path.resize(UnescapeUrl(path.data()));
    return path;
}

// "/tmp/x" passes here and in IsLocalPath as well, so the order in which a caller asks matters.
bool IsRelativePath(const char* text) {
    return text != nullptr && std::strchr(text, ':') == nullptr;
}

std::string ResolveUrl(const char* source, const char* base) {
    if (base != nullptr && std::strlen(base) > kUrlPathLimit) return {};
    // A base that is a URL already carries its escapes; a path is escaped here.
    const std::string slashed = WithSlashes(base);
    const std::string escaped = IsUrl(slashed.c_str())
                                    ? slashed
                                    : FreeAfterCopy(EscapeUrl(slashed.c_str(), URL_ESCAPE_PATH));
    // The source is not escaped, only its backslashes are turned: "img\a.png" against "/tmp/my
    // form/" gives "/tmp/my%20form/img/a.png".
    return FreeAfterCopy(CombineUrl(WithSlashes(source).c_str(), escaped.c_str(), URL_PART_ALL));
}

std::string PathToUrl(const char* text) {
    if (text == nullptr) return {};
    if (IsUrl(text)) return text;
    const std::string path = WithSlashes(text);
    // A "%" in a path is an ordinary character and becomes "%25", which FileUrlToPath turns back.
    const std::string escaped = FreeAfterCopy(EscapeUrl(path.c_str(), URL_ESCAPE_PATH));
    // "/tmp/x" takes "file://" before its own slash; a drive path takes "file:///".
    return (path.rfind('/', 0) == 0 ? "file://" : "file:///") + escaped;
}
