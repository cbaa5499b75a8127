// List boxes ("ListBox") and combo boxes ("ComboBox"): the items and the selection live in
// the layer (so messages answer without asking Qt), a Qt view shows them through a model
// that reads the layer's items, and what the user does there reaches the parent as
// LBN_*/CBN_* notifications. Changes reach the view together, once per turn of the event
// loop (or before the view is asked anything), so that filling a list costs no work in Qt
// for each item. A combo box with an edit field has an edit control of its own as child
// window, so that programs can subclass it; CBS_SIMPLE shows that field over a list that is
// always open. Owner-drawn items are drawn by the parent (WM_DRAWITEM) into the control's
// image.
#include "platform/win32/user_internal.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace platform::user {

namespace gdi = platform::gdi;

namespace {

struct Item {
    std::u16string text;
    LONG_PTR data = 0;
};

class ItemModel;

struct ListState {
    std::vector<Item> items;
    int current = -1;
    int itemHeight = 0; // owner drawn: the height the parent measured
    ItemModel* model = nullptr;
    HWND edit = nullptr;           // the edit child of a combo box
    QListView* list = nullptr;     // a list box's or a simple combo box's list
    QComboBox* combo = nullptr;    // a drop-down combo box
    QLineEdit* lineEdit = nullptr; // the field of the edit child
    int guard = 0;                 // the layer changes the Qt widgets itself
};

// Keyed by window; removed when the window goes.
std::map<HWND, ListState>& States() {
    static std::map<HWND, ListState> states;
    return states;
}

ListState* StateOf(HWND hwnd) {
    auto it = States().find(hwnd);
    return it == States().end() ? nullptr : &it->second;
}

QString Q(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
    return Q(a).compare(Q(b), Qt::CaseInsensitive) == 0;
}

void ShowSelection(HWND hwnd, ListState& s);

// The model the Qt views read. It tells them of changes in one reset, when they are due.
class ItemModel : public QAbstractListModel {
public:
    ItemModel(HWND hwnd, ListState* s) : hwnd_(hwnd), state_(s) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : shown_; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!state_ || !index.isValid() || index.row() >= static_cast<int>(state_->items.size()))
            return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return Q(state_->items[index.row()].text);
        if (role == Qt::SizeHintRole && state_->itemHeight > 0) return QSize(1, state_->itemHeight);
        return {};
    }

    void Detach() { state_ = nullptr; }

    // Something changed: the views hear of it before they are next asked or drawn.
    void Touch() {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] { Flush(); });
    }

    void Flush() {
        if (!pending_ || !state_) return;
        pending_ = false;
        ListState& s = *state_;
        ++s.guard;
        // A reset puts the field's text back to an item's: the field keeps what it has.
        QString text;
        int selStart = -1, selLength = 0, cursor = 0;
        if (s.lineEdit) {
            text = s.lineEdit->text();
            selStart = s.lineEdit->selectionStart();
            selLength = static_cast<int>(s.lineEdit->selectedText().size());
            cursor = s.lineEdit->cursorPosition();
        }
        {
            QSignalBlocker block(s.combo);
            beginResetModel();
            shown_ = static_cast<int>(s.items.size());
            endResetModel();
        }
        --s.guard;
        ShowSelection(hwnd_, s);
        if (s.lineEdit) {
            QSignalBlocker block(s.lineEdit);
            s.lineEdit->setText(text);
            if (selStart >= 0)
                s.lineEdit->setSelection(selStart, selLength);
            else
                s.lineEdit->setCursorPosition(cursor);
        }
    }

private:
    HWND hwnd_;
    ListState* state_;
    int shown_ = 0;
    bool pending_ = false;
};

void ShowSelection(HWND, ListState& s) {
    s.model->Flush();
    ++s.guard;
    if (s.combo) {
        QSignalBlocker block(s.combo);
        s.combo->setCurrentIndex(s.current);
    }
    if (s.list) {
        QSignalBlocker block(s.list->selectionModel());
        QModelIndex i = s.model->index(s.current, 0);
        if (i.isValid())
            s.list->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
        else
            s.list->selectionModel()->clear();
        s.list->viewport()->update();
    }
    --s.guard;
}

