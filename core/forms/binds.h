// The data model's binds as the form controls use them: DOC::GetBindNode, GetBindName and
// GetBindXPath (declared with DOC), the controls' binding states and the current list of
// an enumeration. The binding states and the case lists come with the data model; until
// then these look-ups answer what a form without them has.
#pragma once

#include "platform/msxml.h"

#include <string>

class DOC;
class FORMELEMENT;

// A control's binding state; bit 0 of the flag word: the bound node is read-only.
struct BINDSTATE {
    DWORD flags = 0;
};

// The binding state of the control (made when missing and create is set); null while the
// data model keeps no states.
BINDSTATE* GetControlBindState(FORMELEMENT* control, bool create);

// The list of an enumeration that its items come from: its own fm:list child, else the
// fm:condlist/fm:list of the case (the first one for an empty case); null when none. The
// case is compared in code.
IXMLDOMNodePtr FindControlList(IXMLDOMNode* enumeration, const std::u16string& caseText);
