/*
 * Walks the direct children of a parameters node to find, count and rewrite its named items. The
 * lookups share one visitor loop: the name search, the index search and the count differ only in
 * the function they hand to it. Nothing is cached, so each call walks the list again and sees the
 * tree as it is at that moment. The content functions then work on a single item, reading its
 * inner XML or swapping its children.
 */
#include "core/forms/templateparams.h"

#include "core/document/domread.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/namespaces.h"

#include <functional>

namespace {

IXMLDOMNodePtr NextSibling(IXMLDOMNode* node) {
    IXMLDOMNodePtr next;
    XmlCall(node, node->get_nextSibling(&next));
    return next;
}

// A null node counts as having no children, which is what lets the lookups run on a form without
// parameters.
IXMLDOMNodePtr FirstChild(IXMLDOMNode* node) {
    IXMLDOMNodePtr first;
    if (node) XmlCall(node, node->get_firstChild(&first));
    return first;
}

// Compares the local name and the namespace, so the prefix an item was written with does not
// matter.
bool IsItemOfKind(IXMLDOMNode* node, const WCHAR* kind) {
    return NodeType(node) == NODE_ELEMENT && NodeBaseName(node) == kind &&
           NodeNamespaceUri(node) == kFormNamespace;
}

// Visits the items of the kind in document order until visit answers true; that item.
IXMLDOMElementPtr FirstItem(IXMLDOMNode* params, const WCHAR* kind,
                            const std::function<bool(IXMLDOMNode*)>& visit) {
    for (IXMLDOMNodePtr child = FirstChild(params); child; child = NextSibling(child)) {
        if (IsItemOfKind(child, kind) && visit(child)) return child;
    }
    return nullptr;
}

} // namespace

IXMLDOMElementPtr FindParamItem(IXMLDOMNode* params, const WCHAR* kind,
                                const std::u16string& name) {
    return FirstItem(params, kind, [&](IXMLDOMNode* item) {
        bool present = false;
        // The presence flag keeps an item without the attribute from matching an empty name. It is
        // read after the call that sets it because && evaluates its left side first.
        return AttributeText(item, u"name", &present) == name && present;
    });
}

IXMLDOMElementPtr ParamItemAt(IXMLDOMNode* params, const WCHAR* kind, int index) {
    if (index < 0) return nullptr;
    int seen = 0;
    // Only items of the kind advance the counter: with index 2 the first two visits compare 0 and
    // 1 and the third one matches.
    return FirstItem(params, kind, [&](IXMLDOMNode*) { return seen++ == index; });
}

int ParamItemCount(IXMLDOMNode* params, const WCHAR* kind) {
    int count = 0;
    FirstItem(params, kind, [&](IXMLDOMNode*) {
        ++count;
        // Answering false each time keeps the walk going to the last child.
        return false;
    });
    return count;
}

IXMLDOMNodePtr FirstChildElement(IXMLDOMNode* node) {
    for (IXMLDOMNodePtr child = FirstChild(node); child; child = NextSibling(child)) {
        if (NodeType(child) == NODE_ELEMENT) return child;
    }
    return nullptr;
}

std::u16string ParamContentText(IXMLDOMNode* item) {
    IXMLDOMNodePtr content = FirstChildElement(item);
    return content ? NodeXml(content) : NodeText(item);
}

bool ReplaceParamContent(IXMLDOMNode* item, IXMLDOMNode* content) {
    if (!item) return false;
    // Takes the first child afresh on each round, since a removed node no longer has a next
    // sibling to go on from. A failed removal must leave the loop, or the same child would come up
    // again without end; children removed before it stay removed.
    while (IXMLDOMNodePtr child = FirstChild(item)) {
        IXMLDOMNodePtr removed;
        if (!XmlCall(item, item->removeChild(child, &removed))) return false;
    }
    if (!content) return true;
    IXMLDOMNodePtr appended;
    // Appending moves the node: content that had a parent is taken out of it.
    return XmlCall(item, item->appendChild(content, &appended));
}
