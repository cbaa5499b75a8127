// GDI objects: the handle table, stock objects, pens, brushes, bitmaps and regions, and
// the ternary raster operations that BitBlt and PatBlt apply to pixels.
#include "platform/win32/gdi_internal.h"
#include "platform/win32/user.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace platform::gdi {

namespace {

// Guards `table` only while it is searched or changed. It is not recursive, so code that holds it
// must not call Lookup, AddObject or Remove.
std::mutex tableMutex;
std::unordered_map<uintptr_t, std::unique_ptr<Object>> table;
// Handles are plain numbers, not addresses. The counter only goes up, so the handle of a deleted
// object is not given to the next one, and counting from a nonzero value leaves null free to mean
// failure.
std::atomic<uintptr_t> nextHandle{0x20010};

} // namespace

// Takes ownership: from here on the table keeps the object alive until Remove. The first object
// gets 0x20010, the next 0x20014. The number comes from an atomic, so it can be drawn before the
// lock is taken.
HGDIOBJ AddObject(std::unique_ptr<Object> object) {
    uintptr_t h = nextHandle.fetch_add(4);
    std::lock_guard<std::mutex> lock(tableMutex);
    table[h] = std::move(object);
    return reinterpret_cast<HGDIOBJ>(h);
}

// The table still owns what this returns, so the pointer holds good only until Remove is called
// for the handle; the lock covers the search, not the use that follows. Null and unknown handles
// both give null.
Object* Lookup(HGDIOBJ handle) {
    if (!handle) return nullptr;
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = table.find(reinterpret_cast<uintptr_t>(handle));
    return it == table.end() ? nullptr : it->second.get();
}

// Ends the painter of each context that is drawing on `image`, matched by address. It works in two
// passes: the contexts are gathered under the lock, then EndPainter runs after the lock is
// released, so the table's lock is not held while a painter finishes.
void ReleasePainters(const QImage* image) {
    std::vector<DC*> dcs;
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        for (auto& [h, o] : table)
            if (o->kind == Kind::DC) dcs.push_back(static_cast<DC*>(o.get()));
    }
    for (DC* dc : dcs)
        if (dc->painter && dc->painterDevice == image) dc->EndPainter();
}

// Passes ownership to the caller. A caller that ignores the result destroys the object at once,
// after the lock has been released. Nothing is checked here about stock or selected objects;
// DeleteObject does that before it calls.
std::unique_ptr<Object> Remove(HGDIOBJ handle) {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = table.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.end()) return nullptr;
    auto o = std::move(it->second);
    table.erase(it);
    return o;
}

QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF FromQColor(const QColor& c) {
    return RGB(c.red(), c.green(), c.blue());
}

// Falls back to 96 dots per inch when there is no primary screen.
int ScreenDpiX() {
    if (auto* s = QGuiApplication::primaryScreen()) return qRound(s->logicalDotsPerInchX());
    return 96;
}

int ScreenDpiY() {
    if (auto* s = QGuiApplication::primaryScreen()) return qRound(s->logicalDotsPerInchY());
    return 96;
}

// A one-bit picture (kept as black and white pixels) in colour: black (0 bits) takes
// `zero`, white (1 bits) takes `one`.
QImage MonoToRgb(const QImage& mono, COLORREF zero, COLORREF one) {
    // Both images are RGB32, so each pixel can be read and written as one QRgb. The source is
    // split at mid grey: a grey of 127 takes `zero`, 128 takes `one`.
    QImage in = mono.convertToFormat(QImage::Format_RGB32);
    QImage out(in.size(), QImage::Format_RGB32);
    QRgb c0 = ToQColor(zero).rgb(), c1 = ToQColor(one).rgb();
    for (int y = 0; y < in.height(); ++y) {
        auto* src = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < in.width(); ++x)
            row[x] = qGray(src[x]) >= 128 ? c1 : c0;
    }
    return out;
}

