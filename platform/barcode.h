// The barcode symbology libraries' interface: the parameter record that the core fills and
// hands to a library's one entry, with the METAFILEPICT the library fills in, and the codes
// it answers. The libraries themselves (libtalc3932.so, libtalupc32.so, libtalean32.so,
// libtalitf32.so, libtalcbr32.so, libtalc9332.so, libtal12832.so, libtalpdf32.so,
// libtalzip32.so) lie beside the core and are loaded by name; each encodes through libzint.
#pragma once

#include "platform/win32.h"

#include <cstdint>

// The record: 568 bytes, lengths in hundredths of a millimetre, colours COLORREF.
struct BARCODERECORD {
    int32_t textLength;
    char text[100]; // zero-terminated; "main,supplement" for the symbologies with one
    int32_t commentLength;
    char comment[100];
    int32_t narrowBarWidth;
    int32_t barWidthReduction; // percent of the narrow bar, -90 to 90
    int32_t barHeight;
    COLORREF barColor;
    COLORREF backgroundColor;
    int32_t narrowToWideRatio; // tenths
    char fontName[32];
    int32_t fontSize; // points
    COLORREF textColor;
    int32_t orientation; // 0 horizontal, 1 vertical90, 2 upsidedown, 3 vertical270
    int32_t flags;       // BARCODE_FLAG_*
    int32_t dpiX, dpiY;  // the reference device's resolution
    int32_t constantTwo;
    char spareText[260];
    int32_t spareWords[4];
};
static_assert(sizeof(BARCODERECORD) == 568, "the libraries bind the record's layout");

// Option flags.
constexpr int32_t BARCODE_FLAG_NO_TEXT = 0x1;
constexpr int32_t BARCODE_FLAG_TEXT_ON_TOP = 0x2;
constexpr int32_t BARCODE_FLAG_COMMENT_BELOW = 0x4;
constexpr int32_t BARCODE_FLAG_QUIET_ZONES = 0x8;
constexpr int32_t BARCODE_FLAG_BEARER_BARS = 0x10;
constexpr int32_t BARCODE_FLAG_FULL_ASCII = 0x20;
constexpr int32_t BARCODE_FLAG_VARIANT = 0x40; // BookLan, EAN UCC-128, start/stop shown
constexpr int32_t BARCODE_FLAG_CHECK_DIGIT = 0x80;
constexpr int32_t BARCODE_FLAG_CHECK_DIGIT2 = 0x100;
constexpr int32_t BARCODE_FLAG_HIBC = 0x180;
constexpr int32_t BARCODE_FLAG_SHOW_CHECK_DIGIT = 0x200;
constexpr int32_t BARCODE_FLAG_AUTO_FONT_SCALING = 0x4000;
constexpr int32_t BARCODE_FLAG_PRINTER_DPI = 0x8000;

// Answers of an entry.
constexpr LONG BARCODE_OK = 0;
constexpr LONG BARCODE_ERR_MESSAGE = 1;
constexpr LONG BARCODE_ERR_SUPPLEMENT = 4;
constexpr LONG BARCODE_ERR_SUPPLEMENT_LENGTH = 5;
constexpr LONG BARCODE_ERR_BAR_WIDTH = 6;
constexpr LONG BARCODE_ERR_BAR_WIDTH_REDUCTION = 7;
constexpr LONG BARCODE_ERR_HEIGHT = 8;
constexpr LONG BARCODE_ERR_COLOR = 9;
constexpr LONG BARCODE_ERR_ORIENTATION = 10;
constexpr LONG BARCODE_ERR_RATIO = 12;
constexpr LONG BARCODE_ERR_FONT_SIZE = 13;
constexpr LONG BARCODE_ERR_TOO_LARGE = 14;
constexpr LONG BARCODE_ERR_RESOLUTION = 15;
constexpr LONG BARCODE_ERR_NOT_AVAILABLE = 20;

// A library's entry: fills the picture (MM_ANISOTROPIC, size in 0.01 mm, a metafile whose
// window is that size) and answers BARCODE_OK, or an error code and leaves it empty.
using BARCODEENTRY = LONG(WINAPI*)(BARCODERECORD* record, METAFILEPICT* picture);

// The libraries' families: which entry of which library.
enum class BarcodeFamily { Code39, Upc, Ean, TwoOfFive, Codabar, Code93, Code128, Pdf417, Postnet };

// The work of every library's entry, kept in the layer (which links libzint).
LONG PlatformRenderBarcode(BarcodeFamily family, BARCODERECORD* record, METAFILEPICT* picture);
