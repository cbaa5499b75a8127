// The interaction mode base and the mode stack (the base class itself is declared with the
// document, core/document/selobj.h): the type tests the layout and the view ask of a mode.
#pragma once

#include "core/document/selobj.h"

// Whether the mode is a text mode (text editing or form filling).
bool IsTextModeObject(const SELOBJ* mode);
