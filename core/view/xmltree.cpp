/*
 * Shows the elements of a document's DOM in a tree view control. An item stores only the id of a
 * record, and the node carries the same id in a working attribute, so the record can be reached
 * from either side. Child items are made when an element is expanded and dropped when it
 * collapses, while text, images and the expand button are read from the node on request. Changed
 * nodes are queued by id until XmlTreeRefresh, called near the end of DOC::UpdateView, brings
 * their items up to date and selects the current node's item.
 */
#include "core/view/xmltree.h"

#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/uitext.h"
#include "core/layout/paintctx.h"

#include <algorithm>
#include <string>

namespace {

// Event kind codes of a tree node.
constexpr int kKindNode = 34;
constexpr int kKindNodeWithChildren = 35;
constexpr int kKindRoot = 36;

constexpr int kItemTextLimit = 256;

// A null node gives a null child, so a loop over the children of nothing ends at once.
IXMLDOMNodePtr FirstChild(IXMLDOMNode* node) {
    IXMLDOMNodePtr child;
    if (node != nullptr) XmlCall(node, node->get_firstChild(&child));
    return child;
}

IXMLDOMNodePtr NextSibling(IXMLDOMNode* node) {
    IXMLDOMNodePtr next;
    if (node != nullptr) XmlCall(node, node->get_nextSibling(&next));
    return next;
}

// Text, comments and other node types do not count, in line with FillChildren, which makes items
// for elements only.
bool HasElementChild(IXMLDOMNode* node) {
    for (IXMLDOMNodePtr c = FirstChild(node); c; c = NextSibling(c))
        if (NodeType(c) == NODE_ELEMENT) return true;
    return false;
}

// The node's attributes, the editor's working attributes (the tree's own among them) not
// counted: they are no content of the form.
LONG AttributeCount(IXMLDOMNode* node) {
    LONG count = 0;
    if (node == nullptr || NodeType(node) != NODE_ELEMENT) return 0;
    ForEachAttribute(node, [&count](std::u16string_view name, std::u16string_view) {
        if (!IsEditorAttribute(std::u16string(name).c_str())) ++count;
        return true;
    });
    return count;
}

// Decides the expand button and the event kind. Without a child element it takes a third counted
// attribute: two give false, three give true.
bool ShowsChildren(IXMLDOMNode* node) {
    return HasElementChild(node) || AttributeCount(node) > 2;
}

// The id a node's working attribute holds; 0 for none or anything that is no id.
uint32_t RecordIdOf(IXMLDOMNode* node) {
    if (node == nullptr || NodeType(node) != NODE_ELEMENT) return 0;
    bool present = false;
    const std::u16string text = AttributeText(node, XMLTREEVIEW::kRecordAttribute, &present);
    // Nine digits at most keep the sum below within 32 bits: 999999999 is the largest result. The
    // text 12 is read as 1, then 1 * 10 + 2 = 12.
    if (!present || text.empty() || text.size() > 9) return 0;
    uint32_t id = 0;
    for (char16_t ch : text) {
        if (ch < u'0' || ch > u'9') return 0;
        id = id * 10 + uint32_t(ch - u'0');
    }
    return id;
}

// Id 0 takes the attribute away. A node that is no element cannot hold one and is left alone.
void SetRecordId(IXMLDOMNode* node, uint32_t id) {
    IXMLDOMElementPtr element(node);
    if (!element) return;
    if (id != 0)
        XmlCall(element, element->setAttribute(_bstr_t(XMLTREEVIEW::kRecordAttribute),
                                               _variant_t(DecimalText(LONG(id)).c_str())));
    else
        XmlCall(element, element->removeAttribute(_bstr_t(XMLTREEVIEW::kRecordAttribute)));
}

std::u16string ItemText(IXMLDOMNode* node) {
    switch (NodeType(node)) {
    case NODE_ELEMENT:
        return u"<" + NodeName(node) + u">";
    case NODE_ATTRIBUTE:
        return NodeName(node);
    default:
        return NodeText(node);
    }
}

// Null until a source is installed; RefreshFromQueue then falls back to NoCurrentNode, and the
// selection stays as it is.
TreeCurrentNodeSource& CurrentNodeSource() {
    static TreeCurrentNodeSource source = nullptr;
    return source;
}

IXMLDOMNodePtr NoCurrentNode(DOC*) {
    return nullptr;
}

// The cast gives null for a W_TreeView of another kind, so callers need only the null test.
XMLTREEVIEW* TreeOf(HWND control) {
    return dynamic_cast<XMLTREEVIEW*>(W_TreeView::Of(control));
}

// The document is checked for being alive before its treeWindow is read.
XMLTREEVIEW* TreeOf(DOC* doc) {
    return DOC::IsAlive(doc) ? TreeOf(doc->treeWindow) : nullptr;
}

} // namespace

