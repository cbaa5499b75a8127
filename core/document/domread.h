// Reading the names and the type of a DOM node through XmlCall: a failed call is reported
// and reads as empty (NODE_INVALID for the type).
#pragma once

#include "platform/msxml.h"

#include <string>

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
