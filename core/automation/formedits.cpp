#include "core/automation/formedits.h"

#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/domnode.h"

namespace {

IXMLDOMNodePtr ChildAt(IXMLDOMNode* parent, LONG index) {
    IXMLDOMNodeListPtr children;
    IXMLDOMNodePtr child;
    if (parent != nullptr && index >= 0 && XmlCall(parent, parent->get_childNodes(&children)) &&
        children)
        XmlCall(children, children->get_item(index, &child));
    return child;
}

LONG ChildIndex(IXMLDOMNode* node) {
    LONG index = 0;
    for (IXMLDOMNodePtr at = node; at; ++index) {
        IXMLDOMNodePtr previous;
        XmlCall(at, at->get_previousSibling(&previous));
        if (!previous) break;
        at = previous;
    }
    return index;
}

IXMLDOMNodePtr SelectByPath(DOC* doc, const STRHANDLE& path) {
    if (!doc->dom || path.IsEmpty()) return nullptr;
    return SelectSingle(doc->dom, path.Text());
}

// The node of a stored XML text, parsed with the document's prefixes; null when it does
// not parse.
IXMLDOMNodePtr ParseNode(DOC* doc, const _bstr_t& xml) {
    IXMLDOMDocumentFragmentPtr fragment = ParseFragment(doc, xml);
    IXMLDOMNodePtr node;
    if (fragment) XmlCall(fragment, fragment->get_firstChild(&node));
    return node;
}

// One child of the element at a path, by its place among the children: put in (Do of
// an insertion, Undo of a removal) or taken out. Places count every child node, so
// records of the same element taken before and after stay exact.
class UndoChildNode : public DOC::UndoAction {
public:
    // Insertion: the node's XML goes in as the parent's last child.
    UndoChildNode(DOC* doc, IXMLDOMNode* parent, IXMLDOMNode* node)
        : UndoAction(doc), parentPath_(GetNodeXPath(parent)), xml_(NodeXml(node).c_str()),
          inserts_(true) {}
    // Removal of the node.
    UndoChildNode(DOC* doc, IXMLDOMNode* node)
        : UndoAction(doc), parentPath_(GetNodeXPath(ParentNode(node))), xml_(NodeXml(node).c_str()),
          index_(ChildIndex(node)), inserts_(false) {}

    bool Do(DOC* doc) override { return inserts_ ? Insert(doc) : Remove(doc); }
    bool Undo(DOC* doc) override { return inserts_ ? Remove(doc) : Insert(doc); }
    bool Dump() override {
        return DumpRecord(u"\nUndoChildNode " + std::u16string(parentPath_.Text()) + u" " +
                          DecimalText(index_));
    }

private:
    bool Insert(DOC* doc) {
        IXMLDOMNodePtr parent = SelectByPath(doc, parentPath_);
        IXMLDOMNodePtr node = ParseNode(doc, xml_);
        if (!parent || !node) return false;
        IXMLDOMNodePtr before = inserts_ ? nullptr : ChildAt(parent, index_);
        if (!InsertNodeBefore(parent, node, before)) return false;
        if (inserts_) {
            IXMLDOMNodePtr last;
            XmlCall(parent, parent->get_lastChild(&last));
            index_ = ChildIndex(last);
        }
        return true;
    }
    bool Remove(DOC* doc) {
        IXMLDOMNodePtr node = ChildAt(SelectByPath(doc, parentPath_), index_);
        return node && RemoveDomNode(node);
    }

    STRHANDLE parentPath_;
    _bstr_t xml_;
    LONG index_ = -1;
    bool inserts_;
};

bool Record(DOC* doc, DOC::UndoAction* record) {
    UndoGroupScope scope(doc, "SetAttrUs", false);
    return doc->RecordUndo(record);
}

} // namespace

bool RecordSetAttribute(DOC* doc, IXMLDOMNode* element, const WCHAR* name,
                        const std::u16string& value) {
    if (doc == nullptr || element == nullptr || name == nullptr) return false;
    const _variant_t text = value.empty() ? _variant_t() : _variant_t(value.c_str());
    return Record(doc, new UndoSetAttribute(doc, GetNodeXPath(element), name, text, element));
}

bool RecordRemoveAttribute(DOC* doc, IXMLDOMNode* element, const WCHAR* name) {
    return RecordSetAttribute(doc, element, name, u"");
}

IXMLDOMNodePtr RecordAppendChild(DOC* doc, IXMLDOMNode* parent, IXMLDOMNode* node) {
    if (doc == nullptr || parent == nullptr || node == nullptr) return nullptr;
    if (!Record(doc, new UndoChildNode(doc, parent, node))) return nullptr;
    IXMLDOMNodePtr last;
    XmlCall(parent, parent->get_lastChild(&last));
    return last;
}

bool RecordRemoveChild(DOC* doc, IXMLDOMNode* node) {
    if (doc == nullptr || node == nullptr || !ParentNode(node)) return false;
    return Record(doc, new UndoChildNode(doc, node));
}

bool RecordReplaceChildren(DOC* doc, IXMLDOMNode* element, IXMLDOMNode* content) {
    std::u16string xml = u"<content>";
    if (content != nullptr)
        for (const IXMLDOMNodePtr& child : SelectAll(content, u"node()"))
            xml += NodeXml(child);
    return RecordReplaceChildrenXml(doc, element, xml + u"</content>");
}

bool RecordReplaceChildrenXml(DOC* doc, IXMLDOMNode* element, const std::u16string& xml) {
    if (doc == nullptr || element == nullptr) return false;
    std::u16string old = u"<content>";
    for (const IXMLDOMNodePtr& child : SelectAll(element, u"node()"))
        old += NodeXml(child);
    if (old + u"</content>" == xml) return false; // nothing changes
    return Record(doc, new UndoSetElementContent(doc, GetNodeXPath(element).Text(), xml.c_str()));
}

bool IsInDocument(DOC* doc, IXMLDOMNode* node) {
    if (doc == nullptr || node == nullptr || !doc->dom) return false;
    IXMLDOMNodePtr at = node;
    for (;;) {
        IXMLDOMNodePtr parent = ParentNode(at);
        if (!parent) return NodeType(at) == NODE_DOCUMENT && SameNode(at, doc->dom);
        at = parent;
    }
}
