/*
 * Subclasses a tree-view control and its label edit box, and turns their messages and
 * notifications into virtual calls whose base versions do little or refuse. Bind ties a wrapper to
 * its control through the window's user data. From then on LFBTreeViewWndProc finds the wrapper
 * with Of, handles some keys and the mouse itself and forwards the rest, while Notify receives
 * what the control reports. A drag runs from BeginDrag through DragMove to Drop or CancelDrag,
 * with dragState_ deciding who gets the mouse. The two registries are static and unlocked, so all
 * wrappers belong on one user-interface thread. A bound wrapper deletes itself when its control is
 * destroyed.
 */
#include "core/view/treeview.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// The live wrappers, and the label edit controls being edited with their wrapper: a
// handle is looked up here before anything is read through it.
std::set<W_TreeView*>& LiveTrees() {
    static std::set<W_TreeView*> trees;
    return trees;
}

std::map<HWND, W_TreeView*>& Edits() {
    static std::map<HWND, W_TreeView*> edits;
    return edits;
}

bool CtrlHeld() {
    // The high bit says the key is down; the low bit is only the toggle state and has to be masked
    // out.
    return (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

HTREEITEM NextItem(HWND tree, UINT relation, HTREEITEM from) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(from)));
}

void SelectItem(HWND tree, UINT relation, HTREEITEM item) {
    SendMessageW(tree, TVM_SELECTITEM, relation, reinterpret_cast<LPARAM>(item));
}

HTREEITEM HitTest(HWND tree, POINT at) {
    TVHITTESTINFO hit{at, 0, nullptr};
    SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // The control can name an item for a point beside it, in the indent or right of the label.
    // Only the icon, the state icon and the label count here, so other points give null.
    return (hit.flags & TVHT_ONITEM) != 0 ? hit.hItem : nullptr;
}

void Beep() {
    MessageBeep(0xFFFFFFFF);
}

} // namespace

// A size below one becomes one, which keeps the buffer from being empty and the limit given to the
// edit control from going negative: 260 gives a limit of 259 characters.
W_TreeView::W_TreeView(HINSTANCE module, int labelSize)
    : label_(size_t(std::max(1, labelSize)), 0), labelSize_(std::max(1, labelSize)),
      module_(module) {
    LiveTrees().insert(this);
}

W_TreeView::~W_TreeView() {
    // Leaving the registry first makes Of return null for this wrapper while the rest is taken
    // down.
    LiveTrees().erase(this);
    if (edit_ != nullptr) Edits().erase(edit_);
    if (IsWindow(tree_)) {
        SetWindowLongPtrW(tree_, GWLP_USERDATA, 0);
        // WM_NCDESTROY has already put the old procedure back and cleared previousProc_, so this
        // runs only when the wrapper goes before its control.
        if (previousProc_ != nullptr)
            SetWindowLongPtrW(tree_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_));
    }
    if (images_ != nullptr) ImageList_Destroy(images_);
}

W_TreeView* W_TreeView::Of(HWND control) {
    if (!IsWindow(control)) return nullptr;
    auto* tree = reinterpret_cast<W_TreeView*>(GetWindowLongPtrW(control, GWLP_USERDATA));
    // The user data may be a stale pointer or another owner's value. It is compared with the live
    // set before tree_ is read through it, so the order of the two tests matters.
    return LiveTrees().count(tree) != 0 && tree->tree_ == control ? tree : nullptr;
}

void W_TreeView::Bind(HWND control) {
    // tree_ and the user data must both be set before the procedure is swapped: Of checks both,
    // and a message it cannot match would go to DefWindowProcW instead of the control.
    tree_ = control;
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previousProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&W_TreeView::LFBTreeViewWndProc)));
}

// ----- the plain operations

bool W_TreeView::RenameNode(const std::u16string&) {
    return true;
}

void W_TreeView::Activate(bool) {
    if (current_ == nullptr) {
        Beep();
        return;
    }
    SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(current_));
}

bool W_TreeView::RightClick(POINT) {
    return current_ != nullptr;
}

bool W_TreeView::ItemExpanding(NMTREEVIEWW*) {
    return false;
}

void W_TreeView::ItemExpanded(NMTREEVIEWW*) {}

bool W_TreeView::SelChanging(NMTREEVIEWW*) {
    // False lets the change go on. In these "ing" handlers true cancels, the reverse of RenameNode
    // and NameNewItem, where false refuses.
    return false;
}

