// Style sheets imported through Cascor: what each declaration stores in its rule, and
// the values refused.
#include "core/document/cssrules.h"
#include "core/foundation/fovalue.h"
#include "core/layout/cssimport.h"
#include "core/layout/pluginlist.h"
#include "core/layout/tests/layoutfixture.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks what the importer stores in a rule record, slot by slot, and which values it refuses.
// Tests of whole sheets put the text on the document and run the parser; the table of single
// values calls the importer's handlers directly. Both end by finding the record through its
// selector and reading its formats, display and flags. Lengths are stored in twentieths of a
// point, and colours with red in the lowest byte. Records stay on the document, so a second import
// updates those of the same name unless the list is cleared.
constexpr int32_t kDefault = INT32_MIN; // the value of the default record

class CssImportTest : public LayoutTest {
protected:
    void Import(const std::string& css) {
        // The text is replaced at each call, but the rules from earlier imports stay;
        // SelectorsAreLowerCasedAndShareOneRecord relies on that.
        doc->cssText.reset(new char[css.size() + 1]);
        std::memcpy(doc->cssText.get(), css.c_str(), css.size() + 1);
        ASSERT_EQ(ImportCssStyleSheet(doc), 0);
    }
    // Finds a record by its exact stored name, which is lower case, and gives null if there is
    // none, so tests check the result before they read from it.
    StyleRecord* Rule(const WCHAR* selector) { return doc->FindCssRule(selector); }
};

// A declaration as the parser reports it: the property and its values (kind, text).
struct ValueCase {
    const char* name;
    const char* property;
    // A list, because a shorthand such as border-left reports several values for one property.
    std::vector<std::pair<int, const char*>> values;
    // Selects the format to read as well as the defaults to compare with; the slot numbers of the
    // two formats are separate.
    bool block; // a paragraph value (else a character value)
    int slot;
    int32_t expected; // kDefault: the default record's value (refused)
};

std::ostream& operator<<(std::ostream& out, const ValueCase& c) {
    return out << c.name;
}

// The fixture already derives from the GoogleTest base class, so only the parameter interface is
// added to it.
class CssValueTest : public CssImportTest, public ::testing::WithParamInterface<ValueCase> {};

// The parser checks some values itself (it drops a rule set with "font-size: all"), so the
// handlers are driven here as the parser calls them.
TEST_P(CssValueTest, StoresOrRefuses) {
    const ValueCase& c = GetParam();
    doc->cssText.reset(new char[1]{0});
    {
        // The importer lives in its own block and is gone before the rule is read. No call closes
        // the property, so the record is looked at only when nothing more can be stored.
        cssMImporter importer(doc);
        importer.AppendSelector("p");
        // The selector has to be ended before a property starts, so that the values have a record
        // to go to.
        importer.EndSelector();
        importer.BeginProperty(c.property);
        for (const auto& [kind, text] : c.values) importer.AddValue(kind, text);
    }
    StyleRecord* rule = Rule(u"p");
    ASSERT_NE(rule, nullptr);
    CharProps charDefaults;
    charDefaults.SetDefaults();
    BlockProps blockDefaults;
    blockDefaults.SetDefaults();
    // The marker stands for whatever SetDefaults puts in the slot, so a refused value is compared
    // with the real default and the table need not repeat it.
    const int32_t expected = c.expected != kDefault ? c.expected
                             : c.block              ? blockDefaults.Get(c.slot)
                                                    : charDefaults.Get(c.slot);
    EXPECT_EQ(c.block ? rule->blockFormat.Get(c.slot) : rule->charFormat.Get(c.slot), expected);
}

// Short names for the value kinds keep most rows of the table on one line.
constexpr int N = CSS_NUMBER, L = CSS_LENGTH, I = CSS_IDENT, PC = CSS_PERCENTAGE,
              H = CSS_HEXCOLOR;

