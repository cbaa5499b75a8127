// The symbology libraries, loaded by name as the core loads them: their pictures scan back
// to the text, follow zint's own vectors where no scanner reads them, and bad records or
// data give the interface's error codes.
#include "platform/barcode.h"
#include "platform/testing/barcode_scan.h"
#include "platform/testing/case_name.h"

#include <gtest/gtest.h>

#include <zint.h>

#include <algorithm>
#include <cstring>
#include <string>

using testing_support::DrawingSurface;

namespace {

// Answers null both when the library does not load and when it lacks the entry, so a caller
// asserts on the result before calling through it. The module handle is not freed, which keeps the
// returned pointer valid.
BARCODEENTRY Entry(const char16_t* library, const char* entry) {
    HMODULE module = LoadLibraryW(library);
    return module ? reinterpret_cast<BARCODEENTRY>(GetProcAddress(module, entry)) : nullptr;
}

// Builds a record the libraries accept as it stands. The error cases change one field of it at a
// time, so the code that comes back can be put down to that field.
BARCODERECORD Record(const std::string& text) {
    BARCODERECORD r{};
    r.textLength = static_cast<int32_t>(text.size());
    // Copies at most one byte less than the array holds. The record starts out zeroed, so the text
    // stays terminated even when it is cut.
    std::strncpy(r.text, text.c_str(), sizeof r.text - 1);
    r.narrowBarWidth = 30;
    r.barHeight = 1500;
    r.backgroundColor = 0xFFFFFF;
    r.narrowToWideRatio = 25;
    std::strcpy(r.fontName, "Arial");
    r.fontSize = 10;
    r.dpiX = r.dpiY = 600;
    r.constantTwo = 2;
    return r;
}

// Plays the picture with `pixels` device pixels to each narrow bar (30 units).
QImage Render(const METAFILEPICT& pic, int pixels, int margin = 40) {
    // Turns the picture's extents into pixels with truncating integer division. A height of 1500
    // units at 3 pixels to the narrow bar gives 1500 * 3 / 30 = 150 pixels.
    int w = pic.xExt * pixels / 30, h = pic.yExt * pixels / 30;
    DrawingSurface surface(w + 2 * margin, h + 2 * margin);
    HDC dc = surface.dc();
    int saved = SaveDC(dc);
    // The viewport extents take effect only in a scalable mapping mode, so the mode has to be set
    // before them.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, margin, margin, nullptr);
    SetViewportExtEx(dc, w, h, nullptr);
    PlayMetaFile(dc, pic.hMF);
    // Playing the metafile can leave its own mapping and objects selected in the device context.
    // The saved state is put back before the image is taken.
    RestoreDC(dc, saved);
    return surface.Image();
}

// One symbol to draw and read back. The orientation comes last and has a default, so that just the
// turned case has to give it.
struct ScanCase {
    const char* name;
    const char16_t* library;
    const char* entry;
    const char* text;
    int flags;
    const char* expected; // a line zbarimg prints
    int orientation = 0;
};
PRINT_CASE_BY_NAME(ScanCase)

class SymbologyScan : public ::testing::TestWithParam<ScanCase> {};

// Draws the text through the library's entry, renders the picture and looks for the expected text
// in what the scanner reports. The checks after the drawing use EXPECT, so a failure there still
// reaches the DeleteMetaFile at the end.
TEST_P(SymbologyScan, ThePictureScansBackToTheText) {
    const ScanCase& c = GetParam();
    BARCODEENTRY entry = Entry(c.library, c.entry);
    ASSERT_NE(entry, nullptr);
    BARCODERECORD r = Record(c.text);
    r.flags = c.flags;
    r.orientation = c.orientation;
    METAFILEPICT pic{};
    ASSERT_EQ(entry(&r, &pic), BARCODE_OK);
    EXPECT_EQ(pic.mm, MM_ANISOTROPIC);
    // Takes the longer side because an orientation can swap the two extents. The bound is the bar
    // height that Record asks for.
    EXPECT_GT(std::max(pic.xExt, pic.yExt), 1500); // the bars and the text beside them
    std::string found = testing_support::ScanImage(Render(pic, 3));
    // Looks for a part of the output, as some cases leave out the symbology's prefix. The
    // scanner's whole output is printed on a failure.
    EXPECT_NE(found.find(c.expected), std::string::npos) << found;
    DeleteMetaFile(pic.hMF);
}

// The expected texts include the check digit the library has to add. For EAN-8, 9638507 weighted
// 3, 1, 3 and so on sums to 86, so the digit is 4. UPC-A is expected as 13 digits with a leading
// 0, and UPC-E 0123456 as its expanded form 012345000065 behind another 0. The full ASCII case
// checks just the symbology, because Code 39 writes a lower case letter as a pair of characters
// that a plain reader does not join.
INSTANTIATE_TEST_SUITE_P(
    Libraries, SymbologyScan,
    ::testing::Values(
        ScanCase{"Code39", u"TALC3932.DLL", "TALCODE39", "FORM-42", 0, "CODE-39:FORM-42"},
        ScanCase{"Code39FullAscii", u"TALC3932.DLL", "TALCODE39", "form", 0x20, "CODE-39:"},
        ScanCase{"UpcA", u"TALUPC32.DLL", "TALUPC", "01234567890", 0, "0012345678905"},
        ScanCase{"UpcE", u"TALUPC32.DLL", "TALUPC", "0123456", 0, "0012345000065"},
        ScanCase{"Ean8", u"TALEAN32.DLL", "TALEAN", "9638507", 0, "EAN-8:96385074"},
        ScanCase{"Ean13", u"TALEAN32.DLL", "TALEAN", "590123412345", 0, "EAN-13:5901234123457"},
        ScanCase{"BookLan", u"TALEAN32.DLL", "TALEAN", "978030640615", 0x40, "9780306406157"},
        ScanCase{"Interleaved2of5", u"TALITF32.DLL", "TALI2OF5", "123456", 0, "I2/5:123456"},
        ScanCase{"Codabar", u"TALCBR32.DLL", "TALCODABAR", "A40156B", 0, "Codabar:A40156B"},
        ScanCase{"Code93", u"TALC9332.DLL", "TALCODE93", "CODE93", 0, "CODE-93:CODE93"},
        ScanCase{"Code128", u"TAL12832.DLL", "TALCODE128", "Form 128", 0, "CODE-128:Form 128"},
        ScanCase{"Turned", u"TAL12832.DLL", "TALCODE128", "Turned", 0, "CODE-128:Turned", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Every dark rectangle of zint's own vector output is dark in the picture, and every gap
// between two of them in a row is light.
void ExpectFollowsZintVectors(const char16_t* library, const char* entryName, int symbology,
                              const std::string& text) {
    // The ASSERT macros return from this helper alone, which is why it returns void and does all
    // of its work itself.
    BARCODEENTRY entry = Entry(library, entryName);
    ASSERT_NE(entry, nullptr);
    BARCODERECORD r = Record(text);
    METAFILEPICT pic{};
    ASSERT_EQ(entry(&r, &pic), BARCODE_OK);
    const int margin = 40, pixels = 6; // 6 pixels to a module: 3 to a zint unit
    QImage image = Render(pic, pixels, margin);
    DeleteMetaFile(pic.hMF);

    zint_symbol* s = ZBarcode_Create();
    s->symbology = symbology;
    s->show_hrt = 0;
    // Without quiet zones no blank space is counted into zint's width, so its unit 0 falls on the
    // pixel where the margin ends. With them, the samples below would be shifted sideways.
    s->output_options = BARCODE_NO_QUIET_ZONES;
    // Zint numbers its warnings below ZINT_ERROR, so an encoding with a warning is still compared
    // and an error ends the test.
    ASSERT_LT(ZBarcode_Encode_and_Buffer_Vector(
                  s, reinterpret_cast<const unsigned char*>(text.data()), int(text.size()), 0),
              ZINT_ERROR);
    // Samples the picture at a point given in zint units. Unit 10 covers pixels 30 to 32 after the
    // margin, and 10.5 * 3 truncates to 31, the middle one.
    auto dark = [&](double ux, double uy) {
        QRgb p = image.pixel(margin + int(ux * 3), margin + int(uy * 3));
        return qGray(p) < 128;
    };
    // Tells whether a point lies inside one of zint's rectangles, by walking the linked list. The
    // comparisons are strict, so a point on an edge counts as outside.
    auto inZint = [&](double ux, double uy) {
        for (zint_vector_rect* r = s->vector->rectangles; r; r = r->next)
            if (ux > r->x && ux < r->x + r->width && uy > r->y && uy < r->y + r->height)
                return true;
        return false;
    };
    // Along every bar's height, each unit of the width is dark exactly where
    // one of zint's rectangles lies.
    int rects = 0, mismatches = 0;
    // Takes one sampling row from each rectangle and compares the full width along it. This finds
    // a bar that is missing as well as a gap that is filled.
    for (zint_vector_rect* a = s->vector->rectangles; a; a = a->next, ++rects) {
        const double y = a->y + a->height / 4; // clear of the edges of shorter bars
        for (int x = 0; x < int(s->vector->width); ++x)
            mismatches += dark(x + 0.5, y) != inZint(x + 0.5, y);
    }
    EXPECT_EQ(mismatches, 0);
    // With an empty list of rectangles the loop would find no mismatch at all, so the count shows
    // that there was something to compare.
    EXPECT_GT(rects, 20);
    ZBarcode_Delete(s);
}

// Neither side is given a column count or an error correction level, so the library's choices have
// to agree with zint's defaults for the modules to line up.
TEST(SymbologyVectors, Pdf417FollowsZint) {
    ExpectFollowsZintVectors(u"TALPDF32.DLL", "TALPDFCODE", BARCODE_PDF417, "Form 2026/117");
}

// Five digits and a check digit take five bars each, and with the two frame bars that makes 32,
// above the 20 the helper asks for.
TEST(SymbologyVectors, PostnetFollowsZint) {
    ExpectFollowsZintVectors(u"TALZIP32.DLL", "TALPOSTNET", BARCODE_POSTNET, "12345");
}

struct ErrorCase {
    const char* name;
    const char16_t* library;
    const char* entry;
    const char* text;
    // Alters the record after it is filled in. Null leaves it as Record built it, for the cases
    // where the text itself is at fault.
    void (*change)(BARCODERECORD&);
    LONG expected;
};
PRINT_CASE_BY_NAME(ErrorCase)

class SymbologyError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SymbologyError, AnswersItsCodeAndNoPicture) {
    const ErrorCase& c = GetParam();
    BARCODEENTRY entry = Entry(c.library, c.entry);
    ASSERT_NE(entry, nullptr);
    BARCODERECORD r = Record(c.text);
    if (c.change) c.change(r);
    METAFILEPICT pic{};
    // A handle that is not null beforehand, so that finding null afterwards proves the library
    // cleared it. It stands for no metafile and is not to be played or deleted.
    pic.hMF = reinterpret_cast<HMETAFILE>(1);
    EXPECT_EQ(entry(&r, &pic), c.expected);
    EXPECT_EQ(pic.hMF, nullptr);
}

// The text cases leave the record's other fields valid. The wrong check digit is an 8 where
// 590123412345 calls for 7. The control character's literal is split because "\x01B" would be read
// as the single character 0x1B. The last case claims a length of 120 for a text of three
// characters.
INSTANTIATE_TEST_SUITE_P(
    Records, SymbologyError,
    ::testing::Values(
        ErrorCase{"Ean13Letters", u"TALEAN32.DLL", "TALEAN", "59012341234X", nullptr, 1},
        ErrorCase{"Ean13WrongCheckDigit", u"TALEAN32.DLL", "TALEAN", "5901234123458", nullptr, 1},
        ErrorCase{"UpcAOverLong", u"TALUPC32.DLL", "TALUPC", "12345678901234567890", nullptr, 1},
        ErrorCase{"SupplementLetters", u"TALEAN32.DLL", "TALEAN", "590123412345,1a", nullptr, 4},
        ErrorCase{"SupplementOfThree", u"TALEAN32.DLL", "TALEAN", "590123412345,123", nullptr, 5},
        ErrorCase{"EmptyText", u"TALC3932.DLL", "TALCODE39", "", nullptr, 1},
        ErrorCase{"ControlCharacters", u"TALC3932.DLL", "TALCODE39",
                  "A\x01"
                  "B",
                  nullptr, 1},
        ErrorCase{"NarrowBarZero", u"TALC3932.DLL", "TALCODE39", "A",
                  [](BARCODERECORD& r) { r.narrowBarWidth = 0; }, 6},
        ErrorCase{"ReductionBeyond90", u"TALC3932.DLL", "TALCODE39", "A",
                  [](BARCODERECORD& r) { r.barWidthReduction = 120; }, 7},
        ErrorCase{"HeightZero", u"TALC3932.DLL", "TALCODE39", "A",
                  [](BARCODERECORD& r) { r.barHeight = 0; }, 8},
        ErrorCase{"NoColour", u"TALC3932.DLL", "TALCODE39", "A",
                  [](BARCODERECORD& r) { r.barColor = 0xFF000000; }, 9},
        ErrorCase{"Orientation", u"TALC3932.DLL", "TALCODE39", "A",
                  [](BARCODERECORD& r) { r.orientation = 4; }, 10},
        ErrorCase{"Ratio", u"TALC3932.DLL", "TALCODE39", "A",
                  [](BARCODERECORD& r) { r.narrowToWideRatio = 10; }, 12},
        ErrorCase{"FontSize", u"TALC3932.DLL", "TALCODE39", "A",
                  [](BARCODERECORD& r) { r.fontSize = 0; }, 13},
        ErrorCase{"Resolution", u"TALC3932.DLL", "TALCODE39", "A",
                  [](BARCODERECORD& r) { r.dpiX = 0; }, 15},
        ErrorCase{"LengthDisagrees", u"TALC3932.DLL", "TALCODE39", "ABC",
                  [](BARCODERECORD& r) { r.textLength = 120; }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SymbologyOptions, TurningSwapsTheSidesAndPrinterDotsRoundTheBar) {
    BARCODEENTRY entry = Entry(u"TAL12832.DLL", "TALCODE128");
    ASSERT_NE(entry, nullptr);
    BARCODERECORD r = Record("12345");
    METAFILEPICT flat{}, turned{};
    ASSERT_EQ(entry(&r, &flat), BARCODE_OK);
    // The same record is used again with one field changed, so a difference between the pictures
    // comes from the orientation.
    r.orientation = 1;
    ASSERT_EQ(entry(&r, &turned), BARCODE_OK);
    EXPECT_EQ(turned.xExt, flat.yExt);
    EXPECT_EQ(turned.yExt, flat.xExt);
    // 0.30 mm at 100 dpi is 1.18 dots: one dot, 0.254 mm.
    r.orientation = 0;
    r.dpiX = r.dpiY = 100;
    r.flags = BARCODE_FLAG_PRINTER_DPI;
    METAFILEPICT dots{};
    ASSERT_EQ(entry(&r, &dots), BARCODE_OK);
    // The width follows the narrow bar, so the ratio is about 0.847. The tolerance leaves room for
    // the rounding of whole-number extents.
    EXPECT_NEAR(double(dots.xExt) / flat.xExt, 25.4 / 30, 0.01);
    for (HMETAFILE m : {flat.hMF, turned.hMF, dots.hMF})
        DeleteMetaFile(m);
}

} // namespace
