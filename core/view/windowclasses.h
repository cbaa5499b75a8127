// The core's own window classes (the frame of a document inside the host, its view, the
// view's tooltip and the splitter beside the tree view), their procedures, and the private
// messages, control ids and timers through which the rest of the core talks to them.
#pragma once

#include "platform/win32.h"

// A window class registered for the core library's module (or the one given): the atom
// (0 when the registration failed) and the module it belongs to. No icon, no extra bytes.
struct WindowClass {
    WindowClass(const WCHAR* name, WNDPROC procedure, HCURSOR cursor, HBRUSH background,
                const WCHAR* menuName, UINT style, HINSTANCE module = nullptr);
    ATOM atom = 0;
    HINSTANCE module = nullptr;
};

inline constexpr WCHAR kFrameClassName[] = u"VrnXMLCLS";
inline constexpr WCHAR kViewClassName[] = u"VrnxmlViewClass";
inline constexpr WCHAR kToolTipClassName[] = u"ttViewClass";
inline constexpr WCHAR kSplitterClassName[] = u"Vrnsp";

// Registers the frame class first, then the view, tooltip and splitter classes; false
// when any registration failed (the library then does not attach). Registering again
// while the classes exist answers true.
bool RegisterCoreWindowClasses(HINSTANCE module);
void UnregisterCoreWindowClasses(HINSTANCE module);

LRESULT CALLBACK rapViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK viewFrameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK spViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The splitter's pattern brush in the current system colours (made again with renew);
// released when the classes are unregistered.
HBRUSH SplitterBrush(bool renew);
void ReleaseSplitterBrush();

// The hover tip's handlers and the view's button-held state: core/view/tooltip.h.

// Private messages of the view window.
constexpr UINT WM_VIEW_MODENOTIFY1 = 0x0413;
constexpr UINT WM_VIEW_MODENOTIFY2 = 0x0414;
constexpr UINT WM_VIEW_MODEQUERY = 0x0416;
constexpr UINT WM_VIEW_GETFRAMEHWND = 0x0BE8;
constexpr UINT WM_VIEW_DRAGSTEP = 0x0CAD;
constexpr UINT WM_VIEW_HOVERTIP = 0x1429;
constexpr UINT WM_VIEW_HOVERCURSOR = 0x142C;

// Private messages of the frame window.
constexpr UINT WM_FRAME_DOCEVENT = 0x0412;
constexpr UINT WM_FRAME_RELAYOUT = 0x0415;
constexpr UINT WM_FRAME_GETVIEWHWND = 0x0FBE;
constexpr UINT WM_FRAME_REFRESHVIEW = 0x13C5;
constexpr UINT WM_FRAME_SPELLRESULTS = 0x142B;

// Control ids of the frame's children and of the view's in-place controls.
constexpr int kViewControlId = 8326;
constexpr int kSplitterControlId = 555;
constexpr int kFieldEditorControlId = 8329;
constexpr int kLoadErrorCommandId = 8338;

// Frame commands.
constexpr WORD IDC_FORMAT_FROM_LINE = 40000;
constexpr WORD IDC_CONTEXT_COMMAND1 = 40001;
constexpr WORD IDC_CONTEXT_COMMAND2 = 40002;
constexpr WORD IDC_OPEN_LINK = 40005;
constexpr WORD IDC_CORNER_BUTTON = 40019;
constexpr WORD IDC_DOC_REFORMAT = 40026;

// The deferred view update's timer on the frame.
constexpr UINT_PTR TIMER_VIEWUPDATE = 457;