XMLTREEVIEW::XMLTREEVIEW(HINSTANCE module, DOC* doc) : W_TreeView(module, kLabelSize), doc_(doc) {}

// The items go with the control; the records left (a tree destroyed with its items still
// shown) take their working attributes with them.
XMLTREEVIEW::~XMLTREEVIEW() {
    for (auto& [id, record] : records_)
        if (RecordIdOf(record->node) == id) SetRecordId(record->node, 0);
}

HWND XMLTREEVIEW::Create(HWND parent) {
    // The tree takes the left third of the parent's client area at full height: 900 pixels of
    // width give 300.
    RECT client{};
    GetClientRect(parent, &client);
    HWND control =
        CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES,
                        0, 0, (client.right - client.left) / 3, client.bottom - client.top, parent,
                        nullptr, module_, nullptr);
    if (control == nullptr) return nullptr;
    images_ = CreateImageList();
    if (images_ != nullptr)
        SendMessageW(control, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images_));
    // InsertItem sends its messages to tree_, not to the local handle, so the control has to be
    // bound before the root item goes in.
    Bind(control);
    IXMLDOMElementPtr root = doc_ != nullptr && doc_->dom ? DocumentElement(doc_->dom) : nullptr;
    if (root) {
        HTREEITEM item = InsertItem(root, TVI_ROOT, TVI_LAST);
        if (item != nullptr)
            SendMessageW(control, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    }
    return control;
}

// ----- records

TreeNodeRecord* XMLTREEVIEW::Record(uint32_t id) const {
    // Id 0, the answer of RecordIdOf for an unmarked node, finds nothing, because MakeRecord never
    // hands it out.
    auto found = records_.find(id);
    return found != records_.end() ? found->second.get() : nullptr;
}

TreeNodeRecord* XMLTREEVIEW::RecordOfItem(HTREEITEM item) const {
    if (item == nullptr) return nullptr;
    TVITEMW asked{};
    asked.mask = TVIF_PARAM | TVIF_HANDLE;
    asked.hItem = item;
    if (!SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&asked))) return nullptr;
    return Record(uint32_t(asked.lParam));
}

// The id alone is no proof: a cloned element carries its original's attributes, this one included.
// The node itself must therefore match the one in the record.
TreeNodeRecord* XMLTREEVIEW::RecordOfNode(IXMLDOMNode* node) const {
    TreeNodeRecord* record = Record(RecordIdOf(node));
    return record != nullptr && SameNode(record->node, node) ? record : nullptr;
}

TreeNodeRecord* XMLTREEVIEW::MakeRecord(IXMLDOMNode* node) {
    auto record = std::make_unique<TreeNodeRecord>();
    record->node = node;
    // Skips 0 and ids still in use, so a counter that has wrapped round cannot replace a live
    // record.
    while (nextId_ == 0 || records_.count(nextId_) != 0)
        ++nextId_;
    record->id = nextId_++;
    TreeNodeRecord* made = record.get();
    records_[made->id] = std::move(record);
    if (ShowsChildren(node)) made->flags |= TreeNodeRecord::kHasChildren;
    SetRecordId(node, made->id);
    return made;
}

HTREEITEM XMLTREEVIEW::InsertItem(IXMLDOMNode* node, HTREEITEM parent, HTREEITEM after) {
    // The record comes first because the item's lParam needs its id. Item and record hold on to
    // each other: the item by id, the record by handle.
    TreeNodeRecord* record = MakeRecord(node);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
    // With the callback values the control keeps no text, image or child flag of its own and asks
    // GetDispInfo instead, so a changed node needs only a repaint to show its new state.
    insert.item.pszText = LPSTR_TEXTCALLBACKW;
    insert.item.cchTextMax = kItemTextLimit;
    insert.item.iImage = I_IMAGECALLBACK;
    insert.item.iSelectedImage = I_IMAGECALLBACK;
    insert.item.cChildren = I_CHILDRENCALLBACK;
    insert.item.lParam = LPARAM(record->id);
    record->item = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    // A failed insertion undoes MakeRecord: the attribute leaves the node and the record is
    // dropped, so that no record stays without an item.
    if (record->item == nullptr) {
        SetRecordId(node, 0);
        records_.erase(record->id);
        return nullptr;
    }
    return record->item;
}