// Turns a brush handle into a QBrush for one drawing call. `hollow` is set for the null brush and
// also for a handle that is no brush, so the caller can skip the fill. The result depends on the
// context's state at this moment and must not be kept across a change of its colours.
QBrush MakeBrush(DC* dc, HGDIOBJ handle, bool* hollow) {
    *hollow = false;
    auto* b = LookupAs<Brush>(handle, Kind::Brush);
    if (!b || b->style == BS_NULL) {
        *hollow = true;
        return QBrush(Qt::NoBrush);
    }
    // The stock DC brush has no colour of its own when drawing: it follows the context, or is
    // white without one.
    if (b->dcBrush) return QBrush(ToQColor(dc ? dc->st.dcBrushColor : 0xFFFFFF));
    switch (b->style) {
    case BS_HATCHED: {
        static const Qt::BrushStyle styles[] = {Qt::HorPattern,   Qt::VerPattern,
                                                Qt::BDiagPattern, Qt::FDiagPattern,
                                                Qt::CrossPattern, Qt::DiagCrossPattern};
        // The clamp keeps the index inside the six-entry table whatever value the brush holds.
        return QBrush(ToQColor(b->color), styles[std::clamp(b->hatch, 0, 5)]);
    }
    case BS_PATTERN:
    case BS_DIBPATTERN:
        // A monochrome pattern is coloured afresh at each call, its 0 bits in the text colour and
        // its 1 bits in the background colour, so one brush can look different in two contexts.
        if (b->mono && dc) return QBrush(MonoToRgb(b->pattern, dc->st.textColor, dc->st.bkColor));
        return QBrush(b->pattern);
    }
    return QBrush(ToQColor(b->color));
}

// Applies a ternary raster operation to dstRect of dst: each result bit is the operation's
// truth table at (pattern, source, destination).
void RasterOp3(QImage& dst, const QRect& dstRect, const QImage* src, QPoint srcOrigin,
               const QImage* pattern, QPoint patternOrigin, DWORD rop, const QRegion* clip) {
    // The truth table is the third byte of the operation code: SRCCOPY, 0x00CC0020, gives 0xCC.
    BYTE code = static_cast<BYTE>((rop >> 16) & 0xFF);
    QRect area = dstRect.intersected(dst.rect());
    if (area.isEmpty()) return;
    // The clip is in the same coordinates as `dst`. Intersecting it with the area already cut to
    // the image keeps the pixel loops below inside the scan lines.
    QRegion region = clip ? (*clip & QRegion(area)) : QRegion(area);
    for (const QRect& r : region) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* d = reinterpret_cast<uint32_t*>(dst.scanLine(y));
            // Measured from the top of dstRect, not of the clipped part, so clipping does not
            // shift the source. With dstRect starting at -5 and a source origin of 0, the first
            // visible row, 0, reads source row 5.
            int sy = y - dstRect.top() + srcOrigin.y();
            // Where the source has no pixel, S stays 0, that is black, and the operation is still
            // carried out; such pixels are not skipped.
            const uint32_t* s = nullptr;
            if (src && sy >= 0 && sy < src->height())
                s = reinterpret_cast<const uint32_t*>(src->constScanLine(sy));
            const uint32_t* p = nullptr;
            int pw = 0;
            if (pattern && !pattern->isNull()) {
                // The remainder is taken twice because % keeps the sign in C++. Three rows above
                // the origin of a pattern 8 high, -3 % 8 is -3, plus 8 is 5, so the tiling goes on
                // evenly on both sides of the origin.
                int py = ((y - patternOrigin.y()) % pattern->height() + pattern->height()) %
                         pattern->height();
                p = reinterpret_cast<const uint32_t*>(pattern->constScanLine(py));
                pw = pattern->width();
            }
            for (int x = r.left(); x <= r.right(); ++x) {
                uint32_t D = d[x] & 0xFFFFFF;
                uint32_t S = 0;
                if (s) {
                    int sx = x - dstRect.left() + srcOrigin.x();
                    if (sx >= 0 && sx < src->width()) S = s[sx] & 0xFFFFFF;
                }
                uint32_t P = p ? p[((x - patternOrigin.x()) % pw + pw) % pw] & 0xFFFFFF : 0;
                uint32_t out = 0;
                // Bit i of the code is the result for one combination: i & 4 is the pattern bit, i
                // & 2 the source bit, i & 1 the destination bit. All colour bits are done at once.
                // For 0xCC the set bits are 2, 3, 6 and 7, the ones with i & 2, so the terms add
                // up to S; for 0xF0 they are 4 to 7, which gives P.
                for (int i = 0; i < 8; ++i) {
                    if (!(code & (1 << i))) continue;
                    out |= ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
                }
                // The complements above also set the top byte, so it is masked off and replaced
                // with full opacity.
                d[x] = 0xFF000000u | (out & 0xFFFFFF);
            }
        }
    }
}

