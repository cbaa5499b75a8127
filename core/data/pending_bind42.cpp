// Stand-ins for the value access of recalculation until it arrives.
#include "platform/msxml.h"

#include "core/document/domread.h"
#include "core/document/layoutlinks.h"

#include <string>

std::u16string GetDataNodeValue(IXMLDOMNode* node) {
    const DOMNodeType type = NodeType(node);
    return type == NODE_ELEMENT || type == NODE_ATTRIBUTE ? NodeText(node) : std::u16string();
}

bool SetDataNodeValue(IXMLDOMNode* node, const std::u16string& value) {
    const DOMNodeType type = NodeType(node);
    // False means nothing was written: the node holds no value of its own, or already has this
    // text.
    if ((type != NODE_ELEMENT && type != NODE_ATTRIBUTE) || NodeText(node) == value) return false;
    // Setting the text of an element through MSXML replaces all its children, so only attributes
    // take that way.
    if (type == NODE_ELEMENT)
        SetFirstTextValue(node, value.c_str());
    else
        node->put_text(_bstr_t(value.c_str()));
    return true;
}
