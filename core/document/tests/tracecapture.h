// Collects what the debug channel receives while a TraceCapture lives: a trace window of
// its own is the channel's sink.
#pragma once

#include "core/foundation/debuglog.h"
#include "platform/win32.h"

#include <string>
#include <vector>

inline std::vector<std::u16string>& TracePieces() {
    static std::vector<std::u16string> pieces;
    return pieces;
}

inline LRESULT CALLBACK TraceCaptureWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != 0 && msg == DebugSinkMessage()) {
        WCHAR text[256] = {};
        GlobalGetAtomNameW(ATOM(wParam), text, 256);
        GlobalDeleteAtom(ATOM(wParam));
        TracePieces().push_back(text);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class TraceCapture {
public:
    TraceCapture() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = TraceCaptureWindow;
        wc.lpszClassName = u"TraceCapture";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, u"TraceCapture", u"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                                  nullptr, nullptr, nullptr, nullptr);
        SetDebugSink(window_);
        TracePieces().clear();
    }
    ~TraceCapture() {
        SetDebugSink(nullptr);
        DestroyWindow(window_);
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
    // The pieces posted so far, in order.
    std::vector<std::u16string> Posted() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        return TracePieces();
    }
    // Everything posted so far as one text.
    std::u16string Text() {
        std::u16string text;
        for (const std::u16string& piece : Posted())
            text += piece;
        return text;
    }

private:
    HWND window_ = nullptr;
};
