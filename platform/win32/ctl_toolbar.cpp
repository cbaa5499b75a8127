// Toolbars ("ToolbarWindow32") over a QToolBar: the buttons' pictures from added bitmaps,
// clicks as WM_COMMAND to the parent, and tooltips asked from the parent by TTN_NEEDTEXTW/A.
#include "platform/win32/ctl_bars.h"
#include "platform/win32/image_internal.h"
#include "platform/win32/user_internal.h"

#include <QAction>
#include <QHelpEvent>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

namespace platform::user {

namespace {

// Pairs a copy of the caller's TBBUTTON with the QAction that shows it. The bar is the action's
// parent; this struct just points to it.
struct Button {
    TBBUTTON b{};
    QAction* action = nullptr;
};

// The images of successive bitmaps form one list, and a button's iBitmap is an index into it. The
// order of buttons is the index that messages use, separators included.
struct ToolbarState {
    std::vector<QImage> images;
    QSize bitmapSize{16, 15};
    QSize buttonSize{24, 22};
    std::vector<Button> buttons;
};

std::map<HWND, ToolbarState>& States() {
    static std::map<HWND, ToolbarState> states;
    return states;
}

QToolBar* BarOf(Wnd* w) {
    return qobject_cast<QToolBar*>(w->control);
}

// The tooltip of a button, asked from the toolbar's parent in the form it speaks.
QString AskTooltip(HWND hwnd, int id) {
    HWND parent = GetParent(hwnd);
    if (!parent) return QString();
    // The parent is asked for its format at each tooltip; an answer other than NFR_ANSI, including
    // 0 from a parent that ignores the message, leads to the wide form.
    LRESULT format =
        SendMessageW(parent, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(hwnd), NF_QUERY);
    if (format == NFR_ANSI) {
        NMTTDISPINFOA info{};
        info.hdr = NMHDR{hwnd, static_cast<UINT_PTR>(id), TTN_NEEDTEXTA};
        SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info));
        // The parent may answer with a pointer in lpszText or by filling szText. The struct starts
        // zeroed, so an untouched lpszText falls through to szText, and a parent that fills
        // neither gives an empty string.
        if (info.lpszText && !IS_INTRESOURCE(info.lpszText))
            return QString::fromUtf8(info.lpszText,
                                     static_cast<qsizetype>(strnlen(info.lpszText, 1024)));
        return QString::fromUtf8(info.szText,
                                 static_cast<qsizetype>(strnlen(info.szText, sizeof info.szText)));
    }
    NMTTDISPINFOW info{};
    info.hdr = NMHDR{hwnd, static_cast<UINT_PTR>(id), TTN_NEEDTEXTW};
    SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info));
    // Stops at the terminator or at max, whichever comes first, so a szText filled to its last
    // element is not read past its end.
    auto bounded = [](const WCHAR* s, size_t max) {
        size_t n = 0;
        while (n < max && s[n])
            ++n;
        return QString::fromUtf16(s, static_cast<qsizetype>(n));
    };
    if (info.lpszText && !IS_INTRESOURCE(info.lpszText)) return bounded(info.lpszText, 1024);
    return bounded(info.szText, std::size(info.szText));
}

// Shows the tooltip a button's parent gives, when the toolbar asks for tooltips.
class TooltipFilter : public QObject {
public:
    // The filter is a child of the button's widget and is deleted with it. It holds the window
    // handle rather than a Wnd pointer, and looks the window up when an event comes.
    TooltipFilter(HWND hwnd, int id, QObject* parent) : QObject(parent), hwnd_(hwnd), id_(id) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        Wnd* w = Find(hwnd_);
        // Returning true swallows the event, which keeps Qt from showing the action's own text as
        // a tooltip when the toolbar lacks TBSTYLE_TOOLTIPS.
        if (!w || !(w->style & TBSTYLE_TOOLTIPS)) return true;
        QString text = AskTooltip(hwnd_, id_);
        auto* help = static_cast<QHelpEvent*>(event);
        // AskTooltip runs the parent's code, which may destroy the toolbar, so the window is
        // looked up again; an empty answer takes down a tooltip still on screen.
        if (text.isEmpty() || !Find(hwnd_))
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, qobject_cast<QWidget*>(watched));
        return true;
    }

private:
    HWND hwnd_;
    int id_;
};

// Finds the first button with this command, passing over separators, whose idCommand names no
// command. The pointer goes into the vector and is good until a button is added or deleted.
Button* ByCommand(ToolbarState& s, WPARAM id) {
    for (Button& b : s.buttons)
        if (b.b.idCommand == static_cast<int>(id) && !(b.b.fsStyle & TBSTYLE_SEP)) return &b;
    return nullptr;
}

// Keeps buttons at least 2 pixels larger than the picture in both directions: 24x22 with 16x15
// pictures stays 24x22, but 32x32 pictures make it 34x34. It must run again after a size change
// and after adding buttons, since new widgets have no fixed size yet.
void SizeButtons(Wnd* w, ToolbarState& s) {
    QToolBar* bar = BarOf(w);
    if (!bar) return;
    bar->setIconSize(s.bitmapSize);
    for (Button& b : s.buttons)
        if (QWidget* widget = b.action ? bar->widgetForAction(b.action) : nullptr)
            widget->setFixedSize(s.buttonSize.expandedTo(s.bitmapSize + QSize(2, 2)));
}

