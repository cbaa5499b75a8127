// Input of the user family: the widget that shows a window and turns Qt's events into
// the messages of the system, in the system's order; focus, capture, key state, cursors,
// the caret and dropped files.
#include "platform/win32/user_internal.h"
#include "platform/com/ole_internal.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleHints>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <array>
#include <cstdio>
#include <atomic>

namespace platform::user {

namespace {

// Turns the Qt events of a window's widget into posted messages and holds the input state that the
// API functions answer from. Mouse and key handlers record buttons, modifiers and position first,
// then pick a target, the capture window for the mouse or the focus window for keys and the wheel,
// and post to it. Focus runs both ways: SetFocus sends the messages and moves Qt's focus, while
// Qt's own focus events call SetFocus. Focus, capture and active window are kept per thread; key
// state, pointer position, cursor and caret are shared by all threads.
std::array<std::atomic<BYTE>, 256> keyState{}; // bit 0x80 down, bit 0x01 toggled
QPoint cursorPos;
thread_local HWND focusWnd = nullptr;
thread_local HWND captureWnd = nullptr;
thread_local HWND activeWnd = nullptr;
bool focusGuard = false;

// The one caret of the process; a null hwnd means there is none. It is visible only while
// hideCount is 0 and blinkOn is true, and it starts hidden with a count of 1, so a new caret needs
// one ShowCaret.
struct CaretState {
    HWND hwnd = nullptr;
    QRect rect;
    int hideCount = 1;
    bool blinkOn = true;
    HBITMAP bitmap = nullptr;
};
CaretState caret;

// What an HCURSOR points to: a standard Qt shape, or the custom cursor when isCustom is set.
// LoadCursorW creates these objects and keeps them.
struct CursorObject {
    Qt::CursorShape shape = Qt::ArrowCursor;
    QCursor custom;
    bool isCustom = false;
};
HCURSOR currentCursor = nullptr;

} // namespace

// Letters, digits and function keys are mapped by offset, the rest by the table. The keypad
// modifier separates keys that Qt reports alike: 7 on the keypad gives VK_NUMPAD0 + 7, on the main
// block '7'. The result is 0 for no known key and otherwise fits the 256 entries of keyState.
int VirtualKey(int qtKey, Qt::KeyboardModifiers mods, quint32 nativeVk) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return (mods & Qt::KeypadModifier) ? VK_NUMPAD0 + (qtKey - Qt::Key_0)
                                           : '0' + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Help:
        return VK_HELP;
    case Qt::Key_Menu:
        return VK_APPS;
    case Qt::Key_NumLock:
        return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
        return VK_SCROLL;
    case Qt::Key_Print:
        return VK_SNAPSHOT;
    case Qt::Key_Asterisk:
        return VK_MULTIPLY;
    case Qt::Key_Plus:
        return (mods & Qt::KeypadModifier) ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus:
        return (mods & Qt::KeypadModifier) ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Comma:
        return VK_OEM_COMMA;
    case Qt::Key_Period:
        return (mods & Qt::KeypadModifier) ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Slash:
        return (mods & Qt::KeypadModifier) ? VK_DIVIDE : VK_OEM_2;
    case Qt::Key_Semicolon:
        return VK_OEM_1;
    case Qt::Key_QuoteLeft:
        return VK_OEM_3;
    case Qt::Key_BracketLeft:
        return VK_OEM_4;
    case Qt::Key_Backslash:
        return VK_OEM_5;
    case Qt::Key_BracketRight:
        return VK_OEM_6;
    case Qt::Key_Apostrophe:
        return VK_OEM_7;
    }
    // Keys outside the table use the native code, but only if it fits in a byte.
    return nativeVk < 256 ? static_cast<int>(nativeVk) : 0;
}

WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    WPARAM k = 0;
    if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
    if (mods & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

// Called with the modifiers of each mouse, wheel and key event, so a modifier that was pressed or
// released while another program had the input is corrected at the next event.
void RecordModifiers(Qt::KeyboardModifiers mods) {
    SetKeyDown(VK_SHIFT, mods & Qt::ShiftModifier);
    SetKeyDown(VK_CONTROL, mods & Qt::ControlModifier);
    SetKeyDown(VK_MENU, mods & Qt::AltModifier);
}

void RecordButtons(Qt::MouseButtons buttons) {
    SetKeyDown(VK_LBUTTON, buttons & Qt::LeftButton);
    SetKeyDown(VK_RBUTTON, buttons & Qt::RightButton);
    SetKeyDown(VK_MBUTTON, buttons & Qt::MiddleButton);
}

// The characters a key press types, as TranslateMessage hands them on: the first in the low
// word, a second (a surrogate pair) in the high word.
DWORD TypedChars(QKeyEvent* e, int vk) {
    QString text = e->text();
    // These keys get fixed control characters whatever text Qt reports: Return types 13 and
    // Ctrl+Return 10. Delete types nothing.
    if (vk == VK_RETURN)
        text = (e->modifiers() & Qt::ControlModifier) ? QString(QChar(10)) : QString(QChar(13));
    else if (vk == VK_TAB)
        text = QString(QChar(9));
    else if (vk == VK_BACK)
        text = QString(QChar(8));
    else if (vk == VK_ESCAPE)
        text = QString(QChar(27));
    else if (vk == VK_DELETE)
        text.clear();
    if (text.isEmpty()) return 0;
    DWORD typed = text.at(0).unicode();
    // U+1F600 has the units D83D and DE00, so it is packed as 0xDE00D83D.
    if (text.size() > 1) typed |= static_cast<DWORD>(text.at(1).unicode()) << 16;
    return typed;
}

namespace {

// Qt's offscreen platform has no real window system to grab from.
bool CanGrab() {
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

// A focus change that Qt started: the procedures' exceptions stop here, outside Qt.
void FocusFromQt(HWND hwnd) {
    try {
        SetFocus(hwnd);
    } catch (...) {
        std::fprintf(stderr, "platform: exception in a window procedure (focus change)\n");
    }
}

// The object behind an HDROP. dropEvent allocates it, the WM_DROPFILES message carries its address
// in wParam, and DragFinish frees it.
struct Hdrop {
    std::vector<std::u16string> files;
    POINT pt;
};

class WindowWidget : public QWidget {
public:
    WindowWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags)
        : QWidget(parent, flags), hwnd_(hwnd) {
        // paintEvent covers the widget with the window's image, so Qt need not clear the
        // background first, which would flicker.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // Without tracking Qt reports moves only while a button is held, and plain WM_MOUSEMOVE
        // messages would be missing.
        setMouseTracking(true);
        // Clicks and Tab must not move Qt's focus by themselves; a focus change is left to
        // SetFocus.
        setFocusPolicy(Qt::NoFocus);
        setAcceptDrops(true);
    }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // A control's keys went through its procedure chain already; what its Qt widget
            // leaves is not the parent's.
            if (Wnd* w = Find(hwnd_); w && w->control) return true;
            // Keys are taken here, ahead of QWidget::event, which would use Tab and Backtab to
            // move Qt's focus instead of letting them arrive as key messages.
            Key(static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress);
            return true;
        default:
            return QWidget::event(e);
        }
    }

    void paintEvent(QPaintEvent*) override {
        Wnd* w = Find(hwnd_);
        // The widget can receive events after its window is gone, so the handle is looked up again
        // each time.
        if (!w) return;
        QPainter p(this);
        p.drawImage(0, 0, w->image);
        // The caret is painted over the widget only, not into the window's image, so a repaint
        // without it restores what was underneath.
        CaretPaint(hwnd_, p);
    }

    void mousePressEvent(QMouseEvent* e) override { Mouse(e, 1); }
    void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e, 2); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(e, 3); }
    void mouseMoveEvent(QMouseEvent* e) override { Mouse(e, 0); }

    void wheelEvent(QWheelEvent* e) override {
        RecordModifiers(e->modifiers());
        QPoint global = e->globalPosition().toPoint();
        SetCursorPosRecord(global);
        // The wheel goes to the focus window, not the one under the pointer, and falls back to
        // this window if the focus window is missing.
        HWND target = focusWnd && Find(focusWnd) ? focusWnd : hwnd_;
        int delta = e->angleDelta().y();
        // The signed delta sits in the high word: a notch of 120 towards the user is -120, stored
        // as 0xFF88. The position in lParam is in screen coordinates, unlike that of the other
        // mouse messages.
        WPARAM wp = MAKEWPARAM(MouseKeys(e->buttons(), e->modifiers()), static_cast<short>(delta));
        PostInput(target, WM_MOUSEWHEEL, wp, MAKELPARAM(global.x(), global.y()));
        e->accept();
    }

    void focusInEvent(QFocusEvent*) override {
        // The guard skips focus events that SetFocus caused itself, and the comparison skips a
        // window that already has the focus.
        if (!focusGuard && Find(hwnd_) && focusWnd != hwnd_) FocusFromQt(hwnd_);
    }

    void focusOutEvent(QFocusEvent*) override {
        if (focusGuard || focusWnd != hwnd_) return;
        QWidget* next = QApplication::focusWidget();
        HWND to = nullptr;
        // Climbs from Qt's new focus widget to the nearest ancestor that is a window's own widget,
        // since the focus may land on an inner widget without a handle. If none is found, the
        // focus is given up with a null handle.
        for (QWidget* wid = next; wid && !to; wid = wid->parentWidget())
            for (HWND h : AllWindows())
                if (Wnd* o = Find(h); o && o->widget == wid && !o->hostWidget) to = h;
        if (to != hwnd_) FocusFromQt(to);
    }

    // A registered drop target takes the drag; otherwise files dropped become
    // WM_DROPFILES.
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (platform_ole::DragEventToTarget(hwnd_, this, e)) return;
        Wnd* w = Find(hwnd_);
        if (w && w->acceptFiles && e->mimeData()->hasUrls()) e->acceptProposedAction();
    }

    void dragMoveEvent(QDragMoveEvent* e) override {
        if (!platform_ole::DragEventToTarget(hwnd_, this, e)) QWidget::dragMoveEvent(e);
    }

    void dragLeaveEvent(QDragLeaveEvent* e) override {
        if (!platform_ole::DragEventToTarget(hwnd_, this, e)) QWidget::dragLeaveEvent(e);
    }

    void dropEvent(QDropEvent* e) override {
        if (platform_ole::DragEventToTarget(hwnd_, this, e)) return;
        Wnd* w = Find(hwnd_);
        if (!w || !w->acceptFiles) return;
        auto* drop = new Hdrop;
        // URLs that are not local files are skipped, so the list can end up empty; then the object
        // is freed and no message is posted.
        for (const QUrl& url : e->mimeData()->urls())
            if (url.isLocalFile()) drop->files.push_back(url.toLocalFile().toStdU16String());
        QPoint p = e->position().toPoint();
        drop->pt = POINT{p.x(), p.y()};
        if (drop->files.empty()) {
            delete drop;
            return;
        }
        e->acceptProposedAction();
        // From here on the message's receiver owns the object and has to call DragFinish.
        PostInput(hwnd_, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    }

private:
    void Mouse(QMouseEvent* e, int kind) {
        // The state is recorded before the target is checked, so GetKeyState and GetCursorPos stay
        // right even when a disabled window swallows the event.
        RecordButtons(e->buttons());
        RecordModifiers(e->modifiers());
        QPoint global = e->globalPosition().toPoint();
        SetCursorPosRecord(global);
        HWND target = hwnd_;
        // While a window has the capture it receives the mouse events of every widget here, with
        // coordinates relative to its own client area.
        if (captureWnd && Find(captureWnd)) target = captureWnd;
        Wnd* t = Find(target);
        if (!t) return;
        if (t->style & WS_DISABLED) return;
        QPoint client = global - ClientOriginOnScreen(t);
        // The casts keep negative positions, which occur when a captured mouse leaves the window:
        // -5 is stored as 0xFFFB.
        LPARAM lp = MAKELPARAM(static_cast<short>(client.x()), static_cast<short>(client.y()));
        WPARAM keys = MouseKeys(e->buttons(), e->modifiers());
        UINT msg = WM_MOUSEMOVE;
        if (kind != 0) {
            int base = e->button() == Qt::RightButton    ? WM_RBUTTONDOWN
                       : e->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                         : WM_LBUTTONDOWN;
            // The messages of a button are consecutive: down, up, double click. For the left
            // button these are 0x201, 0x202 and 0x203. A class without CS_DBLCLKS gets a second
            // plain down in place of the double click.
            if (kind == 2)
                msg = base + 1;
            else if (kind == 3 && t->cls && (t->cls->wc.style & CS_DBLCLKS))
                msg = base + 2;
            else
                msg = base;
        }
        // 0x80000000 marks real input: dispatching it sends WM_SETCURSOR first.
        PostInput(target, msg, keys, lp, 0x80000000u);
        e->accept();
    }

    void Key(QKeyEvent* e, bool down) {
        RecordModifiers(e->modifiers());
        int vk = VirtualKey(e->key(), e->modifiers(), e->nativeVirtualKey());
        if (vk) SetKeyDown(vk, down);
        HWND target = focusWnd && Find(focusWnd) ? focusWnd : hwnd_;
        // The low word is a repeat count of 1 and bits 16 to 23 hold the scan code. Scan code 0x1E
        // gives 0x001E0001 on the first press; bit 30 is added when the key was already down and
        // bit 31 when it is released.
        LPARAM lp = 1 | (static_cast<LPARAM>(e->nativeScanCode() & 0xFF) << 16);
        if (e->isAutoRepeat() && down) lp |= 1L << 30;
        if (!down) lp |= (1L << 30) | (1L << 31);
        // The characters travel with the key-down message, because Qt's event, which knows them,
        // is gone by the time the message is handled.
        DWORD typed = down ? TypedChars(e, vk) : 0;
        bool alt = e->modifiers() & Qt::AltModifier;
        UINT msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        PostInput(target, msg, static_cast<WPARAM>(vk), lp, typed);
        e->accept();
    }

    HWND hwnd_;
};

