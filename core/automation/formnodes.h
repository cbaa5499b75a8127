// Small DOM and answer helpers the form objects (enumerations, form fields and their
// lists) share: stepping through children, making form-vocabulary elements, and writing
// out-parameters.
#pragma once

#include "core/data/domsteps.h"
#include "platform/msxml.h"

#include <string>

class DOC;

IXMLDOMNodePtr PreviousSiblingNode(IXMLDOMNode* node);
// The child node at the 0-based index (every kind of child counts); null for a null
// parent or any index outside its children.
IXMLDOMNodePtr ChildNodeAt(IXMLDOMNode* parent, LONG index);
LONG ChildNodeCount(IXMLDOMNode* parent);

// A new element of the form vocabulary (prefix fm), not yet in the tree.
IXMLDOMElementPtr NewFormElement(DOC* doc, const WCHAR* localName);
// A new fm:listitem with its `itemtext` and `value`.
IXMLDOMElementPtr NewListItem(DOC* doc, const std::u16string& text, const std::u16string& value);

// The value as text (numbers and the rest converted as VARIANTs convert; empty and null
// give the empty text); false when it has no text form.
bool VariantAsText(const VARIANT& value, std::u16string* text);

// Out-parameter answers: S_OK, or E_OUTOFMEMORY when the text could not be made.
HRESULT AnswerBstr(const std::u16string& text, BSTR* out);
HRESULT AnswerVariantText(const std::u16string& text, VARIANT* out);
// The node's IDispatch with one reference (null for a null node).
HRESULT AnswerNode(IXMLDOMNode* node, IDispatch** out);
