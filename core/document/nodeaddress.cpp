#include "core/document/nodeaddress.h"

#include "core/document/domread.h"
#include "core/document/selectionns.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/fovocab.h"

#include <string>

namespace {

// Vocabulary codes of the form elements that stay out of the character stream.
constexpr int kFmList = 59;
constexpr int kFmXslParam = 62;

IXMLDOMNodePtr Sibling(IXMLDOMNode* node, bool next) {
    IXMLDOMNodePtr sibling;
    if (node == nullptr) return sibling;
    if (next)
        XmlCall(node, node->get_nextSibling(&sibling));
    else
        XmlCall(node, node->get_previousSibling(&sibling));
    return sibling;
}

IXMLDOMNodePtr Child(IXMLDOMNode* node, bool first) {
    IXMLDOMNodePtr child;
    if (node == nullptr) return child;
    if (first)
        XmlCall(node, node->get_firstChild(&child));
    else
        XmlCall(node, node->get_lastChild(&child));
    return child;
}

template <class Test> IXMLDOMNodePtr WalkSiblings(IXMLDOMNodePtr at, bool next, Test test) {
    while (at && !test(at.GetInterfacePtr()))
        at = Sibling(at, next);
    return at;
}

bool IsText(IXMLDOMNode* node) {
    return NodeType(node) == NODE_TEXT;
}

// The prefixes that queries on the node's document may use.
NamespaceDeclarations SelectionPrefixesOf(IXMLDOMNode* node) {
    IXMLDOMDocumentPtr owner;
    if (!XmlCall(node, node->get_ownerDocument(&owner)) || !owner) return {};
    IXMLDOMDocument2Ptr document(owner);
    if (!document) return {};
    _variant_t value;
    if (!XmlCall(document, document->getProperty(_bstr_t(u"SelectionNamespaces"), &value)) ||
        value.vt != VT_BSTR)
        return {};
    // Named paths come in runs on one document: its declarations are parsed once.
    thread_local std::u16string lastText;
    thread_local NamespaceDeclarations lastParsed;
    std::u16string text = BstrText(value.bstrVal);
    if (text != lastText) {
        lastParsed = ParseSelectionNamespaces(text);
        lastText = std::move(text);
    }
    return lastParsed;
}

bool BoundTo(const NamespaceDeclarations& prefixes, const std::u16string& prefix,
             const std::u16string& uri) {
    // XPath takes the last binding of a prefix.
    const std::u16string* bound = nullptr;
    for (const auto& [p, u] : prefixes)
        if (p == prefix) bound = &u;
    return bound != nullptr && *bound == uri;
}

// The name test of an element's step: its local name, prefix:name, or "*".
std::u16string ElementStepName(IXMLDOMNode* node, const NamespaceDeclarations& prefixes) {
    const std::u16string uri = NodeNamespaceUri(node);
    const std::u16string local = NodeBaseName(node);
    const std::u16string prefix = NodePrefix(node);
    if (uri.empty()) return local;
    if (!prefix.empty() && BoundTo(prefixes, prefix, uri)) return prefix + u':' + local;
    return u"*";
}

// The step of one node, without the leading "/"; empty for a node that has none. The
// node's number among its siblings is counted by walking them (a query per step would
// test every preceding sibling's name through the XPath engine).
std::u16string StepOf(IXMLDOMNode* node, bool documentElement,
                      const NamespaceDeclarations& prefixes) {
    XmlSiblingTest test = XmlSiblingTest::Element;
    std::u16string text = u"*";
    switch (NodeType(node)) {
    case NODE_ELEMENT: {
        text = ElementStepName(node, prefixes);
        if (text != u"*") test = XmlSiblingTest::SameName;
        break;
    }
    case NODE_TEXT:
    case NODE_CDATA_SECTION:
        test = XmlSiblingTest::Text;
        text = u"text()";
        break;
    case NODE_COMMENT:
        test = XmlSiblingTest::Comment;
        text = u"comment()";
        break;
    case NODE_PROCESSING_INSTRUCTION:
        test = XmlSiblingTest::Instruction;
        text = u"processing-instruction()";
        break;
    default:
        return {};
    }
    const LONG position = documentElement ? 1 : XmlSiblingPosition(node, test);
    if (position < 1) return {};
    return text + u'[' + DecimalText(position) + u']';
}

} // namespace

namespace {

// The text GetNodeXPath interns (empty for a null node).
std::u16string NodeXPathText(IXMLDOMNode* node) {
    if (node == nullptr) return {};
    const NamespaceDeclarations prefixes = SelectionPrefixesOf(node);
    std::u16string text;
    IXMLDOMNodePtr current(node);
    while (current) {
        IXMLDOMNodePtr parent = ParentNode(current);
        if (!parent) break;
        bool documentElement = NodeType(parent) == NODE_DOCUMENT;
        std::u16string step = StepOf(current, documentElement, prefixes);
        if (step.empty()) break;
        text.insert(0, u"/" + step);
        current = parent;
    }
    if (text.empty()) text = u"/*";
    return text;
}

} // namespace

