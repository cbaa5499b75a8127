// A generated form laid out with the fixed measurer: pages, masters, every line's place
// and text, the boxes' rectangles and the header and footer regions.
#include "core/layout/tests/pagesfixture.h"

namespace {

// 12 blocks of ten words at 12pt on 4-inch pages with half-inch margins: 36 characters
// of 120 twips fit a line of 4320, so each block takes two lines (seven words, then
// three), 480 twips; nine blocks fill the body of 4320.
FormSpec TwelveBlocks() {
    FormSpec f;
    for (int i = 0; i < 12; ++i)
        f.flow += "<fo:block font-size='12pt'>" + Words(10) + "</fo:block>";
    return f;
}

} // namespace

TEST_F(PagesTest, GeneratedFormFillsPagesFromTwoMasters) {
    ASSERT_TRUE(Load(MakeForm(TwelveBlocks())));
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(doc->PageCount(), 2);
    EXPECT_EQ(std::u16string(Page(0)->masterName.Text()), u"first");
    EXPECT_EQ(std::u16string(Page(1)->masterName.Text()), u"rest");
    EXPECT_EQ(Page(0)->PageNumber(), 0);
    EXPECT_EQ(Page(1)->PageNumber(), 1);
    EXPECT_EQ(Page(1)->viewOffset, 5760);

    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 24u); // two lines per block
    int onFirst = 0;
    for (const auto& l : lines)
        onFirst += l.page == 0;
    EXPECT_EQ(onFirst, 18);
    // The first block: the line opened by the element start holds the first seven words
    // (with the space after them), the next line the last three.
    EXPECT_EQ(lines[0].text, Expand(Words(7) + " "));
    EXPECT_EQ(lines[0].top, 720);
    EXPECT_EQ(lines[0].baseline, 900);
    EXPECT_EQ(lines[0].bottom, 960);
    EXPECT_EQ(lines[0].width, 4200);
    EXPECT_EQ(lines[1].text, Expand(Words(3)));
    EXPECT_EQ(lines[1].top, 960);
    EXPECT_EQ(lines[1].width, 1680);
    // The tenth block starts the second page at its top.
    EXPECT_EQ(lines[18].page, 1);
    EXPECT_EQ(lines[18].top, 720);

    // Box rectangles: the flow's box fills the first page's body and fits its content on
    // the second; the blocks stack without gaps.
    COL* flow0 = AsCol(Page(0)->FirstChild());
    COL* flow1 = AsCol(Page(1)->FirstChild());
    ASSERT_TRUE(flow0 && flow1);
    EXPECT_EQ(flow0->outer.top, 720);
    EXPECT_EQ(flow0->outer.bottom, 5040);
    EXPECT_EQ(flow1->outer.bottom, 720 + 3 * 480);
    int y = 720;
    for (BLOCK* b = flow0->FirstChild(); b; b = b->NextBox()) {
        COL* block = AsCol(b);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->outer.top, y);
        EXPECT_EQ(block->outer.bottom, y + 480);
        EXPECT_EQ(block->content.left, 720);
        EXPECT_EQ(block->content.right, 5040);
        y += 480;
        if (b == flow0->LastChild()) break;
    }
}

TEST_F(PagesTest, HeaderAndFooterRegionsAreLaidOutOnceWithThePageNumberPlaceholder) {
    ASSERT_TRUE(Load(MakeForm(TwelveBlocks())));
    auto* header = static_cast<HFPAGE*>(doc->HeaderFooterBox(true));
    auto* footer = static_cast<HFPAGE*>(doc->HeaderFooterBox(false));
    ASSERT_TRUE(header && footer);
    EXPECT_EQ(header->isHeader, 1);
    EXPECT_EQ(header->outer.top, 720);
    EXPECT_EQ(header->outer.bottom, 720 + 360);
    EXPECT_EQ(footer->outer.top, 5760 - 720 - 360);
    EXPECT_EQ(footer->outer.bottom, 5760 - 720);
    EXPECT_EQ(header->RegionKind(), 1);
    EXPECT_EQ(footer->RegionKind(), 2);
    // The page number measures as four characters and draws as each page's own number,
    // decided by its item.
    RUN* number = nullptr;
    std::vector<LineInfo> lines;
    CollectLines(header, 0, lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, u"Page XxXx");
    for (BLOCK* b = FindEnclosingLine(header); b; b = b->NextBox())
        if (RUN* r = AsRun(b); r && r->Item() && r->Item()->Class() == ItemClass::PageNumber)
            number = r;
    ASSERT_TRUE(number);
    EXPECT_EQ(number->width, 4 * 100);
    EXPECT_EQ(std::u16string(number->PageText(doc, Page(0))), u"1");
    EXPECT_EQ(std::u16string(number->PageText(doc, Page(1))), u"2");
}

