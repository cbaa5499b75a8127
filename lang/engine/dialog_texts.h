// What the dialog framework takes from the library that carries it: the texts of its
// dialogs and pickers and the context help. The engine answers from its string set and
// its help file; Glossan's copy of the framework from fixed English texts.
#pragma once

#include "platform/win32/types.h"

namespace dialog_texts {

// Replaces the keys shown in a dialog that has just been set up by their texts.
void TranslateDialog(HWND dialog);
// The name of colour picker row 0-17.
const char* ColorName(int index);
// The shade picker's rows without a shading ("no shading") and without a change.
const char* NoShadeText();
const char* NoLineText();
// The context-help popup of a help id for a dialog or one of its controls.
void ShowHelp(HWND item, DWORD helpId);

} // namespace dialog_texts
