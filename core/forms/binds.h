// The data model's binds as the form controls use them: DOC::GetBindNode, GetBindName and
// GetBindXPath (declared with DOC) and the current list of an enumeration. The controls'
// binding states are the data model's (core/data/bindstates.h).
#pragma once

#include "core/data/bindstates.h"
#include "platform/msxml.h"

#include <string>

class DOC;
class FORMELEMENT;

// The list of an enumeration that its items come from: its own fm:list child, else the
// fm:condlist/fm:list of the case (the first one for an empty case); null when none. The
// case is compared in code.
IXMLDOMNodePtr FindControlList(IXMLDOMNode* enumeration, const std::u16string& caseText);
