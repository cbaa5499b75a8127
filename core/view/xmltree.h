// The XML tree beside the pages: the document's elements as a tree-view control, built
// lazily (children appear on expansion and go on collapse), with icons by kind. Selecting
// a node selects it in the document; double click, Enter and right click reach the host as
// document events with the node's XPath; document changes are queued and folded into the
// tree at the next view update. The tree never changes the document.
#pragma once

#include "core/view/treeview.h"
#include "platform/msxml.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class DOC;

// Icons of the tree (16 x 16, in the core's resources).
constexpr int kTreeIconElementWithElements = 119;
constexpr int kTreeIconElement = 120;
constexpr int kTreeIconRoot = 121;
constexpr int kTreeIconAttribute = 122;

// One shown node: its item, the node and the flag word.
struct TreeNodeRecord {
    static constexpr DWORD kChanged = 1;
    static constexpr DWORD kRoot = 2;
    static constexpr DWORD kHasChildren = 4;
    HTREEITEM item = nullptr;
    IXMLDOMNodePtr node;
    DWORD flags = 0;
    uint32_t id = 0;
};

class XMLTREEVIEW : public W_TreeView {
public:
    // The working attribute that names a shown element's record.
    static constexpr const WCHAR* kRecordAttribute = u"vti";
    static constexpr int kLabelSize = 500;

    XMLTREEVIEW(HINSTANCE module, DOC* doc);
    ~XMLTREEVIEW() override;

    bool RenameNode(const std::u16string& text) override;
    void Activate(bool doubleClick) override;
    bool RightClick(POINT at) override;
    bool ItemExpanding(NMTREEVIEWW* info) override;
    void ItemExpanded(NMTREEVIEWW* info) override;
    void GetDispInfo(NMTVDISPINFOW* info) override;
    void ItemDeleted(NMTREEVIEWW* info) override;
    HIMAGELIST CreateImageList() override;
    bool DeleteNode() override;
    void AfterSelChange() override;
    bool NameNewItem(const std::u16string& text) override;
    std::u16string NewItemText() override;

    // Creates the control in the parent and shows the root element expanded.
    HWND Create(HWND parent);
    // The record that the node's working attribute names, when this tree made it for
    // that very node; null otherwise.
    TreeNodeRecord* RecordOfNode(IXMLDOMNode* node) const;
    TreeNodeRecord* RecordOfItem(HTREEITEM item) const;
    TreeNodeRecord* Record(uint32_t id) const;
    // Queues a changed node's record for the next refresh.
    void MarkChanged(IXMLDOMNode* node);
    // Folds the queued changes into the items, then selects the current mode's node.
    void RefreshFromQueue();
    size_t RecordCount() const { return records_.size(); }
    DOC* Document() const { return doc_; }

private:
    TreeNodeRecord* MakeRecord(IXMLDOMNode* node);
    HTREEITEM InsertItem(IXMLDOMNode* node, HTREEITEM parent, HTREEITEM after);
    void RemoveChildItems(HTREEITEM item);
    void FillChildren(TreeNodeRecord* record);
    void FireNodeEvent(DISPID id);
    void RefreshRecord(TreeNodeRecord* record);

    int rootImage_ = 0, elementsImage_ = 1, elementImage_ = 2, attributeImage_ = 3;
    DOC* doc_ = nullptr;
    DWORD word_ = 0;
    // The refresh queue: ids of records (a record gone meanwhile is passed over).
    std::vector<uint32_t> queue_;
    std::unordered_map<uint32_t, std::unique_ptr<TreeNodeRecord>> records_;
    uint32_t nextId_ = 1;
};

// Creates the document's tree in the parent (a third of its width, its full height);
// answers the control.
HWND AttachXmlTreeView(HWND parent, DOC* doc);
// A notification of the frame's children: a tree-view control's goes to its tree.
LRESULT XmlTreeNotify(NMHDR* header);
// A node changed: its record (when the tree shows it) is refreshed at the next view update.
void XmlTreeMarkChanged(HWND tree, IXMLDOMNode* node);
// The view update's refresh of the document's tree.
void XmlTreeRefresh(DOC* doc);
// The absolute XPath of the node of the current item of the document's tree; empty
// without one.
std::u16string XmlTreeSelectedXPath(DOC* doc);

// The current interaction mode's node, which the tree selects at each refresh. Plain:
// none. Replaceable; answers the previous source.
using TreeCurrentNodeSource = IXMLDOMNodePtr (*)(DOC*);
TreeCurrentNodeSource SetTreeCurrentNodeSource(TreeCurrentNodeSource source);
