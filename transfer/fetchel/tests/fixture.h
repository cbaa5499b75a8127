// Shared pieces of Fetchel's tests: a temporary folder, a window that collects the
// completion messages, the status lines, and answers for the modal hooks.
#pragma once

#include "transfer/fetchel/fetchel.h"
#include "transfer/fetchel/webtransfer.h"

#include "platform/inet/tests/servers/loopback.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fetchel_test {

namespace fs = std::filesystem;

// Returns the bytes unchanged. A file that can't be opened gives "", just like an empty one, so
// test existence separately where that matters.
inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Replaces an existing file. The parent folder must exist already; otherwise nothing is written
// and no error is raised.
inline void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The status lines of the running transfer.
inline std::vector<std::string>& StatusLines() {
    static std::vector<std::string> lines;
    return lines;
}
// A null text is kept as an empty line, so the number of lines still equals the number of calls.
inline void WINAPI CollectStatus(const char* text) {
    StatusLines().push_back(text ? text : "");
}

// What the message boxes were asked.
inline std::vector<std::u16string>& BoxTexts() {
    static std::vector<std::u16string> texts;
    return texts;
}
inline int AnswerBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    BoxTexts().push_back(text ? text : u"");
    return IDOK;
}

// One completion message read back from the test window's queue.
struct Completion {
    bool arrived = false;
    WORD success = 0;
    WORD id = 0;
    std::string first;  // the result path or the URL
    std::string second; // the error text of an upload
};

class FetchelTest : public ::testing::Test {
protected:
    static constexpr UINT kDone = WM_USER + 77;

    void SetUp() override {
        // A proxy set on the machine running the tests could draw the loopback requests away from
        // their servers.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "ftp_proxy"})
            unsetenv(name);
        // Process id and test name keep test processes that run side by side out of each other's
        // folders.
        folder = fs::path(::testing::TempDir()) /
                 ("fetchel_" + std::to_string(::getpid()) + "_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        StatusLines().clear();
        BoxTexts().clear();
        PlatformSetMessageBoxHook(AnswerBox);
        window =
            CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // These credentials are kept beyond a single test; left over, they could replace a prompt
        // that the next test expects.
        fetchel::ProcessCredentials() = {};
    }
    void TearDown() override {
        PlatformSetMessageBoxHook(nullptr);
        PlatformSetDialogHook(nullptr);
        DestroyWindow(window);
        fs::remove_all(folder);
    }

    // Takes a message already in the queue and doesn't wait. The low word of wParam is the success
    // flag and the high word the id: 0x00070001 is success for id 7. The memory block now belongs
    // to the receiver, which frees it.
    Completion TakeCompletion() {
        Completion out;
        MSG msg{};
        if (!PeekMessageW(&msg, window, kDone, kDone, PM_REMOVE)) return out;
        out.arrived = true;
        out.success = LOWORD(msg.wParam);
        out.id = HIWORD(msg.wParam);
        HGLOBAL block = reinterpret_cast<HGLOBAL>(msg.lParam);
        const char* bytes = static_cast<const char*>(GlobalLock(block));
        size_t size = GlobalSize(block);
        std::string all(bytes, size);
        GlobalUnlock(block);
        GlobalFree(block);
        out.first = all.c_str();
        // The block holds one or two zero-terminated texts. "abc" with its zero has size 4, and 3
        // + 1 < 4 is false, so there's no second text.
        if (out.first.size() + 1 < all.size()) out.second = all.c_str() + out.first.size() + 1;
        return out;
    }

    std::string Folder() const { return folder.string(); }

    fs::path folder;
    HWND window = nullptr;
};

} // namespace fetchel_test
