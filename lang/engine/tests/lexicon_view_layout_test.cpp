// Where the viewer puts an entry's parts, its clickable groups and the answer they give;
// the styles read back from a window's image.
#include "lang/engine/lexicon_view_layout.h"

#include "lang/engine/lexicon_pronunciation.h"

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lexmora {
namespace {

// Six pixels a character, lines of 14.
class FixedMeasure : public ViewMeasure {
public:
    // The style is ignored, so positions can be worked out by hand: "castle," is 7 * 6 = 42 wide.
    int Width(int, const std::string& text) override { return int(text.size()) * 6; }
    int LineHeight() override { return 14; }
};

// Two senses of one part of speech and one of another, so the layout has to number the senses,
// start over for the verb, and place notes, qualifiers, both example lists and an alternative
// text.
LexiconEntry SampleEntry() {
    LexiconEntry entry;
    entry.header.text = "hrad";
    entry.header.partOfSpeech = 1;
    entry.header.pronunciation = "hrat";
    entry.header.texts[1] = "old";
    LexiconSense first;
    first.header.partOfSpeech = 1;
    first.translation = "castle, fortress";
    first.list1 = {"a castle on a hill"};
    LexiconSense second;
    second.header.partOfSpeech = 1;
    second.header.text = "fig.";
    // The \x04 marks enclose the emphasised part; they change the style and don't appear as text.
    second.translation = "\x04stronghold\x04 of";
    LexiconSense verb;
    verb.header.partOfSpeech = 5;
    verb.alternative = "to fortify";
    verb.list2 = {"b"};
    entry.senses = {first, second, verb};
    return entry;
}

// Gives the first piece with exactly this text, or null. The pointer leads into the layout, so it
// is valid as long as the layout lives unchanged.
const ViewPiece* Piece(const ViewLayout& layout, const std::string& text) {
    auto it = std::find_if(layout.pieces.begin(), layout.pieces.end(),
                           [&](const ViewPiece& p) { return p.text == text; });
    return it == layout.pieces.end() ? nullptr : &*it;
}

TEST(LexiconViewLayout, PartsGoToTheirMarginsAndStyles) {
    FixedMeasure measure;
    // The header starts at x 5. "hrad" is 24 wide and a blank 6, so "[hrat]" begins at 35; its 36
    // and another blank put "(s)" at 77. Each further line is 14 lower, from 15 down to 99.
    ViewLayout layout = ViewLayout::Build(SampleEntry(), 400, 15, measure);
    struct Case {
        const char* text;
        int x, y, style;
    } cases[] = {
        {"hrad", 5, 15, kStyleHeadword},
        {"[hrat]", 35, 15, kStylePronunciation},
        {"(s)", 77, 15, kStylePartOfSpeech},
        {"(old)", 101, 15, kStyleNote},
        {"1.", 15, 29, kStyleSenseNumber},
        {"castle,", 40, 29, kStyleTranslation},
        {"a", 50, 43, kStyleList1},
        {"2.", 15, 57, kStyleSenseNumber},
        {"fig.", 40, 57, kStyleQualifier},
        {"stronghold", 80, 57, kStyleEmphasis}, // after the qualifier, its blank and 10 units
        {"v", 5, 71, kStylePartOfSpeech},
        {"1.", 15, 85, kStyleSenseNumber},
        {"b", 50, 99, kStyleList2},
    };
    for (const Case& c : cases) {
        const ViewPiece* p = nullptr;
        // Looks for text and line together, because "1." occurs twice: at 29 for the first sense
        // and at 85 for the verb, where numbering starts again.
        for (const ViewPiece& piece : layout.pieces)
            if (!p && piece.text == c.text && piece.y == c.y) p = &piece;
        ASSERT_NE(p, nullptr) << c.text << " at " << c.y;
        EXPECT_EQ(p->x, c.x) << c.text;
        EXPECT_EQ(p->style, c.style) << c.text;
    }
    EXPECT_NE(Piece(layout, "to"), nullptr)
        << "the alternative text stands for a missing translation";
    // From the first line to the last, plus the height of one line: 98.
    EXPECT_EQ(layout.height, 99 - 15 + 14);
    EXPECT_STREQ(PartOfSpeechName(11), "phr");
    // A number past the last name gives an empty string, not null.
    EXPECT_STREQ(PartOfSpeechName(12), "");
}

// A group is what one click answers with. The comma closes its group and stays in the piece, but
// is trimmed from the answer.
TEST(LexiconViewLayout, GroupsEndAtCommasAndRunsAndAnswerTrimmed) {
    FixedMeasure measure;
    ViewLayout layout = ViewLayout::Build(SampleEntry(), 400, 15, measure);
    const ViewPiece* castle = Piece(layout, "castle,");
    const ViewPiece* fortress = Piece(layout, "fortress");
    ASSERT_TRUE(castle && fortress);
    EXPECT_NE(castle->group, fortress->group);
    EXPECT_EQ(layout.GroupText(castle->group), "castle");
    // Two units above the line the word stands on is inside its box; 40 below hits no box and
    // gives -1.
    EXPECT_EQ(layout.GroupAt(POINT{castle->x + 2, castle->y - 2}), castle->group);
    EXPECT_EQ(layout.GroupAt(POINT{castle->x + 2, castle->y + 40}), -1);
    const ViewPiece* strong = Piece(layout, "stronghold");
    ASSERT_NE(strong, nullptr);
    // The emphasised word and the plain one after it are separate pieces but share one group, so a
    // click on either answers with both.
    EXPECT_EQ(layout.GroupText(strong->group), "stronghold of");
    // The "nothing hit" value of GroupAt can be passed on directly.
    EXPECT_EQ(layout.GroupText(-1), "");
    EXPECT_EQ(Piece(layout, "a")->group, -1) << "examples are not clickable";
    EXPECT_GE(Piece(layout, "[hrat]")->group, 0) << "the pronunciation is";
}

TEST(LexiconViewLayout, NarrowViewsWrapTranslationsAndCutTheHeader) {
    FixedMeasure measure;
    LexiconEntry entry;
    entry.header.text = "word";
    entry.header.texts[1] = "a very long note that cannot fit";
    LexiconSense sense;
    sense.translation = "one two three four five six";
    entry.senses = {sense};
    ViewLayout layout = ViewLayout::Build(entry, 120, 15, measure);
    for (const ViewPiece& p : layout.pieces) {
        if (p.style == kStyleNote) {
            EXPECT_EQ(p.y, 15) << "the note is cut, not wrapped";
        }
    }
    const ViewPiece* four = Piece(layout, "four");
    ASSERT_NE(four, nullptr);
    // "one", "two" and "three" stand at 40, 64 and 88, the last ending at 118. "four" would begin
    // at 124, past the width of 120, and moves down a line.
    EXPECT_EQ(four->y, 29 + 14);
    EXPECT_EQ(four->x, 40) << "wrapped to the translation's margin";
    // The line break doesn't split the group, so the answer is the whole translation.
    EXPECT_EQ(layout.GroupText(Piece(layout, "one")->group), "one two three four five six");
}

// The number of clickable boxes is limited, not the text: the 2,000 words are still laid out, and
// those past the limit get group -1.
TEST(LexiconViewLayout, BeyondTwoHundredFiftySixWordsNothingIsClickable) {
    FixedMeasure measure;
    LexiconEntry entry;
    entry.header.text = "many";
    LexiconSense sense;
    // Words ending in a comma: one group each.
    for (int i = 0; i < 2000; ++i)
        sense.translation += "w, ";
    entry.senses = {sense};
    ViewLayout layout = ViewLayout::Build(entry, 400, 15, measure);
    EXPECT_EQ(layout.boxes.size(), kMaxViewBoxes);
    EXPECT_EQ(std::count_if(layout.pieces.begin(), layout.pieces.end(),
                            [](const ViewPiece& p) { return p.text == "w,"; }),
              2000);
    EXPECT_EQ(layout.pieces.back().group, -1);
}

TEST(LexiconPronunciation, CapitalsAndMarksBecomeIpaSymbols) {
    struct Case {
        const char* written;
        const char16_t* shown;
    } cases[] = {
        {"'kQsl", u"\u02C8k\u00E6sl"},           // castle
        {"DIs", u"\u00F0\u026As"},               // this
        {"Ci:z", u"t\u0283i\u02D0z"},            // cheese
        {"'mEZE", u"\u02C8m\u0259\u0292\u0259"}, // stress, schwa, measure
        {"TINk", u"\u03B8\u026A\u014Bk"},        // think
        {"bFd kVp hHt lO: bUk fAR", u"b\u025Cd k\u028Cp h\u0252t l\u0254\u02D0 b\u028Ak f\u0251r"},
        {",Sip", u"\u02CC\u0283ip"},   // secondary stress
        {"B", u"1"},                   // a capital without a sound
        {"hrat \xE8", u"hrat \u010D"}, // other letters in the code page
    };
    for (const Case& c : cases)
        EXPECT_EQ(PronunciationSymbols(c.written), std::u16string(c.shown)) << c.written;
    EXPECT_EQ(PronunciationGap(u't', u'\u0283'), 0);
    EXPECT_EQ(PronunciationGap(u'd', u'\u0292'), 0);
    EXPECT_EQ(PronunciationGap(u't', u's'), 1);
    EXPECT_EQ(PronunciationGap(u'\u0283', u't'), 1);
}

// A shown window painted white, to draw on and read back.
HWND WhiteWindow(int width, int height) {
    // The caller destroys this window. The device context and the brush used for painting it are
    // released here.
    HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                  nullptr, nullptr, nullptr, nullptr);
    HDC dc = GetDC(window);
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, white);
    DeleteObject(white);
    ReleaseDC(window, dc);
    return window;
}

