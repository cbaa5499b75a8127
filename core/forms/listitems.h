// The lists of an enumeration and the look-ups that map a stored value to its list item:
// the form functions show the text that belongs to a field's value through them, and the
// automation enumeration object works on the list of its current case. Values and cases
// are compared in code, never built into a query, so any text (quotes and apostrophes
// included) finds exactly its own item.
#pragma once

#include "platform/msxml.h"

#include <string>

class DOC;

// The list of an enumeration (fm:enum) that its items come from: its own fm:list child,
// else the fm:condlist/fm:list whose `case` is the case (the first one for an empty case);
// null when none.
IXMLDOMNodePtr FindControlList(IXMLDOMNode* enumeration, const std::u16string& caseText);

// The text that resultPath selects from the list item of a stored value: the value is the
// text valuePath selects from node; the list is the content of the enumeration listName
// (for a case, its fm:list of that case); the item is the one whose `value` is the value,
// else the one whose `itemtext` is. Empty when any step finds nothing.
std::u16string FindListItem(DOC* doc, IXMLDOMNode* node, const std::u16string& listName,
                            const std::u16string& valuePath, const std::u16string& resultPath,
                            const std::u16string& caseText);

// The same for a list field: an indexed list looks up its stored code (formVrnstate) in
// its own fm:list, else in the enumeration formVrnlistname names (the case list its
// formVrncondition selects, when that gives a case), by value, else by item text; a plain
// list looks up its shown text by item text only. Empty for any other element.
std::u16string FindControlListItem(DOC* doc, IXMLDOMNode* control,
                                   const std::u16string& resultPath);
