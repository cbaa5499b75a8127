// Modal interaction of the user family: message boxes, popup menus, accelerators, dialog
// boxes from templates declared in a module's source, and the button, static and edit
// controls that dialogs hold (each shows a Qt widget inside its window).
#include "platform/win32/user_internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace platform::user {

namespace gdi = platform::gdi;

namespace {

// Implements the interactive side of a Win32 user layer on top of Qt: callers see Win32 handles
// and messages while Qt widgets draw and take input. Menus live in a locked handle map and become
// a QMenu only while one is tracked. Control procedures build their widget on WM_CREATE, and
// widget signals return to the parent as WM_COMMAND. Dialogs are built from a template, and the
// caller's procedure sees messages before DefDlgProcW does; a modal dialog pumps messages until
// EndDialog sets its flag. Hooks can answer message boxes and popup menus in place of Qt, and are
// told of modal dialogs.
PLATFORM_MESSAGEBOX_HOOK messageBoxHook = nullptr;
PLATFORM_POPUPMENU_HOOK popupMenuHook = nullptr;
PLATFORM_DIALOG_HOOK dialogHook = nullptr;

// A null pointer gives an empty string, so optional Win32 text can be passed straight in; other
// text is read up to its terminating zero.
QString Str(LPCWSTR s) {
    return s ? QString::fromUtf16(s) : QString();
}

// Menus.

struct MenuItem {
    // The MF_ bits given at insertion, less MF_BYPOSITION, which only says how to find a place.
    // Later check and enable changes are written here too.
    UINT flags;
    UINT_PTR id; // the command, or the submenu for MF_POPUP
    // Empty for separators and for items added with null text.
    std::u16string text;
};

struct Menu {
    std::vector<MenuItem> items;
    bool popup = false;
};

// Covers lookup, insertion and removal in the map. It is not recursive, so code holding it must
// not call FindMenu, NewMenu or DestroyMenu.
std::mutex menuMutex;
std::map<HMENU, std::unique_ptr<Menu>> menus;
// Handles are counted up (0x30010, then 0x30012, and so on) and are not addresses, so the handle
// of a destroyed menu misses in the map and is never dereferenced.
std::atomic<uintptr_t> nextMenu{0x30010};

// The lock is released on return, so the pointer stays usable only until DestroyMenu is called for
// this handle. An unknown handle gives null.
Menu* FindMenu(HMENU h) {
    std::lock_guard<std::mutex> lock(menuMutex);
    auto it = menus.find(h);
    return it == menus.end() ? nullptr : it->second.get();
}

HMENU NewMenu(bool popup) {
    auto m = std::make_unique<Menu>();
    m->popup = popup;
    HMENU h = reinterpret_cast<HMENU>(nextMenu.fetch_add(2));
    std::lock_guard<std::mutex> lock(menuMutex);
    menus[h] = std::move(m);
    return h;
}

// The index of an item given by command (searching submenus) or by position.
MenuItem* FindItem(HMENU h, UINT item, UINT flags, Menu** owner = nullptr,
                   size_t* index = nullptr) {
    // An unknown handle ends the search. This also covers a popup item whose submenu has been
    // destroyed separately.
    Menu* m = FindMenu(h);
    if (!m) return nullptr;
    // A position counts the items of this menu alone, separators and popups included; submenus are
    // not entered.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        if (index) *index = item;
        return &m->items[item];
    }
    // Search by command goes depth first in item order, and the first match wins. With a popup at
    // index 0 holding commands 101 and 102, a search for 102 sets owner to the submenu and index
    // to 1, not to the outer menu.
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        // The id of a popup item is a menu handle, so it is followed and not compared with the
        // command. A popup item can therefore be found only by position.
        if (it.flags & MF_POPUP) {
            if (MenuItem* inner =
                    FindItem(reinterpret_cast<HMENU>(it.id), item, flags, owner, index))
                return inner;
        } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
            if (owner) *owner = m;
            if (index) *index = i;
            return &it;
        }
    }
    return nullptr;
}

// Copies the menu tree into Qt, calling itself for submenus. Every action writes to the same
// chosen variable, which must outlive the QMenu; if nothing is triggered it keeps the caller's
// value.
void FillQMenu(QMenu* q, HMENU h, UINT_PTR* chosen) {
    Menu* m = FindMenu(h);
    if (!m) return;
    for (const MenuItem& it : m->items) {
        if (it.flags & MF_SEPARATOR) {
            q->addSeparator();
            continue;
        }
        // Win32 puts a tab between a label and its shortcut text; a space replaces it, so
        // "Open\tCtrl+O" is shown as "Open Ctrl+O".
        QString text = QString::fromStdU16String(it.text).replace(QChar(u'\t'), QChar(u' '));
        if (it.flags & MF_POPUP) {
            QMenu* sub = q->addMenu(text);
            FillQMenu(sub, reinterpret_cast<HMENU>(it.id), chosen);
            continue;
        }
        QAction* a = q->addAction(text);
        a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        // Qt shows a check mark only on a checkable action, so the item is made checkable first,
        // and unchecked items stay plain.
        a->setCheckable(it.flags & MF_CHECKED);
        a->setChecked(it.flags & MF_CHECKED);
        // Copied so that the lambda holds the value itself and no reference to the loop's item.
        UINT_PTR id = it.id;
        QObject::connect(a, &QAction::triggered, [chosen, id] { *chosen = id; });
    }
}

// The cast matches the pointer type that PlatformRegisterDialogTemplate registers under
// ResourceKind::Dialog.
const PLATFORM_DIALOG_TEMPLATE* FindTemplate(HINSTANCE instance, LPCWSTR name) {
    return static_cast<const PLATFORM_DIALOG_TEMPLATE*>(
        FindResourceData(ResourceKind::Dialog, instance, name));
}

// Gives the pixel size that stands for 4 horizontal and 8 vertical dialog units. The width is the
// average over the 52 letters, rounded to the nearest pixel: an extent of 338 gives 338 / 26 = 13,
// then (13 + 1) / 2 = 7. A null font measures DEFAULT_GUI_FONT.
SIZE BaseUnits(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE s{};
    GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &s);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    // The previous font goes back before the DC is released, so the measured font is no longer
    // selected when its owner deletes it.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return SIZE{(s.cx / 26 + 1) / 2, tm.tmHeight};
}

} // namespace

