// Tree view ("SysTreeView32"): the items live in the layer and a QTreeView over a model of
// them only shows them. Texts and children flags given as callbacks are asked from the
// parent (TVN_GETDISPINFOW) when an item is shown, never before. Mouse and keys reach the
// window procedure chain first; the class procedure selects, expands, drags and edits
// labels, and reports each step to the parent in the order of the system.
#include "platform/win32/user_internal.h"
#include "platform/win32/ctl_views.h"
#include "platform/win32/image_internal.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace platform::user {

namespace {

constexpr int kChildrenAuto = -2; // shown from the items present

// A node is owned by `Tree::items`; `parent` and `kids` are plain pointers into that map.
// Top-level items have `Tree::root` as parent, and the root's own parent is null, which is where
// walks up the tree end.
struct Item {
    Item* parent = nullptr;
    std::vector<Item*> kids;
    // Position in `parent->kids`, valid only while the parent's `rowsDirty` is false. Read it
    // through `RowOf`, which renumbers first when needed.
    int row = 0;
    bool rowsDirty = false; // the kids' rows need numbering again
    std::u16string text;
    bool textCallback = false;
    int image = 0, selectedImage = 0;
    // Holds `kChildrenAuto`, `I_CHILDRENCALLBACK`, 0 or 1. `ShowsChildren` turns these four cases
    // into a yes or no.
    int children = kChildrenAuto;
    // -1 means not asked yet, otherwise 0 or 1. Setting the children flag again or collapsing with
    // `TVE_COLLAPSERESET` puts it back to -1, so the parent is asked anew.
    int childrenAsked = -1; // the callback's answer, once shown
    UINT state = 0;
    LPARAM param = 0;
    // A counter value and not an address. It is the key in `Tree::items`, so a handle coming from
    // a program is looked up and not dereferenced.
    HTREEITEM handle = nullptr;
};

struct Tree;

// Maps the items to Qt indexes: the internal pointer of an index is its `Item*`, and the invalid
// index stands for `Tree::root`. When the window goes, `tree` becomes null and the overrides
// answer as for an empty model.
class Model : public QAbstractItemModel {
public:
    explicit Model(Tree* t) : tree(t) {}
    Tree* tree;

