// The one-line input box (dialog template 115): a caption, a prompt line and an edit field
// with OK and Cancel, its button texts translated from the core's string set. The
// document's InputBox and the form expressions' text query show it.
#pragma once

#include "platform/win32.h"

#include <string>

// Shows the box owned by the window; the edit field starts with `text`. True after OK, and
// `text` then holds what was entered; false after Cancel (`text` unchanged).
bool ShowInputBox(HWND owner, const std::u16string& title, const std::u16string& prompt,
                  std::u16string& text);
