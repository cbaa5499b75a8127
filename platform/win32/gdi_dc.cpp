// Device contexts: creation, state, mapping modes, clipping, object selection and the
// drawing primitives (lines, shapes, fills). Pixels and block transfers are in
// gdi_blt.cpp.
#include "platform/win32/gdi_internal.h"

#include <QFile>
#include "platform/win32/user.h"

#include <QPainterPath>
#include <QPrinter>

#include <cmath>

namespace platform::gdi {

// Holds the state of device contexts and paints lines, shapes and regions through Qt. A drawing
// call resolves its handle to a DC, maps logical coordinates to device units, gets a painter from
// Prepare, builds pen and brush from the selected handles, paints and then calls Touched. DC keeps
// one painter open between calls, so Prepare sets its clip, mode and origin afresh each time.
// Touched may close that painter and therefore comes last. SaveDC and RestoreDC copy the DcState
// part, while contexts with recordsMapping set keep mapping changes apart in recorded.
QImage DibToImage(const BITMAPINFO* info, const void* bits);

DC::~DC() {
    // Closes a painter on a window or bitmap image while the members it uses still exist. For
    // printers and metafiles EndPainter does nothing.
    EndPainter();
    // A job that never ended leaves no file.
    if (!partialFile.isEmpty()) QFile::remove(partialFile);
}

// The pointer is looked up on each call and not kept, as a window's image or the selected bitmap
// may change between calls. Null means the surface has no pixels to reach directly, and callers
// then turn to the painter.
QImage* DC::Image() {
    switch (surface) {
    case Surface::Window:
        return platform::user::WindowImage(hwnd);
    case Surface::Memory: {
        auto* b = LookupAs<Bitmap>(st.bitmap, Kind::Bitmap);
        return b ? &b->image : nullptr;
    }
    default:
        return nullptr;
    }
}

// Decides whether the context can be painted on at all. Information contexts and the screen give
// null, and a printer gives its device just between the start and end of a page.
QPaintDevice* DC::Device() {
    if (info) return nullptr;
    switch (surface) {
    case Surface::Window:
    case Surface::Memory:
        return Image();
    case Surface::Printer:
        return pageStarted ? printer.get() : nullptr;
    case Surface::MetaFile:
        return picture.get();
    case Surface::Screen:
        return nullptr;
    }
    return nullptr;
}

// Returns the open painter while it still belongs to the current device; otherwise it closes the
// old one and begins another. The device is compared because the image behind a window or memory
// context can be replaced. Null means there is nothing to paint on.
QPainter* DC::Painter() {
    QPaintDevice* dev = Device();
    if (!dev) return nullptr;
    if (painter && painterDevice == dev) return painter.get();
    EndPainter();
    if (surface == Surface::Printer) return nullptr; // the printer's painter is begun by StartDocW
    // One painter per image at a time: another context's painter on it ends first.
    if (surface == Surface::Window || surface == Surface::Memory)
        ReleasePainters(static_cast<QImage*>(dev));
    painter = std::make_unique<QPainter>();
    // A painter that failed to begin is dropped, so the next call tries again instead of reusing
    // it.
    if (!painter->begin(dev)) {
        painter.reset();
        return nullptr;
    }
    painterDevice = dev;
    return painter.get();
}

// Clearing painterDevice along with the painter keeps a later image at the same address from being
// taken for the old one. Printer and metafile painters stay open, since their output builds up
// over many calls.
void DC::EndPainter() {
    if (surface == Surface::Printer || surface == Surface::MetaFile)
        return; // ended by EndDoc and CloseEnhMetaFile
    if (painter && painter->isActive()) painter->end();
    painter.reset();
    painterDevice = nullptr;
}

// Must follow every change to the surface. A window is told that its image was drawn; a bitmap
// with caller-visible bits gets them refreshed.
void DC::Touched() {
    if (surface == Surface::Window)
        platform::user::WindowImageDrawn(hwnd);
    else if (surface == Surface::Memory)
        if (auto* b = LookupAs<Bitmap>(st.bitmap, Kind::Bitmap); b && !b->dib.empty()) {
            // The painter is ended before the bits are copied out. A QPainter pointer obtained
            // from Prepare is therefore dead after Touched on such a bitmap.
            if (painter) painter->end(), painter.reset(), painterDevice = nullptr;
            b->SyncToDib();
        }
}

// Combines the system clip with the application's own, both in device units. The flag is needed
// because an empty region alone could mean either no clip or everything clipped away.
QRegion DC::EffectiveClip(bool* clipped) const {
    *clipped = systemClip.has_value() || st.clip.has_value();
    if (systemClip && st.clip) return *systemClip & *st.clip;
    if (systemClip) return *systemClip;
    if (st.clip) return *st.clip;
    return QRegion();
}

// Maps window to viewport: subtract the window origin, scale by the extents, add the viewport
// origin. In MM_LOMETRIC at 96 dpi the extents are 254 and (96,-96), so logical (254,254) lands at
// (96,-96). The window extents must not be zero, which SetWindowExtEx ensures.
QPoint DC::ToDevice(int x, int y) const {
    double dx = double(x - st.wOrg.x()) * st.vExt.width() / st.wExt.width() + st.vOrg.x();
    double dy = double(y - st.wOrg.y()) * st.vExt.height() / st.wExt.height() + st.vOrg.y();
    return QPoint(static_cast<int>(std::lround(dx)), static_cast<int>(std::lround(dy)));
}

// The inverse of ToDevice, so here the viewport extents are the divisors. Rounding makes it
// inexact: with extents 254 to 96, logical 1 maps to device 0, which maps back to 0.
QPoint DC::ToLogical(int x, int y) const {
    double lx = double(x - st.vOrg.x()) * st.wExt.width() / st.vExt.width() + st.wOrg.x();
    double ly = double(y - st.vOrg.y()) * st.wExt.height() / st.vExt.height() + st.wOrg.y();
    return QPoint(static_cast<int>(std::lround(lx)), static_cast<int>(std::lround(ly)));
}

// Sorts the corners after mapping, so swapped arguments and a flipped y axis still give a positive
// size. The right and bottom edges are excluded: (0,0,254,254) in MM_LOMETRIC at 96 dpi becomes a
// 96 x 96 rectangle starting at (0,-96).
QRect DC::RectToDevice(int l, int t, int r, int b) const {
    QPoint a = ToDevice(l, t), c = ToDevice(r, b);
    int x0 = std::min(a.x(), c.x()), x1 = std::max(a.x(), c.x());
    int y0 = std::min(a.y(), c.y()), y1 = std::max(a.y(), c.y());
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// Lengths ignore the origins and drop the sign of the scale, so an upward y axis still gives a
// positive size. Short lengths can round to 0, and callers that need a visible result must clamp.
int DC::LengthToDeviceX(int v) const {
    return static_cast<int>(std::lround(std::abs(v * ScaleX())));
}
int DC::LengthToDeviceY(int v) const {
    return static_cast<int>(std::lround(std::abs(v * ScaleY())));
}
// Divides by the scale, the reverse of LengthToDeviceX, again without origin or sign.
int DC::LengthToLogicalX(int v) const {
    return static_cast<int>(std::lround(std::abs(v / ScaleX())));
}
int DC::LengthToLogicalY(int v) const {
    return static_cast<int>(std::lround(std::abs(v / ScaleY())));
}

namespace {

// Starts a context with the stock pen, brush and font and the screen's resolution and size.
// Callers then fill in what differs for their surface, such as the window handle or the bitmap.
DC* NewDC(Surface s, HDC* handle) {
    auto dc = std::make_unique<DC>();
    dc->surface = s;
    dc->st.pen = GetStockObject(BLACK_PEN);
    dc->st.brush = GetStockObject(WHITE_BRUSH);
    dc->st.font = GetStockObject(SYSTEM_FONT);
    dc->dpiX = ScreenDpiX();
    dc->dpiY = ScreenDpiY();
    QSize screen = platform::user::ScreenSize();
    dc->deviceSize = screen;
    // The object table takes ownership on the next line. The raw pointer stays good because moving
    // the unique_ptr does not move the DC, and it lasts until the handle is removed.
    DC* raw = dc.get();
    *handle = static_cast<HDC>(AddObject(std::move(dc)));
    return raw;
}

QPainter::CompositionMode CompositionOf(int rop2) {
    switch (rop2) {
    case R2_NOT:
        return QPainter::RasterOp_NotDestination;
    case R2_XORPEN:
        return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTXORPEN:
        return QPainter::RasterOp_NotSourceXorDestination;
    case R2_MASKPEN:
        return QPainter::RasterOp_SourceAndDestination;
    case R2_MERGEPEN:
        return QPainter::RasterOp_SourceOrDestination;
    case R2_NOTCOPYPEN:
        return QPainter::RasterOp_NotSource;
    case R2_NOTMERGEPEN:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_NOTMASKPEN:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MASKNOTPEN:
        return QPainter::RasterOp_NotSourceAndDestination;
    case R2_MASKPENNOT:
        return QPainter::RasterOp_SourceAndNotDestination;
    case R2_MERGENOTPEN:
        return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT:
        return QPainter::RasterOp_SourceOrNotDestination;
    // R2_COPYPEN ends here, and so do R2_BLACK, R2_WHITE and R2_NOP: the first two are handled by
    // changing the colour in RopColor, the last by the none flag of MakePen and FillBrush.
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

} // namespace

// Readies the painter for one drawing call. Pass rop2 as false for operations that ignore the
// SetROP2 mode. Null means nothing would be visible, and callers mostly report success then.
QPainter* Prepare(DC* dc, bool rop2) {
    QPainter* p = dc->Painter();
    if (!p) return nullptr;
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setRenderHint(QPainter::TextAntialiasing, true);
    // Coordinates arrive already mapped by ToDevice, so the painter must not transform them a
    // second time.
    p->resetTransform();
    bool clipped = false;
    QRegion clip = dc->EffectiveClip(&clipped);
    if (clipped) {
        // An empty clip hides all output, so the caller can skip its work.
        if (clip.isEmpty()) return nullptr;
        p->setClipRegion(clip);
    } else {
        // Drops the clip that an earlier call left on the same painter.
        p->setClipping(false);
    }
    p->setCompositionMode(rop2 ? CompositionOf(dc->st.rop2) : QPainter::CompositionMode_SourceOver);
    p->setBrushOrigin(dc->st.brushOrg);
    return p;
}

namespace {

// R2_BLACK and R2_WHITE ignore the pen or brush colour; painting black or white in the ordinary
// mode has that effect.
COLORREF RopColor(DC* dc, COLORREF c) {
    if (dc->st.rop2 == R2_BLACK) return 0;
    if (dc->st.rop2 == R2_WHITE) return 0xFFFFFF;
    return c;
}

// The pen for the context: null-pen flag, device width.
QPen MakePen(DC* dc, bool* none) {
    auto* pen = LookupAs<Pen>(dc->st.pen, Kind::Pen);
    *none = !pen || (pen->style & PS_STYLE_MASK) == PS_NULL || dc->st.rop2 == R2_NOP;
    // A missing pen, PS_NULL and R2_NOP all mean that no outline is drawn. Callers test the flag
    // and also use it to choose the size of the fill.
    if (*none) return QPen(Qt::NoPen);
    COLORREF c = pen->dcPen ? dc->st.dcPenColor : pen->color;
    QPen q(ToQColor(RopColor(dc, c)));
    // Width 0 in Qt is a one-pixel line at any scale. Pens that map to one pixel or less are put
    // there too: width 3 in MM_LOMETRIC at 96 dpi is 1.13, rounds to 1 and becomes 0.
    int w = pen->width <= 1 && !(pen->style & PS_GEOMETRIC) && pen->width == 0
                ? 0
                : dc->LengthToDeviceX(pen->width);
    q.setWidth(w <= 1 ? 0 : w);
    switch (pen->style & PS_STYLE_MASK) {
    case PS_DASH:
        q.setStyle(Qt::DashLine);
        break;
    case PS_DOT:
    case PS_ALTERNATE:
        q.setStyle(Qt::DotLine);
        break;
    case PS_DASHDOT:
        q.setStyle(Qt::DashDotLine);
        break;
    case PS_DASHDOTDOT:
        q.setStyle(Qt::DashDotDotLine);
        break;
    default:
        q.setStyle(Qt::SolidLine);
    }
    switch (pen->style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE:
        q.setCapStyle(Qt::SquareCap);
        break;
    case PS_ENDCAP_FLAT:
        q.setCapStyle(Qt::FlatCap);
        break;
    default:
        // Round ends suit thick pens; a thin line gets flat ends so that it does not grow past its
        // end points.
        q.setCapStyle(w > 1 ? Qt::RoundCap : Qt::FlatCap);
    }
    switch (pen->style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL:
        q.setJoinStyle(Qt::BevelJoin);
        break;
    case PS_JOIN_MITER:
        q.setJoinStyle(Qt::MiterJoin);
        break;
    default:
        q.setJoinStyle(Qt::RoundJoin);
    }
    return q;
}

// Builds the brush for filling under the current ROP2 mode. A null brush stays null even in
// R2_BLACK or R2_WHITE, and R2_NOP turns any brush into none.
QBrush FillBrush(DC* dc, HGDIOBJ brush, bool* none) {
    QBrush b = MakeBrush(dc, brush, none);
    if (!*none && (dc->st.rop2 == R2_BLACK || dc->st.rop2 == R2_WHITE))
        b = QBrush(ToQColor(RopColor(dc, 0)));
    if (dc->st.rop2 == R2_NOP) *none = true;
    return b;
}

// Hatched brushes in opaque mode fill their gaps with the background colour first.
void FillWithBrush(DC* dc, QPainter* p, const QPainterPath& path, HGDIOBJ brush) {
    bool none = false;
    QBrush b = FillBrush(dc, brush, &none);
    if (none) return;
    auto* obj = LookupAs<Brush>(brush, Kind::Brush);
    if (obj && obj->style == BS_HATCHED && dc->st.bkMode == OPAQUE)
        p->fillPath(path, ToQColor(dc->st.bkColor));
    p->fillPath(path, b);
}

void DrawSegment(QPainter* p, const QPen& pen, QPoint a, QPoint b) {
    // With equal ends the sole pixel is the end pixel, which a line leaves out, so nothing is
    // drawn.
    if (a == b) return;
    p->setPen(pen);
    // Qt's one-pixel lines leave out their last pixel, as the system's do.
    p->drawLine(a, b);
}

// A one-pixel outline covers one pixel more than the rectangle's size in each direction. For an
// area 10 wide the outline is made 9 wide and so touches pixels 0 to 9.
QRect OutlineRect(QRect r) {
    return QRect(r.x(), r.y(), r.width() - 1, r.height() - 1);
}

// Appends the mapped points to out without clearing it, so callers pass an empty polygon. Returns
// false for a null array or a count below one.
bool PolyPoints(DC* dc, const POINT* points, int count, QPolygon* out) {
    if (!points || count <= 0) return false;
    out->reserve(count);
    for (int i = 0; i < count; ++i)
        *out << dc->ToDevice(points[i].x, points[i].y);
    return true;
}

// Gives the direction from the centre to the point as a vector, not an angle. The y difference is
// reversed because device y grows downward while Degrees expects it to grow upward.
QPointF AngleAt(QRectF r, QPoint p) {
    QPointF c = r.center();
    return QPointF(p.x() - c.x(), c.y() - p.y());
}

// The result lies between -180 and 180, with 0 at three o'clock and counter-clockwise positive, as
// Qt's arc functions measure.
double Degrees(QPointF v) {
    return std::atan2(v.y() * 1.0, v.x()) * 180.0 / M_PI;
}

// Shared body of Arc (kind 0), Pie (1) and Chord (2). The two points just set directions from the
// centre and need not lie on the curve.
BOOL ArcShape(HDC hdc, int kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    QPainter* p = Prepare(dc);
    if (!p) return TRUE;
    QRect rect = OutlineRect(dc->RectToDevice(l, t, r, b));
    // Arcs run counter-clockwise from the start radial to the end radial.
    double start = Degrees(AngleAt(rect, dc->ToDevice(xs, ys)));
    double end = Degrees(AngleAt(rect, dc->ToDevice(xe, ye)));
    double span = end - start;
    // Keeps the sweep counter-clockwise: a start of 90 and an end of 0 give -90, which becomes
    // 270. Equal directions give 360, the whole ellipse.
    if (span <= 0) span += 360;
    bool none = false;
    QPen pen = MakePen(dc, &none);
    QPainterPath path;
    if (kind == 0) {
        // Without this move arcTo would first draw a line from the path's initial point to the
        // arc.
        path.arcMoveTo(rect, start);
        path.arcTo(rect, start, span);
        p->strokePath(path, pen);
    } else {
        if (kind == 1) {
            // Starting at the centre makes arcTo add the first radius; closing the path adds the
            // second. For a chord the closing line joins the two ends of the arc.
            path.moveTo(rect.center());
            path.arcTo(rect, start, span);
        } else {
            path.arcMoveTo(rect, start);
            path.arcTo(rect, start, span);
        }
        path.closeSubpath();
        FillWithBrush(dc, p, path, dc->st.brush);
        if (!none) p->strokePath(path, pen);
    }
    dc->Touched();
    return TRUE;
}

} // namespace

// Keeps the window handle and leaves the lookup of its image to each use, in DC::Image.
HDC CreateWindowDC(HWND hwnd, bool own) {
    HDC h = nullptr;
    DC* dc = NewDC(Surface::Window, &h);
    dc->hwnd = hwnd;
    dc->ownDC = own;
    return h;
}

} // namespace platform::gdi

using namespace platform::gdi;

HDC CreateCompatibleDC(HDC hdc) {
    // A null handle is allowed and gives the screen's resolution; a handle that is not null but
    // unknown is an error.
    DC* ref = hdc ? GetDCObject(hdc) : nullptr;
    if (hdc && !ref) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HDC h = nullptr;
    DC* dc = NewDC(Surface::Memory, &h);
    if (ref) {
        dc->dpiX = ref->dpiX;
        dc->dpiY = ref->dpiY;
    }
    // A new memory context holds the 1 x 1 monochrome stock bitmap.
    static HBITMAP stockBitmap = [] {
        HBITMAP b = CreateBitmap(1, 1, 1, 1, nullptr);
        if (Object* o = Lookup(b)) o->stock = true;
        return b;
    }();
    dc->st.bitmap = stockBitmap;
    return h;
}

BOOL DeleteDC(HDC hdc) {
    DC* dc = GetDCObject(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An unfinished print job is cancelled while its context still exists.
    if (dc->surface == Surface::Printer && dc->docStarted) AbortDoc(hdc);
    // A recording is finished through its own close function and the resulting metafile thrown
    // away. These branches return early and do not go on to use dc.
    if (dc->surface == Surface::MetaFile && dc->recordsMapping) {
        DeleteMetaFile(CloseMetaFile(hdc));
        return TRUE;
    }
    if (dc->surface == Surface::MetaFile) {
        HENHMETAFILE mf = CloseEnhMetaFile(hdc);
        DeleteEnhMetaFile(mf);
        return TRUE;
    }
    dc->EndPainter();
    // Frees the bitmap for selection elsewhere. This has to come before Remove, which destroys the
    // context that selectedIn points to.
    if (auto* b = LookupAs<Bitmap>(dc->st.bitmap, Kind::Bitmap); b && b->selectedIn == dc)
        b->selectedIn = nullptr;
    Remove(hdc);
    return TRUE;
}

// Copies the whole DcState and returns the new depth, so the first save is number 1 and 0 can mean
// failure. The system clip is outside DcState and is not saved.
int SaveDC(HDC hdc) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return 0;
    dc->saved.push_back(dc->st);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDC) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    int n = static_cast<int>(dc->saved.size());
    // Negative numbers count back from the newest save: with three saves, -1 means 3 and -3 means
    // 1. Zero is out of range and fails.
    int index = savedDC < 0 ? n + savedDC + 1 : savedDC;
    if (index < 1 || index > n) return FALSE;
    HGDIOBJ oldBitmap = dc->st.bitmap;
    dc->st = dc->saved[index - 1];
    // The restored entry and all later ones are dropped, so restoring number 2 of 3 leaves one.
    dc->saved.resize(index - 1);
    // Swaps ownership when the restored state names another bitmap, and ends the painter because
    // it was begun on the old one.
    if (dc->st.bitmap != oldBitmap) {
        if (auto* b = LookupAs<Bitmap>(oldBitmap, Kind::Bitmap); b && b->selectedIn == dc)
            b->selectedIn = nullptr;
        if (auto* b = LookupAs<Bitmap>(dc->st.bitmap, Kind::Bitmap)) b->selectedIn = dc;
        dc->EndPainter();
    }
    // The cached font depends on the font and the mapping, and both may just have changed.
    dc->fontInstance = nullptr;
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return 0;
    // Physical sizes come from the real image for windows and bitmaps, and from deviceSize for the
    // other surfaces.
    QSize size = dc->deviceSize;
    if (dc->surface == Surface::Window) {
        if (QImage* img = dc->Image()) size = img->size();
    } else if (dc->surface == Surface::Memory) {
        if (QImage* img = dc->Image()) size = img->size();
    }
    bool printer = dc->surface == Surface::Printer;
    switch (index) {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        if (dc->surface == Surface::MetaFile) return DT_METAFILE;
        return printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZSIZE:
        // Pixels to millimetres at 25.4 per inch: 1920 pixels at 96 dpi give 508.
        return static_cast<int>(std::lround(size.width() * 25.4 / dc->dpiX));
    case VERTSIZE:
        return static_cast<int>(std::lround(size.height() * 25.4 / dc->dpiY));
    case HORZRES:
    case PHYSICALWIDTH:
        return printer || dc->surface == Surface::Screen ? size.width()
                                                         : platform::user::ScreenSize().width();
    case VERTRES:
    case PHYSICALHEIGHT:
        return printer || dc->surface == Surface::Screen ? size.height()
                                                         : platform::user::ScreenSize().height();
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
        return 0;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        // Win32 reports -1 for devices with more than 8 bits per pixel.
        return -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_STRETCHBLT;
    case LOGPIXELSX:
        return dc->dpiX;
    case LOGPIXELSY:
        return dc->dpiY;
    }
    return 0;
}

// Mapping.

int SetMapMode(HDC hdc, int mode) {
    DC* dc = GetDCObject(hdc);
    if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    // While recording, the mode is noted for the metafile and the context's own mapping stays as
    // it is. A recorded mode of 0 means none was set yet and reads as MM_TEXT.
    if (dc->recordsMapping) {
        int old = dc->recorded.mapMode ? dc->recorded.mapMode : MM_TEXT;
        dc->recorded.mapMode = mode;
        return old;
    }
    int old = dc->st.mapMode;
    dc->st.mapMode = mode;
    // Sets up a mode by its number of logical units per inch, against the device's dots per inch.
    // The negative viewport height makes y grow upward.
    auto metric = [&](int perInch) {
        dc->st.wExt = QSize(perInch, perInch);
        dc->st.vExt = QSize(dc->dpiX, -dc->dpiY);
    };
    switch (mode) {
    case MM_TEXT:
        // Resets the scale to one pixel per unit with y downward; the origins are left as they
        // are.
        dc->st.wExt = dc->st.vExt = QSize(1, 1);
        break;
    case MM_LOMETRIC:
        metric(254);
        break;
    case MM_HIMETRIC:
        metric(2540);
        break;
    case MM_LOENGLISH:
        metric(100);
        break;
    case MM_HIENGLISH:
        metric(1000);
        break;
    case MM_TWIPS:
        metric(1440);
        break;
    case MM_ISOTROPIC:
        // Starts from the metric scale, as the system does.
        metric(254);
        break;
    // Keeps the extents of the previous mode until the caller sets others.
    case MM_ANISOTROPIC:
        break;
    }
    dc->fontInstance = nullptr;
    return old;
}

int GetMapMode(HDC hdc) {
    DC* dc = GetDCObject(hdc);
    return dc ? dc->st.mapMode : 0;
}

namespace {

// Runs after either extent changes. With a window of (100,100) and a viewport of (200,-100) the
// scales are 2 and 1, so the viewport becomes (100,-100). The signs are kept, and with them the
// direction of each axis.
void FixIsotropic(DC* dc) {
    if (dc->st.mapMode != MM_ISOTROPIC) return;
    // Keeps one logical unit equally long on both axes: the larger viewport extent shrinks.
    double sx = std::abs(double(dc->st.vExt.width()) / dc->st.wExt.width());
    double sy = std::abs(double(dc->st.vExt.height()) / dc->st.wExt.height());
    if (sx < sy) {
        int vy = static_cast<int>(std::lround(sx * std::abs(dc->st.wExt.height())));
        dc->st.vExt.setHeight(dc->st.vExt.height() < 0 ? -vy : vy);
    } else if (sy < sx) {
        int vx = static_cast<int>(std::lround(sy * std::abs(dc->st.wExt.width())));
        dc->st.vExt.setWidth(dc->st.vExt.width() < 0 ? -vx : vx);
    }
}

} // namespace

BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    // The old extents are reported even if the call then changes nothing.
    if (old) *old = SIZE{dc->st.wExt.width(), dc->st.wExt.height()};
    if (dc->recordsMapping) {
        if (x == 0 || y == 0) return FALSE;
        dc->recorded.wExt = QSize(x, y);
        return TRUE;
    }
    // The other modes have fixed extents, so the request is ignored and still succeeds.
    if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return TRUE;
    // ToDevice divides by these extents, so zero is refused.
    if (x == 0 || y == 0) return FALSE;
    dc->st.wExt = QSize(x, y);
    FixIsotropic(dc);
    dc->fontInstance = nullptr;
    return TRUE;
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    if (old) *old = SIZE{dc->st.vExt.width(), dc->st.vExt.height()};
    if (dc->recordsMapping) return TRUE; // the player's viewport applies
    if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return TRUE;
    // ToLogical divides by the viewport extents, so zero is refused here as well.
    if (x == 0 || y == 0) return FALSE;
    dc->st.vExt = QSize(x, y);
    FixIsotropic(dc);
    dc->fontInstance = nullptr;
    return TRUE;
}

namespace {

// The member pointer picks the field, which lets the window and viewport getters share one body
// and its checks.
BOOL ReadSize(HDC hdc, SIZE* out, QSize DcState::*field) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !out) return FALSE;
    *out = SIZE{(dc->st.*field).width(), (dc->st.*field).height()};
    return TRUE;
}