    QModelIndex IndexOf(Item* it) const;
    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex&) const override { return 1; }
    bool hasChildren(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Qt wants the announcement before the data changes, so `kids` is edited between the Begin and
    // End calls. The row is the one the new item will have.
    void BeginInsert(Item* parent, int at) { beginInsertRows(IndexOf(parent), at, at); }
    void EndInsert() { endInsertRows(); }
    // `first` and `last` are both included: removing three children at once is 0 to 2. `kids` must
    // still hold them when this is called.
    void BeginRemove(Item* parent, int first, int last) {
        beginRemoveRows(IndexOf(parent), first, last);
    }
    void EndRemove() { endRemoveRows(); }
    // The root has no valid index, so nothing is emitted for it.
    void Changed(Item* it) {
        QModelIndex i = IndexOf(it);
        if (i.isValid()) emit dataChanged(i, i);
    }
    // The order of an item's children changed: every index kept by the view follows its item.
    void Reordered(Item* parent, const std::function<void()>& reorder);
};

class View : public QTreeView {
public:
    View(Tree* t) : tree(t) {}
    Tree* tree;
    // Makes the protected Qt call reachable for the layer. The layout is only scheduled, so
    // several changes in a row cost one pass.
    void Relayout() { scheduleDelayedItemsLayout(); }

protected:
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
};

// The state of one control, shared between `Trees()` and the window procedure calls in progress.
// Notifications run the parent's code in the middle of an operation, so items, caret and window
// may differ after one.
struct Tree {
    HWND hwnd = nullptr;
    // Holder of the top-level items. It has no handle and is not in `items`, so `Lookup` does not
    // return it and code that accepts the root has to test for it by address.
    Item root;
    // Owns the items: erasing an entry destroys the item, so pointers kept elsewhere (caret, drop
    // target, pressed item) have to be cleared first.
    std::unordered_map<HTREEITEM, std::unique_ptr<Item>> items;
    // Only counts up, so the handle of a deleted item is not given to a later one and an old
    // handle simply fails in `Lookup`.
    uintptr_t nextId = 0x10;
    Item* caret = nullptr;
    Item* drop = nullptr;
    HIMAGELIST images = nullptr, stateImages = nullptr;
    std::map<int, QIcon> pictures; // of the image list, by index, as they are shown
    HWND edit = nullptr;
    Item* editing = nullptr;
    // The procedure the label edit had before `LabelEditProc` took its place; messages are passed
    // on to it.
    WNDPROC editProc = nullptr;
    Model* model = nullptr;
    View* view = nullptr;
    // Set on `WM_NCDESTROY`. The structure can still be in use further up the call stack then, so
    // code tests this after calls that may run the parent's handlers.
    bool dead = false;
    int guard = 0; // the layer changes the Qt view itself
    // Mouse: the item a button went down on, for clicks and drags.
    Item* downItem = nullptr;
    QPoint downPoint;
    // The message of the press, `WM_LBUTTONDOWN` or `WM_RBUTTONDOWN`; `MouseUp` compares it with
    // the release.
    UINT downButton = 0;
    bool dragStarted = false;
};

std::map<HWND, std::shared_ptr<Tree>>& Trees() {
    static std::map<HWND, std::shared_ptr<Tree>> trees;
    return trees;
}

// Hands out a shared pointer and not a plain one, so the caller's copy keeps the tree in memory
// even if the window is destroyed before the caller returns.
std::shared_ptr<Tree> TreeOf(HWND hwnd) {
    auto it = Trees().find(hwnd);
    return it == Trees().end() ? nullptr : it->second;
}

QString Q(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

// Null for an unknown handle. A null handle is unknown too, since handles start at 0x10.
Item* Lookup(Tree* t, HTREEITEM h) {
    auto it = t->items.find(h);
    return it == t->items.end() ? nullptr : it->second.get();
}

// Renumbers the siblings only when someone asks for a row after a change. Deleting from the middle
// of a long list just sets the flag, and the next call here numbers the remaining kids once; calls
// after that read the stored row. The root, having no parent, gives 0.
int RowOf(Item* it) {
    Item* p = it->parent;
    if (p && p->rowsDirty) {
        for (size_t i = 0; i < p->kids.size(); ++i)
            p->kids[i]->row = static_cast<int>(i);
        p->rowsDirty = false;
    }
    return it->row;
}

// A null item gives a zeroed record, which is how notifications show that there is no old or no
// new item. The text is not included; callers that need it add it with its mask bit.
TVITEMW Describe(Item* it) {
    TVITEMW tv{};
    if (!it) return tv;
    tv.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    tv.hItem = it->handle;
    tv.state = it->state;
    tv.stateMask = 0xFFFF;
    tv.lParam = it->param;
    return tv;
}

// Asks the parent for the display information of an item (text, children flag).
struct Asked {
    std::u16string text;
    int children = 0;
    int image = 0, selectedImage = 0;
};
// The parent can answer a text in two ways: write into the buffer offered here, or point `pszText`
// at a string of its own. The answer is copied into `Asked` before returning, so it does not
// depend on the life of either.
Asked AskDisplay(Tree* t, Item* it, UINT mask) {
    std::array<WCHAR, 1024> buffer{};
    NMTVDISPINFOW di{};
    di.item = Describe(it);
    di.item.mask = mask | TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    di.item.pszText = buffer.data();
    di.item.cchTextMax = static_cast<int>(buffer.size());
    di.item.iImage = it->image;
    di.item.iSelectedImage = it->selectedImage;
    // The parent's handler runs inside this call and may change the tree or destroy the window.
    NotifyParent(t->hwnd, TVN_GETDISPINFOW, &di.hdr);
    Asked a;
    if (mask & TVIF_TEXT) {
        LPCWSTR text = di.item.pszText;
        // Only our own buffer is terminated here; a string of the parent's is not written to.
        if (text == buffer.data()) buffer.back() = 0;
        a.text = TextFromRecord(text);
    }
    a.children = di.item.cChildren;
    a.image = di.item.iImage;
    a.selectedImage = di.item.iSelectedImage;
    // The parent may ask to keep the answer: no callback for it any more.
    if ((di.item.mask & TVIF_DI_SETITEM) && !t->dead && Lookup(t, it->handle) == it) {
        if (mask & TVIF_TEXT) {
            it->text = a.text;
            it->textCallback = false;
        }
        if (mask & TVIF_CHILDREN) it->children = a.children ? 1 : 0;
        if (mask & TVIF_IMAGE) it->image = a.image;
        if (mask & TVIF_SELECTEDIMAGE) it->selectedImage = a.selectedImage;
    }
    return a;
}

// A callback text is asked again on each call, unless the parent once answered with
// `TVIF_DI_SETITEM`. Calling this can therefore run the parent's code.
std::u16string TextOf(Tree* t, Item* it) {
    return it->textCallback ? AskDisplay(t, it, TVIF_TEXT).text : it->text;
}

// An explicit 0 or 1 wins over the items present; only `kChildrenAuto` looks at `kids`. A callback
// is asked once and its answer kept in `childrenAsked`, so repainting does not send the question
// again.
bool ShowsChildren(Tree* t, Item* it) {
    if (it->children == kChildrenAuto) return !it->kids.empty();
    if (it->children != I_CHILDRENCALLBACK) return it->children != 0;
    if (it->childrenAsked < 0)
        it->childrenAsked = AskDisplay(t, it, TVIF_CHILDREN).children ? 1 : 0;
    return it->childrenAsked != 0;
}

// The picture an item shows from the image list (its selected picture while selected),
// asked from the parent when it is a callback.
QVariant PictureOf(Tree* t, Item* it) {
    if (!t->images) return {};
    bool selected = it->state & TVIS_SELECTED;
    // The state bit decides and not Qt's selection, so `TVIS_SELECTED` has to be right before the
    // view repaints.
    int index = selected ? it->selectedImage : it->image;
    if (index == I_IMAGECALLBACK) {
        Asked a = AskDisplay(t, it, selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE);
        index = selected ? a.selectedImage : a.image;
    }
    // Indexes outside the list give no picture. The cache is not consulted for them either.
    if (index < 0 || index >= ImageList_GetImageCount(t->images)) return {};
    auto found = t->pictures.find(index);
    if (found == t->pictures.end()) {
        // The same picture in every mode: the list's image as it is, selected or not.
        QIcon picture;
        // `ImageList_GetIcon` makes a new icon that belongs to the caller. The pixmap is built
        // from it before `DestroyIcon` releases it below.
        if (HICON icon = ImageList_GetIcon(t->images, index, 0)) {
            if (const QImage* image = IconImage(icon)) {
                QPixmap pixmap = QPixmap::fromImage(*image);
                picture.addPixmap(pixmap, QIcon::Normal);
                // Without a pixmap of its own for this mode, Qt derives the selected look from the
                // normal one, usually with a tint.
                picture.addPixmap(pixmap, QIcon::Selected);
            }
            DestroyIcon(icon);
        }
        // An empty picture is stored as well, so an image that gave no icon is not tried again at
        // each paint.
        found = t->pictures.emplace(index, picture).first;
    }
    return found->second;
}

// The width the picture takes before the label.
int PictureWidth(Tree* t) {
    // The icon width and a gap of 4: a 16 pixel list gives 20, no list gives 0. `HitTest`,
    // `ItemRect` and `DragImage` share this value so that they agree on where the label starts.
    return t->images && t->view ? t->view->iconSize().width() + 4 : 0;
}

// The item must already be in its parent's `kids`, or `RowOf` has no true row to give. Null and
// the root become the invalid index, which Qt reads as the top of the tree.
QModelIndex Model::IndexOf(Item* it) const {
    if (!it || !tree || it == &tree->root) return {};
    return createIndex(RowOf(it), 0, it);
}

// Reads `kids` by position, so it works even while the stored rows wait for renumbering.
QModelIndex Model::index(int row, int column, const QModelIndex& parent) const {
    if (!tree || column != 0) return {};
    Item* p = parent.isValid() ? static_cast<Item*>(parent.internalPointer()) : &tree->root;
    if (row < 0 || row >= static_cast<int>(p->kids.size())) return {};
    return createIndex(row, 0, p->kids[row]);
}

QModelIndex Model::parent(const QModelIndex& child) const {
    if (!tree || !child.isValid()) return {};
    // For a top-level item the parent is the root, which `IndexOf` turns into the invalid index Qt
    // expects.
    return IndexOf(static_cast<Item*>(child.internalPointer())->parent);
}

int Model::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children.
    if (!tree || parent.column() > 0) return 0;
    Item* p = parent.isValid() ? static_cast<Item*>(parent.internalPointer()) : &tree->root;
    return static_cast<int>(p->kids.size());
}

bool Model::hasChildren(const QModelIndex& parent) const {
    if (!tree) return false;
    if (!parent.isValid()) return !tree->root.kids.empty();
    auto* it = static_cast<Item*>(parent.internalPointer());
    // A callback flag is asked when the item is drawn (drawBranches), not for every row laid
    // out; until then the item may have children.
    return !it->kids.empty() || (it->children != 0 && it->children != kChildrenAuto);
}

// Called by Qt while it measures and paints. Text and picture roles can send `TVN_GETDISPINFOW`
// from here, so the parent's handler may run in the middle of a paint.
QVariant Model::data(const QModelIndex& index, int role) const {
    if (!tree || !index.isValid()) return {};
    auto* it = static_cast<Item*>(index.internalPointer());
    switch (role) {
    case Qt::DisplayRole:
        return Q(TextOf(tree, it));
    case Qt::DecorationRole:
        return PictureOf(tree, it);
    case Qt::BackgroundRole:
        // The drop target borrows the selection colours through the model, so Qt's own selection
        // stays on the caret during a drag.
        if (it->state & TVIS_DROPHILITED) return QApplication::palette().highlight();
        return {};
    case Qt::ForegroundRole:
        if (it->state & TVIS_DROPHILITED) return QApplication::palette().highlightedText();
        return {};
    case Qt::FontRole:
        if (it->state & TVIS_BOLD) {
            // Starts from the view's font so that only the weight differs from the other rows.
            QFont f = tree->view ? tree->view->font() : QFont();
            f.setBold(true);
            return f;
        }
        return {};
    }
    return {};
}

// The steps have a fixed order. The old indexes are collected after the announcement and before
// `reorder`, then mapped by item: an item going from row 2 to row 0 turns (2, item) into (0,
// item). `reorder` may only permute `kids`, and must leave the rows numbered or `rowsDirty` set,
// because `IndexOf` reads them right afterwards.
void Model::Reordered(Item* parent, const std::function<void()>& reorder) {
    QList<QPersistentModelIndex> parents{IndexOf(parent)};
    emit layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
    QModelIndexList from = persistentIndexList();
    reorder();
    QModelIndexList to;
    for (const QModelIndex& i : from)
        to.append(IndexOf(static_cast<Item*>(i.internalPointer())));
    changePersistentIndexList(from, to);
    emit layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
}

// Replaces Qt's branch drawing so that the window styles decide on lines and buttons. `rect` is
// the whole area left of the item, and its last step belongs to the item itself. With an
// indentation of 19 the vertical line and the button are centred 9 pixels left of the right edge.
void View::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    if (!tree || !index.isValid()) return;
    auto* it = static_cast<Item*>(index.internalPointer());
    Wnd* w = Find(tree->hwnd);
    DWORD style = w ? w->style : 0;
    int step = indentation();
    int cy = rect.center().y();
    painter->save();
    if (style & TVS_HASLINES) {
        QPen pen(palette().color(QPalette::Mid));
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        int x = rect.right() - step / 2;
        painter->drawLine(x, cy, rect.right(), cy);
        // The line runs through to the next row only when another sibling follows; for the last
        // child it stops at the middle, which gives the corner shape.
        painter->drawLine(x, rect.top(), x,
                          it->parent && RowOf(it) + 1 < static_cast<int>(it->parent->kids.size())
                              ? rect.bottom()
                              : cy);
    }
    // `ShowsChildren` may ask the parent here, the first time the row is painted. The style is
    // tested first, so a tree without buttons does not ask for this.
    if ((style & TVS_HASBUTTONS) && ShowsChildren(tree, it)) {
        int x = rect.right() - step / 2;
        QRect box(x - 4, cy - 4, 8, 8);
        painter->setPen(palette().color(QPalette::Dark));
        painter->setBrush(palette().base());
        painter->drawRect(box);
        painter->setPen(palette().color(QPalette::Text));
        painter->drawLine(box.left() + 2, cy, box.right() - 2, cy);
        // The horizontal stroke alone is a minus; this second stroke makes it a plus for an item
        // that is not expanded.
        if (!(it->state & TVIS_EXPANDED)) painter->drawLine(x, box.top() + 2, x, box.bottom() - 2);
    }
    painter->restore();
}

