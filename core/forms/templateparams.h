// The items of a form's parameters (fm:template, fm:enum) found by kind and name or by
// position. Names are compared as texts: a name holding quotes finds its item and never
// changes what a query selects.
#pragma once

#include "platform/msxml.h"

#include <string>

// The child element fm:<kind> of the parameters whose `name` is the name; null when none
// (also without parameters).
IXMLDOMElementPtr FindParamItem(IXMLDOMNode* params, const WCHAR* kind, const std::u16string& name);
// The index-th (from 0) child element fm:<kind>; null when there is none.
IXMLDOMElementPtr ParamItemAt(IXMLDOMNode* params, const WCHAR* kind, int index);
int ParamItemCount(IXMLDOMNode* params, const WCHAR* kind);
// The first child element of the node; null when it has none.
IXMLDOMNodePtr FirstChildElement(IXMLDOMNode* node);
// The item's content as XML text: its element, else its text (a style sheet written as
// character data).
std::u16string ParamContentText(IXMLDOMNode* item);
// Removes every child of the item and, when given, appends the content in their place.
bool ReplaceParamContent(IXMLDOMNode* item, IXMLDOMNode* content);
