// Fonts of the GDI family: which installed face a requested family gets, the fallback
// face for characters a face lacks (measured and drawn alike), and the bound on the
// font instances that many created and deleted fonts leave behind.
#include "platform/win32.h"
#include "platform/win32/gdi_internal.h"
#include "platform/win32/text_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A memory context over a white 32-bit bitmap, in pixels.
struct Canvas {
    Canvas(int w, int h) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(w, h, 1, 32, nullptr);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.push_back(GetPixel(dc, x, y));
        return out;
    }
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

HFONT Font(const std::u16string& face, int height = -20) {
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                       face.c_str());
}

std::u16string FaceSelected(HDC dc, const std::u16string& requested) {
    HFONT f = Font(requested);
    HGDIOBJ old = SelectObject(dc, f);
    WCHAR face[64] = {};
    GetTextFaceW(dc, 64, face);
    SelectObject(dc, old);
    DeleteObject(f);
    return face;
}

struct FamilyCase {
    const char* name;
    std::u16string requested;
    std::u16string installed;
};

void PrintTo(const FamilyCase& c, std::ostream* out) {
    *out << c.name;
}

class FontFamilies : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(FontFamilies, TakeTheMetricCompatibleOrSymbolFace) {
    Canvas canvas(10, 10);
    EXPECT_EQ(FaceSelected(canvas.dc, GetParam().requested), GetParam().installed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontFamilies,
    ::testing::Values(FamilyCase{"Times", u"Times", u"Liberation Serif"},
                      FamilyCase{"TimesRoman", u"Times Roman", u"Liberation Serif"},
                      FamilyCase{"TimesHyphenRoman", u"Times-Roman", u"Liberation Serif"},
                      FamilyCase{"TimesNewRoman", u"Times New Roman", u"Liberation Serif"},
                      FamilyCase{"GenericSerif", u"serif", u"Liberation Serif"},
                      FamilyCase{"Helvetica", u"Helvetica", u"Liberation Sans"},
                      FamilyCase{"GenericSansSerif", u"sans-serif", u"Liberation Sans"},
                      FamilyCase{"Courier", u"Courier", u"Liberation Mono"},
                      FamilyCase{"GenericMonospace", u"monospace", u"Liberation Mono"},
                      FamilyCase{"FamilyList", u"'No Such Face', Times, sans-serif",
                                 u"Liberation Serif"},
                      FamilyCase{"UnknownSerifName", u"Palatino Serif Old", u"Liberation Serif"},
                      FamilyCase{"Symbol", u"Symbol", u"Standard Symbols PS"},
                      FamilyCase{"ZapfDingbats", u"ZapfDingbats", u"D050000L"},
                      FamilyCase{"InstalledAsItIs", u"DejaVu Sans", u"DejaVu Sans"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontFamilies, AFamilyThatIsNotInstalledIsReportedOnce) {
    std::vector<std::u16string> seen;
    PlatformDebugSink previous =
        SetPlatformDebugSink([&](const std::u16string& text) { seen.push_back(text); });
    Canvas canvas(10, 10);
    for (int i = 0; i < 3; ++i) {
        FaceSelected(canvas.dc, u"Quasar Grotesk");
        HFONT f = Font(u"Quasar Grotesk", -11 - i);
        SelectObject(canvas.dc, f);
        SIZE size{};
        GetTextExtentPoint32W(canvas.dc, u"x", 1, &size);
        SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
    }
    FaceSelected(canvas.dc, u"Liberation Sans");
    SetPlatformDebugSink(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find(u"Quasar Grotesk"), std::u16string::npos);
    EXPECT_NE(seen[0].find(u"Liberation Sans"), std::u16string::npos);
}

// Text the requested face lacks is measured and drawn with the face that has it: the
// same widths and the same pixels as asking for that face directly.
TEST(FontFallback, CharactersAFaceLacksComeFromAFaceThatHasThem) {
    const std::u16string text = u"\u0645\u0631\u062D\u0628\u0627 \u2211\u221E";
    auto measureAndDraw = [&](const std::u16string& face, std::vector<INT>* widths) {
        Canvas canvas(220, 50);
        HFONT f = Font(face, -28);
        SelectObject(canvas.dc, f);
        widths->assign(text.size(), 0);
        SIZE size{};
        GetTextExtentExPointW(canvas.dc, text.data(), int(text.size()), 0, nullptr, widths->data(),
                              &size);
        // On one baseline: the two faces' ascents differ.
        SetTextAlign(canvas.dc, TA_BASELINE);
        TextOutW(canvas.dc, 4, 36, text.data(), int(text.size()));
        std::vector<COLORREF> pixels = canvas.Pixels();
        SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
        return pixels;
    };
    std::vector<INT> liberation, dejavu;
    const std::vector<COLORREF> fallback = measureAndDraw(u"Liberation Sans", &liberation);
    const std::vector<COLORREF> direct = measureAndDraw(u"DejaVu Sans", &dejavu);
    // The space is Liberation's own, so compare the Arabic word and the two symbols.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(liberation[i] - (i ? liberation[i - 1] : 0), dejavu[i] - (i ? dejavu[i - 1] : 0))
            << "character " << i;
    EXPECT_GT(liberation[4], 20);
    // The Arabic word draws as DejaVu draws it (and not as empty boxes).
    auto wordColumns = [](const std::vector<COLORREF>& pixels, int to) {
        std::vector<COLORREF> out;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < to; ++x)
                out.push_back(pixels[size_t(y * 220 + x)]);
        return out;
    };
    const int wordEnd = 4 + liberation[4];
    EXPECT_EQ(wordColumns(fallback, wordEnd), wordColumns(direct, wordEnd));
    int dark = 0;
    for (COLORREF c : wordColumns(fallback, wordEnd))
        dark += c != RGB(255, 255, 255);
    EXPECT_GT(dark, 50);
}

// Fonts made and deleted over and over (as every laid-out document does) share their
// instances instead of each keeping its own, and the instances nobody holds are bounded.
TEST(FontInstances, AreSharedAndBounded) {
    Canvas canvas(10, 10);
    auto measure = [&](HFONT f) {
        SelectObject(canvas.dc, f);
        SIZE size{};
        GetTextExtentPoint32W(canvas.dc, u"abc", 3, &size);
        SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
        return size.cx;
    };
    const LONG width = measure(Font(u"Liberation Serif", -17));
    const size_t before = platform::gdi::CachedFontInstances();
    for (int i = 0; i < 2000; ++i)
        EXPECT_EQ(measure(Font(u"Liberation Serif", -17)), width);
    EXPECT_EQ(platform::gdi::CachedFontInstances(), before) << "the same font is one instance";
    for (int i = 0; i < 2000; ++i)
        measure(Font(u"Liberation Serif", -(8 + i)));
    EXPECT_LE(platform::gdi::CachedFontInstances(), 2 * 257u);
    EXPECT_EQ(measure(Font(u"Liberation Serif", -17)), width);
}

} // namespace
