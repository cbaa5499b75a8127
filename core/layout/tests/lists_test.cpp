// Lists laid out with the fixed measurer: label widths and body starts, items as tall as
// the taller of label and body, items that move whole to the next page and items taller
// than a page split across pages; and the label text of numbers.
#include "core/layout/tests/tablesfixture.h"

namespace {

std::string Item(const std::string& label, const std::string& body) {
    return "<fo:list-item><fo:list-item-label end-indent='label-end()'>" + label +
           "</fo:list-item-label><fo:list-item-body start-indent='body-start()'>" + body +
           "</fo:list-item-body></fo:list-item>";
}

std::string List(const std::string& items, const std::string& attributes = "") {
    return "<fo:list-block" + (attributes.empty() ? "" : " " + attributes) + ">" + items +
           "</fo:list-block>";
}

} // namespace

TEST_F(ListTableTest, LabelWidthsBodyStartsAndItemHeights) {
    ASSERT_TRUE(LoadFlow(
        List(Item("<fo:block>1.</fo:block>", Blocks(3, "body")) +
                 Item("<fo:block>2.</fo:block>", "<fo:block>b</fo:block>"),
             "provisional-distance-between-starts='10pt' provisional-label-separation='5pt'") +
        List(Item("<fo:block>a</fo:block>", "<fo:block>b</fo:block>"),
             "provisional-distance-between-starts='1in' provisional-label-separation='6pt'") +
        List("<fo:list-item><fo:list-item-label start-indent='20pt'><fo:block>x</fo:block>"
             "</fo:list-item-label><fo:list-item-body><fo:block>y</fo:block></fo:list-item-body>"
             "</fo:list-item>",
             "provisional-distance-between-starts='10pt'")));
    const auto labels = Boxes(BoxClass::ListLabel);
    const auto bodies = Boxes(BoxClass::ListBody);
    const auto items = Boxes(BoxClass::ListItem);
    ASSERT_EQ(labels.size(), 4u);
    ASSERT_EQ(bodies.size(), 4u);
    ASSERT_EQ(items.size(), 4u);
    // A distance of 200 is below 300: labels 400 wide; the body starts 100 further on.
    EXPECT_EQ(labels[0].box->outer.left, 720);
    EXPECT_EQ(labels[0].box->outer.right, 1120);
    EXPECT_EQ(bodies[0].box->outer.left, 1220);
    EXPECT_EQ(ListLabelEnd(items[0].box), 400);
    EXPECT_EQ(ListBodyStart(items[0].box), 500);
    // The item is as tall as its body; the label keeps its own height.
    EXPECT_EQ(Height(items[0].box), 720);
    EXPECT_EQ(Height(bodies[0].box), 720);
    EXPECT_EQ(Height(labels[0].box), 240);
    EXPECT_EQ(labels[0].box->outer.top, bodies[0].box->outer.top);
    EXPECT_EQ(items[1].box->outer.top, 720 + 720);
    // 1440 and 0: 1440 wide, the body 120 beyond.
    EXPECT_EQ(labels[2].box->outer.right - labels[2].box->outer.left, 1440);
    EXPECT_EQ(bodies[2].box->outer.left, 720 + 1440 + 120);
    // The label element's start indent adds to the distance.
    EXPECT_EQ(ListLabelEnd(items[3].box), 400 + 200);
    EXPECT_EQ(static_cast<LISTITEMBLOCK*>(items[0].box)->Label(), labels[0].box);
    EXPECT_EQ(static_cast<LISTITEMBLOCK*>(items[0].box)->Body(), bodies[0].box);
}

TEST_F(ListTableTest, ItemAtTheFootOfAPageMovesWhole) {
    // Seventeen lines leave one: the label fits, the body's second line does not.
    ASSERT_TRUE(LoadFlow(Blocks(17) + List(Item("<fo:block>1.</fo:block>", Blocks(3, "body")))));
    const auto items = Boxes(BoxClass::ListItem);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].page, 1);
    EXPECT_EQ(items[0].box->outer.top, 720);
    const auto labels = Boxes(BoxClass::ListLabel);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].page, 1);
    EXPECT_EQ(LinesIn(Boxes(BoxClass::ListBody)[0].box).size(), 3u);
}

