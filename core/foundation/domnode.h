// Small DOM helpers of the foundation.
#pragma once

#include "platform/msxml.h"

#include <string>

// Removes a node from its parent; the removed node's extra reference is released. False
// when the node has no parent or the removal fails.
bool RemoveDomNode(IXMLDOMNode* node);

// A node's value as text (empty for nodes without a value, such as elements); what the
// history stack compares entries by.
std::u16string HistoryNodeValue(IXMLDOMNode* node);
