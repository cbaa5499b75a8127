// Reading FO attributes from DOM elements: by vocabulary code, and as lengths.
#pragma once

#include "platform/win32/types.h"

#include <string>

struct IXMLDOMElement;

// The text of the element's attribute named FoPropertyName(code). An absent attribute, a
// value that is no string, a null element or a failed DOM call give the empty text.
std::u16string GetFoAttribute(IXMLDOMElement* element, int code);

// Reads the attribute `name`; when its text is not empty, stores ParseLength(text) (a bare
// number is a pixel count) and answers true. A missing or empty attribute, or a failed DOM
// call, answers false and leaves `twips` alone.
bool ReadLengthAttr(IXMLDOMElement* element, const WCHAR* name, int32_t& twips);
