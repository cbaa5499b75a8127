// Dialog translation: the texts of a window and of all its descendants are replaced by
// their entries in a string set, each text serving as the key. Edit, list and combo box
// contents are never replaced.
#pragma once

#include "platform/win32/types.h"

namespace babelset {

class StringSet;

// Translates the window, then each descendant window.
BOOL TranslateDialog(const StringSet* set, HWND window);

} // namespace babelset
