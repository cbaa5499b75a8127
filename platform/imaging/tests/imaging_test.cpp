// The image library: decoding from memory with the format taken from the content, the
// refusal of damaged and oversized pictures, and drawing onto the layer's contexts.
#include "platform/imaging.h"
#include "platform/testing/case_name.h"
#include "platform/testing/pictures.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <string>

namespace {

using testpictures::Encode;
using testpictures::PngDeclaring;

// A picture with a distinct colour in each quarter, so that stretching can be checked.
QImage Quarters(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // Integer halves decide the quarters: at 37 x 21 the left ones are 18 columns wide and the
    // right ones 19, the upper ones 10 rows high and the lower ones 11. Red and blue lie above,
    // green and yellow below.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           x < w / 2 ? (y < h / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                     : (y < h / 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 0)));
    return image;
}

struct BadCase {
    std::string name;
    QByteArray bytes;
    LONG expected;
};
PRINT_CASE_BY_NAME(BadCase)

std::vector<BadCase> BadCases() {
    QByteArray png = Encode(Quarters(64, 64), "PNG");
    QByteArray jpeg = Encode(Quarters(64, 64), "JPEG", 90);
    QByteArray random(4096, '\0');
    // A fixed seed gives the same bytes on every run, so a failing case can be repeated.
    QRandomGenerator rng(20);
    for (char& c : random)
        c = static_cast<char>(rng.bounded(256));
    random[0] = 'Q'; // not the start of any known signature
    // The cases stop at different steps of ImgDecodeMemory. The halved JPEG has lost its end
    // marker and fails JpegComplete. 40000 x 1 is only 40,000 pixels, so the side limit alone
    // refuses it, while 60000 x 60000 breaks both limits. The broken SVG starts with '<' and holds
    // "<svg", so it reaches DecodeSvg and fails on loading.
    return {
        {"Empty", QByteArray(), IMG_E_INVALIDARG},
        {"TruncatedPng", png.left(png.size() / 2), IMG_E_UNREADABLE},
        {"TruncatedJpeg", jpeg.left(jpeg.size() / 2), IMG_E_UNREADABLE},
        {"RandomBytes", random, IMG_E_UNREADABLE},
        {"UnsupportedFormat", QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n"),
         IMG_E_UNREADABLE},
        {"BombOf60000Squared", PngDeclaring(60000, 60000), IMG_E_TOOLARGE},
        {"SideBeyondTheLimit", PngDeclaring(40000, 1), IMG_E_TOOLARGE},
        {"BrokenSvg", QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10'><rect"),
         IMG_E_UNREADABLE},
        {"SvgBeyondTheLimit",
         QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='40000' height='40000'/>"),
         IMG_E_TOOLARGE},
    };
}

class ImagingBadBytes : public ::testing::TestWithParam<BadCase> {};

TEST_P(ImagingBadBytes, AreRefusedWithoutAPicture) {
    // The table of pictures is shared by the whole process, so the count is compared with its
    // earlier value and not with 0.
    SIZE_T before = ImgLiveCount();
    const BadCase& c = GetParam();
    // An empty QByteArray still gives a non-null constData(), so null is passed by hand for the
    // case without bytes.
    EXPECT_EQ(ImgDecodeMemory(c.bytes.isEmpty() ? nullptr : c.bytes.constData(),
                              static_cast<SIZE_T>(c.bytes.size())),
              c.expected);
    EXPECT_EQ(ImgLiveCount(), before);
}

// Googletest takes letters, digits and underscores in these names and wants them unique within the
// suite, which limits what a new case may be called.
INSTANTIATE_TEST_SUITE_P(Cases, ImagingBadBytes, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return info.param.name; });

struct FormatCase {
    std::string name;
    // The name goes to the encoder only; ImgDecodeMemory gets bare bytes and has to recognise the
    // format by itself.
    const char* format;
};
PRINT_CASE_BY_NAME(FormatCase)

class ImagingFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImagingFormats, DecodeFromContentWithTheirSize) {
    // Two different sides make a swap of width and height show up.
    QByteArray bytes = Encode(Quarters(37, 21), GetParam().format);
    ASSERT_FALSE(bytes.isEmpty());
    LONG picture = ImgDecodeMemory(bytes.constData(), static_cast<SIZE_T>(bytes.size()));
    ASSERT_GE(picture, 0);
    // The -7 proves that ImgGetSize really writes the 0 expected below.
    LONG w = 0, h = 0, reserved = -7;
    EXPECT_TRUE(ImgGetSize(picture, &w, &h, &reserved));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 21);
    EXPECT_EQ(reserved, 0);
    EXPECT_TRUE(ImgRelease(picture));
}

INSTANTIATE_TEST_SUITE_P(Cases, ImagingFormats,
                         ::testing::Values(FormatCase{"Png", "PNG"}, FormatCase{"Jpeg", "JPEG"},
                                           FormatCase{"Bmp", "BMP"}, FormatCase{"Ppm", "PPM"},
                                           FormatCase{"Tiff", "TIFF"}),
                         [](const auto& info) { return info.param.name; });

