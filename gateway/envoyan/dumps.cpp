/*
 * Builds the dump path in the temporary folder and writes the bytes there; WriteGatewayDump gives
 * up when GatewayDumpPath returns an empty path.
 */
#include "gateway/envoyan/dumps.h"

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string GatewayDumpPath(const std::string& name) {
    WCHAR folder[4096];
    DWORD n = GetTempPathW(4096, folder);
    // GetTempPathW returns the length without the terminator, or the size it needs when the buffer
    // is too small, so 4096 or more means the folder text is not usable.
    if (n == 0 || n >= 4096) return {};
    int bytes = WideCharToMultiByte(CP_UTF8, 0, folder, int(n), nullptr, 0, nullptr, nullptr);
    std::string path(size_t(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, folder, int(n), path.data(), bytes, nullptr, nullptr);
    if (path.empty()) return {};
    if (path.back() != '/') path += '/';
    return path + "GT_" + name;
}

bool WriteGatewayDump(const std::string& name, const std::string& bytes) {
    std::string path = GatewayDumpPath(name);
    if (path.empty()) return false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat info {};
    // Only a plain file of our own takes the dump, with owner-only rights.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
              ::fchmod(fd, 0600) == 0;
    // write may take fewer bytes than asked, so the loop goes on from done. Empty input writes
    // nothing and still succeeds.
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w <= 0)
            ok = false;
        else
            done += size_t(w);
    }
    ::close(fd);
    return ok;
}