BOOL ReadPoint(HDC hdc, POINT* out, QPoint DcState::*field) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !out) return FALSE;
    *out = POINT{(dc->st.*field).x(), (dc->st.*field).y()};
    return TRUE;
}

// Writes straight to the live state, so the origin setters must deal with a recording context
// before calling it.
BOOL WritePoint(HDC hdc, int x, int y, POINT* old, QPoint DcState::*field) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    if (old) *old = POINT{(dc->st.*field).x(), (dc->st.*field).y()};
    dc->st.*field = QPoint(x, y);
    return TRUE;
}

} // namespace

BOOL GetWindowExtEx(HDC hdc, SIZE* size) {
    return ReadSize(hdc, size, &DcState::wExt);
}
BOOL GetViewportExtEx(HDC hdc, SIZE* size) {
    return ReadSize(hdc, size, &DcState::vExt);
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
    // A recording context stores the origin for the metafile and keeps mapping its own coordinates
    // as before.
    if (DC* dc = GetDCObject(hdc); dc && dc->recordsMapping) {
        if (old) *old = POINT{dc->st.wOrg.x(), dc->st.wOrg.y()};
        dc->recorded.wOrg = QPoint(x, y);
        return TRUE;
    }
    return WritePoint(hdc, x, y, old, &DcState::wOrg);
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
    if (DC* dc = GetDCObject(hdc); dc && dc->recordsMapping) {
        if (old) *old = POINT{dc->st.vOrg.x(), dc->st.vOrg.y()};
        return TRUE; // the player's viewport applies
    }
    return WritePoint(hdc, x, y, old, &DcState::vOrg);
}
BOOL GetWindowOrgEx(HDC hdc, POINT* pt) {
    return ReadPoint(hdc, pt, &DcState::wOrg);
}
BOOL GetViewportOrgEx(HDC hdc, POINT* pt) {
    return ReadPoint(hdc, pt, &DcState::vOrg);
}

