// Files as kernel handles over POSIX descriptors, and the environment functions.
#include "platform/win32/kernel_file.h"
#include "platform/win32/kernel_objects.h"
#include "platform/win32/kernel_text.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

using namespace platform_text;

namespace {

// Implements Windows file calls, folder calls and environment queries on top of POSIX. An open
// file is a FileObject behind a kernel handle: it owns the descriptor, closes it when destroyed,
// and remembers the access requested at opening, which reads and writes check before they touch
// the descriptor. Both CreateFile forms meet in OpenFile, and later calls get the object back
// through FindFile. Calls that take a path turn it into a native one first, and errno values are
// translated into Windows codes for the last error.
class FileObject final : public platform_kernel::KernelObject {
public:
    FileObject(int fd, bool readable, bool writable)
        : fd(fd), readable(readable), writable(writable) {}
    ~FileObject() override { ::close(fd); }
    bool Signalled() const override { return true; }

    const int fd;
    const bool readable;
    const bool writable;
};

// The shared pointer keeps the descriptor open for as long as the caller holds it, even if the
// handle is dropped elsewhere during a read or write. Callers must test it for null.
std::shared_ptr<FileObject> FindFile(HANDLE handle) {
    return platform_kernel::FindHandleOf<FileObject>(handle);
}

// Lets a BOOL function set the last error and return in one statement.
BOOL FailWith(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Maps the Windows access and disposition to open() flags and wraps the descriptor in a handle.
// The disposition is checked before the file system is touched, so a bad value cannot create or
// truncate anything.
HANDLE OpenFile(const std::string& path, DWORD access, DWORD disposition) {
    bool readable = access & (GENERIC_READ | GENERIC_ALL);
    bool writable = access & (GENERIC_WRITE | GENERIC_ALL);
    // Access with neither read nor write still opens with O_RDONLY, but both object flags stay
    // false, so ReadFile and WriteFile refuse such a handle. O_CLOEXEC keeps the descriptor out of
    // programs started with exec.
    int flags = O_CLOEXEC | (readable && writable ? O_RDWR : writable ? O_WRONLY : O_RDONLY);
    switch (disposition) {
    case CREATE_NEW:
        // O_EXCL makes open() itself fail if the name exists, so the test and the creation are one
        // step.
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        // Truncating changes the file, so this disposition requires write access.
        if (!writable) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    struct stat before;
    // Must be sampled before open(), because O_CREAT hides whether the file was already there.
    bool existed = ::stat(path.c_str(), &before) == 0;
    // POSIX would let a folder be opened for reading, so it has to be turned away explicitly.
    if (existed && S_ISDIR(before.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno, path));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle =
        platform_kernel::AddHandle(std::make_shared<FileObject>(fd, readable, writable));
    // These two dispositions succeed whether or not the file exists, so the last error tells the
    // caller which case occurred. It is set on success too, which clears any older value.
    bool reportsExisting = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    SetLastError(existed && reportsExisting ? ERROR_ALREADY_EXISTS : NO_ERROR);
    return handle;
}

} // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD, HANDLE) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return OpenFile(NativePath(name), access, disposition);
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD, HANDLE) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return OpenFile(NativePath(std::string(name)), access, disposition);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
    if (read) *read = 0;
    // Only synchronous transfers at the current file position are supported.
    if (overlapped) return FailWith(ERROR_NOT_SUPPORTED);
    auto file = FindFile(handle);
    if (!file) return FALSE;
    if (!file->readable) return FailWith(ERROR_ACCESS_DENIED);
    if (!buffer && count) return FailWith(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    // read() may return less than asked, so the loop goes on until count is reached or the file
    // ends. End of file is a success with a smaller count: asking for 100 bytes with 30 left gives
    // TRUE and 30.
    while (done < count) {
        ssize_t n = ::read(file->fd, static_cast<BYTE*>(buffer) + done, count - done);
        // A signal interrupted the call before any data was moved, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FailWith(ErrorFromErrno(errno, ""));
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD written,
               LPOVERLAPPED overlapped) {
    if (written) *written = 0;
    if (overlapped) return FailWith(ERROR_NOT_SUPPORTED);
    auto file = FindFile(handle);
    if (!file) return FALSE;
    if (!file->writable) return FailWith(ERROR_ACCESS_DENIED);
    if (!buffer && count) return FailWith(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    while (done < count) {
        ssize_t n = ::write(file->fd, static_cast<const BYTE*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Bytes written before the error are already in the file, so their count is reported
            // along with the failure.
            if (written) *written = done;
            return FailWith(ErrorFromErrno(errno, ""));
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
    auto file = FindFile(handle);
    if (!file) return INVALID_SET_FILE_POINTER;
    // Without a high part the distance is a signed 32-bit value.
    int64_t move = distanceHigh
                       ? static_cast<int64_t>(
                             (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                             static_cast<uint32_t>(distance))
                       : distance;
    // An unknown method becomes -1, which is rejected before any seek takes place.
    int whence = method == FILE_BEGIN     ? SEEK_SET
                 : method == FILE_CURRENT ? SEEK_CUR
                 : method == FILE_END     ? SEEK_END
                                          : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // The target is computed here rather than by lseek, so that overflow and a negative position
    // can be reported as separate errors while the file position is still unchanged. A base of -1
    // marks a descriptor whose position or size could not be read.
    off_t base = 0;
    if (whence == SEEK_CUR) base = ::lseek(file->fd, 0, SEEK_CUR);
    if (whence == SEEK_END) {
        struct stat info;
        base = ::fstat(file->fd, &info) == 0 ? info.st_size : -1;
    }
    int64_t target;
    if (base < 0 || __builtin_add_overflow(static_cast<int64_t>(base), move, &target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (::lseek(file->fd, target, SEEK_SET) < 0) {
        SetLastError(ErrorFromErrno(errno, ""));
        return INVALID_SET_FILE_POINTER;
    }
    // The new position is returned in two halves: 0x100000005 stores 1 here and returns 5.
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
    // A position whose low half looks like the failure value is told apart by NO_ERROR.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(target);
}

DWORD GetFileSize(HANDLE handle, LPDWORD high) {
    auto file = FindFile(handle);
    if (!file) return INVALID_FILE_SIZE;
    struct stat info;
    if (::fstat(file->fd, &info) != 0) {
        SetLastError(ErrorFromErrno(errno, ""));
        return INVALID_FILE_SIZE;
    }
    uint64_t size = static_cast<uint64_t>(info.st_size);
    if (high) *high = static_cast<DWORD>(size >> 32);
    // A size whose low half equals INVALID_FILE_SIZE is valid, and this lets the caller tell it
    // from a failure. A 5 GiB file gives high 1 and low 0x40000000.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(size);
}

BOOL DeleteFileA(LPCSTR name) {
    if (!name) return FailWith(ERROR_INVALID_PARAMETER);
    std::string path = NativePath(std::string(name));
    if (path.empty()) return FailWith(ERROR_PATH_NOT_FOUND);
    struct stat info;
    // lstat looks at a link itself, so a link to a folder is not taken for a folder and a dangling
    // link can still be deleted.
    if (::lstat(path.c_str(), &info) != 0) return FailWith(ErrorFromErrno(errno, path));
    // Folders go through RemoveDirectory, and a read-only file is kept, as on Windows.
    if (S_ISDIR(info.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    // unlink() depends on the permissions of the parent folder, not of the file, so write access
    // is tested separately. Links skip the test because access() would follow them to their
    // target.
    if (!S_ISLNK(info.st_mode) && ::access(path.c_str(), W_OK) != 0 && errno == EACCES)
        return FailWith(ERROR_ACCESS_DENIED);
    if (::unlink(path.c_str()) != 0) return FailWith(ErrorFromErrno(errno, path));
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string path = NativePath(name);
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno, path));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Read-only is judged by whether this process may write, not by a stored attribute.
    if (::access(path.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
    std::string::size_type slash = path.find_last_of('/');
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    // Dot files count as hidden, while "." and ".." do not.
    if (leaf.size() > 1 && leaf[0] == '.' && leaf != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
    // NORMAL is reported only when no other attribute applies.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    if (!path) return FailWith(ERROR_INVALID_PARAMETER);
    std::string native = NativePath(path);
    if (native.empty()) return FailWith(ERROR_PATH_NOT_FOUND);
    if (::mkdir(native.c_str(), 0777) == 0) return TRUE;
    int error = errno;
    if (error == EEXIST) return FailWith(ERROR_ALREADY_EXISTS);
    // mkdir() gives ENOENT when a parent folder is missing, which Windows reports as a path error.
    if (error == ENOENT) return FailWith(ERROR_PATH_NOT_FOUND);
    return FailWith(ErrorFromErrno(error, native));
}

// ---------------------------------------------------------------------------------------
// Environment
// ---------------------------------------------------------------------------------------

namespace {

// A folder that is ours alone: a real folder (not a link) owned by this user, which no
// one else may enter.
bool PrivateFolder(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    // Group or other permission bits are removed if possible; the folder is refused only when that
    // fails. Ownership is checked first.
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

// Returns a per-user folder under TMPDIR or /tmp, without a trailing slash, or an empty string if
// none can be made. The mutex guards made, so threads of one process share a single replacement
// folder.
std::string TempFolder() {
    static std::mutex lock;
    static std::string made; // a fresh folder made when the usual one cannot be trusted
    std::lock_guard guard(lock);
    const char* base = std::getenv("TMPDIR");
    std::string root = base && *base ? base : "/tmp";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    std::string usual = root + "/pennet-" + std::to_string(::geteuid());
    // mkdir() succeeds only the first time; later calls find the folder in place and must pass
    // PrivateFolder.
    if (::mkdir(usual.c_str(), 0700) == 0 || PrivateFolder(usual)) return usual;
    // The replacement is checked again on each use, since it may have been removed or changed
    // since it was made.
    if (made.empty() || !PrivateFolder(made)) {
        std::string pattern = usual + "-XXXXXX";
        // mkdtemp() overwrites the X characters in place, so pattern holds the real name
        // afterwards.
        if (!::mkdtemp(pattern.data())) return {};
        made = pattern;
    }
    return made;
}

} // namespace

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
    std::string folder = TempFolder();
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // Callers append file names directly to the temp path, so it must end in a slash.
    return CopyOut(Wide(folder + "/"), buffer, size);
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
    // A null name is reported like an unset variable. A variable set to an empty string is found
    // and does not take the error path.
    const char* value = name ? std::getenv(Utf8(name).c_str()) : nullptr;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    return CopyOut(Wide(value), buffer, size);
}

// Replaces each %NAME% that is set and leaves other text as it is. Returns the length needed with
// the terminator; a null or short buffer is left untouched.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR buffer, DWORD size) {
    if (!source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string in(source), out;
    for (size_t i = 0; i < in.size();) {
        size_t close = in[i] == u'%' ? in.find(u'%', i + 1) : std::u16string::npos;
        // Needs a closing percent sign and at least one character between the two, so "%%" stays
        // literal.
        if (close != std::u16string::npos && close > i + 1) {
            std::u16string name = in.substr(i + 1, close - i - 1);
            if (const char* value = std::getenv(Utf8(name.c_str(), name.size()).c_str())) {
                out += Wide(value);
                i = close + 1;
                continue;
            }
        }
        // For an unknown name only the opening percent sign is copied, so its closing one can
        // still start another name: with A unset and B set, "%A%B%" becomes "%A" followed by the
        // value of B.
        out += in[i++];
    }
    DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (buffer && size >= needed) CopyOut(out, buffer, size);
    return needed;
}

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
    if (!size) return FailWith(ERROR_INVALID_PARAMETER);
    std::vector<char> scratch(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    std::string name;
    // getpwuid_r() can return 0 without finding an entry, hence the test of found. The entry's
    // strings live in scratch, so the name is copied out.
    if (::getpwuid_r(::geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found)
        name = found->pw_name;
    else if (const char* user = std::getenv("USER"))
        name = user;
    else
        return FailWith(ERROR_INVALID_FUNCTION);
    std::u16string wide = Wide(name);
    // Counts the terminator. The caller gets this value in size both on success and when the
    // buffer is too small, so it can allocate and call again.
    DWORD needed = static_cast<DWORD>(wide.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        return FailWith(ERROR_INSUFFICIENT_BUFFER);
    }
    CopyOut(wide, buffer, *size);
    *size = needed;
    return TRUE;
}

DWORD GetLongPathNameW(LPCWSTR path, LPWSTR buffer, DWORD size) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string native = NativePath(path);
    struct stat info;
    // The path must exist; it is then returned in its native form.
    if (native.empty() || ::stat(native.c_str(), &info) != 0) {
        SetLastError(native.empty() ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno, native));
        return 0;
    }
    return CopyOut(Wide(native), buffer, size);
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
    std::vector<char> scratch(PATH_MAX);
    // ERANGE means the path did not fit, so the buffer doubles and the call is repeated; other
    // errors end the loop.
    while (!::getcwd(scratch.data(), scratch.size())) {
        if (errno != ERANGE) {
            SetLastError(ErrorFromErrno(errno, ""));
            return 0;
        }
        scratch.resize(scratch.size() * 2);
    }
    return CopyOut(Wide(scratch.data()), buffer, size);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
    if (!path) return FailWith(ERROR_INVALID_PARAMETER);
    std::string native = NativePath(path);
    // Changes the folder for the whole process, so relative paths in all its threads are affected.
    if (::chdir(native.c_str()) == 0) return TRUE;
    int error = errno;
    return FailWith(error == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(error, native));
}