TEST_F(PagesTest, TextThatReadsLikeThePlaceholderIsDrawnAsItStands) {
    FormSpec f;
    f.regions = false;
    f.flow = "<fo:block>XxXx</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    const auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    RUN* run = nullptr;
    for (BLOCK* b = FindEnclosingLine(Page(0)); b; b = b->NextBox())
        if (RUN* r = AsRun(b); r && r->length == 4) run = r;
    ASSERT_TRUE(run);
    EXPECT_EQ(std::u16string(run->PageText(doc, Page(0))), u"XxXx");
}

TEST_F(PagesTest, PageNumbersAreCachedFromTheSecondPageOn) {
    ASSERT_TRUE(Load(MakeForm(TwelveBlocks())));
    Page(0)->cachedNumber = -1;
    Page(1)->cachedNumber = -1;
    EXPECT_EQ(Page(0)->PageNumber(), 0);
    EXPECT_EQ(Page(0)->cachedNumber, -1);
    EXPECT_EQ(Page(1)->PageNumber(), 1);
    EXPECT_EQ(Page(1)->cachedNumber, 1);
}

TEST_F(PagesTest, MaximumRepeatsMoveToTheNextSequenceEntry) {
    // A sequence of "first" for at most two pages, then "rest".
    FormSpec f = TwelveBlocks();
    f.flow += f.flow;
    std::string xml = MakeForm(f);
    const std::string from = "<fo:single-page-master-reference master-reference='first'/>";
    xml.replace(
        xml.find(from), from.size(),
        "<fo:repeatable-page-master-reference master-reference='first' maximum-repeats='2'/>");
    ASSERT_TRUE(Load(xml));
    ASSERT_GE(Pages(), 3);
    EXPECT_EQ(std::u16string(Page(0)->masterName.Text()), u"first");
    EXPECT_EQ(std::u16string(Page(1)->masterName.Text()), u"first");
    EXPECT_EQ(std::u16string(Page(2)->masterName.Text()), u"rest");
}

TEST_F(PagesTest, DisplayKindZeroDropsTopAndBottomMargins) {
    FormSpec f;
    f.regions = false;
    f.flow = "<fo:block>x</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    doc->displayKind = 0;
    // Display kind 0 uses the built-in master, without top and bottom margins.
    const PAGEMASTER* master = doc->DefaultPageMaster();
    ASSERT_GT(master->marginTop, 0);
    DOCPAGE page(doc, STRHANDLE(u"first"), 0);
    EXPECT_EQ(page.height, master->height - master->marginTop - master->marginBottom);
    EXPECT_EQ(page.marginTop, 0);
    EXPECT_EQ(page.marginBottom, 0);
    EXPECT_EQ(page.marginLeft, master->marginLeft);
}

// ----- line breaking cases, each a small block laid out alone

struct BreakCase {
    const char* name;
    std::string block;                 // the fo:block (or more) in the flow
    std::vector<std::u16string> texts; // the text of every line of the flow
    std::vector<int> widths;           // and their widths (empty: not checked)
};

void PrintTo(const BreakCase& c, std::ostream* out) {
    *out << c.name;
}