// Controls.

void Command(HWND control, WORD code) {
    // Reports to the parent with the control id in the low word, the notification in the high word
    // and the control's handle in lParam. For id 5, EN_CHANGE (0x0300) gives wParam 0x03000005. A
    // control without a parent has nobody to tell.
    Wnd* w = Find(control);
    if (!w || !w->parent) return;
    SendGuarded(w->parent, WM_COMMAND, MAKEWPARAM(w->id, code), reinterpret_cast<LPARAM>(control));
}

// The type is a number held in the low style bits, not a set of flags, so callers compare the
// masked value with == and do not test single bits.
UINT ButtonType(Wnd* w) {
    return w->style & BS_TYPEMASK;
}

// Ties a new Qt control to its window. The layout, without margins, keeps it at the window's full
// size and makes it a child of the window's widget, which then deletes it. It is meant to run once
// per window, since a widget takes a single layout.
void Fill(Wnd* w, QWidget* control) {
    w->control = control;
    auto* layout = new QVBoxLayout(w->widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control);
    control->show();
    // The window's focus is the control's.
    w->widget->setFocusProxy(control);
    RouteKeys(w->handle, control);
}

namespace {

// Pushes w->text into whichever widget the control holds, so w->text must be up to date before the
// call. On edit widgets a changed text also fires textChanged, and the parent then receives
// EN_CHANGE.
void SetControlText(Wnd* w) {
    QString text = QString::fromStdU16String(w->text);
    if (auto* b = qobject_cast<QAbstractButton*>(w->control))
        b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w->control))
        g->setTitle(text);
    else if (auto* l = qobject_cast<QLabel*>(w->control))
        l->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w->control))
        e->setText(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w->control))
        p->setPlainText(text);
}

// The radio buttons of a group: from the previous WS_GROUP sibling to the next one.
std::vector<HWND> RadioGroup(HWND control) {
    Wnd* w = Find(control);
    Wnd* p = w ? Find(w->parent) : nullptr;
    if (!p) return {};
    // Children are kept top first; creation order is the reverse.
    std::vector<HWND> order(p->children.rbegin(), p->children.rend());
    auto at = std::find(order.begin(), order.end(), control);
    auto first = at;
    // Walks back to the sibling that opens the group, or to the first child if none does. With
    // children A (WS_GROUP), B, C, D (WS_GROUP) and control C, it stops at A, and the forward pass
    // below ends at D, giving A, B, C.
    while (first != order.begin()) {
        Wnd* f = Find(*first);
        if (f && (f->style & WS_GROUP)) break;
        --first;
    }
    std::vector<HWND> group;
    for (auto it = first; it != order.end(); ++it) {
        Wnd* c = Find(*it);
        if (!c) continue;
        // The first member is exempt from this test because its own WS_GROUP opens the group;
        // without that the result would be empty.
        if (it != first && (c->style & WS_GROUP)) break;
        group.push_back(*it);
    }
    return group;
}

// w->check is the state that BM_GETCHECK answers from, and the widget is made to follow it. For a
// push button Qt ignores setChecked, as the button is not checkable, but the stored value still
// changes.
void SetCheck(Wnd* w, int state) {
    w->check = state;
    if (auto* b = qobject_cast<QAbstractButton*>(w->control)) {
        // Bringing the widget into line is not a user action, so its signals are held back until
        // the block ends.
        QSignalBlocker block(b);
        if (auto* cb = qobject_cast<QCheckBox*>(b); cb && state == BST_INDETERMINATE)
            cb->setCheckState(Qt::PartiallyChecked);
        else
            b->setChecked(state == BST_CHECKED);
    }
}

