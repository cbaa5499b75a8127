// Steps through the data model's documents: first child and next sibling of a node, and
// the node a data path names.
#pragma once

#include "core/document/domread.h"
#include "platform/msxml.h"
#include "platform/msxml/fastread.h"

#include <string>

// Null for a null node or when there is none.
inline IXMLDOMNodePtr FirstChildNode(IXMLDOMNode* node) {
    IXMLDOMNodePtr child;
    if (node != nullptr) node->get_firstChild(&child);
    return child;
}

inline IXMLDOMNodePtr NextSiblingNode(IXMLDOMNode* node) {
    IXMLDOMNodePtr next;
    if (node != nullptr) node->get_nextSibling(&next);
    return next;
}

// What selectSingleNode answers for the path from the node; a simple path of element
// names and positions (the paths of data nodes) is followed without a query, which would
// test every sibling of each step.
inline IXMLDOMNodePtr SelectDataNode(IXMLDOMNode* context, const std::u16string& path) {
    if (context == nullptr || path.empty()) return nullptr;
    IXMLDOMNode* found = nullptr;
    if (XmlSelectSimplePath(context, path, &found) == 1) return IXMLDOMNodePtr(found, false);
    return SelectSingle(context, path.c_str());
}