// A null handle means no cursor, hence the blank one.
QCursor QtCursorOf(HCURSOR h) {
    auto* c = reinterpret_cast<CursorObject*>(h);
    if (!c) return QCursor(Qt::BlankCursor);
    return c->isCustom ? c->custom : QCursor(c->shape);
}

} // namespace

// Creates the Qt widget of a window. A child is a plain widget. A top-level popup that is a tool
// window or has no caption bits becomes a frameless tool, and other top-level windows get a normal
// frame.
QWidget* MakeWidget(Wnd* w, QWidget* parent) {
    Qt::WindowFlags flags = Qt::Widget;
    if (!parent) {
        if (w->style & WS_POPUP)
            flags = (w->exStyle & WS_EX_TOOLWINDOW) || !(w->style & WS_CAPTION)
                        ? Qt::Tool | Qt::FramelessWindowHint
                        : Qt::Window;
        else
            flags = Qt::Window;
        if (w->exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    }
    auto* widget = new WindowWidget(w->handle, parent, flags);
    if (flags & Qt::Tool) widget->setAttribute(Qt::WA_ShowWithoutActivating);
    widget->setGeometry(w->rect);
    // Repeats the window's disabled style on the Qt side, so both agree from the start.
    widget->setEnabled(!(w->style & WS_DISABLED));
    if (!w->text.empty() && !parent) widget->setWindowTitle(QString::fromStdU16String(w->text));
    return widget;
}

// Bit 0x01 flips only on the change from up to down, so auto-repeat leaves it alone. Starting from
// 0x00, a press gives 0x81, the release 0x01, the next press 0x80 and its release 0x00.
void SetKeyDown(int vk, bool down) {
    if (vk <= 0 || vk > 255) return;
    BYTE old = keyState[vk];
    BYTE now = down ? static_cast<BYTE>(old | 0x80) : static_cast<BYTE>(old & ~0x80);
    if (down && !(old & 0x80)) now ^= 0x01;
    keyState[vk] = now;
}

void SetCursorPosRecord(QPoint screen) {
    cursorPos = screen;
}

// Drops references to a window being destroyed. Focus and capture are also cleared when they
// belong to a window inside it; the active window needs no such check because SetActiveWindow
// stores only root windows.
void OnDestroyedInput(HWND hwnd) {
    if (focusWnd == hwnd || IsChild(hwnd, focusWnd)) focusWnd = nullptr;
    if (captureWnd == hwnd || IsChild(hwnd, captureWnd)) captureWnd = nullptr;
    if (activeWnd == hwnd) activeWnd = nullptr;
    if (caret.hwnd == hwnd) caret = CaretState{};
}

void CaretPaint(HWND hwnd, QPainter& p) {
    if (caret.hwnd != hwnd || caret.hideCount > 0 || !caret.blinkOn || caret.rect.isEmpty()) return;
    // This mode inverts the pixels below and ignores the brush, so the caret shows on light and
    // dark backgrounds alike. The normal mode is restored for whatever the caller paints next.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.fillRect(caret.rect, Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

HCURSOR ClassCursor(HWND hwnd) {
    Wnd* w = Find(hwnd);
    return w && w->cls ? w->cls->wc.hCursor : nullptr;
}

void ApplyCursor(HWND hwnd) {
    Wnd* w = Find(hwnd);
    if (w && w->widget && !w->hostWidget) w->widget->setCursor(QtCursorOf(currentCursor));
}

} // namespace platform::user

using namespace platform::user;

// Dispatch of real mouse input sends WM_SETCURSOR first (to the window under the mouse,
// unless a window has the capture), as the system does when it takes the message.
void platform::user::BeforeDispatch(const MSG* msg) {
    // The message range matters as well as the mark, since TypedChars can set the same top bit for
    // a surrogate pair. The range ends before WM_MOUSEWHEEL.
    if (!(msg->lPrivate & 0x80000000u) || msg->message < WM_MOUSEFIRST ||
        msg->message > WM_MBUTTONDBLCLK || captureWnd)
        return;
    SendMessageW(msg->hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg->hwnd),
                 MAKELPARAM(HTCLIENT, msg->message));
}

