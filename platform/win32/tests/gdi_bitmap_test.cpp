// Bitmaps, brushes and block transfers, and what the layer draws over a window (caret),
// scrolling a window's image, dropped files and the wheel.
#include "user_test_support.h"

#include <gtest/gtest.h>

#include <functional>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPrinterInfo>
#include <QUrl>
#include <QWheelEvent>

using namespace usertest;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

// A memory context with a colour bitmap selected into it, released at the end of the scope. Tests
// draw through dc and read single pixels back.
struct MemoryDC {
    explicit MemoryDC(int w, int h) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        // The bitmap takes its format from the screen context. A new memory context holds a
        // one-bit bitmap, and one compatible with it would have no colours.
        bmp = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bmp);
    }
    ~MemoryDC() {
        // A bitmap can't be deleted while it is selected, so the context's first bitmap goes back
        // in before the deletion.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    void Fill(COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        // The rectangle is larger than the bitmaps used here, and drawing is clipped to the
        // bitmap, so one size covers them.
        RECT r{0, 0, 1000, 1000};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
};

TEST(GdiBitmap, DibSectionBitsAndDrawingStayInStep) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 4;
    bi.bmiHeader.biHeight = 2; // bottom-up
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib);
    ASSERT_TRUE(bits);
    auto* px = static_cast<uint32_t*>(bits);
    px[0] = 0x00FF0000; // first stored row is the bottom row: red at (0, 1)
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    EXPECT_EQ(GetPixel(dc, 0, 1), kRed);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    SetPixel(dc, 3, 0, kBlue);
    // Pixels are stored as 0x00RRGGBB, while a COLORREF is 0x00BBGGRR, so blue reads 0x000000FF
    // here. Index 4 + 3 is the fourth pixel of the second stored row. At 32 bits a row of four
    // pixels needs no padding.
    EXPECT_EQ(px[4 + 3], 0x000000FFu); // the top row is stored last
    BITMAP bm{};
    EXPECT_EQ(GetObjectW(dib, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 4);
    // The object reports the same address that the creation returned, so both lead to the bits
    // being drawn on.
    EXPECT_EQ(bm.bmBits, bits);
    EXPECT_FALSE(DeleteObject(dib)); // still selected
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(dib));
    DeleteDC(dc);
}

TEST(GdiBitmap, MonochromePatternTakesTextAndBackgroundColours) {
    // 8 x 8, one bit: the diagonal hatch of the selection (black where column = row mod 4).
    WORD rows[8];
    // Each row clears two of its eight bits, four columns apart. Row 0 clears 0x80 and 0x08, which
    // leaves 0x77, and row 1 clears 0x40 and 0x04, which leaves 0xBB. A WORD per row gives the
    // 16-bit row padding that CreateBitmap expects.
    for (int r = 0; r < 8; ++r)
        rows[r] = static_cast<WORD>(0xFF & ~((0x80 >> (r % 4)) | (0x80 >> (r % 4 + 4))));
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    MemoryDC mem(16, 16);
    SetTextColor(mem.dc, kRed); // 0 bits
    SetBkColor(mem.dc, kBlue);  // 1 bits
    HGDIOBJ old = SelectObject(mem.dc, brush);
    PatBlt(mem.dc, 0, 0, 16, 16, PATCOPY);
    EXPECT_EQ(GetPixel(mem.dc, 0, 0), kRed);
    EXPECT_EQ(GetPixel(mem.dc, 1, 0), kBlue);
    EXPECT_EQ(GetPixel(mem.dc, 1, 1), kRed);
    // The pattern repeats every 8 pixels, so (12, 8) is column 4 of row 0. That bit is clear in
    // 0x77 and takes the text colour.
    EXPECT_EQ(GetPixel(mem.dc, 12, 8), kRed);
    SelectObject(mem.dc, old);
    DeleteObject(brush);
    DeleteObject(pattern);
}