// Where a new text goes: at the end, at the given index (-1: the end), or in sorted order.
int InsertAt(ListState& s, bool sorted, int index, const std::u16string& text) {
    if (sorted) {
        QString t = Q(text);
        auto it = std::upper_bound(s.items.begin(), s.items.end(), t,
                                   [](const QString& t, const Item& item) {
                                       return t.compare(Q(item.text), Qt::CaseInsensitive) < 0;
                                   });
        return static_cast<int>(it - s.items.begin());
    }
    if (index < 0 || index > static_cast<int>(s.items.size()))
        return static_cast<int>(s.items.size());
    return index;
}

// The item messages shared by both controls; false when the message is not one of them.
struct ItemOps {
    UINT add, insert, remove, reset, setCur, getCur, getText, getTextLen, count, getData, setData,
        findExact, setHeight, getHeight;
    LRESULT err;
};

constexpr ItemOps kListOps{LB_ADDSTRING,     LB_INSERTSTRING,  LB_DELETESTRING, LB_RESETCONTENT,
                           LB_SETCURSEL,     LB_GETCURSEL,     LB_GETTEXT,      LB_GETTEXTLEN,
                           LB_GETCOUNT,      LB_GETITEMDATA,   LB_SETITEMDATA,  LB_FINDSTRINGEXACT,
                           LB_SETITEMHEIGHT, LB_GETITEMHEIGHT, LB_ERR};
constexpr ItemOps kComboOps{CB_ADDSTRING,     CB_INSERTSTRING,  CB_DELETESTRING, CB_RESETCONTENT,
                            CB_SETCURSEL,     CB_GETCURSEL,     CB_GETLBTEXT,    CB_GETLBTEXTLEN,
                            CB_GETCOUNT,      CB_GETITEMDATA,   CB_SETITEMDATA,  CB_FINDSTRINGEXACT,
                            CB_SETITEMHEIGHT, CB_GETITEMHEIGHT, CB_ERR};

bool ItemMessage(HWND hwnd, const ItemOps& ops, ListState& s, bool sorted, UINT msg, WPARAM wParam,
                 LPARAM lParam, LRESULT* result) {
    int count = static_cast<int>(s.items.size());
    int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    bool inRange = index >= 0 && index < count;
    auto text = [lParam] {
        return lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
    };
    if (msg == ops.add || msg == ops.insert) {
        if (msg == ops.insert && index > count) {
            *result = ops.err;
            return true;
        }
        std::u16string t = text();
        int at = InsertAt(s, sorted && msg == ops.add, msg == ops.add ? -1 : index, t);
        s.items.insert(s.items.begin() + at, Item{std::move(t), 0});
        s.model->Touch();
        if (s.current >= at) {
            ++s.current;
            s.model->Touch();
        }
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
        s.model->Touch();
        *result = count - 1;
    } else if (msg == ops.reset) {
        s.items.clear();
        s.current = -1;
        s.model->Touch();
        *result = 0;
    } else if (msg == ops.setCur) {
        // -1 clears the selection; an index out of range clears it too and is an error.
        s.current = inRange ? index : -1;
        ShowSelection(hwnd, s);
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
    } else if (msg == ops.setHeight) {
        int h = static_cast<int>(LOWORD(lParam));
        if (h <= 0 || h > 255) {
            *result = ops.err;
            return true;
        }
        s.itemHeight = h;
        s.model->Touch();
        *result = 0;
    } else if (msg == ops.getHeight) {
        *result = s.itemHeight > 0 ? s.itemHeight
                  : s.list         ? std::max(1, s.list->sizeHintForRow(0))
                                   : 16;
    } else {
        return false;
    }
    return true;
}

bool OwnerDrawn(Wnd* w) {
    return w->style & LBS_OWNERDRAWFIXED; // the same bit as CBS_OWNERDRAWFIXED
}

UINT OwnerType(Wnd* w) {
    return w->cls && w->cls->name == u"combobox" ? ODT_COMBOBOX : ODT_LISTBOX;
}