HWND SetFocus(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(1400);
        return nullptr;
    }
    HWND old = focusWnd;
    if (hwnd == old) return old;
    // Stored before any message is sent, so a WM_KILLFOCUS handler that calls GetFocus already
    // sees the new window.
    focusWnd = hwnd;
    if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere or destroyed the window;
    // WM_SETFOCUS is sent only if neither happened.
    if (hwnd && focusWnd == hwnd && IsWindow(hwnd))
        SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    if (Wnd* w = Find(hwnd); w && w->widget && focusWnd == hwnd) {
        // Moving Qt's focus raises focus events at once, and the guard keeps focusInEvent and
        // focusOutEvent from calling back into SetFocus.
        focusGuard = true;
        w->widget->setFocus(Qt::OtherFocusReason);
        focusGuard = false;
    }
    return old;
}

HWND GetFocus() {
    return focusWnd && IsWindow(focusWnd) ? focusWnd : nullptr;
}

HWND SetCapture(HWND hwnd) {
    HWND old = captureWnd;
    if (old == hwnd) return old;
    // An invalid handle leaves no window with the capture. The new value is stored first, so the
    // old owner's WM_CAPTURECHANGED handler sees the final state.
    captureWnd = hwnd && IsWindow(hwnd) ? hwnd : nullptr;
    if (old && IsWindow(old))
        SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(captureWnd));
    // The layer routes captured input itself; a real window system also gets the grab, so
    // that moves outside every widget of the program arrive.
    if (Wnd* w = Find(captureWnd); w && w->widget && !w->hostWidget && CanGrab())
        w->widget->grabMouse();
    return old;
}

