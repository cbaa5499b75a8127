// Drawing of the GDI family, read back from the backing images.
#include "user_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace usertest;

namespace {

// Pixels of the backing image are 0xRRGGBB.
constexpr DWORD Rgb(int r, int g, int b) {
    // Red is in the high byte here, while a COLORREF from RGB() has it in the low byte: Rgb(200,
    // 30, 40) is 0xC81E28 and RGB(200, 30, 40) is 0x281EC8. Brushes and pens take RGB(), expected
    // pixels take Rgb().
    return DWORD(r << 16 | g << 8 | b);
}

// Each test gets its own 300 by 200 window and a context on it, so mapping modes, clips and
// selected objects don't carry over to the next test. Tests draw through dc and check the result
// through Pixel() or Image(), which read the window's image instead of asking the context.
class GdiDraw : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        // A hook set by an earlier test would otherwise still be there when this window gets its
        // messages.
        Hooks().clear();
        // A popup without border or caption has its client area at the window's corner, so context
        // coordinates in MM_TEXT are also image coordinates.
        hwnd = CreateWindowExW(0, RecordingClass(), u"draw", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
        Pump();
        dc = GetDC(hwnd);
    }
    void TearDown() override {
        // The context belongs to the window, so it is given back while the window still exists.
        ReleaseDC(hwnd, dc);
        DestroyWindow(hwnd);
    }
    // Takes device pixels, row 0 at the top, whatever mapping mode dc has. Rows follow each other
    // without padding: in an image 300 wide, (10, 2) is element 610. The top byte is masked off,
    // as it is no part of the colour. Coordinates are not checked against the size.
    DWORD Pixel(int x, int y) {
        int w = 0, h = 0;
        DWORD* px = nullptr;
        EXPECT_TRUE(GetWindowImagePixels(hwnd, &w, &h, &px));
        return px[y * w + x] & 0xFFFFFF;
    }
    // Returns a copy, so a snapshot taken before some drawing stays as it was and can be compared
    // with a later one. Clearing the top byte makes the comparison one of colours alone.
    std::vector<DWORD> Image() {
        int w = 0, h = 0;
        DWORD* px = nullptr;
        GetWindowImagePixels(hwnd, &w, &h, &px);
        std::vector<DWORD> out(px, px + w * h);
        for (DWORD& p : out)
            p &= 0xFFFFFF;
        return out;
    }
    HWND hwnd = nullptr;
    HDC dc = nullptr;
};

TEST_F(GdiDraw, TwipsLineHasTheDpiLength) {
    RECT all{0, 0, 300, 200};
    // The row is counted by its black pixels further down, so everything but the line has to be
    // white.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    // Saves the mapping mode and extents, which RestoreDC puts back before the second half of the
    // test.
    SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    // 1440 logical units, the twips of an inch, span dpi pixels. At 96 dpi x = 1440 maps to 96 and
    // y = 150 to 10. Both extents are positive, so y runs downwards here.
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, dpi, GetDeviceCaps(dc, LOGPIXELSY), nullptr);
    MoveToEx(dc, 0, 150, nullptr);
    LineTo(dc, 1440, 150);
    POINT p{1440, 150};
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, dpi);
    RestoreDC(dc, -1);
    // The device row of logical y 150, worked out by hand because Pixel() takes device
    // coordinates.
    int y = 150 * GetDeviceCaps(dc, LOGPIXELSY) / 1440;
    int length = 0;
    for (int x = 0; x < 300; ++x)
        if (Pixel(x, y) == 0) ++length;
    EXPECT_EQ(length, dpi); // the last pixel of a line is not drawn
    // MM_TWIPS runs y upwards.
    SetMapMode(dc, MM_TWIPS);
    // One inch right and one inch down: with y running upwards, a negative logical y gives a
    // positive device y. Whole inches convert without a remainder, so the way back through DPtoLP
    // has to be exact.
    POINT q{1440, -1440};
    LPtoDP(dc, &q, 1);
    EXPECT_EQ(q.x, dpi);
    EXPECT_EQ(q.y, dpi);
    DPtoLP(dc, &q, 1);
    EXPECT_EQ(q.x, 1440);
    EXPECT_EQ(q.y, -1440);
    SetMapMode(dc, MM_TEXT);
}