// Asks for the first child each time, since the handle just deleted can no longer lead to its
// sibling. ItemDeleted drops the record that belongs to a deleted item.
void XMLTREEVIEW::RemoveChildItems(HTREEITEM item) {
    while (HTREEITEM child = reinterpret_cast<HTREEITEM>(
               SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))))
        SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
}

void XMLTREEVIEW::FillChildren(TreeNodeRecord* record) {
    // Items left from an earlier expansion go first, otherwise every child would appear twice.
    RemoveChildItems(record->item);
    IXMLDOMNodePtr node = record->node;
    HTREEITEM parent = record->item;
    for (IXMLDOMNodePtr c = FirstChild(node); c; c = NextSibling(c))
        if (NodeType(c) == NODE_ELEMENT) InsertItem(c, parent, TVI_LAST);
}

// ----- the operations

bool XMLTREEVIEW::RenameNode(const std::u16string&) {
    return false;
}

void XMLTREEVIEW::FireNodeEvent(DISPID id) {
    TreeNodeRecord* record = RecordOfItem(current_);
    if (record == nullptr || !DOC::IsAlive(doc_)) return;
    int kind = kKindNode;
    // The root is tested before the children, so a root with children reports 36 and not 35. Both
    // flags are those GetDispInfo last set, apart from the child flag's first value from
    // MakeRecord.
    if (record->flags & TreeNodeRecord::kRoot)
        kind = kKindRoot;
    else if (record->flags & TreeNodeRecord::kHasChildren)
        kind = kKindNodeWithChildren;
    const STRHANDLE path = GetNodeXPath(record->node);
    doc_->FireEventTyped(id, kind, path.Text() != nullptr ? path.Text() : u"");
}

void XMLTREEVIEW::Activate(bool doubleClick) {
    FireNodeEvent(doubleClick ? kEventMouseLeftDoubleClick : kEventKeyReturn);
}

bool XMLTREEVIEW::RightClick(POINT at) {
    TVHITTESTINFO hit{at, 0, nullptr};
    SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // The item under the pointer is selected before the event is sent, so that the event speaks of
    // the clicked node. A click beside the items leaves the selection alone and reports the node
    // selected before.
    if (hit.hItem != nullptr && (hit.flags & TVHT_ONITEM) != 0)
        SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hit.hItem));
    FireNodeEvent(kEventMouseRightDown);
    return current_ != nullptr;
}

bool XMLTREEVIEW::ItemExpanding(NMTREEVIEWW* info) {
    TreeNodeRecord* record = Record(uint32_t(info->itemNew.lParam));
    if (record == nullptr) return false;
    // A plain collapse does nothing here; ItemExpanded turns it into one with the reset bit, and
    // that one removes the children. An expansion always reads them anew from the DOM.
    if (info->action & TVE_COLLAPSERESET) {
        RemoveChildItems(record->item);
    } else if ((info->action & TVE_EXPAND) != 0) {
        FillChildren(record);
    }
    return false;
}

// A collapsed element forgets its children (and that it was expanded): the next
// expansion reads them from the DOM.
void XMLTREEVIEW::ItemExpanded(NMTREEVIEWW* info) {
    // The request sent below carries the reset bit, so if it comes back as a notification it stops
    // here instead of sending itself again.
    if ((info->action & TVE_COLLAPSE) == 0 || (info->action & TVE_COLLAPSERESET) != 0) return;
    if (TreeNodeRecord* record = Record(uint32_t(info->itemNew.lParam)))
        SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET,
                     reinterpret_cast<LPARAM>(record->item));
}