// What the button, static and edit controls share: the Qt widget takes the focus and the
// enabled state and paints itself, so the window's own image stays unused.
// Asks the parent for the colours of an edit or static control (WM_CTLCOLOREDIT,
// WM_CTLCOLORSTATIC), as the system does before it paints one, and gives them to the Qt
// widget: the text colour of the context, and the colour of the returned brush as the
// background.
void ApplyColours(HWND hwnd, Wnd* w) {
    if (!w->control || !w->parent || !w->cls) return;
    bool edit = w->cls->name == u"edit";
    if (!edit && w->cls->name != u"static") return;
    // As in Win32, an edit control that is read-only or disabled asks for its colours as a static
    // control does.
    UINT msg =
        edit && !(w->style & (ES_READONLY | WS_DISABLED)) ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
    HDC dc = GetDC(hwnd);
    // The system colours are loaded first, so a parent that ignores the message leaves usable
    // values in the DC.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(msg == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE));
    auto brush = reinterpret_cast<HGDIOBJ>(
        SendGuarded(w->parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    // The parent answers by changing the DC, so the text colour has to be read back before the DC
    // is released.
    COLORREF text = GetTextColor(dc);
    ReleaseDC(hwnd, dc);
    // The parent's handler may have destroyed this window, so the handle is looked up again before
    // w is used.
    if (!Find(hwnd) || !w->control) return;
    QPalette pal = w->control->palette();
    // Qt draws the text of edit widgets with the Text role and that of labels with WindowText, so
    // both are set.
    pal.setColor(QPalette::Text, gdi::ToQColor(text));
    pal.setColor(QPalette::WindowText, gdi::ToQColor(text));
    // Only a solid brush has one colour to give to the palette; for a null or patterned brush the
    // background stays as it is.
    if (auto* b = gdi::LookupAs<gdi::Brush>(brush, gdi::Kind::Brush); b && b->style == BS_SOLID) {
        pal.setColor(edit ? QPalette::Base : QPalette::Window, gdi::ToQColor(b->color));
        w->control->setAutoFillBackground(true);
    }
    w->control->setPalette(pal);
}

} // namespace

// The fallback for the button, static and edit procedures once their own cases are done. Messages
// that it does not treat itself go to DefWindowProcW.
LRESULT ControlDefault(HWND hwnd, Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETFOCUS:
        if (w->control) w->control->setFocus(Qt::OtherFocusReason);
        return 0;
    case WM_ENABLE:
        if (w->control) w->control->setEnabled(wParam != 0);
        // ApplyColours picks its message by WS_DISABLED, so a change of the enabled state calls
        // for asking the parent again.
        ApplyColours(hwnd, w);
        return 0;
    case WM_SETFONT:
        // The handle is only kept, not owned: the sender of WM_SETFONT must keep the font alive. A
        // null handle clears it here but leaves the widget's current font.
        w->font = reinterpret_cast<HFONT>(wParam);
        if (w->control && w->font) {
            // The font as the screen shows it: its pixel height at the screen's resolution.
            HDC dc = GetDC(nullptr);
            HGDIOBJ old = SelectObject(dc, w->font);
            if (gdi::DC* d = gdi::GetDCObject(dc)) w->control->setFont(d->CurrentFont()->font);
            SelectObject(dc, old);
            ReleaseDC(nullptr, dc);
        }
        return 0;
    case WM_PAINT:
        ApplyColours(hwnd, w);
        // Nothing is painted through the window's own DC, yet the update region must be cleared,
        // because Win32 repeats WM_PAINT until it is.
        ValidateRect(hwnd, nullptr);
        return 0;
    case WM_ERASEBKGND:
        // A nonzero answer says the background is done; the Qt widget covers the window and paints
        // its own.
        return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        return KeyToWidget(hwnd, w, msg, wParam, lParam);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Turns the button style into a Qt widget on WM_CREATE and keeps the check state in the Wnd.
// Owner-drawn buttons are diverted before the switch, so they get no Qt button here.
LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    if (IsOwnerDrawn(w)) return OwnerDrawProc(hwnd, w, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE: {
        QAbstractButton* b = nullptr;
        UINT type = ButtonType(w);
        QString text = QString::fromStdU16String(w->text);
        // A group box is no QAbstractButton and has no click to report, so it returns before the
        // signal is connected.
        if (type == BS_GROUPBOX) {
            Fill(w, new QGroupBox(text));
            return 0;
        }
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
            type == BS_AUTO3STATE) {
            auto* cb = new QCheckBox(text);
            cb->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
            b = cb;
        } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
            auto* rb = new QRadioButton(text);
            // Qt's own exclusivity goes by parent widget. It is turned off so that the WS_GROUP
            // rule in RadioGroup alone decides which buttons are cleared.
            rb->setAutoExclusive(false);
            b = rb;
        } else {
            auto* pb = new QPushButton(text);
            pb->setDefault(type == BS_DEFPUSHBUTTON);
            // IsDialogMessageW decides what Enter does in a dialog, so Qt must not promote the
            // focused button to default.
            pb->setAutoDefault(false);
            b = pb;
        }
        Fill(w, b);
        // Captures the handle and not the Wnd pointer, because the window may be gone when a click
        // arrives; Find then returns null and the click is dropped.
        QObject::connect(b, &QAbstractButton::clicked, [hwnd] {
            Wnd* self = Find(hwnd);
            if (!self) return;
            UINT t = ButtonType(self);
            // Qt toggles the box itself; the control's own rules decide the state.
            SetCheck(self, self->check);
            // Types without AUTO match none of these branches: their mark changes only when the
            // owner sends BM_SETCHECK. BS_AUTO3STATE steps 0, 1, 2 and back to 0, that is
            // unchecked, checked, indeterminate.
            if (t == BS_AUTOCHECKBOX)
                SetCheck(self, self->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
            else if (t == BS_AUTO3STATE)
                SetCheck(self, (self->check + 1) % 3);
            else if (t == BS_AUTORADIOBUTTON) {
                // Group members of another type, such as a push button placed between the radio
                // buttons, keep their state.
                for (HWND other : RadioGroup(hwnd))
                    if (Wnd* o = Find(other); o && ButtonType(o) == BS_AUTORADIOBUTTON)
                        SetCheck(o, other == hwnd ? BST_CHECKED : BST_UNCHECKED);
            }
            // Sent after the state is settled, so a parent that asks with BM_GETCHECK in its
            // handler reads the new value. It is also the last step, as the parent may destroy the
            // button.
            Command(hwnd, BN_CLICKED);
        });
        return 0;
    }
    case BM_GETCHECK:
        return w->check;
    case BM_SETCHECK:
        SetCheck(w, static_cast<int>(wParam));
        return 0;
    case BM_GETSTATE:
        return w->check;
    case BM_CLICK:
        // Goes through the same clicked signal as the mouse, so it toggles and notifies alike. Qt
        // ignores it on a disabled button.
        if (auto* b = qobject_cast<QAbstractButton*>(w->control)) b->click();
        return 0;
    case WM_SETTEXT: {
        // Default processing takes the new text first, since SetControlText copies from w->text.
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        SetControlText(w);
        return r;
    }
    // None of these answers claims Tab or all keys, so IsDialogMessageW goes on handling Tab,
    // Enter and Escape while a button has the focus.
    case WM_GETDLGCODE: {
        UINT t = ButtonType(w);
        if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (t == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        return DLGC_BUTTON;
    }
    }
    return ControlDefault(hwnd, w, msg, wParam, lParam);
}

// Shows plain text through a QLabel. Owner-drawn and picture statics leave before the switch, for
// WM_CREATE as well, so no label is made for them here.
LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    if (IsOwnerDrawn(w)) return OwnerDrawProc(hwnd, w, msg, wParam, lParam);
    if (StaticShowsPicture(w)) return StaticPictureProc(hwnd, w, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE: {
        // The ampersand marks a mnemonic letter in Win32 text and a plain QLabel would show it, so
        // "&Name:" becomes "Name:".
        auto* label = new QLabel(QString::fromStdU16String(w->text).remove(QChar(u'&')));
        // The low two bits hold a number: 1 centres, 2 aligns right, and the rest align left.
        UINT align = w->style & 0x3;
        label->setAlignment(align == SS_CENTER  ? Qt::AlignHCenter | Qt::AlignTop
                            : align == SS_RIGHT ? Qt::AlignRight | Qt::AlignTop
                                                : Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        StyleStaticLabel(w, label);
        Fill(w, label);
        // Has to come after Fill, because ApplyColours does nothing until w->control is set.
        ApplyColours(hwnd, w);
        return 0;
    }
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        SetControlText(w);
        return r;
    }
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    }
    return ControlDefault(hwnd, w, msg, wParam, lParam);
}