class LineBreaking : public PagesTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(LineBreaking, Lines) {
    const BreakCase& c = GetParam();
    FormSpec f;
    f.regions = false;
    f.flow = c.block;
    ASSERT_TRUE(Load(MakeForm(f)));
    const auto lines = Lines();
    std::vector<std::u16string> texts;
    std::vector<int> widths;
    for (const auto& l : lines) {
        texts.push_back(l.text);
        widths.push_back(l.width);
    }
    EXPECT_EQ(texts, c.texts);
    if (!c.widths.empty()) {
        EXPECT_EQ(widths, c.widths);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineBreaking,
    ::testing::Values(
        // A word longer than the line breaks at the last character that fits.
        BreakCase{"LongWord",
                  "<fo:block>" + std::string(40, 'a') + "</fo:block>",
                  {std::u16string(36, u'a'), std::u16string(4, u'a')},
                  {4320, 480}},
        // Spaces at the break point stay on the line past its right edge.
        BreakCase{"HangingSpaces",
                  "<fo:block>" + std::string(35, 'b') + "&#160;&#160;&#160; c</fo:block>",
                  {std::u16string(35, u'b') + u"\u00A0\u00A0\u00A0 ", u"c"},
                  {4680, 120}},
        // A line feed ends the line; two in a row give an empty line.
        BreakCase{"Linefeeds",
                  "<fo:block linefeed-treatment='preserve'>one\ntwo\n\nthree</fo:block>",
                  {u"one", u"two", u"", u"three"},
                  {}},
        BreakCase{"Uppercase",
                  "<fo:block text-transform='uppercase'>shout</fo:block>",
                  {u"SHOUT"},
                  {600}},
        BreakCase{
            "Lowercase", "<fo:block text-transform='lowercase'>QUIET</fo:block>", {u"quiet"}, {}},
        BreakCase{
            "FirstUpper", "<fo:block text-transform='firstupper'>word</fo:block>", {u"Word"}, {}},
        // Stars show every character as "*" with the width of "*".
        BreakCase{
            "Stars", "<fo:block text-transform='stars'>secret</fo:block>", {u"******"}, {720}},
        // A block narrower than nothing is laid out 400 twips wide (three characters).
        BreakCase{"InsideOutBlock",
                  "<fo:block margin-left='3in' margin-right='3in'>abcdefg</fo:block>",
                  {u"abc", u"def", u"g"},
                  {}},
        // The lines after the first are indented by start-indent.
        BreakCase{"StartIndent",
                  "<fo:block start-indent='1in'>" + Words(16) + "</fo:block>",
                  {Expand(Words(7) + " "), Expand(Words(5) + " "), Expand(Words(4))},
                  {4200, 3000, 2280}}),
    [](const ::testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

TEST(LineHeightArithmetic, PercentAndAbsoluteInSinglePrecision) {
    RUN run(nullptr, nullptr, nullptr, nullptr);
    run.height = 240;
    run.ascent = 192;
    const LineHeight percent = LineHeight::Unpack(150 << 16);
    EXPECT_EQ(percent.Ascent(&run), 288);
    EXPECT_EQ(percent.Descent(&run), 72);
    const LineHeight absolute = LineHeight::Unpack(300);
    EXPECT_EQ(absolute.Ascent(&run), 240);
    EXPECT_EQ(absolute.Descent(&run), 59);
    // A run of no height (an object that did not load): the absolute height stands above
    // the baseline, nothing is divided by zero.
    run.height = run.ascent = 0;
    EXPECT_EQ(absolute.Ascent(&run), 300);
    EXPECT_EQ(absolute.Descent(&run), 0);
    EXPECT_EQ(percent.Ascent(&run), 0);
}

TEST_F(PagesTest, FormattingMarksShowSpacesAsDots) {
    owner.application.Put(19, 1);
    FormSpec f;
    f.regions = false;
    f.flow = "<fo:block>a b</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, u"a\u00B7b");
}

TEST_F(PagesTest, ImagesTakeTheirGivenSizeAndScaleDownToTheBlock) {
    FormSpec f;
    f.regions = false;
    f.flow = "<fo:block><fo:external-graphic src='none.png' width='1in' height='0.5in'/></fo:block>"
             "<fo:block><fo:external-graphic src='none.png' width='6in' height='2in'/></fo:block>"
             "<fo:block><fo:external-graphic src='none.png'/>x</fo:block>";
    ASSERT_TRUE(Load(MakeForm(f)));
    std::vector<RUN*> objects;
    std::vector<LineInfo> lines;
    for (BLOCK* b = Page(0)->FirstChild()->FirstChild(); b; b = b->NextBox())
        for (BLOCK* r = b->FirstChild(); r; r = r->NextBox())
            if (RUN* run = AsRun(r); run && run->TestFlags(kBoxObject)) objects.push_back(run);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]->width, 1440);
    EXPECT_EQ(objects[0]->height, 720);
    // Six inches into a block of three: three inches by one, the ratio kept.
    EXPECT_EQ(objects[1]->width, 4320);
    EXPECT_EQ(objects[1]->height, 1440);
    // A picture with no size of its own (the file is missing) takes the placeholder's
    // 48 x 48 pixels.
    EXPECT_EQ(objects[2]->width, 720);
    EXPECT_EQ(objects[2]->height, 720);
}

TEST_F(PagesTest, BlockContainerIsPlacedByItsOwnPositionAndSize) {
    FormSpec f;
    f.regions = false;
    f.margin = 1440;
    f.width = f.height = 11520;
    f.flow = "<fo:block>before</fo:block><fo:block-container left='5pt' top='10pt' width='150pt' "
             "height='50pt'><fo:block>inside</fo:block></fo:block-container>";
    ASSERT_TRUE(Load(MakeForm(f)));
    COL* flow = AsCol(Page(0)->FirstChild());
    ASSERT_TRUE(flow);
    COL* container = nullptr;
    for (BLOCK* b = flow->FirstChild(); b; b = b->NextBox())
        if (IsBlockContainer(b)) container = AsCol(b);
    ASSERT_TRUE(container);
    // Whatever top it was placed at, its content is the rectangle it gives itself.
    EXPECT_EQ(container->content.left, 1540);
    EXPECT_EQ(container->content.top, 1640);
    EXPECT_EQ(container->content.right, 4540);
    EXPECT_EQ(container->content.bottom, 2640);
    EXPECT_TRUE(container->TestFlags(kBoxFixed));
    EXPECT_FALSE(container->CanBreak());
    // The flow fits to its content without the container, which takes no room.
    EXPECT_EQ(flow->outer.bottom, AsCol(flow->FirstChild())->outer.bottom);
}

TEST_F(PagesTest, RemovingTheCurrentBlockLeavesTheStateWithoutOne) {
    ASSERT_TRUE(Load(MakeForm(TwelveBlocks())));
    FormatState state;
    state.Push(doc);
    COL* flow = AsCol(Page(1)->FirstChild());
    state.block = flow->FirstChild();
    state.container = flow;
    state.lastRun = FindEnclosingLine(flow->FirstChild());
    flow->Remove(doc);
    EXPECT_EQ(state.block, nullptr);
    EXPECT_EQ(state.container, nullptr);
    EXPECT_EQ(state.lastRun, nullptr);
    EXPECT_EQ(Page(1)->FirstChild(), nullptr);
    state.Pop();
    EXPECT_EQ(doc->formatStack, nullptr);
}

TEST_F(PagesTest, SubtreeAndItemQueriesOfBoxes) {
    ASSERT_TRUE(Load(MakeForm(TwelveBlocks())));
    COL* flow = AsCol(Page(0)->FirstChild());
    ASSERT_TRUE(flow);
    COL* last = LastChildAsCOL(flow);
    ASSERT_TRUE(last);
    RUN* run = FindEnclosingRun(flow);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Parent(), last);
    EXPECT_TRUE(flow->ContainsBox(run));
    EXPECT_TRUE(flow->ContainsBox(last));
    EXPECT_FALSE(last->ContainsBox(FindEnclosingLine(flow)));
    EXPECT_FALSE(flow->ContainsBox(Page(1)->FirstChild()));
    IXMLDOMNodePtr node = last->BoxOwnerNode();
    ASSERT_TRUE(node);
    BSTR name = nullptr;
    node->get_nodeName(&name);
    EXPECT_EQ(std::u16string(name), u"fo:block");
    SysFreeString(name);
    EXPECT_EQ(last->EnclosingCell(), nullptr);
}