void XMLTREEVIEW::GetDispInfo(NMTVDISPINFOW* info) {
    TreeNodeRecord* record = Record(uint32_t(info->item.lParam));
    if (record == nullptr) return;
    IXMLDOMNode* node = record->node;
    TVITEMW& item = info->item;
    if ((item.mask & TVIF_TEXT) && item.pszText != nullptr && item.cchTextMax > 0) {
        const std::u16string text = ItemText(node);
        // One place is kept for the terminating null: a buffer of 256 takes at most 255
        // characters, and longer text is cut.
        const size_t n = std::min(text.size(), size_t(item.cchTextMax - 1));
        std::copy_n(text.data(), n, item.pszText);
        item.pszText[n] = 0;
    }
    if (item.mask & TVIF_CHILDREN) {
        const bool children = ShowsChildren(node);
        // The flag is brought up to date along with the button, so FireNodeEvent reports the kind
        // that the tree shows.
        record->flags = children ? record->flags | TreeNodeRecord::kHasChildren
                                 : record->flags & ~TreeNodeRecord::kHasChildren;
        item.cChildren = children ? 1 : 0;
    }
    if (item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) {
        int image = elementImage_;
        IXMLDOMNodePtr parent = ParentNode(node);
        if (NodeType(node) == NODE_ATTRIBUTE) {
            image = attributeImage_;
        } else if (!parent || !ParentNode(parent)) {
            image = rootImage_;
            record->flags |= TreeNodeRecord::kRoot;
        } else if (HasElementChild(node)) {
            image = elementsImage_;
        }
        item.iImage = image;
        item.iSelectedImage = image;
    }
}

void XMLTREEVIEW::ItemDeleted(NMTREEVIEWW* info) {
    // A deletion describes the item in itemOld; itemNew is not filled.
    const uint32_t id = uint32_t(info->itemOld.lParam);
    TreeNodeRecord* record = Record(id);
    if (record == nullptr) return;
    // The attribute goes only while it still names this record. If the node moved and was given an
    // item under its new parent, it already carries the newer id, which must stay.
    if (RecordIdOf(record->node) == id) SetRecordId(record->node, 0);
    // Cleared before the record is erased, so that later events do not ask the control about a
    // deleted item.
    if (current_ == record->item) current_ = nullptr;
    records_.erase(id);
}

HIMAGELIST XMLTREEVIEW::CreateImageList() {
    HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR32, 4, 0);
    if (list == nullptr) return nullptr;
    // Slots and icon ids are paired by position, so both arrays must keep the same order.
    int* slots[4] = {&rootImage_, &elementsImage_, &elementImage_, &attributeImage_};
    const int ids[4] = {kTreeIconRoot, kTreeIconElementWithElements, kTreeIconElement,
                        kTreeIconAttribute};
    for (int i = 0; i < 4; ++i) {
        auto icon = static_cast<HICON>(
            LoadImageW(CoreModule(), MAKEINTRESOURCEW(ids[i]), IMAGE_ICON, 16, 16, 0));
        *slots[i] = icon != nullptr ? ImageList_AddIcon(list, icon) : -1;
        // The image list keeps its own copy of the icon, so the loaded one can go. An icon that
        // failed to load leaves -1 in its slot.
        if (icon != nullptr) DestroyIcon(icon);
    }
    return list;
}

bool XMLTREEVIEW::DeleteNode() {
    // The DOM and the items stay untouched here; only the option is set.
    options_.Set(kRefreshWanted, true);
    return false;
}

// Carries a selection in the tree over to the document, with the node's XPath as the link.
// Attributes are left out, as the document selects elements.
void XMLTREEVIEW::AfterSelChange() {
    TreeNodeRecord* record = RecordOfItem(current_);
    if (record == nullptr || !DOC::IsAlive(doc_) || NodeType(record->node) == NODE_ATTRIBUTE)
        return;
    const STRHANDLE path = GetNodeXPath(record->node);
    if (path.Text() != nullptr) EditServices().selectElements(doc_, path.Text());
}

bool XMLTREEVIEW::NameNewItem(const std::u16string&) {
    return false;
}

std::u16string XMLTREEVIEW::NewItemText() {
    return GetUIString("LHCS_NEWTREEELEMENT");
}

// ----- changes

void XMLTREEVIEW::MarkChanged(IXMLDOMNode* node) {
    TreeNodeRecord* record = RecordOfNode(node);
    if (record == nullptr) return;
    // The flag keeps a node from being queued twice between two refreshes. Ids are queued, not
    // pointers, because a record may be gone by the time the queue is worked off. A node without a
    // record is ignored.
    if ((record->flags & TreeNodeRecord::kChanged) == 0) queue_.push_back(record->id);
    record->flags |= TreeNodeRecord::kChanged;
}