// A DIB section has two copies of its pixels: `dib`, which the program writes through its pointer,
// and `image`, which is drawn on. This brings the program's writes into the image and overwrites
// what was there, so drawing not yet passed to SyncToDib is lost. Bitmaps without a section have
// an empty `dib` and are left alone.
void Bitmap::SyncFromDib() {
    if (dib.empty()) return;
    int h = image.height();
    for (int y = 0; y < h; ++y) {
        // Bottom-up sections store the lowest row first: with 4 rows, image row 0 is read from
        // stored row 3.
        const uint8_t* row = dib.data() + static_cast<size_t>(bottomUp ? h - 1 - y : y) * dibStride;
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (bitsPixel == 32)
                out[x] = 0xFF000000u | (reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF);
            else
                out[x] = 0xFF000000u | (row[x * 3 + 2] << 16) | (row[x * 3 + 1] << 8) | row[x * 3];
        }
    }
}

// The opposite direction: makes drawing visible to a program that reads the section's memory.
// 32-bit pixels are written with a zero top byte, so anything the program kept there is cleared.
// Padding at the end of 24-bit rows is not touched.
void Bitmap::SyncToDib() {
    if (dib.empty()) return;
    int h = image.height();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = dib.data() + static_cast<size_t>(bottomUp ? h - 1 - y : y) * dibStride;
        auto* in = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (bitsPixel == 32) {
                reinterpret_cast<uint32_t*>(row)[x] = in[x] & 0xFFFFFF;
            } else {
                // 24-bit pixels lie in memory as blue, green, red.
                row[x * 3] = in[x] & 0xFF;
                row[x * 3 + 1] = (in[x] >> 8) & 0xFF;
                row[x * 3 + 2] = (in[x] >> 16) & 0xFF;
            }
        }
    }
}

} // namespace platform::gdi

using namespace platform::gdi;

// Makes a stock object at its first request and returns the same handle from then on. The lock is
// held over both search and creation, so two threads asking together cannot make two. AddObject
// takes the table's lock inside this one; the reverse order would risk a deadlock.
HGDIOBJ GetStockObject(int index) {
    static std::mutex mutex;
    static std::map<int, HGDIOBJ> stock;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = stock.find(index);
    if (it != stock.end()) return it->second;
    std::unique_ptr<Object> o;
    // These helpers return the concrete type rather than Object, so the DC brush and DC pen cases
    // can set their flag before the pointer is moved into `o`.
    auto brush = [](UINT style, COLORREF c) {
        auto b = std::make_unique<Brush>();
        b->style = style;
        b->color = c;
        return b;
    };
    auto pen = [](UINT style, COLORREF c) {
        auto p = std::make_unique<Pen>();
        p->style = style;
        p->color = c;
        return p;
    };
    auto font = [](const char16_t* face, int height, BYTE pitch) {
        auto f = std::make_unique<Font>();
        // The heights passed below are negative, which in a LOGFONT asks for a character height
        // rather than a cell height.
        f->lf.lfHeight = height;
        f->lf.lfWeight = FW_NORMAL;
        f->lf.lfCharSet = DEFAULT_CHARSET;
        f->lf.lfPitchAndFamily = pitch;
        std::u16string name(face);
        // Copies at most LF_FACESIZE - 1 characters, leaving room for the terminating null.
        std::copy_n(name.data(), std::min<size_t>(name.size(), LF_FACESIZE - 1), f->lf.lfFaceName);
        return f;
    };
    switch (index) {
    case WHITE_BRUSH:
        o = brush(BS_SOLID, RGB(255, 255, 255));
        break;
    case LTGRAY_BRUSH:
        o = brush(BS_SOLID, RGB(192, 192, 192));
        break;
    case GRAY_BRUSH:
        o = brush(BS_SOLID, RGB(128, 128, 128));
        break;
    case DKGRAY_BRUSH:
        o = brush(BS_SOLID, RGB(64, 64, 64));
        break;
    case BLACK_BRUSH:
        o = brush(BS_SOLID, 0);
        break;
    case NULL_BRUSH:
        o = brush(BS_NULL, 0);
        break;
    case DC_BRUSH: {
        // White is what GetObjectW reports for this brush; when MakeBrush is given a context it
        // uses that context's brush colour instead.
        auto b = brush(BS_SOLID, 0xFFFFFF);
        b->dcBrush = true;
        o = std::move(b);
        break;
    }
    case WHITE_PEN:
        o = pen(PS_SOLID, RGB(255, 255, 255));
        break;
    case BLACK_PEN:
        o = pen(PS_SOLID, 0);
        break;
    case NULL_PEN:
        o = pen(PS_NULL, 0);
        break;
    case DC_PEN: {
        auto p = pen(PS_SOLID, 0);
        p->dcPen = true;
        o = std::move(p);
        break;
    }
    case SYSTEM_FONT:
        o = font(u"Liberation Sans", -16, VARIABLE_PITCH | FF_SWISS);
        static_cast<Font*>(o.get())->lf.lfWeight = FW_BOLD;
        break;
    case DEVICE_DEFAULT_FONT:
    case ANSI_VAR_FONT:
        o = font(u"Liberation Sans", -13, VARIABLE_PITCH | FF_SWISS);
        break;
    case DEFAULT_GUI_FONT:
        o = font(u"Liberation Sans", -11, VARIABLE_PITCH | FF_SWISS);
        break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
        o = font(u"Liberation Mono", -13, FIXED_PITCH | FF_MODERN);
        break;
    default:
        // Nothing is cached for an unknown index.
        return nullptr;
    }
    // Must be set before the handle is given out: DeleteObject relies on it to keep the object,
    // and with it the handle cached here, alive.
    o->stock = true;
    HGDIOBJ h = AddObject(std::move(o));
    stock[index] = h;
    return h;
}

