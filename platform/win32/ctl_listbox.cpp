// List boxes ("LISTBOX") and combo boxes ("COMBOBOX"): the items and the selection live in
// the layer (so messages answer without asking Qt), a QListWidget or QComboBox shows them,
// and what the user does there reaches the parent as LBN_*/CBN_* notifications.
#include "platform/win32/user_internal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <cstring>

namespace platform::user {

namespace {

struct Item {
    std::u16string text;
    LONG_PTR data = 0;
};

struct ListState {
    std::vector<Item> items;
    int current = -1;
};

// Keyed by window; removed when the window goes.
std::map<HWND, ListState>& States() {
    static std::map<HWND, ListState> states;
    return states;
}

ListState& StateOf(HWND hwnd) {
    return States()[hwnd];
}

QString Q(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
    return Q(a).compare(Q(b), Qt::CaseInsensitive) == 0;
}

// Where a new text goes: at the end, at the given index (-1: the end), or in sorted order.
int InsertAt(ListState& s, bool sorted, int index, const std::u16string& text) {
    if (sorted) {
        auto it = std::upper_bound(s.items.begin(), s.items.end(), text,
                                   [](const std::u16string& t, const Item& item) {
                                       return Q(t).compare(Q(item.text), Qt::CaseInsensitive) < 0;
                                   });
        return static_cast<int>(it - s.items.begin());
    }
    if (index < 0 || index > static_cast<int>(s.items.size()))
        return static_cast<int>(s.items.size());
    return index;
}

// The item messages shared by both controls. `widgetInsert`/`widgetRemove`/`widgetSelect`
// keep the Qt widget in step; returns false when the message is not an item message.
struct ItemOps {
    UINT add, insert, remove, reset, setCur, getCur, getText, getTextLen, count, getData, setData,
        findExact;
    LRESULT err;
};

constexpr ItemOps kListOps{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT,
                           LB_SETCURSEL, LB_GETCURSEL,    LB_GETTEXT,      LB_GETTEXTLEN,
                           LB_GETCOUNT,  LB_GETITEMDATA,  LB_SETITEMDATA,  LB_FINDSTRINGEXACT,
                           LB_ERR};
constexpr ItemOps kComboOps{CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT,
                            CB_SETCURSEL, CB_GETCURSEL,    CB_GETLBTEXT,    CB_GETLBTEXTLEN,
                            CB_GETCOUNT,  CB_GETITEMDATA,  CB_SETITEMDATA,  CB_FINDSTRINGEXACT,
                            CB_ERR};

struct WidgetSync {
    virtual ~WidgetSync() = default;
    virtual void Insert(int index, const QString& text) = 0;
    virtual void Remove(int index) = 0;
    virtual void Clear() = 0;
    virtual void Select(int index) = 0;
};

bool ItemMessage(const ItemOps& ops, ListState& s, bool sorted, WidgetSync& sync, UINT msg,
                 WPARAM wParam, LPARAM lParam, LRESULT* result) {
    int count = static_cast<int>(s.items.size());
    int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    bool inRange = index >= 0 && index < count;
    auto text = [lParam] {
        return lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
    };
    if (msg == ops.add || msg == ops.insert) {
        int at = InsertAt(s, sorted && msg == ops.add, msg == ops.add ? -1 : index, text());
        if (msg == ops.insert && index > count) {
            *result = ops.err;
            return true;
        }
        s.items.insert(s.items.begin() + at, Item{text(), 0});
        if (s.current >= at) ++s.current;
        sync.Insert(at, Q(s.items[at].text));
        sync.Select(s.current);
        *result = at;
    } else if (msg == ops.remove) {
        if (!inRange) {
            *result = ops.err;
            return true;
        }
        s.items.erase(s.items.begin() + index);
        if (s.current == index)
            s.current = -1;
        else if (s.current > index)
            --s.current;
        sync.Remove(index);
        sync.Select(s.current);
        *result = count - 1;
    } else if (msg == ops.reset) {
        s.items.clear();
        s.current = -1;
        sync.Clear();
        *result = 0;
    } else if (msg == ops.setCur) {
        // -1 clears the selection; an index out of range clears it too and is an error.
        s.current = inRange ? index : -1;
        sync.Select(s.current);
        *result = inRange ? index : ops.err;
    } else if (msg == ops.getCur) {
        *result = s.current < 0 ? ops.err : s.current;
    } else if (msg == ops.getText) {
        if (!inRange || !lParam) {
            *result = ops.err;
            return true;
        }
        const std::u16string& t = s.items[index].text;
        std::memcpy(reinterpret_cast<LPWSTR>(lParam), t.c_str(), (t.size() + 1) * sizeof(WCHAR));
        *result = static_cast<LRESULT>(t.size());
    } else if (msg == ops.getTextLen) {
        *result = inRange ? static_cast<LRESULT>(s.items[index].text.size()) : ops.err;
    } else if (msg == ops.count) {
        *result = count;
    } else if (msg == ops.getData) {
        *result = inRange ? s.items[index].data : ops.err;
    } else if (msg == ops.setData) {
        if (!inRange) {
            *result = ops.err;
            return true;
        }
        s.items[index].data = lParam;
        *result = TRUE;
    } else if (msg == ops.findExact) {
        // The search starts after the given index and wraps around; -1 searches from the top.
        *result = ops.err;
        if (!lParam || count == 0) return true;
        std::u16string wanted = text();
        int start = (index < -1 || index >= count) ? -1 : index;
        for (int n = 1; n <= count; ++n) {
            int i = (start + n) % count;
            if (EqualNoCase(s.items[i].text, wanted)) {
                *result = i;
                break;
            }
        }
    } else {
        return false;
    }
    return true;
}

struct ListWidgetSync : WidgetSync {
    QListWidget* list;
    explicit ListWidgetSync(QListWidget* l) : list(l) {}
    void Insert(int index, const QString& text) override {
        QSignalBlocker block(list);
        list->insertItem(index, text);
    }
    void Remove(int index) override {
        QSignalBlocker block(list);
        delete list->takeItem(index);
    }
    void Clear() override {
        QSignalBlocker block(list);
        list->clear();
    }
    void Select(int index) override {
        QSignalBlocker block(list);
        list->setCurrentRow(index);
        if (index < 0) list->clearSelection();
    }
};

struct ComboWidgetSync : WidgetSync {
    QComboBox* combo;
    explicit ComboWidgetSync(QComboBox* c) : combo(c) {}
    void Insert(int index, const QString& text) override {
        QSignalBlocker block(combo);
        QString edit = combo->currentText();
        combo->insertItem(index, text);
        if (combo->isEditable()) combo->setEditText(edit);
    }
    void Remove(int index) override {
        QSignalBlocker block(combo);
        combo->removeItem(index);
    }
    void Clear() override {
        QSignalBlocker block(combo);
        combo->clear();
    }
    void Select(int index) override {
        QSignalBlocker block(combo);
        combo->setCurrentIndex(index);
    }
};

struct NullSync : WidgetSync {
    void Insert(int, const QString&) override {}
    void Remove(int) override {}
    void Clear() override {}
    void Select(int) override {}
};

} // namespace

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_CREATE: {
        auto* list = new QListWidget;
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        Fill(w, list);
        StateOf(hwnd);
        // What the user chooses updates the selection first, then the parent hears of it.
        QObject::connect(list, &QListWidget::currentRowChanged, [hwnd](int row) {
            Wnd* self = Find(hwnd);
            if (!self) return;
            StateOf(hwnd).current = row;
            if (self->style & LBS_NOTIFY) Command(hwnd, LBN_SELCHANGE);
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, [hwnd] {
            Wnd* self = Find(hwnd);
            if (self && (self->style & LBS_NOTIFY)) Command(hwnd, LBN_DBLCLK);
        });
        return 0;
    }
    case WM_NCDESTROY:
        States().erase(hwnd);
        break;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default: {
        auto it = States().find(hwnd);
        if (it == States().end()) break;
        auto* list = qobject_cast<QListWidget*>(w->control);
        ListWidgetSync listSync(list);
        NullSync none;
        LRESULT result = 0;
        if (ItemMessage(kListOps, it->second, w->style & LBS_SORT,
                        list ? static_cast<WidgetSync&>(listSync) : none, msg, wParam, lParam,
                        &result))
            return result;
    }
    }
    return ControlDefault(hwnd, w, msg, wParam, lParam);
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    auto* combo = qobject_cast<QComboBox*>(w->control);
    switch (msg) {
    case WM_CREATE: {
        auto* c = new QComboBox;
        UINT type = w->style & 0x3;
        // CBS_SIMPLE and CBS_DROPDOWN have an edit field; CBS_DROPDOWNLIST only the list.
        c->setEditable(type != CBS_DROPDOWNLIST);
        c->setInsertPolicy(QComboBox::NoInsert);
        // The window's size is the program's; measuring every item would cost a pass over
        // all texts on each insertion.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        Fill(w, c);
        StateOf(hwnd);
        QObject::connect(c, &QComboBox::activated, [hwnd](int index) {
            if (!Find(hwnd)) return;
            StateOf(hwnd).current = index;
            Command(hwnd, CBN_SELCHANGE);
            if (Find(hwnd)) Command(hwnd, CBN_SELENDOK);
        });
        if (QLineEdit* e = c->lineEdit()) {
            // Typing: the parent hears of the text before it is shown, then of the change.
            QObject::connect(e, &QLineEdit::textEdited, [hwnd] {
                if (!Find(hwnd)) return;
                StateOf(hwnd).current = -1;
                Command(hwnd, CBN_EDITUPDATE);
                if (Find(hwnd)) Command(hwnd, CBN_EDITCHANGE);
            });
        }
        return 0;
    }
    case WM_NCDESTROY:
        States().erase(hwnd);
        break;
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        if (combo && combo->isEditable()) {
            QSignalBlocker block(combo);
            combo->setEditText(Q(w->text));
        }
        return TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        if (combo) w->text = combo->currentText().toStdU16String();
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case CB_LIMITTEXT:
        if (combo && combo->lineEdit())
            combo->lineEdit()->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
        return TRUE;
    case CB_GETEDITSEL: {
        QLineEdit* e = combo ? combo->lineEdit() : nullptr;
        if (!e) return CB_ERR;
        int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
        int end = e->hasSelectedText() ? e->selectionEnd() : start;
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
        return MAKELONG(start, end);
    }
    case CB_SETEDITSEL: {
        QLineEdit* e = combo ? combo->lineEdit() : nullptr;
        if (!e) return CB_ERR;
        int from = static_cast<short>(LOWORD(lParam)), to = static_cast<short>(HIWORD(lParam));
        int len = static_cast<int>(e->text().size());
        if (from < 0)
            e->deselect();
        else
            e->setSelection(std::min(from, len), (to < 0 ? len : std::min(to, len)) - from);
        return TRUE;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default: {
        auto it = States().find(hwnd);
        if (it == States().end()) break;
        ComboWidgetSync comboSync(combo);
        NullSync none;
        LRESULT result = 0;
        if (ItemMessage(kComboOps, it->second, w->style & CBS_SORT,
                        combo ? static_cast<WidgetSync&>(comboSync) : none, msg, wParam, lParam,
                        &result)) {
            // Choosing an item by message shows its text in the edit field.
            if (msg == CB_SETCURSEL && combo && result != CB_ERR)
                w->text = it->second.items[result].text;
            return result;
        }
    }
    }
    return ControlDefault(hwnd, w, msg, wParam, lParam);
}

} // namespace platform::user