// Worked values: 12pt is 12 * 20 = 240, 1in is 1440, and #ff0000 is stored as 0x0000FF. A font
// size percentage is stored through BiasInt, which marks it to be resolved later against the
// parent. Line height keeps a percentage in the upper 16 bits, so 2 becomes 200 << 16. The sides
// are not ordered alike: margin-top is slot 2 after the left margin, but border-top-width is slot
// 1 after the left border. Negative margins are stored; negative padding and border widths are
// refused.
const ValueCase kValueCases[] = {
    {"FontSizeMedium", "font-size", {{I, "medium"}}, false, kCharFontSize, 240},
    {"FontSizeXxSmall", "font-size", {{I, "xx-small"}}, false, kCharFontSize, 120},
    {"FontSizeXxLarge", "font-size", {{I, "xx-large"}}, false, kCharFontSize, 480},
    {"FontSizeLarger", "font-size", {{I, "larger"}}, false, kCharFontSize, BiasInt(120)},
    {"FontSizeSmaller", "font-size", {{I, "smaller"}}, false, kCharFontSize, BiasInt(80)},
    {"FontSizePercent", "font-size", {{PC, "120%"}}, false, kCharFontSize, BiasInt(120)},
    {"FontSizePoints", "font-size", {{L, "12pt"}}, false, kCharFontSize, 240},
    {"FontSizeUnknownWord", "font-size", {{I, "all"}}, false, kCharFontSize, kDefault},
    {"FontSizeHuge", "font-size", {{L, "1e30px"}}, false, kCharFontSize, kDefault},
    {"FontSizeNegative", "font-size", {{L, "-5pt"}}, false, kCharFontSize, kDefault},
    {"FontSizeZero", "font-size", {{N, "0"}}, false, kCharFontSize, kDefault},
    {"FontSizeBeyondFonts", "font-size", {{L, "2000pt"}}, false, kCharFontSize, kDefault},
    {"FontSizeAbsurdPercent", "font-size", {{PC, "5000%"}}, false, kCharFontSize, kDefault},
    {"FontSizeOtherKind", "font-size", {{H, "#123"}}, false, kCharFontSize, kDefault},
    {"WeightNormal", "font-weight", {{I, "normal"}}, false, kCharBold, 0},
    {"WeightLighter", "font-weight", {{I, "lighter"}}, false, kCharBold, 0},
    {"Weight100", "font-weight", {{N, "100"}}, false, kCharBold, 0},
    {"Weight500", "font-weight", {{N, "500"}}, false, kCharBold, 0},
    {"Weight600", "font-weight", {{N, "600"}}, false, kCharBold, 1},
    {"WeightBold", "font-weight", {{I, "bold"}}, false, kCharBold, 1},
    {"WeightBolder", "font-weight", {{I, "bolder"}}, false, kCharBold, 1},
    {"Weight900", "font-weight", {{N, "900"}}, false, kCharBold, 1},
    {"Italic", "font-style", {{I, "italic"}}, false, kCharItalic, 1},
    {"SmallCaps", "font-variant", {{I, "small-caps"}}, false, kCharCase, 1},
    {"Uppercase", "text-transform", {{I, "uppercase"}}, false, kCharCase, 2},
    {"Lowercase", "text-transform", {{I, "lowercase"}}, false, kCharCase, 1},
    {"TransformUnknown", "text-transform", {{I, "sideways"}}, false, kCharCase, kDefault},
    {"LineThrough", "text-decoration", {{I, "line-through"}}, false, kCharDecoration, 3},
    {"LineThroughLeavesFlag", "text-decoration", {{I, "line-through"}}, false,
     kCharLineThrough, kDefault},
    {"Overline", "text-decoration", {{I, "overline"}}, false, kCharDecoration, 2},
    {"ColourHex", "color", {{H, "#ff0000"}}, false, kCharColour, 0x0000FF},
    {"LetterSpacing", "letter-spacing", {{L, "2pt"}}, false, kCharLetterSpacing, 40},
    {"TextAlignCenter", "text-align", {{I, "center"}}, true, kBlockTextAlign, 1},
    {"TextIndent", "text-indent", {{L, "1in"}}, true, kBlockFirstLineIndent, 1440},
    {"MarginLeft", "margin-left", {{L, "1in"}}, true, kBlockMarginLeft, 1440},
    {"MarginNegative", "margin-top", {{L, "-1in"}}, true, kBlockMarginLeft + 2, -1440},
    {"MarginAbsurd", "margin-left", {{L, "1e9in"}}, true, kBlockMarginLeft, kDefault},
    {"MarginBeyondPages", "margin-left", {{L, "300in"}}, true, kBlockMarginLeft, kDefault},
    {"LineHeightAbsurd", "line-height", {{N, "1e9"}}, true, kBlockLineHeight, 100 << 16},
    {"LineHeightInherit", "line-height", {{I, "inherit"}}, true, kBlockLineHeight, kDefault},
    {"LineHeightDouble", "line-height", {{N, "2"}}, true, kBlockLineHeight, 200 << 16},
    {"Background", "background-color", {{H, "#00ff00"}}, true, kBlockBackground, 0x00FF00},
    {"PaddingNegative", "padding-left", {{L, "-2pt"}}, true, kBlockPaddingLeft, kDefault},
    {"PaddingWord", "padding-left", {{I, "auto"}}, true, kBlockPaddingLeft, 0},
    {"BorderWidthNegative", "border-width", {{L, "-3px"}}, true, kBlockBorderWidthLeft, kDefault},
    {"BorderWidthInherit", "border-width", {{I, "inherit"}}, true, kBlockBorderWidthLeft + 1,
     kDefault},
    {"BorderWidthUnknown", "border-left-width", {{I, "wide"}}, true, kBlockBorderWidthLeft,
     kDefault},
    {"BorderWidthThin", "border-width", {{I, "thin"}}, true, kBlockBorderWidthLeft + 3, 10},
    {"BorderWidthThick", "border-top-width", {{I, "thick"}}, true, kBlockBorderWidthLeft + 1, 40},
    {"BorderSideParts", "border-left", {{L, "2pt"}, {I, "solid"}, {H, "#0000ff"}}, true,
     kBlockBorderColourLeft, 0xFF0000},
    {"BorderAllSides", "border", {{I, "medium"}}, true, kBlockBorderWidthLeft + 2, 20},
    {"ListStyleSquare", "list-style-type", {{I, "square"}}, true, kBlockListStyle, 4},
    {"ListStyleInherit", "list-style-type", {{I, "inherit"}}, true, kBlockListStyle, kDefault},
    {"ListPosition", "list-style-position", {{I, "inside"}}, true, kBlockListPosition, 1},
    {"ListShorthand", "list-style", {{I, "decimal"}, {I, "outside"}}, true, kBlockListPosition, 2},
    {"ZIndexRefused", "z-index", {{N, "5"}}, false, kCharColour, kDefault},
    {"LangRefused", "xml:lang", {{I, "en"}}, false, kCharLanguage, kDefault},
    {"PropertyNameCase", "COLOR", {{H, "#ff0000"}}, false, kCharColour, 0x0000FF},
};

