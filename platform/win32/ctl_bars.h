// Toolbars ("ToolbarWindow32") with tooltips, and progress bars ("msctls_progress32"), over
// Qt's tool bar and progress bar widgets.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/user.h"

// Toolbars. The buttons' pictures come from bitmaps added with TB_ADDBITMAP (a strip of
// images side by side, each of the bitmap size); a click on a button sends WM_COMMAND
// (command id, BN_CLICKED) with the toolbar as lParam to the toolbar's parent. With
// TBSTYLE_TOOLTIPS, hovering a button asks the parent for its tooltip with WM_NOTIFY
// TTN_NEEDTEXTW (NMTTDISPINFOW, idFrom = the command id), or TTN_NEEDTEXTA when the parent
// answers WM_NOTIFYFORMAT with NFR_ANSI (8-bit texts are UTF-8). The answer is taken from
// lpszText (a text, or a string id with hinst), else from szText. The notification comes
// from the toolbar window itself: the layer has no separate tooltip window.
#define TOOLBARCLASSNAMEW u"ToolbarWindow32"
#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_SEP 0x0001
#define TBSTYLE_CHECK 0x0002
#define TBSTYLE_GROUP 0x0004
#define TBSTYLE_CHECKGROUP (TBSTYLE_GROUP | TBSTYLE_CHECK)
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_WRAPABLE 0x0200
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_LIST 0x1000
#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define CCS_TOP 0x00000001L
#define CCS_NORESIZE 0x00000004L
#define CCS_NOPARENTALIGN 0x00000008L
#define CCS_NODIVIDER 0x00000040L
#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ADDBITMAP (WM_USER + 19)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETBUTTONSIZE (WM_USER + 58)
#define TB_ADDBUTTONSW (WM_USER + 68)
#define TB_ADDBUTTONS TB_ADDBUTTONSW
#define HINST_COMMCTRL (reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(-1)))

struct TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[6];
    DWORD_PTR dwData;
    INT_PTR iString;
};
using LPTBBUTTON = TBBUTTON*;
using LPCTBBUTTON = const TBBUTTON*;

// A bitmap of the module hInst with the id nID, or (hInst null) the bitmap handle nID.
struct TBADDBITMAP {
    HINSTANCE hInst;
    UINT_PTR nID;
};

// Makes a toolbar child of the parent with the buttons given and the bitmap (module, id) as
// their pictures (each image dxBitmap x dyBitmap; buttons dxButton x dyButton, 0 for the
// picture's size plus a margin). Null on failure.
HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmaps, HINSTANCE bitmapInstance,
                     UINT_PTR bitmapId, LPCTBBUTTON buttons, int numButtons, int dxButton,
                     int dyButton, int dxBitmap, int dyBitmap, UINT structSize);

// Tooltip text requests.
#define TTN_NEEDTEXTA (0U - 520U)
#define TTN_NEEDTEXTW (0U - 530U)
#define TTN_GETDISPINFOA TTN_NEEDTEXTA
#define TTN_GETDISPINFOW TTN_NEEDTEXTW
#define TTF_IDISHWND 0x0001
#define WM_NOTIFYFORMAT 0x0055
#define NFR_ANSI 1
#define NFR_UNICODE 2
#define NF_QUERY 3

struct NMTTDISPINFOW {
    NMHDR hdr;
    LPWSTR lpszText;
    WCHAR szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
struct NMTTDISPINFOA {
    NMHDR hdr;
    LPSTR lpszText;
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
using LPNMTTDISPINFOW = NMTTDISPINFOW*;
using LPNMTTDISPINFOA = NMTTDISPINFOA*;
using TOOLTIPTEXTW = NMTTDISPINFOW;
using TOOLTIPTEXTA = NMTTDISPINFOA;

// Progress bars. The range is 0 to 100 at creation, the step 10; the position is kept inside
// the range.
#define PROGRESS_CLASSW u"msctls_progress32"
#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
#define PBM_SETRANGE (WM_USER + 1)   // lParam: MAKELPARAM(min, max); answers the old range so
#define PBM_SETPOS (WM_USER + 2)     // answers the old position
#define PBM_DELTAPOS (WM_USER + 3)   // answers the old position
#define PBM_SETSTEP (WM_USER + 4)    // answers the old step
#define PBM_STEPIT (WM_USER + 5)     // past the maximum the position starts again at the minimum
#define PBM_SETRANGE32 (WM_USER + 6) // wParam min, lParam max
#define PBM_GETRANGE (WM_USER + 7)   // wParam TRUE: the minimum, else the maximum; lParam PBRANGE*
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
#define PBM_SETBKCOLOR 0x2001

struct PBRANGE {
    int iLow;
    int iHigh;
};
using PPBRANGE = PBRANGE*;
