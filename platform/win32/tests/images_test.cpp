// Icons, image lists, the drag image and picture statics, checked in the pixels they draw.
#include "user_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <array>

using namespace usertest;

namespace {

// A 32 x 32 icon: opaque red with a transparent top left quarter.
const std::array<uint32_t, 32 * 32> kRedIcon = [] {
    std::array<uint32_t, 32 * 32> a{};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            a[y * 32 + x] = (x < 16 && y < 16) ? 0x00000000 : 0xFFFF0000;
    return a;
}();
const PLATFORM_ICON_IMAGE kRedImages[] = {{32, 32, 32, kRedIcon.data()}};
const PLATFORM_ICON_GROUP_DATA kRedGroup = {kRedImages, 1};
// A bitmap strip of two 4 x 2 images: magenta with one green pixel, then blue.
const uint32_t kStrip[] = {0xFF00FF, 0x00FF00, 0xFF00FF, 0xFF00FF, 0x0000FF, 0x0000FF,
                           0x0000FF, 0x0000FF, 0xFF00FF, 0xFF00FF, 0xFF00FF, 0xFF00FF,
                           0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF};
const PLATFORM_BITMAP_RESOURCE_DATA kStripData = {8, 2, 32, kStrip};
const bool declared = [] {
    PlatformRegisterIconGroup(&kRedGroup, MAKEINTRESOURCEW(4711), &kRedGroup);
    PlatformRegisterBitmapResource(&kStripData, MAKEINTRESOURCEW(4712), &kStripData);
    return true;
}();

// A memory context over a 40 x 40 bitmap filled with one colour.
struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    HGDIOBJ old;
    explicit Canvas(COLORREF fill) {
        HDC screen = GetDC(nullptr);
        bitmap = CreateCompatibleBitmap(screen, 40, 40);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        HBRUSH b = CreateSolidBrush(fill);
        RECT r{0, 0, 40, 40};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) { return GetPixel(dc, x, y); }
};

