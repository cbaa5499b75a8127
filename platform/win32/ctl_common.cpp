// What the controls share beyond their Qt widgets: keys and mouse input that reach the
// window procedure chain before the Qt widget acts, notifications to the parent, and the
// registration call of the common controls.
#include "platform/win32/user_internal.h"
#include "platform/win32/ctl_views.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cstring>
#include <vector>

namespace platform::user {

namespace {

// A key message on its way through a procedure chain, started by a Qt key event: the class
// procedure marks it reached when its default handling gets the very same message.
struct PendingKey {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    bool reached = false;
};
thread_local std::vector<PendingKey*> pendingKeys;
// Set while the layer hands a key event of its own to a Qt widget, so that the router lets
// it through.
thread_local int delivering = 0;
constexpr const char* kRouted = "platformKeyRouted";
// The key event routed last and the widget that routed it, to know it again when Qt hands
// it on to the widget's parents.
thread_local const QEvent* routedEvent = nullptr;
thread_local QPointer<QWidget> routedBy;

HWND DialogOf(HWND hwnd) {
    for (HWND h = GetParent(hwnd); h; h = GetParent(h))
        if (Wnd* w = Find(h); w && w->isDialog) return h;
    return nullptr;
}

bool SendKey(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PendingKey key{hwnd, msg, wParam};
    pendingKeys.push_back(&key);
    SendGuarded(hwnd, msg, wParam, lParam);
    pendingKeys.pop_back();
    return key.reached;
}

void Deliver(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
             const QString& text) {
    if (!target) return;
    QKeyEvent ev(type, key, mods, text);
    ++delivering;
    QApplication::sendEvent(target, &ev);
    --delivering;
}

class KeyRouter : public QObject {
public:
    KeyRouter(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}

protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) {
            // The user put the focus into the control: the layer's focus follows.
            if (GetFocus() != hwnd_ && IsWindow(hwnd_)) SetFocus(hwnd_);
            return false;
        }
        if (delivering || (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease))
            return false;
        // A key that a routed widget inside this one ignored comes up here: routed already.
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus != obj && focus->property(kRouted).toBool() &&
            static_cast<QWidget*>(obj)->isAncestorOf(focus))
            return false;
        if (e == routedEvent && routedBy && static_cast<QWidget*>(obj)->isAncestorOf(routedBy))
            return false;
        routedEvent = e;
        routedBy = static_cast<QWidget*>(obj);
        Wnd* w = Find(hwnd_);
        if (!w || w->destroying) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        bool down = e->type() == QEvent::KeyPress;
        RecordModifiers(k->modifiers());
        int vk = VirtualKey(k->key(), k->modifiers(), k->nativeVirtualKey());
        if (vk) SetKeyDown(vk, down);
        bool alt = k->modifiers() & Qt::AltModifier;
        if (!vk || alt) return false; // menus and shortcuts stay Qt's
        LPARAM lp = 1 | (static_cast<LPARAM>(k->nativeScanCode() & 0xFF) << 16);
        if (k->isAutoRepeat() && down) lp |= 1L << 30;
        if (!down) {
            lp |= (1L << 30) | (1L << 31);
            return !SendKey(hwnd_, WM_KEYUP, vk, lp);
        }
        // In a dialog, the keys the control does not want move the focus or press buttons.
        if (HWND dlg = DialogOf(hwnd_);
            dlg && (vk == VK_TAB || vk == VK_ESCAPE || vk == VK_RETURN)) {
            MSG m{hwnd_, WM_KEYDOWN, static_cast<WPARAM>(vk), lp, 0, {0, 0}, 0};
            LRESULT code =
                SendGuarded(hwnd_, WM_GETDLGCODE, m.wParam, reinterpret_cast<LPARAM>(&m));
            bool wanted = (code & DLGC_WANTALLKEYS) || (vk == VK_TAB && (code & DLGC_WANTTAB));
            if (!wanted && Find(hwnd_)) {
                IsDialogMessageW(dlg, &m);
                return true;
            }
        }
        DWORD typed = TypedChars(k, vk);
        bool keyReached = SendKey(hwnd_, WM_KEYDOWN, vk, lp);
        bool charReached = true;
        for (int i = 0; typed && i < 2 && Find(hwnd_); ++i) {
            WCHAR ch = static_cast<WCHAR>(i == 0 ? typed & 0xFFFF : typed >> 16);
            if (!ch) break;
            charReached = SendKey(hwnd_, WM_CHAR, ch, lp) && charReached;
        }
        if (!Find(hwnd_)) return true;
        if (keyReached && charReached) return false;
        // The key was taken but its character was not: only the character is typed.
        if (!keyReached && typed && charReached)
            Deliver(qobject_cast<QWidget*>(obj), QEvent::KeyPress, Qt::Key_unknown, k->modifiers(),
                    k->text());
        return true;
    }

private:
    HWND hwnd_;
};

int QtKeyOf(int vk) {
    static const std::pair<int, int> keys[] = {
        {VK_LEFT, Qt::Key_Left},     {VK_RIGHT, Qt::Key_Right},   {VK_UP, Qt::Key_Up},
        {VK_DOWN, Qt::Key_Down},     {VK_HOME, Qt::Key_Home},     {VK_END, Qt::Key_End},
        {VK_PRIOR, Qt::Key_PageUp},  {VK_NEXT, Qt::Key_PageDown}, {VK_DELETE, Qt::Key_Delete},
        {VK_INSERT, Qt::Key_Insert}, {VK_RETURN, Qt::Key_Return}, {VK_ESCAPE, Qt::Key_Escape},
        {VK_TAB, Qt::Key_Tab},       {VK_BACK, Qt::Key_Backspace}};
    for (auto [v, q] : keys)
        if (v == vk) return q;
    if (vk >= VK_F1 && vk <= VK_F24) return Qt::Key_F1 + (vk - VK_F1);
    return 0;
}

