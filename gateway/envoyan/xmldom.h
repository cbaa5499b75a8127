// The few XML document operations the gateway libraries need, over the platform's
// MSXML 4.0 documents. A failing document operation throws DomFailure, which the
// exchange reports as an unexpected failure.
#pragma once

#include "platform/msxml.h"

#include <stdexcept>
#include <string>

struct DomFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A new synchronous document with XPath selection and the given namespace bindings
// ("xmlns:a='...' xmlns:b='...'", empty for none).
IXMLDOMDocument2Ptr NewGatewayDocument(const std::u16string& selectionNamespaces);
// Loads the text; false when it is not well-formed (the document is then empty).
bool LoadGatewayXml(IXMLDOMDocument2* document, const std::u16string& text);
IXMLDOMNodePtr SelectNode(IXMLDOMNode* context, const std::u16string& xpath);
std::u16string NodeXml(IXMLDOMNode* node);
std::u16string NodeText(IXMLDOMNode* node);
void SetNodeText(IXMLDOMNode* node, const std::u16string& text);
IXMLDOMNodePtr AppendElement(IXMLDOMDocument2* document, IXMLDOMNode* parent,
                             const std::u16string& name, const std::u16string& uri,
                             const std::u16string& text);
void SetAttribute(IXMLDOMNode* element, const std::u16string& name, const std::u16string& value);
// Removes every child of the node.
void RemoveChildren(IXMLDOMNode* node);
