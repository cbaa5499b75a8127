// Steps through the data model's documents: first child and next sibling of a node.
#pragma once

#include "platform/msxml.h"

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