// A context's type depends on its surface. Both kinds of metafile context share Surface::MetaFile,
// and `recordsMapping`, which CreateMetaFileW sets, tells the Windows metafile from the enhanced
// one.
DWORD GetObjectType(HGDIOBJ object) {
    Object* o = Lookup(object);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (o->kind) {
    case Kind::Pen:
        return OBJ_PEN;
    case Kind::Brush:
        return OBJ_BRUSH;
    case Kind::Font:
        return OBJ_FONT;
    case Kind::Bitmap:
        return OBJ_BITMAP;
    case Kind::Region:
        return OBJ_REGION;
    case Kind::EnhMetaFile:
        return OBJ_ENHMETAFILE;
    case Kind::MetaFile:
        return OBJ_METAFILE;
    case Kind::DC: {
        auto* dc = static_cast<DC*>(o);
        if (dc->surface == Surface::Memory) return OBJ_MEMDC;
        if (dc->surface == Surface::MetaFile) return dc->recordsMapping ? OBJ_METADC : OBJ_ENHMETADC;
        return OBJ_DC;
    }
    }
    return 0;
}

BOOL DeleteObject(HGDIOBJ object) {
    Object* o = Lookup(object);
    // Contexts and enhanced metafiles are refused here.
    if (!o || o->kind == Kind::DC || o->kind == Kind::EnhMetaFile) return FALSE;
    // Deleting a stock object reports success but keeps it, so callers may delete a handle without
    // knowing where it came from, such as the null brush that CreateBrushIndirect returns.
    if (o->stock) return TRUE;
    if (o->kind == Kind::Bitmap && static_cast<Bitmap*>(o)->selectedIn)
        return FALSE; // still selected into a memory context
    Remove(object);
    return TRUE;
}

// Only tells whether the handle is a brush; the object is not changed.
BOOL UnrealizeObject(HGDIOBJ object) {
    Object* o = Lookup(object);
    return o != nullptr && o->kind == Kind::Brush ? TRUE : FALSE;
}

