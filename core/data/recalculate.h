// Recalculation and checking of the data model's bound values. Recalculation evaluates,
// for every dependent binding in the recalculation order, its calculate, readonly and
// required expressions for each bound node, writes computed values into the instance,
// sets the read-only and required bits of the nodes' binding states and queues the
// controls whose state changed. Checking records in each node's state whether its value
// has the binding's type and meets its constraint. Neither shows anything: the states
// reach the form's fields when they are refreshed. The passes themselves are DOC methods
// (RecalculateAll, Recalculate, CheckModel, CheckBindValues), declared with DOC.
#pragma once

#include "platform/msxml.h"

#include <string>

// The texts an expression's result is compared with: a result counts as true unless it
// is exactly "false".
inline constexpr WCHAR kTrueText[] = u"true";
inline constexpr WCHAR kFalseText[] = u"false";
// The text of an empty number field: checked as the empty value.
inline constexpr WCHAR kEmptyNumberText[] = u"00.0";

// Sets a data node's value: an element's first text descendant (a text node is appended
// when it has none), an attribute's value. True when the value changed; false for other
// kinds of node and when the value was already the text.
bool SetDataNodeValue(IXMLDOMNode* node, const std::u16string& text);
// An element's text, an attribute's value; empty for other nodes.
std::u16string GetDataNodeValue(IXMLDOMNode* node);

class DOC;
struct FMBIND;

// The checks after one field's value changed (the binding changed, then recalculated):
// those of the changed binding and of the bindings whose values the recalculation changed,
// every constraint and required expression that may read another node, and those that
// read only their own node where that node's value is not the one they last checked. The
// controls of the nodes whose error changed are queued for their refresh. The rest of the
// form is not walked: what CheckModel finds of the other fields it found before.
void CheckModelAfterChange(DOC* doc, FMBIND* changed);