// Returns the parent's answer. For the notifications sent before a change, a nonzero answer
// refuses it; after a change the callers ignore the result.
LRESULT NotifyTree(Tree* t, UINT code, UINT action, Item* oldItem, Item* newItem,
                   POINT pt = {0, 0}) {
    NMTREEVIEWW nm{};
    nm.action = action;
    nm.itemOld = Describe(oldItem);
    nm.itemNew = Describe(newItem);
    nm.ptDrag = pt;
    return NotifyParent(t->hwnd, code, &nm.hdr);
}

// A null item passes while the window lives, so `Select` can use the same test when it is clearing
// the caret.
bool Alive(Tree* t, Item* it) {
    return !t->dead && (!it || Lookup(t, it->handle) == it);
}

// The view follows the layer: expansion and the caret.
void ShowExpanded(Tree* t, Item* it, bool on) {
    if (!t->view) return;
    ++t->guard;
    t->view->setExpanded(t->model->IndexOf(it), on);
    --t->guard;
}

// Brings Qt's current row in line with `t->caret`, so the caret has to be stored before this is
// called. A null caret clears the selection.
void ShowCaret(Tree* t) {
    if (!t->view) return;
    ++t->guard;
    QModelIndex i = t->model->IndexOf(t->caret);
    if (i.isValid())
        t->view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    else
        t->view->selectionModel()->clear();
    --t->guard;
}

void DeleteItem(Tree* t, Item* it);

// Deletes the children of an item: each reported (deepest first), then removed together.
void DeleteChildren(Tree* t, Item* parent) {
    // Repeats because a handler may add children while the old ones are being reported. If three
    // are reported and a fourth appears, the three go in this pass and the fourth is reported and
    // removed in the next.
    while (!parent->kids.empty() && !t->dead) {
        // A copy, since the handlers can change `parent->kids` during the loop.
        std::vector<Item*> kids = parent->kids;
        for (Item* k : kids) {
            if (!Alive(t, k)) continue;
            if (!k->kids.empty()) DeleteChildren(t, k);
            if (!Alive(t, k)) continue;
            NotifyTree(t, TVN_DELETEITEMW, 0, k, nullptr);
        }
        if (t->dead) return;
        // What a notification inserted meanwhile stays; the reported items go.
        std::vector<Item*> gone;
        for (Item* k : kids)
            if (Alive(t, k)) gone.push_back(k);
        // Nothing was removed in this pass, so another would find the same situation; leaving here
        // keeps the loop from running forever.
        if (gone.empty()) return;
        // When no child was added, one range removal covers them, so the view is told once instead
        // of once per child.
        bool all = gone.size() == parent->kids.size();
        if (all) {
            t->model->BeginRemove(parent, 0, static_cast<int>(parent->kids.size()) - 1);
            parent->kids.clear();
            t->model->EndRemove();
        } else {
            for (Item* k : gone) {
                // The row is taken afresh for each item, because the removal before it shifted the
                // rest.
                int row = RowOf(k);
                t->model->BeginRemove(parent, row, row);
                parent->kids.erase(parent->kids.begin() + row);
                parent->rowsDirty = true;
                t->model->EndRemove();
            }
        }
        // The items are destroyed only after the model has let go of their rows, since the view's
        // indexes hold raw pointers to them.
        for (Item* k : gone) {
            if (t->caret == k) t->caret = nullptr;
            if (t->drop == k) t->drop = nullptr;
            if (t->downItem == k) t->downItem = nullptr;
            t->items.erase(k->handle);
        }
        if (all) break;
    }
}

// Order matters for the parent: descendants are reported before the item, and the item is still
// complete and in the tree during its own `TVN_DELETEITEMW`, so the parent can release what
// `param` refers to.
void DeleteItem(Tree* t, Item* it) {
    DeleteChildren(t, it);
    if (!Alive(t, it)) return;
    NotifyTree(t, TVN_DELETEITEMW, 0, it, nullptr);
    if (!Alive(t, it)) return;
    Item* parent = it->parent;
    int row = RowOf(it);
    t->model->BeginRemove(parent, row, row);
    parent->kids.erase(parent->kids.begin() + row);
    parent->rowsDirty = true;
    t->model->EndRemove();
    if (t->caret == it) t->caret = nullptr;
    if (t->drop == it) t->drop = nullptr;
    if (t->downItem == it) t->downItem = nullptr;
    if (t->editing == it) t->editing = nullptr;
    t->items.erase(it->handle);
}

// Ignores case and compares by character value, not by the rules of a language. "abc" and "ABC"
// are equal, and callers then keep the existing order.
int CompareTexts(const std::u16string& a, const std::u16string& b) {
    return Q(a).compare(Q(b), Qt::CaseInsensitive);
}

