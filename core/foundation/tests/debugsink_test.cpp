/*
 * Follows debug text from PostDebugText to a trace window. The text is cut into pieces, each piece
 * travels as a global atom in a posted message, and TraceWindow turns the atoms back into text in
 * g_pieces. SetDebugSink has to name the window first, and Pump has to run before g_pieces is
 * read, because posted messages wait in the queue of the thread that created the window.
 */
#include "foundation/debuglog.h"

#include "platform/win32/atom.h"
#include "platform/win32/user.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Piece {
    std::u16string text;
    LPARAM lParam;
};
// Filled by the window procedure in order of arrival; the test clears it between rounds.
std::vector<Piece> g_pieces;

LRESULT CALLBACK TraceWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The zero check keeps WM_NULL from being taken for a trace message if DebugSinkMessage gives
    // 0.
    if (msg == DebugSinkMessage() && msg != 0) {
        WCHAR text[256] = {};
        GlobalGetAtomNameW(ATOM(wParam), text, 256);
        // The receiver deletes the atom once it has copied the name; otherwise each piece would
        // stay in the global atom table.
        GlobalDeleteAtom(ATOM(wParam));
        g_pieces.push_back({text, lParam});
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The letter shifts by one every 240 characters, so swapped or repeated pieces would not compare
// equal: from 'a', index 0 gives 'a' and index 240 gives 'a' + 1 + 2 = 'd'.
std::u16string Text(size_t n, char16_t first) {
    std::u16string text;
    for (size_t i = 0; i < n; ++i)
        text += char16_t(first + (i / 240) + (i % 7));
    return text;
}

} // namespace

TEST(DebugChannel, PostsPiecesOfAtMost240Characters) {
    EXPECT_FALSE(PostDebugText(u"no trace window yet", 1));

    WNDCLASSW wc{};
    wc.lpfnWndProc = TraceWindow;
    wc.lpszClassName = u"TraceWindow";
    RegisterClassW(&wc);
    HWND trace = CreateWindowExW(0, u"TraceWindow", u"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(trace, nullptr);
    SetDebugSink(trace);
    ASSERT_EQ(DebugSinkMessage(), RegisterWindowMessageW(u"xmlVrndbgmsg"));

    std::u16string long500 = Text(500, u'a');
    // False means that nothing failed. 500 characters make pieces of 240, 240 and 20; the high bit
    // of lParam marks a piece with more to follow, and the last carries the plain 7.
    EXPECT_FALSE(PostDebugText(long500.c_str(), 7));
    Pump();
    ASSERT_EQ(g_pieces.size(), 3u);
    EXPECT_EQ(g_pieces[0].text, long500.substr(0, 240));
    EXPECT_EQ(g_pieces[1].text, long500.substr(240, 240));
    EXPECT_EQ(g_pieces[2].text, long500.substr(480));
    EXPECT_EQ(g_pieces[0].lParam, LPARAM(0x80000007u));
    EXPECT_EQ(g_pieces[1].lParam, LPARAM(0x80000007u));
    EXPECT_EQ(g_pieces[2].lParam, LPARAM(7));

    g_pieces.clear();
    // Exactly one full piece: no empty piece may follow, and the high bit stays clear.
    std::u16string exact = Text(240, u'A');
    EXPECT_FALSE(PostDebugText(exact.c_str(), 3));
    EXPECT_FALSE(PostDebugText(u"", 3)) << "an empty text posts nothing";
    // From another thread the texts go through the trace window's queue.
    std::thread other([] { PostDebugText(u"from a worker", 4); });
    // Joined before pumping, so a call that waited for this thread to handle the message would
    // hang here.
    other.join();
    Pump();
    ASSERT_EQ(g_pieces.size(), 2u);
    EXPECT_EQ(g_pieces[0].text, exact);
    EXPECT_EQ(g_pieces[0].lParam, LPARAM(3));
    EXPECT_EQ(g_pieces[1].text, u"from a worker");

    // A trace window that is gone: the post fails, and no atom is left behind.
    DestroyWindow(trace);
    EXPECT_TRUE(PostDebugText(u"lost text", 5));
    EXPECT_EQ(GlobalFindAtomW(u"lost text"), ATOM(0));
    SetDebugSink(nullptr);
    EXPECT_FALSE(PostDebugText(u"nobody listens", 5));
}
