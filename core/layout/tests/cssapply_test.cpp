// Choosing the rule for an element and applying it: descendant scoring, the empty rule,
// the formats and the item flags of rule-styled elements and their list labels.
// (Laid-out boxes come with the layout; these checks read the resolved formats and the
// item flags that layout reads.)
#include "core/document/cssrules.h"
#include "core/layout/cssapply.h"
#include "core/layout/cssimport.h"
#include "core/layout/tests/layoutfixture.h"

#include <cstring>
#include <string>

namespace {

// Imports small style sheets into in-memory documents and checks which rule record an element is
// given and which formats and item flags result. Styled loads the XML, stores the CSS text on the
// document, imports it into rule records and builds the items; the value and flag helpers then
// read the resolved result from an item. The matching table stops before the build and asks the
// document for the rule directly. Records stay on the document between imports and are updated by
// name, so a test that imports several sheets must clear them itself.
class CssApplyTest : public LayoutTest {
protected:
    // Loads the document, imports the style sheet and builds the items.
    CHELEMENT* Styled(const std::string& css, const std::string& xml) {
        // A fatal assertion inside Load only leaves Load, so the failure has to be asked for here
        // before the document is used.
        Load(xml);
        if (HasFatalFailure()) return nullptr;
        doc->cssText.reset(new char[css.size() + 1]);
        std::memcpy(doc->cssText.get(), css.c_str(), css.size() + 1);
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns a pointer.
        EXPECT_EQ(ImportCssStyleSheet(doc), 0);
        return Build();
    }
    // Turns the three outcomes into text a table can hold: no record, the shared empty rule
    // (recognised by its address) or the selector of the chosen record.
    std::string Matched(const char* xpath) {
        StyleRecord* rule = doc->MatchCssRules(Node(xpath));
        if (rule == nullptr) return "(null)";
        if (rule == EmptyCssRule()) return "(empty rule)";
        return Narrow(rule->name.Text());
    }
    DWORD Flags(const char* xpath, DWORD mask) {
        CHELEMENT* element = Element(xpath);
        // A missing element gives a nonzero value, so a check that expects no flags cannot pass
        // because the XPath found nothing.
        return element != nullptr ? element->flags & mask : 0xDEAD;
    }
    int32_t CharValue(const char* xpath, int slot) {
        CharProps format;
        // Asks the item for its resolved format, with percentages already worked out, not for the
        // raw value in the rule. The element must exist, as there is no null check.
        Element(xpath)->GetCharFormat(format, doc);
        return format.Get(slot);
    }
    int32_t BlockValue(const char* xpath, int slot) {
        BlockProps format;
        Element(xpath)->BlockFormat(format, doc);
        return format.Get(slot);
    }
};

struct MatchCase {
    const char* name;
    const char* css;
    const char* xml;
    const char* xpath;
    const char* expected;
};

// GoogleTest prints a failing parameter with this operator; without it the struct would be shown
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const MatchCase& c) {
    return out << c.name;
}

class CssMatchTest : public CssApplyTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(CssMatchTest, ChoosesTheRule) {
    const MatchCase& c = GetParam();
    Load(c.xml);
    doc->cssText.reset(new char[std::strlen(c.css) + 1]);
    std::strcpy(doc->cssText.get(), c.css);
    ASSERT_EQ(ImportCssStyleSheet(doc), 0);
    EXPECT_EQ(Matched(c.xpath), c.expected);
}

// The closing tags are put in front of those collected so far, so they come out in reverse: depth
// 2 around <p/> gives <n0><n1><p/></n1></n0>.
std::string Nested(int depth, const char* innermost) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<n" + std::to_string(i) + ">";
        close = "</n" + std::to_string(i) + ">" + close;
    }
    return open + innermost + close;
}

// Must stay above kMatchCases, which keeps a pointer into this string: objects in one source file
// are initialised from top to bottom.
const std::string kDeep = Nested(25, "<p/>");

// In kDeep the p sits inside n24, so n10 is its 15th ancestor, n1 its 24th and n0 its 25th. The
// last two rows expect the 15th to count and the others to be out of reach. In AncestorsInOrder
// both names are present, but a is inside b, so "a b p" must not match.
const MatchCase kMatchCases[] = {
    {"DescendantBeatsName", "p {} div p {}", "<div><p/></div>", "//p", "div p"},
    {"NearerAncestorScoresHigher", "body p {} div p {}", "<body><div><p/></div></body>", "//p",
     "div p"},
    {"LongerNameIsNoCandidate", "xp { color: red }", "<xp><p/></xp>", "//p", "(empty rule)"},
    {"LongerNameOwnElement", "xp { color: red }", "<xp><p/></xp>", "//xp", "xp"},
    {"MissingAncestorScoresZero", "div p {}", "<body><p/></body>", "//p", "(empty rule)"},
    {"AncestorsInOrder", "a b p {}", "<b><a><p/></a></b>", "//p", "(empty rule)"},
    {"NoRule", "q {}", "<div><p/></div>", "//p", "(empty rule)"},
    {"DataSourceWithoutRule", "q {}", "<r xmlns:fm='{fm}'><fm:ddsource/></r>", "//fm:ddsource",
     "(null)"},
    {"NearestTwentyNames", "n1 p {} n10 p {}", kDeep.c_str(), "//p", "n10 p"},
    {"BeyondTwentyNames", "n0 p {}", kDeep.c_str(), "//p", "(empty rule)"},
};

