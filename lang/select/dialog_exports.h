// Entries of Glossan's dialog framework that other libraries may bind by their decorated
// names. They do nothing here: this library has no help file and draws its controls itself.
#pragma once

#include "platform/win32/types.h"

extern "C" {
DLLEXPORT void WINAPI GetDialogHelp(HWND item, DWORD helpId, int reserved); // _GetDialogHelp@12
DLLEXPORT void WINAPI getItemColors(HWND control, int item, COLORREF* text,
                                    COLORREF* background); // _getItemColors@16
DLLEXPORT void WINAPI drawTextInControl(HDC dc, const RECT* rect, const char* text, int flags,
                                        COLORREF colour); // _drawTextInControl@20
}
