// Reading the names and the type of a DOM node through XmlCall: a failed call is reported
// and reads as empty (NODE_INVALID for the type).
#pragma once

#include "platform/msxml.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

std::u16string BstrText(BSTR text);
std::u16string BstrText(const _bstr_t& text);
std::u16string NodeName(IXMLDOMNode* node);
std::u16string NodeNamespaceUri(IXMLDOMNode* node);
std::u16string NodePrefix(IXMLDOMNode* node);
std::u16string NodeBaseName(IXMLDOMNode* node);
DOMNodeType NodeType(IXMLDOMNode* node);
// The node's XML text.
std::u16string NodeXml(IXMLDOMNode* node);
IXMLDOMNodePtr ParentNode(IXMLDOMNode* node);

// XPath selection from a context node (null context or failed call: nothing).
IXMLDOMNodePtr SelectSingle(IXMLDOMNode* context, const WCHAR* path);
std::vector<IXMLDOMNodePtr> SelectAll(IXMLDOMNode* context, const WCHAR* path);
// The text of an attribute of an element node; empty when absent (present tells which).
std::u16string AttributeText(IXMLDOMNode* node, const WCHAR* name, bool* present = nullptr);
// The document element of a document (null when none).
IXMLDOMElementPtr DocumentElement(IXMLDOMDocument* dom);
// The node's text content (empty for a null node).
std::u16string NodeText(IXMLDOMNode* node);
// Calls visit(name, value) for each attribute of an element node, in document order (the
// names nodeName gives, the values text gives); visit answers false to stop. Reads the
// XML layer's element directly when it can, else through the attribute map.
void ForEachAttribute(IXMLDOMNode* node,
                      const std::function<bool(std::u16string_view, std::u16string_view)>& visit);
// The attributes of an element node as (name, value) pairs, in document order.
std::vector<std::pair<std::u16string, std::u16string>> NodeAttributes(IXMLDOMNode* node);
