// Local file names, link resolution and URL origins.
#include "transfer/fetchel/webtransfer.h"

#include <algorithm>
#include <cctype>

namespace fetchel {

// The name is taken whole or not at all: one bad byte gives the fallback, which is returned
// unchecked.
std::string SafeFileName(const std::string& name, const std::string& fallback) {
    if (name.empty() || name == "." || name == "..") return fallback;
    // With a signed char, bytes from 0x80 up would be negative, fall below 0x20 and reject names
    // with non-ASCII letters.
    for (unsigned char ch : name)
        if (ch == '/' || ch == '\\' || ch < 0x20 || ch == 0x7F) return fallback;
    return name;
}

std::string LastComponent(const std::string& path) {
    size_t end = path.size();
    // One trailing separator is dropped, so "a/b/" gives "b"; a lone "/" gives an empty string.
    if (end && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
    size_t start = path.find_last_of("/\\", end ? end - 1 : 0);
    start = (start == std::string::npos || start >= end) ? 0 : start + 1;
    if (end && (path[0] == '/' || path[0] == '\\') && start == 0) start = 1;
    return start <= end ? path.substr(start, end - start) : std::string();
}

std::string ResolveLink(const std::string& link, const std::string& pagePath) {
    if (link.find(':') != std::string::npos) return link;
    if (link[0] == '/' || pagePath.find('/') == std::string::npos) return link;
    const std::string folder = pagePath.substr(0, pagePath.rfind('/'));
    if (link.find('/') == std::string::npos) return folder + "/" + link;
    if (link.find("..") != std::string::npos) {
        std::string base = folder;
        // Each ".." takes one component off the page's folder: for page "a/b/c.html", link
        // "../x.png" cuts "a/b" to "a", and the text after the last ".." makes "a/x.png".
        for (size_t at = link.find(".."); at != std::string::npos; at = link.find("..", at + 2)) {
            size_t slash = base.rfind('/');
            base = slash == std::string::npos ? std::string() : base.substr(0, slash);
        }
        return base + link.substr(link.rfind("..") + 2);
    }
    std::string rest = link[0] == '.' ? link.substr(std::min<size_t>(2, link.size())) : link;
    std::string out = folder + "/" + rest;
    while (out.size() > 1 && out[0] == '/' && out[1] == '/')
        out.erase(0, 1);
    return out;
}

std::string OriginOf(const std::string& url) {
    char scheme[32] = {}, host[256] = {};
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = sizeof scheme;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    if (!InternetCrackUrlA(url.c_str(), 0, 0, &parts)) return {};
    // InternetCrackUrlA fills in the scheme's default port, so under HTTP a URL naming port 80 and
    // one leaving it out give the same text; lower case makes the host's spelling irrelevant.
    std::string out = std::string(scheme) + "://" + host + ":" + std::to_string(parts.nPort);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    return out;
}

} // namespace fetchel
