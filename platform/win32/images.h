// Icons, image lists and pictures in static controls.
//
// An icon is one picture with an alpha channel (0xAARRGGBB pixels). Icons of icon groups that
// a module declares in its source (PLATFORM_ICON_GROUP_DATA) are loaded with LoadImageW (owned
// by the caller) or LoadIconW (shared, cached per module and id, never freed); the system icons
// IDI_* come from the Qt style's standard pictures.
//
// An image list holds pictures of one size. Images keep their alpha channel: with ILC_MASK the
// transparent parts of an image (its mask, a mask colour, an icon's own transparency) are drawn
// transparently; without it an image is opaque. The colour flags (ILC_COLOR32, ILC_COLORDDB, ...)
// are accepted and change nothing: every image is kept at 32 bits.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/user.h"

PLATFORM_DECLARE_HANDLE(HIMAGELIST);

// More system icons (LoadIconW with a null module); the older names are in user.h.
#define IDI_WINLOGO MAKEINTRESOURCEW(32517)
#define IDI_SHIELD MAKEINTRESOURCEW(32518)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

// DrawIconEx flags.
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008
#define DI_NOMIRROR 0x0010

// Draws the icon with its transparency into the rectangle (x, y, cx, cy) of the context, in
// logical units. A zero size takes the icon's own size (the system icon size with
// DI_DEFAULTSIZE). With a flicker-free brush the rectangle is first filled with it. DI_MASK
// alone draws the mask (black where the icon is opaque, white elsewhere); DI_IMAGE alone the
// colours without transparency.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree,
                UINT flags);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);

// Image lists.
#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020
#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_MASK 0x00000010
#define ILD_IMAGE 0x00000020
#define ILD_BLEND25 0x00000002
#define ILD_BLEND50 0x00000004
#define ILD_SELECTED ILD_BLEND50
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND ILD_BLEND50
#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L

// A list of images of cx x cy pixels; null for a side below 1 or above 4096
// (ERROR_INVALID_PARAMETER).
// The initial and growth counts are hints and are not needed here.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Adds the images of a bitmap (as many as fit side by side; at least one, cut or padded to the
// list's size); a set bit of the one-bit mask bitmap marks a transparent pixel. The index of
// the first image added, or -1.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// As ImageList_Add, pixels of the mask colour being transparent (with ILC_MASK).
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// Replaces image i with the icon's picture (scaled to the list's size), or appends it when i is
// -1. The index of the image, or -1 for a bad list, icon or index.
int ImageList_ReplaceIcon(HIMAGELIST list, int i, HICON icon);
#define ImageList_AddIcon(list, icon) ImageList_ReplaceIcon(list, -1, icon)
// Removes image i, or every image for -1.
BOOL ImageList_Remove(HIMAGELIST list, int i);
#define ImageList_RemoveAll(list) ImageList_Remove(list, -1)
// The colour behind images drawn with ILD_NORMAL (CLR_NONE: none, they are drawn transparent).
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
// An icon (owned by the caller) of image i.
HICON ImageList_GetIcon(HIMAGELIST list, int i, UINT flags);
// Draws image i at (x, y) of the context (logical units; dx, dy: 0 for the image's size).
// bk: CLR_DEFAULT takes the list's background colour, CLR_NONE none; with ILD_NORMAL a
// background colour fills the transparent parts. fg: the colour blended in with
// ILD_BLEND25/ILD_BLEND50 (CLR_DEFAULT: the system highlight colour).
BOOL ImageList_Draw(HIMAGELIST list, int i, HDC hdc, int x, int y, UINT style);
BOOL ImageList_DrawEx(HIMAGELIST list, int i, HDC hdc, int x, int y, int dx, int dy, COLORREF bk,
                      COLORREF fg, UINT style);

// Dragging an image over a window. One drag at a time per process: BeginDrag takes a copy of
// image i (its hot spot at dx, dy), DragEnter locks a window and shows the image at (x, y)
// relative to the window, DragMove moves it, DragShowNolock hides or shows it, DragLeave
// hides it and unlocks the window, EndDrag ends the drag. The image is drawn over the window's
// picture and what it covered is put back when it moves or hides, so a window must not be
// repainted while the image shows (hide it with DragShowNolock first), as with the original.
BOOL ImageList_BeginDrag(HIMAGELIST track, int i, int dxHotspot, int dyHotspot);
BOOL ImageList_DragEnter(HWND lock, int x, int y);
BOOL ImageList_DragMove(int x, int y);
BOOL ImageList_DragShowNolock(BOOL show);
BOOL ImageList_DragLeave(HWND lock);
void ImageList_EndDrag();

// Static controls that show a picture. With SS_ICON the window text names an icon resource of
// the window's module ("#104", or an id given with MAKEINTRESOURCEW) and the control takes the
// icon's size; with SS_BITMAP a bitmap resource likewise. STM_SETIMAGE (IMAGE_BITMAP or
// IMAGE_ICON, handle) shows another picture and answers the previous one; the control does not
// own the pictures it shows (it keeps a copy of their pixels). SS_CENTERIMAGE keeps the
// control's size and centres the picture (for a text static: the text is centred vertically);
// SS_SUNKEN draws a sunken edge around the control.
#define SS_ICON 0x00000003L
#define SS_BITMAP 0x0000000EL
#define SS_REALSIZECONTROL 0x00000040L
#define SS_CENTERIMAGE 0x00000200L
#define SS_REALSIZEIMAGE 0x00000800L
#define SS_SUNKEN 0x00001000L
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
