// Internal structures of the GDI family, shared by its sources and the user family.
// Not part of the layer's public headers (they include no Qt).
#pragma once

#include "platform/win32/gdi.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QRawFont>
#include <QRegion>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <QPrinter>

namespace platform::gdi {

enum class Kind { Pen, Brush, Font, Bitmap, Region, DC, EnhMetaFile, MetaFile };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
};

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    UINT style = PS_SOLID;
    int width = 0; // logical units; 0 is one device pixel
    COLORREF color = 0;
    bool dcPen = false; // DC_PEN: takes the context's pen colour
};

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    QImage pattern;       // BS_PATTERN
    bool mono = false;    // a one-bit pattern: 0 bits take the text colour, 1 bits the background
    int sysColor = -1;    // a system colour brush
    bool dcBrush = false; // DC_BRUSH
};

struct Font : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTW lf{};
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    QImage image; // Format_RGB32 (or Format_Mono converted on use)
    int bitsPixel = 32;
    bool mono = false;
    // DIB sections keep the caller's pixel memory; `image` is synchronised from and to it
    // around every use.
    std::vector<uint8_t> dib;
    bool bottomUp = false;
    int dibStride = 0;
    struct DC* selectedIn = nullptr;
    void SyncFromDib();
    void SyncToDib();
};

struct Region : Object {
    Region() : Object(Kind::Region) {}
    QRegion rgn;
};

struct EnhMetaFile : Object {
    EnhMetaFile() : Object(Kind::EnhMetaFile) {}
    QPicture picture;
    QRect frame; // device rectangle of the recording that maps onto the target rectangle
};

// The mapping that a Windows metafile recording sets: played back onto the target context,
// whose viewport stays as the caller set it. Unset parts leave the target's own.
struct RecordedMapping {
    int mapMode = 0; // 0: not set
    std::optional<QPoint> wOrg;
    std::optional<QSize> wExt;
};

// A Windows metafile: drawing recorded in the logical units of its recording context.
struct MetaFile : Object {
    MetaFile() : Object(Kind::MetaFile) {}
    QPicture picture;
    RecordedMapping mapping;
};

// One installed face at one pixel size, shared by every font instance that uses it:
// whole-pixel advances filled per block of 256 code units on first use, and the faces
// that draw the characters it lacks (found through the font database, so that
// measuring and drawing take the same face for each character).
class FaceMetrics {
public:
    explicit FaceMetrics(const QFont& face) : font_(face) {}
    const QFont& Font() const { return font_; }
    int Advance(char16_t c);
    // A character outside the basic plane (a surrogate pair).
    int AdvanceOfCodePoint(char32_t c);
    // The face that draws the code point: 0 the own face, n the n-th fallback face.
    int FaceIndexOf(char32_t c);
    const QRawFont& RawFace(int index);

private:
    struct Block {
        std::array<int16_t, 256> advance; // -1 until measured
        std::array<uint8_t, 256> face;
    };
    Block& BlockOf(char16_t c);
    int FindFace(char32_t c);
    const QFont& FontOfFace(int index) const;

    QFont font_;
    std::array<std::unique_ptr<Block>, 256> blocks_;
    std::optional<QRawFont> raw_;
    struct Fallback {
        QFont font;
        QRawFont raw;
    };
    std::vector<Fallback> fallbacks_;
};

// The measured form of a font at one pixel height: metrics and whole-pixel advances.
// Instances are shared by every context and font handle that asks for the same font, and
// the cache that makes them keeps only a bounded number that nobody holds.
struct FontInstance {
    QFont font; // with the font's underline and strike-out
    std::shared_ptr<FaceMetrics> face;
    int pixelHeight = 0;
    int ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
    int aveCharWidth = 0, maxCharWidth = 0, overhang = 0;
    bool fixedPitch = false;
    int Advance(char16_t c) { return face->Advance(c); }
    int AdvanceOf(const char16_t* text, int count, int index); // handles surrogate pairs
};

// A family name of the font database without the foundry it may carry ("Name [urw]").
QString FamilyWithoutFoundry(const QString& family);
// The face name a logical font asks for.
QString FaceOf(const LOGFONTW& lf);
// The instance for a logical font at the context's scale.
std::shared_ptr<FontInstance> FontInstanceFor(const LOGFONTW& lf, double scaleY, double scaleX);
// How many instances and faces the cache holds (for the tests' bound checks).
size_t CachedFontInstances();