// While the control lives, the Qt widget holds the current text, and w->text is refreshed from it
// only when the text is asked for. Typing reaches the parent through textChanged as EN_CHANGE.
LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    auto syncFromWidget = [w] {
        if (auto* e = qobject_cast<QLineEdit*>(w->control))
            w->text = e->text().toStdU16String();
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w->control))
            w->text = p->toPlainText().toStdU16String();
    };
    switch (msg) {
    case WM_CREATE: {
        QString text = QString::fromStdU16String(w->text);
        if (w->style & ES_MULTILINE) {
            auto* p = new QPlainTextEdit(text);
            p->setReadOnly(w->style & ES_READONLY);
            Fill(w, p);
            ApplyColours(hwnd, w);
            // Connected after the initial text is in place, so creating the control sends no
            // EN_CHANGE.
            QObject::connect(p, &QPlainTextEdit::textChanged, [hwnd] { Command(hwnd, EN_CHANGE); });
        } else {
            auto* e = new QLineEdit(text);
            e->setReadOnly(w->style & ES_READONLY);
            if (w->style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
            // ES_RIGHT is tested first, so it wins if both alignment bits are set.
            e->setAlignment((w->style & ES_RIGHT)    ? Qt::AlignRight
                            : (w->style & ES_CENTER) ? Qt::AlignHCenter
                                                     : Qt::AlignLeft);
            Fill(w, e);
            ApplyColours(hwnd, w);
            QObject::connect(e, &QLineEdit::textChanged, [hwnd] { Command(hwnd, EN_CHANGE); });
        }
        return 0;
    }
    case WM_SETTEXT: {
        // A null pointer clears the text. The widget is updated next, and if its text changes the
        // parent gets EN_CHANGE just as for typing.
        w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        SetControlText(w);
        return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        // What the user typed is only in the widget so far, so it is copied to w->text before
        // default processing answers.
        syncFromWidget();
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case EM_LIMITTEXT:
        // Zero asks for the largest limit, which is 32767 for a QLineEdit. Multi-line edits take
        // no limit here.
        if (auto* e = qobject_cast<QLineEdit*>(w->control))
            e->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
        return 0;
    case EM_SETREADONLY:
        if (auto* e = qobject_cast<QLineEdit*>(w->control))
            e->setReadOnly(wParam != 0);
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w->control))
            p->setReadOnly(wParam != 0);
        return TRUE;
    case EM_SETSEL:
        if (auto* e = qobject_cast<QLineEdit*>(w->control)) {
            // Win32 gives start and end, Qt wants start and length: (2, 4) becomes setSelection(2,
            // 2). A negative end means the end of the text, so (0, -1) on five characters selects
            // all five; a negative start removes the selection.
            int from = static_cast<int>(wParam), to = static_cast<int>(lParam);
            if (from < 0)
                e->deselect();
            else
                e->setSelection(from, (to < 0 ? static_cast<int>(e->text().size()) : to) - from);
        }
        return 0;
    case EM_GETSEL:
        if (auto* e = qobject_cast<QLineEdit*>(w->control)) {
            // Without a selection both ends report the cursor position.
            int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
            int end = e->hasSelectedText() ? e->selectionEnd() : start;
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
            // The packed result has 16 bits for each end; the values written through the pointers
            // are not cut down.
            return MAKELONG(start, end);
        }
        return 0;
    // DLGC_WANTALLKEYS makes IsDialogMessageW leave Tab, Enter and Escape to a multi-line edit. In
    // a single-line edit those three keys still act on the dialog.
    case WM_GETDLGCODE:
        return DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS |
               ((w->style & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    // Handled here and not in ControlDefault because the parent must also receive EN_SETFOCUS.
    case WM_SETFOCUS:
        if (w->control) w->control->setFocus(Qt::OtherFocusReason);
        Command(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        Command(hwnd, EN_KILLFOCUS);
        return 0;
    }
    return ControlDefault(hwnd, w, msg, wParam, lParam);
}

// The dialog window: the dialog procedure first, default dialog processing after.
LRESULT CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    auto proc = reinterpret_cast<DLGPROC>(w->dlgProc);
    if (proc) {
        // Cleared before each call so that a result left by an earlier message is not returned for
        // this one.
        w->dlgResult = 0;
        INT_PTR handled = proc(hwnd, msg, wParam, lParam);
        // The dialog procedure may have destroyed the window, which would leave w dangling, so it
        // is looked up again.
        w = Find(hwnd);
        if (!w) return handled;
        switch (msg) {
        // For these messages the procedure's return value is itself the answer, such as a brush
        // handle for the WM_CTLCOLOR messages. Zero passes the message on to DefDlgProcW.
        case WM_INITDIALOG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSCROLLBAR:
            if (handled) return handled;
            break;
        default:
            // For other messages nonzero only means handled; the value for the sender is taken
            // from dlgResult.
            if (handled) return w->dlgResult;
        }
    }
    return DefDlgProcW(hwnd, msg, wParam, lParam);
}

} // namespace platform::user

using namespace platform::user;

// Returns the hook that was set before, so a caller can put it back later. Passing null returns
// message boxes to Qt.
PLATFORM_MESSAGEBOX_HOOK PlatformSetMessageBoxHook(PLATFORM_MESSAGEBOX_HOOK hook) {
    return std::exchange(messageBoxHook, hook);
}

PLATFORM_POPUPMENU_HOOK PlatformSetPopupMenuHook(PLATFORM_POPUPMENU_HOOK hook) {
    return std::exchange(popupMenuHook, hook);
}