// ----- page sequences and conditional masters

namespace {

// A form of masters A (4 x 4 in), B (3 x 5 in) and C (5 x 3 in), with the given
// page-sequence masters and page sequences.
std::string MastersForm(const std::string& sequenceMasters, const std::string& sequences) {
    auto master = [](const char* name, const char* width, const char* height) {
        return std::string("<fo:simple-page-master master-name='") + name + "' page-width='" +
               width + "' page-height='" + height + "' margin='0.5in'><fo:region-body/>" +
               "</fo:simple-page-master>";
    };
    return "<fo:root xmlns:fo='{fo}' xmlns:fm='{fm}'><fo:layout-master-set>" +
           master("A", "4in", "4in") + master("B", "3in", "5in") + master("C", "5in", "3in") +
           sequenceMasters + "</fo:layout-master-set>" + sequences + "</fo:root>";
}

std::string SequenceOf(const std::string& reference, const std::string& flow) {
    return "<fo:page-sequence master-reference='" + reference +
           "'><fo:flow flow-name='xsl-region-body'>" + flow + "</fo:flow></fo:page-sequence>";
}

} // namespace

TEST_F(PagesTest, EveryPageSequenceIsLaidOutFromANewPageWithItsOwnMasters) {
    ASSERT_TRUE(Load(MastersForm("", SequenceOf("A", "<fo:block>one</fo:block>") +
                                         SequenceOf("B", "<fo:block>two</fo:block>"
                                                         "<fo:block break-before='page'>three"
                                                         "</fo:block>") +
                                         SequenceOf("C", "<fo:block>four</fo:block>"))));
    ASSERT_EQ(Pages(), 4) << DumpAll();
    const char16_t* masters[] = {u"A", u"B", u"B", u"C"};
    const int widths[] = {5760, 4320, 4320, 7200};
    const int sequences[] = {0, 1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::u16string(Page(i)->masterName.Text()), masters[i]) << i;
        EXPECT_EQ(Page(i)->width, widths[i]) << i;
        EXPECT_EQ(Page(i)->sequence, sequences[i]) << i;
    }
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 4u) << DumpAll();
    const char16_t* texts[] = {u"one", u"two", u"three", u"four"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[size_t(i)].text, texts[i]);
        EXPECT_EQ(lines[size_t(i)].page, i);
        EXPECT_EQ(lines[size_t(i)].top, 720) << "each sequence starts at its page's top";
    }
    EXPECT_EQ(doc->PageCount(), 4);
}

