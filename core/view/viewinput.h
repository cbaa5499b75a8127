// The view window's mouse, wheel, key and character messages: what reaches the current
// interaction mode and the hot spots, the tables that turn mode answers and characters
// into actions, and the cursor of each type.
#pragma once

#include "core/layout/viewwindow.h"

// The answers of a mode's Click.
enum ClickCode : int {
    CLICK_NOTHANDLED = 0,
    CLICK_HANDLED = 1,
    CLICK_REPLACEMODE = 2,
    CLICK_ENDMODE = 3,
    CLICK_PUSHMODE = 4,
    CLICK_MODEHOTSPOT = 5,
    CLICK_HOTSPOTACTION = 6,
    CLICK_ENDNOTRACK = 7,
};

// What a typed character becomes: a view command with its argument, the end of the current
// mode (Escape), or nothing.
struct CharAction {
    enum Kind { Ignore, Command, EndMode } kind = Ignore;
    int code = 0;
    LPARAM argument = 0;
};
CharAction CharacterAction(WPARAM character);

// The system cursor of a cursor type (the core's own cursors 2001-2035 are shown as the
// system cursor of their kind).
LPCWSTR CursorNameForType(int type);

// With input off the view's mouse messages go on to the host window (the view's
// grandparent); 1.
LRESULT ForwardInputToHost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The handlers of the view procedure (window, view, wParam, lParam).
LRESULT OnViewLeftButtonDown(HWND, ViewWindow*, WPARAM, LPARAM);
LRESULT OnViewLeftButtonUp(HWND, ViewWindow*, WPARAM, LPARAM);
LRESULT OnViewLeftDoubleClick(HWND, ViewWindow*, WPARAM, LPARAM);
LRESULT OnViewRightButtonDown(HWND, ViewWindow*, WPARAM, LPARAM);
LRESULT OnViewMiddleButtonDown(HWND, ViewWindow*, WPARAM, LPARAM);
LRESULT OnViewMiddleButtonUp(HWND, ViewWindow*, WPARAM, LPARAM);
LRESULT OnViewMouseMove(HWND, ViewWindow*, WPARAM, LPARAM);
LRESULT OnViewMouseWheel(HWND, ViewWindow*, WPARAM, LPARAM);
LRESULT OnViewKeyDown(HWND, ViewWindow*, WPARAM, LPARAM);
LRESULT OnViewChar(HWND, ViewWindow*, WPARAM, LPARAM);

// The panning timer (100 ms; the timer id is the panning mode): scrolls the mode's view by
// four times its speed.
void CALLBACK PanningTimerTick(HWND, UINT, UINT_PTR id, DWORD);
