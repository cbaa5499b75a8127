// Form parameters: the attributes of a form's fm:formparams element (label and paper
// colours, selection colours, the signing policy for saved data, the lock, the publisher
// and a data file to load), copied into the document's own option set, its status bits
// and its texts.
#pragma once

#include "platform/msxml.h"

class DOC;

// Reads every attribute of the element; true when it has at least one.
bool ReadFormParams(DOC* doc, IXMLDOMElement* params);