std::u16string NodeXPathStepName(IXMLDOMNode* node) {
    if (NodeType(node) != NODE_ELEMENT) return {};
    // An element in no namespace is named by its local name whatever prefixes are bound.
    if (NodeNamespaceUri(node).empty()) return NodeBaseName(node);
    return ElementStepName(node, SelectionPrefixesOf(node));
}

STRHANDLE GetNodeXPath(IXMLDOMNode* node) {
    STRHANDLE path;
    if (node != nullptr) path.FromText(NodeXPathText(node).c_str());
    return path;
}

void KeptNode::Keep(const STRHANDLE& path, IXMLDOMNode* node, std::int64_t foundAt) {
    // A node outside any parent (a detached one) cannot be checked: nothing is kept.
    parent_ = node != nullptr && !path.IsEmpty() ? ParentNode(node) : nullptr;
    node_ = parent_ ? node : nullptr;
    path_ = parent_ ? path : STRHANDLE();
    verified_ = parent_ ? foundAt : -1;
}

IXMLDOMNodePtr KeptNode::Check(IXMLDOMNode* document, const STRHANDLE& path) const {
    if (!node_ || path.IsEmpty() || !(path_ == path) || document == nullptr) return nullptr;
    if (!XmlIsChildInTree(node_, parent_, document)) return nullptr;
    // A sibling inserted or removed before it (or before one of its ancestors) gives the
    // path to another node (a split element's first half, say): then the path decides.
    // While the tree kept its structure since the last walk, what it found still holds.
    const std::int64_t revision = XmlTreeRevision(document);
    if (revision >= 0 && revision == verified_) return node_;
    if (NodeXPathText(node_) != path.Text()) return nullptr;
    verified_ = revision;
    return node_;
}

IXMLDOMNodePtr FindKeptNode(IXMLDOMDocument* document, const STRHANDLE& path, KeptNode& kept,
                            bool raise) {
    if (document == nullptr || path.IsEmpty()) return nullptr;
    if (IXMLDOMNodePtr node = kept.Check(document, path)) return node;
    IXMLDOMNodePtr node;
    const HRESULT hr = document->selectSingleNode(_bstr_t(path.Text()), &node);
    if (FAILED(hr)) {
        if (raise) _com_issue_error(hr);
        XmlCall(document, hr);
        return nullptr;
    }
    kept.Keep(path, node);
    return node;
}

bool IsSignificantNode(IXMLDOMNode* node) {
    switch (NodeType(node)) {
    case NODE_TEXT:
        return true;
    case NODE_ELEMENT: {
        if (NodeNamespaceUri(node).empty()) return true;
        int code = FoCodeOfExact(NodeName(node));
        return code < kFmList || code > kFmXslParam;
    }
    default:
        return false;
    }
}

IXMLDOMNodePtr NextSignificantSibling(IXMLDOMNode* node) {
    return WalkSiblings(Sibling(node, true), true, IsSignificantNode);
}

IXMLDOMNodePtr PrevSignificantSibling(IXMLDOMNode* node) {
    return WalkSiblings(Sibling(node, false), false, IsSignificantNode);
}

IXMLDOMNodePtr FirstSignificantChild(IXMLDOMNode* node) {
    return WalkSiblings(Child(node, true), true, IsSignificantNode);
}

IXMLDOMNodePtr NextTextSibling(IXMLDOMNode* node) {
    return WalkSiblings(Sibling(node, true), true, IsText);
}

IXMLDOMNodePtr FirstTextChild(IXMLDOMNode* node) {
    return WalkSiblings(Child(node, true), true, IsText);
}

IXMLDOMNodePtr LastTextChild(IXMLDOMNode* node) {
    return WalkSiblings(Child(node, false), false, IsText);
}

bool SameNode(IXMLDOMNode* a, IXMLDOMNode* b) {
    if (a == nullptr || b == nullptr) return a == b;
    IUnknownPtr ua(a), ub(b);
    return ua.GetInterfacePtr() == ub.GetInterfacePtr();
}

bool IsDescendantOf(IXMLDOMNode* node, IXMLDOMNode* ancestor) {
    if (node == nullptr || ancestor == nullptr) return false;
    for (IXMLDOMNodePtr at = ParentNode(node); at; at = ParentNode(at))
        if (SameNode(at, ancestor)) return true;
    return false;
}

std::u16string DecimalText(LONG value) {
    std::u16string text;
    for (char digit : std::to_string(value))
        text += char16_t(digit);
    return text;
}