TEST_F(PagesTest, ConditionalMastersFollowPagePositionAndPageNumber) {
    const std::string alternatives =
        "<fo:page-sequence-master master-name='S'><fo:repeatable-page-master-alternatives>"
        "<fo:conditional-page-master-reference master-reference='A' page-position='first'/>"
        "<fo:conditional-page-master-reference master-reference='B' odd-or-even='odd'/>"
        "<fo:conditional-page-master-reference master-reference='C' odd-or-even='even'/>"
        "</fo:repeatable-page-master-alternatives></fo:page-sequence-master>";
    // Pages 1 to 3 by plain breaks; p4 wants an even page and p5 an odd one, and both get
    // the next page; the last block wants an odd page after page 5, so page 6 stays blank
    // and the block goes to page 7.
    ASSERT_TRUE(Load(MastersForm(
        alternatives, SequenceOf("S", "<fo:block>p1</fo:block>"
                                      "<fo:block break-before='page'>p2</fo:block>"
                                      "<fo:block break-before='page'>p3</fo:block>"
                                      "<fo:block break-before='even-page'>p4</fo:block>"
                                      "<fo:block break-before='odd-page'>p5</fo:block>"
                                      "<fo:block break-before='odd-page'>p7</fo:block>"))));
    ASSERT_EQ(Pages(), 7) << DumpAll();
    const char16_t* masters[] = {u"A", u"C", u"B", u"C", u"B", u"C", u"B"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(std::u16string(Page(i)->masterName.Text()), masters[i]) << i;
    std::vector<int> pagesOfLines;
    for (const auto& line : Lines())
        pagesOfLines.push_back(line.page);
    const std::vector<int> expected = {0, 1, 2, 3, 4, 6};
    EXPECT_EQ(pagesOfLines, expected) << "page 6 (index 5) is left blank";
}

TEST_F(PagesTest, BlockContainerWithoutWidthTakesTheWidthOfItsArea) {
    FormSpec f;
    f.regions = false;
    // One without a position, in the flow; then one placed by its position, without a width.
    f.flow = "<fo:block-container><fo:block>" + Words(3) +
             "</fo:block></fo:block-container><fo:block>after</fo:block>"
             "<fo:block-container left='0pt' top='30pt'><fo:block>" +
             Words(3) + "</fo:block></fo:block-container>";
    ASSERT_TRUE(Load(MakeForm(f)));
    COL* flow = AsCol(Page(0)->FirstChild());
    ASSERT_TRUE(flow);
    COL* inFlow = AsCol(flow->FirstChild());
    ASSERT_TRUE(inFlow);
    EXPECT_FALSE(IsBlockContainer(inFlow));
    EXPECT_EQ(inFlow->content.right, flow->content.right);
    COL* placed = AsCol(flow->LastChild());
    ASSERT_TRUE(placed && IsBlockContainer(placed));
    EXPECT_EQ(placed->content.left, flow->content.left);
    EXPECT_EQ(placed->content.right, flow->content.right);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u) << "three words a line, not one letter a line";
    EXPECT_EQ(lines[0].text, u"wwww wwww wwww");
    EXPECT_EQ(lines[0].top, flow->content.top);
    EXPECT_EQ(lines[1].text, u"after");
    EXPECT_EQ(lines[1].top, lines[0].bottom) << "the container in the flow takes its room";
    EXPECT_EQ(lines[2].text, u"wwww wwww wwww");
    EXPECT_EQ(lines[2].top, flow->content.top + 600);
}