TEST(Imaging, TheBytesMayGoOnceDecodedAndHandlesAreNeverReused) {
    QByteArray bytes = Encode(Quarters(8, 8), "PNG");
    LONG first = ImgDecodeMemory(bytes.constData(), static_cast<SIZE_T>(bytes.size()));
    bytes.fill('\0'); // the picture keeps its own pixels
    ASSERT_GE(first, 0);
    EXPECT_TRUE(ImgRelease(first));
    EXPECT_FALSE(ImgRelease(first));
    // Values other than 0 show that a refused handle still gets its sizes overwritten with 0.
    LONG w = 5, h = 5;
    EXPECT_FALSE(ImgGetSize(first, &w, &h, nullptr));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    QByteArray again = Encode(Quarters(8, 8), "PNG");
    LONG second = ImgDecodeMemory(again.constData(), static_cast<SIZE_T>(again.size()));
    EXPECT_NE(second, first);
    EXPECT_FALSE(ImgDrawStretched(first, nullptr, 0, 0, 1, 1));
    // Add counts handles up from 0, so no picture can have a negative one.
    EXPECT_FALSE(ImgRelease(-1));
    ImgRelease(second);
}

// A memory context over a 32-bit bitmap of the layer, filled white.
struct LayerDC {
    LayerDC(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateBitmap(w, h, 1, 32, nullptr);
        // The bitmap that was selected before is kept, because the destructor has to put it back.
        old = SelectObject(dc, bmp);
        RECT all{0, 0, w, h};
        // White is none of the four quarter colours, so a white pixel later means that nothing was
        // drawn there.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~LayerDC() {
        // The order matters: GDI does not delete a bitmap that is still selected into a context,
        // so it is swapped out first.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    // GetPixel takes logical coordinates, so these are pixels only while the context is in
    // MM_TEXT.
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
};

// Quarters() drawn stretched into the rectangle at (10, 20) of 40 x 60 pixels.
void ExpectQuartersIn10_20_40x60(const LayerDC& layer) {
    // The rectangle covers columns 10 to 49 and rows 20 to 79, and the quarters meet at column 30
    // and row 50. Column 9 is just outside. The coloured samples lie two pixels in from the outer
    // edges, far from the middle, where smooth scaling mixes neighbouring colours.
    EXPECT_EQ(layer.At(9, 25), RGB(255, 255, 255));
    EXPECT_EQ(layer.At(12, 22), RGB(255, 0, 0));
    EXPECT_EQ(layer.At(47, 22), RGB(0, 0, 255));
    EXPECT_EQ(layer.At(12, 77), RGB(0, 255, 0));
    EXPECT_EQ(layer.At(47, 77), RGB(255, 255, 0));
}

TEST(Imaging, DrawsStretchedInDevicePixelsWhateverTheMapping) {
    QByteArray bytes = Encode(Quarters(4, 4), "PNG");
    LONG picture = ImgDecodeMemory(bytes.constData(), static_cast<SIZE_T>(bytes.size()));
    ASSERT_GE(picture, 0);
    LayerDC layer(100, 100);
    // Twips mapping: the rectangle is still device pixels.
    SetMapMode(layer.dc, MM_ANISOTROPIC);
    // 1440 units on 96 pixels make 15 units a pixel. Were the rectangle taken as logical units,
    // its width of 40 would shrink to under 3 pixels and the samples would miss it.
    SetWindowExtEx(layer.dc, 1440, 1440, nullptr);
    SetViewportExtEx(layer.dc, 96, 96, nullptr);
    ASSERT_TRUE(ImgDrawStretched(picture, layer.dc, 10, 20, 40, 60));
    SetMapMode(layer.dc, MM_TEXT); // read back in pixels
    ExpectQuartersIn10_20_40x60(layer);
    // Column 50 and row 80 are the first ones beyond the right and lower edges, so a rectangle one
    // pixel too large fails here.
    EXPECT_EQ(layer.At(50, 79), RGB(255, 255, 255));
    EXPECT_EQ(layer.At(49, 80), RGB(255, 255, 255));
    ImgRelease(picture);
}

TEST(Imaging, AnSvgDrawingHasItsOwnSizeAndIsDrawnAtThePlacedOne) {
    // The quarters of Quarters() as a drawing of 4 x 4 pixels.
    const QByteArray svg =
        "\xEF\xBB\xBF<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg' width='4' "
        "height='4'><rect x='0' y='0' width='2' height='2' fill='#ff0000'/><rect x='2' y='0' "
        "width='2' height='2' fill='#0000ff'/><rect x='0' y='2' width='2' height='2' "
        "fill='#00ff00'/><rect x='2' y='2' width='2' height='2' fill='#ffff00'/></svg>";
    // LooksLikeSvg has to skip the three bytes of the byte-order mark before it meets the '<' of
    // the XML declaration; the "<svg" itself comes only after that.
    LONG picture = ImgDecodeMemory(svg.constData(), static_cast<SIZE_T>(svg.size()));
    ASSERT_GE(picture, 0);
    LONG w = 0, h = 0;
    EXPECT_TRUE(ImgGetSize(picture, &w, &h, nullptr));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    LayerDC layer(100, 100);
    ASSERT_TRUE(ImgDrawStretched(picture, layer.dc, 10, 20, 40, 60));
    ExpectQuartersIn10_20_40x60(layer);
    // Draw renders drawings with antialiasing; column 50, right beside the edge, is left unchecked
    // here.
    EXPECT_EQ(layer.At(51, 79), RGB(255, 255, 255));
    EXPECT_TRUE(ImgRelease(picture));
}

TEST(Imaging, DrawingKeepsToTheContextsClip) {
    QByteArray bytes = Encode(Quarters(2, 2), "PNG");
    LONG picture = ImgDecodeMemory(bytes.constData(), static_cast<SIZE_T>(bytes.size()));
    LayerDC layer(40, 40);
    // The right edge of a region is exclusive, so columns 0 to 19 stay open for drawing.
    HRGN clip = CreateRectRgn(0, 0, 20, 40);
    SelectClipRgn(layer.dc, clip);
    // SelectClipRgn works with a copy of the region, so the original may go at once.
    DeleteObject(clip);
    ImgDrawStretched(picture, layer.dc, 0, 0, 40, 40);
    EXPECT_EQ(layer.At(5, 5), RGB(255, 0, 0));
    // Without the clip this pixel would be blue, as it lies in the upper right quarter of the
    // stretched picture.
    EXPECT_EQ(layer.At(30, 5), RGB(255, 255, 255));
    ImgRelease(picture);
}

TEST(Imaging, APictureFromABitmapOutlivesTheBitmap) {
    HBITMAP bmp = CreateBitmap(6, 3, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    // Right and bottom edges are exclusive: the left rectangle covers columns 0 to 2, leaving 3 to
    // 5 white.
    RECT all{0, 0, 6, 3}, left{0, 0, 3, 3};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH teal = CreateSolidBrush(RGB(0, 128, 128));
    FillRect(dc, &left, teal);
    DeleteObject(teal);
    // The bitmap leaves the context here so that the DeleteObject further down can free it.
    SelectObject(dc, old);
    DeleteDC(dc);
    LONG picture = ImgFromBitmap(bmp, 0);
    DeleteObject(bmp);
    ASSERT_GE(picture, 0);
    LONG w = 0, h = 0;
    ImgGetSize(picture, &w, &h, nullptr);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 3);
    LayerDC target(6, 3);
    // The target has the picture's own size, so Draw turns smoothing off and the colours can be
    // compared exactly.
    ImgDrawStretched(picture, target.dc, 0, 0, 6, 3);
    EXPECT_EQ(target.At(1, 1), RGB(0, 128, 128));
    EXPECT_EQ(target.At(4, 1), RGB(255, 255, 255));
    EXPECT_EQ(ImgFromBitmap(nullptr, 0), IMG_E_INVALIDARG);
    ImgRelease(picture);
}

TEST(Imaging, APrintedPictureGoesIntoThePdf) {
    // The folder and the PDF in it are removed when this object goes out of scope.
    QTemporaryDir dir;
    std::u16string out = dir.filePath("picture.pdf").toStdU16String();
    QByteArray bytes = Encode(Quarters(30, 20), "PNG");
    LONG picture = ImgDecodeMemory(bytes.constData(), static_cast<SIZE_T>(bytes.size()));
    HDC pdc = CreateDCW(u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, nullptr, nullptr);
    ASSERT_TRUE(pdc);
    DOCINFOW di{sizeof di, u"picture", out.c_str(), nullptr, 0};
    ASSERT_GT(StartDocW(pdc, &di), 0);
    ASSERT_GT(StartPage(pdc), 0);
    EXPECT_TRUE(ImgPrintStretched(picture, pdc, 100, 100, 600, 400));
    // The page has to end before the document, and the PDF is read only after EndDoc has finished
    // it.
    ASSERT_GT(EndPage(pdc), 0);
    ASSERT_GT(EndDoc(pdc), 0);
    DeleteDC(pdc);
    ImgRelease(picture);
    QProcess list;
    // pdfimages is an external tool that must be on the path; if it cannot start, the wait below
    // returns false and the test fails.
    list.start("pdfimages", {"-list", dir.filePath("picture.pdf")});
    ASSERT_TRUE(list.waitForFinished(20000));
    QString text = QString::fromUtf8(list.readAllStandardOutput());
    // The listing gives the width and height of each embedded image. 30 and 20 are the source's
    // own pixels, not the 600 x 400 it was placed at, so the picture went in without being
    // resampled.
    EXPECT_TRUE(text.contains(QRegularExpression("\\s30\\s+20\\s"))) << text.toStdString();
}

} // namespace