HTREEITEM Insert(Tree* t, const TVINSERTSTRUCTW* ins) {
    if (!ins) return nullptr;
    Item* parent = &t->root;
    // Null and `TVI_ROOT` both mean the top level. A handle that is not found refuses the
    // insertion instead of falling back to the root.
    if (ins->hParent && ins->hParent != TVI_ROOT) {
        parent = Lookup(t, ins->hParent);
        if (!parent) return nullptr;
    }
    auto item = std::make_unique<Item>();
    const TVITEMW& tv = ins->item;
    if (tv.mask & TVIF_TEXT) {
        item->textCallback = tv.pszText == LPSTR_TEXTCALLBACKW;
        item->text = TextFromRecord(tv.pszText);
    }
    if (tv.mask & TVIF_IMAGE) item->image = tv.iImage;
    if (tv.mask & TVIF_SELECTEDIMAGE) item->selectedImage = tv.iSelectedImage;
    if (tv.mask & TVIF_PARAM) item->param = tv.lParam;
    // A new item starts collapsed whatever the program passes; the expanded bit is set in
    // `Expand`, together with the view.
    if (tv.mask & TVIF_STATE) item->state = tv.state & tv.stateMask & ~TVIS_EXPANDED;
    if (tv.mask & TVIF_CHILDREN)
        item->children =
            tv.cChildren == I_CHILDRENCALLBACK ? I_CHILDRENCALLBACK : (tv.cChildren ? 1 : 0);
    int count = static_cast<int>(parent->kids.size());
    int at = count;
    HTREEITEM after = ins->hInsertAfter;
    if (after == TVI_FIRST) {
        at = 0;
    } else if (after == TVI_SORT) {
        std::u16string text = TextOf(t, item.get());
        if (t->dead) return nullptr;
        // After the last sibling that does not sort behind the new text.
        at = 0;
        // Searches from the end. With "a", "c", "e" and a new "d": "e" sorts behind it, "c" does
        // not, so the place is 1 + 1 = 2. An equal text also stops the search, so the new item
        // lands after its equals; with no match it goes first.
        for (int i = count - 1; i >= 0; --i)
            if (CompareTexts(TextOf(t, parent->kids[i]), text) <= 0) {
                at = i + 1;
                break;
            }
        if (t->dead) return nullptr;
    } else if (after && after != TVI_LAST) {
        // An unknown handle, or one from another parent, leaves `at` at the end of the list.
        Item* sibling = Lookup(t, after);
        if (sibling && sibling->parent == parent) at = RowOf(sibling) + 1;
    }
    item->parent = parent;
    item->handle = reinterpret_cast<HTREEITEM>(t->nextId++);
    item->row = at;
    Item* raw = item.get();
    // Registered before the model announces the row: the view may ask for the text at once, and
    // `AskDisplay` keeps an answer only for an item it finds by handle.
    t->items.emplace(raw->handle, std::move(item));
    // Has to be read before the insertion. The first child can give the parent a button, so the
    // parent's row is repainted afterwards.
    bool showButton = parent != &t->root && parent->kids.empty();
    t->model->BeginInsert(parent, at);
    parent->kids.insert(parent->kids.begin() + at, raw);
    // Appending keeps the numbering right, as the new item already carries its row; an insertion
    // further up shifts the siblings behind it.
    if (at != count) parent->rowsDirty = true;
    t->model->EndInsert();
    if (showButton) t->model->Changed(parent);
    return raw->handle;
}

// An item is not its own ancestor, and a null `it` gives false.
bool IsAncestor(Item* maybe, Item* it) {
    for (Item* p = it ? it->parent : nullptr; p; p = p->parent)
        if (p == maybe) return true;
    return false;
}

BOOL Select(Tree* t, Item* it, UINT action);

// Expands or collapses an item. Programs expanding an item that was expanded once before
// get no notifications (the system's rule); the user always does.
BOOL Expand(Tree* t, Item* it, UINT code, bool byUser) {
    // Callers pass the result of a lookup directly, so null is an expected input and simply gives
    // FALSE.
    if (!it || it == &t->root) return FALSE;
    // `TVE_TOGGLE` has the bits of both collapse and expand, so it serves as the mask too; flags
    // such as `TVE_COLLAPSERESET` stay in `code`.
    UINT op = code & TVE_TOGGLE;
    bool expanded = it->state & TVIS_EXPANDED;
    if (op == TVE_TOGGLE) op = expanded ? TVE_COLLAPSE : TVE_EXPAND;
    bool notify = byUser || !(it->state & TVIS_EXPANDEDONCE);
    if (op == TVE_EXPAND) {
        if (expanded) return TRUE;
        // An item that announces children but has none yet passes, which allows the parent to
        // insert them during `TVN_ITEMEXPANDINGW`.
        if (!ShowsChildren(t, it) && it->kids.empty()) return FALSE;
        if (notify && NotifyTree(t, TVN_ITEMEXPANDINGW, TVE_EXPAND, nullptr, it)) return FALSE;
        if (!Alive(t, it)) return FALSE;
        // The state changes before the view is told and before the second notification, so a
        // handler reading the item sees it expanded.
        it->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
        ShowExpanded(t, it, true);
        t->model->Changed(it);
        if (notify) NotifyTree(t, TVN_ITEMEXPANDEDW, TVE_EXPAND, nullptr, it);
        return TRUE;
    }
    if (op != TVE_COLLAPSE) return FALSE;
    bool reset = code & TVE_COLLAPSERESET;
    if (expanded) {
        // Passes the full `code`, so the parent can tell a collapse that also deletes the children
        // from a plain one.
        if (notify && NotifyTree(t, TVN_ITEMEXPANDINGW, code, nullptr, it)) return FALSE;
        if (!Alive(t, it)) return FALSE;
        it->state &= ~TVIS_EXPANDED;
        ShowExpanded(t, it, false);
        t->model->Changed(it);
        // The caret cannot stay hidden inside a collapsed item.
        if (IsAncestor(it, t->caret)) Select(t, it, TVC_UNKNOWN);
        if (!Alive(t, it)) return FALSE;
        if (notify) NotifyTree(t, TVN_ITEMEXPANDEDW, code, nullptr, it);
        if (!Alive(t, it)) return FALSE;
    }
    // Also applies to an item that was already collapsed. With the children gone and
    // `TVIS_EXPANDEDONCE` cleared, the next expansion notifies the parent again, which can then
    // fill the item anew.
    if (reset) {
        DeleteChildren(t, it);
        if (!Alive(t, it)) return FALSE;
        it->state &= ~TVIS_EXPANDEDONCE;
        it->childrenAsked = -1;
    }
    // Collapsing an item that is already collapsed, without a reset, reports FALSE.
    return expanded || reset;
}

// A null item clears the caret. The parent is asked before anything changes and told after caret,
// state and view agree, so a handler of `TVN_SELCHANGEDW` that queries the caret gets the new
// item. Selecting the present caret succeeds without notifications.
BOOL Select(Tree* t, Item* it, UINT action) {
    if (it == t->caret) return TRUE;
    Item* old = t->caret;
    if (NotifyTree(t, TVN_SELCHANGINGW, action, old, it)) return FALSE;
    if (t->dead || !Alive(t, it)) return FALSE;
    if (old && Alive(t, old)) old->state &= ~TVIS_SELECTED;
    if (it) {
        // An item becomes the caret only where it can be seen.
        for (Item* p = it->parent; p && p != &t->root; p = p->parent)
            if (!(p->state & TVIS_EXPANDED)) {
                // Counts as done by a program, so ancestors that were expanded once before open
                // without notifications. The walk goes from the nearest parent outwards.
                Expand(t, p, TVE_EXPAND, false);
                if (!Alive(t, it)) return FALSE;
            }
        // Set before `ShowCaret`, because the repaint it causes picks the selected image from this
        // bit.
        it->state |= TVIS_SELECTED;
    }
    t->caret = it;
    ShowCaret(t);
    if (it && t->view) t->view->scrollTo(t->model->IndexOf(it));
    NotifyTree(t, TVN_SELCHANGEDW, action, old && Alive(t, old) ? old : nullptr, it);
    return TRUE;
}

// Moves the highlight from the old item to the new one, so at most one item carries it; null just
// removes it. The caret is not touched.
void SetDropTarget(Tree* t, Item* it) {
    if (t->drop == it) return;
    if (t->drop) {
        t->drop->state &= ~TVIS_DROPHILITED;
        t->model->Changed(t->drop);
    }
    t->drop = it;
    if (it) {
        it->state |= TVIS_DROPHILITED;
        t->model->Changed(it);
    }
}