TEST_F(GdiDraw, XorTwiceRestoresTheImage) {
    RECT all{0, 0, 300, 200};
    HBRUSH red = CreateSolidBrush(RGB(200, 30, 40));
    FillRect(dc, &all, red);
    TextOutW(dc, 10, 10, u"Hello", 5);
    // The snapshot includes text, so its edge pixels must come back too and not just the flat red.
    std::vector<DWORD> before = Image();
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(10, 200, 99));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Drawing the same shapes again cancels them, since (d ^ p) ^ p is d. This holds where the
    // line crosses the rectangle as well, because both passes touch a pixel equally often.
    // Rectangle also fills its inside with the current brush in this mode.
    SetROP2(dc, R2_XORPEN);
    for (int pass = 0; pass < 2; ++pass) {
        MoveToEx(dc, 5, 5, nullptr);
        LineTo(dc, 250, 150);
        Rectangle(dc, 20, 20, 120, 90);
    }
    // R2_NOT inverts the destination and ignores the pen's colour, so two passes again cancel.
    SetROP2(dc, R2_NOT);
    for (int pass = 0; pass < 2; ++pass) {
        MoveToEx(dc, 0, 100, nullptr);
        LineTo(dc, 300, 100);
    }
    SetROP2(dc, R2_COPYPEN);
    EXPECT_EQ(Image(), before);
    PatBlt(dc, 30, 30, 50, 50, DSTINVERT);
    // Each channel of the red background is inverted: 255 - 200 = 55, 255 - 30 = 225, 255 - 40 =
    // 215.
    EXPECT_EQ(Pixel(40, 40), Rgb(55, 225, 215));
    // Undoes the inversion, which the comparison with the snapshot at the end depends on.
    PatBlt(dc, 30, 30, 50, 50, DSTINVERT);
    // SRCINVERT of a memory bitmap, twice.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 40, 40);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    RECT r{0, 0, 40, 40};
    HBRUSH blue = CreateSolidBrush(RGB(0, 80, 255));
    FillRect(mem, &r, blue);
    BitBlt(dc, 100, 100, 40, 40, mem, 0, 0, SRCINVERT);
    // The source (0, 80, 255) is combined with the background bit by bit: 200 ^ 0 = 200, 30 ^ 80 =
    // 78, 40 ^ 255 = 215.
    EXPECT_EQ(Pixel(110, 110), Rgb(200, 30 ^ 80, 40 ^ 255));
    BitBlt(dc, 100, 100, 40, 40, mem, 0, 0, SRCINVERT);
    EXPECT_EQ(Image(), before);
    // GDI objects are deleted only after they are selected out of their context, so the old bitmap
    // goes back first, and likewise the old pen below.
    SelectObject(mem, oldBmp);
    DeleteDC(mem);
    DeleteObject(bmp);
    DeleteObject(blue);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    DeleteObject(red);
}

