// The window controls that the list and date field editors put over a field: their edit
// windows are subclassed so that Tab, Enter, Escape and F1 reach the view as the editors'
// private notifications (control id kFieldEditorControlId), which the view hands to the
// form-filling mode.
#pragma once

#include "platform/win32.h"

// The notification codes the view hears from a field editor's control.
constexpr WORD kFieldControlNext = 0x301;   // Tab or Enter
constexpr WORD kFieldControlCancel = 0x302; // Escape (the edit text emptied first)
constexpr WORD kFieldControlHelp = 0x303;   // F1

// The nearest ancestor that is a document view, null when none.
HWND FindViewWindowAncestor(HWND window);
// The subclass procedure of an editor's edit window; the procedure it replaced is kept in
// the window's user data.
LRESULT CALLBACK ESText_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Subclasses an edit window with ESText_WndProc.
void SubclassFieldEdit(HWND edit);
