// The symbology libraries' work: the record is checked, libzint encodes the text, and its
// vector output is recorded, with the human-readable text and the comment, into a Windows
// metafile measured in hundredths of a millimetre.
//
// What libzint cannot do is accepted and left undone: the narrow-to-wide ratio (zint draws
// its own ratio), showing the check digit as a separate option, Discrete 2 of 5 (encoded as
// Interleaved 2 of 5, the library of both).
#include "platform/barcode.h"

#include "platform/win32/gdi_internal.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPicture>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using namespace platform::gdi;

namespace {

// Ties the symbol to zint's own release function, so the early returns of the renderer free it
// too.
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// An empty string doesn't count as digits, so callers need no separate check for it.
bool AllDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A COLORREF keeps red in the lowest byte: 0x000000FF is pure red.
QColor Colour(COLORREF c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The first failing check decides the answer, so the order matters when several fields are wrong.
LONG CheckRecord(BarcodeFamily family, const BARCODERECORD& r) {
    // memchr has to come before strlen: it proves that a terminator lies within the 100 bytes. The
    // stated length must also match, so a length of 5 with the text "AB" is refused.
    if (r.textLength <= 0 || r.textLength > 99 || std::memchr(r.text, 0, 100) == nullptr ||
        static_cast<int32_t>(std::strlen(r.text)) != r.textLength)
        return BARCODE_ERR_MESSAGE;
    if (r.narrowBarWidth <= 0 || r.narrowBarWidth > 2540) return BARCODE_ERR_BAR_WIDTH;
    if (r.barWidthReduction < -90 || r.barWidthReduction > 90)
        return BARCODE_ERR_BAR_WIDTH_REDUCTION;
    if (r.barHeight <= 0 || r.barHeight > 100000) return BARCODE_ERR_HEIGHT;
    // A non-zero high byte marks palette forms of COLORREF, which Colour would misread as plain
    // RGB.
    if ((r.barColor | r.backgroundColor | r.textColor) & 0xFF000000) return BARCODE_ERR_COLOR;
    if (r.orientation < 0 || r.orientation > 3) return BARCODE_ERR_ORIENTATION;
    bool usesRatio = family == BarcodeFamily::Code39 || family == BarcodeFamily::TwoOfFive ||
                     family == BarcodeFamily::Codabar;
    // The ratio is in tenths, so 20 to 30 means 2.0 to 3.0. It is checked only for the symbologies
    // with wide and narrow bars.
    if (usesRatio && (r.narrowToWideRatio < 20 || r.narrowToWideRatio > 30))
        return BARCODE_ERR_RATIO;
    if (r.fontSize <= 0 || r.fontSize > 200) return BARCODE_ERR_FONT_SIZE;
    if (r.dpiX <= 0 || r.dpiY <= 0) return BARCODE_ERR_RESOLUTION;
    return BARCODE_OK;
}

// Splits "main,supplement" for UPC and EAN, checks both and joins them as zint wants.
LONG ArticleNumber(const std::string& text, std::string& out, bool upc, int& mainLength) {
    size_t comma = text.find(',');
    // Without a comma, find returns npos and substr takes the whole text.
    std::string main = text.substr(0, comma);
    std::string supplement = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    if (!AllDigits(main)) return BARCODE_ERR_MESSAGE;
    mainLength = static_cast<int>(main.size());
    // The pairs 11/12, 7/8 and 12/13 are a number without and with its check digit; 6 to 8 digits
    // are the short UPC-E form.
    bool lengthOk =
        upc ? (mainLength >= 6 && mainLength <= 8) || mainLength == 11 || mainLength == 12
            : mainLength == 7 || mainLength == 8 || mainLength == 12 || mainLength == 13;
    if (!lengthOk) return BARCODE_ERR_MESSAGE;
    if (comma != std::string::npos) {
        // An empty or non-digit supplement and one of the wrong length get different codes. A good
        // one is joined with zint's plus sign: "12345678901,12" becomes "12345678901+12".
        if (supplement.empty() || supplement.find_first_not_of("0123456789") != std::string::npos)
            return BARCODE_ERR_SUPPLEMENT;
        if (supplement.size() != 2 && supplement.size() != 5) return BARCODE_ERR_SUPPLEMENT_LENGTH;
        out = main + "+" + supplement;
    } else {
        out = main;
    }
    return BARCODE_OK;
}

LONG FromZint(int error) {
    // zint's warnings lie below ZINT_ERROR and still produce a symbol, so they count as success.
    if (error < ZINT_ERROR) return BARCODE_OK;
    return error == ZINT_ERROR_TOO_LONG ? BARCODE_ERR_TOO_LARGE : BARCODE_ERR_MESSAGE;
}

// Sets up the symbol for the family and the record; the data to encode in *data.
LONG Prepare(BarcodeFamily family, const BARCODERECORD& r, zint_symbol* s, std::string* data) {
    std::string text(r.text, r.textLength);
    *data = text;
    const int32_t f = r.flags;
    int mainLength = 0;
    switch (family) {
    case BarcodeFamily::Code39:
        // HIBC is both check digit bits together (0x80 and 0x100), so the whole mask has to be
        // compared; testing for any set bit would take a plain check digit request for HIBC.
        if ((f & BARCODE_FLAG_HIBC) == BARCODE_FLAG_HIBC)
            s->symbology = BARCODE_HIBC_39;
        else
            s->symbology = (f & BARCODE_FLAG_FULL_ASCII) ? BARCODE_EXCODE39 : BARCODE_CODE39;
        if ((f & BARCODE_FLAG_HIBC) == BARCODE_FLAG_CHECK_DIGIT) s->option_2 = 1;
        break;
    case BarcodeFamily::Upc: {
        LONG e = ArticleNumber(text, *data, true, mainLength);
        if (e != BARCODE_OK) return e;
        // ArticleNumber has limited the length to 6-8, 11 or 12, so this one comparison separates
        // UPC-E from UPC-A.
        s->symbology = mainLength <= 8 ? BARCODE_UPCE : BARCODE_UPCA;
        break;
    }
    case BarcodeFamily::Ean: {
        // BookLan: an ISBN, as ten characters or as its EAN-13 (978/979); twelve digits get
        // their check digit as any EAN-13.
        const size_t main = text.find(',') == std::string::npos ? text.size() : text.find(',');
        // These lengths bypass ArticleNumber, which would refuse 9 or 10 characters and an ISBN's
        // final X; zint judges the text instead. With other lengths the flag has no effect and the
        // number is treated as a plain EAN.
        if ((f & BARCODE_FLAG_VARIANT) && (main == 9 || main == 10 || main == 13)) {
            s->symbology = BARCODE_ISBNX;
            break;
        }
        LONG e = ArticleNumber(text, *data, false, mainLength);
        if (e != BARCODE_OK) return e;
        s->symbology = BARCODE_EANX;
        break;
    }
    case BarcodeFamily::TwoOfFive:
        if (!AllDigits(text)) return BARCODE_ERR_MESSAGE;
        s->symbology = BARCODE_C25INTER;
        if (f & BARCODE_FLAG_CHECK_DIGIT) s->option_2 = 1;
        break;
    case BarcodeFamily::Codabar:
        s->symbology = BARCODE_CODABAR;
        if (f & BARCODE_FLAG_CHECK_DIGIT) s->option_2 = 1;
        break;
    case BarcodeFamily::Code93:
        s->symbology = BARCODE_CODE93;
        break;
    case BarcodeFamily::Code128:
        if (f & BARCODE_FLAG_VARIANT) {
            s->symbology = BARCODE_GS1_128;
            // Parentheses around application identifiers, as in "(01)...", need their own mode,
            // because zint expects square brackets by default.
            s->input_mode = GS1_MODE | (text.find('(') != std::string::npos ? GS1PARENS_MODE : 0);
        } else {
            s->symbology = BARCODE_CODE128;
        }
        break;
    case BarcodeFamily::Pdf417:
        s->symbology = BARCODE_PDF417;
        break;
    case BarcodeFamily::Postnet:
        if (!AllDigits(text)) return BARCODE_ERR_MESSAGE;
        s->symbology = BARCODE_POSTNET;
        break;
    }
    // One of the two options is set explicitly, since zint gives some symbologies quiet zones by
    // default.
    s->output_options |=
        (f & BARCODE_FLAG_QUIET_ZONES) ? BARCODE_QUIET_ZONES : BARCODE_NO_QUIET_ZONES;
    if (f & BARCODE_FLAG_BEARER_BARS) {
        // BARCODE_BIND draws bars above and below the symbol; the border width counts in modules,
        // so they are two narrow bars thick.
        s->output_options |= BARCODE_BIND;
        s->border_width = 2;
    }
    return BARCODE_OK;
}

// The human-readable line as the symbology shows it.
std::string ReadableText(BarcodeFamily family, const BARCODERECORD& r, const zint_symbol* s) {
    std::string text(reinterpret_cast<const char*>(s->text));
    // When zint supplies no readable text, the record's own text is shown, except for PDF417,
    // which then gets no line at all.
    if (text.empty() && family != BarcodeFamily::Pdf417) text.assign(r.text, r.textLength);
    // Unless the variant flag asks for them, the start and stop asterisks are removed: "*ABC*" is
    // shown as "ABC". The size check keeps a lone "*" from counting as both.
    if (family == BarcodeFamily::Code39 && !(r.flags & BARCODE_FLAG_VARIANT) && text.size() >= 2 &&
        text.front() == '*' && text.back() == '*')
        text = text.substr(1, text.size() - 2);
    return text;
}

QFont TextFont(const BARCODERECORD& r, double pixelSize) {
    QFont font(QString::fromUtf8(r.fontName[0] ? r.fontName : "Arial"));
    // Qt takes only pixel sizes above zero, so strong shrinking stops at 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return font;
}

} // namespace

LONG PlatformRenderBarcode(BarcodeFamily family, BARCODERECORD* record, METAFILEPICT* picture) {
    if (record == nullptr || picture == nullptr) return BARCODE_ERR_MESSAGE;
    *picture = METAFILEPICT{};
    const BARCODERECORD& r = *record;
    if (LONG e = CheckRecord(family, r); e != BARCODE_OK) return e;

    // The narrow bar, in 0.01 mm; matched to whole printer dots when asked.
    double narrow = r.narrowBarWidth;
    // An inch is 2540 units. At 300 dpi a bar of 33 units is 3.9 dots, rounded to 4, which makes
    // it 33.87 units. At least one dot is kept.
    if (r.flags & BARCODE_FLAG_PRINTER_DPI) {
        double dots = std::max(1.0, std::round(narrow * r.dpiX / 2540.0));
        narrow = dots * 2540.0 / r.dpiX;
    }

    Symbol symbol(ZBarcode_Create());
    if (!symbol) return BARCODE_ERR_MESSAGE;
    zint_symbol* s = symbol.get();
    s->show_hrt = 0; // the text is laid out here, in the record's font
    std::string data;
    // The symbology and options must be set before encoding, and the height after narrow is final.
    if (LONG e = Prepare(family, r, s, &data); e != BARCODE_OK) return e;
    bool fixedHeight = family == BarcodeFamily::Pdf417 || family == BarcodeFamily::Postnet;
    // zint counts height in modules: 1000 units with a narrow bar of 25 give 40. The two fixed
    // families keep the height zint chooses, so barHeight doesn't affect them.
    if (!fixedHeight) s->height = static_cast<float>(r.barHeight / narrow);
    // The last argument asks zint for no rotation; turning happens at the end, so the text and
    // comment turn with the bars.
    int error = ZBarcode_Encode_and_Buffer_Vector(
        s, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()), 0);
    if (LONG e = FromZint(error); e != BARCODE_OK) return e;
    if (s->vector == nullptr) return BARCODE_ERR_MESSAGE;

