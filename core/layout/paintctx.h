// The drawing context every box draws through, and what drawing shares: the stock fonts,
// the GDI object wrappers (self-deleting solid brushes, bitmaps and pattern brushes
// loaded from the core's own resources on first use), the process-wide screen resources
// with the off-screen bitmap that the view paints into, and the colour helpers.
//
// Drawing works in twips: a context is set to MM_ANISOTROPIC with 1440 logical units per
// inch; hot spots are registered only while a view is being painted on screen.
#pragma once

#include "platform/win32.h"

#include <cstdint>

class DOC;
class BLOCK;
class RUN;
class FontCache;
class ViewWindow;
struct FontSpec;

// Kinds of output (PAINTCTX flags).
constexpr WORD kPaintPrinting = 0x0002;
constexpr WORD kPaintImmediate = 0x0080; // one freshly laid-out line drawn at once
constexpr WORD kPaintPreview = 0x0200;

// A colour whose top byte is 0xFF means no colour.
inline bool ColorIsNone(COLORREF colour) {
    return (colour & 0xFF000000u) == 0xFF000000u;
}

// Rectangle helpers of the drawing code.
inline bool RectsIntersect(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
// The logical rectangle in device pixels (normalised), and back.
RECT RectToDevice(HDC dc, const RECT& r);
RECT RectToLogical(HDC dc, const RECT& r);
// MM_TEXT with zero window and viewport origins (the caller saved the context).
void SetDeviceMapping(HDC dc);

class PAINTCTX {
public:
    PAINTCTX() = default;
    ~PAINTCTX() { Release(); }
    PAINTCTX(const PAINTCTX&) = delete;
    PAINTCTX& operator=(const PAINTCTX&) = delete;

    // Empty: no view, device context, font cache, box or saved copy; text colour 0xFFFF;
    // flags and origin 0; 1440 twips per inch.
    void Init();
    // Takes the device context (deleting the old one) and makes a new, empty font cache
    // owned by this record.
    void SetDC(HDC dc);
    // Destroys the font cache when this record owns it and deletes the device context;
    // a saved copy that does not own the cache leaves it alone.
    void Release();
    // Forgets the device context without deleting it (a window's own context).
    HDC DetachDC();

    // SaveDC and a copy of the whole record (saves nest).
    void Save();
    // The saved record back, RestoreDC(-1), and the current font selected again; nothing
    // without a save.
    void Restore();
    // Save, then MM_TEXT with zero origins.
    void ResetMapping();
    // Moves the window origin by (-dx, -dy); the device position of the logical origin
    // becomes the record's device origin.
    void OffsetOrigin(int32_t dx, int32_t dy);

    void Attach(ViewWindow* view);
    void SetBox(BLOCK* page) { box = page; }
    void SetDeviceOrigin(int32_t x, int32_t y) { originX = x, originY = y; }
    void SetTwipsPerInch(int32_t value) { twipsPerInch = value; }
    int32_t TwipsPerInch() const;
    bool IsPrinting() const { return (flags & kPaintPrinting) != 0; }
    bool IsPreview() const { return (flags & kPaintPreview) != 0; }
    bool OnScreen() const { return !IsPrinting(); }
    int SetPrinting() { return flags |= kPaintPrinting, 1; }
    int SetPreview() { return flags |= kPaintPreview, 1; }
    void SetFlags(WORD bits) { flags |= bits; }
    void ClearFlags(WORD bits) { flags &= WORD(~bits); }
    WORD TestFlags(WORD bits) const { return flags & bits; }

    // The font of the box's item (family, style bits & 0x1F, the box's height) made
    // current; with setColour also its colour, set only when it changes.
    void SelectRunFont(DOC* doc, RUN* box, bool setColour);
    // The description's font, and its colour unless that is 255.
    void SelectFontDesc(const FontSpec& description);
    // Makes the colour the device context's text colour unless it is the cached one.
    void SetColour(COLORREF colour);

    ViewWindow* view = nullptr;
    HDC dc = nullptr;
    FontCache* fonts = nullptr;
    COLORREF textColour = 0xFFFF;
    WORD flags = 0;
    int savedIndex = 0;
    PAINTCTX* saved = nullptr;
    BLOCK* box = nullptr;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t twipsPerInch = 1440;

private:
    // The state without the copy's ownership (Save/Restore).
    void CopyFrom(const PAINTCTX& other);
};

// ----- stock fonts
HFONT GetGuiFont();
HFONT SystemFixedFont();

// ----- GDI wrappers
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(HGDIOBJ handle) : handle_(handle) {}
    ~GdiObject() { Delete(); }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    // Deletes the handle when there is one.
    void Delete();
    HGDIOBJ Get() const { return handle_; }
    void Reset(HGDIOBJ handle) {
        Delete();
        handle_ = handle;
    }

protected:
    HGDIOBJ handle_ = nullptr;
};

