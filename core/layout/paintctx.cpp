/*
 * Wraps a GDI device context for painting, with a text colour and a font cache kept beside it so
 * that repeated selections are skipped. Save and Restore push and pop a copy of that record
 * together with the context's own state, which keeps the two in step. One offscreen context with
 * its bitmap and the guide brush is shared through a single static pointer and made on first
 * request. Bitmaps and pattern brushes are likewise loaded when first asked for. Lighter and
 * darker shades are found by converting a colour to hue, lightness and saturation, moving the
 * lightness and converting back.
 */
#include "core/layout/paintctx.h"

#include "core/layout/boxes.h"
#include "core/layout/chelement.h"
#include "core/layout/fonts.h"
#include "core/layout/viewwindow.h"

#include <algorithm>
#include <cstring>

// ----- bitmap resources (rows from the top; one-bit rows padded to 16 bits, a set bit
// is white)

namespace {

// The zigzag of misspelling marks: row 0 white, black, black, white; row 1 the opposite.
const BYTE kZigzagBits[4] = {0x90, 0, 0x60, 0};
PLATFORM_BITMAP_RESOURCE(kBitmapZigzag, (PLATFORM_BITMAP_RESOURCE_DATA{4, 2, 1, kZigzagBits}));

// The guide brush: a checkerboard of single pixels, each row one pixel later.
const BYTE kGuideBits[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0,
                             0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
PLATFORM_BITMAP_RESOURCE(kBitmapGuide, (PLATFORM_BITMAP_RESOURCE_DATA{8, 8, 1, kGuideBits}));

// The selection hatch: white with black at columns r mod 4 and r mod 4 + 4 of row r.
const BYTE kHatchBits[16] = {0x77, 0, 0xBB, 0, 0xDD, 0, 0xEE, 0,
                             0x77, 0, 0xBB, 0, 0xDD, 0, 0xEE, 0};
PLATFORM_BITMAP_RESOURCE(kBitmapHatch, (PLATFORM_BITMAP_RESOURCE_DATA{8, 8, 1, kHatchBits}));

// Both values read the same in either channel order, so the pixel tables do not depend on whether
// red or blue comes first.
constexpr DWORD W = 0x00FFFFFF, K = 0;

// The expand sign: a white box with a black frame and a plus.
const DWORD kExpandPixels[81] = {
    K, K, K, K, K, K, K, K, K, //
    K, W, W, W, W, W, W, W, K, //
    K, W, W, W, K, W, W, W, K, //
    K, W, W, W, K, W, W, W, K, //
    K, W, K, K, K, K, K, W, K, //
    K, W, W, W, K, W, W, W, K, //
    K, W, W, W, K, W, W, W, K, //
    K, W, W, W, W, W, W, W, K, //
    K, K, K, K, K, K, K, K, K, //
};
// The pixel array has to hold width times height entries, here 9 * 9 = 81; at 32 bits a pixel the
// rows need no padding.
PLATFORM_BITMAP_RESOURCE(kBitmapExpandSign,
                         (PLATFORM_BITMAP_RESOURCE_DATA{9, 9, 32, kExpandPixels}));

// The collapse sign: the same box with a minus.
const DWORD kCollapsePixels[81] = {
    K, K, K, K, K, K, K, K, K, //
    K, W, W, W, W, W, W, W, K, //
    K, W, W, W, W, W, W, W, K, //
    K, W, W, W, W, W, W, W, K, //
    K, W, K, K, K, K, K, W, K, //
    K, W, W, W, W, W, W, W, K, //
    K, W, W, W, W, W, W, W, K, //
    K, W, W, W, W, W, W, W, K, //
    K, K, K, K, K, K, K, K, K, //
};
PLATFORM_BITMAP_RESOURCE(kBitmapCollapseSign,
                         (PLATFORM_BITMAP_RESOURCE_DATA{9, 9, 32, kCollapsePixels}));

// A resize handle: a white square with a black frame.
const DWORD kHandlePixels[49] = {
    K, K, K, K, K, K, K, //
    K, W, W, W, W, W, K, //
    K, W, W, W, W, W, K, //
    K, W, W, W, W, W, K, //
    K, W, W, W, W, W, K, //
    K, W, W, W, W, W, K, //
    K, K, K, K, K, K, K, //
};
PLATFORM_BITMAP_RESOURCE(kBitmapResizeHandle,
                         (PLATFORM_BITMAP_RESOURCE_DATA{7, 7, 32, kHandlePixels}));

} // namespace

// The corners are sorted after the conversion because a mapping may flip an axis: if top and
// bottom land on 300 and 100, the result still has top 100 and bottom 300.
RECT RectToDevice(HDC dc, const RECT& r) {
    POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
    LPtoDP(dc, p, 2);
    return RECT{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
                std::max(p[0].y, p[1].y)};
}

RECT RectToLogical(HDC dc, const RECT& r) {
    POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
    DPtoLP(dc, p, 2);
    return RECT{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
                std::max(p[0].y, p[1].y)};
}

// With MM_TEXT and both origins at zero, one logical unit is one pixel and logical and device
// coordinates coincide.
void SetDeviceMapping(HDC dc) {
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
}

HINSTANCE CoreModule() {
    return PlatformCurrentModule();
}

// ----- PAINTCTX

void PAINTCTX::Init() {
    // Whatever the record held is freed first, so Init can also empty a used one. SetDC has to
    // follow, since it supplies the context and makes the font cache.
    Release();
    view = nullptr;
    box = nullptr;
    textColour = 0xFFFF;
    flags = 0;
    savedIndex = 0;
    originX = originY = 0;
    twipsPerInch = 1440;
}

void PAINTCTX::SetDC(HDC newDc) {
    // The record owns its context: replacing it deletes the former one, while passing the same
    // handle again keeps it and only renews the font cache.
    if (dc != nullptr && dc != newDc) DeleteDC(dc);
    dc = newDc;
    if (fonts != nullptr && fonts->Owner() == this) delete fonts;
    fonts = new FontCache(this);
    textColour = 0xFFFF;
}

void PAINTCTX::Release() {
    while (saved != nullptr) {
        PAINTCTX* copy = saved;
        saved = copy->saved;
        // The copy shares its cache and context with the live record, so its pointers are cleared
        // before the delete; the loop itself walks down the chain.
        copy->saved = nullptr;
        copy->fonts = nullptr;
        copy->dc = nullptr;
        delete copy;
    }
    if (fonts != nullptr && fonts->Owner() == this) delete fonts;
    fonts = nullptr;
    if (dc != nullptr) DeleteDC(dc);
    dc = nullptr;
}

// The caller becomes the owner of the returned context and has to delete it; the font cache does
// not go with it.
HDC PAINTCTX::DetachDC() {
    HDC old = dc;
    if (fonts != nullptr && fonts->Owner() == this) {
        fonts->Clear();
        delete fonts;
    }
    fonts = nullptr;
    dc = nullptr;
    return old;
}

// Pointers are copied, not what they point to, so both records then name the same context and
// cache. The saved link is left out because Save and Restore maintain that chain themselves.
void PAINTCTX::CopyFrom(const PAINTCTX& o) {
    view = o.view;
    dc = o.dc;
    fonts = o.fonts;
    textColour = o.textColour;
    flags = o.flags;
    savedIndex = o.savedIndex;
    box = o.box;
    originX = o.originX;
    originY = o.originY;
    twipsPerInch = o.twipsPerInch;
}

void PAINTCTX::Save() {
    // Saves nest: each copy keeps the one before it, so that an inner Restore never
    // leaves the outer one without its record (and the cached colour out of step). The
    // copy is the record as it stood, so that Restore gives it back exactly.
    auto* copy = new PAINTCTX;
    copy->CopyFrom(*this);
    copy->saved = saved;
    saved = copy;
    // The index is stored after the copy was taken, so the copy still carries the index of the
    // enclosing save.
    savedIndex = SaveDC(dc);
}

void PAINTCTX::Restore() {
    // Nothing saved: the device context's own saved states stay.
    if (saved == nullptr) return;
    PAINTCTX* copy = saved;
    CopyFrom(*copy);
    saved = copy->saved;
    // The copy never owns the cache or the context.
    copy->saved = nullptr;
    copy->fonts = nullptr;
    copy->dc = nullptr;
    delete copy;
    // Takes off the most recent SaveDC state, the partner of the copy just removed; an unpaired
    // SaveDC on this context in between would break the match.
    RestoreDC(dc, -1);
    // RestoreDC brings back the font selected at the time of Save, but the shared cache may have
    // moved on since. Its current font is selected again, or KeyDiffers would compare against a
    // font the context no longer uses.
    if (fonts != nullptr)
        if (const FONTENTRY* entry = fonts->Current()) SelectObject(dc, entry->font);
}

// Leaves one saved level open: the caller has to call Restore to get the former mapping back.
void PAINTCTX::ResetMapping() {
    Save();
    SetDeviceMapping(dc);
}

void PAINTCTX::OffsetOrigin(int32_t dx, int32_t dy) {
    // Moving the window origin by the negative amount shifts the drawing by the positive one. With
    // MM_TEXT and zero origins, an offset of (10, 5) sets the window origin to (-10, -5), and
    // logical (0, 0) lands on device (10, 5), which is what originX and originY record.
    OffsetWindowOrgEx(dc, -dx, -dy, nullptr);
    POINT origin{0, 0};
    LPtoDP(dc, &origin, 1);
    originX = origin.x;
    originY = origin.y;
}

void PAINTCTX::Attach(ViewWindow* v) {
    view = v;
    // Ownership of the cache matters because SetDC, Release and DetachDC delete it only when this
    // record is its owner.
    if (fonts != nullptr) fonts->SetOwner(this);
}

int32_t PAINTCTX::TwipsPerInch() const {
    return view != nullptr ? view->twipsStep : twipsPerInch;
}

void PAINTCTX::SetColour(COLORREF colour) {
    // The shortcut holds only while textColour matches the context, so colour changes have to go
    // through here and not straight to SetTextColor.
    if (colour == textColour) return;
    textColour = colour;
    SetTextColor(dc, colour);
}

void PAINTCTX::SelectRunFont(DOC* doc, RUN* run, bool setColour) {
    if (run == nullptr) return;
    FONTKEY key;
    run->FontKey(key, doc);
    if (fonts != nullptr && fonts->KeyDiffers(key)) fonts->Select(key);
    if (setColour) SetColour(run->FontColour(doc));
}

void PAINTCTX::SelectFontDesc(const FontSpec& spec) {
    FONTKEY key;
    key.family = spec.family;
    key.style = uint16_t(spec.style & 0x1F);
    key.height = int16_t(-spec.size);
    if (fonts != nullptr && fonts->KeyDiffers(key)) fonts->Select(key);
    // The value 255 means that the description sets no colour, and the current one stays.
    if (spec.colour != 255) SetColour(spec.colour);
}

// ----- stock fonts

namespace {
// Fetched once, when the library is loaded.
const HFONT gSystemFixed = static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
} // namespace

HFONT GetGuiFont() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HFONT SystemFixedFont() {
    // The static is still null if another file's static initialiser calls this before it is set,
    // so the stock font is then fetched directly.
    return gSystemFixed != nullptr ? gSystemFixed
                                   : static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
}

// ----- GDI wrappers

void GdiObject::Delete() {
    if (handle_ != nullptr) DeleteObject(handle_);
    handle_ = nullptr;
}

LazyBitmap::~LazyBitmap() {
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

HBITMAP LazyBitmap::Get() {
    if (!tried_) {
        // Set before loading, so a failed load is not tried again and later calls return null. The
        // bitmap stays owned by this object.
        tried_ = true;
        bitmap_ = LoadBitmapW(CoreModule(), MAKEINTRESOURCEW(id_));
    }
    return bitmap_;
}

SIZE LazyBitmap::Size() {
    BITMAP bm{};
    if (HBITMAP b = Get(); b != nullptr && GetObjectW(b, sizeof bm, &bm) != 0)
        return SIZE{bm.bmWidth, bm.bmHeight};
    return SIZE{0, 0};
}

HBRUSH LazyPatternBrush::Get() {
    if (!tried_) {
        tried_ = true;
        bitmap_ = LoadBitmapW(CoreModule(), MAKEINTRESOURCEW(id_));
        if (bitmap_ != nullptr) brush_ = CreatePatternBrush(bitmap_);
    }
    return brush_;
}

void LazyPatternBrush::Destroy() {
    if (brush_ != nullptr) DeleteObject(brush_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    brush_ = nullptr;
    bitmap_ = nullptr;
    // Clearing the mark lets the next Get load the bitmap and build the brush anew.
    tried_ = false;
}

// ----- screen resources

namespace {
SCREENRESOURCES* gScreen = nullptr;
} // namespace

void ReleaseScreenResources() {
    if (gScreen == nullptr) return;
    SCREENRESOURCES* s = gScreen;
    gScreen = nullptr;
    // GDI does not delete a bitmap that is selected into a context, so the context gets its first
    // bitmap back before ours is deleted.
    if (s->offscreen.dc != nullptr && s->offscreenOld != nullptr)
        SelectObject(s->offscreen.dc, s->offscreenOld);
    s->offscreen.Release();
    if (s->offscreenBitmap != nullptr) DeleteObject(s->offscreenBitmap);
    if (s->guideBrush != nullptr) DeleteObject(s->guideBrush);
    if (s->guideBitmap != nullptr) DeleteObject(s->guideBitmap);
    delete s;
}

bool InitScreenResources(int width, int height) {
    // The old record is deleted here, so references obtained earlier from ScreenResources are no
    // longer valid.
    ReleaseScreenResources();
    auto* s = new SCREENRESOURCES;
    s->module = CoreModule();
    s->guideBitmap = LoadBitmapW(s->module, MAKEINTRESOURCEW(kBitmapGuide));
    if (s->guideBitmap != nullptr) s->guideBrush = CreatePatternBrush(s->guideBitmap);
    HDC desktop = GetDC(nullptr);
    s->pixelsY = WORD(std::max(1, GetDeviceCaps(desktop, LOGPIXELSY)));
    s->pixelsX = WORD(std::max(1, GetDeviceCaps(desktop, LOGPIXELSX)));
    // A size of zero or less means the screen's own size plus 8 pixels: 1920 gives 1928.
    s->width = width > 0 ? width : GetDeviceCaps(desktop, HORZRES) + 8;
    s->height = height > 0 ? height : GetDeviceCaps(desktop, VERTRES) + 8;
    s->offscreen.Init();
    s->offscreen.SetDC(CreateCompatibleDC(desktop));
    // Made from the screen's context, because a new memory context holds a monochrome bitmap and
    // would yield a monochrome one.
    s->offscreenBitmap = CreateCompatibleBitmap(desktop, s->width, s->height);
    ReleaseDC(nullptr, desktop);
    if (s->offscreen.dc != nullptr && s->offscreenBitmap != nullptr)
        s->offscreenOld = SelectObject(s->offscreen.dc, s->offscreenBitmap);
    SetBkMode(s->offscreen.dc, TRANSPARENT);
    SetTextAlign(s->offscreen.dc, TA_BASELINE);
    // The record is installed even when the context or bitmap could not be made; only the return
    // value tells, and ScreenResources relies on the pointer being set.
    gScreen = s;
    return s->offscreen.dc != nullptr && s->offscreenBitmap != nullptr;
}

SCREENRESOURCES& ScreenResources() {
    if (gScreen == nullptr) InitScreenResources();
    return *gScreen;
}

// ----- colours

void RgbToHls(BYTE r, BYTE g, BYTE b, BYTE& hue, BYTE& saturation, BYTE& lightness) {
    const int mx = std::max({int(r), int(g), int(b)});
    const int mn = std::min({int(r), int(g), int(b)});
    const int l = (mx + mn) / 2;
    lightness = BYTE(l);
    if (mx == mn) {
        hue = saturation = 0;
        return;
    }
    saturation =
        BYTE(l < 127 ? MulDiv(mx - mn, 255, mx + mn) : MulDiv(mx - mn, 255, 510 - mx - mn));
    // Hue runs over 0 to 255 instead of degrees, with red at 0, green at 85 and blue at 170. For
    // (255, 128, 0), d is 1530 and the hue is 128 * 255 / 1530, rounded to 21.
    const int d = 6 * (mx - mn);
    int h;
    if (r == mx)
        h = MulDiv(int(g) - int(b), 255, d);
    else if (g == mx)
        h = MulDiv(int(b) - int(r), 255, d) + 85;
    else
        h = MulDiv(int(r) - int(g), 255, d) + 170;
    // Happens when red is largest and blue exceeds green: (255, 0, 128) gives -21, which wraps to
    // 234.
    if (h < 0) h += 255;
    hue = BYTE(h);
}

namespace {
// One curve serves all three channels: it rises from m1 to m2 over the first 60 degrees, holds
// until 180, falls until 240 and then stays at m1. A single wrap is enough, as callers pass -120
// to 480.
double Channel(double m1, double m2, double x) {
    if (x > 360) x -= 360;
    if (x < 0) x += 360;
    if (x < 60) return m1 + (m2 - m1) * x / 60;
    if (x < 180) return m2;
    if (x < 240) return m1 + (m2 - m1) * (240 - x) / 60;
    return m1;
}
} // namespace

void HlsToRgb(BYTE hue, BYTE saturation, BYTE lightness, BYTE& r, BYTE& g, BYTE& b) {
    const double h = MulDiv(hue, 360, 255);
    const double L = lightness / 255.0;
    const double S = saturation / 255.0;
    if (saturation == 0) {
        r = g = b = BYTE(int(L * 255));
        return;
    }
    // m2 is the largest channel and m1 the smallest; their mean is the lightness, hence m1 = 2 * L
    // - m2.
    const double m2 = L <= 0.5 ? L * (1 + S) : L + S - L * S;
    const double m1 = 2 * L - m2;
    r = BYTE(int(Channel(m1, m2, h + 120) * 255));
    g = BYTE(int(Channel(m1, m2, h) * 255));
    b = BYTE(int(Channel(m1, m2, h - 120) * 255));
}

namespace {
// Moves lightness by 25 of 255 and stops at the ends instead of wrapping in a BYTE. Pure red has
// lightness 127, so it goes to 152 or 102, with hue and saturation kept.
COLORREF ShiftLightness(COLORREF colour, bool lighter) {
    BYTE h, s, l, r, g, b;
    RgbToHls(GetRValue(colour), GetGValue(colour), GetBValue(colour), h, s, l);
    if (lighter)
        l = l >= 230 ? 255 : BYTE(l + 25);
    else
        l = l < 25 ? 0 : BYTE(l - 25);
    HlsToRgb(h, s, l, r, g, b);
    return RGB(r, g, b);
}
} // namespace

COLORREF DarkerShade(COLORREF colour) {
    return ShiftLightness(colour, false);
}

COLORREF LighterShade(COLORREF colour) {
    return ShiftLightness(colour, true);
}
