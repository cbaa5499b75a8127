// Context help of windows: the help id a window carries and the WM_HELP request that F1
// (or a click with the caption's help button) sends. Help files themselves are not shown
// (see WinHelpW in commdlg.h).
#pragma once

#include "platform/win32/types.h"

// A non-client left click; wParam is the hit-test code of the point.
#ifndef WM_NCLBUTTONDOWN
#define WM_NCLBUTTONDOWN 0x00A1
#endif
// The hit-test code of a caption's help button.
#define HTHELP 21

// What a WM_HELP request is about (HELPINFO::iContextType).
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

// The lParam of WM_HELP.
struct HELPINFO {
    UINT cbSize;
    int iContextType;      // HELPINFO_WINDOW or HELPINFO_MENUITEM
    int iCtrlId;           // the control's (or menu item's) id
    HANDLE hItemHandle;    // the window (or menu) the request is about
    DWORD_PTR dwContextId; // the context help id of that window
    POINT MousePos;        // the mouse, in screen coordinates
};
using LPHELPINFO = HELPINFO*;

// The help id kept with a window (0 removes it). FALSE for a window that does not exist.
BOOL SetWindowContextHelpId(HWND hwnd, DWORD helpId);
// The window's help id; 0 when it has none or does not exist.
DWORD GetWindowContextHelpId(HWND hwnd);