// After UnrealizeObject the pattern starts again at the context's new brush origin.
TEST(GdiBitmap, UnrealizedPatternFollowsTheNewBrushOrigin) {
    const WORD rows[2] = {0x80, 0x00}; // 2 x 2: only the top-left pixel set
    HBITMAP pattern = CreateBitmap(2, 2, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    MemoryDC mem(8, 8);
    SetTextColor(mem.dc, kRed); // 0 bits
    SetBkColor(mem.dc, kBlue);  // 1 bits
    for (int origin = 0; origin < 2; ++origin) {
        // The brush is reset while it is not selected, and the origin is set before it is selected
        // again, so the new origin applies to the fill that follows.
        EXPECT_TRUE(UnrealizeObject(brush));
        SetBrushOrgEx(mem.dc, origin, origin, nullptr);
        HGDIOBJ old = SelectObject(mem.dc, brush);
        PatBlt(mem.dc, 0, 0, 8, 8, PATCOPY);
        SelectObject(mem.dc, old);
        EXPECT_EQ(GetPixel(mem.dc, origin, origin), kBlue) << origin;
        EXPECT_EQ(GetPixel(mem.dc, origin + 1, origin), kRed) << origin;
        // With origin 1 this reads (5, 3), two tiles right and one tile down from (1, 1), so it
        // must show the tile's set pixel again.
        EXPECT_EQ(GetPixel(mem.dc, 4 + origin, 2 + origin), kBlue) << origin;
    }
    // A bitmap is not a brush, and the call is expected to refuse it just as it refuses null.
    EXPECT_FALSE(UnrealizeObject(pattern));
    EXPECT_FALSE(UnrealizeObject(nullptr));
    DeleteObject(brush);
    DeleteObject(pattern);
}

TEST(GdiBitmap, StretchBltScalesAndMirrors) {
    MemoryDC src(2, 1), dst(8, 4);
    SetPixel(src.dc, 0, 0, kRed);
    SetPixel(src.dc, 1, 0, kBlue);
    dst.Fill(RGB(255, 255, 255));
    // Each source pixel becomes a 2 x 2 block: columns 0 and 1 are red, 2 and 3 blue. Column 4
    // lies outside the target and keeps the white fill.
    StretchBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(GetPixel(dst.dc, 1, 1), kRed);
    EXPECT_EQ(GetPixel(dst.dc, 2, 0), kBlue);
    EXPECT_EQ(GetPixel(dst.dc, 4, 0), RGB(255, 255, 255));
    // A negative width runs the copy to the left, so the first source pixel, red, lands at column
    // 6 and blue at column 5.
    StretchBlt(dst.dc, 7, 0, -2, 1, src.dc, 0, 0, 2, 1, SRCCOPY); // mirrored
    EXPECT_EQ(GetPixel(dst.dc, 6, 0), kRed);
    EXPECT_EQ(GetPixel(dst.dc, 5, 0), kBlue);
}

TEST(GdiBitmap, HatchedBrushInOpaqueModeFillsTheGaps) {
    MemoryDC mem(16, 16);
    HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, kRed);
    SetBkColor(mem.dc, kBlue);
    SetBkMode(mem.dc, OPAQUE);
    RECT r{0, 0, 16, 16};
    FillRect(mem.dc, &r, hatch);
    int red = 0, blue = 0;
    for (int y = 0; y < 16; ++y) {
        // The hatch lines are horizontal, so reading down one column crosses both the lines and
        // the gaps.
        COLORREF c = GetPixel(mem.dc, 3, y);
        red += c == kRed;
        blue += c == kBlue;
    }
    EXPECT_GT(red, 0);
    // A sum of 16 means that each row is either line or background colour. A gap left unpainted
    // would show a third colour and lower the sum.
    EXPECT_EQ(red + blue, 16);
    DeleteObject(hatch);
}

TEST(GdiBitmap, DefaultPrinterInformationContextFallsBackToTheDisplay) {
    HDC ic = PlatformCreateDefaultPrinterIC();
    ASSERT_TRUE(ic);
    // The resolution and technology of a real printer are not known here, so the display values
    // are checked just when no default printer is set. The text measurement below has to work in
    // both cases.
    if (QPrinterInfo::defaultPrinterName().isEmpty()) {
        EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSX), PLATFORM_FALLBACK_IC_DPI);
        EXPECT_EQ(GetDeviceCaps(ic, TECHNOLOGY), DT_RASDISPLAY);
    }
    SetMapMode(ic, MM_TWIPS);
    SIZE s{};
    EXPECT_TRUE(GetTextExtentPoint32W(ic, u"measure", 7, &s));
    EXPECT_GT(s.cx, 0);
    DeleteDC(ic);
}

// Gives each test a visible borderless window of 100 x 60 and its context. The log and the hooks
// are shared between tests, so they are cleared first. The context is given back before its window
// is destroyed.
class UserSurface : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        Hooks().clear();
        hwnd = CreateWindowExW(0, RecordingClass(), u"surface", WS_POPUP | WS_VISIBLE, 0, 0, 100,
                               60, nullptr, nullptr, nullptr, nullptr);
        Pump();
        dc = GetDC(hwnd);
    }
    void TearDown() override {
        ReleaseDC(hwnd, dc);
        DestroyWindow(hwnd);
    }
    HWND hwnd;
    HDC dc;
};