// The names become part of the test names, so they must be unique and contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Declarations, CssValueTest, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SidesCase {
    const char* name;
    const char* values;
    // These follow the order of the slots, left first, and not the CSS order, which starts at the
    // top.
    int32_t left, top, right, bottom;
};

std::ostream& operator<<(std::ostream& out, const SidesCase& c) {
    return out << c.name;
}

class CssSidesTest : public CssImportTest, public ::testing::WithParamInterface<SidesCase> {};

TEST_P(CssSidesTest, PaddingAndBorderWidthShorthands) {
    const SidesCase& c = GetParam();
    // Both shorthands get the same values because they must share them out to the sides in the
    // same way.
    Import(std::string("p { padding: ") + c.values + "; border-width: " + c.values + " }");
    StyleRecord* rule = Rule(u"p");
    ASSERT_NE(rule, nullptr);
    // Padding and border widths each take four slots in a row: left, top, right, bottom.
    for (int base : {int(kBlockPaddingLeft), int(kBlockBorderWidthLeft)}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(rule->blockFormat.Get(base + 0), c.left);
        EXPECT_EQ(rule->blockFormat.Get(base + 1), c.top);
        EXPECT_EQ(rule->blockFormat.Get(base + 2), c.right);
        EXPECT_EQ(rule->blockFormat.Get(base + 3), c.bottom);
    }
}