TEST(LexiconViewLayout, StylesAndTheChosenGroupInPixels) {
    HWND window = WhiteWindow(400, 120);
    HDC dc = GetDC(window);
    // Real fonts are measured here, so positions aren't known beforehand; the areas to inspect are
    // taken from the pieces and the same measure.
    GdiViewMeasure measure(dc);
    ViewLayout layout = ViewLayout::Build(SampleEntry(), 400, 15, measure);
    const ViewPiece* castle = Piece(layout, "castle,");
    ASSERT_NE(castle, nullptr);
    DrawViewLayout(dc, layout, castle->group);
    int w = 0, h = 0;
    DWORD* pixels = nullptr;
    ASSERT_TRUE(GetWindowImagePixels(window, &w, &h, &pixels));
    // Pixels of a hue: text edges are smoothed, so the dominant channel counts ('k' for
    // near black), not the exact colour.
    auto hue = [](DWORD p) {
        // Near black is tested first; a colour must then lead both other channels by more than 40.
        // The expected colour goes through the same test: 0x007F00 has green 127 and counts as
        // 'g'.
        int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        if (r < 40 && g < 40 && b < 40) return 'k';
        if (r > g + 40 && r > b + 40) return 'r';
        if (g > r + 40 && g > b + 40) return 'g';
        if (b > r + 40 && b > g + 40) return 'b';
        return '-';
    };
    auto countIn = [&](int left, int top, int right, int bottom, DWORD colour) {
        int n = 0;
        // Clamped to the image, because an area around a word may reach past its edges.
        for (int y = std::max(top, 0); y < std::min(bottom, h); ++y)
            for (int x = std::max(left, 0); x < std::min(right, w); ++x)
                if (hue(pixels[y * w + x]) == hue(colour)) ++n;
        return n;
    };
    const ViewPiece* head = Piece(layout, "hrad");
    int headWidth = measure.Width(kStyleHeadword, "hrad");
    // COLORREF 0xFF0000 is blue on the screen.
    EXPECT_GT(countIn(head->x, head->y - 14, head->x + headWidth, head->y + 3, 0x0000FF), 0);
    int castleWidth = measure.Width(kStyleTranslation, "castle,");
    EXPECT_GT(countIn(castle->x, castle->y - 8, castle->x + castleWidth, castle->y, 0x000000), 20)
        << "the chosen group on black";
    const ViewPiece* strong = Piece(layout, "stronghold");
    int strongWidth = measure.Width(kStyleEmphasis, "stronghold");
    EXPECT_GT(countIn(strong->x, strong->y - 12, strong->x + strongWidth, strong->y + 3, 0x007F00),
              0)
        << "the emphasis in green";
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

// Checks the width of a pronunciation against its symbols measured one at a time, then that it is
// really drawn.
TEST(LexiconViewLayout, ThePronunciationIsDrawnSymbolBySymbol) {
    HWND window = WhiteWindow(400, 60);
    HDC dc = GetDC(window);
    LexiconEntry entry;
    entry.header.text = "church";
    entry.header.pronunciation = "'CF:C";
    GdiViewMeasure measure(dc);
    ViewLayout layout = ViewLayout::Build(entry, 400, 20, measure);
    const ViewPiece* pronunciation = Piece(layout, "['CF:C]");
    ASSERT_NE(pronunciation, nullptr);
    // Symbol by symbol with a pixel between, none inside the affricates.
    int symbols = 0;
    // The nine symbols are the brackets and the converted "'CF:C", in which both C's became two
    // symbols.
    for (const char16_t* s = u"[\u02C8t\u0283\u025C\u02D0t\u0283]"; *s; ++s) {
        SIZE size{};
        // This font has to match the one the measure uses for pronunciations, or the sums differ.
        HFONT font =
            CreateFontW(-12, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
        HGDIOBJ old = SelectObject(dc, font);
        GetTextExtentPoint32W(dc, s, 1, &size);
        // The old font is selected back first, since a font must not be deleted while a device
        // context still uses it.
        SelectObject(dc, old);
        DeleteObject(font);
        symbols += size.cx;
    }
    int width = measure.Width(kStylePronunciation, pronunciation->text);
    // Nine symbols have 8 gaps of one pixel, less the 2 inside the affricates, so 6 pixels are
    // added to the symbols' own widths.
    EXPECT_EQ(width, symbols + 8 - 2);
    // -1 chooses no group, so the pronunciation is drawn in its normal colour, not as a chosen
    // one.
    DrawViewLayout(dc, layout, -1);
    int w = 0, h = 0;
    DWORD* pixels = nullptr;
    ASSERT_TRUE(GetWindowImagePixels(window, &w, &h, &pixels));
    // Its colour is red on the screen (COLORREF 0x0000FF).
    int red = 0;
    for (int y = std::max(pronunciation->y - 14, 0); y < std::min(pronunciation->y + 4, h); ++y)
        for (int x = pronunciation->x; x < std::min(pronunciation->x + width, w); ++x) {
            DWORD p = pixels[y * w + x];
            int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            if (r > g + 40 && r > b + 40) ++red;
        }
    EXPECT_GT(red, 30) << "the pronunciation shows";
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

} // namespace
} // namespace lexmora