TEST_F(UserSurface, CaretIsDrawnOverTheImageNotIntoIt) {
    RECT all{0, 0, 100, 60};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_TRUE(CreateCaret(hwnd, nullptr, 2, 10));
    SetCaretPos(20, 5);
    ShowCaret(hwnd);
    // The grab shows the window as the user sees it, caret included, while GetPixel reads the
    // window's own image. The caret covers columns 20 and 21 and rows 5 to 14, so (20, 8) lies
    // inside it and must differ between the two.
    QImage shown = WidgetFromHwnd(hwnd)->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(20, 8)), QColor(Qt::black));
    EXPECT_EQ(GetPixel(dc, 20, 8), RGB(255, 255, 255));
    POINT p;
    GetCaretPos(&p);
    EXPECT_EQ(p.x, 20);
    HideCaret(hwnd);
    shown = WidgetFromHwnd(hwnd)->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(20, 8)), QColor(Qt::white));
    EXPECT_TRUE(DestroyCaret());
}

TEST_F(UserSurface, ScrollWindowExMovesThePixelsAndInvalidatesWhatItUncovers) {
    RECT all{0, 0, 100, 60};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT dot{10, 30, 12, 32};
    FillRect(dc, &dot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Clears what is already waiting to be painted, so the update region checked at the end comes
    // from the scrolling alone.
    ValidateRect(hwnd, nullptr);
    RECT update{};
    EXPECT_EQ(ScrollWindowEx(hwnd, 0, -20, nullptr, nullptr, nullptr, &update, SW_INVALIDATE),
              SIMPLEREGION);
    // The dot's top row moves from 30 to 10. Moving 60 rows up by 20 uncovers rows 40 to 59, which
    // is the update rectangle from 40 to 60.
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0));
    EXPECT_EQ(update.top, 40);
    EXPECT_EQ(update.bottom, 60);
    RECT pending;
    EXPECT_TRUE(GetUpdateRect(hwnd, &pending, FALSE));
    EXPECT_EQ(pending.top, 40);
}

TEST_F(UserSurface, DroppedFilesArriveAsWmDropFiles) {
    std::vector<std::u16string> files;
    POINT at{};
    Hooks()[WM_DROPFILES] = [&](HWND, WPARAM wp, LPARAM) {
        auto drop = reinterpret_cast<HDROP>(wp);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            WCHAR name[512];
            DragQueryFileW(drop, i, name, 512);
            files.push_back(name);
        }
        DragQueryPoint(drop, &at);
        // This frees the drop handle, so the names and the point are read before it.
        DragFinish(drop);
        return LRESULT(0);
    };
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/form one.fo")});
    QDropEvent ignored(QPointF(5, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(WidgetFromHwnd(hwnd), &ignored);
    EXPECT_TRUE(files.empty()); // not accepted yet
    DragAcceptFiles(hwnd, TRUE);
    // A drop has to be preceded by an accepted enter event, as in a real drag. The same data
    // object serves all three events and must outlive them.
    QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(WidgetFromHwnd(hwnd), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(WidgetFromHwnd(hwnd), &drop);
    EXPECT_EQ(files, (std::vector<std::u16string>{u"/tmp/form one.fo"}));
    EXPECT_EQ(at.x, 5);
}

TEST_F(UserSurface, WheelGoesToTheFocusWindowWithItsDelta) {
    // The wheel message goes to the window with the focus, so the window needs it before the event
    // is sent.
    SetFocus(hwnd);
    QWidget* w = WidgetFromHwnd(hwnd);
    QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
    bool seen = false;
    for (const Recorded& r : Log())
        if (r.msg == WM_MOUSEWHEEL) {
            seen = true;
            // The downward turn keeps its sign: -120 is one notch towards the user. The low word
            // of the same parameter carries the Control key.
            EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(r.wParam), -120);
            EXPECT_EQ(GET_KEYSTATE_WPARAM(r.wParam), WPARAM(MK_CONTROL));
        }
    EXPECT_TRUE(seen);
}

TEST(UserCursors, SystemAndModuleCursors) {
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    EXPECT_TRUE(arrow);
    // Loading a system cursor again gives the same handle, so callers can compare cursors by
    // handle.
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
    static const char anchor = 0;
    // The address of a static object serves as the module handle. The two ids loaded from it must
    // give two distinct cursors.
    auto module = reinterpret_cast<HINSTANCE>(const_cast<char*>(&anchor));
    HCURSOR a = LoadCursorW(module, MAKEINTRESOURCEW(2001));
    HCURSOR b = LoadCursorW(module, MAKEINTRESOURCEW(2002));
    EXPECT_TRUE(a && b && a != b);
    SetCursor(a);
    EXPECT_EQ(GetCursor(), a);
}

} // namespace

