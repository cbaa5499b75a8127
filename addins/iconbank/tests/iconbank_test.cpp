// The icon library through the loader, as the toolbar image lists use it.
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using GetIconProc = HICON(WINAPI*)(int, int, int);
using FreeIconProc = BOOL(WINAPI*)(HICON);
using GetNumIconsProc = int(WINAPI*)();

class IconbankTest : public ::testing::Test {
protected:
    void SetUp() override {
        library = LoadLibraryW(u"Iconbank.dll");
        ASSERT_NE(library, nullptr);
        getIcon = reinterpret_cast<GetIconProc>(GetProcAddress(library, "GetIcon"));
        freeIcon = reinterpret_cast<FreeIconProc>(GetProcAddress(library, "FreeIcon"));
        getNumIcons = reinterpret_cast<GetNumIconsProc>(GetProcAddress(library, "GetNumIcons"));
        ASSERT_TRUE(getIcon && freeIcon && getNumIcons);
    }
    void TearDown() override {
        if (library) FreeLibrary(library);
    }

    // The pixels of an icon (0xAARRGGBB), read back through its colour bitmap.
    struct Pixels {
        int width = 0, height = 0;
        std::vector<uint32_t> argb;
    };
    Pixels Read(HICON icon) {
        Pixels out;
        ICONINFO info{};
        EXPECT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm{};
        GetObjectW(info.hbmColor, sizeof bm, &bm);
        out.width = bm.bmWidth;
        out.height = bm.bmHeight;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, info.hbmColor);
        for (int y = 0; y < bm.bmHeight; ++y)
            for (int x = 0; x < bm.bmWidth; ++x)
                out.argb.push_back(GetPixel(dc, x, y));
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        return out;
    }
    // An icon downscaled to 16 x 16 through the same loader, for comparing pictures.
    Pixels Icon(int index, int size) {
        HICON icon = getIcon(index, size, size);
        EXPECT_NE(icon, nullptr);
        Pixels p = Read(icon);
        EXPECT_TRUE(freeIcon(icon));
        return p;
    }

    HMODULE library = nullptr;
    GetIconProc getIcon = nullptr;
    FreeIconProc freeIcon = nullptr;
    GetNumIconsProc getNumIcons = nullptr;
};

TEST_F(IconbankTest, ReportsNoCount) {
    EXPECT_EQ(getNumIcons(), -1);
}

TEST_F(IconbankTest, NumbersWithoutPictureGiveThePlaceholder) {
    Pixels placeholder = Icon(13, 16);
    EXPECT_EQ(placeholder.width, 16);
    EXPECT_EQ(placeholder.height, 16);
    for (int index : {16, 19, 22, 26, 39, -1, 1000})
        EXPECT_EQ(Icon(index, 16).argb, placeholder.argb) << "index " << index;
    // Every picture differs from it and from the others.
    std::vector<std::vector<uint32_t>> seen{placeholder.argb};
    for (int index : {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 15,
                      20, 21, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38}) {
        Pixels p = Icon(index, 16);
        for (auto& other : seen)
            EXPECT_NE(p.argb, other) << "index " << index;
        seen.push_back(p.argb);
    }
}

TEST_F(IconbankTest, SizesComeFromTheirOwnImagesOrAreScaled) {
    Pixels small = Icon(0, 16), large = Icon(0, 32), scaled = Icon(0, 24);
    EXPECT_EQ(small.width, 16);
    EXPECT_EQ(large.width, 32);
    EXPECT_EQ(scaled.width, 24);
    EXPECT_EQ(scaled.height, 24);
    // The 32-pixel image is drawn on its own, not a blown-up 16-pixel one.
    int differing = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (large.argb[y * 32 + x] != small.argb[(y / 2) * 16 + x / 2]) ++differing;
    EXPECT_GT(differing, 32);
    // A size that no image matches still yields the placeholder, scaled.
    EXPECT_EQ(Icon(13, 48).width, 48);
}

TEST_F(IconbankTest, FreeIconRefusesNothingItGaveOut) {
    HICON icon = getIcon(2, 32, 32);
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(icon, &info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_TRUE(freeIcon(icon));
    EXPECT_FALSE(GetIconInfo(icon, &info)); // gone
}

} // namespace