// Unlike the other two hooks this one replaces nothing: it is called once for a modal dialog,
// after it is shown and before its message loop starts.
PLATFORM_DIALOG_HOOK PlatformSetDialogHook(PLATFORM_DIALOG_HOOK hook) {
    return std::exchange(dialogHook, hook);
}

// Shows a QMessageBox and turns the pressed button back into a Win32 id. A hook, if set, answers
// instead and gets a non-null text and caption.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (messageBoxHook)
        return messageBoxHook(owner, text ? text : u"", caption ? caption : u"Error", type);
    QMessageBox box(WidgetFromHwnd(owner));
    box.setText(Str(text));
    box.setWindowTitle(caption ? Str(caption) : QStringLiteral("Error"));
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONASTERISK:
        box.setIcon(QMessageBox::Information);
        break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int id;
    };
    // Kept in Win32 button order, because the default button is given as an index into it. Qt may
    // arrange the buttons differently on screen.
    std::vector<Choice> choices;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        choices = {{QMessageBox::Abort, IDABORT},
                   {QMessageBox::Retry, IDRETRY},
                   {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        choices = {
            {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        choices = {{QMessageBox::Ok, IDOK}};
    }
    QMessageBox::StandardButtons buttons;
    for (auto& c : choices)
        buttons |= c.button;
    box.setStandardButtons(buttons);
    // MB_OKCANCEL with MB_DEFBUTTON2 gives index 1, Cancel. An index beyond the choices, such as
    // the third button of an OK box, leaves the default to Qt.
    size_t def = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    if (def < choices.size()) box.setDefaultButton(choices[def].button);
    auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (auto& c : choices)
        if (c.button == pressed) return c.id;
    // Closed without a choice: the cancel answer when there is one, else the first.
    for (auto& c : choices)
        if (c.id == IDCANCEL) return IDCANCEL;
    // With no Cancel button, a lone OK counts as the answer, while Yes/No and Abort/Retry/Ignore
    // return IDCANCEL, an id that they do not offer as a button.
    return choices.size() == 1 ? choices[0].id : IDCANCEL;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // The narrow text is read as UTF-8. The converted strings are kept in locals because
    // MessageBoxW receives pointers into them.
    std::u16string t = QString::fromUtf8(text ? text : "").toStdU16String();
    std::u16string c = QString::fromUtf8(caption ? caption : "Error").toStdU16String();
    return MessageBoxW(owner, t.c_str(), c.c_str(), type);
}

// Menus.

HMENU CreatePopupMenu() {
    return NewMenu(true);
}
HMENU CreateMenu() {
    return NewMenu(false);
}

// With MF_POPUP, idNewItem is the submenu's handle, and the item then owns it in the sense that
// DeleteMenu and DestroyMenu destroy it too.
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR text) {
    Menu* m = FindMenu(menu);
    if (!m) {
        SetLastError(1401); // ERROR_INVALID_MENU_HANDLE
        return FALSE;
    }
    MenuItem item{static_cast<UINT>(flags & ~MF_BYPOSITION), idNewItem,
                  text && !(flags & MF_SEPARATOR) ? text : u""};
    // Appending is the fallback: it serves position 0xFFFFFFFF and a command that is not found.
    size_t at = m->items.size();
    if (position != 0xFFFFFFFF) {
        if (flags & MF_BYPOSITION) {
            // A position past the end is cut to the end, so position 5 in a menu of three items
            // inserts at index 3.
            at = std::min<size_t>(position, m->items.size());
        } else {
            Menu* owner = nullptr;
            size_t index = 0;
            // FindItem also looks into submenus, whose indexes mean nothing in this menu, so the
            // index counts only if the owner is this very menu.
            if (FindItem(menu, position, MF_BYCOMMAND, &owner, &index) && owner == m) at = index;
        }
    }
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), item);
    return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR text) {
    return InsertMenuW(menu, 0xFFFFFFFF, flags & ~MF_BYPOSITION, idNewItem, text);
}

// Takes the item out but leaves an attached submenu alive, so its handle can be used again.
// DeleteMenu destroys the submenu as well.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    Menu* owner = nullptr;
    size_t index = 0;
    if (!FindItem(menu, position, flags, &owner, &index)) return FALSE;
    // The owner may be a nested submenu when the item was found by command, so the erase goes
    // there and not to the menu passed in.
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    Menu* owner = nullptr;
    size_t index = 0;
    MenuItem* it = FindItem(menu, position, flags, &owner, &index);
    if (!it) return FALSE;
    // Must come before the erase, since it points into the vector that the erase shifts.
    if (it->flags & MF_POPUP) DestroyMenu(reinterpret_cast<HMENU>(it->id));
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    return TRUE;
}

// Returns the earlier MF_CHECKED bit, or 0xFFFFFFFF if the item is missing. The check word carries
// both the new state and the way to find the item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    MenuItem* it = FindItem(menu, item, check & MF_BYPOSITION);
    if (!it) return 0xFFFFFFFF;
    DWORD old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    MenuItem* it = FindItem(menu, item, enable & MF_BYPOSITION);
    if (!it) return -1;
    BOOL old = static_cast<BOOL>(it->flags & (MF_GRAYED | MF_DISABLED));
    // MF_ENABLED is zero, so an argument with neither bit enables the item. The check mark and the
    // other flags are kept.
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = FindMenu(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

// A popup item has no command, so it gives the same 0xFFFFFFFF as a position out of range.
UINT GetMenuItemID(HMENU menu, int position) {
    Menu* m = FindMenu(menu);
    if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return 0xFFFFFFFF;
    const MenuItem& it = m->items[position];
    return (it.flags & MF_POPUP) ? 0xFFFFFFFF : static_cast<UINT>(it.id);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItem* it = FindItem(menu, item, flags);
    return it ? (it->flags & ~MF_POPUP) : 0xFFFFFFFF;
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = FindMenu(menu);
    if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
    const MenuItem& it = m->items[position];
    return (it.flags & MF_POPUP) ? reinterpret_cast<HMENU>(it.id) : nullptr;
}

// A null buffer or a count of zero or less only asks for the length. Otherwise one place is kept
// for the terminator: ten characters with maxCount 5 copy four and return 4.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int maxCount, UINT flags) {
    MenuItem* it = FindItem(menu, item, flags);
    if (!it) return 0;
    int n = static_cast<int>(it->text.size());
    if (!text || maxCount <= 0) return n;
    n = std::min(n, maxCount - 1);
    std::copy_n(it->text.data(), n, text);
    text[n] = 0;
    return n;
}