TEST_F(ListTableTest, ItemLongerThanAPageIsSplit) {
    ASSERT_TRUE(LoadFlow(List(Item("<fo:block>1.</fo:block>", Blocks(30, "body")))));
    EXPECT_EQ(Pages(), 2);
    const auto items = Boxes(BoxClass::ListItem);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].page, 0);
    EXPECT_EQ(items[1].page, 1);
    EXPECT_EQ(items[0].box->GetItem(), items[1].box->GetItem());
    // The continuation has no label of its own and shows the one before it.
    const auto labels = Boxes(BoxClass::ListLabel);
    ASSERT_EQ(labels.size(), 1u);
    auto* second = static_cast<LISTITEMBLOCK*>(items[1].box);
    EXPECT_EQ(second->Label(), labels[0].box);
    const auto bodies = Boxes(BoxClass::ListBody);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1].box->outer.left, bodies[0].box->outer.left);
    EXPECT_EQ(LinesIn(bodies[0].box).size() + LinesIn(bodies[1].box).size(), 30u);
    EXPECT_EQ(LinesIn(bodies[0].box).size(), 18u);
    EXPECT_EQ(Height(items[1].box), 12 * 240);
}

namespace {

struct LabelCase {
    const char* name;
    long number;
    int code;
    const char16_t* text;
};

void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << c.name;
}

class LabelNumbers : public ::testing::TestWithParam<LabelCase> {};

std::u16string Format(long n, int code, size_t size = 64) {
    std::u16string buffer(size, u'#');
    const size_t length = FormatLabelNumber(n, code, buffer.data(), size);
    EXPECT_EQ(buffer[length], 0);
    return buffer.substr(0, length);
}

} // namespace

TEST_P(LabelNumbers, Text) {
    const LabelCase& c = GetParam();
    EXPECT_EQ(Format(c.number, c.code), std::u16string(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelNumbers,
    ::testing::Values(
        LabelCase{"Decimal", 4, 5, u"4"}, LabelCase{"DecimalSix", 1234, 6, u"1234"},
        LabelCase{"RomanLower", 4, 7, u"iv"}, LabelCase{"RomanFortyNine", 49, 8, u"XLIX"},
        LabelCase{"Roman1999", 1999, 8, u"MCMXCIX"},
        LabelCase{"RomanLower1999", 1999, 7, u"mcmxcix"}, LabelCase{"LetterFour", 4, 10, u"d"},
        LabelCase{"Letters28", 28, 12, u"AB"}, LabelCase{"Letters26", 26, 10, u"z"},
        LabelCase{"Letters27", 27, 11, u"aa"}, LabelCase{"Letters676", 676, 10, u"yz"},
        LabelCase{"Letters677", 677, 10, u"za"}, LabelCase{"Letters702", 702, 10, u"zz"},
        LabelCase{"Letters703", 703, 13, u"AAA"}, LabelCase{"UnknownCode", 4, 9, u""},
        LabelCase{"Zero", 0, 8, u""}, LabelCase{"HundredThousandDecimal", 100000, 5, u"100000"},
        LabelCase{"HundredThousandLetters", 100000, 12, u"EQXD"}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

TEST(LabelNumberBuffer, StaysWithinTheCallersBuffer) {
    // Roman numerals grow by a letter per thousand: 100,000 needs 100 letters.
    EXPECT_EQ(Format(100000, 8, 256), std::u16string(100, u'M'));
    EXPECT_EQ(Format(100000, 8, 11), std::u16string(10, u'M'));
    EXPECT_EQ(Format(2000000000, 7, 8), std::u16string(7, u'm'));
    EXPECT_EQ(Format(123456, 5, 4), u"123");
    EXPECT_EQ(Format(1, 5, 1), u"");
    EXPECT_EQ(FormatLabelNumber(5, 5, nullptr, 10), 0u);
}
