/*
 * Sends diagnostic texts to a host window or to a log file. SetDebugSink keeps the window and its
 * message number in two atomics, and PostDebugText reads both and drops the text when either is
 * missing. A successful post hands the global atom over to the receiver. The log functions open,
 * append and close on each call, so no descriptor is kept between calls.
 */
#include "foundation/debuglog.h"

#include "platform/win32/atom.h"
#include "platform/win32/kernel.h"
#include "platform/win32/text_format.h"
#include "platform/win32/user.h"

#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string NativePath(const WCHAR* name) {
    std::u16string wide(name);
    // The first call measures and the second converts. With an explicit length no terminator is
    // counted, and a failed measure gives an empty path.
    int n =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string path(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), path.data(), n, nullptr,
                            nullptr);
    return path;
}

} // namespace

namespace {

constexpr size_t kPiece = 240;
constexpr DWORD kMorePieces = 0x80000000u;

std::atomic<HWND> g_sink{nullptr};
std::atomic<UINT> g_sinkMessage{0};

} // namespace

void SetDebugSink(HWND window) {
    // The message is registered before the window is stored, so a thread that sees the window also
    // finds the message.
    if (window && !g_sinkMessage.load()) {
        static std::once_flag once;
        std::call_once(once, [] { g_sinkMessage = RegisterWindowMessageW(u"xmlVrndbgmsg"); });
    }
    g_sink = window;
}

HWND DebugSinkWindow() {
    return g_sink.load();
}
UINT DebugSinkMessage() {
    return g_sinkMessage.load();
}

bool PostDebugText(const WCHAR* text, DWORD code) {
    HWND sink = g_sink.load();
    UINT message = g_sinkMessage.load();
    if (!sink || !message || !text || !*text) return false;
    std::u16string rest(text);
    bool failed = false;
    while (!rest.empty()) {
        const bool last = rest.size() <= kPiece;
        std::u16string piece = rest.substr(0, kPiece);
        rest.erase(0, piece.size());
        ATOM atom = GlobalAddAtomW(piece.c_str());
        // A text of 500 characters goes out as 240, 240 and 20: the first two carry bit 31, and
        // the last has it cleared even when the code came with it set.
        LPARAM lParam = LPARAM(last ? code & ~kMorePieces : code | kMorePieces);
        if (!atom) {
            failed = true;
            continue;
        }
        if (!PostMessageW(sink, message, WPARAM(atom), lParam)) {
            // Nobody will read it: the atom is ours to delete.
            GlobalDeleteAtom(atom);
            failed = true;
        }
    }
    return failed;
}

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
        // A write may take fewer bytes than asked, so the loop goes on from done; an error ends it
        // and drops the rest.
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

void ReportLayoutWarning(const WCHAR* text) {
    if (text == nullptr || *text == 0) return;
    PostDebugText(text, 0);
    OutputDebugStringW(text);
}