TEST(Icons, ModuleAndSystemIconsAreSharedPicturesDrawnWithTransparency) {
    ASSERT_TRUE(declared);
    HMODULE self = PlatformCurrentModule();
    HICON icon = LoadIconW(self, MAKEINTRESOURCEW(4711));
    ASSERT_TRUE(icon);
    EXPECT_EQ(LoadIconW(self, MAKEINTRESOURCEW(4711)), icon); // shared
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_EQ(LoadIconW(self, MAKEINTRESOURCEW(4711)), icon); // still alive
    Canvas c(RGB(0, 0, 255));
    EXPECT_TRUE(DrawIconEx(c.dc, 2, 2, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.At(5, 5), RGB(0, 0, 255)); // transparent quarter
    EXPECT_EQ(c.At(30, 30), RGB(255, 0, 0));
    // Half size, with a flicker-free brush behind.
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    EXPECT_TRUE(DrawIconEx(c.dc, 0, 0, icon, 16, 16, 0, white, DI_NORMAL));
    DeleteObject(white);
    EXPECT_EQ(c.At(2, 2), RGB(255, 255, 255));
    EXPECT_EQ(c.At(14, 14), RGB(255, 0, 0));
    EXPECT_EQ(c.At(20, 20), RGB(255, 0, 0)); // outside the 16 x 16 drawn: the first drawing

    for (LPCWSTR id : {IDI_APPLICATION, IDI_ERROR, IDI_QUESTION, IDI_WARNING, IDI_INFORMATION}) {
        HICON system = LoadIconW(nullptr, id);
        ASSERT_TRUE(system);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(system, &info));
        BITMAP bm{};
        GetObjectW(info.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, GetSystemMetrics(SM_CXICON));
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    EXPECT_EQ(LoadIconW(self, MAKEINTRESOURCEW(9999)), nullptr);
    EXPECT_EQ(LoadIconW(nullptr, nullptr), nullptr);
    EXPECT_FALSE(
        DrawIconEx(c.dc, 0, 0, reinterpret_cast<HICON>(0x1234), 0, 0, 0, nullptr, DI_NORMAL));
}

TEST(ImageLists, MaskColourMaskBitmapsIconsAndBackgrounds) {
    ASSERT_TRUE(declared);
    EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR32, 1, 1), nullptr);
    EXPECT_EQ(ImageList_Create(16, 100000, ILC_COLOR32, 1, 1), nullptr);
    HIMAGELIST list = ImageList_Create(4, 2, ILC_COLOR32 | ILC_MASK, 2, 2);
    ASSERT_TRUE(list);
    HBITMAP strip = LoadBitmapW(PlatformCurrentModule(), MAKEINTRESOURCEW(4712));
    ASSERT_TRUE(strip);
    // The magenta key of the logo strips: two images, magenta transparent.
    EXPECT_EQ(ImageList_AddMasked(list, strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    Canvas c(RGB(10, 20, 30));
    EXPECT_TRUE(ImageList_Draw(list, 0, c.dc, 0, 0, ILD_TRANSPARENT));
    EXPECT_EQ(c.At(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(c.At(1, 0), RGB(0, 255, 0));
    // With a background colour (the button face of the logo) the key shows it.
    ImageList_SetBkColor(list, RGB(200, 200, 200));
    EXPECT_TRUE(ImageList_Draw(list, 0, c.dc, 10, 0, ILD_NORMAL));
    EXPECT_EQ(c.At(10, 0), RGB(200, 200, 200));
    EXPECT_TRUE(ImageList_Draw(list, 1, c.dc, 20, 0, ILD_NORMAL));
    EXPECT_EQ(c.At(20, 1), RGB(0, 0, 255));
    // A mask bitmap: a set bit is transparent.
    const uint8_t maskBits[4] = {0x80, 0, 0, 0}; // the first pixel of the first row
    HBITMAP mask = CreateBitmap(8, 2, 1, 1, maskBits);
    ImageList_SetBkColor(list, CLR_NONE);
    EXPECT_EQ(ImageList_Add(list, strip, mask), 2);
    EXPECT_TRUE(ImageList_Draw(list, 2, c.dc, 0, 10, ILD_NORMAL));
    EXPECT_EQ(c.At(0, 10), RGB(10, 20, 30));
    EXPECT_EQ(c.At(2, 10), RGB(255, 0, 255)); // no colour key here
    // Icons are scaled to the list's size; -1 appends, an index replaces.
    HICON icon = LoadIconW(PlatformCurrentModule(), MAKEINTRESOURCEW(4711));
    EXPECT_EQ(ImageList_AddIcon(list, icon), 4);
    EXPECT_EQ(ImageList_ReplaceIcon(list, 0, icon), 0);
    EXPECT_EQ(ImageList_ReplaceIcon(list, 9, icon), -1);
    EXPECT_EQ(ImageList_ReplaceIcon(list, -1, nullptr), -1);
    // Blending with the highlight colour changes the image; the mask draws black and white.
    EXPECT_TRUE(
        ImageList_DrawEx(list, 1, c.dc, 30, 0, 0, 0, CLR_NONE, RGB(255, 255, 255), ILD_BLEND50));
    EXPECT_EQ(c.At(30, 0), RGB(128, 128, 255));
    EXPECT_TRUE(ImageList_Draw(list, 2, c.dc, 30, 10, ILD_MASK));
    EXPECT_EQ(c.At(30, 10), RGB(255, 255, 255));
    EXPECT_EQ(c.At(31, 10), RGB(0, 0, 0));
    HICON out = ImageList_GetIcon(list, 1, ILD_NORMAL);
    ASSERT_TRUE(out);
    EXPECT_TRUE(DestroyIcon(out));
    EXPECT_FALSE(ImageList_Draw(list, 7, c.dc, 0, 0, ILD_NORMAL));
    EXPECT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(ImageList_GetImageCount(list), 4);
    EXPECT_TRUE(ImageList_RemoveAll(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_Add(list, strip, nullptr), -1);
    DeleteObject(mask);
    DeleteObject(strip);
}

TEST(ImageLists, DragImageShowsOverTheWindowAndPutsBackWhatItCovered) {
    HWND wnd = CreateWindowExW(0, RecordingClass(), u"drag", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               100, 100, nullptr, nullptr, nullptr, nullptr);
    UpdateWindow(wnd);
    HDC dc = GetDC(wnd);
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    RECT all{0, 0, 100, 100};
    FillRect(dc, &all, green);
    DeleteObject(green);
    ReleaseDC(wnd, dc);
    auto pixel = [wnd](int x, int y) {
        int w = 0, h = 0;
        DWORD* px = nullptr;
        EXPECT_TRUE(GetWindowImagePixels(wnd, &w, &h, &px));
        return px[y * w + x] & 0xFFFFFF;
    };
    HIMAGELIST list = ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 1, 1);
    ImageList_AddIcon(list, LoadIconW(PlatformCurrentModule(), MAKEINTRESOURCEW(4711)));
    EXPECT_FALSE(ImageList_DragEnter(wnd, 0, 0)); // no drag yet
    ASSERT_TRUE(ImageList_BeginDrag(list, 0, 0, 0));
    EXPECT_FALSE(ImageList_BeginDrag(list, 0, 0, 0)); // one at a time
    ASSERT_TRUE(ImageList_DragEnter(wnd, 10, 10));
    EXPECT_NE(pixel(35, 35), 0x008000u); // the opaque part of the image, over green
    EXPECT_EQ(pixel(12, 12), 0x008000u); // its transparent quarter
    ImageList_DragMove(50, 50);
    EXPECT_EQ(pixel(35, 35), 0x008000u); // put back
    EXPECT_NE(pixel(75, 75), 0x008000u);
    ImageList_DragShowNolock(FALSE);
    EXPECT_EQ(pixel(75, 75), 0x008000u);
    ImageList_DragShowNolock(TRUE);
    EXPECT_NE(pixel(75, 75), 0x008000u);
    ImageList_DragLeave(wnd);
    EXPECT_EQ(pixel(75, 75), 0x008000u);
    ImageList_EndDrag();
    EXPECT_FALSE(ImageList_DragMove(1, 1));
    ImageList_Destroy(list);
    DestroyWindow(wnd);
}

TEST(PictureStatics, IconsAndBitmapsFromResourcesAndStmSetImage) {
    HWND parent = CreateWindowExW(0, RecordingClass(), u"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    HINSTANCE self = PlatformCurrentModule();
    // An icon named by id: the control takes the icon's size.
    HWND icon =
        CreateWindowExW(0, u"Static", MAKEINTRESOURCEW(4711), WS_CHILD | WS_VISIBLE | SS_ICON, 10,
                        10, 5, 5, parent, nullptr, self, nullptr);
    ASSERT_TRUE(icon);
    RECT r{};
    GetClientRect(icon, &r);
    EXPECT_EQ(r.right, 32);
    EXPECT_EQ(r.bottom, 32);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0)),
              LoadIconW(self, MAKEINTRESOURCEW(4711)));
    UpdateWindow(icon);
    int w = 0, h = 0;
    DWORD* px = nullptr;
    ASSERT_TRUE(GetWindowImagePixels(icon, &w, &h, &px));
    EXPECT_EQ(px[30 * w + 30] & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(px[2 * w + 2] & 0xFFFFFF, 0xFF0000u); // the background shows through

    // A centred bitmap keeps the control's size; STM_SETIMAGE answers the previous picture.
    HWND pic = CreateWindowExW(0, u"STATIC", u"#4712",
                               WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_CENTERIMAGE | SS_SUNKEN, 50,
                               10, 40, 20, parent, nullptr, self, nullptr);
    ASSERT_TRUE(pic);
    GetClientRect(pic, &r);
    EXPECT_EQ(r.right, 40);
    HBITMAP loaded = reinterpret_cast<HBITMAP>(SendMessageW(pic, STM_GETIMAGE, IMAGE_BITMAP, 0));
    EXPECT_TRUE(loaded);
    HBITMAP mine = LoadBitmapW(self, MAKEINTRESOURCEW(4712));
    EXPECT_EQ(SendMessageW(pic, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(mine)), 0);
    EXPECT_EQ(SendMessageW(pic, STM_SETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(mine));
    SendMessageW(pic, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(mine));
    DeleteObject(mine); // the control keeps its own copy of the pixels
    UpdateWindow(pic);
    ASSERT_TRUE(GetWindowImagePixels(pic, &w, &h, &px));
    // The 8 x 2 strip centred in 40 x 20: its first pixel at (16, 9).
    EXPECT_EQ(px[9 * w + 16] & 0xFFFFFF, 0xFF00FFu);
    EXPECT_EQ(px[9 * w + 17] & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(SendMessageW(pic, STM_SETIMAGE, 7, 0), 0); // not a picture type

    // LoadImageW stretches a bitmap to the size asked for.
    auto big =
        static_cast<HBITMAP>(LoadImageW(self, MAKEINTRESOURCEW(4712), IMAGE_BITMAP, 16, 4, 0));
    ASSERT_TRUE(big);
    BITMAP bm{};
    GetObjectW(big, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 16);
    EXPECT_EQ(bm.bmHeight, 4);
    DeleteObject(big);
    EXPECT_EQ(LoadImageW(self, MAKEINTRESOURCEW(4799), IMAGE_BITMAP, 0, 0, 0), nullptr);

    // A dialog template names the icon of its static by id.
    static const PLATFORM_DIALOG_ITEM items[] = {
        {u"STATIC", MAKEINTRESOURCEW(4711), 402, WS_CHILD | WS_VISIBLE | SS_ICON, 0, 4, 4, 10, 10}};
    static const PLATFORM_DIALOG_TEMPLATE tpl{WS_POPUP,        0,     0, 0, 100, 60, u"", 8,
                                              u"MS Shell Dlg", items, 1};
    HWND dlg = CreateDialogIndirectParamW(self, &tpl, parent, nullptr, 0);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(SendDlgItemMessageW(dlg, 402, STM_GETICON, 0, 0),
              reinterpret_cast<LRESULT>(LoadIconW(self, MAKEINTRESOURCEW(4711))));
    DestroyWindow(dlg);

    // Text statics: sunken frame, vertical centring.
    HWND text = CreateWindowExW(0, u"STATIC", u"???",
                                WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN, 10,
                                60, 100, 40, parent, nullptr, self, nullptr);
    auto* label = WidgetFromHwnd(text)->findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(label->frameShadow(), QFrame::Sunken);
    DestroyWindow(parent);
}

} // namespace
