// Icon groups declared by a module and loaded by size.
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Registers one icon group of three solid-colour images held in memory, then loads it by name at
// several sizes and reads back a corner pixel. The images differ in colour, so the pixel tells
// which one was chosen, and the bitmap width shows whether it was scaled. The last test draws the
// half-transparent image on white and checks the blend and the area covered.
template <int N> std::array<uint32_t, N> Solid(uint32_t argb) {
    std::array<uint32_t, N> a;
    a.fill(argb);
    return a;
}
const auto red16 = Solid<16 * 16>(0xFFFF0000);
const auto green32 = Solid<32 * 32>(0xFF00FF00);
const auto blue16 = Solid<16 * 16>(0x800000FF);
const PLATFORM_ICON_IMAGE images[] = {
    {16, 16, 8, red16.data()}, {32, 32, 32, green32.data()}, {16, 16, 32, blue16.data()}};
const PLATFORM_ICON_GROUP_DATA group = {images, 3};
// Runs during static initialisation, after the arrays and the group above, because objects of one
// file are initialised in order of definition.
const bool declared = [] {
    PlatformRegisterIconGroup(&group, u"_TESTICON", &group);
    return true;
}();

uint32_t CornerPixel(HICON icon, int* width) {
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    *width = bm.bmWidth;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, info.hbmColor);
    COLORREF c = GetPixel(dc, 0, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    // GetIconInfo gives the caller its own copies of both bitmaps, so they are deleted here.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return c;
}

TEST(UserIcon, PicksTheDeepestExactImageElseScalesTheNearest) {
    ASSERT_TRUE(declared);
    HMODULE self = PlatformCurrentModule();
    struct Case {
        int size;
        COLORREF colour;
    };
    // Size 24 is 8 away from both 16 and 32 and takes the larger image. The lower-case name must
    // also find the upper-case group.
    for (Case c : {Case{16, RGB(0, 0, 255)}, Case{32, RGB(0, 255, 0)}, Case{24, RGB(0, 255, 0)},
                   Case{8, RGB(0, 0, 255)}}) {
        HICON icon = static_cast<HICON>(
            LoadImageW(self, u"_testicon", IMAGE_ICON, c.size, c.size, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr) << c.size;
        int width = 0;
        EXPECT_EQ(CornerPixel(icon, &width) & 0xFFFFFF, c.colour) << c.size;
        EXPECT_EQ(width, c.size);
        EXPECT_TRUE(DestroyIcon(icon));
    }
}

TEST(UserIcon, UnknownGroupsAndTypesFail) {
    HMODULE self = PlatformCurrentModule();
    EXPECT_EQ(LoadImageW(self, u"_nothing", IMAGE_ICON, 16, 16, 0), nullptr);
    EXPECT_EQ(LoadImageW(self, u"_TESTICON", IMAGE_BITMAP, 16, 16, 0), nullptr);
    ICONINFO info{};
    EXPECT_FALSE(GetIconInfo(nullptr, &info));
}

} // namespace

TEST(UserIcon, DrawIconExBlendsOverWhatIsThere) {
    HMODULE self = PlatformCurrentModule();
    // The half-transparent blue 16 x 16 image.
    HICON icon = static_cast<HICON>(LoadImageW(self, u"_TESTICON", IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(icon, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 40, 40);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 40, 40};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    // Zero width and height mean the icon's own size, so pixels 4 to 19 are covered.
    ASSERT_TRUE(DrawIconEx(dc, 4, 4, icon, 0, 0, 0, nullptr, DI_NORMAL));
    COLORREF inside = GetPixel(dc, 10, 10);
    // Alpha 0x80 leaves red at about 255 * 127 / 255 = 127.
    EXPECT_LT(GetRValue(inside), 200); // blended: neither white nor pure blue
    EXPECT_GT(GetRValue(inside), 60);
    EXPECT_GT(GetBValue(inside), 200);
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 255)); // outside is untouched
    EXPECT_EQ(GetPixel(dc, 21, 21), RGB(255, 255, 255));
    // Scaled to 32 x 32.
    ASSERT_TRUE(DrawIconEx(dc, 4, 4, icon, 32, 32, 0, nullptr, DI_NORMAL));
    // Now pixels 4 to 35 are covered.
    EXPECT_NE(GetPixel(dc, 30, 30), RGB(255, 255, 255));
    EXPECT_FALSE(DrawIconEx(dc, 0, 0, nullptr, 0, 0, 0, nullptr, DI_NORMAL));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteObject(white);
    DeleteDC(dc);
    DestroyIcon(icon);
}
