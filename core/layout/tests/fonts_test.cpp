// Font families, the font cache and the measuring font on the reference device, and a
// layout with the installed Liberation fonts that is the same on every run.
#include "core/layout/tests/pagesfixture.h"

#include <cstring>
#include <fstream>
#include <unistd.h>

TEST(FontFamilies, GenericFamiliesAndCandidateLists) {
    EXPECT_EQ(std::u16string(GenericFamilyList(u"Sans-Serif")),
              u"Arial, Trebuchet MS, Verdana, Helvetica");
    EXPECT_EQ(std::u16string(GenericFamilyList(u"times")), u"Times New Roman");
    EXPECT_EQ(GenericFamilyList(u"Liberation Sans"), nullptr);
    EXPECT_EQ(GenericFamilyList(nullptr), nullptr);

    WCHAR face[32] = {};
    EXPECT_TRUE(ResolveFontFamily(u"Liberation Sans", face));
    EXPECT_EQ(std::u16string(face), u"Liberation Sans");
    // Quotes are stripped.
    EXPECT_TRUE(ResolveFontFamily(u"'DejaVu Sans'", face));
    EXPECT_EQ(std::u16string(face), u"DejaVu Sans");
    // The first installed candidate of a list.
    INSTALLEDFONT found;
    EXPECT_TRUE(FindInstalledFont(u"No Such Face, Liberation Serif, DejaVu Sans", found));
    EXPECT_EQ(std::u16string(found.face), u"Liberation Serif");
    // None installed: false, and the first candidate is what GDI gets.
    EXPECT_FALSE(FindInstalledFont(u"No Such Face, Nor This One", found));
    EXPECT_EQ(std::u16string(found.face), u"No Such Face");
    // A candidate of 32 characters or more is skipped.
    EXPECT_TRUE(FindInstalledFont(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefgh, DejaVu Sans", found));
    EXPECT_EQ(std::u16string(found.face), u"DejaVu Sans");
    EXPECT_FALSE(ResolveFontFamily(u"", face));
    EXPECT_FALSE(ResolveFontFamily(nullptr, face));
}

TEST(FontCacheTest, MostRecentlyUsedWithTwentySlots) {
    PAINTCTX context;
    context.SetDC(getPrinterIC());
    ASSERT_NE(context.dc, nullptr);
    SetupTwipsDC(context.dc);
    FontCache& cache = *context.fonts;
    auto key = [](int i) {
        FONTKEY k;
        k.family = STRHANDLE(u"Liberation Sans");
        k.height = int16_t(-(200 + 20 * i));
        return k;
    };
    for (int i = 0; i < 21; ++i)
        cache.Select(key(i));
    EXPECT_EQ(cache.Used(), 20);
    EXPECT_EQ(cache.Created(), 21);
    // The first key was evicted; the newest is in front.
    for (int s = 0; s < cache.Used(); ++s)
        EXPECT_FALSE(cache.Slot(s)->key == key(0));
    EXPECT_TRUE(cache.Slot(0)->key == key(20));
    // A cached key moves to the front without a new font.
    cache.Select(key(5));
    EXPECT_EQ(cache.Created(), 21);
    EXPECT_TRUE(cache.Slot(0)->key == key(5));
    EXPECT_TRUE(cache.Slot(1)->key == key(20));
    EXPECT_GT(cache.Current()->height, 0);
    cache.Clear();
    EXPECT_EQ(cache.Used(), 0);
}

TEST(FontCacheTest, FontsFarOffTheRequestedSizeAreMadeAgain) {
    HDC dc = getPrinterIC();
    SetupTwipsDC(dc);
    TEXTMETRICW tm{};
    HFONT font = CreateFontFromDesc(dc, u"Liberation Sans", 0, 0x4, -240, &tm);
    EXPECT_NE(font, nullptr);
    EXPECT_GT(tm.tmHeight, 80);
    EXPECT_LT(tm.tmHeight, 720);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    DeleteDC(dc);
}

class MeasuringFont : public PagesTest {};

TEST_F(MeasuringFont, UnderlineDoesNotChangeTheMeasuringFont) {
    FontSpec plain;
    plain.family = STRHANDLE(u"Liberation Sans");
    plain.size = 240;
    FontSpec underlined = plain;
    underlined.style = 0x20;
    int32_t a1 = 0, h1 = 0, o1 = 0, a2 = 0, h2 = 0, o2 = 0;
    doc->MeasureFontMetrics(plain, a1, h1, o1);
    const int created = LayoutOf(doc).measure.fonts->Created();
    doc->MeasureFontMetrics(underlined, a2, h2, o2);
    EXPECT_EQ(LayoutOf(doc).measure.fonts->Created(), created);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(h1, h2);
    EXPECT_GT(h1, 0);
    EXPECT_GT(a1, 0);
    EXPECT_LE(a1, h1);
}

TEST_F(MeasuringFont, StopCommandOnlyWhileALayoutRuns) {
    StopLayoutCommand(doc);
    EXPECT_FALSE(doc->TestFlags(kDocStopLayout));
}

TEST_F(MeasuringFont, RealFontsGiveTheSameLayoutOnEveryRun) {
    FormSpec f;
    f.width = 11906;
    f.height = 8000;
    for (int i = 0; i < 20; ++i)
        f.flow += "<fo:block font-family='Liberation Sans' font-size='" +
                  std::to_string(9 + i % 5) + "pt' text-align='" + (i % 2 ? "justify" : "start") +
                  "' padding='2pt' border='1pt solid black'>" + "Form " + std::to_string(i) + ": " +
                  Words(40 + i, char('a' + i % 20)) +
                  "<fo:leader leader-length='2in'/><fo:inline font-weight='bold'>" + Words(3, 'b') +
                  "</fo:inline></fo:block>";
    ASSERT_TRUE(Load(MakeForm(f), true));
    const std::string first = DumpAll();
    EXPECT_GE(Pages(), 2);
    const auto lines = Lines();
    ASSERT_GT(lines.size(), 40u);
    for (const auto& line : lines) {
        EXPECT_LE(line.left + line.width, 11906 - 720 + 2000); // hanging spaces only
        EXPECT_GT(line.bottom, line.top);
    }
    // Laid out again from scratch, and in another document: the same.
    ASSERT_TRUE(doc->FormatAll());
    EXPECT_EQ(DumpAll(), first);
    DocumentHost::Destroy(doc);
    doc = owner.Make();
    ASSERT_TRUE(Load(MakeForm(f), true));
    EXPECT_EQ(DumpAll(), first);
}

namespace {

// The resident memory of the process, in bytes.
size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

} // namespace

// Every document makes its measuring fonts anew; what the fonts need in the platform
// is shared between documents, so a form loaded again and again keeps the memory of one.
TEST_F(MeasuringFont, LoadingAFormAgainAndAgainKeepsTheMemoryOfOne) {
    FormSpec f;
    f.width = 11906;
    f.height = 16838;
    const char* families[] = {"serif",       "sans-serif", "monospace",
                              "Times Roman", "Helvetica",  "Liberation Sans"};
    for (int i = 0; i < 24; ++i)
        f.flow += std::string("<fo:block font-family='") + families[i % 6] + "' font-size='" +
                  std::to_string(8 + i % 7) + "pt'" + (i % 3 ? " font-weight='bold'" : "") +
                  (i % 4 ? " font-style='italic'" : "") + ">" + Words(12, char('a' + i)) +
                  "</fo:block>";
    const std::string form = MakeForm(f);
    ASSERT_TRUE(Load(form, true));
    const size_t afterOne = ResidentBytes();
    for (int i = 0; i < 8; ++i) {
        DocumentHost::Destroy(doc);
        doc = owner.Make();
        ASSERT_TRUE(Load(form, true));
    }
    EXPECT_LT(ResidentBytes(), afterOne + (24u << 20))
        << "grew from " << (afterOne >> 20) << " MB to " << (ResidentBytes() >> 20) << " MB";
}