BOOL ReleaseCapture() {
    HWND old = captureWnd;
    // Cleared before the message goes out, so a handler that calls ReleaseCapture again finds
    // nothing to release and the calls do not recurse.
    captureWnd = nullptr;
    if (Wnd* w = Find(old)) {
        if (w->widget && !w->hostWidget && CanGrab()) w->widget->releaseMouse();
        SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture() {
    return captureWnd && IsWindow(captureWnd) ? captureWnd : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
    HWND old = activeWnd;
    // Activation belongs to top-level windows, so a child's handle is replaced by that of its
    // root.
    HWND root = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
    if (root == old) return old;
    activeWnd = root;
    // The old window is told first, with the new one in lParam; the new window then gets the old
    // one in the same place.
    if (old && IsWindow(old))
        SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(root));
    if (root) {
        SendMessageW(root, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
        // Looked up again after the message, because its handler may have destroyed the window.
        if (Wnd* w = Find(root); w && w->widget) w->widget->activateWindow();
    }
    return old;
}

HWND GetActiveWindow() {
    return activeWnd && IsWindow(activeWnd) ? activeWnd : nullptr;
}
// Answers with the calling thread's active window, as activeWnd is kept per thread.
HWND GetForegroundWindow() {
    return GetActiveWindow();
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    SetActiveWindow(hwnd);
    return TRUE;
}

SHORT GetKeyState(int virtKey) {
    if (virtKey <= 0 || virtKey > 255) return 0;
    BYTE s = keyState[virtKey];
    // Only the common Shift, Ctrl and Alt entries are recorded from Qt's modifiers, so the left
    // and right variants both answer from those.
    if (virtKey == VK_LSHIFT || virtKey == VK_RSHIFT)
        s = keyState[VK_SHIFT];
    else if (virtKey == VK_LCONTROL || virtKey == VK_RCONTROL)
        s = keyState[VK_CONTROL];
    else if (virtKey == VK_LMENU || virtKey == VK_RMENU)
        s = keyState[VK_MENU];
    // The top bit makes the result negative while the key is down, and bit 0 is the toggle state.
    return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

SHORT GetAsyncKeyState(int virtKey) {
    SHORT s = GetKeyState(virtKey);
    // Keeps the down bit and drops the toggle bit.
    return static_cast<SHORT>(s & 0x8000);
}

// Answers from the recorded position, which mouse and wheel events and SetCursorPos update,
// without asking Qt.
BOOL GetCursorPos(LPPOINT pt) {
    if (!pt) return FALSE;
    *pt = POINT{cursorPos.x(), cursorPos.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // Recorded at once, so a following GetCursorPos is right before Qt reports any move.
    cursorPos = QPoint(x, y);
    QCursor::setPos(x, y);
    return TRUE;
}

UINT GetDoubleClickTime() {
    if (auto* hints = QGuiApplication::styleHints())
        return static_cast<UINT>(hints->mouseDoubleClickInterval());
    return 500;
}

UINT GetCaretBlinkTime() {
    if (auto* hints = QGuiApplication::styleHints()) {
        int flash = hints->cursorFlashTime();
        // Qt gives the length of a full on and off cycle, while this function returns the time
        // between two changes: 1060 becomes 530. A cycle of zero or less means no blinking and is
        // reported as 0xFFFFFFFF.
        return flash > 0 ? static_cast<UINT>(flash / 2) : 0xFFFFFFFF;
    }
    return 530;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    static std::mutex mutex;
    // The map owns the cursor objects and does not remove them, so a returned handle stays valid
    // and DestroyCursor has nothing to do.
    static std::map<std::pair<HINSTANCE, ULONG_PTR>, std::unique_ptr<CursorObject>> cursors;
    if (!IS_INTRESOURCE(name)) {
        SetLastError(1813); // ERROR_RESOURCE_TYPE_NOT_FOUND
        return nullptr;
    }
    ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
    std::lock_guard<std::mutex> lock(mutex);
    auto key = std::make_pair(instance, id);
    auto it = cursors.find(key);
    if (it != cursors.end()) return reinterpret_cast<HCURSOR>(it->second.get());
    auto c = std::make_unique<CursorObject>();
    if (!instance) {
        switch (id) {
        case 32512:
            c->shape = Qt::ArrowCursor;
            break;
        case 32513:
            c->shape = Qt::IBeamCursor;
            break;
        case 32514:
            c->shape = Qt::WaitCursor;
            break;
        case 32515:
            c->shape = Qt::CrossCursor;
            break;
        case 32516:
            c->shape = Qt::UpArrowCursor;
            break;
        case 32642:
            c->shape = Qt::SizeFDiagCursor;
            break;
        case 32643:
            c->shape = Qt::SizeBDiagCursor;
            break;
        case 32644:
            c->shape = Qt::SizeHorCursor;
            break;
        case 32645:
            c->shape = Qt::SizeVerCursor;
            break;
        case 32646:
            c->shape = Qt::SizeAllCursor;
            break;
        case 32648:
            c->shape = Qt::ForbiddenCursor;
            break;
        case 32649:
            c->shape = Qt::PointingHandCursor;
            break;
        case 32650:
            c->shape = Qt::BusyCursor;
            break;
        case 32651:
            c->shape = Qt::WhatsThisCursor;
            break;
        default:
            // A failed lookup returns before the map is changed, so the next call tries again.
            SetLastError(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
            return nullptr;
        }
    } else {
        // A module's own cursor: an arrow with the id's bits as a mark, one picture per id.
        QPixmap pix(32, 32);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        const QPoint arrow[] = {{0, 0}, {0, 16}, {4, 12}, {8, 19}, {10, 18}, {7, 11}, {12, 11}};
        p.drawPolygon(arrow, 7);
        // The low 12 bits of the id are drawn as 3-pixel squares in rows of four. Id 5 has bits 0
        // and 2 set and gets squares at x 14 and 22 in the row at y 18.
        for (int bit = 0; bit < 12; ++bit)
            if (id & (1u << bit))
                p.fillRect(14 + (bit % 4) * 4, 18 + (bit / 4) * 4, 3, 3, Qt::black);
        // Painting has to end before the pixmap is handed to the cursor.
        p.end();
        c->custom = QCursor(pix, 0, 0);
        c->isCustom = true;
    }
    // Taken before the move below, which leaves c empty.
    auto* raw = c.get();
    cursors[key] = std::move(c);
    return reinterpret_cast<HCURSOR>(raw);
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = currentCursor;
    currentCursor = cursor;
    // The change shows at once on the capture window, or else on the window under the recorded
    // pointer position.
    HWND target = captureWnd;
    if (!target) {
        POINT pt;
        GetCursorPos(&pt);
        target = WindowFromPoint(pt);
    }
    if (target) ApplyCursor(target);
    return old;
}

HCURSOR GetCursor() {
    return currentCursor;
}

// Returns the running balance of show and hide calls, starting from 0.
int ShowCursor(BOOL show) {
    static int count = 0;
    count += show ? 1 : -1;
    return count;
}

BOOL DestroyCursor(HCURSOR) {
    return TRUE;
}

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
    if (!IsWindow(hwnd)) return FALSE;
    // There is one caret only, so an existing one is removed first, whichever window it belongs
    // to.
    DestroyCaret();
    caret.hwnd = hwnd;
    caret.bitmap = bitmap;
    if (width <= 0) width = GetSystemMetrics(SM_CXBORDER);
    if (height <= 0) height = 16;
    caret.rect = QRect(0, 0, width, height);
    caret.hideCount = 1;
    caret.blinkOn = true;
    // One timer serves every caret and is created on first use. It is not stopped when a caret is
    // destroyed; its callback returns early while there is none.
    static QTimer* blink = [] {
        auto* t = new QTimer(QCoreApplication::instance());
        QObject::connect(t, &QTimer::timeout, [] {
            if (!caret.hwnd) return;
            caret.blinkOn = !caret.blinkOn;
            WindowImageDrawn(caret.hwnd);
        });
        return t;
    }();
    UINT period = GetCaretBlinkTime();
    // Without blinking the timer is not started here and blinkOn stays true, which shows the caret
    // steadily.
    if (period != 0xFFFFFFFF && period > 0) blink->start(static_cast<int>(period));
    return TRUE;
}

BOOL DestroyCaret() {
    if (!caret.hwnd) return FALSE;
    // The handle is saved because the reset clears it, and the window still has to be redrawn
    // without the caret.
    HWND h = caret.hwnd;
    caret = CaretState{};
    WindowImageDrawn(h);
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!caret.hwnd) return FALSE;
    caret.rect.moveTo(x, y);
    // Restarting in the visible phase keeps the caret in sight while it moves, for example during
    // typing.
    caret.blinkOn = true;
    WindowImageDrawn(caret.hwnd);
    return TRUE;
}

BOOL GetCaretPos(LPPOINT pt) {
    if (!caret.hwnd || !pt) return FALSE;
    *pt = POINT{caret.rect.x(), caret.rect.y()};
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    // A null handle means whichever window owns the caret; any other window's handle is refused.
    if (!caret.hwnd || (hwnd && hwnd != caret.hwnd)) return FALSE;
    // Hides add up but shows do not: after two HideCaret calls on a visible caret two ShowCaret
    // calls are needed, while extra ShowCaret calls leave the count at 0.
    if (caret.hideCount > 0) --caret.hideCount;
    caret.blinkOn = true;
    WindowImageDrawn(caret.hwnd);
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    if (!caret.hwnd || (hwnd && hwnd != caret.hwnd)) return FALSE;
    ++caret.hideCount;
    WindowImageDrawn(caret.hwnd);
    return TRUE;
}

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    Wnd* w = Find(hwnd);
    if (!w) return;
    // This flag decides whether the widget takes dropped files; the extended style bit is kept in
    // step with it.
    w->acceptFiles = accept != 0;
    if (accept)
        w->exStyle |= WS_EX_ACCEPTFILES;
    else
        w->exStyle &= ~WS_EX_ACCEPTFILES;
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT count) {
    auto* d = static_cast<Hdrop*>(drop);
    if (!d) return 0;
    // This special index asks for the number of files.
    if (index == 0xFFFFFFFF) return static_cast<UINT>(d->files.size());
    if (index >= d->files.size()) return 0;
    const std::u16string& f = d->files[index];
    // The length leaves out the terminator, so the caller needs a buffer one character larger.
    if (!file) return static_cast<UINT>(f.size());
    // Must come before the subtraction below, which would wrap around for a count of 0.
    if (count == 0) return 0;
    // A longer name is cut to leave room for the terminator: 10 characters into a buffer of 5
    // copies 4 and returns 4.
    UINT n = std::min<UINT>(static_cast<UINT>(f.size()), count - 1);
    std::copy_n(f.data(), n, file);
    file[n] = 0;
    return n;
}

// The point is relative to the widget that took the drop, as dropEvent stored it.
BOOL DragQueryPoint(HDROP drop, LPPOINT pt) {
    auto* d = static_cast<Hdrop*>(drop);
    if (!d || !pt) return FALSE;
    *pt = d->pt;
    return TRUE;
}

// Ends the life of the object made in dropEvent, so the handle must not be used afterwards. A null
// handle does nothing.
void DragFinish(HDROP drop) {
    delete static_cast<Hdrop*>(drop);
}
