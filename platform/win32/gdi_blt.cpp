// Pixels and block transfers with raster operations (PatBlt, BitBlt, StretchBlt and
// the device-independent bitmap transfers).
#include "platform/win32/gdi_internal.h"
#include "platform/win32/lasterror.h"

#include <QPainter>

#include <cmath>

namespace platform::gdi {

// Reads and writes single pixels and moves blocks of them between device contexts or out of
// device-independent bitmaps. A block call maps its logical coordinates to device units, cuts the
// source out into a separate image and hands that to Transfer, which applies the raster operation.
// Transfer works on the context's own image where there is one and otherwise goes through the
// painter, as for printers and metafiles. BitBlt and StretchBlt pass operations that need no
// source to PatBlt. A context's painter stays open between calls, so it is ended before RasterOp3
// works on the image.
QImage DibToImage(const BITMAPINFO* info, const void* bits);

} // namespace platform::gdi

using namespace platform::gdi;

// Contexts without an image (printer, metafile, screen) and points outside the image give
// CLR_INVALID. The clip is not consulted.
COLORREF GetPixel(HDC hdc, int x, int y) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return CLR_INVALID;
    QImage* img = dc->Image();
    QPoint d = dc->ToDevice(x, y);
    if (!img || !img->rect().contains(d)) return CLR_INVALID;
    return FromQColor(QColor(img->pixel(d)));
}

// Paints through the clip and ignores the ROP2 mode. The requested colour is returned even when
// the clip or a missing painter kept the pixel from being set.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return CLR_INVALID;
    if (QPainter* p = Prepare(dc, false)) {
        p->setPen(ToQColor(color));
        p->drawPoint(dc->ToDevice(x, y));
        dc->Touched();
    }
    return color;
}

// Block transfers.

