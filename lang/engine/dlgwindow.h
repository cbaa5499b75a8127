// The engine's dialog framework: a dialog object over a dialog template of a module. A
// derived class fills and reads its controls, validates, handles its messages, draws its
// owner-drawn items and names its help topics through the virtual operations; one shared
// dialog procedure routes every message of every such dialog to its object. Other
// libraries derive their dialogs from these exported classes. Glossan builds its own copy
// from these sources with DLGWINDOW_API empty, so that its copy stays inside it.
#pragma once

#include "platform/win32/gdi.h"
#include "platform/win32/types.h"
#include "platform/win32/user.h"

#include <cstddef>

#ifndef DLGWINDOW_API
#define DLGWINDOW_API DLLEXPORT
#endif

// Line styles of the line pickers; the styles are 0 to 11, a map ends with the end mark.
enum PENTYPE : int { PENTYPE_FIRST = 0, PENTYPE_LAST = 11, PENTYPE_END = 2147483647 };
// Shadings of the shade pickers (0 to 19) and the end mark.
enum SHADESTYPE : int { SHADESTYPE_NONE = 0, SHADESTYPE_END = 2147483647 };
// What a picker box shows.
enum tagBXTYPE : int { BX_COLOR = 1, BX_SHADE = 2, BX_LINE = 3 };

class DLGWINDOW_API DLGWINDOW {
public:
    DLGWINDOW(WORD templateId, HINSTANCE instance, HWND parent, DWORD helpId);
    DLGWINDOW(const DLGWINDOW& other);
    DLGWINDOW& operator=(const DLGWINDOW& other);

    // Objects come zero-filled, as the derived dialogs expect of their fields.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // The operations a dialog overrides, in the order callers rely on.
    virtual void DrawButton(HWND button, UINT id, const RECT* rect, HDC dc, DWORD flags);
    virtual void DrawStatic(HWND label, UINT id, const RECT* rect, HDC dc);
    virtual void drawLine(const RECT* rect, HDC dc, PENTYPE style, COLORREF colour);
    virtual void DrawEntireItem(LPDRAWITEMSTRUCT item, int inset);
    virtual DWORD GetBtnFlags(UINT id);
    virtual int OnCancel();
    virtual int OnOKSpecial();
    virtual void SetDialogData();
    virtual void GetDialogData();
    virtual int OnInitDialog(HWND focus);
    virtual ~DLGWINDOW();
    virtual int validateData();
    virtual INT_PTR DlgProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void* GetlpClass(int which);
    virtual UINT GetTabID();
    virtual const DWORD* GetHelpMap();
    virtual const int* GetImageMap();
    virtual const PENTYPE* GetPenMap();
    virtual int GetPenMapSize();

    // Runs the dialog modally: whether it ended with a result above 0. 0 at once when the
    // object already has a window or the template cannot be loaded.
    int DoDialog();
    // The result of a modal run; 0 when DoDialog answered 0.
    int DoDialogRes();
    // Creates the dialog modeless unless it has a window already; whether one was made.
    int Create();
    // Creates the dialog modeless and answers its window (null when it failed).
    HWND DoDialogModeless();
    void Destroy();
    void Show(int show);
    void Move(int x, int y, int width, int height);
    // Requests the end of the dialog with a result; it ends after the current message.
    void EndDlg(int result);
    int GetResult() const;
    WORD GetTemplate() const;
    HWND getWindow() const;
    void setWindow(HWND window);
    DWORD DlgHelpId();
    void SetColorWindowText(COLORREF colour);
    void SetLineColor(COLORREF colour);
    void SetShadeColor(COLORREF colour);
    LRESULT GetBtnState(UINT id);
    static int GetBmpIdForId(const int* map, UINT id);
    int GetImageMapSize();
    void AutoSize(HWND dialog);
    void OnOK();
    int PreInitDialog();
    void OnDrawItem(LPDRAWITEMSTRUCT item);
    COLORREF getSelColor(HWND list, int* automatic, int isCombo);
    static int GetWLogX();
    static int GetWLogY();
    static int GetILogSelectThickness();
    static int GetILogStateThickness();

    // The colour pickers' table: names (loaded through the engine's string set on first
    // use), colours and indexes.
    static const char* getColorName(int index, char* buffer, int size, const char* text18);
    static COLORREF getColorForItem(int index, COLORREF automatic);
    static int getColorIndex(COLORREF colour);
    static int OnDrawItemBoxStatic(LPDRAWITEMSTRUCT item, tagBXTYPE kind);
    static int DrawEntireItemBoxStatic(LPDRAWITEMSTRUCT item, tagBXTYPE kind, int inset);
    static const char* GetLineTitle(PENTYPE style);
    static const char* GetShadeTitle(SHADESTYPE shade);
    // Drawing hooks of the picker samples: empty here, derived dialogs draw their own.
    static void StatDrawLine(const RECT* rect, HDC dc, PENTYPE style, COLORREF colour);
    static void drawColor(const RECT* rect, HDC dc, COLORREF colour);
    static void drawShade(const RECT* rect, HDC dc, SHADESTYPE shade, COLORREF colour);
    void drawShadeColor(const RECT* rect, HDC dc, SHADESTYPE shade);

    // The one dialog procedure of every such dialog.
    static INT_PTR CALLBACK SharedDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // Logical resolution and frame thicknesses of the owner drawing, set by the clients.
    static WORD wLogX;
    static WORD wLogY;
    static int iLogSelectThickness;
    static int iLogStateThickness;
    static int imagemap[];
    static PENTYPE linesMap[];
    static PENTYPE AllLinesMap[];

protected:
    HWND m_hWnd = nullptr;
    DWORD m_reserved1 = 0;
    DWORD m_reserved2 = 0;
    WORD m_reserved3 = 0;
    WORD m_templateId = 0;
    int m_endRequested = 0;
    int m_result = 0;
    HWND m_owner = nullptr;
    HINSTANCE m_instance = nullptr;
    DWORD m_helpId = 0;
    COLORREF m_lineColor = 0;
    COLORREF m_shadeColor = 0;
    COLORREF m_backColor = 0;
    int m_autoLineColor = 1;
    int m_unused = 0;
    int m_rightButton = 0;
    int m_moved = 0;
    COLORREF m_windowTextColor = 0;
    int m_modeless = 0;

private:
    INT_PTR Route(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

// The shading of a shade picker's row (0 outside 0-20) and the row of a shading (0 when
// none has it).
DLGWINDOW_API SHADESTYPE ind2Shade(int index);
DLGWINDOW_API int shade2Index(SHADESTYPE shade);

// Up to five open modeless dialog windows.
class DLGWINDOW_API CActiveDialogInfo {
public:
    CActiveDialogInfo();
    CActiveDialogInfo& operator=(const CActiveDialogInfo& other);
    static void* operator new(size_t size);
    static void operator delete(void* block);

    void SetWindow(HWND window);
    HWND GetWindow() const;
    void ClearWindow(HWND window);
    bool PostClose();
    int GetNumWindows() const;

private:
    HWND m_windows[5];
};

extern "C" {
// Notifications of modal runs (1 before, 0 after) and of dialogs that start or gain the
// focus (1) or are destroyed (0). They do nothing here; callers bind them by name.
DLGWINDOW_API void WINAPI DlgReg(int modal);
DLGWINDOW_API void WINAPI RegActive(HWND window, int active);
}
