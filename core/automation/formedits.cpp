#include "core/automation/formedits.h"

#include "core/automation/formnodes.h"

#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/domnode.h"

#include <string_view>
#include <utility>
#include <vector>

namespace {

bool IsNamespaceDeclaration(std::u16string_view name) {
    return name == u"xmlns" || name.substr(0, 6) == u"xmlns:";
}

std::vector<std::pair<std::u16string, std::u16string>> OwnAttributes(IXMLDOMNode* node) {
    std::vector<std::pair<std::u16string, std::u16string>> kept;
    for (auto& attribute : NodeAttributes(node))
        if (!IsNamespaceDeclaration(attribute.first)) kept.push_back(std::move(attribute));
    return kept;
}

// The two trees hold the same lists: elements by namespace and local name, their
// attributes other than namespace declarations, and every text, in order. Where a
// prefix is declared does not matter.
bool SameTree(IXMLDOMNode* a, IXMLDOMNode* b) {
    if (a == nullptr || b == nullptr) return a == b;
    const DOMNodeType type = NodeType(a);
    if (type != NodeType(b)) return false;
    if (type != NODE_ELEMENT) return NodeXml(a) == NodeXml(b);
    if (NodeBaseName(a) != NodeBaseName(b) || NodeNamespaceUri(a) != NodeNamespaceUri(b) ||
        OwnAttributes(a) != OwnAttributes(b))
        return false;
    IXMLDOMNodePtr x = FirstChildNode(a), y = FirstChildNode(b);
    for (; x && y; x = NextSiblingNode(x), y = NextSiblingNode(y))
        if (!SameTree(x, y)) return false;
    return !x && !y;
}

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

bool InParams(DOC* doc, IXMLDOMNode* node) {
    if (!doc->formParamsNode) return false;
    for (IXMLDOMNodePtr at = node; at; at = ParentNode(at))
        if (SameNode(at, doc->formParamsNode)) return true;
    return false;
}

// Where a record finds its node again. The form's tree names it by its absolute path; the
// form parameters, which an open form keeps outside its tree, by the positions of the
// node and its ancestors among their siblings below the parameters element.
struct NodePlace {
    bool inParams = false;
    std::u16string path;

    static NodePlace Of(DOC* doc, IXMLDOMNode* node) {
        NodePlace place;
        place.inParams = InParams(doc, node);
        if (!place.inParams) {
            place.path = GetNodeXPath(node).Text();
            return place;
        }
        std::u16string path;
        for (IXMLDOMNodePtr at = node; at && !SameNode(at, doc->formParamsNode);
             at = ParentNode(at))
            path = u"node()[" + DecimalText(ChildIndex(at) + 1) + u"]" +
                   (path.empty() ? u"" : u"/") + path;
        place.path = path.empty() ? u"." : path;
        return place;
    }
    IXMLDOMNodePtr Find(DOC* doc) const {
        if (path.empty()) return nullptr;
        if (inParams) return SelectSingle(doc->formParamsNode, path.c_str());
        return doc->dom ? SelectSingle(doc->dom, path.c_str()) : nullptr;
    }
};

// The node of a stored XML text, parsed with the document's prefixes; null when it does
// not parse.
IXMLDOMNodePtr ParseNode(DOC* doc, const _bstr_t& xml) {
    IXMLDOMDocumentFragmentPtr fragment = ParseFragment(doc, xml);
    IXMLDOMNodePtr node;
    if (fragment) XmlCall(fragment, fragment->get_firstChild(&node));
    return node;
}

std::u16string ChildrenXml(IXMLDOMNode* element) {
    std::u16string xml = u"<content>";
    for (IXMLDOMNodePtr at = FirstChildNode(element); at; at = NextSiblingNode(at))
        xml += NodeXml(at);
    return xml + u"</content>";
}

// One child of an element, by its place among the children: put in (Do of an insertion,
// Undo of a removal) or taken out. Places count every child node, so records of the same
// element taken before and after stay exact.
class UndoChildNode : public DOC::UndoAction {
public:
    // Insertion: the node's XML goes in as the parent's last child.
    UndoChildNode(DOC* doc, IXMLDOMNode* parent, IXMLDOMNode* node)
        : UndoAction(doc), parent_(NodePlace::Of(doc, parent)), xml_(NodeXml(node).c_str()),
          inserts_(true) {}
    // Removal of the node.
    UndoChildNode(DOC* doc, IXMLDOMNode* node)
        : UndoAction(doc), parent_(NodePlace::Of(doc, ParentNode(node))),
          xml_(NodeXml(node).c_str()), index_(ChildIndex(node)), inserts_(false) {}

