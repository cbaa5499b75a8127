#include "platform/win32/replacefile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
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
    struct stat info {};
    if (::stat(target_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        Fail(target_);
        return none;
    }
    std::string pattern = FolderOf(target_) + "/." + NameOf(target_) + ".XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail(target_);
        return none;
    }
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
    // content is whatever the path holds now.
    struct stat old {};
    mode_t mode;
    if (::stat(target_.c_str(), &old) == 0) {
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
    if (!synced || ::fsync(fd_) != 0) return Fail(target_);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail(target_);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return Fail(target_);
    committed_ = true;
    // The rename itself is made durable with the folder.
    int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool ReplaceFileContents(const std::string& path, const void* data, size_t size,
                         std::string* error) {
    ReplacingFile file(path);
    bool ok = file.Write(data, size) && file.Commit();
    if (!ok && error) *error = file.Error();
    return ok;
}
