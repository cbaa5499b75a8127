#include "foundation/debuglog.h"

#include "platform/win32/kernel.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string NativePath(const WCHAR* name) {
    std::u16string wide(name);
    int n =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string path(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), path.data(), n, nullptr,
                            nullptr);
    return path;
}

} // namespace

void DebugLogAppend(const WCHAR* fileName, const WCHAR* text) {
    if (!fileName || !*fileName || !text) return;
    int fd = ::open(NativePath(fileName).c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string bytes;
    for (const WCHAR* p = text; *p; ++p) {
        bytes += char(*p & 0xFF);
        bytes += char(*p >> 8);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
}

void AppendToLogFile(const WCHAR* logFileName, const WCHAR* text) {
    if (!logFileName || !*logFileName) return;
    DebugLogAppend(logFileName, u"\r\n");
    DebugLogAppend(logFileName, text);
}