void W_TreeView::SelChanged(NMTREEVIEWW* info) {
    // BeginDrag clears the caret, which reports a selection change. Ignoring it keeps current_ on
    // the item that was selected before the drag.
    if (dragState_ != kDragNone) return;
    current_ = info->itemNew.hItem;
    AfterSelChange();
}

void W_TreeView::GetDispInfo(NMTVDISPINFOW*) {}

void W_TreeView::SetDispInfo(NMTVDISPINFOW*) {}

void W_TreeView::ItemDeleted(NMTREEVIEWW*) {}

bool W_TreeView::BeginLabelEdit(NMTVDISPINFOW*) {
    return false;
}

void W_TreeView::EndLabelEdit(NMTVDISPINFOW* info) {
    if (edit_ != nullptr) {
        // The edit control gets its own procedure back and leaves the registry before the text is
        // looked at, so no path below leaves a stale entry for it.
        if (IsWindow(edit_) && editPreviousProc_ != nullptr)
            SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editPreviousProc_));
        Edits().erase(edit_);
        edit_ = nullptr;
        editPreviousProc_ = nullptr;
    }
    HTREEITEM item = info->item.hItem;
    const WCHAR* given = info->item.pszText;
    const std::u16string text = given != nullptr ? std::u16string(given) : std::u16string();
    if (options_.Test(kEditingNewItem)) {
        // Null text means the edit was cancelled. A new item has no name to fall back on, so it is
        // removed.
        if (given == nullptr) {
            options_.Set(kEditingNewItem, false);
            HTREEITEM parent = NextItem(tree_, TVGN_PARENT, item);
            SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
            // When the cancelled item was the only child, the zeroed cChildren tells the control
            // that the parent has no children, and its expand button goes.
            if (parent != nullptr && NextItem(tree_, TVGN_CHILD, parent) == nullptr) {
                TVITEMW none{};
                none.mask = TVIF_CHILDREN | TVIF_HANDLE;
                none.hItem = parent;
                SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&none));
            }
        } else if (text.empty() || !NameNewItem(text)) {
            StartEdit(item);
        } else {
            // The label is set by hand because Notify answers the end of the edit with 0, on which
            // the control does not keep the typed text.
            options_.Set(kEditingNewItem, false);
            TVITEMW named{};
            named.mask = TVIF_TEXT | TVIF_HANDLE;
            named.hItem = item;
            named.pszText = const_cast<WCHAR*>(text.c_str());
            SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&named));
        }
        return;
    }
    if (given == nullptr || text.empty()) return;
    if (!RenameNode(text)) {
        Beep();
        return;
    }
    TVITEMW renamed{};
    renamed.mask = TVIF_TEXT | TVIF_HANDLE;
    renamed.hItem = item;
    renamed.pszText = const_cast<WCHAR*>(text.c_str());
    SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&renamed));
    if (options_.Test(kKeepSorted))
        SendMessageW(tree_, TVM_SORTCHILDREN, 0,
                     reinterpret_cast<LPARAM>(NextItem(tree_, TVGN_PARENT, item)));
}

void W_TreeView::BeginRightDrag(NMTREEVIEWW*) {}

void W_TreeView::BeginDrag(NMTREEVIEWW* info) {
    // The state is set before the caret is cleared, because SelChanged tests it.
    dragState_ = kDragMoving;
    dragged_ = info->itemNew.hItem;
    SelectItem(tree_, TVGN_CARET, nullptr);
    SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(dragged_));
    auto image = reinterpret_cast<HIMAGELIST>(
        SendMessageW(tree_, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(dragged_)));
    // The negative hot spot puts the image below the pointer: with the pointer at y 100 its top is
    // at 110. Without an image the drag still goes on, shown by the cursor alone.
    if (image != nullptr) ImageList_BeginDrag(image, 0, 0, -10);
    savedCursor_ = SetCursor(LoadCursorW(module_, MAKEINTRESOURCEW(kMoveCursorId)));
    // Capture brings the moves and the button release here even when the pointer is outside the
    // control.
    SetCapture(tree_);
    ImageList_DragEnter(tree_, info->ptDrag.x, info->ptDrag.y);
}

void W_TreeView::KeyDown(NMTVKEYDOWN* info) {
    switch (info->wVKey) {
    case VK_RETURN:
        Activate(false);
        break;
    case VK_CONTROL:
        if (dragState_ != kDragNone) {
            // This only updates the cursor at once. DragMove and Drop read the key again, so
            // releasing Ctrl shows at the next move.
            dragState_ = kDragCopying;
            SetCursor(LoadCursorW(module_, MAKEINTRESOURCEW(kCopyCursorId)));
        }
        break;
    case VK_ESCAPE:
        if (dragState_ != kDragNone) CancelDrag();
        break;
    case VK_DELETE:
        if (!DeleteNode()) Beep();
        break;
    default:
        break;
    }
}

