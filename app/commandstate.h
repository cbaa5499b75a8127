// Reads what the core knows of the commands' state: whether a document is open, whether
// it can undo or redo, whether it is saved, the view's zoom, and what the current mode
// allows (cut, copy, paste, a further or one less copy of the repeating section, a search
// text, the current element and its help anchor).
// Each value is one call into the core, whatever the size of the form.
#pragma once

#include "commands.h"

class TXMLObject;

// Fills the core's part of `state`; a failing call leaves its values at "no".
void ReadCoreCommandState(const TXMLObject& client, CommandState& state);