// CSS gives the values as top, right, bottom, left. With "1pt 2pt 3pt 4pt" the left is therefore
// 4pt (80) and the top 1pt (20). With three values the left copies the right (40), and with two
// the bottom also copies the top. More than four values are not refused: the first is used for all
// sides.
const SidesCase kSidesCases[] = {
    {"One", "1pt", 20, 20, 20, 20},
    {"Two", "1pt 2pt", 40, 20, 40, 20},
    {"Three", "1pt 2pt 3pt", 40, 20, 40, 60},
    {"Four", "1pt 2pt 3pt 4pt", 80, 20, 40, 60},
    {"Five", "1pt 2pt 3pt 4pt 5pt", 20, 20, 20, 20},
    {"Ten", "1pt 2pt 3pt 4pt 5pt 6pt 7pt 8pt 9pt 10pt", 20, 20, 20, 20},
};

INSTANTIATE_TEST_SUITE_P(Shorthands, CssSidesTest, ::testing::ValuesIn(kSidesCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DisplayCase {
    const char* value;
    // The number kept in the record. An unknown word gives kDisplayUnset, which is not the same as
    // inline, stored as 0.
    int32_t display;
    // The whole flag word is compared, so a stray flag fails too. A list item and a new-page block
    // both carry the block flag as well.
    DWORD flags;
};

TEST_F(CssImportTest, DisplayValuesAndFlags) {
    const DisplayCase cases[] = {
        {"inline", 0, 0},
        {"block", 1, kRuleBlock},
        {"list-item", 2, kRuleBlock | kRuleListItem},
        {"none", kDisplayNone, 0},
        {"npblock", 18, kRuleBlock | kRuleNewPage},
        {"sideways", kDisplayUnset, 0},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.value);
        // Without this the "sideways" case would update the record of the case before it and could
        // still hold npblock's 18.
        doc->cssRules = nullptr;
        Import(std::string("p { display: ") + c.value + " }");
        ASSERT_NE(Rule(u"p"), nullptr);
        EXPECT_EQ(Rule(u"p")->display, c.display);
        EXPECT_EQ(Rule(u"p")->flags, c.flags);
    }
}

TEST_F(CssImportTest, SelectorsAreLowerCasedAndShareOneRecord) {
    // Three rule sets but two records: "P" and "p" fold into one that collects both the colour and
    // the weight.
    Import("P { color: red } p { font-weight: bold } DIV P { font-style: italic }");
    StyleRecord* p = Rule(u"p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->charFormat.Get(kCharColour), 0x0000FF);
    EXPECT_EQ(p->charFormat.Get(kCharBold), 1);
    // The lookup itself does not fold case; selectors are lower-cased when they are imported.
    EXPECT_EQ(Rule(u"P"), nullptr);
    ASSERT_NE(Rule(u"div p"), nullptr);
    EXPECT_EQ(doc->cssRules->Count(), 2u);
    // Newest first.
    EXPECT_EQ(doc->cssRules->Head(), Rule(u"div p"));
    // New records go in at the head of the list, so p, made first, comes after "div p".
    EXPECT_EQ(doc->cssRules->Head()->next, p);
    // Importing again updates the records by name.
    Import("p { color: green }");
    // The same address is expected: the record is updated in place, so a pointer to it stays good
    // across a second import.
    EXPECT_EQ(Rule(u"p"), p);
    EXPECT_EQ(p->charFormat.Get(kCharColour), 0x008000);
    EXPECT_EQ(doc->cssRules->Count(), 2u);
}

TEST_F(CssImportTest, EverySelectorOfAGroupGetsTheDeclarations) {
    Import("h1, h2 { color: red } h3 { color: blue }");
    for (const WCHAR* name : {u"h1", u"h2"}) {
        ASSERT_NE(Rule(name), nullptr);
        EXPECT_EQ(Rule(name)->charFormat.Get(kCharColour), 0x0000FF);
    }
    // The h3 rule also shows that the group is closed: a later rule set must not reach the
    // selectors of the one before.
    EXPECT_EQ(Rule(u"h3")->charFormat.Get(kCharColour), 0xFF0000);
}

TEST_F(CssImportTest, NineValuesKeptOfTen) {
    // Ten words are given and the tenth, j, is dropped; the nine kept are joined with single
    // spaces into one family name.
    Import("p { font-family: a b c d e f g h i j }");
    ASSERT_NE(Rule(u"p"), nullptr);
    STRHANDLE family;
    // The slot holds a heap index and not the text, so a handle is made from it first.
    family.FromIndex(HEAPHANDLE(Rule(u"p")->charFormat.Get(kCharFontFamily)));
    EXPECT_EQ(Narrow(family.Text()), "a b c d e f g h i");
}

TEST_F(CssImportTest, MalformedRulesAreSkippedAndTheRestApplied) {
    // Three kinds of damage lie between two good rules: a declaration without a value, an unknown
    // at-rule and a stray bracket. Only p and s are checked; whether q or t get a record is left
    // open.
    Import("p { color: red } q { color: ; } @foo bar; t { ] } s { font-weight: bold }");
    ASSERT_NE(Rule(u"p"), nullptr);
    EXPECT_EQ(Rule(u"p")->charFormat.Get(kCharColour), 0x0000FF);
    ASSERT_NE(Rule(u"s"), nullptr);
    EXPECT_EQ(Rule(u"s")->charFormat.Get(kCharBold), 1);
}

TEST_F(CssImportTest, HugeStyleSheetsImport) {
    std::string css;
    for (int i = 0; i < 100000; ++i) css += "e" + std::to_string(i) + " { color: red }\n";
    // One more selector, 102400 characters long, checks that a very long name neither fails the
    // import nor gets lost.
    css += std::string(100 * 1024, 'x') + " { color: blue }";
    Import(css);
    // 100000 different short names and the long one; a smaller count would mean that records were
    // dropped or merged.
    EXPECT_EQ(doc->cssRules->Count(), 100001u);
    ASSERT_NE(Rule(u"e99999"), nullptr);
    EXPECT_EQ(Rule(u"e99999")->charFormat.Get(kCharColour), 0x0000FF);
}

TEST_F(CssImportTest, MissingParserFailsAndImportsNothing) {
    SetCssParserLibrary(u"/nonexistent-folder/Cascor.dll");
    // The text is set by hand here because Import asserts success, and this import has to fail.
    doc->cssText.reset(new char[32]);
    std::strcpy(doc->cssText.get(), "p { color: red }");
    EXPECT_NE(ImportCssStyleSheet(doc), 0);
    EXPECT_EQ(Rule(u"p"), nullptr);
    SetCssParserLibrary(nullptr);
    // Null brings back the usual parser. The text is still on the document, so the same import now
    // succeeds, which shows that the earlier failure did no lasting harm.
    EXPECT_EQ(ImportCssStyleSheet(doc), 0);
    EXPECT_NE(Rule(u"p"), nullptr);
    // The parser stays loaded in the list of libraries freed at shutdown.
    EXPECT_FALSE(PluginList::Modules().empty());
}

} // namespace