// Cuts a bitmap into pictures side by side and answers the list index of the first, or -1 on
// failure. With 5 pictures already held, a strip 48 wide cut at 16 adds 5, 6 and 7 and answers 5.
// The cut uses the bitmap size of this moment; a later TB_SETBITMAPSIZE does not cut again.
int AddBitmap(ToolbarState& s, int count, const TBADDBITMAP* add) {
    if (!add || add->hInst == HINST_COMMCTRL) return -1; // no stock pictures here
    HBITMAP bitmap = add->hInst ? LoadBitmapW(add->hInst, MAKEINTRESOURCEW(add->nID))
                                : reinterpret_cast<HBITMAP>(add->nID);
    QImage strip = BitmapImage(bitmap);
    // A bitmap loaded here from a module belongs to this function and is deleted; one passed as a
    // handle in nID stays the caller's.
    if (add->hInst && bitmap) DeleteObject(bitmap);
    if (strip.isNull()) return -1;
    int first = static_cast<int>(s.images.size());
    int cx = std::max(1, s.bitmapSize.width()), cy = std::max(1, s.bitmapSize.height());
    // A count given by the caller wins over the strip's width. Cells beyond the strip's edge are
    // copied as blank pixels, so the indexes still match that count.
    int n = count > 0 ? count : std::max(1, strip.width() / cx);
    for (int i = 0; i < n; ++i)
        s.images.push_back(strip.copy(i * cx, 0, cx, cy));
    return first;
}

BOOL AddButtons(HWND hwnd, Wnd* w, ToolbarState& s, int count, const TBBUTTON* buttons) {
    QToolBar* bar = BarOf(w);
    if (!buttons || count < 0 || !bar) return FALSE;
    for (int i = 0; i < count; ++i) {
        Button b;
        b.b = buttons[i];
        if (b.b.fsStyle & TBSTYLE_SEP) {
            b.action = bar->addSeparator();
        } else {
            QString text;
            if (b.b.iString && !IS_INTRESOURCE(reinterpret_cast<LPCWSTR>(b.b.iString)))
                text = QString::fromUtf16(reinterpret_cast<LPCWSTR>(b.b.iString));
            b.action = bar->addAction(text);
            // The icon is taken from the list now, so bitmaps have to be added before the buttons
            // that use them. An index outside the list leaves the button without a picture.
            if (b.b.iBitmap >= 0 && b.b.iBitmap < static_cast<int>(s.images.size()))
                b.action->setIcon(QIcon(QPixmap::fromImage(s.images[b.b.iBitmap])));
            // Checkable has to be set before checked, because QAction ignores setChecked while it
            // is not checkable.
            b.action->setCheckable(b.b.fsStyle & TBSTYLE_CHECK);
            b.action->setChecked(b.b.fsState & TBSTATE_CHECKED);
            b.action->setEnabled(b.b.fsState & TBSTATE_ENABLED);
            int id = b.b.idCommand;
            // The handle and id are captured by value and the window is found again at each click,
            // so nothing here depends on a Wnd pointer staying valid. QAction emits triggered for
            // a user's click but not for setChecked, so TB_CHECKBUTTON sends no WM_COMMAND.
            QObject::connect(b.action, &QAction::triggered, [hwnd, id] {
                Wnd* self = Find(hwnd);
                if (self && self->parent)
                    SendGuarded(self->parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                reinterpret_cast<LPARAM>(hwnd));
            });
            if (QWidget* widget = bar->widgetForAction(b.action))
                widget->installEventFilter(new TooltipFilter(hwnd, id, widget));
        }
        b.action->setVisible(!(b.b.fsState & TBSTATE_HIDDEN));
        s.buttons.push_back(b);
    }
    SizeButtons(w, s);
    return TRUE;
}

// Without CCS_NORESIZE the toolbar spans its parent's width, one button high.
void AutoSize(HWND hwnd, Wnd* w, ToolbarState& s) {
    if ((w->style & CCS_NORESIZE) || !w->parent) return;
    RECT r{};
    GetClientRect(w->parent, &r);
    // With the default button height of 22 the bar is 26 high, placed at the parent's top left
    // corner.
    MoveWindow(hwnd, 0, 0, r.right - r.left, s.buttonSize.height() + 4, TRUE);
}

} // namespace