// Destroys a menu together with its submenus. The entry leaves the map before the submenus are
// visited, so a menu that is reached twice is simply not found the second time.
BOOL DestroyMenu(HMENU menu) {
    std::unique_ptr<Menu> dead;
    {
        std::lock_guard<std::mutex> lock(menuMutex);
        auto it = menus.find(menu);
        if (it == menus.end()) return FALSE;
        dead = std::move(it->second);
        menus.erase(it);
    }
    // Runs after the lock is released, because each nested call takes the same mutex and would
    // otherwise deadlock.
    for (const MenuItem& item : dead->items)
        if (item.flags & MF_POPUP) DestroyMenu(reinterpret_cast<HMENU>(item.id));
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    return FindMenu(menu) != nullptr;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!FindMenu(menu) || (owner && !IsWindow(owner))) {
        SetLastError(1401);
        return FALSE;
    }
    // Sent before the items are read, so the owner can still check, grey or add items for this
    // showing.
    if (owner) SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    UINT_PTR chosen = 0;
    if (popupMenuHook) {
        chosen = popupMenuHook(menu, flags, x, y, owner);
    } else {
        QMenu q(WidgetFromHwnd(owner));
        FillQMenu(&q, menu, &chosen);
        // Blocks until the menu closes. If it is dismissed without a choice, chosen is still zero.
        q.exec(QPoint(x, y));
    }
    if (chosen && FindItem(menu, static_cast<UINT>(chosen), MF_BYCOMMAND) == nullptr)
        chosen = 0; // an answer that names no item of the menu chooses nothing
    // With TPM_RETURNCMD the command id itself is returned, 40 for command 40, and nothing is
    // posted. Otherwise the result only tells whether something was chosen.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    // Posted and not sent, so the owner handles the command after TrackPopupMenu has returned.
    if (chosen && owner && !(flags & TPM_NONOTIFY))
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen ? TRUE : FALSE;
}

// Accelerators.

namespace {
// The HACCEL is the address of this object, which holds its own copy of the entries. It lives
// until DestroyAcceleratorTable and must not be used after that.
struct AccelTable {
    std::vector<ACCEL> entries;
};
} // namespace

HACCEL CreateAcceleratorTableW(const ACCEL* accel, int count) {
    if (!accel || count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* t = new AccelTable{std::vector<ACCEL>(accel, accel + count)};
    return reinterpret_cast<HACCEL>(t);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    delete reinterpret_cast<AccelTable*>(table);
    return table != nullptr;
}

// Looks for the first entry that matches a key or character message and sends its command to hwnd.
// A result of 1 means the message is used up, so the caller should not dispatch it.
int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg) {
    auto* t = reinterpret_cast<AccelTable*>(table);
    if (!t || !msg || !hwnd) return 0;
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !chr) return 0;
    // The top bit of GetKeyState is set while the key is down.
    bool shift = GetKeyState(VK_SHIFT) & 0x8000, ctrl = GetKeyState(VK_CONTROL) & 0x8000,
         alt = GetKeyState(VK_MENU) & 0x8000;
    for (const ACCEL& a : t->entries) {
        if (a.fVirt & FVIRTKEY) {
            if (!key || a.key != msg->wParam) continue;
            // Virtual-key entries need the exact set of modifiers: an entry for Ctrl+S does not
            // fire while Shift is also held.
            if (bool(a.fVirt & FSHIFT) != shift || bool(a.fVirt & FCONTROL) != ctrl ||
                bool(a.fVirt & FALT) != alt)
                continue;
        } else {
            // Character entries match the typed character, which already reflects Shift, so only a
            // required Alt is tested.
            if (!chr || a.key != msg->wParam) continue;
            if ((a.fVirt & FALT) && !alt) continue;
        }
        // The high word 1 marks the command as coming from an accelerator: command 40 is sent as
        // 0x00010028.
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

// Dialog boxes.

void PlatformRegisterDialogTemplate(const void* anchor, LPCWSTR name,
                                    const PLATFORM_DIALOG_TEMPLATE* tpl) {
    if (!tpl || !name) return;
    RegisterResource(ResourceKind::Dialog, anchor, name, tpl);
}

// Builds the window hidden, adds the controls in template order, sends WM_INITDIALOG and only then
// shows it if the template asks for that. Returns null if a window cannot be created or if the
// dialog is destroyed during WM_INITDIALOG.
HWND CreateDialogIndirectParamW(HINSTANCE instance, const PLATFORM_DIALOG_TEMPLATE* tpl,
                                HWND parent, DLGPROC proc, LPARAM param) {
    if (!tpl) {
        SetLastError(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
        return nullptr;
    }
    RegisterSystemClasses();
    HFONT font = nullptr;
    if (tpl->fontFace && tpl->pointSize) {
        HDC screen = GetDC(nullptr);
        // Turns points into pixels; 9 points at 96 dots per inch give 9 * 96 / 72 = 12. The minus
        // sign asks CreateFontW for character height and not cell height.
        int height = -static_cast<int>(tpl->pointSize * GetDeviceCaps(screen, LOGPIXELSY) / 72);
        ReleaseDC(nullptr, screen);
        font = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                           tpl->fontFace);
    }
    SIZE base = BaseUnits(font);
    // Template sizes are in dialog units. With a base of 6 by 13 pixels, a width of 50 becomes 50
    // * 6 / 4 = 75 and a height of 14 becomes 14 * 13 / 8 = 22.
    auto px = [&](int v) { return v * base.cx / 4; };
    auto py = [&](int v) { return v * base.cy / 8; };
    // WS_VISIBLE is held back so that no half-built dialog appears; it is honoured after
    // WM_INITDIALOG.
    DWORD style = (tpl->style & ~WS_VISIBLE & ~WS_CHILD) | WS_POPUP;
    int x = px(tpl->x), y = py(tpl->y);
    if (parent) {
        POINT o{0, 0};
        // The template position counts from the client area of the parent's top-level window, so
        // that origin is added to get screen coordinates.
        ClientToScreen(GetAncestor(parent, GA_ROOT), &o);
        x += o.x;
        y += o.y;
    }
    HWND dlg = CreateWindowExW(tpl->exStyle, u"#32770", tpl->caption, style, x, y, px(tpl->cx),
                               py(tpl->cy), parent, nullptr, instance, nullptr);
    if (!dlg) return nullptr;
    Wnd* w = Find(dlg);
    w->isDialog = true;
    // The dialog owns the font from here on, and DefDlgProcW deletes it on WM_NCDESTROY.
    w->font = font;
    // Set after CreateWindowExW returns, so the messages sent during creation do not reach the
    // caller's procedure.
    w->dlgProc = reinterpret_cast<LONG_PTR>(proc);
    HWND firstTab = nullptr;
    for (int i = 0; i < tpl->itemCount; ++i) {
        const PLATFORM_DIALOG_ITEM& it = tpl->items[i];
        // For a child window the menu parameter carries the control id. The order of creation also
        // becomes the tab order used by GetNextDlgTabItem.
        HWND c = CreateWindowExW(it.exStyle, it.className, it.text, it.style | WS_CHILD, px(it.x),
                                 py(it.y), px(it.cx), py(it.cy), dlg,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(it.id)), instance,
                                 nullptr);
        // One control that cannot be created fails the whole dialog, and the part already built is
        // destroyed.
        if (!c) {
            DestroyWindow(dlg);
            return nullptr;
        }
        if (font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The first enabled tab stop is the control offered for the focus in the wParam of
        // WM_INITDIALOG.
        if (!firstTab && (it.style & WS_TABSTOP) && !(it.style & WS_DISABLED)) firstTab = c;
    }
    // The handler may destroy the dialog or the control, so the handle is tested again before it
    // gets the focus.
    if (SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), param) && firstTab &&
        IsWindow(firstTab))
        SetFocus(firstTab);
    if (IsWindow(dlg) && (tpl->style & WS_VISIBLE)) ShowWindow(dlg, SW_SHOWNORMAL);
    return IsWindow(dlg) ? dlg : nullptr;
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    return CreateDialogIndirectParamW(instance, FindTemplate(instance, name), parent, proc, param);
}