// Visible here means that the ancestors are expanded; the item may still be scrolled out of the
// window.
bool Visible(Tree* t, Item* it) {
    for (Item* p = it->parent; p && p != &t->root; p = p->parent)
        if (!(p->state & TVIS_EXPANDED)) return false;
    return true;
}

// Goes down first, then to the next sibling, then to the next sibling of an ancestor. With A
// expanded over A1 and A2, followed by B, the order is A, A1, A2, B, and after B null.
Item* NextVisible(Tree* t, Item* it) {
    if ((it->state & TVIS_EXPANDED) && !it->kids.empty()) return it->kids.front();
    for (Item* c = it; c && c != &t->root; c = c->parent) {
        Item* p = c->parent;
        int row = RowOf(c);
        if (row + 1 < static_cast<int>(p->kids.size())) return p->kids[row + 1];
    }
    return nullptr;
}

// The item itself when it is collapsed or empty, otherwise the last child of the last child as far
// as they are expanded.
Item* LastVisibleUnder(Item* it) {
    while ((it->state & TVIS_EXPANDED) && !it->kids.empty())
        it = it->kids.back();
    return it;
}

// The reverse of `NextVisible`: with A expanded over A1 and A2, B leads to A2 and A1 leads to A.
// The first top-level item gives null and not the internal root.
Item* PreviousVisible(Tree* t, Item* it) {
    Item* p = it->parent;
    int row = RowOf(it);
    if (row > 0) return LastVisibleUnder(p->kids[row - 1]);
    return p == &t->root ? nullptr : p;
}

// Window coordinates and the Qt view's viewport.
QPoint ToViewport(Tree* t, QPoint p) {
    // The view's viewport and the window's widget have different origins, so points from messages
    // are mapped before Qt is asked about them. Without a widget or a view the point is returned
    // unchanged.
    Wnd* w = Find(t->hwnd);
    if (!w || !w->widget || !t->view) return p;
    return t->view->viewport()->mapFrom(w->widget, p);
}

QRect FromViewport(Tree* t, QRect r) {
    Wnd* w = Find(t->hwnd);
    if (!w || !w->widget || !t->view) return r;
    return QRect(t->view->viewport()->mapTo(w->widget, r.topLeft()), r.size());
}

// Needs a view, which both callers check first. The 6 extra pixels are room around the text.
int TextWidth(Tree* t, Item* it) {
    return t->view->fontMetrics().horizontalAdvance(Q(TextOf(t, it))) + 6;
}

// `flags` must not be null. Outside the client area the directions combine, so a point above and
// to the left gets both flags and no item.
Item* HitTest(Tree* t, POINT pt, UINT* flags) {
    *flags = 0;
    Wnd* w = Find(t->hwnd);
    if (!w || !t->view) return nullptr;
    QRect client = ClientRect(w);
    if (pt.x < client.left()) *flags |= TVHT_TOLEFT;
    if (pt.x > client.right()) *flags |= TVHT_TORIGHT;
    if (pt.y < client.top()) *flags |= TVHT_ABOVE;
    if (pt.y > client.bottom()) *flags |= TVHT_BELOW;
    if (*flags) return nullptr;
    QPoint v = ToViewport(t, QPoint(pt.x, pt.y));
    QModelIndex index = t->view->indexAt(v);
    if (!index.isValid()) {
        *flags = TVHT_NOWHERE;
        return nullptr;
    }
    auto* it = static_cast<Item*>(index.internalPointer());
    QRect r = t->view->visualRect(index);
    // The item's rectangle starts after the indentation. With a left edge of 38, an indentation of
    // 19 and a picture width of 20: 19 to 37 is the button (if the item shows children), less than
    // 19 is indent, 38 to 57 the picture, and from 58 the label for the width of its text.
    if (v.x() < r.left())
        *flags = v.x() >= r.left() - t->view->indentation() && ShowsChildren(t, it)
                     ? TVHT_ONITEMBUTTON
                     : TVHT_ONITEMINDENT;
    else if (v.x() < r.left() + PictureWidth(t))
        *flags = TVHT_ONITEMICON;
    else if (v.x() < r.left() + PictureWidth(t) + TextWidth(t, it))
        *flags = TVHT_ONITEMLABEL;
    else
        *flags = TVHT_ONITEMRIGHT;
    return it;
}

// Fails for an item inside a collapsed one and then leaves `out` untouched, which `EditLabel`
// relies on for its default rectangle.
BOOL ItemRect(Tree* t, Item* it, bool textOnly, RECT* out) {
    if (!t->view || !Visible(t, it)) return FALSE;
    QRect r = t->view->visualRect(t->model->IndexOf(it));
    if (!r.isValid()) return FALSE;
    if (textOnly)
        r = QRect(r.left() + PictureWidth(t), r.top(), TextWidth(t, it), r.height());
    else
        r = QRect(0, r.top(), t->view->viewport()->width(), r.height());
    // The right and bottom of a `QRect` are the last pixels inside, while a `RECT` ends one past
    // them, hence the + 1 below: a width of 100 from 0 has `right()` 99 and becomes 100.
    r = FromViewport(t, r);
    *out = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return TRUE;
}

// Label editing.
LRESULT CALLBACK LabelEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

BOOL EndEdit(Tree* t, bool cancel) {
    if (!t->edit) return FALSE;
    // The fields are cleared before anything else happens. The notification and the destruction of
    // the edit can lead back here, for example through the lost focus, and such a nested call then
    // finds no edit and returns FALSE.
    HWND edit = t->edit;
    Item* it = t->editing;
    t->edit = nullptr;
    t->editing = nullptr;
    // Room for the text and its terminator, and at least 1024 characters, since the parent
    // receives the buffer and may write to it.
    std::vector<WCHAR> buffer(std::max(GetWindowTextLengthW(edit) + 1, 1024));
    GetWindowTextW(edit, buffer.data(), static_cast<int>(buffer.size()));
    if (it && Alive(t, it)) {
        NMTVDISPINFOW di{};
        di.item = Describe(it);
        di.item.mask |= TVIF_TEXT;
        // A null text tells the parent that the edit was cancelled.
        di.item.pszText = cancel ? nullptr : buffer.data();
        di.item.cchTextMax = static_cast<int>(buffer.size());
        LRESULT keep = NotifyParent(t->hwnd, TVN_ENDLABELEDITW, &di.hdr);
        if (!cancel && keep && Alive(t, it)) {
            buffer.back() = 0;
            if (it->textCallback) {
                // A callback item has no text of its own, so the parent is handed the new one to
                // store. The pointer is set again because the handler before may have replaced it.
                NMTVDISPINFOW set = di;
                set.item.pszText = buffer.data();
                NotifyParent(t->hwnd, TVN_SETDISPINFOW, &set.hdr);
            } else {
                it->text = buffer.data();
            }
            if (Alive(t, it)) t->model->Changed(it);
        }
    }
    // The parent's handler may have destroyed the edit already.
    if (IsWindow(edit)) DestroyWindow(edit);
    return TRUE;
}

