// The toolbar image lists: where the icon library is found, what is read from it, and
// how disabled and document pictures are drawn (pixels read back).
#include "../imagelists.h"
#include "../registrykeys.h"
#include "../uistrings.h"
#include "bycasename.h"
#include "recordedboxes.h"
#include "corestore.h"
#include "platform/testing/case_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

QStringList& boxes = RecordedBoxes();

QString TestFolder() {
    return QString::fromLocal8Bit(std::getenv("TMPDIR"));
}

// A 32-bit picture whose rows (from the top) are at *pixels.
HBITMAP NewPixels(int width, int height, DWORD** pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    *pixels = static_cast<DWORD*>(bits);
    return bitmap;
}

// A drawing surface whose pixels (0x00RRGGBB, rows from the top) can be read back.
class Surface {
public:
    Surface(int width, int height, COLORREF background) : width_(width) {
        bitmap_ = NewPixels(width, height, &pixels_);
        dc_ = CreateCompatibleDC(nullptr);
        previous_ = SelectObject(dc_, bitmap_);
        HBRUSH brush = CreateSolidBrush(background);
        RECT all{0, 0, width, height};
        FillRect(dc_, &all, brush);
        DeleteObject(brush);
    }
    ~Surface() {
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    HDC Dc() const { return dc_; }
    COLORREF At(int x, int y) const {
        const DWORD p = pixels_[y * width_ + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

private:
    int width_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    HDC dc_ = nullptr;
    DWORD* pixels_ = nullptr;
};

// Appends a 16 x 16 picture: white above row 8, black below, with a transparent left
// column (its mask's first bit in every row).
void AddTwoTonePicture(TKTBImageList& list) {
    std::vector<DWORD> argb(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            argb[y * 16 + x] = y < 8 ? 0xFFFFFFu : 0u;
    std::vector<BYTE> maskBits(16 * 2, 0);
    for (int y = 0; y < 16; ++y)
        maskBits[y * 2] = 0x80;
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, maskBits.data());
    DWORD* pixels = nullptr;
    HBITMAP image = NewPixels(16, 16, &pixels);
    std::copy(argb.begin(), argb.end(), pixels);
    EXPECT_GE(ImageList_Add(list.Handle(), image, mask), 0);
    DeleteObject(image);
    DeleteObject(mask);
}

// The pixels of image i drawn enabled on white.
std::vector<COLORREF> Picture(const TKTBImageList& list, int i) {
    Surface surface(list.Width(), list.Height(), RGB(255, 255, 255));
    list.Draw(surface.Dc(), 0, 0, i, true);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < list.Height(); ++y)
        for (int x = 0; x < list.Width(); ++x)
            pixels.push_back(surface.At(x, y));
    return pixels;
}

void CopyLibrary(const QString& target) {
    QDir().mkpath(QFileInfo(target).path());
    ASSERT_TRUE(QFile::copy(QStringLiteral(ICONBANK_LIBRARY), target));
}

class ImageLists : public ::testing::Test {
protected:
    void SetUp() override {
        boxes.clear();
        previous_ = PlatformSetMessageBoxHook(RecordBox);
        ResetStringSetState();
    }
    void TearDown() override { PlatformSetMessageBoxHook(previous_); }

    // A list as the main window sets it up: the library's bare name, 40 icons, located,
    // then loaded.
    static void SetUpLikeTheWindow(TXMLImageList& list, const QString& name) {
        list.SetIconDllName(name);
        list.SetIconCount(40);
        list.LocateIconDll();
        list.SetLoadIcons(true);
    }

    PLATFORM_MESSAGEBOX_HOOK previous_ = nullptr;
};

// Both sizes come from the library; numbers it has no picture for hold its placeholder,
// so every image keeps its command number.
TEST_F(ImageLists, AreFilledFromTheIconLibraryBesideTheProgram) {
    TXMLImageList small(16, 16), large(32, 32);
    SetUpLikeTheWindow(small, QStringLiteral("Iconbank.dll"));
    SetUpLikeTheWindow(large, QStringLiteral("Iconbank.dll"));
    EXPECT_EQ(small.Count(), 40);
    EXPECT_EQ(large.Count(), 40);
    EXPECT_EQ(QFileInfo(small.IconDllName()).fileName(), QStringLiteral("libiconbank.so"));
    EXPECT_EQ(Picture(small, 13), Picture(small, 39)); // both the placeholder
    EXPECT_NE(Picture(small, 0), Picture(small, 13));
    EXPECT_NE(Picture(small, 0), Picture(small, 1));
    EXPECT_EQ(Picture(large, 0).size(), 32u * 32u);
    EXPECT_TRUE(CheckIconDll(nullptr, small));
    EXPECT_TRUE(boxes.isEmpty());
}

struct PlaceCase {
    const char* name;
    bool inDesigner;
    bool besideCore;
    const char* expectedFolder; // under the test's folder; empty: not found
};
PRINT_CASE_BY_NAME(PlaceCase)

class IconLibraryPlace : public ImageLists, public ::testing::WithParamInterface<PlaceCase> {};

// A library missing beside the program is looked for in the designer's installation,
// then beside the core; found nowhere, the lists stay empty and the window's check names
// the last place looked at.
TEST_P(IconLibraryPlace, IsTheFirstThatHasIt) {
    const PlaceCase& c = GetParam();
    const QString folder = TestFolder();
    const QString file = QStringLiteral("libtesticons.so");
    RegisterCore(folder + QStringLiteral("/core/libtarvex.so"));
    if (c.inDesigner) {
        TRegistryEx registry(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(QStringLiteral("SOFTWARE\\Velmaris\\VrnXML Designer"), true));
        registry.WriteString(QStringLiteral("InstallDir"), folder + QStringLiteral("/designer"));
        registry.WriteString(QStringLiteral("CurrVersion"), QStringLiteral("1.4"));
        CopyLibrary(folder + QStringLiteral("/designer/1.4/") + file);
    }
    if (c.besideCore) CopyLibrary(folder + QStringLiteral("/core/") + file);

    TXMLImageList small(16, 16), large(32, 32);
    SetUpLikeTheWindow(small, QStringLiteral("Testicons.dll"));
    SetUpLikeTheWindow(large, QStringLiteral("Testicons.dll"));
    const bool found = *c.expectedFolder != 0;
    const QString expected =
        folder + u'/' + QString::fromUtf8(found ? c.expectedFolder : "core") + u'/' + file;
    EXPECT_EQ(small.IconDllName(), expected);
    EXPECT_EQ(large.IconDllName(), expected);
    EXPECT_EQ(small.Count(), found ? 40 : 0);
    EXPECT_EQ(large.Count(), found ? 40 : 0);
    EXPECT_EQ(CheckIconDll(nullptr, small), found);
    if (found) {
        EXPECT_TRUE(boxes.isEmpty());
    } else {
        EXPECT_EQ(boxes, QStringList{GetLangString(QStringLiteral("sCannotFindDll")) +
                                     QStringLiteral(" \"") + expected + QStringLiteral("\".")});
    }
}

INSTANTIATE_TEST_SUITE_P(Places, IconLibraryPlace,
                         ::testing::Values(PlaceCase{"BesideTheCore", false, true, "core"},
                                           PlaceCase{"InTheDesigner", true, true, "designer/1.4"},
                                           PlaceCase{"Nowhere", false, false, ""}),
                         ByCaseName());

// Nothing is loaded without a count, a name, or before loading is switched on.
TEST_F(ImageLists, LoadNothingWithoutCountNameOrPermission) {
    TXMLImageList list;
    list.SetIconCount(40);
    list.SetIconDllName(QStringLiteral(ICONBANK_LIBRARY));
    EXPECT_EQ(list.Count(), 0); // loading is off
    list.SetLoadIcons(true);
    EXPECT_EQ(list.Count(), 40);
    list.SetIconCount(0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Handle(), nullptr);
    list.SetIconCount(3);
    EXPECT_EQ(list.Count(), 3);
    list.SetIconDllName(QString());
    EXPECT_EQ(list.Handle(), nullptr);
    EXPECT_FALSE(list.ReloadIcons());
}

// A library that gives no pictures still gives a list whose images keep their numbers.
TEST_F(ImageLists, NullIconsStillTakeTheirPlaces) {
    TKTBImageList plain(16, 16);
    plain.SetIconDllName(QStringLiteral(NULLICONS_LIBRARY));
    plain.SetIconCount(5);
    plain.SetLoadIcons(true);
    EXPECT_EQ(plain.Count(), 5);
    Surface surface(16, 16, RGB(10, 20, 30));
    plain.Draw(surface.Dc(), 0, 0, 4, true);
    plain.Draw(surface.Dc(), 0, 0, 4, false);
    EXPECT_EQ(surface.At(8, 8), RGB(10, 20, 30)); // blank: the background shows
}

TEST_F(ImageLists, AListOfNoSizeIsAnInvalidImageList) {
    TKTBImageList list(0, 0);
    list.SetIconDllName(QStringLiteral(ICONBANK_LIBRARY));
    list.SetIconCount(2);
    try {
        list.SetLoadIcons(true);
        ADD_FAILURE() << "no error raised";
    } catch (const EInvalidOperation& error) {
        EXPECT_STREQ(error.what(), "Invalid ImageList");
    }
    EXPECT_EQ(list.Handle(), nullptr);
}

struct DisabledCase {
    const char* name;
    COLORREF background;
};
PRINT_CASE_BY_NAME(DisabledCase)

class DisabledPicture : public ::testing::TestWithParam<DisabledCase> {};

// Drawn disabled, the picture's white maps to the highlight tone, which ANDed with the
// background leaves the background as it was; its black maps to the shadow tone; its
// transparent parts show the background.
TEST_P(DisabledPicture, LeavesTheBackgroundWhereItIsLight) {
    const COLORREF background = GetParam().background;
    ASSERT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255));
    TKTBImageList list(16, 16);
    list.RecreateHandle();
    AddTwoTonePicture(list);
    Surface surface(20, 20, background);
    list.Draw(surface.Dc(), 2, 2, 0, false);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    EXPECT_EQ(surface.At(9, 5), background);           // white part
    EXPECT_EQ(surface.At(9, 14), shadow & background); // black part
    EXPECT_EQ(surface.At(2, 5), background);           // transparent column
    EXPECT_EQ(surface.At(0, 0), background);           // outside the picture
    // Enabled, the picture is drawn as it is.
    list.Draw(surface.Dc(), 2, 2, 0, true);
    EXPECT_EQ(surface.At(9, 14), RGB(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, DisabledPicture,
                         ::testing::Values(DisabledCase{"White", RGB(255, 255, 255)},
                                           DisabledCase{"Coloured", RGB(0, 128, 255)}),
                         ByCaseName());

// Images from the offset on are the document icons of the second list.
TEST(DocumentIcons, AreDrawnAboveTheOffset) {
    TKTBImageList documents(16, 16), list(16, 16);
    documents.RecreateHandle();
    AddTwoTonePicture(documents);
    list.SetIconDllName(QStringLiteral(ICONBANK_LIBRARY));
    list.SetIconCount(2);
    list.SetLoadIcons(true);
    list.ImgListDocumIcons16 = &documents;
    list.DocumIconsOffset = 2;
    Surface surface(16, 16, RGB(0, 128, 255));
    list.Draw(surface.Dc(), 0, 0, 2, true);
    EXPECT_EQ(surface.At(9, 14), RGB(0, 0, 0));
    EXPECT_EQ(surface.At(9, 5), RGB(255, 255, 255));
    EXPECT_EQ(surface.At(0, 5), RGB(0, 128, 255));
}

} // namespace