// Runs a dialog to its end on the calling thread and returns the value given to EndDialog, or -1
// if the dialog could not be made or ended in another way.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const PLATFORM_DIALOG_TEMPLATE* tpl,
                                HWND parent, DLGPROC proc, LPARAM param) {
    if (!tpl) {
        SetLastError(1814);
        return -1;
    }
    // A copy is changed so that the caller's template stays intact. The dialog is created hidden
    // because the owner has to be disabled before it shows.
    PLATFORM_DIALOG_TEMPLATE hidden = *tpl;
    hidden.style &= ~WS_VISIBLE;
    HWND dlg = CreateDialogIndirectParamW(instance, &hidden, parent, proc, param);
    if (!dlg) return -1;
    HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    // Remembered so that an owner already disabled, for instance by an outer modal dialog, is not
    // enabled when this one ends.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    Wnd* w = Find(dlg);
    // EndDialog may already have been called during WM_INITDIALOG; the dialog is then never shown
    // and the loop below is not entered.
    if (!w->dlgEnded) {
        if (owner) EnableWindow(owner, FALSE);
        ShowWindow(dlg, SW_SHOWNORMAL);
        if (dialogHook) dialogHook(dlg);
    }
    // The dialog's own modal loop; WM_QUIT ends it and is posted again for the outer loop.
    while ((w = Find(dlg)) && !w->dlgEnded) {
        MSG m;
        // The null window filter takes messages for all windows of the thread, so the rest of the
        // program goes on working. Zero stands for WM_QUIT, a negative value for an error.
        BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (!IsDialogMessageW(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    // Read before the window is destroyed, since the result is stored in its Wnd. A dialog that
    // was destroyed or cut short by WM_QUIT gives -1.
    INT_PTR result = (w = Find(dlg)) && w->dlgEnded ? w->dlgEndResult : -1;
    // The owner is enabled before the dialog goes away, because Windows can hand activation back
    // only to an enabled window.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    return result;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    return DialogBoxIndirectParamW(instance, FindTemplate(instance, name), parent, proc, param);
}

// Only marks and hides the dialog; the modal loop then reads the result and destroys the window.
// The window therefore still exists when this returns to the dialog procedure.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    Wnd* w = Find(dialog);
    if (!w || !w->isDialog) return FALSE;
    w->dlgEnded = true;
    w->dlgEndResult = result;
    ShowWindow(dialog, SW_HIDE);
    PostMessageW(dialog, WM_NULL, 0, 0); // wakes the modal loop
    return TRUE;
}

LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_CLOSE:
        // Closing the window becomes a Cancel command, so it runs the same code as the Cancel
        // button. Nothing is destroyed here: the dialog procedure decides.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    case WM_GETDLGCODE:
        return 0;
    case WM_NCDESTROY:
        // Frees the font that CreateDialogIndirectParamW stored, and clearing the field keeps it
        // from being deleted twice.
        if (Wnd* w = Find(dialog); w && w->isDialog && w->font) {
            DeleteObject(w->font);
            w->font = nullptr;
        }
        return 0;
    }
    return DefWindowProcW(dialog, msg, wParam, lParam);
}

