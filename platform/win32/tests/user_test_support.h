// Helpers of the user and GDI tests: a window class whose procedure records messages, and
// Qt input delivered to a window's widget.
#pragma once

#include "platform/win32.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace usertest {

struct Recorded {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Recorded>& Log() {
    static std::vector<Recorded> log;
    return log;
}

// Per-message hooks that a test installs; the default is DefWindowProcW.
inline std::map<UINT, std::function<LRESULT(HWND, WPARAM, LPARAM)>>& Hooks() {
    static std::map<UINT, std::function<LRESULT(HWND, WPARAM, LPARAM)>> hooks;
    return hooks;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Log().push_back({hwnd, msg, wParam, lParam});
    auto it = Hooks().find(msg);
    if (it != Hooks().end()) return it->second(hwnd, wParam, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

inline const char16_t* RecordingClass(UINT style = CS_DBLCLKS | CS_OWNDC) {
    static std::map<UINT, std::u16string> names;
    auto it = names.find(style);
    if (it != names.end()) return it->second.c_str();
    std::u16string name = u"RecordingClass" + std::u16string(1, char16_t(u'A' + names.size()));
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = RecordingProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = name.c_str();
    RegisterClassW(&wc);
    return (names[style] = name).c_str();
}

// The messages recorded for one window, in order, limited to the given set when non-empty.
inline std::vector<UINT> MessagesOf(HWND hwnd, const std::vector<UINT>& only = {}) {
    std::vector<UINT> out;
    for (const Recorded& r : Log())
        if (r.hwnd == hwnd &&
            (only.empty() || std::find(only.begin(), only.end(), r.msg) != only.end()))
            out.push_back(r.msg);
    return out;
}

// Lets the Qt loop (and so the drain of the layer's queue) run for a while.
inline void Pump(int ms = 0) {
    QElapsedTimer timer;
    timer.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    while (timer.elapsed() < ms);
}

inline void SendMouse(HWND hwnd, QEvent::Type type, Qt::MouseButton button, QPoint pos,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = WidgetFromHwnd(hwnd);
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

inline void SendKey(HWND hwnd, QEvent::Type type, int key, const QString& text,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = WidgetFromHwnd(hwnd);
    QKeyEvent e(type, key, mods, text);
    QApplication::sendEvent(w, &e);
}

} // namespace usertest
