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

template <class Test> IXMLDOMNodePtr WalkSiblings(IXMLDOMNodePtr at, bool next, Test test) {
    while (at && !test(at.GetInterfacePtr()))
        at = Sibling(at, next);
    return at;
}

bool IsText(IXMLDOMNode* node) {
    return NodeType(node) == NODE_TEXT;
}

// The number XPath gives the node among its preceding siblings that pass the node test.
LONG PositionAmongSiblings(IXMLDOMNode* node, const std::u16string& test) {
    IXMLDOMNodeListPtr preceding;
    _bstr_t expression((u"preceding-sibling::" + test).c_str());
    if (!XmlCall(node, node->selectNodes(expression, &preceding)) || !preceding) return 1;
    LONG count = 0;
    XmlCall(preceding, preceding->get_length(&count));
    return count + 1;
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
    return ParseSelectionNamespaces(BstrText(value.bstrVal));
}

bool BoundTo(const NamespaceDeclarations& prefixes, const std::u16string& prefix,
             const std::u16string& uri) {
    // XPath takes the last binding of a prefix.
    const std::u16string* bound = nullptr;
    for (const auto& [p, u] : prefixes)
        if (p == prefix) bound = &u;
    return bound != nullptr && *bound == uri;
}

// The step of one node, without the leading "/"; empty for a node that has none.
std::u16string StepOf(IXMLDOMNode* node, bool documentElement,
                      const NamespaceDeclarations& prefixes) {
    std::u16string test;
    switch (NodeType(node)) {
    case NODE_ELEMENT: {
        std::u16string uri = NodeNamespaceUri(node);
        std::u16string local = NodeBaseName(node);
        std::u16string prefix = NodePrefix(node);
        if (uri.empty())
            test = local;
        else if (!prefix.empty() && BoundTo(prefixes, prefix, uri))
            test = prefix + u':' + local;
        else
            test = u"*";
        break;
    }
    case NODE_TEXT:
    case NODE_CDATA_SECTION:
        test = u"text()";
        break;
    case NODE_COMMENT:
        test = u"comment()";
        break;
    case NODE_PROCESSING_INSTRUCTION:
        test = u"processing-instruction()";
        break;
    default:
        return {};
    }
    LONG position = documentElement ? 1 : PositionAmongSiblings(node, test);
    std::u16string number;
    for (char digit : std::to_string(position))
        number += char16_t(digit);
    return test + u'[' + number + u']';
}

} // namespace

STRHANDLE GetNodeXPath(IXMLDOMNode* node) {
    STRHANDLE path;
    if (node == nullptr) return path;
    NamespaceDeclarations prefixes = SelectionPrefixesOf(node);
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
    path.FromText(text.c_str());
    return path;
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
    IXMLDOMNodePtr child;
    if (node != nullptr) XmlCall(node, node->get_firstChild(&child));
    return WalkSiblings(child, true, IsSignificantNode);
}

IXMLDOMNodePtr NextTextSibling(IXMLDOMNode* node) {
    return WalkSiblings(Sibling(node, true), true, IsText);
}

IXMLDOMNodePtr FirstTextChild(IXMLDOMNode* node) {
    IXMLDOMNodePtr child;
    if (node != nullptr) XmlCall(node, node->get_firstChild(&child));
    return WalkSiblings(child, true, IsText);
}

IXMLDOMNodePtr LastTextChild(IXMLDOMNode* node) {
    IXMLDOMNodePtr child;
    if (node != nullptr) XmlCall(node, node->get_lastChild(&child));
    return WalkSiblings(child, false, IsText);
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