    bool Do(DOC* doc) override { return inserts_ ? Insert(doc) : Remove(doc); }
    bool Undo(DOC* doc) override { return inserts_ ? Remove(doc) : Insert(doc); }
    bool Dump() override {
        return DumpRecord(u"\nUndoChildNode " + parent_.path + u" " + DecimalText(index_));
    }

private:
    bool Insert(DOC* doc) {
        IXMLDOMNodePtr parent = parent_.Find(doc);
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
        IXMLDOMNodePtr node = ChildAt(parent_.Find(doc), index_);
        return node && RemoveDomNode(node);
    }

    NodePlace parent_;
    _bstr_t xml_;
    LONG index_ = -1;
    bool inserts_;
};

// An attribute of an element of the form parameters set or (empty value) removed.
class UndoParamsAttribute : public DOC::UndoAction {
public:
    UndoParamsAttribute(DOC* doc, IXMLDOMNode* element, const WCHAR* name,
                        const std::u16string& value)
        : UndoAction(doc), element_(NodePlace::Of(doc, element)), name_(name), newValue_(value) {}

    bool Do(DOC* doc) override {
        IXMLDOMElementPtr element = element_.Find(doc);
        if (!element) return false;
        oldValue_ = AttributeText(element, name_.c_str(), &oldPresent_);
        if (newValue_.empty() ? !oldPresent_ : oldPresent_ && oldValue_ == newValue_) return false;
        return Apply(element, !newValue_.empty(), newValue_);
    }
    bool Undo(DOC* doc) override {
        IXMLDOMElementPtr element = element_.Find(doc);
        return element && Apply(element, oldPresent_, oldValue_);
    }
    bool Dump() override {
        return DumpRecord(u"\nUndoParamsAttribute " + element_.path + u" " + name_);
    }

private:
    bool Apply(IXMLDOMElement* element, bool present, const std::u16string& value) {
        if (!present) return XmlCall(element, element->removeAttribute(_bstr_t(name_.c_str())));
        return XmlCall(element,
                       element->setAttribute(_bstr_t(name_.c_str()), _variant_t(value.c_str())));
    }

    NodePlace element_;
    std::u16string name_, newValue_, oldValue_;
    bool oldPresent_ = false;
};

// The children of an element of the form parameters replaced; Do and Undo swap the
// stored children with the element's.
class UndoParamsChildren : public DOC::UndoAction {
public:
    UndoParamsChildren(DOC* doc, IXMLDOMNode* element, const std::u16string& xml)
        : UndoAction(doc), element_(NodePlace::Of(doc, element)), stored_(xml.c_str()) {}

    bool Do(DOC* doc) override { return Swap(doc); }
    bool Undo(DOC* doc) override { return Swap(doc); }
    bool Dump() override { return DumpRecord(u"\nUndoParamsChildren " + element_.path); }

private:
    bool Swap(DOC* doc) {
        IXMLDOMNodePtr element = element_.Find(doc);
        // Parsed before the old children go: content that does not parse changes nothing.
        IXMLDOMNodePtr wrapper = ParseNode(doc, stored_);
        if (!element || !wrapper) return false;
        const _bstr_t old(ChildrenXml(element).c_str());
        for (IXMLDOMNodePtr child = FirstChildNode(element); child; child = FirstChildNode(element))
            if (!RemoveDomNode(child)) return false;
        MoveChildren(wrapper, element);
        stored_ = old;
        return true;
    }