LRESULT CALLBACK ToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    if (msg == WM_CREATE) {
        auto* bar = new QToolBar;
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        Fill(w, bar);
        // Creates the default entry that the toolbar messages below need; without it they would go
        // to ControlDefault.
        States()[hwnd];
        return 0;
    }
    if (msg == WM_NCDESTROY) {
        States().erase(hwnd);
        return ControlDefault(hwnd, w, msg, wParam, lParam);
    }
    auto it = States().find(hwnd);
    if (it == States().end()) return ControlDefault(hwnd, w, msg, wParam, lParam);
    ToolbarState& s = it->second;
    switch (msg) {
    case TB_BUTTONSTRUCTSIZE:
        return 0;
    case TB_SETBITMAPSIZE:
        if (LOWORD(lParam) == 0 || HIWORD(lParam) == 0) return FALSE;
        s.bitmapSize = QSize(LOWORD(lParam), HIWORD(lParam));
        SizeButtons(w, s);
        return TRUE;
    case TB_SETBUTTONSIZE:
        if (LOWORD(lParam) == 0 || HIWORD(lParam) == 0) return FALSE;
        s.buttonSize = QSize(LOWORD(lParam), HIWORD(lParam));
        SizeButtons(w, s);
        return TRUE;
    case TB_GETBUTTONSIZE:
        return MAKELONG(s.buttonSize.width(), s.buttonSize.height());
    case TB_ADDBITMAP:
        return AddBitmap(s, static_cast<int>(wParam), reinterpret_cast<const TBADDBITMAP*>(lParam));
    case TB_ADDBUTTONSW:
        return AddButtons(hwnd, w, s, static_cast<int>(wParam),
                          reinterpret_cast<const TBBUTTON*>(lParam));
    case TB_ENABLEBUTTON:
    case TB_CHECKBUTTON: {
        Button* b = ByCommand(s, wParam);
        if (!b) return FALSE;
        BYTE bit = msg == TB_ENABLEBUTTON ? TBSTATE_ENABLED : TBSTATE_CHECKED;
        // The low word of lParam is the on/off flag. Both the stored state, which the TB_ISBUTTON
        // messages answer from, and the action on screen are changed.
        b->b.fsState = LOWORD(lParam) ? (b->b.fsState | bit) : (b->b.fsState & ~bit);
        if (msg == TB_ENABLEBUTTON)
            b->action->setEnabled(LOWORD(lParam));
        else
            b->action->setChecked(LOWORD(lParam));
        return TRUE;
    }
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED: {
        Button* b = ByCommand(s, wParam);
        // An unknown command answers -1, which a caller can tell from 0 for a button whose bit is
        // clear.
        if (!b) return -1;
        return (b->b.fsState & (msg == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : TBSTATE_CHECKED)) !=
               0;
    }
    case TB_BUTTONCOUNT:
        return static_cast<LRESULT>(s.buttons.size());
    case TB_COMMANDTOINDEX:
        for (size_t i = 0; i < s.buttons.size(); ++i)
            if (s.buttons[i].b.idCommand == static_cast<int>(wParam))
                return static_cast<LRESULT>(i);
        return -1;
    case TB_DELETEBUTTON: {
        if (wParam >= s.buttons.size()) return FALSE;
        // The action is saved before its entry is erased. removeAction takes it off the bar
        // without deleting it, so it is deleted separately, once neither the list nor the bar
        // refers to it.
        QAction* action = s.buttons[wParam].action;
        s.buttons.erase(s.buttons.begin() + static_cast<std::ptrdiff_t>(wParam));
        if (QToolBar* bar = BarOf(w)) bar->removeAction(action);
        delete action;
        return TRUE;
    }
    case TB_AUTOSIZE:
        AutoSize(hwnd, w, s);
        return 0;
    }
    return ControlDefault(hwnd, w, msg, wParam, lParam);
}

} // namespace platform::user

using namespace platform::user;

// Creates the bar and sets it up through its own messages, in an order that matters: picture size
// before bitmaps, because AddBitmap cuts by it, bitmaps before buttons, and the resize last,
// because its height comes from the button size. Sizes that are not positive are skipped, leaving
// 16x15 pictures and 24x22 buttons.
HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmaps, HINSTANCE bitmapInstance,
                     UINT_PTR bitmapId, LPCTBBUTTON buttons, int numButtons, int dxButton,
                     int dyButton, int dxBitmap, int dyBitmap, UINT structSize) {
    if (!IsWindow(parent) || numButtons < 0 || (numButtons > 0 && !buttons)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // 100x30 is a starting size that TB_AUTOSIZE replaces below; with CCS_NORESIZE in the style,
    // it leaves the size alone.
    HWND bar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, style | WS_CHILD, 0, 0, 100, 30,
                               parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                               bitmapInstance, nullptr);
    if (!bar) return nullptr;
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, structSize, 0);
    if (dxBitmap > 0 && dyBitmap > 0)
        SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(dxBitmap, dyBitmap));
    if (dxButton > 0 && dyButton > 0)
        SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELPARAM(dxButton, dyButton));
    if (bitmaps > 0) {
        TBADDBITMAP add{bitmapInstance, bitmapId};
        // The result is not examined: if the bitmap cannot be added, the toolbar is still
        // returned, with its buttons lacking those pictures.
        SendMessageW(bar, TB_ADDBITMAP, static_cast<WPARAM>(bitmaps),
                     reinterpret_cast<LPARAM>(&add));
    }
    SendMessageW(bar, TB_ADDBUTTONSW, static_cast<WPARAM>(numButtons),
                 reinterpret_cast<LPARAM>(buttons));
    SendMessageW(bar, TB_AUTOSIZE, 0, 0);
    return bar;
}