namespace {

// Bits 16 to 23 of the operation are its truth table, indexed by pattern, source and destination
// bits. The source matters if the entries with it set differ from those with it clear: SRCCOPY
// (0xCC) gives 0x33 against 0, PATCOPY (0xF0) gives 0x30 on both sides.
bool UsesSource(DWORD rop) {
    BYTE code = static_cast<BYTE>(rop >> 16);
    return ((code >> 2) & 0x33) != (code & 0x33);
}

// The same test for the pattern, whose two cases are the table's halves: PATCOPY (0xF0) gives 0x0F
// against 0, SRCCOPY (0xCC) gives 0x0C twice.
bool UsesPattern(DWORD rop) {
    BYTE code = static_cast<BYTE>(rop >> 16);
    return ((code >> 4) & 0x0F) != (code & 0x0F);
}

// Renders the selected brush into an image the size of the device area; a null brush leaves it
// black.
QImage PatternImage(DC* dc, const QRect& area) {
    QImage pat(area.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    pat.fill(Qt::black);
    bool none = false;
    QBrush b = MakeBrush(dc, dc->st.brush, &none);
    if (!none) {
        QPainter p(&pat);
        // The image starts at the area's corner, so the origin is shifted back to keep the pattern
        // aligned with the context: origin (0,0) and an area at (13,5) give (-13,-5).
        p.setBrushOrigin(dc->st.brushOrg - area.topLeft());
        auto* obj = LookupAs<Brush>(dc->st.brush, Kind::Brush);
        if (obj && obj->style == BS_HATCHED) p.fillRect(pat.rect(), ToQColor(dc->st.bkColor));
        p.fillRect(pat.rect(), b);
    }
    return pat;
}

// Copies src (a device rectangle of the source context, already scaled to the target's
// size) onto the destination with a raster operation.
BOOL Transfer(DC* dst, const QRect& target, const QImage* src, DWORD rop) {
    if (target.isEmpty()) return TRUE;
    QImage* img = dst->Image();
    bool exact = img && dst->surface != Surface::MetaFile;
    if (exact && rop == SRCCOPY && src) {
        // The common copy (an off-screen band onto the window) goes through the painter.
        if (QPainter* p = Prepare(dst, false)) {
            // Source mode replaces the pixels, alpha included, instead of blending. Nothing is
            // scaled here, so src must already have the target's size.
            p->setCompositionMode(QPainter::CompositionMode_Source);
            p->drawImage(target.topLeft(), *src);
            dst->Touched();
        }
        return TRUE;
    }
    if (exact) {
        // RasterOp3 takes the image itself, so no painter may still be open on it.
        dst->EndPainter();
        bool clipped = false;
        QRegion clip = dst->EffectiveClip(&clipped);
        QImage pattern;
        if (UsesPattern(rop)) pattern = PatternImage(dst, target);
        QImage srcRgb;
        if (src)
            srcRgb = src->format() == QImage::Format_RGB32
                         ? *src
                         : src->convertToFormat(QImage::Format_RGB32);
        // Source and pattern both start at the target's corner. A null clip pointer means
        // unclipped, whereas an empty region hides everything.
        RasterOp3(*img, target, src ? &srcRgb : nullptr, QPoint(0, 0),
                  UsesPattern(rop) ? &pattern : nullptr, target.topLeft(), rop,
                  clipped ? &clip : nullptr);
        dst->Touched();
        return TRUE;
    }
    // Printers and metafiles: the operations that make sense there.
    QPainter* p = Prepare(dst, false);
    // No painter means nothing can show (empty clip, no page started), which counts as success.
    if (!p) return TRUE;
    switch (rop) {
    case SRCCOPY:
        if (src) p->drawImage(target, *src);
        break;
    case NOTSRCCOPY:
        if (src) {
            // invertPixels detaches the copy, so the caller's image keeps its colours.
            QImage inv = *src;
            inv.invertPixels();
            p->drawImage(target, inv);
        }
        break;
    case SRCAND:
        p->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        if (src) p->drawImage(target, *src);
        break;
    case SRCPAINT:
        p->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        if (src) p->drawImage(target, *src);
        break;
    case SRCINVERT:
        p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        if (src) p->drawImage(target, *src);
        break;
    case DSTINVERT:
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        // The mode ignores the source colour; black just marks the area.
        p->fillRect(target, Qt::black);
        break;
    case BLACKNESS:
        p->fillRect(target, Qt::black);
        break;
    case WHITENESS:
        p->fillRect(target, Qt::white);
        break;
    case PATINVERT:
        p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p->drawImage(target, PatternImage(dst, target));
        break;
    default: { // PATCOPY and the rest: the pattern
        bool none = false;
        QBrush b = MakeBrush(dst, dst->st.brush, &none);
        if (!none) p->fillRect(target, b);
    }
    }
    dst->Touched();
    return TRUE;
}

} // namespace

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    // There is no source context here, so an operation such as SRCCOPY is refused.
    if (UsesSource(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QRect target = dc->RectToDevice(x, y, x + width, y + height);
    return Transfer(dc, target, nullptr, rop);
}

BOOL StretchBlt(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc,
                int ySrc, int srcWidth, int srcHeight, DWORD rop) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    if (!UsesSource(rop)) return PatBlt(hdc, xDest, yDest, destWidth, destHeight, rop);
    DC* s = GetDCObject(src);
    if (!s) return FALSE;
    QImage* simg = s->Image();
    if (!simg) return FALSE;
    QPoint da = dc->ToDevice(xDest, yDest),
           db = dc->ToDevice(xDest + destWidth, yDest + destHeight);
    QPoint sa = s->ToDevice(xSrc, ySrc), sb = s->ToDevice(xSrc + srcWidth, ySrc + srcHeight);
    // QRect's corner form includes the last pixel, hence the minus one: corners (10,10) and
    // (30,20) give 20 x 10.
    QRect target = QRect(da, db - QPoint(1, 1)).normalized();
    target.setSize(QSize(std::abs(db.x() - da.x()), std::abs(db.y() - da.y())));
    QRect source(std::min(sa.x(), sb.x()), std::min(sa.y(), sb.y()), std::abs(sb.x() - sa.x()),
                 std::abs(sb.y() - sa.y()));
    if (target.isEmpty() || source.isEmpty()) return TRUE;
    s->EndPainter();
    // The separate copy lets source and target overlap in one context. Parts outside the source
    // image stay black.
    QImage piece(source.size(), QImage::Format_RGB32);
    piece.fill(Qt::black);
    {
        QPainter pp(&piece);
        pp.drawImage(QPoint(0, 0), *simg, source);
    }
    // Flipping is judged in device units, and flips on both sides cancel: a negative width for
    // source and target alike copies unmirrored.
    bool mirrorX = (db.x() < da.x()) != (sb.x() < sa.x());
    bool mirrorY = (db.y() < da.y()) != (sb.y() < sa.y());
    if (mirrorX || mirrorY) piece = piece.mirrored(mirrorX, mirrorY);
    // Fast scaling repeats or drops pixels and so mixes no new colours.
    if (piece.size() != target.size())
        piece = piece.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return Transfer(dc, target, &piece, rop);
}

BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    if (!UsesSource(rop)) return PatBlt(hdc, x, y, width, height, rop);
    DC* s = GetDCObject(src);
    if (!s) return FALSE;
    // The source extent is the destination's in device units.
    QRect target = dc->RectToDevice(x, y, x + width, y + height);
    QPoint so = s->ToDevice(xSrc, ySrc);
    QImage* simg = s->Image();
    if (!simg) return FALSE;
    s->EndPainter();
    // The source mapping affects just the starting point; the size is the target's, so nothing is
    // scaled.
    QImage piece(target.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    piece.fill(Qt::black);
    {
        QPainter pp(&piece);
        pp.drawImage(QPoint(0, 0), *simg, QRect(so, target.size()));
    }
    // A monochrome bitmap is coloured with the destination's text and background colours, not the
    // source's.
    if (s->surface == Surface::Memory)
        if (auto* b = LookupAs<Bitmap>(s->st.bitmap, Kind::Bitmap); b && b->mono)
            piece = MonoToRgb(piece, dc->st.textColor, dc->st.bkColor);
    return Transfer(dc, target, &piece, rop);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !info || !bits) return 0;
    QImage img = DibToImage(info, bits);
    QRect target =
        dc->RectToDevice(xDest, yDest, xDest + static_cast<int>(w), yDest + static_cast<int>(h));
    QImage piece = img.copy(QRect(xSrc, ySrc, static_cast<int>(w), static_cast<int>(h)));
    Transfer(dc, target, &piece, SRCCOPY);
    return static_cast<int>(lines);
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT,
                  DWORD rop) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !info || !bits) return 0;
    QImage img = DibToImage(info, bits);
    QPoint da = dc->ToDevice(xDest, yDest),
           db = dc->ToDevice(xDest + destWidth, yDest + destHeight);
    QRect target(std::min(da.x(), db.x()), std::min(da.y(), db.y()), std::abs(db.x() - da.x()),
                 std::abs(db.y() - da.y()));
    if (target.isEmpty()) return 0;
    QImage piece = img.copy(QRect(xSrc, ySrc, std::abs(srcWidth), std::abs(srcHeight)));
    // As in StretchBlt, a flip needs exactly one side reversed; a srcWidth of -8 onto a reversed
    // target stays unmirrored.
    piece =
        piece.mirrored((srcWidth < 0) != (db.x() < da.x()), (srcHeight < 0) != (db.y() < da.y()));
    piece = piece.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Transfer(dc, target, &piece, rop);
    // Success is reported as the source height without its sign; a failed lookup or an empty
    // target gives 0.
    return std::abs(srcHeight);
}

// Drawing calls paint before they return, so no batch is waiting.
BOOL GdiFlush() {
    return TRUE;
}