// Goes through SetWindowOrgEx so that recording and the old value are handled in one place. The
// offsets are in logical units.
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    return SetWindowOrgEx(hdc, dc->st.wOrg.x() + dx, dc->st.wOrg.y() + dy, old);
}

// Offsets here are in device units, since ToDevice adds the viewport origin after scaling.
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    return SetViewportOrgEx(hdc, dc->st.vOrg.x() + dx, dc->st.vOrg.y() + dy, old);
}

// Converts the array in place, each point rounded on its own; a count of zero or less changes
// nothing and succeeds.
BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !points) return FALSE;
    for (int i = 0; i < count; ++i) {
        QPoint l = dc->ToLogical(points[i].x, points[i].y);
        points[i] = POINT{l.x(), l.y()};
    }
    return TRUE;
}

BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !points) return FALSE;
    for (int i = 0; i < count; ++i) {
        QPoint d = dc->ToDevice(points[i].x, points[i].y);
        points[i] = POINT{d.x(), d.y()};
    }
    return TRUE;
}

// Attributes.

#define DC_ATTRIBUTE(Set, Get, field, type, bad)                                                   \
    type Set(HDC hdc, type value) {                                                                \
        DC* dc = GetDCObject(hdc);                                                                 \
        if (!dc) return bad;                                                                       \
        type old = dc->st.field;                                                                   \
        dc->st.field = value;                                                                      \
        return old;                                                                                \
    }                                                                                              \
    type Get(HDC hdc) {                                                                            \
        DC* dc = GetDCObject(hdc);                                                                 \
        return dc ? dc->st.field : bad;                                                            \
    }

