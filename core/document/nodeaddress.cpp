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

// What a step's node test accepts: every element (star), elements of one namespace and
// local name (name), or nodes of one kind; text is the test as XPath writes it.
struct StepTest {
    enum Kind { Star, Name, Text, Comment, Instruction } kind;
    std::u16string local, uri; // for name tests
    std::u16string text;
};

bool Passes(IXMLDOMNode* sibling, const StepTest& test) {
    DOMNodeType type = NodeType(sibling);
    switch (test.kind) {
    case StepTest::Star:
        return type == NODE_ELEMENT;
    case StepTest::Text:
        return type == NODE_TEXT || type == NODE_CDATA_SECTION;
    case StepTest::Comment:
        return type == NODE_COMMENT;
    case StepTest::Instruction:
        return type == NODE_PROCESSING_INSTRUCTION;
    case StepTest::Name:
        return type == NODE_ELEMENT && NodeBaseName(sibling) == test.local &&
               NodeNamespaceUri(sibling) == test.uri;
    }
    return false;
}

std::u16string DecimalText(LONG value) {
    std::u16string text;
    for (char digit : std::to_string(value))
        text += char16_t(digit);
    return text;
}

// The number XPath gives the node among its preceding siblings that pass the test. Near
// siblings are walked one by one. In a long sibling list the rest is counted in strides:
// "preceding-sibling::test[k]" finds the k-th passing sibling in one query that visits
// only the k siblings in between, so counting costs about what finding the node by its
// path costs. (Selecting the whole preceding-sibling list instead would sort it with
// comparisons that walk the list, which is quadratic.)
LONG PositionAmongSiblings(IXMLDOMNode* node, const StepTest& test) {
    constexpr int kWalked = 32;
    constexpr LONG kStrides[] = {4096, 512, 64, 8, 1};
    LONG position = 1;
    IXMLDOMNodePtr at(node);
    for (int walked = 0; walked < kWalked; ++walked) {
        IXMLDOMNodePtr previous = Sibling(at, false);
        if (!previous) return position;
        if (Passes(previous, test)) ++position;
        at = previous;
    }
    for (LONG stride : kStrides) {
        _bstr_t query(
            (u"preceding-sibling::" + test.text + u'[' + DecimalText(stride) + u']').c_str());
        while (true) {
            IXMLDOMNodePtr found;
            if (!XmlCall(at, at->selectSingleNode(query, &found)) || !found) break;
            position += stride;
            at = found;
        }
    }
    return position;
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
    StepTest test{StepTest::Star, {}, {}, u"*"};
    switch (NodeType(node)) {
    case NODE_ELEMENT: {
        test.uri = NodeNamespaceUri(node);
        test.local = NodeBaseName(node);
        std::u16string prefix = NodePrefix(node);
        if (test.uri.empty()) {
            test = {StepTest::Name, test.local, test.uri, test.local};
        } else if (!prefix.empty() && BoundTo(prefixes, prefix, test.uri)) {
            test = {StepTest::Name, test.local, test.uri, prefix + u':' + test.local};
        }
        break;
    }
    case NODE_TEXT:
    case NODE_CDATA_SECTION:
        test = {StepTest::Text, {}, {}, u"text()"};
        break;
    case NODE_COMMENT:
        test = {StepTest::Comment, {}, {}, u"comment()"};
        break;
    case NODE_PROCESSING_INSTRUCTION:
        test = {StepTest::Instruction, {}, {}, u"processing-instruction()"};
        break;
    default:
        return {};
    }
    LONG position = documentElement ? 1 : PositionAmongSiblings(node, test);
    return test.text + u'[' + DecimalText(position) + u']';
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