// Asks the parent for the height of the items, once, as the control is made.
int MeasureItems(HWND hwnd, Wnd* w) {
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = OwnerType(w);
    mis.CtlID = static_cast<UINT>(w->id);
    mis.itemHeight = static_cast<UINT>(QFontMetrics(QFont()).height() + 2);
    mis.itemWidth = static_cast<UINT>(w->rect.width());
    if (w->parent)
        SendGuarded(w->parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    (void)hwnd;
    return static_cast<int>(std::clamp<UINT>(mis.itemHeight, 1, 255));
}

// The parent draws one item into a context; `rect` is where, in that context.
void DrawItem(HWND hwnd, int item, HDC dc, QRect rect, UINT state) {
    Wnd* w = Find(hwnd);
    ListState* s = StateOf(hwnd);
    if (!w || !s || !w->parent) return;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = OwnerType(w);
    dis.CtlID = static_cast<UINT>(w->id);
    dis.itemID = static_cast<UINT>(item);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state | ((w->style & WS_DISABLED) ? ODS_DISABLED : 0);
    dis.hwndItem = hwnd;
    dis.hDC = dc;
    dis.rcItem = RECT{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
    if (item >= 0 && item < static_cast<int>(s->items.size())) dis.itemData = s->items[item].data;
    HFONT font = w->font;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SendGuarded(w->parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    if (old) SelectObject(dc, old);
}

// Draws an item into the control's own image at `windowRect` and copies it to the painter.
void DrawInWindow(HWND hwnd, QPainter* painter, QRect windowRect, QRect paintRect, int item,
                  UINT state) {
    HDC dc = GetDC(hwnd);
    DrawItem(hwnd, item, dc, windowRect, state);
    ReleaseDC(hwnd, dc);
    if (QImage* image = WindowImage(hwnd)) {
        gdi::ReleasePainters(image);
        painter->drawImage(paintRect, *image, windowRect);
    }
}

// Items of an owner-drawn list: drawn by the parent. A list box's items go into its own
// image where they show; a drop-down list's items are drawn in a memory context.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    OwnerDrawDelegate(HWND hwnd, QObject* parent) : QStyledItemDelegate(parent), hwnd_(hwnd) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        Wnd* w = Find(hwnd_);
        ListState* s = StateOf(hwnd_);
        if (!w || !s || !w->widget) return;
        UINT state = (option.state & QStyle::State_Selected) ? ODS_SELECTED : 0;
        if (option.state & QStyle::State_HasFocus) state |= ODS_FOCUS;
        auto* view = qobject_cast<QAbstractItemView*>(parent());
        if (view && view == s->list && w->widget->isAncestorOf(view)) {
            QRect r(view->viewport()->mapTo(w->widget, option.rect.topLeft()), option.rect.size());
            DrawInWindow(hwnd_, painter, r, option.rect, index.row(), state);
            return;
        }
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bm = CreateCompatibleBitmap(dc, option.rect.width(), option.rect.height());
        HGDIOBJ old = SelectObject(dc, bm);
        DrawItem(hwnd_, index.row(), dc, QRect(QPoint(0, 0), option.rect.size()), state);
        if (gdi::DC* d = gdi::GetDCObject(dc))
            if (QImage* image = d->Image()) {
                gdi::ReleasePainters(image);
                painter->drawImage(option.rect.topLeft(), *image);
            }
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ListState* s = StateOf(hwnd_);
        QSize base = QStyledItemDelegate::sizeHint(option, index);
        return QSize(base.width(), s && s->itemHeight > 0 ? s->itemHeight : base.height());
    }

private:
    HWND hwnd_;
};

// A drop-down combo box whose face shows the chosen item as the parent draws it.
class OwnerDrawCombo : public QComboBox {
public:
    explicit OwnerDrawCombo(HWND hwnd) : hwnd_(hwnd) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        opt.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        Wnd* w = Find(hwnd_);
        if (!w || !w->widget || isEditable()) return;
        QRect field =
            style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        QRect r(mapTo(w->widget, field.topLeft()), field.size());
        UINT state = ODS_COMBOBOXEDIT | (hasFocus() ? ODS_FOCUS | ODS_SELECTED : 0);
        DrawInWindow(hwnd_, &painter, r, field, currentIndex(), state);
    }

private:
    HWND hwnd_;
};

QListView* MakeList(HWND hwnd, ListState& s, bool ownerDrawn) {
    auto* list = new QListView;
    list->setModel(s.model);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(true);
    if (ownerDrawn) list->setItemDelegate(new OwnerDrawDelegate(hwnd, list));
    return list;
}