TEST_F(GdiDraw, RegionFillsMixByTheDrawingModeAndRectangleFillsCopy) {
    // Destination (0, 80, 255) under the brush (200, 30, 40).
    const struct {
        const char* name;
        int rop2;
        // Worked out per channel from the two colours above. For green, brush 30 and destination
        // 80: mask is 30 & 80 = 16, merge is 30 | 80 = 94, xor is 78, and not is 255 - 80 = 175
        // whatever the brush.
        DWORD expected;
    } cases[] = {
        {"copy", R2_COPYPEN, Rgb(200, 30, 40)},    {"mask", R2_MASKPEN, Rgb(0, 16, 40)},
        {"merge", R2_MERGEPEN, Rgb(200, 94, 255)}, {"xor", R2_XORPEN, Rgb(200, 78, 215)},
        {"nop", R2_NOP, Rgb(0, 80, 255)},          {"not", R2_NOT, Rgb(255, 175, 0)},
    };
    RECT all{0, 0, 300, 200};
    HBRUSH blue = CreateSolidBrush(RGB(0, 80, 255));
    HBRUSH red = CreateSolidBrush(RGB(200, 30, 40));
    HRGN region = CreateRectRgn(10, 10, 60, 40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lays a fresh blue ground for each case, so that no result builds on the one before.
        SetROP2(dc, R2_COPYPEN);
        FillRect(dc, &all, blue);
        SetROP2(dc, c.rop2);
        ASSERT_TRUE(FillRgn(dc, region, red));
        EXPECT_EQ(Pixel(20, 20), c.expected);
        EXPECT_EQ(Pixel(70, 20), Rgb(0, 80, 255)); // outside the region
        // A rectangle fill always copies its brush.
        RECT cell{100, 100, 120, 120};
        // Drawn while the case's mode is still set, over blue that the region did not touch.
        // Mixing instead of copying would show up here in every case but "copy".
        FillRect(dc, &cell, red);
        EXPECT_EQ(Pixel(110, 110), Rgb(200, 30, 40));
    }
    // A hatch of a two-colour pattern masked onto the destination: its white pixels leave
    // what is beneath (the text of a selected cell stays readable), its coloured ones tint.
    SetROP2(dc, R2_COPYPEN);
    FillRect(dc, &all, blue);
    // One bit per pixel, each row padded to a WORD, with the eight pixels in its low byte. On a
    // colour context, 0 bits take the text colour and 1 bits the background colour, so row 0 is
    // green and the other seven are white.
    const WORD rows[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH hatch = CreatePatternBrush(pattern);
    SetTextColor(dc, RGB(0, 255, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    SetROP2(dc, R2_MASKPEN);
    ASSERT_TRUE(FillRgn(dc, region, hatch));
    SetROP2(dc, R2_COPYPEN);
    // The pattern is aligned to the context's origin, not to the region's corner: 16 % 8 is row 0,
    // 17 % 8 is row 1. Green masked onto the blue gives (0 & 0, 255 & 80, 0 & 255) = (0, 80, 0).
    EXPECT_EQ(Pixel(20, 16), Rgb(0, 80, 0));   // a pattern row of text colour
    EXPECT_EQ(Pixel(20, 17), Rgb(0, 80, 255)); // a white row: the destination
    DeleteObject(hatch);
    DeleteObject(pattern);
    DeleteObject(region);
    DeleteObject(red);
    DeleteObject(blue);
}

TEST_F(GdiDraw, ClippingAndRegions) {
    RECT all{0, 0, 300, 200};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HRGN a = CreateRectRgn(0, 0, 50, 50);
    HRGN b = CreateRectRgn(25, 25, 75, 75);
    // CombineRgn writes into an existing region, so an empty one is made to receive the results.
    HRGN c = CreateRectRgn(0, 0, 0, 0);
    // The overlap is the single rectangle 25..50, while the union below is two offset squares that
    // no one rectangle can describe.
    EXPECT_EQ(CombineRgn(c, a, b, RGN_AND), SIMPLEREGION);
    EXPECT_EQ(CombineRgn(c, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(c, 60, 60));
    // Inside the union's bounding box but in neither square, so a test against the box alone would
    // fail here.
    EXPECT_FALSE(PtInRegion(c, 60, 10));
    SelectClipRgn(dc, c);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    // The clip box is the bounding rectangle of the clip, 0..75, even though the clip itself is
    // not a rectangle.
    EXPECT_EQ(box.right, 75);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(Pixel(10, 10), 0u);
    EXPECT_EQ(Pixel(60, 10), 0xFFFFFFu);
    // A null region removes the clip. Without this, IntersectClipRect would cut into the old
    // union, which doesn't reach 100, and leave nothing to draw on.
    SelectClipRgn(dc, nullptr);
    IntersectClipRect(dc, 100, 100, 110, 110);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(Pixel(105, 105), 0u);
    EXPECT_EQ(Pixel(111, 105), 0xFFFFFFu);
    SelectClipRgn(dc, nullptr);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    // The frame lies inside the region. Right and bottom edges are exclusive, so for 25..75 the
    // last framed pixel is 74, and (30, 30) is past the one-pixel border.
    FrameRgn(dc, b, green, 1, 1);
    EXPECT_EQ(Pixel(25, 25), Rgb(0, 255, 0));
    EXPECT_EQ(Pixel(74, 74), Rgb(0, 255, 0));
    EXPECT_EQ(Pixel(30, 30), 0xFFFFFFu);
    for (HGDIOBJ o : {HGDIOBJ(a), HGDIOBJ(b), HGDIOBJ(c), HGDIOBJ(green)})
        DeleteObject(o);
}

TEST_F(GdiDraw, OwnDcKeepsItsStateAndPaintingIsClippedToTheUpdate) {
    SetMapMode(dc, MM_TWIPS);
    HDC again = GetDC(hwnd);
    EXPECT_EQ(again, dc);
    EXPECT_EQ(GetMapMode(again), MM_TWIPS);
    SetMapMode(dc, MM_TEXT);
    RECT all{0, 0, 300, 200};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The handler tries to paint the whole window black, so only the clip set up by BeginPaint can
    // keep the rest white.
    Hooks()[WM_PAINT] = [](HWND w, WPARAM, LPARAM) {
        PAINTSTRUCT ps;
        HDC pdc = BeginPaint(w, &ps);
        RECT everything{0, 0, 300, 200};
        FillRect(pdc, &everything, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(w, &ps);
        return LRESULT(0);
    };
    RECT part{10, 10, 20, 20};
    InvalidateRect(hwnd, &part, FALSE);
    RECT upd;
    EXPECT_TRUE(GetUpdateRect(hwnd, &upd, FALSE));
    // Sends WM_PAINT at once if there is an update region, so the results can be checked without
    // pumping messages. BeginPaint validates the region, which is why the second GetUpdateRect
    // finds none.
    UpdateWindow(hwnd);
    EXPECT_FALSE(GetUpdateRect(hwnd, &upd, FALSE));
    EXPECT_EQ(Pixel(15, 15), 0u);
    EXPECT_EQ(Pixel(25, 25), 0xFFFFFFu);
}

TEST_F(GdiDraw, FontsResolveToMetricCompatibleFaces) {
    struct Case {
        const char16_t* face;
        const char16_t* expected;
    };
    for (Case c :
         {Case{u"Arial", u"Liberation Sans"}, Case{u"Times New Roman", u"Liberation Serif"},
          Case{u"Courier New", u"Liberation Mono"}}) {
        // A negative height asks for the character height, not the cell height. The cell also
        // includes the internal leading, so tmHeight - tmInternalLeading must give back 20.
        HFONT f =
            CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, c.face);
        HGDIOBJ old = SelectObject(dc, f);
        WCHAR face[64] = {};
        GetTextFaceW(dc, 64, face);
        EXPECT_EQ(std::u16string(face), std::u16string(c.expected));
        TEXTMETRICW tm;
        ASSERT_TRUE(GetTextMetricsW(dc, &tm));
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
        SelectObject(dc, old);
        DeleteObject(f);
    }
    int found = 0;
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    std::u16string name = u"Liberation Sans";
    // Copies no terminator; the zero-initialised lf supplies it.
    std::copy(name.begin(), name.end(), lf.lfFaceName);
    EnumFontFamiliesExW(
        dc, &lf,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD type, LPARAM p) -> int {
            EXPECT_EQ(type, DWORD(TRUETYPE_FONTTYPE));
            // The lambda captures nothing, as a plain callback must, so the counter's address
            // travels in the LPARAM. Returning 1 continues the enumeration, so a family reported
            // twice would be counted twice.
            ++*reinterpret_cast<int*>(p);
            return 1;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    EXPECT_EQ(found, 1);
}

TEST_F(GdiDraw, FitCountsAgreeWithTheReportedWidths) {
    HFONT f = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
    SelectObject(dc, f);
    for (int mode : {MM_TEXT, MM_TWIPS}) {
        SetMapMode(dc, mode);
        const std::u16string text = u"Quick brown fox jumps";
        int n = static_cast<int>(text.size());
        // Entry i will hold the width of the first i + 1 characters, not that of character i
        // alone.
        std::vector<INT> dx(n);
        SIZE all{};
        ASSERT_TRUE(GetTextExtentExPointW(dc, text.data(), n, 0, nullptr, dx.data(), &all));
        EXPECT_EQ(dx.back(), all.cx);
        // Limits on and around the boundaries: dx[0] fits exactly one character and dx[0] - 1
        // none. The list is built once, from the widths of the first measurement.
        for (int limit : {0, dx[0], dx[0] - 1, dx[5], dx[5] + 1, all.cx, all.cx + 100}) {
            INT fit = -1;
            SIZE s{};
            GetTextExtentExPointW(dc, text.data(), n, limit, &fit, dx.data(), &s);
            int expected = 0;
            // A character fits when its right edge is at or before the limit, so an equal width
            // still counts.
            while (expected < n && dx[expected] <= limit)
                ++expected;
            EXPECT_EQ(fit, expected) << "limit " << limit;
        }
        SIZE one{};
        GetTextExtentPoint32W(dc, text.data(), 5, &one);
        EXPECT_EQ(one.cx, dx[4]);
        INT widths[1];
        GetCharWidth32W(dc, 'Q', 'Q', widths);
        // In twips the two widths may be rounded differently, so a difference of 15 is let
        // through, one pixel at 96 dpi. In MM_TEXT they must be equal.
        EXPECT_NEAR(widths[0], dx[0], mode == MM_TEXT ? 0 : 15);
    }
    SetMapMode(dc, MM_TEXT);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST_F(GdiDraw, DrawTextCalcRectBreaksWords) {
    RECT r{0, 0, 60, 0};
    // DT_CALCRECT draws nothing: it writes the needed size into r and returns the height. The text
    // is too wide for 60 pixels, so it must wrap, and the height is a whole number of lines
    // because no external leading is asked for.
    int h = DrawTextW(dc, u"one two three four", -1, &r, DT_CALCRECT | DT_WORDBREAK);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    EXPECT_GT(h, tm.tmHeight);
    EXPECT_EQ(h % tm.tmHeight, 0);
    EXPECT_LE(r.right, 60);
    RECT single{0, 0, 1000, 0};
    EXPECT_EQ(DrawTextW(dc, u"one two", -1, &single, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
}

TEST_F(GdiDraw, MetafilePlayedTwiceDrawsTheSamePixels) {
    // Without a file name the recording stays in memory, and without a bounds rectangle the frame
    // is taken from what is drawn.
    HDC rec = CreateEnhMetaFileW(dc, nullptr, nullptr, nullptr);
    ASSERT_TRUE(rec);
    HBRUSH b = CreateSolidBrush(RGB(10, 120, 230));
    SelectObject(rec, b);
    Rectangle(rec, 0, 0, 50, 40);
    MoveToEx(rec, 0, 0, nullptr);
    LineTo(rec, 50, 40);
    // Ends the recording context and hands over the metafile, which the test must delete itself.
    HENHMETAFILE mf = CloseEnhMetaFile(rec);
    ASSERT_TRUE(mf);
    RECT all{0, 0, 300, 200};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT target{0, 0, 100, 80};
    ASSERT_TRUE(PlayEnhMetaFile(dc, mf, &target));
    std::vector<DWORD> first = Image();
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_TRUE(PlayEnhMetaFile(dc, mf, &target));
    EXPECT_EQ(Image(), first);
    // Recorded 50 by 40 and played into 100 by 80, so (60, 20) shows recorded point (30, 10):
    // inside the rectangle and clear of the diagonal, which is at y = 24 there. Unscaled, x = 60
    // would be white.
    EXPECT_EQ(Pixel(60, 20), Rgb(10, 120, 230)); // scaled to twice the size
    DeleteEnhMetaFile(mf);
    DeleteObject(b);
}

// One upright A4 copy.
DEVMODEW A4Mode() {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    // Names the members that count, so a caller who fills in others, such as a paper width, has to
    // add their flags.
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_A4;
    dm.dmCopies = 1;
    return dm;
}

TEST(GdiPrint, TwoPagesComeOutAsATwoPagePdf) {
    QTemporaryDir dir;
    std::u16string out = dir.filePath("out.pdf").toStdU16String();
    DEVMODEW dm = A4Mode();
    HDC pdc = CreateDCW(u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, nullptr, &dm);
    ASSERT_TRUE(pdc);
    int dpi = GetDeviceCaps(pdc, LOGPIXELSX);
    EXPECT_GT(dpi, 96);
    // 210 mm is the width of A4. At 600 dpi that is about 4961 pixels, with 12 allowed either way,
    // a fiftieth of an inch.
    EXPECT_NEAR(GetDeviceCaps(pdc, PHYSICALWIDTH), 210.0 / 25.4 * dpi, dpi / 50);
    DOCINFOW di{sizeof di, u"doc", out.c_str(), nullptr, 0};
    ASSERT_GT(StartDocW(pdc, &di), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(pdc), 0);
        SetMapMode(pdc, MM_TWIPS);
        // MM_TWIPS runs y upwards from the top of the page, so positions on the sheet have
        // negative y.
        TextOutW(pdc, 1440, -1440, u"Page", 4);
        Rectangle(pdc, 1440, -2000, 4000, -4000);
        ASSERT_GT(EndPage(pdc), 0);
    }
    // The document has to be ended before pdfinfo reads the file.
    ASSERT_GT(EndDoc(pdc), 0);
    DeleteDC(pdc);
    QProcess info;
    // Needs the pdfinfo program on the path; without it the wait fails and the test stops there.
    info.start("pdfinfo", {dir.filePath("out.pdf")});
    ASSERT_TRUE(info.waitForFinished(20000));
    QString text = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QRegularExpression("Pages:\\s+2"))) << text.toStdString();
}

// Each page comes out on the sheet that the context had when the page started: a paper code
// of the table, a sheet given by its width and length, and another code.
TEST(GdiPrint, EachPageTakesTheSheetItStartedOn) {
    QTemporaryDir dir;
    std::u16string out = dir.filePath("sizes.pdf").toStdU16String();
    DEVMODEW dm = A4Mode();
    HDC pdc = CreateDCW(u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, nullptr, &dm);
    ASSERT_TRUE(pdc);
    DOCINFOW di{sizeof di, u"doc", out.c_str(), nullptr, 0};
    ASSERT_GT(StartDocW(pdc, &di), 0);
    DEVMODEW card = dm;
    card.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    // No paper code, so the sheet has to come from the width and length, given in tenths of a
    // millimetre.
    card.dmPaperSize = 0;
    card.dmPaperWidth = 1000; // 100 mm
    card.dmPaperLength = 1500;
    DEVMODEW letter = dm;
    // Copied from dm and not from card, so it carries no width or length that could compete with
    // the paper code.
    letter.dmPaperSize = DMPAPER_LETTER;
    for (const DEVMODEW* mode : {&dm, &card, &letter}) {
        // The sheet is changed between pages, before StartPage. Success returns the same handle,
        // so pdc stays valid for the whole document.
        ASSERT_EQ(ResetDCW(pdc, mode), pdc);
        ASSERT_GT(StartPage(pdc), 0);
        SetMapMode(pdc, MM_TWIPS);
        TextOutW(pdc, 720, -720, u"Page", 4);
        ASSERT_GT(EndPage(pdc), 0);
    }
    ASSERT_GT(EndDoc(pdc), 0);
    DeleteDC(pdc);
    QProcess info;
    // With a page range, pdfinfo prints a size line for each page, which the expression below
    // picks apart.
    info.start("pdfinfo", {"-f", "1", "-l", "3", dir.filePath("sizes.pdf")});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    QStringList sizes;
    QRegularExpression size("Page +\\d+ size: +([0-9.]+) x ([0-9.]+) pts");
    for (auto it = size.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sizes << QString("%1x%2")
                     .arg(qRound(m.captured(1).toDouble()))
                     .arg(qRound(m.captured(2).toDouble()));
    }
    // In points, 1/72 inch, rounded: A4 is 595.28 by 841.89, the 100 by 150 mm card 283.46 by
    // 425.20, and Letter exactly 612 by 792.
    EXPECT_EQ(sizes, QStringList({"595x842", "283x425", "612x792"})) << text.toStdString();
}

// A layout measured on the reference context is the layout every printer prints: the same
// font measures the same widths and metrics, in twips, on both.
TEST(GdiPrint, TextMeasuresAlikeOnPrintersAndTheReferenceContext) {
    HDC ic = PlatformCreateDefaultPrinterIC();
    HDC pdc = CreateDCW(u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, nullptr, nullptr);
    ASSERT_TRUE(ic);
    ASSERT_TRUE(pdc);
    const std::u16string text = u"The quick brown fox jumps over the lazy dog, 0123456789.";
    struct Measured {
        std::vector<int> dx;
        TEXTMETRICW metrics{};
    };
    // Sets the mapping mode on each call, so either context can be passed in any state. 1440 units
    // are an inch on both, whatever their resolution, which makes the results directly comparable.
    auto measure = [&](HDC dc, const WCHAR* face, int twips) {
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 1440, 1440, nullptr);
        SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
        HFONT font =
            CreateFontW(-twips, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        HGDIOBJ old = SelectObject(dc, font);
        Measured m;
        m.dx.resize(text.size());
        SIZE size{};
        int fit = 0;
        GetTextExtentExPointW(dc, text.c_str(), int(text.size()), 0, &fit, m.dx.data(), &size);
        GetTextMetricsW(dc, &m.metrics);
        SelectObject(dc, old);
        DeleteObject(font);
        return m;
    };
    // The sizes are 8, 10, 11.5 and 24 points, at 20 twips each. The comparisons allow no
    // tolerance, as a difference of one unit could move a line break.
    for (const WCHAR* face : {u"Liberation Serif", u"Liberation Sans", u"DejaVu Sans"})
        for (int twips : {160, 200, 230, 480}) {
            SCOPED_TRACE(::testing::Message()
                         << QString::fromUtf16(face).toStdString() << " at " << twips << " twips");
            const Measured reference = measure(ic, face, twips);
            const Measured printer = measure(pdc, face, twips);
            EXPECT_EQ(reference.dx, printer.dx);
            EXPECT_EQ(reference.metrics.tmAscent, printer.metrics.tmAscent);
            EXPECT_EQ(reference.metrics.tmHeight, printer.metrics.tmHeight);
        }
    DeleteDC(pdc);
    DeleteDC(ic);
}

TEST(GdiPrint, UnknownPrinterFailsAndTheDisplayIsAnInformationContext) {
    EXPECT_EQ(CreateDCW(u"WINSPOOL", u"No Such Printer", nullptr, nullptr), nullptr);
    HDC ic = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_TRUE(ic);
    EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSY), GetDeviceCaps(ic, LOGPIXELSX));
    SIZE s{};
    // An information context can't show output, but it still has to measure text.
    EXPECT_TRUE(GetTextExtentPoint32W(ic, u"abc", 3, &s));
    EXPECT_GT(s.cx, 0);
    EXPECT_TRUE(Rectangle(ic, 0, 0, 10, 10)); // draws nothing, fails nothing
    DeleteDC(ic);
}

} // namespace
