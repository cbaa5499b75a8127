// The items a list field offers (DOC::GetListItems, core/document/doc.h): those of the
// enumeration its `formVrnlistname` names (for a conditional enumeration the list of the
// case its `formVrncondition` selects, narrowed to the items whose `filter` is the text
// its `formVrnfilter` selects), else those of its own fm:list. Cases and filters are
// compared as texts, never built into a query.
#pragma once

#include "platform/msxml.h"

#include <string>

// The list of an enumeration's content (its fm:list or fm:condlist) that serves the case:
// the fm:list itself; in a fm:condlist, the fm:list whose `case` is the case, or the
// first fm:list when the case is empty. Null when none serves.
IXMLDOMNodePtr EnumerationList(IXMLDOMNode* content, const std::u16string& caseText);