HIMAGELIST W_TreeView::CreateImageList() {
    return nullptr;
}

bool W_TreeView::DeleteNode() {
    // The base tree refuses to delete, copy or move, so callers beep until a derived class
    // overrides these.
    return false;
}

bool W_TreeView::CopyNode(HTREEITEM, HTREEITEM) {
    return false;
}

bool W_TreeView::MoveNode(HTREEITEM, HTREEITEM) {
    return false;
}

void W_TreeView::AfterSelChange() {}

bool W_TreeView::CanDropOn(HTREEITEM) {
    return true;
}

void W_TreeView::Refresh() {}

bool W_TreeView::NameNewItem(const std::u16string&) {
    return true;
}

std::u16string W_TreeView::NewItemText() {
    return u"new";
}

// ----- routing

LRESULT W_TreeView::Notify(NMHDR* header) {
    auto* tree = reinterpret_cast<NMTREEVIEWW*>(header);
    auto* display = reinterpret_cast<NMTVDISPINFOW*>(header);
    switch (header->code) {
    case TVN_ENDLABELEDITW:
        EndLabelEdit(display);
        editing_ = 0;
        return 0;
    case TVN_BEGINLABELEDITW: {
        if (BeginLabelEdit(display)) return TRUE;
        if (editing_ != 0) return FALSE;
        HWND edit = reinterpret_cast<HWND>(SendMessageW(tree_, TVM_GETEDITCONTROL, 0, 0));
        if (edit != nullptr) {
            // One character of labelSize_ is kept for the terminator.
            SendMessageW(edit, EM_LIMITTEXT, WPARAM(labelSize_ - 1), 0);
            edit_ = edit;
            // The entry must exist before the procedure is swapped, since editsubclassProc finds
            // its wrapper through it.
            Edits()[edit] = this;
            editPreviousProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&W_TreeView::editsubclassProc)));
        }
        editing_ = 1;
        return FALSE;
    }
    case TVN_DELETEITEMW:
        ItemDeleted(tree);
        return 0;
    case TVN_BEGINRDRAGW:
        BeginRightDrag(tree);
        return 0;
    case TVN_BEGINDRAGW:
        BeginDrag(tree);
        return 0;
    case TVN_ITEMEXPANDEDW:
        ItemExpanded(tree);
        return 0;
    case TVN_ITEMEXPANDINGW:
        return ItemExpanding(tree) ? TRUE : FALSE;
    case TVN_SETDISPINFOW:
        SetDispInfo(display);
        return 0;
    case TVN_GETDISPINFOW:
        GetDispInfo(display);
        return 0;
    case TVN_SELCHANGEDW:
        SelChanged(tree);
        return 0;
    case TVN_SELCHANGINGW:
        return SelChanging(tree) ? TRUE : FALSE;
    case TVN_KEYDOWN:
        KeyDown(reinterpret_cast<NMTVKEYDOWN*>(header));
        return 0;
    default:
        return 0;
    }
}

void W_TreeView::StartEdit(HTREEITEM item) {
    // The control must have the focus before it accepts TVM_EDITLABELW.
    SetFocus(tree_);
    SendMessageW(tree_, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item));
}

void W_TreeView::DragMove(POINT at) {
    const bool copy = CtrlHeld();
    dragState_ = copy ? kDragCopying : kDragMoving;
    SetCursor(LoadCursorW(module_, MAKEINTRESOURCEW(copy ? kCopyCursorId : kMoveCursorId)));
    // The hit test takes the point less topOffset_: with an offset of 20, y 50 is tested as 30.
    // The drag image below uses the point unshifted.
    HTREEITEM target = HitTest(tree_, POINT{at.x, at.y - topOffset_});
    if (target != nullptr && target != dragged_ && CanDropOn(target)) {
        // Keeping both visible neighbours of the target in view scrolls the tree as the pointer
        // nears its upper or lower edge.
        for (UINT relation : {TVGN_NEXTVISIBLE, TVGN_PREVIOUSVISIBLE})
            if (HTREEITEM near = NextItem(tree_, relation, target))
                SendMessageW(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(near));
        // The drag image is hidden while the highlight is repainted; otherwise its saved
        // background would leave traces on the tree.
        ImageList_DragShowNolock(FALSE);
        SelectItem(tree_, TVGN_DROPHILITE, target);
        ImageList_DragShowNolock(TRUE);
    }
    ImageList_DragMove(at.x, at.y);
}