HWND EditLabel(Tree* t, Item* it) {
    // An edit still open on another label ends first, and its text is offered to the parent as if
    // the user had confirmed it.
    if (t->edit) EndEdit(t, false);
    if (t->dead || !Alive(t, it) || !it) return nullptr;
    Select(t, it, TVC_UNKNOWN);
    if (!Alive(t, it)) return nullptr;
    if (t->view) t->view->scrollTo(t->model->IndexOf(it));
    // Used as it is when `ItemRect` has no rectangle to give.
    RECT r{0, 0, 100, 20};
    ItemRect(t, it, true, &r);
    std::u16string text = TextOf(t, it);
    // Wider than the label to leave room for typing, but at least 80: a label of 30 gives 80, one
    // of 100 gives 140. It is created hidden and shown once the parent has agreed.
    HWND edit = CreateWindowExW(0, u"Edit", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL,
                                r.left, r.top, std::max<int>(r.right - r.left + 40, 80),
                                r.bottom - r.top, t->hwnd, nullptr, nullptr, nullptr);
    if (!edit) return nullptr;
    if (Wnd* tw = Find(t->hwnd); tw && tw->font)
        SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(tw->font), 0);
    t->editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LabelEditProc)));
    // Stored before the notification, so that `TVM_GETEDITCONTROL` answers with the edit while the
    // parent handles `TVN_BEGINLABELEDITW`.
    t->edit = edit;
    t->editing = it;
    NMTVDISPINFOW di{};
    di.item = Describe(it);
    di.item.mask |= TVIF_TEXT;
    di.item.pszText = text.data();
    di.item.cchTextMax = static_cast<int>(text.size()) + 1;
    // Besides a refusal, the handler may have ended this edit or destroyed the tree. The fields
    // are reset only if they still belong to this edit.
    if (NotifyParent(t->hwnd, TVN_BEGINLABELEDITW, &di.hdr) || t->dead || t->edit != edit) {
        if (!t->dead && t->edit == edit) {
            t->edit = nullptr;
            t->editing = nullptr;
        }
        if (IsWindow(edit)) DestroyWindow(edit);
        return nullptr;
    }
    ShowWindow(edit, SW_SHOW);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SetFocus(edit);
    return edit;
}

// The tree's own procedure of its label edit: Enter keeps the text, Escape drops it.
LRESULT CALLBACK LabelEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto t = TreeOf(GetParent(hwnd));
    // Once `EndEdit` has cleared `t->edit`, the window still receives its last messages; these go
    // to the standard edit procedure.
    WNDPROC next = t && t->edit == hwnd ? t->editProc : EditProc;
    switch (msg) {
    case WM_GETDLGCODE:
        // Keeps a dialog from taking Enter and Escape for its default and cancel buttons.
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        if (t && t->edit == hwnd && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
            // The edit is normally destroyed on return, so the key is not passed on to it.
            EndEdit(t.get(), wParam == VK_ESCAPE);
            return 0;
        }
        break;
    case WM_CHAR:
        // The characters that belong to the Enter and Escape keys handled above.
        if (wParam == 13 || wParam == 27) return 0;
        break;
    }
    return CallWindowProcW(next, hwnd, msg, wParam, lParam);
}

Item* ItemFromParam(Tree* t, LPARAM lParam) {
    return Lookup(t, reinterpret_cast<HTREEITEM>(lParam));
}

// The first group of codes needs no item, so it is answered before the null check; the second
// starts from `it`.
LRESULT GetNext(Tree* t, UINT code, Item* it) {
    auto h = [](Item* i) { return reinterpret_cast<LRESULT>(i ? i->handle : nullptr); };
    switch (code) {
    case TVGN_ROOT:
        return h(t->root.kids.empty() ? nullptr : t->root.kids.front());
    case TVGN_CARET:
        return h(t->caret);
    case TVGN_DROPHILITE:
        return h(t->drop);
    case TVGN_FIRSTVISIBLE: {
        if (!t->view) return 0;
        QModelIndex i = t->view->indexAt(QPoint(1, 1));
        if (i.isValid()) return h(static_cast<Item*>(i.internalPointer()));
        return h(t->root.kids.empty() ? nullptr : t->root.kids.front());
    }
    case TVGN_LASTVISIBLE:
        // The last item that expansion makes reachable, whether or not it is scrolled into the
        // window.
        return h(t->root.kids.empty() ? nullptr : LastVisibleUnder(t->root.kids.back()));
    }
    if (!it) return 0;
    switch (code) {
    case TVGN_NEXT: {
        int row = RowOf(it);
        return h(row + 1 < static_cast<int>(it->parent->kids.size()) ? it->parent->kids[row + 1]
                                                                     : nullptr);
    }
    case TVGN_PREVIOUS: {
        int row = RowOf(it);
        return h(row > 0 ? it->parent->kids[row - 1] : nullptr);
    }
    case TVGN_PARENT:
        // The internal root stays hidden: a top-level item has no parent for the program.
        return h(it->parent == &t->root ? nullptr : it->parent);
    case TVGN_CHILD:
        return h(it->kids.empty() ? nullptr : it->kids.front());
    case TVGN_NEXTVISIBLE:
        return Visible(t, it) ? h(NextVisible(t, it)) : 0;
    case TVGN_PREVIOUSVISIBLE:
        return Visible(t, it) ? h(PreviousVisible(t, it)) : 0;
    }
    return 0;
}

BOOL GetItem(Tree* t, TVITEMW* tv) {
    Item* it = tv ? Lookup(t, tv->hItem) : nullptr;
    if (!it) return FALSE;
    if (tv->mask & TVIF_TEXT) {
        std::u16string text = TextOf(t, it);
        if (!Alive(t, it)) return FALSE;
        CopyToBuffer(text, tv->pszText, tv->cchTextMax);
    }
    if (tv->mask & TVIF_STATE) tv->state = it->state & tv->stateMask;
    if (tv->mask & TVIF_PARAM) tv->lParam = it->param;
    if (tv->mask & TVIF_IMAGE) tv->iImage = it->image;
    if (tv->mask & TVIF_SELECTEDIMAGE) tv->iSelectedImage = it->selectedImage;
    // A callback flag is returned as such, without asking the parent; the automatic one is worked
    // out from the items present.
    if (tv->mask & TVIF_CHILDREN)
        tv->cChildren = it->children == kChildrenAuto ? (it->kids.empty() ? 0 : 1) : it->children;
    return TRUE;
}

BOOL SetItem(Tree* t, const TVITEMW* tv) {
    Item* it = tv ? Lookup(t, tv->hItem) : nullptr;
    if (!it) return FALSE;
    if (tv->mask & TVIF_TEXT) {
        it->textCallback = tv->pszText == LPSTR_TEXTCALLBACKW;
        it->text = TextFromRecord(tv->pszText);
    }
    if (tv->mask & TVIF_PARAM) it->param = tv->lParam;
    if (tv->mask & TVIF_IMAGE) it->image = tv->iImage;
    if (tv->mask & TVIF_SELECTEDIMAGE) it->selectedImage = tv->iSelectedImage;
    if (tv->mask & TVIF_STATE) {
        // Selection, expansion and the drop target change through their own messages.
        UINT mask = tv->stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED | TVIS_DROPHILITED);
        // Bits outside the mask keep their value: with state 5, mask 3 and new bits 2 the result
        // is 4 | 2 = 6.
        it->state = (it->state & ~mask) | (tv->state & mask);
    }
    if (tv->mask & TVIF_CHILDREN) {
        it->children =
            tv->cChildren == I_CHILDRENCALLBACK ? I_CHILDRENCALLBACK : (tv->cChildren ? 1 : 0);
        // An answer given under the old flag no longer counts. The layout is renewed too, because
        // `hasChildren` may now differ.
        it->childrenAsked = -1;
        if (t->view) t->view->Relayout();
    }
    t->model->Changed(it);
    return TRUE;
}

