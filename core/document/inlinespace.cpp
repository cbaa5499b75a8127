#include "core/document/inlinespace.h"

#include "core/document/domread.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/fovocab.h"
#include "core/foundation/namespaces.h"

#include <optional>
#include <vector>

namespace {

// Vocabulary codes of the elements read here.
enum : int {
    kWrapper = 0,
    kMarker = 1,
    kFootnote = 4,
    kFootnoteBody = 5,
    kBasicLink = 6,
    kMultiSwitch = 7,
    kMultiToggle = 9,
    kBidiOverride = 25,
    kCharacter = 26,
    kExternalGraphic = 28,
    kForeignObject = 29,
    kInline = 30,
    kInlineContainer = 31,
    kLeader = 32,
    kPageNumber = 33,
    kPageNumberCitation = 34,
    kBlock = 35,
    kTitle = 55,
    kBarcode = 57,
    kInternalGraphic = 58,
};

// The vocabulary code of an XSL-FO or form element; -1 for anything else.
int CodeOf(IXMLDOMNode* node) {
    if (NodeType(node) != NODE_ELEMENT || !IsFoOrFormNamespace(node)) return -1;
    return FoCodeOfExact(NodeName(node));
}

// Inline elements that show an object of their own rather than text.
bool IsInlineObject(int code) {
    switch (code) {
    case kCharacter:
    case kExternalGraphic:
    case kForeignObject:
    case kInlineContainer:
    case kLeader:
    case kPageNumber:
    case kPageNumberCitation:
    case kBarcode:
    case kInternalGraphic:
    case kMultiToggle:
        return true;
    default:
        return false;
    }
}

} // namespace

bool IsInlineCode(int code) {
    switch (code) {
    case kWrapper:
    case kFootnote:
    case kBasicLink:
    case kMultiSwitch:
    case kBidiOverride:
    case kInline:
        return true;
    default:
        return IsInlineObject(code);
    }
}