// Each line produces a setter that returns the previous value and a getter; both give the last
// argument for an unknown handle. The values are stored unchecked.
DC_ATTRIBUTE(SetBkColor, GetBkColor, bkColor, COLORREF, CLR_INVALID)
DC_ATTRIBUTE(SetTextColor, GetTextColor, textColor, COLORREF, CLR_INVALID)
DC_ATTRIBUTE(SetTextAlign, GetTextAlign, textAlign, UINT, GDI_ERROR)
#undef DC_ATTRIBUTE

int SetROP2(HDC hdc, int rop2) {
    DC* dc = GetDCObject(hdc);
    // The valid modes start at 1, which leaves 0 free to signal failure. A new mode takes effect
    // at the next Prepare, MakePen or FillBrush.
    if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
    int old = dc->st.rop2;
    dc->st.rop2 = rop2;
    return old;
}

int GetROP2(HDC hdc) {
    DC* dc = GetDCObject(hdc);
    return dc ? dc->st.rop2 : 0;
}

int SetBkMode(HDC hdc, int mode) {
    DC* dc = GetDCObject(hdc);
    // Refuses other values, so FillWithBrush can rely on a plain comparison with OPAQUE.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->st.bkMode;
    dc->st.bkMode = mode;
    return old;
}

int GetBkMode(HDC hdc) {
    DC* dc = GetDCObject(hdc);
    return dc ? dc->st.bkMode : 0;
}

