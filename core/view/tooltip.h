// The hover tip: a small window of the class "ttViewClass" showing a text near the mouse,
// which goes away after its timeout, at the next click or key, or after a few moves of
// the mouse; and the view's handlers of the idle thread's hover messages.
#pragma once

#include "platform/win32.h"

#include <string>

class ViewWindow;

// Shows the text over the owner near the cursor. With a timeout (ms) the call waits for
// it, letting other messages through, and destroys the window before it returns (the
// input that ended the wait stays queued for its own window); without one the window
// stays until a click on it or its owner's destruction. Null when no window was made.
HWND CreateToolTipWindow(HWND owner, const WCHAR* text, int timeoutMs);
LRESULT CALLBACK ttViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The view's WM_VIEW_HOVERTIP: the tip of the hot spot under the resting mouse, for 5 s.
void OnViewHoverTip(HWND view, ViewWindow* object);
// The view's WM_VIEW_HOVERCURSOR: the cursor of the hot spot under the resting mouse.
void OnViewHoverCursor(HWND view, ViewWindow* object);

// Process-wide input state of the view's handlers: a mouse button held for tracking.
// Hover tips and view updates wait while it is set.
bool ViewButtonHeld();
void SetViewButtonHeld(bool held);