struct DcState {
    int mapMode = MM_TEXT;
    QPoint wOrg{0, 0}, vOrg{0, 0};
    QSize wExt{1, 1}, vExt{1, 1};
    int rop2 = R2_COPYPEN;
    int bkMode = OPAQUE;
    COLORREF bkColor = 0xFFFFFF;
    COLORREF textColor = 0;
    UINT textAlign = 0;
    int charExtra = 0;
    HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr;
    QPoint cur{0, 0};            // logical
    std::optional<QRegion> clip; // device
    COLORREF dcBrushColor = 0xFFFFFF, dcPenColor = 0;
    QPoint brushOrg{0, 0};
    int polyFill = ALTERNATE;
};

enum class Surface { Window, Memory, Screen, Printer, MetaFile };

struct DC : Object {
    DC() : Object(Kind::DC) {}
    ~DC() override;
    Surface surface = Surface::Memory;
    bool info = false; // an information context: measures, never draws
    HWND hwnd = nullptr;
    bool ownDC = false;                // a window's persistent (CS_OWNDC) context
    bool paintDC = false;              // handed out by BeginPaint
    std::optional<QRegion> systemClip; // device; the update region while painting
    int dpiX = 96, dpiY = 96;
    QSize deviceSize{1, 1}; // HORZRES x VERTRES
    DcState st;
    std::vector<DcState> saved;
    std::unique_ptr<QPainter> painter;
    QPaintDevice* painterDevice = nullptr;
    // Printer
    std::unique_ptr<QPrinter> printer;
    DEVMODEW devMode{};
    QString deviceName;
    QString outputFile;
    // A PDF job writes this file beside outputFile and renames it once it is whole.
    QString partialFile;
    bool replaceOutput = true;
    int pdfDriver = 0; // the driver's generation when opened under its name
    bool docStarted = false, pageStarted = false, anyPage = false;
    int pages = 0;
    // Metafile recording
    std::unique_ptr<QPicture> picture;
    QString metaFileName;
    QRect metaBounds;
    // A Windows metafile recording (CreateMetaFileW): logical units go unchanged into the
    // picture, and mapping calls are recorded for playback instead of applied.
    bool recordsMapping = false;
    RecordedMapping recorded;
    // Font cache
    std::shared_ptr<FontInstance> fontInstance;
    HGDIOBJ fontInstanceFor = nullptr;
    double fontInstanceScale = 0;

    QImage* Image();        // the pixels a window or memory context draws into
    QPaintDevice* Device(); // what the painter paints on, null when nothing is drawn
    QPainter* Painter();    // begun on Device(), or null
    void EndPainter();
    void Touched(); // the drawing changed the surface (window: show it)
    QRegion EffectiveClip(bool* clipped) const;
    // Mapping
    QPoint ToDevice(int x, int y) const;
    QPoint ToLogical(int x, int y) const;
    QRect RectToDevice(int l, int t, int r, int b) const; // normalised, right/bottom exclusive
    double ScaleX() const { return double(st.vExt.width()) / st.wExt.width(); }
    double ScaleY() const { return double(st.vExt.height()) / st.wExt.height(); }
    int LengthToDeviceX(int v) const;
    int LengthToDeviceY(int v) const;
    int LengthToLogicalX(int v) const;
    int LengthToLogicalY(int v) const;
    FontInstance* CurrentFont();
};

// Handle table.
HGDIOBJ AddObject(std::unique_ptr<Object> object);
Object* Lookup(HGDIOBJ handle);
std::unique_ptr<Object> Remove(HGDIOBJ handle);
template <class T> T* LookupAs(HGDIOBJ handle, Kind kind) {
    Object* o = Lookup(handle);
    return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
inline DC* GetDCObject(HDC hdc) {
    return LookupAs<DC>(hdc, Kind::DC);
}
// Every context whose painter paints on the image ends it (before the image changes).
void ReleasePainters(const QImage* image);
// Window DCs: made by the user family.
HDC CreateWindowDC(HWND hwnd, bool own);
QColor ToQColor(COLORREF c);
COLORREF FromQColor(const QColor& c);
QBrush MakeBrush(DC* dc, HGDIOBJ brush, bool* hollow);
int ScreenDpiX();
int ScreenDpiY();
QImage MonoToRgb(const QImage& mono, COLORREF zero, COLORREF one);
// Prepares the context's painter for one drawing call: clip, raster operation (when rop2
// is set), no antialiasing. Null when the context does not draw or all is clipped away.
QPainter* Prepare(DC* dc, bool rop2 = true);
void RasterOp3(QImage& dst, const QRect& dstRect, const QImage* src, QPoint srcOrigin,
               const QImage* pattern, QPoint patternOrigin, DWORD rop, const QRegion* clip);

} // namespace platform::gdi

namespace platform::user {
// Provided by the user family for GDI: the window's backing image, the news that it was
// drawn on, and its current paint clip.
QImage* WindowImage(HWND hwnd);
void WindowImageDrawn(HWND hwnd);
QSize ScreenSize();
} // namespace platform::user
