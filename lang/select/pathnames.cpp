// The 8-bit path operations: split, shorten for display, file name, open beside a file.
#include "lang/select/filehelp.h"

#include "platform/win32/kernel_file.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kPartMax = 259;

// Text past 259 bytes is cut without notice, so an output buffer of 260 bytes is enough for any
// part. A null buffer means the caller does not want that part.
void Put(char* out, const std::string& text) {
    if (!out) return;
    size_t n = std::min(text.size(), kPartMax);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

struct PathParts {
    std::string folder, name, extension;
};

// The folder keeps its closing slash and the extension its dot, so the three parts joined give the
// path back: "/a.b/c.tar.gz" becomes "/a.b/", "c.tar" and ".gz". The dot is sought after the last
// slash, so one in a folder name does not count.
PathParts Split(const std::string& path) {
    PathParts parts;
    size_t slash = path.rfind('/');
    std::string file = path;
    if (slash != std::string::npos) {
        parts.folder = path.substr(0, slash + 1);
        file = path.substr(slash + 1);
    }
    size_t dot = file.rfind('.');
    if (dot == std::string::npos) {
        parts.name = file;
    } else {
        parts.name = file.substr(0, dot);
        parts.extension = file.substr(dot);
    }
    return parts;
}

} // namespace

void WINAPI splitName(const char* path, char* name, char* extension, char* folder) {
    PathParts parts = path && *path ? Split(path) : PathParts{};
    Put(name, parts.name);
    Put(extension, parts.extension);
    Put(folder, parts.folder);
}

void WINAPI cutLongDir(char* path, int maximum) {
    if (!path) return;
    size_t length = std::strlen(path);
    if (maximum < 0 || length <= size_t(maximum)) return;
    // Head and tail lengths: a drive path keeps "X:/"; a path with a separator at or after
    // its third character keeps what comes before that separator.
    size_t head = 3;
    long tail = long(maximum) - 8;
    if (path[1] != ':') {
        const char* slash = length > 2 ? std::strchr(path + 2, '/') : nullptr;
        if (slash) {
            head = size_t(slash - path);
            tail = long(maximum) - long(head) - 4;
        }
    }
    // Without room for a tail, the path stays uncut. Otherwise the result is one or two bytes
    // under the maximum and fits the caller's buffer: "C:/alpha/beta/gamma.txt" at 20 has a tail
    // of 12 and becomes "C:/...ta/gamma.txt".
    if (tail < 1 || head + size_t(tail) >= length) return;
    std::string shortened = std::string(path, head) + "..." + (path + length - tail);
    std::memcpy(path, shortened.c_str(), shortened.size() + 1);
}

// The result points into the caller's path; a path ending in a slash gives an empty string.
char* WINAPI getFileName(const char* path) {
    if (!path) return nullptr;
    const char* slash = std::strrchr(path, '/');
    return const_cast<char*>(slash ? slash + 1 : path);
}

HANDLE WINAPI openWithSearch(char* name, const char* basePath, DWORD access, DWORD shareMode) {
    if (!name || !*name || !basePath || !*basePath) return INVALID_HANDLE_VALUE;
    PathParts own = Split(name);
    std::string full = Split(basePath).folder + own.name + own.extension;
    // The caller's buffer holds MAX_PATH bytes with the terminator.
    if (full.size() >= MAX_PATH) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileA(full.c_str(), access, shareMode, nullptr, OPEN_EXISTING,
                              FILE_FLAG_RANDOM_ACCESS, nullptr);
    // The caller's name is replaced only after a successful open.
    if (file == INVALID_HANDLE_VALUE) return file;
    std::memcpy(name, full.c_str(), full.size() + 1);
    return file;
}
