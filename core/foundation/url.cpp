/*
 * Splits, joins, simplifies and escapes URLs held as byte strings, and fetches remote content
 * through Hopwire. CombineUrl parses both of its texts into UrlParts, takes each part from the
 * name or else from the related URL, and runs SimplifyUrlPath when it had to join two paths.
 * CombineUrl and EscapeUrl hand out memory from malloc, DownloadUrl memory from new[], so callers
 * must release them differently. UnescapeUrl, SimplifyUrlPath and SwapSlashes work in the caller's
 * buffer and never lengthen the text. The only state kept between calls is the Hopwire module
 * handle.
 */
#include "foundation/url.h"

#include "foundation/uitext.h"
#include "platform/win32/module.h"
#include "transfer/hopwire/hopwire.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace {

// A URL split into its parts: pointers into a private copy, null when absent.
struct UrlParts {
    // The pointers below point into this string, so a record has to stay where it was built; a
    // copied one would still point into the first one's text.
    std::string copy;
    char* access = nullptr;
    char* host = nullptr;
    char* absolute = nullptr;
    char* relative = nullptr;
    char* anchor = nullptr;

    explicit UrlParts(const char* url) : copy(url ? url : "") {
        char* text = copy.data();
        char* after = text;
        // The scheme ends at the first ":" met before any "/" or "#".
        for (char* p = text; *p && *p != '/' && *p != '#'; ++p) {
            if (*p == ':') {
                *p = 0;
                access = text;
                after = p + 1;
                break;
            }
        }
        // The anchor is cut off before host and path are looked for, so a "/" behind the "#"
        // cannot be mistaken for the start of a path.
        if (char* hash = std::strchr(after, '#')) {
            *hash = 0;
            anchor = hash + 1;
        }
        if (after[0] == '/' && after[1] == '/') {
            host = after + 2;
            if (char* slash = std::strchr(host, '/')) {
                *slash = 0;
                absolute = slash + 1;
            }
        } else if (after[0] == '/') {
            absolute = after + 1;
        } else if (*after) {
            relative = after;
        }
        // A scheme with an anchor but no host ("mailto:a#b"): the "#" belongs to the
        // path.
        if (access && anchor && !host) {
            // The zero written over the "#" sits just before the anchor; putting the "#" back
            // joins both pieces into one path again.
            anchor[-1] = '#';
            anchor = nullptr;
        }
    }
};

bool Same(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// The host as written into a combined URL: default ports dropped, a trailing dot of
// the name dropped, lower case from the "@" on.
std::string WrittenHost(const char* hostText, const char* access) {
    std::string host(hostText);
    size_t at = host.find('@');
    // User data before the "@" keeps its case, and a ":" inside it is not taken for the start of
    // the port.
    size_t nameStart = at == std::string::npos ? 0 : at + 1;
    size_t colon = host.find(':', nameStart);
    if (colon != std::string::npos) {
        std::string port = host.substr(colon);
        bool http = access && Same(access, "http");
        bool gopher = access && Same(access, "gopher");
        if ((http && port == ":80") || (gopher && (port == ":70" || port == ":70+")))
            host.erase(colon);
        else if (port.size() > 1 && port.back() == '+')
            host.pop_back();
    }
    size_t end = host.find(':', nameStart);
    if (end == std::string::npos) end = host.size();
    // The dot is looked for before the port or at the end of the host. With access "http",
    // "User@Host.:80" first loses ":80", then the dot, and ends as "User@host".
    if (host.size() > 3 && end > nameStart && host[end - 1] == '.') host.erase(end - 1, 1);
    for (size_t i = nameStart; i < host.size(); ++i)
        host[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(host[i])));
    return host;
}