int SetTextCharacterExtra(HDC hdc, int extra) {
    DC* dc = GetDCObject(hdc);
    // Zero is an ordinary spacing, so failure needs a value of its own.
    if (!dc) return static_cast<int>(0x80000000);
    int old = dc->st.charExtra;
    dc->st.charExtra = extra;
    return old;
}

// The current position is stored in logical units. Changing the mapping afterwards therefore moves
// the device point at which the next LineTo starts.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    if (old) *old = POINT{dc->st.cur.x(), dc->st.cur.y()};
    dc->st.cur = QPoint(x, y);
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !pt) return FALSE;
    *pt = POINT{dc->st.cur.x(), dc->st.cur.y()};
    return TRUE;
}

COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->st.dcBrushColor;
    dc->st.dcBrushColor = color;
    return old;
}

// Takes effect through pens flagged dcPen, for which MakePen reads this colour each time it builds
// the pen. No reselection is needed.
COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->st.dcPenColor;
    dc->st.dcPenColor = color;
    return old;
}

// The origin is in device units, as Prepare hands it to the painter unmapped.
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    if (old) *old = POINT{dc->st.brushOrg.x(), dc->st.brushOrg.y()};
    dc->st.brushOrg = QPoint(x, y);
    return TRUE;
}

// The mode is not stored, so a valid context reports 1 whatever was set before.
int SetStretchBltMode(HDC hdc, int) {
    return GetDCObject(hdc) ? 1 : 0;
}

// Polygon compares this with WINDING; any other value fills by the odd-even rule.
int SetPolyFillMode(HDC hdc, int mode) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return 0;
    int old = dc->st.polyFill;
    dc->st.polyFill = mode;
    return old;
}

// Objects.

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    DC* dc = GetDCObject(hdc);
    Object* o = Lookup(object);
    // An unknown context or object sets the last error; the refusals further down return null
    // without setting one.
    if (!dc || !o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ old = nullptr;
    switch (o->kind) {
    case Kind::Pen:
        old = dc->st.pen;
        dc->st.pen = object;
        break;
    case Kind::Brush:
        old = dc->st.brush;
        dc->st.brush = object;
        break;
    case Kind::Font:
        old = dc->st.font;
        dc->st.font = object;
        // The cached font belongs to the previous selection.
        dc->fontInstance = nullptr;
        break;
    case Kind::Bitmap: {
        // Bitmaps can be selected into memory contexts alone, since the other surfaces bring their
        // own target.
        if (dc->surface != Surface::Memory) return nullptr;
        auto* b = static_cast<Bitmap*>(o);
        if (b->selectedIn && b->selectedIn != dc && !b->stock)
            return nullptr; // a bitmap is selected into one memory context at a time
        // The open painter draws on the old bitmap, so it has to end before the selection changes.
        dc->EndPainter();
        old = dc->st.bitmap;
        // The old owner mark is cleared before the new one is set. Selecting the same bitmap again
        // thus leaves it marked as belonging to this context.
        if (auto* ob = LookupAs<Bitmap>(old, Kind::Bitmap); ob && ob->selectedIn == dc)
            ob->selectedIn = nullptr;
        dc->st.bitmap = object;
        // The shared stock bitmap gets no owner, otherwise one context would lock out the rest.
        if (!b->stock) b->selectedIn = dc;
        b->SyncFromDib();
        break;
    }
    case Kind::Region:
        // Selecting a region sets the clip and returns its complexity code in place of a previous
        // handle.
        return reinterpret_cast<HGDIOBJ>(
            static_cast<intptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(object))));
    default:
        return nullptr;
    }
    return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_PEN:
        return dc->st.pen;
    case OBJ_BRUSH:
        return dc->st.brush;
    case OBJ_FONT:
        return dc->st.font;
    case OBJ_BITMAP:
        return dc->st.bitmap;
    }
    return nullptr;
}

// Clipping (regions in device units).

