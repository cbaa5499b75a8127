// Windows metafiles played through the caller's viewport, and printer pages that fail on
// request.
#include "user_test_support.h"

#include "platform/testing/printing.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace usertest;

namespace {

// Packs a colour as 0xRRGGBB, the layout Pixel returns. The RGB macro used for the brushes puts
// red in the low byte instead, so the two cannot be swapped: Rgb(255, 0, 0) is 0xFF0000, RGB(255,
// 0, 0) is 0x0000FF.
constexpr DWORD Rgb(int r, int g, int b) {
    return DWORD(r << 16 | g << 8 | b);
}

class GdiMetaFile : public ::testing::Test {
protected:
    void SetUp() override {
        hwnd = CreateWindowExW(0, RecordingClass(), u"mf", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
        Pump();
        dc = GetDC(hwnd);
        RECT all{0, 0, 300, 200};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    void TearDown() override {
        ReleaseDC(hwnd, dc);
        DestroyWindow(hwnd);
    }
    // Reads the window's image rather than the DC, so a mapping mode left on dc does not shift x
    // and y. They must lie inside the image, as the index is not checked; the mask drops the top
    // byte.
    DWORD Pixel(int x, int y) {
        int w = 0, h = 0;
        DWORD* px = nullptr;
        EXPECT_TRUE(GetWindowImagePixels(hwnd, &w, &h, &px));
        return px[y * w + x] & 0xFFFFFF;
    }
    // A picture 1000 x 500 units whose left half is red and right half blue.
    HMETAFILE Halves() {
        HDC rec = CreateMetaFileW(nullptr);
        EXPECT_TRUE(rec);
        EXPECT_EQ(GetDeviceCaps(rec, TECHNOLOGY), DT_METAFILE);
        SetMapMode(rec, MM_ANISOTROPIC);
        SetWindowOrgEx(rec, 0, 0, nullptr);
        // Only the window side of the mapping is recorded. The viewport is left to whoever plays
        // the picture, which is what lets it scale.
        SetWindowExtEx(rec, 1000, 500, nullptr);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
        RECT left{0, 0, 500, 500}, right{500, 0, 1000, 500};
        FillRect(rec, &left, red);
        FillRect(rec, &right, blue);
        // The brushes go before the recording is closed, so playback cannot lean on these handles.
        DeleteObject(red);
        DeleteObject(blue);
        return CloseMetaFile(rec);
    }
    HWND hwnd = nullptr;
    HDC dc = nullptr;
};

TEST_F(GdiMetaFile, PlaysIntoTheViewportTheCallerSet) {
    HMETAFILE mf = Halves();
    ASSERT_TRUE(mf);
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, 20, 10, nullptr);
    // The 1000 x 500 units map to 200 x 100 pixels at (20, 10), a scale of 0.2: red covers x 20 to
    // 119, blue 120 to 219, and y runs from 10 to 109.
    SetViewportExtEx(dc, 200, 100, nullptr);
    ASSERT_TRUE(PlayMetaFile(dc, mf));
    // The target's own mapping is back after playing.
    SIZE ext{};
    GetWindowExtEx(dc, &ext);
    // Playing the picture sets an extent of 1000; reading 1, the default, shows that it did not
    // leak into the target.
    EXPECT_EQ(ext.cx, 1);
    RestoreDC(dc, saved);
    EXPECT_EQ(Pixel(25, 15), Rgb(255, 0, 0));
    EXPECT_EQ(Pixel(125, 105), Rgb(0, 0, 255));
    EXPECT_EQ(Pixel(225, 50), Rgb(255, 255, 255)); // nothing beyond the viewport
    EXPECT_EQ(Pixel(15, 50), Rgb(255, 255, 255));
    EXPECT_TRUE(DeleteMetaFile(mf));
    // The first delete ends the handle, so both deleting and playing it again must fail.
    EXPECT_FALSE(DeleteMetaFile(mf));
    EXPECT_FALSE(PlayMetaFile(dc, mf));
}

TEST_F(GdiMetaFile, TextKeepsItsLogicalHeight) {
    HDC rec = CreateMetaFileW(nullptr);
    SetMapMode(rec, MM_ANISOTROPIC);
    SetWindowExtEx(rec, 2000, 1000, nullptr);
    HFONT font = CreateFontW(600, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"Arial");
    HGDIOBJ old = SelectObject(rec, font);
    SetBkMode(rec, TRANSPARENT);
    TextOutW(rec, 0, 0, u"MM", 2);
    SelectObject(rec, old);
    DeleteObject(font);
    HMETAFILE mf = CloseMetaFile(rec);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, 200, 100, nullptr);
    PlayMetaFile(dc, mf);
    SetMapMode(dc, MM_TEXT);
    // 600 of 1000 units: the glyphs reach well below a third of the 100-pixel height and
    // stay above two thirds.
    int inkRows = 0;
    for (int y = 0; y < 100; ++y) {
        bool ink = false;
        // Stops at the first inked pixel, so a row counts once however wide the glyphs are.
        for (int x = 0; x < 200 && !ink; ++x)
            ink = Pixel(x, y) != Rgb(255, 255, 255);
        inkRows += ink;
    }
    EXPECT_GT(inkRows, 25);
    EXPECT_LT(inkRows, 70);
    DeleteMetaFile(mf);
}

TEST_F(GdiMetaFile, OnlyMemoryMetafiles) {
    EXPECT_EQ(CreateMetaFileW(u"/tmp/x.wmf"), nullptr);
    EXPECT_EQ(CloseMetaFile(dc), nullptr);
}

class PrintPageHook : public ::testing::TestWithParam<bool> {};

TEST_P(PrintPageHook, TheChosenPageFailsAndTheOthersPass) {
    QTemporaryDir dir;
    std::u16string out = dir.filePath("out.pdf").toStdU16String();
    HDC pdc = CreateDCW(u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, nullptr, nullptr);
    ASSERT_TRUE(pdc);
    // Page 2 is the one to fail: in EndPage when the parameter is true, in StartPage when it is
    // false. The object stays in scope for the whole job.
    testing_support::PrinterPageFailure failure(2, GetParam());
    DOCINFOW di{sizeof di, u"doc", out.c_str(), nullptr, 0};
    ASSERT_GT(StartDocW(pdc, &di), 0);
    EXPECT_GT(StartPage(pdc), 0);
    EXPECT_GT(EndPage(pdc), 0);
    if (GetParam()) {
        EXPECT_GT(StartPage(pdc), 0);
        EXPECT_LT(EndPage(pdc), 0);
    } else {
        EXPECT_LT(StartPage(pdc), 0);
    }
    // A job with a failed page can still be aborted.
    EXPECT_GT(AbortDoc(pdc), 0);
    DeleteDC(pdc);
}

INSTANTIATE_TEST_SUITE_P(Pages, PrintPageHook, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "EndPage" : "StartPage"; });

} // namespace
