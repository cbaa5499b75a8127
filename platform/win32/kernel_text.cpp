/*
 * Converts text between UTF-16 and UTF-8 through QString, gives paths forward slashes, fills
 * caller buffers and translates errno values into Win32 errors. The overloads for terminated
 * strings measure or convert first and then hand over to the ones that do the work. Nothing is
 * kept between calls.
 */
#include "platform/win32/kernel_text.h"
#include "platform/win32/kernel_file.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace platform_text {

std::string Utf8(const char16_t* text, size_t length) {
    return QString::fromUtf16(text, static_cast<qsizetype>(length)).toStdString();
}

// Counts UTF-16 units, not characters, so a surrogate pair counts as 2. Null gives 0.
size_t WideLength(LPCWSTR text) {
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

std::string Utf8(LPCWSTR text) {
    return text ? Utf8(text, WideLength(text)) : std::string();
}

std::u16string Wide(const std::string& text) {
    return QString::fromStdString(text).toStdU16String();
}

std::string NativePath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string NativePath(LPCWSTR path) {
    return NativePath(Utf8(path));
}

DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
    // For "abc" a size of 4 writes it and returns 3, while a size of 3 returns 4. A result below
    // size therefore means success.
    if (!buffer || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

DWORD ErrorFromErrno(int error, const std::string& path) {
    switch (error) {
    case ENOENT: {
        // The file itself is missing when its folder is there.
        size_t slash = path.find_last_of('/');
        // Without a slash the folder is the current one; "dir/a" gives "dir", and "/a" keeps its
        // one slash, since an empty name would make stat fail.
        std::string folder = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
        struct stat info;
        // Queried after the failure, so the answer reflects the folder as it is now.
        if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ERROR_FILE_NOT_FOUND;
        return ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

} // namespace platform_text