namespace {

// Classifies the combined clip, system part included. An unclipped context counts as one simple
// rectangle.
int ClipResult(DC* dc) {
    bool clipped = false;
    QRegion r = dc->EffectiveClip(&clipped);
    if (!clipped) return SIMPLEREGION;
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The whole surface in device units. It stands in for the clip wherever none is set and a region
// is needed to combine with or test against.
QRegion FullRegion(DC* dc) {
    if (QImage* img = dc->Image()) return QRegion(img->rect());
    return QRegion(QRect(QPoint(0, 0), dc->deviceSize));
}

} // namespace

int SelectClipRgn(HDC hdc, HRGN rgn) {
    return ExtSelectClipRgn(hdc, rgn, RGN_COPY);
}

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return ERROR;
    auto* r = LookupAs<Region>(rgn, Kind::Region);
    // With RGN_COPY a null or unknown region removes the clip; the other modes need a real region.
    if (!r) {
        if (mode != RGN_COPY) return ERROR;
        dc->st.clip.reset();
        return ClipResult(dc);
    }
    // An unclipped context is treated as clipped to its whole surface, so RGN_DIFF leaves
    // everything but the region.
    QRegion current = dc->st.clip ? *dc->st.clip : FullRegion(dc);
    switch (mode) {
    case RGN_COPY:
        // The region is copied, so changing or deleting the handle later does not affect the clip.
        dc->st.clip = r->rgn;
        break;
    case RGN_AND:
        dc->st.clip = current & r->rgn;
        break;
    case RGN_OR:
        dc->st.clip = current | r->rgn;
        break;
    case RGN_XOR:
        dc->st.clip = current ^ r->rgn;
        break;
    case RGN_DIFF:
        dc->st.clip = current - r->rgn;
        break;
    default:
        return ERROR;
    }
    return ClipResult(dc);
}

// Takes logical coordinates, unlike ExtSelectClipRgn, whose region is already in device units. The
// clip can shrink here but not grow.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return ERROR;
    QRegion r(dc->RectToDevice(left, top, right, bottom));
    dc->st.clip = dc->st.clip ? (*dc->st.clip & r) : (FullRegion(dc) & r);
    return ClipResult(dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return ERROR;
    QRegion r(dc->RectToDevice(left, top, right, bottom));
    dc->st.clip = (dc->st.clip ? *dc->st.clip : FullRegion(dc)) - r;
    return ClipResult(dc);
}

// Reports the bounds of the visible area in logical units, whether or not a clip is set.
int GetClipBox(HDC hdc, LPRECT rect) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !rect) return ERROR;
    bool clipped = false;
    QRegion r = dc->EffectiveClip(&clipped);
    QRect b = clipped ? r.boundingRect() : FullRegion(dc).boundingRect();
    if (clipped && r.isEmpty()) {
        *rect = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    QPoint a = dc->ToLogical(b.left(), b.top());
    // QRect's right and bottom are the last pixels inside, while a RECT excludes its far edges,
    // hence the plus one.
    QPoint c = dc->ToLogical(b.right() + 1, b.bottom() + 1);
    *rect = RECT{std::min(a.x(), c.x()), std::min(a.y(), c.y()), std::max(a.x(), c.x()),
                 std::max(a.y(), c.y())};
    return clipped ? (r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION) : SIMPLEREGION;
}

// Returns the application's clip without the system part. The result is 1 with a clip, 0 without
// one (the region is then untouched) and -1 for a bad handle.
int GetClipRgn(HDC hdc, HRGN rgn) {
    DC* dc = GetDCObject(hdc);
    auto* r = LookupAs<Region>(rgn, Kind::Region);
    if (!dc || !r) return -1;
    if (!dc->st.clip) return 0;
    r->rgn = *dc->st.clip;
    return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    bool clipped = false;
    QRegion r = dc->EffectiveClip(&clipped);
    QPoint d = dc->ToDevice(x, y);
    return clipped ? r.contains(d) : FullRegion(dc).contains(d);
}

// One shared pixel is enough for a rectangle to count as visible.
BOOL RectVisible(HDC hdc, const RECT* rect) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !rect) return FALSE;
    bool clipped = false;
    QRegion r = dc->EffectiveClip(&clipped);
    QRect d = dc->RectToDevice(rect->left, rect->top, rect->right, rect->bottom);
    return clipped ? r.intersects(d) : FullRegion(dc).intersects(d);
}

// Drawing.

BOOL LineTo(HDC hdc, int x, int y) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    QPoint a = dc->ToDevice(dc->st.cur.x(), dc->st.cur.y());
    QPoint b = dc->ToDevice(x, y);
    // The position moves before painting is attempted, so it advances even if the clip or a null
    // pen hides the line.
    dc->st.cur = QPoint(x, y);
    if (QPainter* p = Prepare(dc)) {
        bool none = false;
        QPen pen = MakePen(dc, &none);
        if (!none) DrawSegment(p, pen, a, b);
        dc->Touched();
    }
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
    DC* dc = GetDCObject(hdc);
    QPolygon poly;
    if (!dc || count < 2 || !PolyPoints(dc, points, count, &poly)) return FALSE;
    if (QPainter* p = Prepare(dc)) {
        bool none = false;
        QPen pen = MakePen(dc, &none);
        if (!none) {
            // Wide lines are drawn in one piece so that the pen's join style fills the corners.
            if (pen.width() <= 1) {
                // Joined one-pixel segments: every segment leaves out its last pixel, and
                // the next one starts there, so the whole line leaves out only its end.
                for (int i = 0; i + 1 < poly.size(); ++i)
                    DrawSegment(p, pen, poly[i], poly[i + 1]);
            } else {
                p->setPen(pen);
                p->setBrush(Qt::NoBrush);
                p->drawPolyline(poly);
            }
        }
        dc->Touched();
    }
    return TRUE;
}

// Puts the current position in front of the points, so even a single point gives Polyline the two
// it requires. The position then moves to the last point, which the count check guarantees to
// exist.
BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !points || count == 0) return FALSE;
    std::vector<POINT> all;
    all.push_back(POINT{dc->st.cur.x(), dc->st.cur.y()});
    all.insert(all.end(), points, points + count);
    BOOL ok = Polyline(hdc, all.data(), static_cast<int>(all.size()));
    dc->st.cur = QPoint(points[count - 1].x, points[count - 1].y);
    return ok;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
    DC* dc = GetDCObject(hdc);
    QPolygon poly;
    if (!dc || count < 2 || !PolyPoints(dc, points, count, &poly)) return FALSE;
    if (QPainter* p = Prepare(dc)) {
        QPainterPath path;
        path.setFillRule(dc->st.polyFill == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        path.addPolygon(poly);
        // addPolygon leaves the path open, so it is closed explicitly.
        path.closeSubpath();
        // The interior goes first so that the outline lies on top of it.
        FillWithBrush(dc, p, path, dc->st.brush);
        bool none = false;
        QPen pen = MakePen(dc, &none);
        if (!none) {
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            p->drawPolygon(poly);
        }
        dc->Touched();
    }
    return TRUE;
}

// The points of all polygons lie one after another, and the pointer moves on by each count. A
// polygon that fails stops the loop, and those before it stay drawn.
BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons) {
    if (!points || !counts) return FALSE;
    for (int i = 0; i < polygons; ++i) {
        if (!Polygon(hdc, points, counts[i])) return FALSE;
        points += counts[i];
    }
    return TRUE;
}