// The edit child of a combo box with an edit field: an edit control whose field the combo
// box shows.
QLineEdit* MakeEditChild(HWND hwnd, ListState& s) {
    s.edit =
        CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 0, 0, hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(1001)), nullptr, nullptr);
    Wnd* e = Find(s.edit);
    if (!e) return nullptr;
    if (e->widget) e->widget->hide(); // the field shows inside the combo box
    s.lineEdit = qobject_cast<QLineEdit*>(e->control);
    return s.lineEdit;
}

void ConnectTyping(HWND hwnd, QLineEdit* e) {
    // Typing: the parent hears of the text before it is shown, then of the change.
    QObject::connect(e, &QLineEdit::textEdited, [hwnd] {
        ListState* s = StateOf(hwnd);
        if (!s || s->guard) return;
        s->current = -1;
        Command(hwnd, CBN_EDITUPDATE);
        if (Find(hwnd)) Command(hwnd, CBN_EDITCHANGE);
    });
}

// The user chose an item in a combo box's list.
void Chosen(HWND hwnd, int index) {
    ListState* s = StateOf(hwnd);
    if (!s || s->guard) return;
    s->current = index;
    if (s->lineEdit && index >= 0 && index < static_cast<int>(s->items.size())) {
        QSignalBlocker block(s->lineEdit);
        s->lineEdit->setText(Q(s->items[index].text));
    }
    Command(hwnd, CBN_SELCHANGE);
    if (Find(hwnd)) Command(hwnd, CBN_SELENDOK);
}