    // zint draws one module two units wide.
    const double k = narrow / 2.0;
    // With a narrow bar of 25, k is 12.5, and a vector 190 units wide (95 modules) becomes 2375,
    // or 23.75 mm.
    const double barsWidth = s->vector->width * k, barsHeight = s->vector->height * k;
    if (barsWidth > 100000 || barsHeight > 100000) return BARCODE_ERR_TOO_LARGE;

    const bool showText = !(r.flags & BARCODE_FLAG_NO_TEXT) && family != BarcodeFamily::Postnet;
    const std::string readable = showText ? ReadableText(family, r, s) : std::string();
    // The clamp keeps the read inside the 100-byte field whatever length the record states.
    const std::string comment(r.comment, std::clamp(r.commentLength, 0, 99));
    // A point is 1/72 inch, so 12 points are 423.3 units; one font pixel stands for 0.01 mm here.
    double fontPixels = r.fontSize * 2540.0 / 72.0;
    QFont font = TextFont(r, fontPixels);
    if ((r.flags & BARCODE_FLAG_AUTO_FONT_SCALING) && !readable.empty()) {
        double width = QFontMetricsF(font).horizontalAdvance(QString::fromUtf8(readable.c_str()));
        // The font only shrinks: a text 3000 wide over bars 2375 wide is scaled by 0.79.
        if (width > barsWidth) font = TextFont(r, fontPixels * barsWidth / width);
    }
    // Measured after any scaling; the comment shares this font and so this line height.
    const double line = QFontMetricsF(font).height();
    const bool textOnTop = (r.flags & BARCODE_FLAG_TEXT_ON_TOP) != 0;
    const bool commentBelow = (r.flags & BARCODE_FLAG_COMMENT_BELOW) != 0;

