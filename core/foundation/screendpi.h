// The screen resolution the core converts pixel lengths with: the desktop's horizontal
// pixels per inch, read once and kept for the process.
#pragma once

#include "platform/win32/types.h"

// The desktop's horizontal resolution in pixels per inch; never 0.
WORD ScreenDpi();

// Replaces the kept resolution (the view globals when they are built, and tests that
// need a given resolution); 0 makes the next ScreenDpi read the desktop again.
void SetScreenDpi(WORD dpi);