QLineEdit* EditOf(Wnd* w) {
    ListState* s = StateOf(w->handle);
    return s ? s->lineEdit : nullptr;
}

} // namespace

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_CREATE: {
        ListState& s = States()[hwnd];
        s.model = new ItemModel(hwnd, &s);
        if (OwnerDrawn(w)) s.itemHeight = MeasureItems(hwnd, w);
        s.list = MakeList(hwnd, s, OwnerDrawn(w));
        s.model->setParent(s.list);
        Fill(w, s.list);
        // What the user chooses updates the selection first, then the parent hears of it.
        QObject::connect(s.list->selectionModel(), &QItemSelectionModel::currentRowChanged,
                         [hwnd](const QModelIndex& index) {
                             Wnd* self = Find(hwnd);
                             ListState* st = StateOf(hwnd);
                             if (!self || !st || st->guard) return;
                             st->current = index.row();
                             if (self->style & LBS_NOTIFY) Command(hwnd, LBN_SELCHANGE);
                         });
        QObject::connect(s.list, &QListView::doubleClicked, [hwnd] {
            Wnd* self = Find(hwnd);
            if (self && (self->style & LBS_NOTIFY)) Command(hwnd, LBN_DBLCLK);
        });
        return 0;
    }
    case WM_NCDESTROY:
        if (ListState* s = StateOf(hwnd)) s->model->Detach();
        States().erase(hwnd);
        break;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default: {
        ListState* s = StateOf(hwnd);
        if (!s) break;
        LRESULT result = 0;
        if (ItemMessage(hwnd, kListOps, *s, w->style & LBS_SORT, msg, wParam, lParam, &result))
            return result;
    }
    }
    return ControlDefault(hwnd, w, msg, wParam, lParam);
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_CREATE: {
        ListState& s = States()[hwnd];
        s.model = new ItemModel(hwnd, &s);
        UINT type = w->style & 0x3;
        bool ownerDrawn = OwnerDrawn(w);
        if (ownerDrawn) s.itemHeight = MeasureItems(hwnd, w);
        QLineEdit* edit = type == CBS_DROPDOWNLIST ? nullptr : MakeEditChild(hwnd, s);
        if (type == CBS_SIMPLE) {
            // The field over a list that is always open.
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(1);
            s.list = MakeList(hwnd, s, ownerDrawn);
            s.model->setParent(s.list);
            if (edit) layout->addWidget(edit);
            layout->addWidget(s.list, 1);
            if (edit) box->setFocusProxy(edit);
            Fill(w, box);
            QObject::connect(s.list->selectionModel(), &QItemSelectionModel::currentRowChanged,
                             [hwnd](const QModelIndex& index) { Chosen(hwnd, index.row()); });
            QObject::connect(s.list, &QListView::doubleClicked, [hwnd] {
                if (Find(hwnd)) Command(hwnd, CBN_DBLCLK);
            });
        } else {
            QComboBox* c = ownerDrawn ? new OwnerDrawCombo(hwnd) : new QComboBox;
            s.combo = c;
            c->setModel(s.model);
            s.model->setParent(c);
            if (edit) c->setLineEdit(edit);
            c->setInsertPolicy(QComboBox::NoInsert);
            c->setCompleter(nullptr);
            // The window's size is the program's; measuring every item would cost a pass over
            // all texts on each change.
            c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            if (ownerDrawn) c->setItemDelegate(new OwnerDrawDelegate(hwnd, c->view()));
            Fill(w, c);
            QObject::connect(c, &QComboBox::activated, [hwnd](int index) { Chosen(hwnd, index); });
        }
        if (edit) ConnectTyping(hwnd, edit);
        return 0;
    }
    case WM_NCDESTROY:
        if (ListState* s = StateOf(hwnd)) s->model->Detach();
        States().erase(hwnd);
        break;
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        if (QLineEdit* e = EditOf(w)) {
            QSignalBlocker block(e);
            e->setText(Q(w->text));
        }
        return TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        if (QLineEdit* e = EditOf(w)) {
            w->text = e->text().toStdU16String();
        } else if (ListState* s = StateOf(hwnd)) {
            w->text = s->current >= 0 && s->current < static_cast<int>(s->items.size())
                          ? s->items[s->current].text
                          : std::u16string();
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SETFONT: {
        LRESULT r = ControlDefault(hwnd, w, msg, wParam, lParam);
        if (ListState* s = StateOf(hwnd); s && s->edit) SendMessageW(s->edit, msg, wParam, lParam);
        return r;
    }
    case CB_LIMITTEXT:
        if (QLineEdit* e = EditOf(w)) e->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
        return TRUE;
    case CB_GETEDITSEL: {
        QLineEdit* e = EditOf(w);
        if (!e) return CB_ERR;
        int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
        int end = e->hasSelectedText() ? e->selectionEnd() : start;
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
        return MAKELONG(start, end);
    }
    case CB_SETEDITSEL: {
        QLineEdit* e = EditOf(w);
        if (!e) return CB_ERR;
        int from = static_cast<short>(LOWORD(lParam)), to = static_cast<short>(HIWORD(lParam));
        int len = static_cast<int>(e->text().size());
        if (from < 0)
            e->deselect();
        else
            e->setSelection(std::min(from, len), (to < 0 ? len : std::min(to, len)) - from);
        return TRUE;
    }
    case CB_SHOWDROPDOWN:
        // Opens (TRUE) or closes the list of a drop-down box; a simple box's list is always
        // open.
        if (ListState* s = StateOf(hwnd); s && s->combo) {
            if (wParam)
                s->combo->showPopup();
            else
                s->combo->hidePopup();
        }
        return TRUE;
    case CB_GETDROPPEDSTATE: {
        ListState* s = StateOf(hwnd);
        return s && s->combo && s->combo->view()->isVisible() ? TRUE : FALSE;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_COMMAND:
        return 0; // the edit child's own notifications stay here
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        // The parent chooses the colours of the edit child and the list.
        return w->parent ? SendGuarded(w->parent, msg, wParam, lParam) : 0;
    default: {
        ListState* s = StateOf(hwnd);
        if (!s) break;
        LRESULT result = 0;
        if (ItemMessage(hwnd, kComboOps, *s, w->style & CBS_SORT, msg, wParam, lParam, &result)) {
            // Choosing an item by message shows its text in the edit field.
            if (msg == CB_SETCURSEL && result != CB_ERR) {
                w->text = s->items[result].text;
                if (s->lineEdit) {
                    QSignalBlocker block(s->lineEdit);
                    s->lineEdit->setText(Q(w->text));
                }
            }
            return result;
        }
    }
    }
    return ControlDefault(hwnd, w, msg, wParam, lParam);
}

} // namespace platform::user