// A null buffer asks for the size needed, and no case writes to it then. Too small a buffer gives
// 0, except for fonts, which are cut to fit. Kinds without a description here, such as regions,
// give 0.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
    Object* o = Lookup(object);
    if (!o) return 0;
    switch (o->kind) {
    case Kind::Pen: {
        auto* p = static_cast<Pen*>(o);
        // A LOGPEN holds the width as a point of which only x counts.
        LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
        if (!buffer) return sizeof(LOGPEN);
        if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
        std::memcpy(buffer, &lp, sizeof lp);
        return sizeof lp;
    }
    case Kind::Brush: {
        auto* b = static_cast<Brush*>(o);
        LOGBRUSH lb{b->style, b->color, static_cast<ULONG_PTR>(b->hatch)};
        if (!buffer) return sizeof(LOGBRUSH);
        if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
        std::memcpy(buffer, &lb, sizeof lb);
        return sizeof lb;
    }
    case Kind::Font: {
        auto* f = static_cast<Font*>(o);
        if (!buffer) return sizeof(LOGFONTW);
        // A caller with a shorter structure gets the leading fields of the LOGFONT and the number
        // of bytes copied.
        int n = std::min<int>(size, sizeof(LOGFONTW));
        std::memcpy(buffer, &f->lf, n);
        return n;
    }
    case Kind::Bitmap: {
        auto* b = static_cast<Bitmap*>(o);
        // Without a section the row length is worked out for rows padded to 16 bits: 10 pixels at
        // 24 bits are 240 bits, (240 + 15) / 16 is 15 words, so 30 bytes. A section reports its
        // real stride and the address of its pixels, which the bitmap still owns.
        BITMAP bm{0,
                  b->image.width(),
                  b->image.height(),
                  b->dib.empty() ? ((b->image.width() * b->bitsPixel + 15) / 16) * 2 : b->dibStride,
                  1,
                  static_cast<WORD>(b->bitsPixel),
                  b->dib.empty() ? nullptr : b->dib.data()};
        if (!buffer) return sizeof(BITMAP);
        // The longer form is given only when the buffer has room and the bitmap is a section;
        // otherwise the plain BITMAP below is returned, even to a caller with a large buffer.
        if (size >= static_cast<int>(sizeof(DIBSECTION)) && !b->dib.empty()) {
            DIBSECTION ds{};
            ds.dsBm = bm;
            ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
            ds.dsBmih.biWidth = bm.bmWidth;
            // The sign carries the row order, negative for top-down, while bmHeight stays positive
            // in both cases.
            ds.dsBmih.biHeight = b->bottomUp ? bm.bmHeight : -bm.bmHeight;
            ds.dsBmih.biPlanes = 1;
            ds.dsBmih.biBitCount = static_cast<WORD>(b->bitsPixel);
            std::memcpy(buffer, &ds, sizeof ds);
            return sizeof ds;
        }
        if (size < static_cast<int>(sizeof(BITMAP))) return 0;
        std::memcpy(buffer, &bm, sizeof bm);
        return sizeof bm;
    }
    default:
        return 0;
    }
}

HPEN CreatePen(int style, int width, COLORREF color) {
    // Only the line style bits are checked. Other bits, such as those for caps and joins, pass and
    // are stored with the style.
    if ((style & PS_STYLE_MASK) > PS_ALTERNATE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_unique<Pen>();
    p->style = static_cast<UINT>(style);
    // A negative width becomes 0.
    p->width = std::max(0, width);
    p->color = color;
    return static_cast<HPEN>(AddObject(std::move(p)));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    return pen ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor)
               : nullptr;
}