Qt::KeyboardModifiers CurrentModifiers() {
    Qt::KeyboardModifiers mods;
    if (GetKeyState(VK_SHIFT) & 0x8000) mods |= Qt::ShiftModifier;
    if (GetKeyState(VK_CONTROL) & 0x8000) mods |= Qt::ControlModifier;
    return mods;
}

class MouseRouter : public QObject {
public:
    MouseRouter(HWND hwnd, QWidget* viewport) : QObject(viewport), hwnd_(hwnd) {}

protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        UINT msg = 0;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            break;
        default:
            return false;
        }
        auto* m = static_cast<QMouseEvent*>(e);
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            int base = m->button() == Qt::RightButton    ? WM_RBUTTONDOWN
                       : m->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                         : WM_LBUTTONDOWN;
            msg = e->type() == QEvent::MouseButtonPress     ? base
                  : e->type() == QEvent::MouseButtonRelease ? base + 1
                                                            : base + 2;
            break;
        }
        default:
            msg = WM_MOUSEMOVE;
        }
        Wnd* w = Find(hwnd_);
        if (!w || !w->widget) return false;
        RecordButtons(m->buttons());
        RecordModifiers(m->modifiers());
        QPoint p = static_cast<QWidget*>(obj)->mapTo(w->widget, m->position().toPoint());
        SendGuarded(hwnd_, msg, MouseKeys(m->buttons(), m->modifiers()),
                    MAKELPARAM(static_cast<short>(p.x()), static_cast<short>(p.y())));
        return true;
    }

private:
    HWND hwnd_;
};

} // namespace

void RouteKeys(HWND hwnd, QWidget* widget) {
    if (!widget) return;
    // The widget and the parts of it that take the focus themselves (a calendar's table, a
    // spin box's field).
    QList<QWidget*> targets{widget};
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus && !child->focusProxy()) targets.append(child);
    for (QWidget* target : targets) {
        if (target->property(kRouted).toBool()) continue;
        target->setProperty(kRouted, true);
        target->installEventFilter(new KeyRouter(hwnd, target));
    }
}

void RouteViewMouse(HWND hwnd, QWidget* viewport) {
    if (viewport) viewport->installEventFilter(new MouseRouter(hwnd, viewport));
}

LRESULT KeyToWidget(HWND hwnd, Wnd* w, UINT msg, WPARAM wParam, LPARAM) {
    if (!pendingKeys.empty()) {
        PendingKey* p = pendingKeys.back();
        if (p->hwnd == hwnd && p->msg == msg && p->wParam == wParam) {
            p->reached = true;
            return 0;
        }
    }
    // A key message a program sent (or one a subclass changed): made into a Qt key event.
    QWidget* target = w->control;
    if (target && target->focusProxy()) target = target->focusProxy();
    if (!target) return 0;
    if (msg == WM_CHAR) {
        auto ch = static_cast<WCHAR>(wParam);
        int key = ch == 13   ? Qt::Key_Return
                  : ch == 8  ? Qt::Key_Backspace
                  : ch == 27 ? Qt::Key_Escape
                  : ch == 9  ? Qt::Key_Tab
                             : Qt::Key_unknown;
        QString text = key == Qt::Key_unknown ? QString(QChar(ch)) : QString();
        Deliver(target, QEvent::KeyPress, key, CurrentModifiers(), text);
    } else if (int key = QtKeyOf(static_cast<int>(wParam));
               key && key != Qt::Key_Return && key != Qt::Key_Escape && key != Qt::Key_Tab &&
               key != Qt::Key_Backspace) {
        // Keys that type a character act through their WM_CHAR.
        Deliver(target, msg == WM_KEYUP ? QEvent::KeyRelease : QEvent::KeyPress, key,
                CurrentModifiers(), QString());
    }
    return 0;
}

LRESULT NotifyParent(HWND control, UINT code, NMHDR* hdr) {
    Wnd* w = Find(control);
    if (!w || !w->parent || !hdr) return 0;
    hdr->hwndFrom = control;
    hdr->idFrom = static_cast<UINT_PTR>(w->id);
    hdr->code = code;
    return SendGuarded(w->parent, WM_NOTIFY, static_cast<WPARAM>(w->id),
                       reinterpret_cast<LPARAM>(hdr));
}

LRESULT FocusNotify(HWND hwnd, Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETFOCUS) ControlDefault(hwnd, w, msg, wParam, lParam);
    NMHDR hdr{};
    NotifyParent(hwnd, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &hdr);
    return 0;
}

std::u16string TextFromRecord(LPCWSTR text) {
    if (!text || text == LPSTR_TEXTCALLBACKW) return {};
    return text;
}

int CopyToBuffer(const std::u16string& text, LPWSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    int n = std::min<int>(static_cast<int>(text.size()), size - 1);
    std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
    buffer[n] = 0;
    return n;
}

} // namespace platform::user

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
    if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    platform::user::RegisterSystemClasses();
    return TRUE;
}

void InitCommonControls() {
    platform::user::RegisterSystemClasses();
}
