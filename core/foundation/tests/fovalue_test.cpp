/*
 * Tests the parsers and formatters for FO attribute values: lengths, percentages, colours, border
 * styles and the shorthands that combine them. Lengths come out in twips, 1440 to the inch.
 * Pixels, ems and bare numbers depend on the screen resolution, so those tests run in AtDpi at 96
 * and 120 dpi, while the FoValue tests need no fixed one. Most tests walk a table of texts with
 * expected results. Bad input has a defined result for each parser, and that is tested as closely
 * as good input.
 */
#include "core/foundation/fovalue.h"
#include "core/foundation/screendpi.h"
#include "platform/win32/gdi.h"
#include "platform/win32/user.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QString>

#include <array>
#include <string>

namespace {

// Failure messages are streams of char, so the UTF-16 text is converted to UTF-8 for them.
std::string Narrow(std::u16string_view text) {
    return QString::fromStdU16String(std::u16string(text)).toStdString();
}

// Runs each test at a fixed screen resolution and restores the desktop's afterwards.
class AtDpi : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SetScreenDpi(static_cast<WORD>(GetParam())); }
    void TearDown() override { SetScreenDpi(0); }
    // Twips in a pixel: 15 at 96 dpi and 12 at 120 dpi, both without a remainder.
    int Px() const { return 1440 / GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Screens, AtDpi, ::testing::Values(96, 120),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "dpi";
                         });

