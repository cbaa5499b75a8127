// The data model's binds as the form controls use them: DOC::GetBindNode, GetBindName and
// GetBindXPath (declared with DOC). The controls' binding states are the data model's
// (core/data/bindstates.h).
#pragma once

#include "core/data/bindstates.h"
#include "platform/msxml.h"

#include <string>

class DOC;
class FORMELEMENT;