namespace {

// Shared body of Rectangle (kind 0), Ellipse (1) and RoundRect (2). ew and eh are the logical size
// of the corner ellipse and matter for kind 2 alone.
BOOL Shape(HDC hdc, int l, int t, int r, int b, int kind, int ew = 0, int eh = 0) {
    DC* dc = GetDCObject(hdc);
    if (!dc) return FALSE;
    QPainter* p = Prepare(dc);
    if (!p) return TRUE;
    QRect rect = dc->RectToDevice(l, t, r, b);
    bool none = false;
    QPen pen = MakePen(dc, &none);
    QRect outline = OutlineRect(rect);
    QPainterPath path;
    int rw = dc->LengthToDeviceX(ew), rh = dc->LengthToDeviceY(eh);
    auto add = [&](QPainterPath& into, const QRectF& rr) {
        if (kind == 0)
            into.addRect(rr);
        else if (kind == 1)
            into.addEllipse(rr);
        else
            into.addRoundedRect(rr, rw / 2.0, rh / 2.0);
    };
    // Without an outline the fill still stops one pixel short, so a 10 x 10 rectangle fills 9 x 9.
    // With one, a rectangle's fill lies inside it: 8 x 8 from (1,1). A one-pixel border is then
    // painted once, which matters in modes such as R2_XORPEN.
    if (none)
        add(path, QRectF(rect.x(), rect.y(), rect.width() - 1, rect.height() - 1));
    else if (kind == 0)
        add(path, QRectF(rect.x() + 1, rect.y() + 1, rect.width() - 2, rect.height() - 2));
    else
        add(path, QRectF(outline));
    FillWithBrush(dc, p, path, dc->st.brush);
    if (!none) {
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        if (kind == 0)
            p->drawRect(outline);
        else if (kind == 1)
            p->drawEllipse(outline);
        else
            p->drawRoundedRect(outline, rw / 2.0, rh / 2.0);
    }
    dc->Touched();
    return TRUE;
}

} // namespace

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    return Shape(hdc, left, top, right, bottom, 0);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    return Shape(hdc, left, top, right, bottom, 1);
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    return Shape(hdc, left, top, right, bottom, 2, width, height);
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return ArcShape(hdc, 0, l, t, r, b, xs, ys, xe, ye);
}

BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return ArcShape(hdc, 1, l, t, r, b, xs, ys, xe, ye);
}

BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return ArcShape(hdc, 2, l, t, r, b, xs, ys, xe, ye);
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !rect) return 0;
    // A colour index + 1 stands for the system colour brush.
    if (reinterpret_cast<ULONG_PTR>(brush) <= COLOR_MENUBAR + 1 && brush)
        brush = GetSysColorBrush(static_cast<int>(reinterpret_cast<ULONG_PTR>(brush)) - 1);
    if (QPainter* p = Prepare(dc, false)) {
        QPainterPath path;
        path.addRect(dc->RectToDevice(rect->left, rect->top, rect->right, rect->bottom));
        // Prepare already ignores the ROP2 mode, but FillBrush reads it as well, so it is switched
        // to plain copying and put back afterwards.
        int rop = dc->st.rop2;
        dc->st.rop2 = R2_COPYPEN;
        FillWithBrush(dc, p, path, brush);
        dc->st.rop2 = rop;
        dc->Touched();
    }
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !rect) return 0;
    if (QPainter* p = Prepare(dc, false)) {
        QRect r = dc->RectToDevice(rect->left, rect->top, rect->right, rect->bottom);
        if (r.isEmpty()) return 1;
        QPainterPath path;
        // Under the odd-even rule the inner rectangle cuts a hole in the outer one, leaving a ring
        // one device pixel wide: 36 pixels for a 10 x 10 rectangle. The inset is in device pixels
        // and so does not grow with the mapping scale.
        path.setFillRule(Qt::OddEvenFill);
        path.addRect(r);
        path.addRect(r.adjusted(1, 1, -1, -1));
        int rop = dc->st.rop2;
        dc->st.rop2 = R2_COPYPEN;
        FillWithBrush(dc, p, path, brush);
        dc->st.rop2 = rop;
        dc->Touched();
    }
    return 1;
}

namespace {

// Inverts the destination inside a device region (on images exactly; elsewhere through the
// painter's raster operation).
void InvertDevice(DC* dc, const QRegion& region) {
    if (QImage* img = dc->Image(); img && dc->surface != Surface::MetaFile) {
        dc->EndPainter();
        bool clipped = false;
        QRegion clip = dc->EffectiveClip(&clipped);
        QRegion r = clipped ? (region & clip) : region;
        // The bounding rectangle is the area visited and the region serves as the clip, so just
        // its own pixels are inverted.
        RasterOp3(*img, r.boundingRect(), nullptr, QPoint(), nullptr, QPoint(), DSTINVERT, &r);
        dc->Touched();
        return;
    }
    if (QPainter* p = Prepare(dc, false)) {
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        // The rectangles of a QRegion do not overlap, so no pixel is inverted twice and thereby
        // restored.
        for (const QRect& r : region)
            p->fillRect(r, Qt::black);
        dc->Touched();
    }
}

} // namespace

// Inverting the same area a second time brings back the original pixels.
BOOL InvertRect(HDC hdc, const RECT* rect) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !rect) return FALSE;
    InvertDevice(dc, QRegion(dc->RectToDevice(rect->left, rect->top, rect->right, rect->bottom)));
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !rect) return FALSE;
    // A dotted frame inverted on the destination: drawing it twice removes it.
    QRect r = dc->RectToDevice(rect->left, rect->top, rect->right, rect->bottom);
    if (r.isEmpty()) return TRUE;
    // The dots are gathered in a region first so that each is inverted once. In a frame one pixel
    // high the top and bottom rows coincide, and separate inversions would cancel out.
    QRegion dots;
    for (int x = r.left(); x <= r.right(); x += 2) {
        dots += QRect(x, r.top(), 1, 1);
        if ((x - r.left()) % 2 == (r.height() - 1) % 2 || true) dots += QRect(x, r.bottom(), 1, 1);
    }
    // The side dots leave out the top and bottom rows, which the first loop covers.
    for (int y = r.top() + 2; y < r.bottom(); y += 2) {
        dots += QRect(r.left(), y, 1, 1);
        dots += QRect(r.right(), y, 1, 1);
    }
    InvertDevice(dc, dots);
    return TRUE;
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
    DC* dc = GetDCObject(hdc);
    auto* r = LookupAs<Region>(rgn, Kind::Region);
    if (!dc || !r) return FALSE;
    // Unlike FillRect, a region fill mixes its brush with the destination by the current
    // drawing mode (SetROP2), as pens and shape interiors do.
    if (QPainter* p = Prepare(dc)) {
        QPainterPath path;
        for (const QRect& rr : r->rgn) {
            // The region is in logical units here and has to be mapped, unlike regions used for
            // clipping. The plus one turns the last pixel inside into an excluded edge before
            // scaling.
            QPoint a = dc->ToDevice(rr.left(), rr.top());
            QPoint b = dc->ToDevice(rr.right() + 1, rr.bottom() + 1);
            path.addRect(QRect(a, b - QPoint(1, 1)).normalized());
        }
        // Rounding can make neighbouring rectangles overlap; winding fill keeps such places
        // filled, where the odd-even rule would leave holes.
        path.setFillRule(Qt::WindingFill);
        FillWithBrush(dc, p, path, brush);
        dc->Touched();
    }
    return TRUE;
}