// Uses malloc because callers release the text with free(). Null when there is no memory.
char* Duplicate(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Escaping table: for each byte the modes in which it stays as it is.
constexpr unsigned char EscapeMask(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return 7;
    switch (c) {
    case '&':
    case '*':
    case '-':
    case '.':
    case ':':
    case '=':
    case '?':
    case '@':
    case '_':
        return 7;
    case '+':
    case '/':
        return URL_ESCAPE_PATH;
    default:
        return 0;
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

char* CombineUrl(const char* name, const char* related, int parts) {
    UrlParts given(name);
    UrlParts base(related);
    const bool punct = parts & URL_PART_PUNCTUATION;
    std::string result;

    const char* access = given.access ? given.access : base.access;
    if ((parts & URL_PART_ACCESS) && access) {
        result += access;
        if (punct) result += ':';
    }
    // Under another scheme nothing of the related URL applies. This has to come before the host is
    // written, or the name would get a foreign host.
    if (given.access && base.access && !Same(given.access, base.access))
        base.host = base.absolute = base.relative = base.anchor = nullptr;

    if ((parts & URL_PART_HOST) && (given.host || base.host)) {
        if (punct) result += "//";
        result += WrittenHost(given.host ? given.host : base.host, access);
    }
    // The hosts are compared as given, not in the form WrittenHost produces, so a difference in
    // case alone also drops the base path.
    if (given.host && base.host && !Same(given.host, base.host))
        base.absolute = base.relative = base.anchor = nullptr;

    // The anchor of the related URL names a place in that document only: it carries
    // over when the name refers to the same document (no path of its own).
    if (given.absolute || given.relative || given.host) base.anchor = nullptr;

    if (parts & URL_PART_PATH) {
        if (given.absolute) {
            if (punct) result += '/';
            result += given.absolute;
        } else if (base.absolute) {
            result += '/';
            result += base.absolute;
            if (given.relative) {
                // The search for the last "/" starts at the "?", so slashes inside the query do
                // not count: base path "/a/b?x=/1" with the name "c" gives "/a/c".
                size_t query = result.find('?');
                size_t slash =
                    result.rfind('/', query == std::string::npos ? std::string::npos : query);
                if (slash != std::string::npos) result.erase(slash + 1);
                result += given.relative;
                SimplifyUrlPath(result.data());
                // SimplifyUrlPath shortens the characters behind the string's back; the size has
                // to be brought in line before an anchor is appended, which would otherwise land
                // behind the old end.
                result.resize(std::strlen(result.c_str()));
            }
        } else if (given.relative) {
            result += given.relative;
        } else if (base.relative) {
            result += base.relative;
        } else {
            result += '/';
        }
    }

    if ((parts & URL_PART_ANCHOR) && (given.anchor || base.anchor)) {
        if (punct) result += '#';
        result += given.anchor ? given.anchor : base.anchor;
    }
    return Duplicate(result);
}

void SimplifyUrlPath(char* path) {
    if (!path) return;
    size_t length = std::strlen(path);
    // Starting at 2 leaves the first two characters alone, so a leading "//" is never treated as a
    // segment boundary.
    size_t i = 2;
    while (i < length) {
        if (path[i] != '/') {
            ++i;
            continue;
        }
        char* q = path + i;
        if (q[1] == '.' && (q[2] == '/' || q[2] == 0)) {
            // "/./" or a final "/."
            std::memmove(q, q + 2, length - i - 1);
            length -= 2;
            // The index stays, because the bytes moved up may begin with another "/." segment.
            continue;
        }
        if (q[1] == '.' && q[2] == '.' && (q[3] == '/' || q[3] == 0)) {
            // "/../" or a final "/..": drop the segment before it with it.
            char* s = q - 1;
            while (s >= path && *s != '/')
                --s;
            bool removable = s >= path && !(q - s - 1 == 2 && s[1] == '.' && s[2] == '.') &&
                             !(s > path && s[-1] == '/');
            if (removable) {
                size_t from = static_cast<size_t>(s - path);
                size_t tail = length - (i + 3); // bytes after "/.."
                // The extra byte is the terminator. For "/a/b/../c", s is at 2 and q at 4, the
                // tail is 2 bytes, and "/a/c" remains.
                std::memmove(s, q + 3, tail + 1);
                length = from + tail;
                // "/a/.." loses everything; the root "/" is left instead of an empty path.
                if (length == 0) {
                    path[0] = '/';
                    path[1] = 0;
                    return;
                }
                // Goes back to the joint, since what moved there may be a further "..":
                // "/a/b/../../c" needs this second look to become "/c".
                i = from > 2 ? from : 2;
                continue;
            }
        }
        ++i;
    }
}

char* EscapeUrl(const char* text, int mode) {
    if (!text) return nullptr;
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (EscapeMask(*p) & mode) {
            out += static_cast<char>(*p);
        } else if (*p == ' ' && mode == URL_ESCAPE_PARAMS) {
            out += '+';
        } else {
            out += '%';
            out += kHex[*p >> 4];
            out += kHex[*p & 15];
        }
    }
    return Duplicate(out);
}

// The write position never passes the read position, so one buffer is enough. HexValue gives -1
// for the terminator, which keeps a cut-off "%" or "%4" at the end from being read beyond. "%2F"
// becomes 2 * 16 + 15 = 47, a "/".
size_t UnescapeUrl(char* text) {
    if (!text) return 0;
    char* out = text;
    for (const char* p = text; *p;) {
        int high = p[0] == '%' ? HexValue(p[1]) : -1;
        int low = high >= 0 ? HexValue(p[2]) : -1;
        // Only a complete "%XX" is decoded; anything else stays as it is.
        if (low >= 0) {
            *out++ = static_cast<char>(high * 16 + low);
            p += 3;
        } else {
            *out++ = *p++;
        }
    }
    *out = 0;
    return static_cast<size_t>(out - text);
}

void SwapSlashes(char* text, bool toUrl) {
    if (!text) return;
    const char from = toUrl ? '\\' : '/';
    const char to = toUrl ? '/' : '\\';
    for (char* p = text; *p; ++p) {
        if (*p == from) *p = to;
    }
}

char* DownloadUrl(HWND owner, const char* url, DWORD* length, const char* proxy) {
    // Hopwire stays loaded once it is.
    static HMODULE hopwire = nullptr;
    // Guards the handle against two threads loading at once. A failed load leaves it null, so the
    // next call tries again.
    static std::mutex lock;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!hopwire) hopwire = LoadLibraryBesideModule(u"Hopwire.dll");
    }
    if (!hopwire || !url) return nullptr;
    auto load = reinterpret_cast<PFN_LoadFromURL>(GetProcAddress(hopwire, "LoadFromURL"));
    auto release = reinterpret_cast<PFN_FreeData>(GetProcAddress(hopwire, "FreeData"));
    if (!load || !release) return nullptr;
    // The proxy named by the document's setting, else the system's proxy settings.
    const bool named = proxy && *proxy;
    void* data = nullptr;
    DWORD size = 0;
    if (!load(owner, url, "", "", named ? proxy : "", "", "", &data, &size, nullptr,
              named ? 20 : 10, 0, nullptr) ||
        !data)
        return nullptr;
    // The sum is made in size_t so that the extra byte cannot wrap a 32-bit size. The caller gets
    // its own copy to delete[], because Hopwire's buffer has to go back through its FreeData; that
    // happens even when this allocation fails, and *length is then left untouched.
    char* copy = new (std::nothrow) char[size_t(size) + 1];
    if (copy) {
        std::memcpy(copy, data, size);
        copy[size] = 0;
        if (length) *length = size;
    }
    release(data);
    return copy;
}

extern "C" DLLEXPORT void WINAPI statCallback(const char*) {}