void SortChildren(Tree* t, Item* parent, bool recurse) {
    // The texts are collected before the reordering starts. Callback texts run the parent's code,
    // which must not happen in the middle of a layout change, and this way each item is asked once
    // and not at every comparison.
    std::vector<std::pair<std::u16string, Item*>> keyed;
    for (Item* k : parent->kids)
        keyed.emplace_back(TextOf(t, k), k);
    if (t->dead) return;
    t->model->Reordered(parent, [&] {
        // Stable, so children with equal texts keep their order.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return CompareTexts(a.first, b.first) < 0;
        });
        for (size_t i = 0; i < keyed.size(); ++i) {
            parent->kids[i] = keyed[i].second;
            keyed[i].second->row = static_cast<int>(i);
        }
        // The rows were just written by hand, so even a renumbering left over from before is
        // settled.
        parent->rowsDirty = false;
    });
    if (recurse)
        for (Item* k : parent->kids)
            if (!t->dead) SortChildren(t, k, true);
}

// The user's mouse and keys.
void MouseDown(Tree* t, UINT msg, LPARAM lParam) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Taking the focus can end an open label edit and so run the parent's handlers, which is why
    // `dead` is tested before the hit test.
    SetFocus(t->hwnd);
    if (t->dead) return;
    UINT flags = 0;
    Item* it = HitTest(t, pt, &flags);
    // Remembered for the right button too, as it can start a drag, though only the left one
    // selects or expands.
    t->downItem = it;
    t->downPoint = QPoint(pt.x, pt.y);
    t->downButton = msg;
    t->dragStarted = false;
    if (msg != WM_LBUTTONDOWN || !it) return;
    if (flags & TVHT_ONITEMBUTTON) {
        // A press on the button expands or collapses and must not turn into a drag of the item.
        t->downItem = nullptr;
        Expand(t, it, TVE_TOGGLE, true);
    } else {
        Select(t, it, TVC_BYMOUSE);
    }
}

void MouseMove(Tree* t, WPARAM keys, LPARAM lParam) {
    if (!t->downItem || t->dragStarted || !(keys & (MK_LBUTTON | MK_RBUTTON))) return;
    QPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // Reaching the system distance in one direction is enough: with a limit of 4, a move of (3, 3)
    // is still a click and (4, 0) is a drag.
    if (std::abs(p.x() - t->downPoint.x()) < GetSystemMetrics(SM_CXDRAG) &&
        std::abs(p.y() - t->downPoint.y()) < GetSystemMetrics(SM_CYDRAG))
        return;
    // Set before the notification, because the handler may process further mouse moves, which must
    // not start a second drag.
    t->dragStarted = true;
    // The point reported is where the button went down, not where the pointer is now.
    NotifyTree(t, t->downButton == WM_RBUTTONDOWN ? TVN_BEGINRDRAGW : TVN_BEGINDRAGW, 0, nullptr,
               t->downItem, POINT{t->downPoint.x(), t->downPoint.y()});
}

void MouseUp(Tree* t, UINT msg) {
    // Each release message is one above its press message, so this holds only when the same button
    // was pressed before. A press that became a drag is not a click.
    bool click = !t->dragStarted && t->downButton + 1 == msg;
    t->downItem = nullptr;
    t->dragStarted = false;
    NMHDR hdr{};
    if (click) NotifyParent(t->hwnd, msg == WM_RBUTTONUP ? NM_RCLICK : NM_CLICK, &hdr);
}

void KeyDown(Tree* t, WPARAM vk) {
    NMTVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(vk);
    NotifyParent(t->hwnd, TVN_KEYDOWN, &kd.hdr);
    if (t->dead) return;
    // Read after the notification, since the parent may have moved the caret in its handler.
    Item* c = t->caret;
    Item* target = nullptr;
    switch (vk) {
    case VK_UP:
        target = c ? PreviousVisible(t, c) : nullptr;
        break;
    case VK_DOWN:
        target = c ? NextVisible(t, c) : (t->root.kids.empty() ? nullptr : t->root.kids.front());
        break;
    case VK_HOME:
        target = t->root.kids.empty() ? nullptr : t->root.kids.front();
        break;
    case VK_END:
        target = t->root.kids.empty() ? nullptr : LastVisibleUnder(t->root.kids.back());
        break;
    case VK_LEFT:
        // Left first closes an open item and only on the next press moves to its parent; Right
        // below works the same way towards the first child.
        if (c && (c->state & TVIS_EXPANDED))
            Expand(t, c, TVE_COLLAPSE, true);
        else if (c && c->parent != &t->root)
            target = c->parent;
        break;
    case VK_RIGHT:
        if (c && !(c->state & TVIS_EXPANDED))
            Expand(t, c, TVE_EXPAND, true);
        else if (c && !c->kids.empty())
            target = c->kids.front();
        break;
    case VK_ADD:
        if (c) Expand(t, c, TVE_EXPAND, true);
        break;
    case VK_SUBTRACT:
        if (c) Expand(t, c, TVE_COLLAPSE, true);
        break;
    case VK_F2:
        if (Wnd* w = Find(t->hwnd); c && w && (w->style & TVS_EDITLABELS)) EditLabel(t, c);
        break;
    case VK_RETURN: {
        NMHDR hdr{};
        NotifyParent(t->hwnd, NM_RETURN, &hdr);
        break;
    }
    }
    // A null target means that there is nowhere to go. It must not reach `Select`, where null
    // would clear the caret.
    if (target && !t->dead) Select(t, target, TVC_BYKEYBOARD);
}

// Returns the list used before and destroys neither. The state list is only stored, while a new
// normal list also renews the picture cache and the icon size on which the label position depends.
HIMAGELIST SetImageList(Tree* t, WPARAM which, HIMAGELIST list) {
    if (which == TVSIL_STATE) return std::exchange(t->stateImages, list);
    HIMAGELIST old = std::exchange(t->images, list);
    t->pictures.clear();
    int cx = 0, cy = 0;
    if (list && ImageList_GetIconSize(list, &cx, &cy) && t->view)
        t->view->setIconSize(QSize(cx, cy));
    if (t->view) t->view->viewport()->update();
    return old;
}

// The picture of an item for dragging: its image and its label, in an image list of one
// image that the caller destroys.
HIMAGELIST DragImage(Tree* t, Item* it) {
    if (!t->view) return nullptr;
    std::u16string text = TextOf(t, it);
    if (!Alive(t, it)) return nullptr;
    int pictureWidth = PictureWidth(t);
    QFontMetrics fm = t->view->fontMetrics();
    int width = pictureWidth + fm.horizontalAdvance(Q(text)) + 6;
    int height = std::max(fm.height() + 2, t->images ? t->view->iconSize().height() : 0);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    if (pictureWidth) {
        // The plain image is used even when the item is selected.
        int index = it->image == I_IMAGECALLBACK ? AskDisplay(t, it, TVIF_IMAGE).image : it->image;
        ImageList_Draw(t->images, index, dc, 0, 0, ILD_NORMAL);
    }
    Wnd* w = Find(t->hwnd);
    HGDIOBJ oldFont = w && w->font ? SelectObject(dc, w->font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    TextOutW(dc, pictureWidth + 3, 1, text.c_str(), static_cast<int>(text.size()));
    if (oldFont) SelectObject(dc, oldFont);
    // The bitmap has to be out of the device context before `ImageList_Add` reads it, and the
    // context is deleted only with its original objects back in place.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 1, 1);
    // The list takes a copy, so our bitmap is deleted either way.
    if (list) ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
    return list;
}

} // namespace