class GdiBrush : public GdiObject {
public:
    GdiBrush() = default;
    explicit GdiBrush(COLORREF colour) { CreateSolid(colour); }
    void CreateSolid(COLORREF colour) { Reset(CreateSolidBrush(colour)); }
    HBRUSH Brush() const { return static_cast<HBRUSH>(handle_); }
};

// A bitmap resource of the core, loaded on first use and kept until the library unloads.
class LazyBitmap {
public:
    explicit LazyBitmap(int id) : id_(id) {}
    ~LazyBitmap();
    // Null when the resource cannot be loaded.
    HBITMAP Get();
    SIZE Size();

private:
    int id_;
    HBITMAP bitmap_ = nullptr;
    bool tried_ = false;
};

// A pattern brush made from a bitmap resource on first use.
class LazyPatternBrush {
public:
    explicit LazyPatternBrush(int id) : id_(id) {}
    ~LazyPatternBrush() { Destroy(); }
    HBRUSH Get();
    void Destroy();

private:
    int id_;
    HBITMAP bitmap_ = nullptr;
    HBRUSH brush_ = nullptr;
    bool tried_ = false;
};

// The bitmap resources of the drawing code.
constexpr int kBitmapZigzag = 7;
constexpr int kBitmapExpandSign = 102;
constexpr int kBitmapResizeHandle = 103;
constexpr int kBitmapCollapseSign = 105;
constexpr int kBitmapGuide = 107;
constexpr int kBitmapHatch = 113;

// The module whose resources the core draws with.
HINSTANCE CoreModule();

// ----- screen resources (one per process)
struct SCREENRESOURCES {
    HINSTANCE module = nullptr;
    HBRUSH guideBrush = nullptr; // pattern brush of bitmap 107
    HBITMAP guideBitmap = nullptr;
    WORD pixelsY = 96;
    WORD pixelsX = 96;
    PAINTCTX offscreen; // a memory context holding the off-screen bitmap
    HBITMAP offscreenBitmap = nullptr;
    HGDIOBJ offscreenOld = nullptr;
    int width = 0, height = 0;
};

// Makes the record: the off-screen bitmap is (HORZRES + 8) x (VERTRES + 8) of the desktop
// unless a size is given. Made again when called again.
bool InitScreenResources(int width = 0, int height = 0);
void ReleaseScreenResources();
// The record, made with the desktop's size on first need.
SCREENRESOURCES& ScreenResources();

// ----- colours (components 0..255)
void RgbToHls(BYTE red, BYTE green, BYTE blue, BYTE& hue, BYTE& saturation, BYTE& lightness);
void HlsToRgb(BYTE hue, BYTE saturation, BYTE lightness, BYTE& red, BYTE& green, BYTE& blue);
COLORREF DarkerShade(COLORREF colour);
COLORREF LighterShade(COLORREF colour);
inline COLORREF HalfShadeDarker(COLORREF colour) {
    return (colour >> 1) & 0x7F7F7F;
}
inline COLORREF HalfShadeLighter(COLORREF colour) {
    return HalfShadeDarker(colour) | 0x808080;
}