TEST_P(AtDpi, LengthsInEveryUnit) {
    struct Case {
        const char16_t* text;
        int32_t twips;
    };
    const int px = Px();
    // Fractions are cut off, not rounded: 1cm is 1440 / 2.54 = 566.9 and gives 566. An em is 12
    // pixels, so 1.5em is 18. A number with no unit, or with a percent sign, is read as pixels,
    // and a unit with no number gives 0.
    const Case cases[] = {
        {u"12pt", 240},    {u"1in", 1440},      {u"2.54cm", 1440},    {u"25.4mm", 1440},
        {u"1cm", 566},     {u"12 pt", 240},     {u"12PT", 240},       {u"1pc", 240},
        {u"-1in", -1440},  {u"+2pt", 40},       {u".5in", 720},       {u"1e1pt", 200},
        {u"1E-1in", 144},  {u"1.5cm", 850},     {u"1\u00A0in", 1440}, {u"\t1in\t", 1440},
        {u"2px", 2 * px},  {u"1.5em", 18 * px}, {u"1em", 12 * px},    {u"12", 12 * px},
        {u"12%", 12 * px}, {u"-3", -3 * px},    {u"px", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseLength(c.text), c.twips) << Narrow(c.text);
    if (GetParam() == 96) {
        // A fixed number beside the computed ones, so a mistake in Px could not hide one in the
        // parser: 18 * 15 = 270.
        EXPECT_EQ(ParseLength(u"1.5em"), 270);
    }
    EXPECT_EQ(LengthUnitTwips(kUnitPx), px);
    EXPECT_EQ(LengthUnitTwips(kUnitEm), 12 * px);
}

TEST_P(AtDpi, TheFlagKeepsBareNumbersUnscaled) {
    // With the second argument a bare number comes back as it is, and the flag tells whether a
    // unit was found. It starts as true, so the false has to come from the call.
    bool unit = true;
    EXPECT_EQ(ParseLength(u"12", &unit), 12);
    EXPECT_FALSE(unit);
    EXPECT_EQ(ParseLength(u"12pt", &unit), 240);
    EXPECT_TRUE(unit);
    EXPECT_EQ(ParseLength(u"7.9", &unit), 7);
    // Cut towards zero: rounding down would give -8.
    EXPECT_EQ(ParseLength(u"-7.9", &unit), -7);
    EXPECT_EQ(ParseLength(u"abc", &unit), 0);
    EXPECT_FALSE(unit);
    EXPECT_EQ(ParseLength(u"abc"), 0);
}

TEST_P(AtDpi, LengthExpressions) {
    struct Case {
        const char16_t* text;
        int32_t twips;
        bool length;
    };
    const int px = Px();
    // The last column is the expected flag: true for a length, false for a plain number. 7pt mod
    // 2pt leaves 1pt, which is 20 twips, and a minus after an operator is a sign, so 1in - -1in
    // makes two inches.
    const Case cases[] = {
        // 8in / 10 - 2in / 12: 1152 - 240.
        {u"8in div 10 - 2in div 12", 912, true},
        {u"(1in + 0.5in) * 2", 4320, true},
        {u"2 * 3pt", 120, true},
        {u"1in - -1in", 2880, true},
        {u"7pt mod 2pt", 20, true},
        {u"10in div 5in", 2, false}, // a length by a length: a number
        {u"(2 + 1)", 3, false},
        {u"1IN DIV 2", 720, true},
        // No expressions (a division by zero, an area, a length plus a number, a
        // percentage, no blanks around div, an open end): read as before, the leading
        // number without its unit.
        {u"1in div 0", 1, false},
        {u"1in * 1in", 1, false},
        {u"1in + 2", 1, false},
        {u"50% - 1in", 50, false},
        {u"1indiv2", 1, false},
        {u"1in div", 1, false},
        {u"((((1in", 0, false},
    };
    for (const Case& c : cases) {
        // Preset to the opposite of the expected flag, so a call that left it alone would fail.
        bool unit = !c.length;
        EXPECT_EQ(ParseLength(c.text, &unit), c.twips) << Narrow(c.text);
        EXPECT_EQ(unit, c.length) << Narrow(c.text);
    }
    // Without the flag, a number stays a pixel count.
    EXPECT_EQ(ParseLength(u"(2 + 1)"), 3 * px);
    // Expressions are read here as well; the packed result is unpacked before comparing.
    EXPECT_EQ(PackedLengthValue(ParseLengthOrPercent(u"8in div 10 - 2in div 12")), 912);
}

TEST_P(AtDpi, LengthOrPercent) {
    // The packed form keeps the number above two low bits, and bit 0 marks a percentage: 50 * 4 +
    // 1 = 201.
    EXPECT_EQ(ParseLengthOrPercent(u"50%"), 50 << 2 | 1);
    EXPECT_EQ(ParseLengthOrPercent(u"50%"), 201);
    // A length has the mark clear: 1440 * 4 = 5760. A bare 7 is packed unscaled as 28, not turned
    // into pixels as ParseLength would do.
    EXPECT_EQ(ParseLengthOrPercent(u"1in"), 5760);
    EXPECT_EQ(ParseLengthOrPercent(u"7"), 28);
    EXPECT_EQ(ParseLengthOrPercent(u"100 %"), 401);
    EXPECT_EQ(ParseLengthOrPercent(u"2px"), (2 * Px()) << 2);
    // Unpacking has to keep the sign although the low bits of a negative number are in use.
    const int32_t negative = ParseLengthOrPercent(u"-50%");
    EXPECT_TRUE(PackedIsPercent(negative));
    EXPECT_EQ(PackedLengthValue(negative), -50);
    EXPECT_EQ(PackedLengthValue(ParseLengthOrPercent(u"-1in")), -1440);
    // A percent sign with a unit behind it does not make a percentage.
    EXPECT_FALSE(PackedIsPercent(ParseLengthOrPercent(u"50%in")));
}

TEST_P(AtDpi, FormatLength) {
    struct Case {
        int32_t twips;
        int unit;
        const char16_t* text;
    };
    // Two decimals are written, but 28 twips, about 0.049cm, come out as a bare 0cm, without a
    // minus sign for -28. A unit number outside the table gives empty text. INT32_MIN has no
    // positive counterpart in 32 bits, so its sign cannot be dropped by plain negation.
    const Case cases[] = {
        {1440, kUnitIn, u"1.00in"},
        {720, kUnitCm, u"1.27cm"},
        {10, kUnitPt, u"0.50pt"},
        {-720, kUnitCm, u"-1.27cm"},
        {28, kUnitCm, u"0cm"},
        {-28, kUnitCm, u"0cm"},
        {0, kUnitMm, u"0.00mm"},
        {1440, 7, u""},
        {1440, -1, u""},
        {240, kUnitPc, u"1.00pc"},
        {57, kUnitCm, u"0.10cm"},
        {14400, kUnitIn, u"10.00in"},
        {INT32_MIN, kUnitPt, u"-107374182.40pt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLength(c.twips, c.unit), c.text) << c.twips << " " << c.unit;
    EXPECT_EQ(FormatLength(3 * Px(), kUnitPx), u"3.00px");
    EXPECT_EQ(FormatLength(18 * Px(), kUnitEm), u"1.50em");
}

TEST(FoValue, UnitNames) {
    // The order is the numbering of the units, which FormatLength and LengthUnitTwips use as well.
    const char16_t* names[] = {u"cm", u"mm", u"in", u"pt", u"pc", u"px", u"em"};
    for (int unit = 0; unit < kLengthUnitCount; ++unit)
        EXPECT_EQ(std::u16string(LengthUnitName(unit)), names[unit]);
    EXPECT_EQ(std::u16string(LengthUnitName(7)), u"");
    EXPECT_EQ(std::u16string(LengthUnitName(-1)), u"");
    // An unknown unit has the factor of a point, 20, and not zero.
    EXPECT_EQ(LengthUnitTwips(7), 20.0);
}

TEST(FoValue, ColourForms) {
    struct Case {
        const char16_t* text;
        COLORREF colour;
    };
    // A COLORREF has red in its lowest byte, so #123456 becomes 0x00563412. Short forms double
    // each digit: #f80 is ff, 88, 00. Parts of rgb() are held within 0 to 255, and a missing
    // closing bracket or a semicolon after the digits does no harm.
    const Case cases[] = {
        {u"red", 0x000000FF},           {u"#FF0000", 0x000000FF},
        {u"rgb(255,0,0)", 0x000000FF},  {u"RGB(0,0,255)", 0x00FF0000},
        {u"rgb( 1, 2, 3)", 0x00030201}, {u"rgb(1,2,3", 0x00030201},
        {u"#fff", 0x00FFFFFF},          {u"#f80", 0x000088FF},
        {u"#123456", 0x00563412},       {u"#abcdef;", 0x00EFCDAB},
        {u"rgb(256,0,0)", 0x000000FF},  {u"rgb(999999999999,0,-5)", 0x000000FF},
        {u"transparent", 0xFF000000},   {u"lightgrey", 0x00D3D3D3},
        {u"aliceblue", 0x00FFF8F0},     {u"yellowgreen", 0x0032CD9A},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseColor(c.text), c.colour) << Narrow(c.text);
}

TEST(FoValue, EveryColourKeywordHasItsPublishedValue) {
    // The CSS colour keywords spelt with "gray", plus lightgrey and without lightgray.
    const QStringList excluded = {u"darkgrey"_qs,  u"darkslategrey"_qs,  u"dimgrey"_qs,  u"grey"_qs,
                                  u"lightgray"_qs, u"lightslategrey"_qs, u"slategrey"_qs};
    int found = 0;
    // Qt's own colour list serves as an independent reference for the values.
    for (const QString& name : QColor::colorNames()) {
        const std::u16string text = name.toStdU16String();
        COLORREF colour = 0x12345678;
        const bool known = TryParseColor(text, colour);
        // The other spellings must be unknown. transparent is known, but it has no RGB value to
        // compare and is checked below.
        if (excluded.contains(name) || name == u"transparent"_qs) {
            EXPECT_EQ(known, name == u"transparent"_qs) << name.toStdString();
            continue;
        }
        ASSERT_TRUE(known) << name.toStdString();
        const QColor expected(name);
        EXPECT_EQ(colour, RGB(expected.red(), expected.green(), expected.blue()))
            << name.toStdString();
        ++found;
    }
    COLORREF colour = 0;
    EXPECT_TRUE(TryParseColor(u"lightgrey", colour));
    EXPECT_TRUE(TryParseColor(u"transparent", colour));
    EXPECT_EQ(colour, kTransparent);
    // The loop skips lightgrey because Qt's list is compared without it, so it is added here: 140
    // + 1.
    EXPECT_EQ(found + 1, 141); // every keyword but transparent has a published value
    // Keywords are matched in lower case, unlike RGB(, which may be written in capitals.
    EXPECT_FALSE(TryParseColor(u"Red", colour));
}

TEST(FoValue, FourSides) {
    struct Case {
        const char16_t* text;
        int tokens;
        std::array<int32_t, 4> sides; // top, right, bottom, left
    };
    // One value serves all four sides, two stand for top with bottom and right with left, and with
    // three the left side copies the right. A single blank separates, so two blanks in a row hold
    // an empty token that counts and reads as 0.
    const Case lengths[] = {
        {u"5pt", 1, {100, 100, 100, 100}},
        {u"1pt 2pt", 2, {20, 40, 20, 40}},
        {u"1pt 2pt 3pt", 3, {20, 40, 60, 40}},
        {u"1pt  2pt", 3, {20, 0, 40, 0}}, // two blanks: the middle token is empty
        {u"1pt 2pt 3pt 4pt", 4, {20, 40, 60, 80}},
    };
    for (const Case& c : lengths) {
        std::array<int32_t, 4> sides{};
        EXPECT_EQ(ParseFourLengths(c.text, sides.data()), c.tokens) << Narrow(c.text);
        EXPECT_EQ(sides, c.sides) << Narrow(c.text);
    }
    // Here the numbers are border styles: solid 4, none 0, dotted 2. An unknown word still counts
    // as a token and gives -1.
    const Case styles[] = {
        {u"solid none dotted", 3, {4, 0, 2, 0}},
        {u"bogus", 1, {-1, -1, -1, -1}},
    };
    for (const Case& c : styles) {
        std::array<int32_t, 4> sides{};
        EXPECT_EQ(ParseFourBorderStyles(c.text, sides.data()), c.tokens) << Narrow(c.text);
        EXPECT_EQ(sides, c.sides) << Narrow(c.text);
    }
    std::array<COLORREF, 4> colours{};
    EXPECT_EQ(ParseFourColors(u"red blue", colours.data()), 2);
    EXPECT_EQ(colours, (std::array<COLORREF, 4>{0xFF, 0xFF0000, 0xFF, 0xFF0000}));
}

TEST(FoValue, BorderShorthandReadsTokensByKind) {
    struct Case {
        const char16_t* text;
        int parts;
        int32_t width;
        int32_t style;
        COLORREF colour;
    };
    // Outputs preset to -1 / 0xEEEEEEEE show what the text left alone.
    const COLORREF kUntouched = 0xEEEEEEEE;
    // Each token is recognised by its kind, so the order is free, and the result counts the parts
    // accepted. Blanks inside rgb() do not split it. Of two widths the first is kept, and a
    // negative width or a bad colour is passed over without stopping the rest.
    const Case cases[] = {
        {u"1pt solid red", 3, 20, 4, 0x000000FF},
        {u"solid red", 2, -1, 4, 0x000000FF},
        {u"red 1pt", 2, 20, -1, 0x000000FF},
        {u"red", 1, -1, -1, 0x000000FF},
        {u"dashed", 1, -1, 3, kUntouched},
        {u"red dotted 2pt", 3, 40, 2, 0x000000FF},
        {u"thin solid #00ff00", 3, 10, 4, 0x0000FF00},
        {u"thick", 1, 40, -1, kUntouched},
        {u"1pt  solid\tblue", 3, 20, 4, 0x00FF0000},
        {u"rgb(1, 2, 3) 1pt none", 3, 20, 0, 0x00030201},
        {u"", 0, -1, -1, kUntouched},
        {u"bogus", 0, -1, -1, kUntouched},
        {u"-1pt solid", 1, -1, 4, kUntouched},
        {u"1pt 2pt", 1, 20, -1, kUntouched},
        {u"#12 solid", 1, -1, 4, kUntouched},
        {u"0 none", 2, 0, 0, kUntouched},
    };
    for (const Case& c : cases) {
        int32_t width = -1, style = -1;
        COLORREF colour = kUntouched;
        EXPECT_EQ(ParseBorderShorthand(c.text, &width, &style, &colour), c.parts) << Narrow(c.text);
        EXPECT_EQ(width, c.width) << Narrow(c.text);
        EXPECT_EQ(style, c.style) << Narrow(c.text);
        EXPECT_EQ(colour, c.colour) << Narrow(c.text);
    }
    // Null outputs are allowed: the parts are still recognised and counted.
    EXPECT_EQ(ParseBorderShorthand(u"1pt solid red", nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(ParseBorderShorthand(nullptr, nullptr, nullptr, nullptr), 0);
}

// Bad input of every parser: the documented failure result, never a crash or a value
// that would break layout.
TEST_P(AtDpi, BadInputGivesTheFailureResult) {
    // Selects the parser for a case, so one table covers them all.
    enum Kind { Length, LengthFlag, Percent, Colour, Style };
    struct Case {
        Kind kind;
        const char16_t* text;
        // Wide enough for signed lengths and unsigned colours alike.
        int64_t expected;
    };
    const int px = Px();
    // Numbers too large to represent give 0, not the nearest limit. An exponent without digits is
    // dropped, so "1e" is one pixel. For packed values the percent mark survives a bad number, so
    // "%" and "1e30%" give 0 * 4 + 1 = 1.
    const Case cases[] = {
        {Length, nullptr, 0},
        {Length, u"", 0},
        {Length, u"   ", 0},
        {Length, u"abc", 0},
        {Length, u"1e30in", 0},
        {Length, u"1e30", 0},
        {Length, u"-1e30pt", 0},
        {Length, u"1e999999in", 0},
        {Length, u"99999999999999999999999999999999999999999999999999999999999999999999in", 0},
        {Length, u"0.0000000000000000000000000000000000000000000000000000000000001in", 0},
        {Length, u"inf", 0},
        {Length, u"nan", 0},
        {Length, u"0x10pt", 0},
        {Length, u"-", 0},
        {Length, u".", 0},
        {Length, u"12px px", 12 * px}, // unknown unit "pxpx": a bare pixel count
        {Length, u"5%", 5 * px},
        {Length, u"1e", px},
        {Length, u"20000000", 0}, // 20,000,000 pixels is out of range
        {LengthFlag, u"1e30", 0},
        {LengthFlag, u"12px px", 12},
        {Percent, u"", 0},
        {Percent, u"%", 1},
        {Percent, u"1e30%", 1},
        {Colour, nullptr, 0},
        {Colour, u"", 0},
        {Colour, u"#12", 0},
        {Colour, u"#", 0},
        {Colour, u"#1234567", 0},
        {Colour, u"#-12", 0},
        {Colour, u"#xyz", 0},
        {Colour, u"rgb(1,2)", 0},
        {Colour, u"rgb(1 ,2,3)", 0},
        {Colour, u"rgb()", 0},
        {Colour, u"rgb(a,b,c)", 0},
        {Colour, u"Rgb(1,2,3)", 0},
        {Colour, u"nosuchcolour", 0},
        {Colour, u" red", 0},
        {Colour, u"rgb(-1,-2,-3)", 0},
        {Style, nullptr, -1},
        {Style, u"", -1},
        {Style, u"Solid", -1},
        {Style, u"solid ", -1},
    };
    for (const Case& c : cases) {
        int64_t got = 0;
        bool unit = true;
        switch (c.kind) {
        case Length:
            got = ParseLength(c.text);
            break;
        case LengthFlag:
            got = ParseLength(c.text, &unit);
            break;
        case Percent:
            got = ParseLengthOrPercent(c.text);
            break;
        case Colour:
            got = ParseColor(c.text);
            break;
        case Style:
            got = ParseBorderStyle(c.text);
            break;
        }
        // Narrow cannot take a null text, so those cases print a placeholder.
        EXPECT_EQ(got, c.expected) << c.kind << " " << (c.text ? Narrow(c.text) : "(null)");
        if (c.kind == Length || c.kind == LengthFlag) {
            // Whatever the input, a length stays within this limit.
            EXPECT_LE(std::llabs(got), kMaxLengthTwips);
        }
    }
    // Preset to 1, so the zeros must have been written. A null text counts as one empty token and
    // sets all four sides.
    int32_t sides[4] = {1, 1, 1, 1};
    EXPECT_EQ(ParseFourLengths(nullptr, sides), 1);
    EXPECT_EQ(sides[0], 0);
    EXPECT_EQ(sides[3], 0);
    EXPECT_EQ(ParseFourLengths(u"1e30in 1e30in", sides), 2);
    EXPECT_EQ(sides[1], 0);
}

TEST(FoValue, ScreenResolutionIsTheDesktops) {
    // 0 removes a fixed resolution, and ScreenDpi then has to agree with what the screen device
    // reports.
    SetScreenDpi(0);
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(ScreenDpi(), GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
    EXPECT_GT(ScreenDpi(), 0);
    SetScreenDpi(144);
    EXPECT_EQ(ScreenDpi(), 144);
    // A fixed resolution takes effect at once in the parser: 1440 / 144 = 10 twips to the pixel.
    EXPECT_EQ(ParseLength(u"1px"), 10);
    // The resolution is shared by the whole process, so it is put back for the tests that follow.
    SetScreenDpi(0);
}

TEST(FoValue, WindowsFamily) {
    EXPECT_TRUE(IsWindowsNT());
}

} // namespace
