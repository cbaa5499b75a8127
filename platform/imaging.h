// The image library of the platform: pictures decoded from file bytes in memory, kept
// under a numeric handle, measured, and drawn stretched onto a device context of the GDI
// family (screen, memory bitmap or printer; on a PDF printer the picture goes into the
// file). Backed by QImage/QImageReader; the formats are those Qt reads (PNG, JPEG, GIF,
// BMP, TIFF and the other installed image plug-ins), recognised from the content. SVG
// documents are kept as drawings (QSvgRenderer) and drawn at the size they are placed.
//
// A handle is 0 or more; a negative value is a failure. Handles are never reused, so a
// released or made-up handle is refused instead of naming another picture. Every call
// may come from any thread.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>

// Failures of ImgDecodeMemory.
#define IMG_E_INVALIDARG (-1) // no bytes
#define IMG_E_UNREADABLE (-2) // not a picture of a known format, or damaged
#define IMG_E_TOOLARGE (-3)   // its declared size exceeds the limits below

// Pictures larger than this are refused before any pixel is decoded, on the size the
// file declares (a small file can declare 60,000 x 60,000 pixels).
#define IMG_MAX_SIDE 32767
#define IMG_MAX_PIXELS (64LL * 1024 * 1024) // 256 MB at 32 bits per pixel

// Decodes the complete file bytes of a picture (the format is found from the content).
// A truncated file is refused rather than shown half-decoded.
LONG ImgDecodeMemory(const void* bytes, SIZE_T size);

// The picture's size in pixels; `reserved` (may be null) receives 0. FALSE for a bad
// handle (the sizes are then 0).
BOOL ImgGetSize(LONG picture, LONG* width, LONG* height, LONG* reserved);

// A picture with a copy of the bitmap's pixels; the bitmap may be deleted afterwards.
// IMG_E_INVALIDARG for a handle that names no bitmap.
LONG ImgFromBitmap(HBITMAP bitmap, LONG reserved);

// Draws the picture stretched into the rectangle, given in device pixels of the context
// whatever its mapping mode; the context's clip applies. FALSE for a bad picture or
// context.
BOOL ImgDrawStretched(LONG picture, HDC hdc, int left, int top, int width, int height);

// The same on a printer context (through the page's painter, so that a PDF gets the
// picture); on other contexts it draws as ImgDrawStretched.
BOOL ImgPrintStretched(LONG picture, HDC hdc, int left, int top, int width, int height);

// Releases the picture; FALSE for a handle that names none.
BOOL ImgRelease(LONG picture);

// How many pictures are held (for tests and leak checks).
SIZE_T ImgLiveCount();