namespace {

// The checkerboard of single pixels, rows padded to 16 bits.
const BYTE kChecker[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
PLATFORM_BITMAP_RESOURCE(107, (PLATFORM_BITMAP_RESOURCE_DATA{8, 8, 1, kChecker}));
// White and a grey of 192. The three colour bytes are equal in each, so the order of red and blue
// makes no difference to the mapping test.
const DWORD kTwoColours[2] = {0x00FFFFFF, 0x00C0C0C0};
PLATFORM_BITMAP_RESOURCE(8, (PLATFORM_BITMAP_RESOURCE_DATA{2, 1, 32, kTwoColours}));

TEST(UserResources, BitmapsAreFoundByModuleAndId) {
    HINSTANCE self = PlatformCurrentModule();
    ASSERT_TRUE(self);
    HBITMAP checker = LoadBitmapW(self, MAKEINTRESOURCEW(107));
    ASSERT_TRUE(checker);
    EXPECT_EQ(LoadBitmapW(self, MAKEINTRESOURCEW(999)), nullptr);
    BITMAP bm{};
    GetObjectW(checker, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 8);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, checker);
    // Row 0 (0xAA) starts with a set bit, row 1 one pixel later.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteObject(checker);

    // Each entry replaces one exact colour: white becomes (1, 2, 3) and 192 grey becomes (4, 5,
    // 6). The replacements have unequal parts, so swapped colour channels would show in the
    // checks.
    COLORMAP map[] = {{RGB(255, 255, 255), RGB(1, 2, 3)}, {RGB(192, 192, 192), RGB(4, 5, 6)}};
    HBITMAP mapped = CreateMappedBitmap(self, 8, 0, map, 2);
    ASSERT_TRUE(mapped);
    old = SelectObject(dc, mapped);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(4, 5, 6));
    SelectObject(dc, old);
    DeleteObject(mapped);
    DeleteDC(dc);
}

// Every shape draws inside its bounding rectangle (right and bottom excluded) and nothing
// outside it.
TEST(GdiShapes, ShapesStayInsideTheirRectangles) {
    struct Case {
        const char* name;
        std::function<void(HDC)> draw;
    };
    const POINT tri[] = {{10, 10}, {29, 10}, {20, 29}};
    // The shapes are given the same bounds, 10 to 30 both ways, so one inside test serves them
    // all. The triangle reaches coordinate 29 at most, because a polygon draws its corner points
    // themselves.
    std::vector<Case> cases = {
        {"Rectangle", [](HDC dc) { Rectangle(dc, 10, 10, 30, 30); }},
        {"Ellipse", [](HDC dc) { Ellipse(dc, 10, 10, 30, 30); }},
        {"RoundRect", [](HDC dc) { RoundRect(dc, 10, 10, 30, 30, 6, 6); }},
        {"Arc", [](HDC dc) { Arc(dc, 10, 10, 30, 30, 30, 20, 10, 20); }},
        {"Pie", [](HDC dc) { Pie(dc, 10, 10, 30, 30, 30, 20, 10, 20); }},
        {"Polygon", [&](HDC dc) { Polygon(dc, tri, 3); }},
        {"DrawEdge",
         [](HDC dc) {
             RECT r{10, 10, 30, 30};
             DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
         }},
        {"DrawFrameControl",
         [](HDC dc) {
             RECT r{10, 10, 30, 30};
             DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLDOWN);
         }},
        {"DrawFocusRect",
         [](HDC dc) {
             RECT r{10, 10, 30, 30};
             DrawFocusRect(dc, &r);
         }},
    };
    for (const Case& c : cases) {
        // Each shape gets a fresh white bitmap, so pixels of an earlier shape can't be counted for
        // this one.
        MemoryDC mem(40, 40);
        mem.Fill(RGB(255, 255, 255));
        HBRUSH brush = CreateSolidBrush(RGB(0, 128, 0));
        HGDIOBJ old = SelectObject(mem.dc, brush);
        c.draw(mem.dc);
        int inside = 0, outside = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                bool changed = GetPixel(mem.dc, x, y) != RGB(255, 255, 255);
                // The bounds are half open: 10 and 29 count as inside, 30 as outside. A shape that
                // drew its right or bottom edge at 30 would fail the outside count.
                bool in = x >= 10 && x < 30 && y >= 10 && y < 30;
                (in ? inside : outside) += changed;
            }
        EXPECT_GT(inside, 0) << c.name;
        EXPECT_EQ(outside, 0) << c.name;
        // The brush is taken out of the context before it is deleted, and the context itself goes
        // at the end of the loop body.
        SelectObject(mem.dc, old);
        DeleteObject(brush);
    }
}

} // namespace