INSTANTIATE_TEST_SUITE_P(Rules, CssMatchTest, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CssApplyTest, ElementWithoutRuleGetsTheEmptyRule) {
    Styled("div { display: block; text-align: center; font-size: 20pt; color: red }",
           "<div><span/></div>");
    // Sizes are in twentieths of a point: the span has the default 12pt (240), not the 20pt (400)
    // of its div, although the alignment below does come from the div.
    EXPECT_EQ(CharValue("//span", kCharFontSize), 240);
    STRHANDLE family;
    // The family slot holds the heap index of a string, so it is turned back into a handle before
    // the text can be read.
    family.FromIndex(HEAPHANDLE(CharValue("//span", kCharFontFamily)));
    EXPECT_EQ(Narrow(family.Text()), "Arial");
    EXPECT_EQ(BlockValue("//span", kBlockTextAlign), 1); // inherited
    EXPECT_EQ(Flags("//span", kItemBlockLevel), 0u);
    EXPECT_EQ(Flags("//div", kItemBlockLevel), kItemBlockLevel);
    EXPECT_EQ(CharValue("//div", kCharFontSize), 400);
}

TEST_F(CssApplyTest, PercentFontSizeResolvesAgainstTheParent) {
    Styled("div { font-size: 10pt } p { display: block; font-size: 150%; margin-left: 1in }",
           "<div><p/></div>");
    // 150% of the parent's 10pt: 200 * 1.5 = 300.
    EXPECT_EQ(CharValue("//p", kCharFontSize), 300);
    EXPECT_EQ(Flags("//p", kItemBlockLevel), kItemBlockLevel);
    EXPECT_EQ(BlockValue("//p", kBlockMarginLeft), 1440);
}

struct FlagCase {
    const char* css;
    DWORD flags;
};

// A list style of none takes away the list item flag but leaves the element block level, and
// display none sets the collapsed flag alone.
TEST_F(CssApplyTest, DisplayGivesItemFlags) {
    const DWORD mask = kItemBlockLevel | kItemListItem | kItemPageBreak | kItemCollapsed;
    const FlagCase cases[] = {
        {"p { display: list-item }", kItemBlockLevel | kItemListItem},
        {"p { display: list-item; list-style-type: disc }", kItemBlockLevel | kItemListItem},
        {"p { display: list-item; list-style-type: none }", kItemBlockLevel},
        {"p { display: npblock }", kItemBlockLevel | kItemPageBreak},
        {"p { display: none }", kItemCollapsed},
        {"p { display: inline }", 0},
        {"p { color: red }", 0},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.css);
        // Records are updated by name, so without this the case that sets only a colour would
        // still have the display of the case before it.
        doc->cssRules = nullptr;
        Styled(c.css, "<r><p>x</p></r>");
        EXPECT_EQ(Flags("//p", mask), c.flags);
    }
}

TEST_F(CssApplyTest, RootStartsFromTheDefaults) {
    Styled("r { display: block; font-size: 150% }", "<r><p/></r>");
    // The root has no parent element to measure against, so 150% is taken of the default 240.
    EXPECT_EQ(CharValue("/r", kCharFontSize), 360);
    EXPECT_EQ(Element("/r")->Kind(), -1);
}

TEST_F(CssApplyTest, LinksAndPicturesByName) {
    // The style sheet is empty, so these flags can come only from the element names.
    Styled("", "<r><ulink/><xref/><mediaobject/></r>");
    EXPECT_EQ(Flags("//ulink", kItemLink), kItemLink);
    EXPECT_EQ(Flags("//xref", kItemLink), kItemLink);
    EXPECT_EQ(Flags("//mediaobject", kItemStructural), kItemStructural);
    EXPECT_TRUE(Element("//mediaobject")->End()->TestFlags(kItemStructural));
}

TEST_F(CssApplyTest, ListLabels) {
    Styled("ul li { display: list-item; list-style-type: square }"
           "ol { display: list-item; list-style-type: decimal }"
           "ol li { display: list-item; list-style-type: decimal }",
           "<r><ul><li/><li/></ul><ol><li/><x/><li/><li/></ol><p/></r>");
    // The second ul item gets a bare square: bullets take neither a number nor a prefix from the
    // parent.
    EXPECT_EQ(Element("//ul/li[2]")->ListLabelText(), u"\u25A1");
    // The number counts same-named siblings; the numbered parent's label goes first.
    EXPECT_EQ(Element("//ol/li[3]")->ListLabelText(), u"1.3");
    EXPECT_EQ(Element("//ol")->ListLabelText(), u"1");
    EXPECT_EQ(Element("//p")->ListLabelText(), u"");
    // The number's style comes from the formatter the list layout provides.
    auto previous = SetLabelNumberFormatter(
        [](int number, int code) { return u"#" + std::u16string(1, char16_t(u'0' + number + code)); });
    // Both numbers are 1, and '0' + 1 + 5 is '6', so this also pins the code handed over for
    // decimal at 5.
    EXPECT_EQ(Element("//ol/li[1]")->ListLabelText(), u"#6.#6");
    SetLabelNumberFormatter(previous);
}

TEST_F(CssApplyTest, TwoHundredDeepDocument) {
    std::string css;
    for (int i = 0; i < 200; i += 7) css += "n" + std::to_string(i) + " n" + std::to_string(i + 1) + " { display: block }";
    Styled(css, Nested(200, "<p>x</p>"));
    // The loop writes rules for i = 0, 7, 14 and so on; i = 7 gives "n7 n8", which makes n8 a
    // block, while no selector ends in n9.
    EXPECT_EQ(Flags("//n8", kItemBlockLevel), kItemBlockLevel);
    EXPECT_EQ(Flags("//n9", kItemBlockLevel), 0u);
}

} // namespace