// Reduces the extended pen to a plain one: style and width go to CreatePen with its checks, and of
// the brush only the colour is used.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD, const DWORD*) {
    if (!brush) return nullptr;
    return CreatePen(static_cast<int>(style), static_cast<int>(width), brush->lbColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto b = std::make_unique<Brush>();
    // The top byte of a COLORREF can hold palette flags; only the colour itself is kept.
    b->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(AddObject(std::move(b)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    // Hatches outside the six known ones fail here rather than being clamped later in MakeBrush.
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_unique<Brush>();
    b->style = BS_HATCHED;
    b->hatch = hatch;
    b->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(AddObject(std::move(b)));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto* bm = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
    if (!bm) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Picks up what the program wrote straight into a section's memory, so the pattern shows the
    // current pixels.
    bm->SyncFromDib();
    auto b = std::make_unique<Brush>();
    b->style = BS_PATTERN;
    b->mono = bm->mono;
    // The brush holds its own picture, so the bitmap can be changed or deleted afterwards without
    // affecting it. `mono` is kept along with it because MakeBrush has to colour such patterns for
    // each context.
    b->pattern = bm->image.convertToFormat(QImage::Format_RGB32);
    return static_cast<HBRUSH>(AddObject(std::move(b)));
}

// Sends each style to its own creator, which does the checking. The meaning of lbHatch depends on
// the style: a hatch number for BS_HATCHED, a bitmap handle for BS_PATTERN.
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush) return nullptr;
    switch (brush->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(brush->lbColor);
    case BS_NULL:
        // Shares the stock object instead of making a new one.
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// Bitmaps.

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits) {
    if (width <= 0 || height <= 0 || planes != 1 ||
        (bitCount != 1 && bitCount != 24 && bitCount != 32 && bitCount != 8 && bitCount != 4 &&
         bitCount != 16)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_unique<Bitmap>();
    // The pixels are held as RGB32 whatever depth was asked for; the depth is kept so that
    // GetObjectW can report it, and `mono` marks pictures whose colours come from the context.
    b->bitsPixel = static_cast<int>(bitCount);
    b->mono = bitCount == 1;
    b->image = QImage(width, height, QImage::Format_RGB32);
    b->image.fill(bitCount == 1 ? Qt::black : Qt::black);
    if (bits) {
        const auto* src = static_cast<const uint8_t*>(bits);
        int stride = ((width * static_cast<int>(bitCount) + 15) / 16) * 2; // word-aligned rows
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = src + static_cast<size_t>(y) * stride;
            auto* out = reinterpret_cast<uint32_t*>(b->image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                switch (bitCount) {
                case 1:
                    // The leftmost pixel is the highest bit of its byte: x = 10 tests 0x20 in byte
                    // 1. A set bit becomes white and a clear one black, the form MonoToRgb
                    // expects.
                    out[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFFFFu : 0xFF000000u;
                    break;
                case 24:
                    out[x] =
                        0xFF000000u | (row[x * 3 + 2] << 16) | (row[x * 3 + 1] << 8) | row[x * 3];
                    break;
                case 32:
                    out[x] = 0xFF000000u | reinterpret_cast<const uint32_t*>(row)[x];
                    break;
                default:
                    break;
                }
            }
        }
    }
    return static_cast<HBITMAP>(AddObject(std::move(b)));
}

// The context is only checked for being valid; the bitmap is RGB32 for any surface. It starts
// black.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    DC* dc = GetDCObject(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        // As on the system: an empty request gives the 1 x 1 monochrome bitmap.
        return CreateBitmap(1, 1, 1, 1, nullptr);
    }
    auto b = std::make_unique<Bitmap>();
    b->image = QImage(width, height, QImage::Format_RGB32);
    // QImage reports a failed allocation by being null, so this is checked before the image is
    // used.
    if (b->image.isNull()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b->image.fill(Qt::black);
    return static_cast<HBITMAP>(AddObject(std::move(b)));
}

// Makes a bitmap whose pixels the program can reach directly. The memory belongs to the bitmap and
// goes away with it. Only 24 and 32 bits are taken, the two layouts that SyncFromDib and SyncToDib
// convert.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
    if (!info || info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0 ||
        (info->bmiHeader.biBitCount != 24 && info->bmiHeader.biBitCount != 32) ||
        (info->bmiHeader.biCompression != BI_RGB &&
         info->bmiHeader.biCompression != BI_BITFIELDS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // Clears the caller's pointer as well, so it does not keep an old address after a failure.
        if (bits) *bits = nullptr;
        return nullptr;
    }
    int w = info->bmiHeader.biWidth;
    int h = std::abs(info->bmiHeader.biHeight);
    auto b = std::make_unique<Bitmap>();
    b->bitsPixel = info->bmiHeader.biBitCount;
    b->bottomUp = info->bmiHeader.biHeight > 0;
    // DIB rows are padded to 32 bits: 5 pixels at 24 bits are 15 bytes, and ((120 + 31) / 32) * 4
    // gives 16.
    b->dibStride = ((w * b->bitsPixel + 31) / 32) * 4;
    b->dib.assign(static_cast<size_t>(b->dibStride) * h, 0);
    b->image = QImage(w, h, QImage::Format_RGB32);
    b->image.fill(Qt::black);
    // The program keeps this address, so `dib` must not be resized or reassigned while the bitmap
    // lives. Handing the bitmap to the table moves only the owning pointer, not the pixels.
    if (bits) *bits = b->dib.data();
    return static_cast<HBITMAP>(AddObject(std::move(b)));
}

namespace {

// Reads packed DIB rows (1, 24 or 32 bits) into an RGB32 image.
QImage ImageFromDib(const BITMAPINFO* info, const void* bits) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int w = h.biWidth, height = std::abs(h.biHeight);
    QImage img(w, height, QImage::Format_RGB32);
    img.fill(Qt::black);
    // Without bits the result is a black picture of the right size.
    if (!bits) return img;
    int stride = ((w * h.biBitCount + 31) / 32) * 4;
    const auto* src = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row =
            src + static_cast<size_t>(h.biHeight > 0 ? height - 1 - y : y) * stride;
        auto* out = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            switch (h.biBitCount) {
            case 1: {
                // Here a bit is an index into the two colours that follow the header, not black or
                // white as in CreateBitmap.
                int idx = (row[x / 8] >> (7 - x % 8)) & 1;
                const RGBQUAD& q = info->bmiColors[idx];
                out[x] = 0xFF000000u | (q.rgbRed << 16) | (q.rgbGreen << 8) | q.rgbBlue;
                break;
            }
            case 24:
                out[x] = 0xFF000000u | (row[x * 3 + 2] << 16) | (row[x * 3 + 1] << 8) | row[x * 3];
                break;
            case 32:
                out[x] = 0xFF000000u | reinterpret_cast<const uint32_t*>(row)[x];
                break;
            }
        }
    }
    return img;
}

} // namespace

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT) {
    if (!header) return nullptr;
    HBITMAP bm = CreateCompatibleBitmap(hdc, header->biWidth, std::abs(header->biHeight));
    // With CBM_INIT the black image is replaced as a whole by the decoded one, so its final size
    // comes from `info`, not from `header`. Without it the bitmap stays black.
    if (bm && (init & CBM_INIT) && info)
        if (auto* b = LookupAs<Bitmap>(bm, Kind::Bitmap)) b->image = ImageFromDib(info, bits);
    return bm;
}