namespace {

// Elements whose content is text and inline elements.
bool HoldsText(int code) {
    switch (code) {
    case kBlock:
    case kInline:
    case kWrapper:
    case kBasicLink:
    case kBidiOverride:
    case kTitle:
    case kLeader:
        return true;
    default:
        return false;
    }
}

IXMLDOMNodePtr Sibling(IXMLDOMNode* node, bool next) {
    IXMLDOMNodePtr sibling;
    if (node != nullptr)
        XmlCall(node, next ? node->get_nextSibling(&sibling) : node->get_previousSibling(&sibling));
    return sibling;
}

IXMLDOMNodePtr Child(IXMLDOMNode* node, bool first) {
    IXMLDOMNodePtr child;
    if (node != nullptr)
        XmlCall(node, first ? node->get_firstChild(&child) : node->get_lastChild(&child));
    return child;
}

bool IsTextNode(DOMNodeType type) {
    return type == NODE_TEXT || type == NODE_CDATA_SECTION;
}

bool IsBlank(WCHAR c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool IsBlankText(const std::u16string& text) {
    for (WCHAR c : text)
        if (!IsBlank(c)) return false;
    return true;
}

// Whether the nearest xml:space on the node or above it keeps white space.
bool UnderPreserve(IXMLDOMNode* node) {
    for (IXMLDOMNodePtr at = ParentNode(node); at && NodeType(at) == NODE_ELEMENT;
         at = ParentNode(at)) {
        bool present = false;
        const std::u16string space = AttributeText(at, u"xml:space", &present);
        if (present) return space == u"preserve";
    }
    return false;
}

// Blank text the load may drop (not under xml:space="preserve"). Whether the load drops a
// blank text must not depend on other such text: it may already be gone (dropped earlier
// in the same walk, or by the load that wrote the file), so looking for a line's edge
// looks past it.
bool IsLooseBlankText(IXMLDOMNode* node, const std::u16string& text) {
    return NodeType(node) == NODE_TEXT && IsBlankText(text) && !UnderPreserve(node);
}

// What a node shows at its edge (its last character when backward, its first when
// forward); nothing when it shows nothing in a line (an empty inline, a marker, a comment,
// and loose blank text when pastLooseBlank).
std::optional<InlineNeighbour> EdgeOf(IXMLDOMNode* node, bool backward, bool pastLooseBlank) {
    const DOMNodeType type = NodeType(node);
    if (IsTextNode(type)) {
        const std::u16string text = NodeText(node);
        if (text.empty()) return std::nullopt;
        if (pastLooseBlank && IsLooseBlankText(node, text)) return std::nullopt;
        return InlineNeighbour{false, backward ? text.back() : text.front()};
    }
    if (type != NODE_ELEMENT) return std::nullopt;
    const int code = CodeOf(node);
    // A marker's content is not shown where it stands; a footnote's body is set apart.
    if (code == kMarker || code == kFootnoteBody) return std::nullopt;
    if (IsInlineObject(code)) return InlineNeighbour{false, 0};
    if (code >= 0 && !IsInlineCode(code)) return InlineNeighbour{true, 0};
    // A computed field shows its value, not its content (which is often empty).
    bool computed = false;
    AttributeText(node, u"formVrnextern", &computed);
    if (computed) return InlineNeighbour{false, 0};
    // An inline element, or an element outside the vocabulary: its content counts.
    for (IXMLDOMNodePtr child = Child(node, !backward); child; child = Sibling(child, !backward))
        if (auto edge = EdgeOf(child, backward, pastLooseBlank)) return edge;
    return std::nullopt;
}

InlineNeighbour Neighbour(IXMLDOMNode* textNode, bool backward, bool pastLooseBlank) {
    IXMLDOMNodePtr at(textNode);
    while (at) {
        for (IXMLDOMNodePtr s = Sibling(at, !backward); s; s = Sibling(s, !backward))
            if (auto edge = EdgeOf(s, backward, pastLooseBlank)) return *edge;
        // The edge of the element: a line's edge unless the element is inline.
        at = ParentNode(at);
        if (!IsInlineCode(CodeOf(at))) break;
    }
    return InlineNeighbour{true, 0};
}

} // namespace

bool IsInlineElement(IXMLDOMNode* node) {
    return IsInlineCode(CodeOf(node));
}

void DropBlankTextBetweenBlocks(IXMLDOMNode* root) {
    if (root == nullptr) return;
    // The blank text is found in one walk below the object model; only text inside an
    // element that holds text asks about its neighbours. Those ask past loose blank text,
    // so that the order of the removals does not matter.
    std::vector<IXMLDOMNodePtr> drop;
    // Blank text comes in runs under one parent; the parent held here keeps its node object
    // (one per node while referenced), so the same object means the same parent.
    IXMLDOMNodePtr lastParent;
    bool holdsText = false;
    VisitXmlBlankText(root, [&](IXMLDOMNode* text) {
        IXMLDOMNodePtr parent = ParentNode(text);
        if (parent != lastParent) {
            holdsText = HoldsText(CodeOf(parent));
            lastParent = parent;
        }
        if (holdsText) {
            const InlineNeighbour before = Neighbour(text, true, true);
            const InlineNeighbour after = Neighbour(text, false, true);
            if (!before.lineEdge && !after.lineEdge) return; // a word space
        }
        drop.emplace_back(text);
    });
    for (const IXMLDOMNodePtr& text : drop) {
        IXMLDOMNodePtr removed;
        XmlCall(text, ParentNode(text)->removeChild(text, &removed));
    }
}

InlineNeighbour InlineBefore(IXMLDOMNode* textNode) {
    return Neighbour(textNode, true, false);
}

InlineNeighbour InlineAfter(IXMLDOMNode* textNode) {
    return Neighbour(textNode, false, false);
}
