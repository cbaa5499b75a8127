// Helpers of the common-control tests: a parent window that records the notifications its
// controls send (codes read while the record is alive) and answers them through a handler,
// and Qt input delivered to the widgets inside a control.
#pragma once

#include "user_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QLineEdit>

namespace ctltest {

using namespace usertest;

struct NotifyParent : ::testing::Test {
    HWND parent = nullptr;
    std::vector<UINT> codes;
    std::function<LRESULT(NMHDR*)> onNotify;

    void SetUp() override {
        Log().clear();
        Hooks().clear();
        parent = CreateWindowExW(0, RecordingClass(), u"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
        Hooks()[WM_NOTIFY] = [this](HWND, WPARAM, LPARAM l) {
            auto* hdr = reinterpret_cast<NMHDR*>(l);
            codes.push_back(hdr->code);
            return onNotify ? onNotify(hdr) : LRESULT(0);
        };
    }
    void TearDown() override {
        onNotify = nullptr;
        if (IsWindow(parent)) DestroyWindow(parent);
        Hooks().clear();
    }
    HWND Make(const char16_t* cls, DWORD style, int width = 300, int height = 300) {
        return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, width, height,
                               parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(5)), nullptr,
                               nullptr);
    }
    // How often the parent heard a code.
    int Count(UINT code) const {
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }
    // The codes heard, leaving out the ones given.
    std::vector<UINT> CodesWithout(std::initializer_list<UINT> skip) const {
        std::vector<UINT> out;
        for (UINT c : codes)
            if (std::find(skip.begin(), skip.end(), c) == skip.end()) out.push_back(c);
        return out;
    }
};

// The Qt view inside a control and a point of the window in its viewport's coordinates.
template <class View> View* ViewOf(HWND hwnd) {
    return WidgetFromHwnd(hwnd)->findChild<View*>();
}

inline void MouseAt(QWidget* viewport, QEvent::Type type, QPoint windowPoint, HWND hwnd,
                    Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QPoint p = viewport->mapFrom(WidgetFromHwnd(hwnd), windowPoint);
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    if (type == QEvent::MouseMove) buttons = button;
    QMouseEvent e(type, QPointF(p), QPointF(viewport->mapToGlobal(p)),
                  type == QEvent::MouseMove ? Qt::NoButton : button, buttons, mods);
    QApplication::sendEvent(viewport, &e);
}

inline void KeyTo(QWidget* w, int key, const QString& text = {},
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

inline LPARAM L(const void* p) {
    return reinterpret_cast<LPARAM>(p);
}

} // namespace ctltest