// Works in two ways. With null `bits` it fills in the header and returns 1; otherwise it copies
// scan lines in the layout the header asks for and returns how many were copied. The buffer must
// hold `lines` rows of the stride worked out below from the bitmap's own width; the header's
// biWidth is not read.
int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT) {
    auto* b = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
    if (!b || !info) return 0;
    b->SyncFromDib();
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (!bits) {
        h.biWidth = b->image.width();
        h.biHeight = b->image.height();
        h.biPlanes = 1;
        // Offers 32 bits whatever the bitmap's own depth, with a positive height, so a caller
        // passing this header back gets bottom-up rows.
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(b->image.width() * 4 * b->image.height());
        return 1;
    }
    if (h.biBitCount != 32 && h.biBitCount != 24) return 0;
    int w = b->image.width(), height = b->image.height();
    int stride = ((w * h.biBitCount + 31) / 32) * 4;
    auto* out = static_cast<uint8_t*>(bits);
    UINT done = 0;
    // Asking for too many lines is allowed: copying stops at the last row, and a `start` beyond it
    // gives 0.
    for (UINT i = 0; i < lines && start + i < static_cast<UINT>(height); ++i) {
        int scan = static_cast<int>(start + i); // scan line counted from the bottom for bottom-up
        int y = h.biHeight > 0 ? height - 1 - scan : scan;
        auto* in = reinterpret_cast<const uint32_t*>(b->image.constScanLine(y));
        // Rows are placed from the start of the buffer, not at their place in the picture. For a
        // bottom-up copy of 10 rows with `start` 2, the first line is image row 7 and goes to
        // buffer row 0.
        uint8_t* row = out + static_cast<size_t>(i) * stride;
        for (int x = 0; x < w; ++x) {
            if (h.biBitCount == 32) {
                reinterpret_cast<uint32_t*>(row)[x] = in[x] & 0xFFFFFF;
            } else {
                row[x * 3] = in[x] & 0xFF;
                row[x * 3 + 1] = (in[x] >> 8) & 0xFF;
                row[x * 3 + 2] = (in[x] >> 16) & 0xFF;
            }
        }
        ++done;
    }
    return static_cast<int>(done);
}