    NodePlace element_;
    _bstr_t stored_;
};

// The element's children and those of the XML text's root hold the same content.
bool SameChildren(DOC* doc, IXMLDOMNode* element, const std::u16string& xml) {
    IXMLDOMNodePtr wrapper = ParseNode(doc, _bstr_t(xml.c_str()));
    if (!wrapper) return false;
    IXMLDOMNodePtr x = FirstChildNode(element), y = FirstChildNode(wrapper);
    for (; x && y; x = NextSiblingNode(x), y = NextSiblingNode(y))
        if (!SameTree(x, y)) return false;
    return !x && !y;
}

// One step named as the user sees such edits named elsewhere (joining a step the caller
// holds open).
bool Record(DOC* doc, DOC::UndoAction* record, const char* description) {
    UndoGroupScope scope(doc, description, false);
    return doc->RecordUndo(record);
}

} // namespace

bool RecordSetAttribute(DOC* doc, IXMLDOMNode* element, const WCHAR* name,
                        const std::u16string& value) {
    if (doc == nullptr || element == nullptr || name == nullptr) return false;
    if (InParams(doc, element))
        return Record(doc, new UndoParamsAttribute(doc, element, name, value), "SetAttrUs");
    const _variant_t text = value.empty() ? _variant_t() : _variant_t(value.c_str());
    return Record(doc, new UndoSetAttribute(doc, GetNodeXPath(element), name, text, element),
                  "SetAttrUs");
}

bool RecordRemoveAttribute(DOC* doc, IXMLDOMNode* element, const WCHAR* name) {
    return RecordSetAttribute(doc, element, name, u"");
}

IXMLDOMNodePtr RecordAppendChild(DOC* doc, IXMLDOMNode* parent, IXMLDOMNode* node) {
    if (doc == nullptr || parent == nullptr || node == nullptr) return nullptr;
    if (!Record(doc, new UndoChildNode(doc, parent, node), "InsertElementundostring"))
        return nullptr;
    IXMLDOMNodePtr last;
    XmlCall(parent, parent->get_lastChild(&last));
    return last;
}

bool RecordRemoveChild(DOC* doc, IXMLDOMNode* node) {
    if (doc == nullptr || node == nullptr || !ParentNode(node)) return false;
    return Record(doc, new UndoChildNode(doc, node), "DeleteUs");
}

bool RecordReplaceChildren(DOC* doc, IXMLDOMNode* element, IXMLDOMNode* content) {
    return RecordReplaceChildrenXml(doc, element,
                                    content != nullptr ? ChildrenXml(content) : u"<content/>");
}

bool RecordReplaceChildrenXml(DOC* doc, IXMLDOMNode* element, const std::u16string& xml) {
    if (doc == nullptr || element == nullptr) return false;
    if (SameChildren(doc, element, xml)) return false; // nothing changes
    if (InParams(doc, element))
        return Record(doc, new UndoParamsChildren(doc, element, xml), "ReplaceElementContentUs");
    return Record(doc, new UndoSetElementContent(doc, GetNodeXPath(element).Text(), xml.c_str()),
                  "ReplaceElementContentUs");
}

bool IsInDocument(DOC* doc, IXMLDOMNode* node) {
    if (doc == nullptr || node == nullptr || !doc->dom) return false;
    for (IXMLDOMNodePtr at = node;;) {
        if (doc->formParamsNode && SameNode(at, doc->formParamsNode)) return true;
        IXMLDOMNodePtr parent = ParentNode(at);
        if (!parent) return SameNode(at, doc->dom);
        at = parent;
    }
}

bool SameContent(IXMLDOMNode* a, IXMLDOMNode* b) {
    return SameTree(a, b);
}