    // Lines from the top: comment above, text on top, bars, text below, comment below.
    double y = 0, barsTop = 0, textTop = -1, commentTop = -1;
    // A top of -1 means that the line is absent. With bars 1000 high, a line of 400 and text
    // below, barsTop is 0, textTop 1000 and the total 1400.
    if (!comment.empty() && !commentBelow) commentTop = y, y += line;
    if (!readable.empty() && textOnTop) textTop = y, y += line;
    barsTop = y, y += barsHeight;
    if (!readable.empty() && !textOnTop) textTop = y, y += line;
    if (!comment.empty() && commentBelow) commentTop = y, y += line;
    const int width = static_cast<int>(std::ceil(barsWidth));
    const int height = static_cast<int>(std::ceil(y));

    QPicture flat;
    {
        // The block ends the painter, which completes the recording before flat is replayed or
        // copied.
        QPainter p(&flat);
        p.setPen(Qt::NoPen);
        p.fillRect(QRectF(0, 0, width, height), Colour(r.backgroundColor));
        const double reduction = r.barWidthReduction / 100.0 * narrow;
        for (zint_vector_rect* rect = s->vector->rectangles; rect; rect = rect->next) {
            double w = rect->width * k, x = rect->x * k;
            // Half the reduction comes off each side, so bars stay centred. At 10 percent of a 25
            // unit bar, a bar 50 wide becomes 47.5 and moves right by 1.25. A negative value
            // widens the bars.
            if (w - reduction > 0) x += reduction / 2, w -= reduction;
            p.fillRect(QRectF(x, barsTop + rect->y * k, w, rect->height * k), Colour(r.barColor));
        }
        p.setPen(Colour(r.textColor));
        p.setFont(font);
        auto centred = [&](double top, const std::string& text) {
            p.drawText(QRectF(0, top, width, line), Qt::AlignHCenter | Qt::AlignVCenter,
                       QString::fromUtf8(text.c_str()));
        };
        if (textTop >= 0) centred(textTop, readable);
        if (commentTop >= 0) centred(commentTop, comment);
    }