// Bitmaps keep no physical dimensions, so a valid one reports 0 x 0.
BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size) {
    auto* b = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
    if (!b || !size) return FALSE;
    *size = SIZE{0, 0};
    return TRUE;
}

namespace platform::gdi {
// Makes the file-local reader above callable from outside this file.
QImage DibToImage(const BITMAPINFO* info, const void* bits) {
    return ImageFromDib(info, bits);
}
} // namespace platform::gdi

// Regions.

namespace {

HRGN NewRegion(const QRegion& r) {
    auto o = std::make_unique<Region>();
    o->rgn = r;
    return static_cast<HRGN>(AddObject(std::move(o)));
}

// Gives the region type that GDI calls return: none, one rectangle, or more.
int Complexity(const QRegion& r) {
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Accepts the edges in either order. Right and bottom are exclusive, as in a RECT: 10, 10, 0, 0
// gives the 10 x 10 rectangle at the origin, and equal edges give an empty one.
QRect RectOf(int l, int t, int r, int b) {
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    return QRect(l, t, r - l, b - t);
}

} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return NewRegion(QRegion(RectOf(left, top, right, bottom)));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    return NewRegion(QRegion(RectOf(left, top, right, bottom), QRegion::Ellipse));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    // Fewer than two points are refused with null.
    if (!points || count < 2) return nullptr;
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(points[i].x, points[i].y);
    return NewRegion(QRegion(poly, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}

// `dst` must be an existing region and has its contents replaced. It may also be one of the
// sources, since the result is worked out before it is assigned. `src2` is needed for every mode
// but RGN_COPY. On failure `dst` keeps its old contents.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
    auto* d = LookupAs<Region>(dst, Kind::Region);
    auto* a = LookupAs<Region>(src1, Kind::Region);
    auto* b = LookupAs<Region>(src2, Kind::Region);
    if (!d || !a || (mode != RGN_COPY && !b)) return ERROR;
    switch (mode) {
    case RGN_AND:
        d->rgn = a->rgn & b->rgn;
        break;
    case RGN_OR:
        d->rgn = a->rgn | b->rgn;
        break;
    case RGN_XOR:
        d->rgn = a->rgn ^ b->rgn;
        break;
    case RGN_DIFF:
        d->rgn = a->rgn - b->rgn;
        break;
    case RGN_COPY:
        d->rgn = a->rgn;
        break;
    default:
        return ERROR;
    }
    return Complexity(d->rgn);
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
    auto* r = LookupAs<Region>(rgn, Kind::Region);
    if (!r) return FALSE;
    // Replaces the contents under the same handle, so whoever holds the handle sees the new shape.
    r->rgn = QRegion(RectOf(left, top, right, bottom));
    return TRUE;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    auto* r = LookupAs<Region>(rgn, Kind::Region);
    if (!r) return ERROR;
    r->rgn.translate(dx, dy);
    return Complexity(r->rgn);
}

// QRect's right() and bottom() are the last pixels inside, hence the + 1 for a RECT: a region from
// 0 to 10 has right() 9 and reports 10. An empty region gives a zero rectangle and NULLREGION,
// which is not an error.
int GetRgnBox(HRGN rgn, LPRECT rect) {
    auto* r = LookupAs<Region>(rgn, Kind::Region);
    if (!r || !rect) return ERROR;
    QRect b = r->rgn.boundingRect();
    *rect = r->rgn.isEmpty() ? RECT{0, 0, 0, 0}
                             : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return Complexity(r->rgn);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    auto* r = LookupAs<Region>(rgn, Kind::Region);
    // A handle that is no region counts as not containing the point.
    return r && r->rgn.contains(QPoint(x, y));
}

BOOL RectInRegion(HRGN rgn, const RECT* rect) {
    auto* r = LookupAs<Region>(rgn, Kind::Region);
    // True when at least one pixel is shared; the edges of `rect` may come in either order.
    return r && rect && r->rgn.intersects(RectOf(rect->left, rect->top, rect->right, rect->bottom));
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto* ra = LookupAs<Region>(a, Kind::Region);
    auto* rb = LookupAs<Region>(b, Kind::Region);
    // Compares the areas, not the handles. Two invalid handles are not equal, even if they are the
    // same value.
    return ra && rb && ra->rgn == rb->rgn;
}
