#include "platform/win32/replacefile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The characters mkostemp puts in place of its six X.
constexpr size_t kUniqueLength = 6;
// A temporary file untouched for this long, and locked by no writer, is a leftover.
constexpr time_t kLeftoverAge = 60;

bool IsUniquePart(const char* text) {
    size_t n = 0;
    for (; text[n] != 0; ++n)
        if (n >= kUniqueLength ||
            !((text[n] >= 'a' && text[n] <= 'z') || (text[n] >= 'A' && text[n] <= 'Z') ||
              (text[n] >= '0' && text[n] <= '9')))
            return false;
    return n == kUniqueLength;
}

// The file a path finally names: links are followed (a relative link from its own folder)
// up to the system's limit of hops; the path itself when it is no link. False (errno
// ELOOP) for a loop or too long a chain.
bool FollowLinks(std::string path, std::string* resolved) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *resolved = path;
            return true;
        }
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return false;
        link.resize(size_t(n));
        path = !link.empty() && link[0] == '/' ? link : FolderOf(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// Removes the temporary files that earlier writes of the same target left when they were
// killed before their commit: hidden files named after the target with the six-character
// unique part, regular, owned by this user, locked by no writer and untouched for a while.
// Anything else in the folder is left alone.
void RemoveLeftovers(const std::string& target, const std::string& current) {
    const std::string folder = FolderOf(target);
    const std::string prefix = "." + NameOf(target) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0 ||
            !IsUniquePart(entry->d_name + prefix.size()))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        if (path == current) continue;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // A writer holds its file locked until it commits or ends.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            now - info.st_mtime >= kLeftoverAge && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {}

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ReplacingFile::Fail(const std::string& what) {
    if (!failed_) error_ = what + ": " + std::strerror(errno);
    failed_ = true;
    return false;
}

const std::string& ReplacingFile::TemporaryPath() {
    static const std::string none;
    if (fd_ >= 0) return temporary_;
    if (failed_) return none;
    if (target_.empty() || target_.back() == '/') {
        errno = EISDIR;
        Fail("No file name to write to");
        return none;
    }
    // Through a link the file it names is replaced; the link stays.
    if (!FollowLinks(target_, &destination_)) {
        Fail(target_);
        return none;
    }
    struct stat info {};
    if (::stat(destination_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        Fail(target_);
        return none;
    }
    std::string pattern = FolderOf(destination_) + "/." + NameOf(destination_) + ".XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail(target_);
        return none;
    }
    // Held until the commit or the end of the process: it tells a later write that
    // this file is no leftover.
    ::flock(fd, LOCK_EX | LOCK_NB);
    fd_ = fd;
    temporary_ = pattern;
    return temporary_;
}

bool ReplacingFile::Write(const void* data, size_t size) {
    if (TemporaryPath().empty()) return false;
    // A file-size limit would end the process by its signal instead of failing the write.
    static const bool ignored = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(fd_, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return Fail(target_);
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool ReplacingFile::Commit() {
    if (committed_) return true;
    if (TemporaryPath().empty() || failed_) return false;
    // The temporary file may have been written by another writer through its path: its
    // content is whatever the path holds now, and that file is the one made durable (one
    // flush; when the path still names this writer's file it covers what was written here).
    struct stat old {};
    mode_t mode;
    if (::stat(destination_.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0) return Fail(target_);
    int reopened = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    bool synced = reopened >= 0 && ::fsync(reopened) == 0;
    if (reopened >= 0) ::close(reopened);
    if (!synced) return Fail(target_);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail(target_);
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) return Fail(target_);
    committed_ = true;
    // The rename itself is made durable with the folder.
    int folder = ::open(FolderOf(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    RemoveLeftovers(destination_, temporary_);
    return true;
}

bool ReplaceFileContents(const std::string& path, const void* data, size_t size,
                         std::string* error) {
    ReplacingFile file(path);
    bool ok = file.Write(data, size) && file.Commit();
    if (!ok && error) *error = file.Error();
    return ok;
}