// Looks at direct children only, topmost first, so of two controls with the same id the upper one
// is returned.
HWND GetDlgItem(HWND dialog, int id) {
    Wnd* w = Find(dialog);
    if (!w) return nullptr;
    for (HWND c : w->children)
        if (Wnd* cw = Find(c); cw && cw->id == id) return c;
    return nullptr;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowTextW(c, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        // A missing control leaves an empty string, so the caller never reads an unset buffer.
        if (text && maxCount > 0) text[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(c, text, maxCount));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // The same bits print differently: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when
    // not.
    QString s = isSigned ? QString::number(static_cast<int>(value)) : QString::number(value);
    std::u16string t = s.toStdU16String();
    return SetDlgItemTextW(dialog, id, t.c_str());
}

// The whole trimmed text must be a number: "12 px", an empty field, or "-5" read as unsigned give
// 0 with translated set to FALSE. Only that flag tells a failure from a real zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    WCHAR buf[64] = {};
    GetDlgItemTextW(dialog, id, buf, 64);
    bool ok = false;
    QString s = QString::fromUtf16(buf).trimmed();
    UINT v = isSigned ? static_cast<UINT>(s.toInt(&ok)) : s.toUInt(&ok);
    if (translated) *translated = ok ? TRUE : FALSE;
    return ok ? v : 0;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessageW(c, msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return FALSE;
    SendMessageW(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

// Ids in the range that have no control are skipped. If check lies outside the range, every
// control found in it is cleared.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    for (int id = first; id <= last; ++id)
        if (HWND c = GetDlgItem(dialog, id))
            SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    Wnd* w = Find(dialog);
    if (!w) return nullptr;
    // Children are kept top first, so the reversed list gives the order of creation, which is the
    // tab order.
    std::vector<HWND> order(w->children.rbegin(), w->children.rend());
    std::vector<HWND> stops;
    for (HWND c : order)
        if (Wnd* cw = Find(c);
            cw && (cw->style & WS_TABSTOP) && cw->visible && !(cw->style & WS_DISABLED))
            stops.push_back(c);
    if (stops.empty()) return nullptr;
    auto it = std::find(stops.begin(), stops.end(), control);
    // A control that is no tab stop, or a null one, starts at the end the direction comes from:
    // the first stop going forward, the last going back.
    if (it == stops.end()) return previous ? stops.back() : stops.front();
    // Both directions wrap round: with stops A, B, C the one after C is A, and the one before A is
    // C.
    if (previous) return it == stops.begin() ? stops.back() : *(it - 1);
    return it + 1 == stops.end() ? stops.front() : *(it + 1);
}

// Gives dialog keys their meaning and dispatches the other messages of the dialog and its children
// itself. TRUE means the message is used up, and the caller must not dispatch it again.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
    if (!msg || !IsWindow(dialog)) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        // The target control is asked which keys it wants to keep, before Tab, Escape or Enter is
        // taken from it.
        LRESULT code = IsWindow(msg->hwnd) ? SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam,
                                                          reinterpret_cast<LPARAM>(msg))
                                           : 0;
        if (!(code & DLGC_WANTALLKEYS)) {
            switch (msg->wParam) {
            case VK_TAB:
                if (!(code & DLGC_WANTTAB)) {
                    if (HWND next =
                            GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) & 0x8000))
                        SetFocus(next);
                    // Tab is used up even when there is no stop to move to, so it does not reach
                    // the control as a character.
                    return TRUE;
                }
                break;
            case VK_ESCAPE:
                // Acts like a press of Cancel. It works without such a button too; lParam is then
                // null.
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
                return TRUE;
            case VK_RETURN: {
                // Enter stands for the BS_DEFPUSHBUTTON child if the dialog has one, and for IDOK
                // otherwise.
                int id = IDOK;
                Wnd* w = Find(dialog);
                for (HWND c : w ? w->children : std::vector<HWND>{})
                    if (Wnd* cw = Find(c); cw && cw->cls && cw->cls->name == u"button" &&
                                           (cw->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                        id = static_cast<int>(cw->id);
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
                return TRUE;
            }
            }
        }
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}

namespace {

std::mutex modelessMutex;
// Created on first use, so it exists even if a dialog is registered while other globals are still
// being set up.
std::vector<HWND>& ModelessDialogs() {
    static std::vector<HWND> dialogs;
    return dialogs;
}

} // namespace

// Adding a dialog twice keeps one entry, so a single removal is enough.
void PlatformAddModelessDialog(HWND dialog) {
    if (!IsWindow(dialog)) return;
    std::lock_guard<std::mutex> lock(modelessMutex);
    auto& dialogs = ModelessDialogs();
    if (std::find(dialogs.begin(), dialogs.end(), dialog) == dialogs.end())
        dialogs.push_back(dialog);
}

void PlatformRemoveModelessDialog(HWND dialog) {
    std::lock_guard<std::mutex> lock(modelessMutex);
    auto& dialogs = ModelessDialogs();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), dialog), dialogs.end());
}

// Finds the registered dialog that a message belongs to and lets IsDialogMessageW treat it.
// Messages without a window belong to no dialog and are left to the caller.
BOOL PlatformIsModelessDialogMessage(LPMSG msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return FALSE;
    HWND owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(modelessMutex);
        auto& dialogs = ModelessDialogs();
        // Dialogs destroyed without being removed are dropped here, so the list does not keep dead
        // handles.
        dialogs.erase(std::remove_if(dialogs.begin(), dialogs.end(),
                                     [](HWND dialog) { return !IsWindow(dialog); }),
                      dialogs.end());
        for (HWND dialog : dialogs)
            if (msg->hwnd == dialog || IsChild(dialog, msg->hwnd)) owner = dialog;
    }
    // Outside the lock: the dialog's procedure may open or close dialogs.
    return owner != nullptr && IsDialogMessageW(owner, msg);
}

// Uses the same arithmetic as the template code, with the dialog's own font: at a base width of 6,
// a right edge of 50 becomes 75. Each edge is converted by itself, so rectangles that touch in
// dialog units still touch in pixels.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    Wnd* w = Find(dialog);
    if (!w || !rect) return FALSE;
    SIZE base = BaseUnits(w->font);
    rect->left = rect->left * base.cx / 4;
    rect->right = rect->right * base.cx / 4;
    rect->top = rect->top * base.cy / 8;
    rect->bottom = rect->bottom * base.cy / 8;
    return TRUE;
}

// Measures the default font and packs the width into the low word and the height into the high
// word: 6 by 13 gives 0x000D0006.
LONG GetDialogBaseUnits() {
    SIZE base = BaseUnits(nullptr);
    return MAKELONG(base.cx, base.cy);
}