void W_TreeView::CancelDrag() {
    ImageList_DragLeave(tree_);
    ImageList_EndDrag();
    SelectItem(tree_, TVGN_DROPHILITE, nullptr);
    ReleaseCapture();
    SetCursor(savedCursor_);
    // dragged_ is left as it is, because Drop calls this first and still needs the item.
    dragState_ = kDragNone;
}

void W_TreeView::Drop(POINT at) {
    const bool copy = CtrlHeld();
    CancelDrag();
    // The target is null when the drop hits no item, and CanDropOn is not asked again, so CopyNode
    // and MoveNode must judge the target themselves. Moving an item onto itself does nothing,
    // without a beep; copying onto itself is passed on.
    HTREEITEM target = HitTest(tree_, POINT{at.x, at.y - topOffset_});
    if (copy) {
        if (!CopyNode(dragged_, target)) Beep();
    } else if (target != dragged_ && !MoveNode(dragged_, target)) {
        Beep();
    }
    dragged_ = nullptr;
}

void W_TreeView::DeleteCurrent() {
    if (!DeleteNode()) Beep();
}

// ----- the subclass procedures

LRESULT CALLBACK W_TreeView::LFBTreeViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    W_TreeView* self = Of(hwnd);
    if (self == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // The casts to short keep the sign: under capture a pointer left of the control gives 0xFFFB,
    // which must read as -5 and not 65531.
    const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
    switch (msg) {
    case WM_KEYDOWN: {
        // The control's own keyboard handling does not run: no type-ahead, no expansion by
        // Left and Right. Keys other than these reach the key operation.
        const UINT relation = wParam == VK_UP ? TVGN_PREVIOUSVISIBLE : TVGN_NEXTVISIBLE;
        switch (wParam) {
        case VK_UP:
        case VK_DOWN:
            // At either end of the visible items there is no next one, and the selection stays.
            if (HTREEITEM next = NextItem(hwnd, relation, NextItem(hwnd, TVGN_CARET, nullptr)))
                SelectItem(hwnd, TVGN_CARET, next);
            break;
        case VK_DELETE:
            self->DeleteCurrent();
            break;
        case VK_F2:
            self->StartEdit(self->current_);
            break;
        case VK_F5:
            self->Refresh();
            break;
        default: {
            // The notification is built here and handed straight to KeyDown; the parent window is
            // not told of the key.
            NMTVKEYDOWN key{{hwnd, UINT_PTR(GetDlgCtrlID(hwnd)), TVN_KEYDOWN}, WORD(wParam), 0};
            self->KeyDown(&key);
            break;
        }
        }
        return 0;
    }
    case WM_KILLFOCUS:
        return 0;
    case WM_MOUSEMOVE:
        if (self->dragState_ == kDragNone) break;
        self->DragMove(at);
        return 0;
    case WM_LBUTTONUP:
        if (self->dragState_ == kDragNone) break;
        self->Drop(at);
        return 0;
    case WM_LBUTTONDBLCLK:
        // The control does not see the double click, so its own expand or collapse does not
        // compete with Activate.
        self->Activate(true);
        return 0;
    case WM_RBUTTONDOWN:
        self->RightClick(at);
        return 0;
    case WM_NCDESTROY: {
        // The old procedure is kept in a local and put back first, so that it handles this last
        // message and the destructor does not install it again. The wrapper must come from new,
        // and nothing may touch it after the delete.
        WNDPROC previous = self->previousProc_;
        self->previousProc_ = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        const LRESULT result = CallWindowProcW(previous, hwnd, msg, wParam, lParam);
        delete self;
        return result;
    }
    default:
        break;
    }
    return CallWindowProcW(self->previousProc_, hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK W_TreeView::editsubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto found = Edits().find(hwnd);
    if (found == Edits().end()) return DefWindowProcW(hwnd, msg, wParam, lParam);
    W_TreeView* self = found->second;
    // Without this a dialog would take Enter and Escape for its default and cancel buttons before
    // the edit control saw them.
    if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
    if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        // TRUE cancels, so Escape reaches EndLabelEdit with null text, while Enter delivers what
        // was typed.
        SendMessageW(self->tree_, TVM_ENDEDITLABELNOW, wParam == VK_ESCAPE ? TRUE : FALSE, 0);
        return 0;
    }
    return CallWindowProcW(self->editPreviousProc_, hwnd, msg, wParam, lParam);
}