LRESULT CALLBACK TreeViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd* w = Find(hwnd);
    if (!w) return 0;
    if (msg == WM_CREATE) {
        auto t = std::make_shared<Tree>();
        t->hwnd = hwnd;
        t->model = new Model(t.get());
        t->view = new View(t.get());
        // The view owns the model, so both go together.
        t->model->setParent(t->view);
        t->view->setModel(t->model);
        t->view->setHeaderHidden(true);
        // Qt then measures one row instead of all of them, which also avoids asking callback texts
        // just for the layout.
        t->view->setUniformRowHeights(true);
        // Qt's own expanding is switched off here and below; `Expand` does it, with the
        // notifications and state bits that Qt knows nothing about.
        t->view->setItemsExpandable(false);
        t->view->setExpandsOnDoubleClick(false);
        t->view->setRootIsDecorated(w->style & TVS_LINESATROOT);
        t->view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->view->setSelectionMode(QAbstractItemView::SingleSelection);
        t->view->setIndentation(19);
        Trees()[hwnd] = t;
        Fill(w, t->view);
        RouteViewMouse(hwnd, t->view->viewport());
        return 0;
    }
    // Held until the message is done: a handler may destroy the window, and `WM_NCDESTROY` then
    // drops the map's reference while `t` is still in use here.
    std::shared_ptr<Tree> keep = TreeOf(hwnd);
    Tree* t = keep.get();
    // Reached for messages that come before `WM_CREATE` or after `WM_NCDESTROY`.
    if (!t) return ControlDefault(hwnd, w, msg, wParam, lParam);
    switch (msg) {
    case WM_DESTROY:
        // The edit is cancelled first, while its item still exists, and then the items are
        // reported to the parent as deleted.
        EndEdit(t, true);
        DeleteChildren(t, &t->root);
        return 0;
    case WM_NCDESTROY:
        t->dead = true;
        // Cuts the Qt objects off from the tree, as they may still be painted or queried after it
        // is gone.
        t->model->tree = nullptr;
        t->view->tree = nullptr;
        Trees().erase(hwnd);
        return ControlDefault(hwnd, w, msg, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        KeyDown(t, wParam);
        return 0;
    case WM_CHAR:
    case WM_KEYUP:
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        MouseDown(t, msg, lParam);
        return 0;
    case WM_MOUSEMOVE:
        MouseMove(t, wParam, lParam);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        MouseUp(t, msg);
        return 0;
    case WM_LBUTTONDBLCLK: {
        NMHDR hdr{};
        // A nonzero answer from the parent suppresses the expansion.
        if (NotifyParent(hwnd, NM_DBLCLK, &hdr) || t->dead) return 0;
        UINT flags = 0;
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // `TVHT_ONITEM` covers picture and label, so a double click on the button, the indent or
        // the space to the right does not toggle.
        if (Item* it = HitTest(t, pt, &flags); it && (flags & TVHT_ONITEM))
            Expand(t, it, TVE_TOGGLE, true);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        return FocusNotify(hwnd, w, msg, wParam, lParam);
    case WM_COMMAND:
        // The label edit losing the focus ends the edit, keeping the text.
        if (t->edit && reinterpret_cast<HWND>(lParam) == t->edit && HIWORD(wParam) == EN_KILLFOCUS)
            EndEdit(t, false);
        return 0;
    case TVM_INSERTITEMW:
        return reinterpret_cast<LRESULT>(Insert(t, reinterpret_cast<TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM: {
        if (!lParam || reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT) {
            DeleteChildren(t, &t->root);
            return TRUE;
        }
        Item* it = ItemFromParam(t, lParam);
        if (!it) return FALSE;
        // An edit on the item or below it is cancelled before the items go. This notifies the
        // parent, so the item is checked again before it is deleted.
        if (t->editing == it || IsAncestor(it, t->editing)) EndEdit(t, true);
        if (Alive(t, it)) DeleteItem(t, it);
        return TRUE;
    }
    case TVM_EXPAND:
        return Expand(t, ItemFromParam(t, lParam), static_cast<UINT>(wParam), false);
    case TVM_GETNEXTITEM:
        return GetNext(t, static_cast<UINT>(wParam), ItemFromParam(t, lParam));
    case TVM_SELECTITEM: {
        Item* it = ItemFromParam(t, lParam);
        // A null handle is a valid request to clear the caret or drop target; only a handle that
        // is given and not found is an error.
        if (lParam && !it) return FALSE;
        if (wParam == TVGN_CARET) return Select(t, it, TVC_UNKNOWN);
        if (wParam == TVGN_DROPHILITE) {
            SetDropTarget(t, it);
            return TRUE;
        }
        if (wParam == TVGN_FIRSTVISIBLE && it && t->view) {
            t->view->scrollTo(t->model->IndexOf(it), QAbstractItemView::PositionAtTop);
            return TRUE;
        }
        return FALSE;
    }
    case TVM_ENSUREVISIBLE: {
        Item* it = ItemFromParam(t, lParam);
        if (!it) return FALSE;
        // Opens the closed ancestors from the nearest outwards, since the view can only scroll to
        // a row that is laid out.
        for (Item* p = it->parent; p && p != &t->root && Alive(t, it); p = p->parent)
            if (!(p->state & TVIS_EXPANDED)) Expand(t, p, TVE_EXPAND, false);
        if (!Alive(t, it) || !t->view) return FALSE;
        t->view->scrollTo(t->model->IndexOf(it));
        return TRUE;
    }
    case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!info) return 0;
        Item* it = HitTest(t, info->pt, &info->flags);
        info->hItem = it ? it->handle : nullptr;
        return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect) return FALSE;
        // The item comes in the first bytes of the rectangle.
        HTREEITEM handle = nullptr;
        // Copied out before `ItemRect` writes its result over the same memory.
        std::memcpy(&handle, rect, sizeof handle);
        Item* it = Lookup(t, handle);
        return it ? ItemRect(t, it, wParam != 0, rect) : FALSE;
    }
    case TVM_GETITEMW:
        return GetItem(t, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_SETITEMW:
        return SetItem(t, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_GETCOUNT:
        return static_cast<LRESULT>(t->items.size());
    case TVM_GETVISIBLECOUNT: {
        if (!t->view) return 0;
        // With no row to measure Qt gives -1; the lower limit of 1 keeps the division below
        // defined. Only whole rows count: a height of 205 with rows of 20 gives 10.
        int row = std::max(1, t->view->sizeHintForRow(0));
        return std::max(0, t->view->viewport()->height() / row);
    }
    case TVM_EDITLABELW:
        return reinterpret_cast<LRESULT>(EditLabel(t, ItemFromParam(t, lParam)));
    case TVM_ENDEDITLABELNOW:
        return EndEdit(t, wParam != 0);
    case TVM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(t->edit);
    case TVM_SORTCHILDREN: {
        Item* it = lParam && reinterpret_cast<HTREEITEM>(lParam) != TVI_ROOT
                       ? ItemFromParam(t, lParam)
                       : &t->root;
        if (!it) return FALSE;
        SortChildren(t, it, wParam != 0);
        return TRUE;
    }
    case TVM_SETIMAGELIST:
        return reinterpret_cast<LRESULT>(
            SetImageList(t, wParam, reinterpret_cast<HIMAGELIST>(lParam)));
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? t->stateImages : t->images);
    case TVM_CREATEDRAGIMAGE: {
        Item* it = ItemFromParam(t, lParam);
        return it ? reinterpret_cast<LRESULT>(DragImage(t, it)) : 0;
    }
    }
    return ControlDefault(hwnd, w, msg, wParam, lParam);
}

} // namespace platform::user