// The items of a changed node follow its children: none left removes them all, otherwise
// an item whose node moved elsewhere goes.
void XMLTREEVIEW::RefreshRecord(TreeNodeRecord* record) {
    // Cleared first, so that a change from here on can queue the record again. The steps below
    // only remove items; a child added to the DOM gets its item when FillChildren next runs.
    record->flags &= ~TreeNodeRecord::kChanged;
    if (!FirstChild(record->node)) {
        RemoveChildItems(record->item);
        return;
    }
    auto childOf = [this](HTREEITEM item, UINT relation) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree_, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
    };
    HTREEITEM child = childOf(record->item, TVGN_CHILD);
    while (child != nullptr) {
        TreeNodeRecord* shown = RecordOfItem(child);
        IXMLDOMNodePtr parent = shown != nullptr ? ParentNode(shown->node) : nullptr;
        if (shown != nullptr && SameNode(parent, record->node)) {
            child = childOf(child, TVGN_NEXT);
            continue;
        }
        // The neighbour must be fetched before the deletion makes the handle invalid. With items
        // A, B, C and B moved away, previous is A, and after the deletion A's next is C. Without a
        // previous item the walk resumes at the parent's new first child.
        HTREEITEM previous = childOf(child, TVGN_PREVIOUS);
        SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
        child =
            previous != nullptr ? childOf(previous, TVGN_NEXT) : childOf(record->item, TVGN_CHILD);
    }
}

void XMLTREEVIEW::RefreshFromQueue() {
    if (!queue_.empty()) {
        // The queue is emptied before the work starts, so a node marked during the refresh waits
        // in the new queue and does not disturb this loop.
        const std::vector<uint32_t> queued = std::move(queue_);
        queue_.clear();
        for (uint32_t id : queued)
            if (TreeNodeRecord* record = Record(id)) RefreshRecord(record);
        RedrawWindow(tree_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    // This part runs even with an empty queue: the selection follows the current node on each
    // refresh. A node without an item ends it, with no event sent.
    TreeCurrentNodeSource source = CurrentNodeSource() ? CurrentNodeSource() : NoCurrentNode;
    IXMLDOMNodePtr node = DOC::IsAlive(doc_) ? source(doc_) : nullptr;
    TreeNodeRecord* record = node ? RecordOfNode(node) : nullptr;
    if (record == nullptr) return;
    SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(record->item));
    // A record was found only because the document was alive above. The pending argument is read
    // here but not reset.
    doc_->FireEvent(kEventUpdateDialog, _variant_t(doc_->pendingEventArgument));
}

// ----- entry points

HWND AttachXmlTreeView(HWND parent, DOC* doc) {
    auto* tree = new XMLTREEVIEW(CoreModule(), doc);
    HWND control = tree->Create(parent);
    // Without a control nothing else refers to the object, so it is freed here. On success only
    // the window handle is returned, and later calls find the object through W_TreeView::Of.
    if (control == nullptr) delete tree;
    return control;
}

LRESULT XmlTreeNotify(NMHDR* header) {
    if (header == nullptr || !IsWindow(header->hwndFrom)) return 0;
    WCHAR name[32] = {};
    GetClassNameW(header->hwndFrom, name, 32);
    // Notifications also come from other kinds of control; the class name is compared before the
    // window is looked up as a tree, and others get 0.
    if (std::u16string_view(name) != WC_TREEVIEWW) return 0;
    W_TreeView* tree = W_TreeView::Of(header->hwndFrom);
    return tree != nullptr ? tree->Notify(header) : 0;
}

void XmlTreeMarkChanged(HWND tree, IXMLDOMNode* node) {
    if (XMLTREEVIEW* view = TreeOf(tree)) view->MarkChanged(node);
}

void XmlTreeRefresh(DOC* doc) {
    if (XMLTREEVIEW* view = TreeOf(doc)) view->RefreshFromQueue();
}

// Empty when the document has no tree, no item is current or the node yields no path.
std::u16string XmlTreeSelectedXPath(DOC* doc) {
    XMLTREEVIEW* view = TreeOf(doc);
    TreeNodeRecord* record = view != nullptr ? view->RecordOfItem(view->Current()) : nullptr;
    if (record == nullptr) return {};
    const STRHANDLE path = GetNodeXPath(record->node);
    return path.Text() != nullptr ? std::u16string(path.Text()) : std::u16string();
}

// The previous source is returned so that the caller can put it back; null brings back the
// fallback without a current node.
TreeCurrentNodeSource SetTreeCurrentNodeSource(TreeCurrentNodeSource source) {
    const TreeCurrentNodeSource previous = CurrentNodeSource();
    CurrentNodeSource() = source;
    return previous;
}