// Uses the selected brush, and through FillRgn the current ROP2 mode too.
BOOL PaintRgn(HDC hdc, HRGN rgn) {
    DC* dc = GetDCObject(hdc);
    return dc && FillRgn(hdc, rgn, static_cast<HBRUSH>(dc->st.brush));
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height) {
    DC* dc = GetDCObject(hdc);
    auto* r = LookupAs<Region>(rgn, Kind::Region);
    if (!dc || !r) return FALSE;
    // The frame is the part of the region within width x height of its outside.
    int w = std::max(1, dc->LengthToDeviceX(width)), h = std::max(1, dc->LengthToDeviceY(height));
    QRegion device;
    for (const QRect& rr : r->rgn) {
        QPoint a = dc->ToDevice(rr.left(), rr.top());
        QPoint b = dc->ToDevice(rr.right() + 1, rr.bottom() + 1);
        device += QRect(a, b - QPoint(1, 1)).normalized();
    }
    // A pixel is interior if the region also covers the points w to its left and right and h above
    // and below. For a 10 x 10 region with w and h of 1 the shifts leave pixels 1 to 8, and the
    // frame is the remaining ring of 36.
    QRegion inner = device;
    inner &= device.translated(w, 0);
    inner &= device.translated(-w, 0);
    inner &= device.translated(0, h);
    inner &= device.translated(0, -h);
    QRegion frame = device - inner;
    if (QPainter* p = Prepare(dc, false)) {
        QPainterPath path;
        for (const QRect& rr : frame)
            path.addRect(rr);
        path.setFillRule(Qt::WindingFill);
        FillWithBrush(dc, p, path, brush);
        dc->Touched();
    }
    return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN rgn) {
    DC* dc = GetDCObject(hdc);
    auto* r = LookupAs<Region>(rgn, Kind::Region);
    if (!dc || !r) return FALSE;
    // The mapped rectangles are merged first, so pixels shared after rounding are inverted once.
    QRegion device;
    for (const QRect& rr : r->rgn)
        device += dc->RectToDevice(rr.left(), rr.top(), rr.right() + 1, rr.bottom() + 1);
    InvertDevice(dc, device);
    return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !rect) return FALSE;
    // Works on a copy; the caller's rectangle changes just with BF_ADJUST.
    RECT r = *rect;
    // Paints one side, one logical unit thick, with a brush that is created and deleted within the
    // call.
    auto side = [&](COLORREF c, int which) {
        HBRUSH b = CreateSolidBrush(c);
        RECT s = r;
        switch (which) {
        case BF_LEFT:
            s.right = s.left + 1;
            break;
        case BF_TOP:
            s.bottom = s.top + 1;
            break;
        case BF_RIGHT:
            s.left = s.right - 1;
            break;
        case BF_BOTTOM:
            s.top = s.bottom - 1;
            break;
        }
        FillRect(hdc, &s, b);
        DeleteObject(b);
    };
    // Draws one ring and then shrinks the rectangle on the sides drawn, so the next ring fits
    // inside. Bottom and right come last, which gives them the top-right and bottom-left corners.
    auto ring = [&](COLORREF topLeft, COLORREF bottomRight) {
        if (flags & BF_MONO) topLeft = bottomRight = GetSysColor(COLOR_WINDOWFRAME);
        if (flags & BF_TOP) side(topLeft, BF_TOP);
        if (flags & BF_LEFT) side(topLeft, BF_LEFT);
        if (flags & BF_BOTTOM) side(bottomRight, BF_BOTTOM);
        if (flags & BF_RIGHT) side(bottomRight, BF_RIGHT);
        if (flags & BF_LEFT) r.left++;
        if (flags & BF_TOP) r.top++;
        if (flags & BF_RIGHT) r.right--;
        if (flags & BF_BOTTOM) r.bottom--;
    };
    // If both the raised and the sunken bit are given, neither comparison matches and that ring is
    // left out.
    UINT outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
    UINT inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
    if (outer == BDR_RAISEDOUTER)
        ring(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    else if (outer == BDR_SUNKENOUTER)
        ring(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    if (inner == BDR_RAISEDINNER)
        ring(GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    else if (inner == BDR_SUNKENINNER)
        ring(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    // By now the rectangle has shrunk past the rings: a full EDGE_RAISED turns (0,0,20,20) into
    // (2,2,18,18), and that is what gets filled and handed back.
    if (flags & BF_MIDDLE) FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}

// Paints the background and edge, then the symbol inside what is left. The caller's rectangle is
// not changed.
BOOL DrawFrameControl(HDC hdc, LPRECT rect, UINT type, UINT state) {
    DC* dc = GetDCObject(hdc);
    if (!dc || !rect) return FALSE;
    RECT r = *rect;
    bool pushed = state & (DFCS_PUSHED | DFCS_CHECKED);
    // The low bits hold the kind of control and must be compared as a whole, because
    // DFCS_BUTTONCHECK is 0 and could not be found by a bit test.
    if (type == DFC_BUTTON && (state & 0x1F) == DFCS_BUTTONCHECK) {
        FillRect(hdc, &r, GetSysColorBrush(COLOR_WINDOW));
        DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    } else {
        FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(hdc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    }
    // The painter is fetched after FillRect and DrawEdge, because they use the same one, change
    // its settings and may close it through Touched.
    QPainter* p = Prepare(dc, false);
    if (!p) return TRUE;
    QRect d = dc->RectToDevice(r.left, r.top, r.right, r.bottom);
    QColor ink = ToQColor(GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    p->setPen(Qt::NoPen);
    p->setBrush(ink);
    if (type == DFC_SCROLL) {
        // A small filled triangle pointing the scroll direction.
        int s = std::max(2, std::min(d.width(), d.height()) / 4);
        QPoint c = d.center();
        QPolygon tri;
        // A kind not listed leaves the polygon empty, so no arrow appears.
        switch (state & 0x1F) {
        case DFCS_SCROLLUP:
            tri << QPoint(c.x() - s, c.y() + s / 2) << QPoint(c.x() + s, c.y() + s / 2)
                << QPoint(c.x(), c.y() - s / 2);
            break;
        case DFCS_SCROLLDOWN:
        case DFCS_SCROLLCOMBOBOX:
            tri << QPoint(c.x() - s, c.y() - s / 2) << QPoint(c.x() + s, c.y() - s / 2)
                << QPoint(c.x(), c.y() + s / 2);
            break;
        case DFCS_SCROLLLEFT:
            tri << QPoint(c.x() + s / 2, c.y() - s) << QPoint(c.x() + s / 2, c.y() + s)
                << QPoint(c.x() - s / 2, c.y());
            break;
        case DFCS_SCROLLRIGHT:
            tri << QPoint(c.x() - s / 2, c.y() - s) << QPoint(c.x() - s / 2, c.y() + s)
                << QPoint(c.x() + s / 2, c.y());
            break;
        }
        p->drawPolygon(tri);
    } else if (type == DFC_BUTTON && (state & DFCS_CHECKED)) {
        // A radio button gets a filled dot inset by a quarter on each side, so 16 pixels give a
        // dot of 8. Other checked buttons get a tick made of two strokes that meet at the bottom
        // centre.
        if ((state & 0x1F) == DFCS_BUTTONRADIO)
            p->drawEllipse(
                d.adjusted(d.width() / 4, d.height() / 4, -d.width() / 4, -d.height() / 4));
        else {
            QPen pen(ink, 2);
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            p->drawLine(d.left() + 2, d.center().y(), d.center().x(), d.bottom() - 2);
            p->drawLine(d.center().x(), d.bottom() - 2, d.right() - 2, d.top() + 2);
        }
    }
    dc->Touched();
    return TRUE;
}
