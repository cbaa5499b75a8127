// The two editing commands through which barcode changes reach the document: setting an
// attribute of the barcode element and replacing its content, each one undo group of its
// own (the document's attribute and content commands, with the barcode's texts).
#pragma once

#include "platform/msxml.h"

#include <string>

class DOC;

// An empty value removes the attribute.
bool BarcodeSetAttribute(DOC* doc, IXMLDOMElement* element, const WCHAR* name,
                         const std::u16string& value);
// The element's content becomes the text.
bool BarcodeReplaceContent(DOC* doc, IXMLDOMNode* node, const std::u16string& text);