    // Turned as the record asks (clockwise quarter turns).
    auto mf = std::make_unique<MetaFile>();
    const bool sideways = r.orientation == 1 || r.orientation == 3;
    // A quarter turn swaps width and height, and the extents below have to follow.
    const int outW = sideways ? height : width, outH = sideways ? width : height;
    if (r.orientation == 0) {
        mf->picture = flat;
    } else {
        QPainter p(&mf->picture);
        // Rotating about the origin moves the drawing to negative coordinates; these shifts bring
        // it back. At 90 degrees, y turns into -x, so the drawing moves right by its old height.
        // The shift must be set before the rotation.
        if (r.orientation == 1) p.translate(height, 0);
        if (r.orientation == 2) p.translate(width, height);
        if (r.orientation == 3) p.translate(0, width);
        p.rotate(90.0 * r.orientation);
        p.drawPicture(0, 0, flat);
    }
    mf->mapping.mapMode = MM_ANISOTROPIC;
    mf->mapping.wOrg = QPoint(0, 0);
    // The window equals the picture's size in 0.01 mm, and the same numbers go into the
    // METAFILEPICT. The minimum of 1 avoids a zero extent when the picture is scaled.
    mf->mapping.wExt = QSize(std::max(1, outW), std::max(1, outH));
    picture->mm = MM_ANISOTROPIC;
    picture->xExt = std::max(1, outW);
    picture->yExt = std::max(1, outH);
    // Ownership of the metafile moves to the object table here, after the last error return, so a
    // failed call leaves no handle behind.
    picture->hMF = static_cast<HMETAFILE>(AddObject(std::move(mf)));
    return BARCODE_OK;
}
