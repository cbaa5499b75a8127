// List view ("SysListView32") in report view: rows, their texts by column and their states
// live in the layer; a QTableView over a model of them shows them, asking texts given as
// callbacks (LVN_GETDISPINFOW) only for the cells it draws. Clicks and keys reach the window
// procedure chain first; the class procedure changes the selection and focus and reports
// every state change as LVN_ITEMCHANGING/LVN_ITEMCHANGED.
#include "platform/win32/user_internal.h"
#include "platform/win32/ctl_views.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>

#include <climits>

#include <array>
#include <memory>

namespace platform::user {

namespace {

// One item of the list. `texts` grows as subitems are set, so it can be shorter than the number of
// columns, and a missing entry reads as empty. `state` holds the LVIS_ bits and is the master
// copy; the selection in the view is set from it by ShowState.
struct Row {
    std::vector<std::u16string> texts; // by subitem
    UINT callbacks = 0;                // bit n: subitem n is a callback text (first 32)
    UINT state = 0;
    LPARAM param = 0;
    int image = 0;
};

struct Column {
    std::u16string text;
    // The width last set through a message. While there is a view, LVM_GETCOLUMNWIDTH reads the
    // header instead, since a section can also be resized there.
    int width = 60;
    int fmt = LVCFMT_LEFT;
};

struct List;

// Presents a List to Qt. Columns are read straight from the List, but the row count is `shown_`,
// which changes only between Qt's begin and end calls. The List may therefore run ahead of the
// model, and code that needs a valid index for a row calls Flush first.
class Model : public QAbstractTableModel {
public:
    explicit Model(List* l) : list(l) {}
    // Not owned. Set to null in WM_NCDESTROY, after which the model reports no rows, columns or
    // data, however long the view goes on asking.
    List* list;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Rows appended and texts changed reach the view together, once per turn of the event
    // loop or before the view is next asked: filling a list costs no work in Qt per row.
    int Shown() const { return shown_; }
    // Brings Qt level with the List: announces the rows appended since the last call, then the
    // range of changed rows.
    void Flush();
    void Touch() {
        if (pending_) return;
        pending_ = true;
        // `pending_` limits a burst of changes to one queued timer. With `this` as context the
        // call is dropped if the model is destroyed first.
        QTimer::singleShot(0, this, [this] { Flush(); });
    }
    void RowAppended() { Touch(); }
    // Insertion before the end has to be announced at once, since it renumbers rows. The flush
    // comes first so that appended rows and the changed range are reported under their old
    // numbers. The caller then changes `rows` and calls EndInsertRow.
    void BeginInsertRow(int at) {
        Flush();
        beginInsertRows({}, at, at);
    }
    void EndInsertRow() {
        // The count goes up before endInsertRows, because the view calls rowCount while it handles
        // that signal.
        ++shown_;
        endInsertRows();
    }
    // Both ends are inclusive, as Qt expects. The caller erases the rows between this call and
    // EndRemoveRows, and passes the latter the same number of rows.
    void BeginRemoveRows(int first, int last) {
        Flush();
        beginRemoveRows({}, first, last);
    }
    void EndRemoveRows(int count) {
        shown_ -= count;
        endRemoveRows();
    }
    // The caller adds the column to the List between this and EndInsertColumn, because columnCount
    // reads the List's vector directly.
    void BeginInsertColumn(int at) {
        Flush();
        beginInsertColumns({}, at, at);
    }
    void EndInsertColumn() { endInsertColumns(); }
    // Widens one range rather than keeping a list of rows: changes to rows 3 and 9 refresh 3 to 9.
    // Redrawing a few unchanged rows costs less than a signal per change.
    void CellChanged(int row) {
        if (row >= shown_) return; // shown when the row is
        changedFirst_ = std::min(changedFirst_, row);
        changedLast_ = std::max(changedLast_, row);
        Touch();
    }

private:
    // Rows Qt has been told of. Those from this index to the end of the List wait for Flush.
    int shown_ = 0;
    bool pending_ = false;
    // An inclusive range. INT_MAX and -1 stand for empty, so that min and max take the first
    // changed row without a special case.
    int changedFirst_ = INT_MAX, changedLast_ = -1;
};

// The table shows every row the layer holds when it is drawn.
class View : public QTableView {
public:
    explicit View(Model* m) : model_(m) {}

protected:
    // Painting may come before the queued timer, so pending rows are announced here. The timer
    // then finds nothing left to do, or just what was added since.
    void paintEvent(QPaintEvent* e) override {
        model_->Flush();
        QTableView::paintEvent(e);
    }

private:
    Model* model_;
};

// The state of one list view window. ListViewProc holds a shared reference for the length of a
// message, so a List outlives its window while a call is still working on it. Parent notifications
// can destroy the window, which is why `dead` is tested after them.
struct List {
    HWND hwnd = nullptr;
    std::vector<Row> rows;
    std::vector<Column> columns;
    DWORD exStyle = 0;
    // Row index, or -1 for none. Insert and DeleteRows shift it so that it stays on the same row.
    int anchor = -1; // where a range selection starts
    Model* model = nullptr;
    QTableView* view = nullptr;
    bool dead = false;
};

// Windows with a live List, added in WM_CREATE and removed in WM_NCDESTROY. The map is built on
// first use.
std::map<HWND, std::shared_ptr<List>>& Lists() {
    static std::map<HWND, std::shared_ptr<List>> lists;
    return lists;
}

QString Q(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

bool InRange(List* l, int i) {
    return i >= 0 && i < static_cast<int>(l->rows.size());
}

// The test against 32 comes first, because shifting a 32-bit value by 32 or more is undefined.
bool IsCallback(const Row& r, int sub) {
    return sub < 32 && (r.callbacks & (1u << sub));
}

// Returns a stored text, or asks the parent for a callback text each time it is needed; the answer
// is not kept. The notification runs the parent's code, so callers that go on to use the List must
// allow for it having been destroyed.
std::u16string CellText(List* l, int row, int sub) {
    const Row& r = l->rows[row];
    if (!IsCallback(r, sub))
        return sub < static_cast<int>(r.texts.size()) ? r.texts[sub] : std::u16string();
    std::array<WCHAR, 1024> buffer{};
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT;
    di.item.iItem = row;
    di.item.iSubItem = sub;
    di.item.lParam = r.param;
    // The parent may write into this buffer or point pszText at a string of its own. The result is
    // a copy, so neither has to outlast the call.
    di.item.pszText = buffer.data();
    di.item.cchTextMax = static_cast<int>(buffer.size());
    NotifyParent(l->hwnd, LVN_GETDISPINFOW, &di.hdr);
    // Ends a text that filled the whole buffer. A string the parent supplied by pointer is not
    // written to.
    if (di.item.pszText == buffer.data()) buffer.back() = 0;
    return TextFromRecord(di.item.pszText);
}

// Setting subitem 3 of a row with one text grows `texts` to four, with 1 and 2 empty. The callback
// bit is set or cleared on every call, so an ordinary text replaces an earlier callback.
void SetCell(Row& r, int sub, LPCWSTR text) {
    if (sub >= static_cast<int>(r.texts.size())) r.texts.resize(sub + 1);
    r.texts[sub] = TextFromRecord(text);
    if (sub < 32) {
        if (text == LPSTR_TEXTCALLBACKW)
            r.callbacks |= 1u << sub;
        else
            r.callbacks &= ~(1u << sub);
    }
}

int Model::rowCount(const QModelIndex& parent) const {
    return list && !parent.isValid() ? shown_ : 0;
}

void Model::Flush() {
    // Cleared before any signal goes out, so a change made in response queues a new flush.
    pending_ = false;
    if (!list) return;
    int count = static_cast<int>(list->rows.size());
    if (count > shown_) {
        beginInsertRows({}, shown_, count - 1);
        // As in EndInsertRow, the new count has to be in place before endInsertRows.
        shown_ = count;
        endInsertRows();
    }
    // Without columns there are no cells to report, and the range is simply dropped below.
    if (changedLast_ >= 0 && !list->columns.empty()) {
        // Limits the range to rows that Qt knows, since an index past them would be invalid.
        int last = std::min(changedLast_, shown_ - 1);
        if (changedFirst_ <= last)
            emit dataChanged(index(changedFirst_, 0),
                             index(last, static_cast<int>(list->columns.size()) - 1));
    }
    changedFirst_ = INT_MAX;
    changedLast_ = -1;
}

int Model::columnCount(const QModelIndex& parent) const {
    return list && !parent.isValid() ? static_cast<int>(list->columns.size()) : 0;
}

QVariant Model::data(const QModelIndex& index, int role) const {
    if (!list || !index.isValid() || !InRange(list, index.row())) return {};
    if (role == Qt::DisplayRole) return Q(CellText(list, index.row(), index.column()));
    if (role == Qt::TextAlignmentRole) {
        // The low two bits of the format hold the alignment; the others are flags that would spoil
        // the comparison.
        int fmt = list->columns[index.column()].fmt & 3;
        Qt::Alignment h = fmt == LVCFMT_RIGHT    ? Qt::AlignRight
                          : fmt == LVCFMT_CENTER ? Qt::AlignHCenter
                                                 : Qt::AlignLeft;
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    return {};
}

QVariant Model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!list || orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= static_cast<int>(list->columns.size())) return {};
    return Q(list->columns[section].text);
}

// The view shows the selection and the focus kept here.
void ShowState(List* l, int row) {
    if (!l->view) return;
    // A row just appended has no valid index until it has been announced.
    l->model->Flush();
    QItemSelectionModel* sel = l->view->selectionModel();
    // With the selection model's signals blocked the view does not learn of the change, so the
    // viewport is updated by hand at the end.
    QSignalBlocker block(sel);
    QModelIndex i = l->model->index(row, 0);
    UINT s = l->rows[row].state;
    sel->select(i,
                (s & LVIS_SELECTED ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                    QItemSelectionModel::Rows);
    // NoUpdate moves the current cell without touching the selection set above. Losing the focus
    // needs no step here: the current cell moves when another row gains it.
    if (s & LVIS_FOCUSED) sel->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    l->view->viewport()->update();
}

// Changes the state bits of one row in `mask`, with the changing and changed notifications;
// false when nothing changed or the parent refused.
bool ChangeState(List* l, int row, UINT state, UINT mask) {
    if (!InRange(l, row)) return false;
    UINT old = l->rows[row].state;
    // Bits outside the mask are kept. With LVIS_FOCUSED as 1 and LVIS_SELECTED as 2, an old state
    // of 3, a new state of 0 and a mask of 2 give 1: still focused, no longer selected.
    UINT now = (old & ~mask) | (state & mask);
    if (now == old) return false;
    NMLISTVIEW nm{};
    nm.iItem = row;
    nm.uNewState = now;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = l->rows[row].param;
    // A nonzero answer refuses the change. The handler may also have destroyed the window or
    // deleted rows, so both are checked before the row is touched again.
    if (NotifyParent(l->hwnd, LVN_ITEMCHANGING, &nm.hdr) || l->dead || !InRange(l, row))
        return false;
    // Stored before LVN_ITEMCHANGED, so a parent that asks for the state in its handler gets the
    // new one.
    l->rows[row].state = now;
    ShowState(l, row);
    NMLISTVIEW done = nm;
    NotifyParent(l->hwnd, LVN_ITEMCHANGED, &done.hdr);
    return true;
}

bool SingleSelection(List* l) {
    Wnd* w = Find(l->hwnd);
    return w && (w->style & LVS_SINGLESEL);
}

// Gives a row a state: with single selection or for the focus, the other rows lose the
// bit first, as the system does.
void SetState(List* l, int row, UINT state, UINT mask) {
    UINT exclusive = LVIS_FOCUSED | (SingleSelection(l) ? LVIS_SELECTED : 0);
    // Only bits being turned on are taken from other rows. Moving the focus from row 3 to row 5
    // changes row 3 first, then row 5; clearing a bit leaves the other rows alone.
    UINT taken = state & mask & exclusive;
    if (taken)
        for (int i = 0; i < static_cast<int>(l->rows.size()) && !l->dead; ++i)
            if (i != row && (l->rows[i].state & taken)) ChangeState(l, i, 0, taken);
    if (!l->dead) ChangeState(l, row, state, mask);
}

// Returns the index of the new row, or -1 when the item is null, names a subitem, or the window
// was destroyed by a state notification.
int Insert(List* l, const LVITEMW* item) {
    if (!item || item->iSubItem != 0) return -1;
    int count = static_cast<int>(l->rows.size());
    // A position below zero or past the end appends: 99 in a list of five rows becomes 5.
    int at = item->iItem < 0 || item->iItem > count ? count : item->iItem;
    Row r;
    if (item->mask & LVIF_TEXT) SetCell(r, 0, item->pszText);
    if (item->mask & LVIF_PARAM) r.param = item->lParam;
    if (item->mask & LVIF_IMAGE) r.image = item->iImage;
    UINT state = (item->mask & LVIF_STATE) ? item->state & item->stateMask : 0;
    // Appending renumbers nothing, so Qt can hear of it later; other positions take the immediate
    // path.
    if (at == count && l->model->Shown() <= count) {
        l->rows.push_back(std::move(r));
        l->model->RowAppended();
    } else {
        l->model->BeginInsertRow(at);
        l->rows.insert(l->rows.begin() + at, std::move(r));
        l->model->EndInsertRow();
    }
    // An anchor on row 4 becomes 5 when a row goes in at 2.
    if (l->anchor >= at) ++l->anchor;
    // The state is applied after the row is in place, so that it sends the usual notifications
    // with a valid index.
    if (state) {
        SetState(l, at, state, item->stateMask);
        if (l->dead) return -1;
    }
    return at;
}

// Removes an inclusive range, which must be valid and not empty, without notifying the parent;
// DeleteRow and DeleteAll do that beforehand. After removing 2 to 4, an anchor on 7 moves to 4 and
// one on 3 becomes -1.
void DeleteRows(List* l, int first, int last) {
    l->model->BeginRemoveRows(first, last);
    l->rows.erase(l->rows.begin() + first, l->rows.begin() + last + 1);
    l->model->EndRemoveRows(last - first + 1);
    if (l->anchor > last)
        l->anchor -= last - first + 1;
    else if (l->anchor >= first)
        l->anchor = -1;
}

BOOL DeleteRow(List* l, int row) {
    if (!InRange(l, row)) return FALSE;
    NMLISTVIEW nm{};
    nm.iItem = row;
    nm.lParam = l->rows[row].param;
    // Sent while the row still exists, so the parent can look at it and release what its lParam
    // refers to.
    NotifyParent(l->hwnd, LVN_DELETEITEM, &nm.hdr);
    if (l->dead || !InRange(l, row)) return FALSE;
    DeleteRows(l, row, row);
    return TRUE;
}

BOOL DeleteAll(List* l) {
    NMLISTVIEW all{};
    all.iItem = -1;
    // A parent that answers TRUE does not want a notification for each row.
    bool each = !NotifyParent(l->hwnd, LVN_DELETEALLITEMS, &all.hdr);
    // No row is removed during the loop, so the indices reported match the list. The size is read
    // again on each pass because a handler may change it.
    for (int i = 0; each && !l->dead && i < static_cast<int>(l->rows.size()); ++i) {
        NMLISTVIEW nm{};
        nm.iItem = i;
        nm.lParam = l->rows[i].param;
        NotifyParent(l->hwnd, LVN_DELETEITEM, &nm.hdr);
    }
    if (l->dead) return FALSE;
    if (!l->rows.empty()) DeleteRows(l, 0, static_cast<int>(l->rows.size()) - 1);
    return TRUE;
}

int InsertColumn(List* l, int index, const LVCOLUMNW* col) {
    if (!col || index < 0) return -1;
    // An index past the last column appends.
    int at = std::min<int>(index, static_cast<int>(l->columns.size()));
    Column c;
    if (col->mask & LVCF_TEXT) c.text = TextFromRecord(col->pszText);
    if (col->mask & LVCF_WIDTH) c.width = col->cx;
    if (col->mask & LVCF_FMT) c.fmt = col->fmt;
    l->model->BeginInsertColumn(at);
    l->columns.insert(l->columns.begin() + at, c);
    l->model->EndInsertColumn();
    // The section exists once the insertion has ended, so its width can be set only now.
    if (l->view) l->view->horizontalHeader()->resizeSection(at, c.width);
    return at;
}

// Subitem 0 is accepted even before there are columns, which lets a program fill rows first. With
// three columns, 0 to 2 are valid.
BOOL SetItemText(List* l, int row, const LVITEMW* item) {
    if (!item || !InRange(l, row) || item->iSubItem < 0 ||
        item->iSubItem >= std::max<int>(1, static_cast<int>(l->columns.size())))
        return FALSE;
    SetCell(l->rows[row], item->iSubItem, item->pszText);
    l->model->CellChanged(row);
    return TRUE;
}

int GetItemText(List* l, int row, LVITEMW* item) {
    if (!item || !InRange(l, row) || item->iSubItem < 0) return 0;
    std::u16string text = CellText(l, row, item->iSubItem);
    return CopyToBuffer(text, item->pszText, item->cchTextMax);
}

BOOL GetItem(List* l, LVITEMW* item) {
    if (!item || !InRange(l, item->iItem)) return FALSE;
    const Row& r = l->rows[item->iItem];
    if (item->mask & LVIF_TEXT) {
        std::u16string text = CellText(l, item->iItem, item->iSubItem);
        // Fetching a callback text may have destroyed the window.
        if (l->dead) return FALSE;
        CopyToBuffer(text, item->pszText, item->cchTextMax);
    }
    if (item->mask & LVIF_STATE) item->state = r.state & item->stateMask;
    if (item->mask & LVIF_PARAM) item->lParam = r.param;
    if (item->mask & LVIF_IMAGE) item->iImage = r.image;
    return TRUE;
}

BOOL SetItem(List* l, const LVITEMW* item) {
    if (!item || !InRange(l, item->iItem)) return FALSE;
    if (item->mask & LVIF_TEXT && !SetItemText(l, item->iItem, item)) return FALSE;
    if (item->mask & LVIF_PARAM) l->rows[item->iItem].param = item->lParam;
    if (item->mask & LVIF_IMAGE) l->rows[item->iItem].image = item->iImage;
    // Last, because it notifies the parent, which may destroy the window; the other fields are
    // stored by then.
    if (item->mask & LVIF_STATE) SetState(l, item->iItem, item->state, item->stateMask);
    return TRUE;
}

// Finds the first row after `start` that has every wanted bit. With rows 2 and 5 selected,
// starting from -1 gives 2, from 2 gives 5, and from 5 gives -1. With neither flag given, the next
// row matches whatever its state.
int NextItem(List* l, int start, UINT flags) {
    UINT want =
        (flags & LVNI_SELECTED ? LVIS_SELECTED : 0) | (flags & LVNI_FOCUSED ? LVIS_FOCUSED : 0);
    for (int i = std::max(start + 1, 0); i < static_cast<int>(l->rows.size()); ++i)
        if ((l->rows[i].state & want) == want) return i;
    return -1;
}

int Focused(List* l) {
    return NextItem(l, -1, LVNI_FOCUSED);
}

// Turns the window coordinates of a mouse message into a row, or -1 when the point is on no cell.
// The viewport has its own origin below the header, hence the mapping.
int RowAt(List* l, LPARAM lParam) {
    Wnd* w = Find(l->hwnd);
    if (!w || !w->widget || !l->view) return -1;
    l->model->Flush();
    QPoint p =
        l->view->viewport()->mapFrom(w->widget, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    QModelIndex i = l->view->indexAt(p);
    return i.isValid() ? i.row() : -1;
}

// A click or a key chooses a row: alone, toggled (Ctrl) or as a range from the anchor
// (Shift); the row gets the focus.
void Choose(List* l, int row, bool ctrl, bool shift) {
    if (!InRange(l, row)) return;
    bool multi = !SingleSelection(l);
    if (multi && ctrl && !shift) {
        // The focus bit is set either way; the selected bit is the opposite of what it was.
        SetState(l, row,
                 (l->rows[row].state & LVIS_SELECTED) ? LVIS_FOCUSED : LVIS_FOCUSED | LVIS_SELECTED,
                 LVIS_FOCUSED | LVIS_SELECTED);
        l->anchor = row;
        return;
    }
    int from = row, to = row;
    // The anchor stays put while a range is extended. From anchor 2, Shift on row 6 selects 2 to
    // 6, and Shift on row 4 then gives 2 to 4. Without a valid anchor the row is chosen alone and
    // becomes the anchor.
    if (multi && shift && InRange(l, l->anchor)) {
        from = std::min(l->anchor, row);
        to = std::max(l->anchor, row);
    } else {
        l->anchor = row;
    }
    // Each other row changes once: out of the range it loses selection and focus, inside it
    // is selected.
    for (int i = 0; i < static_cast<int>(l->rows.size()) && !l->dead; ++i)
        if (i != row)
            ChangeState(l, i, i < from || i > to ? 0 : LVIS_SELECTED, LVIS_SELECTED | LVIS_FOCUSED);
    if (!l->dead) SetState(l, row, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    if (!l->dead && l->view) {
        l->model->Flush();
        l->view->scrollTo(l->model->index(row, 0));
    }
}

// Reports a click to the parent. A row of -1 means beside the rows, and lParam then stays 0.
void Activate(List* l, UINT code, int row, LPARAM lParam) {
    NMITEMACTIVATE nm{};
    nm.iItem = row;
    nm.ptAction = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (InRange(l, row)) nm.lParam = l->rows[row].param;
    NotifyParent(l->hwnd, code, &nm.hdr);
}

void KeyDown(List* l, WPARAM vk) {
    NMLVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(vk);
    // The parent hears of every key first, even with an empty list. Its handler may change the
    // rows, so count and focus are read afterwards.
    NotifyParent(l->hwnd, LVN_KEYDOWN, &kd.hdr);
    if (l->dead || l->rows.empty()) return;
    int count = static_cast<int>(l->rows.size());
    int focus = Focused(l);
    int page = 1;
    if (l->view)
        page = std::max(1, l->view->viewport()->height() / std::max(1, l->view->rowHeight(0)));
    int target = -1;
    switch (vk) {
    case VK_UP:
        target = focus < 0 ? 0 : std::max(0, focus - 1);
        break;
    case VK_DOWN:
        target = focus < 0 ? 0 : std::min(count - 1, focus + 1);
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = count - 1;
        break;
    case VK_PRIOR:
        // With no focus, -1 minus a page is still limited to row 0.
        target = std::max(0, focus - page);
        break;
    case VK_NEXT:
        target = std::min(count - 1, std::max(focus, 0) + page);
        break;
    case VK_SPACE:
        // Space selects the focused row; with Ctrl held it toggles it.
        if (focus >= 0) Choose(l, focus, GetKeyState(VK_CONTROL) & 0x8000, false);
        return;
    case VK_RETURN: {
        NMHDR hdr{};
        NotifyParent(l->hwnd, NM_RETURN, &hdr);
        return;
    }
    default:
        return;
    }
    bool ctrl = GetKeyState(VK_CONTROL) & 0x8000, shift = GetKeyState(VK_SHIFT) & 0x8000;
    if (ctrl && !shift && !SingleSelection(l)) {
        // Ctrl moves the focus only.
        SetState(l, target, LVIS_FOCUSED, LVIS_FOCUSED);
        if (!l->dead && l->view) {
            l->model->Flush();
            l->view->scrollTo(l->model->index(target, 0));
        }
        return;
    }
    Choose(l, target, false, shift);
}

// Grid lines are the one extended style passed on to the view; the other bits are stored and can
// be read back.
void ApplyExStyle(List* l) {
    if (!l->view) return;
    l->view->setShowGrid(l->exStyle & LVS_EX_GRIDLINES);
}

} // namespace

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    if (msg == WM_CREATE) {
        auto l = std::make_shared<List>();
        l->hwnd = hwnd;
        l->model = new Model(l.get());
        l->view = new View(l->model);
        // The view now deletes the model along with itself.
        l->model->setParent(l->view);
        l->view->setModel(l->model);
        l->view->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Keeps Qt's own mouse and key handling from selecting anything. ShowState still can,
        // since the mode does not restrict the selection model.
        l->view->setSelectionMode(QAbstractItemView::NoSelection);
        l->view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        l->view->setWordWrap(false);
        QHeaderView* rows = l->view->verticalHeader();
        rows->hide();
        rows->setSectionResizeMode(QHeaderView::Fixed);
        rows->setDefaultSectionSize(l->view->fontMetrics().height() + 4);
        l->view->horizontalHeader()->setHighlightSections(false);
        l->view->horizontalHeader()->setSectionsClickable(false);
        l->view->horizontalHeader()->setVisible(!(w->style & LVS_NOCOLUMNHEADER));
        l->view->setShowGrid(false);
        Lists()[hwnd] = l;
        Fill(w, l->view);
        RouteViewMouse(hwnd, l->view->viewport());
        return 0;
    }
    auto found = Lists().find(hwnd);
    // This copy keeps the List allocated until the message is done, even if a nested WM_NCDESTROY
    // removes it from the map.
    std::shared_ptr<List> keep = found == Lists().end() ? nullptr : found->second;
    List* l = keep.get();
    // Covers messages that arrive before WM_CREATE and after WM_NCDESTROY.
    if (!l) return ControlDefault(hwnd, w, msg, wParam, lParam);
    switch (msg) {
    case WM_DESTROY:
        // Gives the parent its delete notifications while the List is still registered.
        DeleteAll(l);
        return 0;
    case WM_NCDESTROY:
        // Tells calls further up the stack to stop, and the model to stop reading the List, before
        // the map lets go of it.
        l->dead = true;
        l->model->list = nullptr;
        Lists().erase(hwnd);
        return ControlDefault(hwnd, w, msg, wParam, lParam);
    case WM_GETDLGCODE:
        // In a dialog the arrow keys would otherwise move between controls instead of rows.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        KeyDown(l, wParam);
        return 0;
    case WM_CHAR:
    case WM_KEYUP:
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        SetFocus(hwnd);
        // Moving the focus runs other handlers, which may destroy this window.
        if (l->dead) return 0;
        int row = RowAt(l, lParam);
        bool ctrl = wParam & MK_CONTROL, shift = wParam & MK_SHIFT;
        if (row >= 0) {
            // A right click on a selected row leaves the selection as it is, so a command can
            // apply to several rows.
            if (msg == WM_LBUTTONDOWN || !(l->rows[row].state & LVIS_SELECTED))
                Choose(l, row, ctrl, shift);
        } else if (!ctrl && !shift) {
            // A click beside the rows clears the selection.
            for (int i = 0; i < static_cast<int>(l->rows.size()) && !l->dead; ++i)
                if (l->rows[i].state & LVIS_SELECTED) ChangeState(l, i, 0, LVIS_SELECTED);
        }
        // Sent after the selection has changed, so the parent's handler sees the new one.
        if (!l->dead) Activate(l, msg == WM_LBUTTONDOWN ? NM_CLICK : NM_RCLICK, row, lParam);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        Activate(l, NM_DBLCLK, RowAt(l, lParam), lParam);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_RBUTTONDBLCLK:
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        return FocusNotify(hwnd, w, msg, wParam, lParam);
    case WM_SETFONT: {
        // Rows are as high as the new font needs.
        LRESULT r = ControlDefault(hwnd, w, msg, wParam, lParam);
        if (l->view)
            l->view->verticalHeader()->setDefaultSectionSize(l->view->fontMetrics().height() + 4);
        return r;
    }
    case LVM_GETITEMCOUNT:
        return static_cast<LRESULT>(l->rows.size());
    case LVM_INSERTITEMW:
        return Insert(l, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_DELETEITEM:
        return DeleteRow(l, static_cast<int>(wParam));
    case LVM_DELETEALLITEMS:
        return DeleteAll(l);
    case LVM_INSERTCOLUMNW:
        return InsertColumn(l, static_cast<int>(wParam),
                            reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_SETITEMTEXTW:
        return SetItemText(l, static_cast<int>(wParam), reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMTEXTW:
        return GetItemText(l, static_cast<int>(wParam), reinterpret_cast<LVITEMW*>(lParam));
    case LVM_GETITEMW:
        return GetItem(l, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMW:
        return SetItem(l, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMSTATE: {
        int row = static_cast<int>(wParam);
        return InRange(l, row) ? l->rows[row].state & static_cast<UINT>(lParam) : 0;
    }
    case LVM_SETITEMSTATE: {
        auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        int row = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (!item) return FALSE;
        if (row == -1) {
            // Every row; only one can take the focus.
            for (int i = 0; i < static_cast<int>(l->rows.size()) && !l->dead; ++i)
                ChangeState(l, i, item->state, item->stateMask);
            return TRUE;
        }
        if (!InRange(l, row)) return FALSE;
        SetState(l, row, item->state, item->stateMask);
        // A row selected by the program becomes the start of the next Shift range.
        if (item->stateMask & LVIS_SELECTED && !l->dead) l->anchor = row;
        return TRUE;
    }
    case LVM_GETNEXTITEM:
        return NextItem(l, static_cast<int>(static_cast<INT_PTR>(wParam)), LOWORD(lParam));
    case LVM_GETSELECTEDCOUNT: {
        int n = 0;
        for (const Row& r : l->rows)
            if (r.state & LVIS_SELECTED) ++n;
        return n;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = l->exStyle;
        // A mask of zero means that all bits are replaced.
        DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
        l->exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
        ApplyExStyle(l);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return l->exStyle;
    case LVM_SETCOLUMNWIDTH: {
        int col = static_cast<int>(wParam);
        if (col < 0 || col >= static_cast<int>(l->columns.size())) return FALSE;
        l->columns[col].width = static_cast<int>(static_cast<short>(LOWORD(lParam)));
        if (l->view) l->view->horizontalHeader()->resizeSection(col, l->columns[col].width);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
        int col = static_cast<int>(wParam);
        if (col < 0 || col >= static_cast<int>(l->columns.size())) return 0;
        return l->view ? l->view->horizontalHeader()->sectionSize(col) : l->columns[col].width;
    }
    case LVM_ENSUREVISIBLE:
        if (!InRange(l, static_cast<int>(wParam))) return FALSE;
        // The row may have been appended in this same turn, and scrollTo needs a valid index.
        l->model->Flush();
        if (l->view) l->view->scrollTo(l->model->index(static_cast<int>(wParam), 0));
        return TRUE;
    case LVM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        int row = static_cast<int>(wParam);
        if (!rect || !InRange(l, row) || !l->view || !w->widget) return FALSE;
        l->model->Flush();
        QRect r = l->view->visualRect(l->model->index(row, 0));
        if (!r.isValid()) return FALSE;
        // The rectangle starts at the first cell but takes the width of the viewport, not of one
        // column. QRect's right and bottom lie inside the rectangle while RECT's lie just past it:
        // left 0 with width 100 has right() 99, so 1 is added to give 100.
        r = QRect(l->view->viewport()->mapTo(w->widget, r.topLeft()),
                  QSize(l->view->viewport()->width(), r.height()));
        *rect = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        return TRUE;
    }
    }
    return ControlDefault(hwnd, w, msg, wParam, lParam);
}

} // namespace platform::user
