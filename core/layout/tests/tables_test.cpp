// Tables laid out with the fixed measurer: cells side by side with their column widths,
// rows as tall as their tallest cell or their explicit height, display-align, column
// colours, rows that move whole to the next page and rows that stay and overflow.
#include "core/layout/tests/tablesfixture.h"

#include <chrono>
#include <functional>

namespace {

std::string Cell(const std::string& content, const std::string& attributes = "") {
    return "<fo:table-cell" + (attributes.empty() ? "" : " " + attributes) + ">" + content +
           "</fo:table-cell>";
}

std::string Row(const std::string& cells, const std::string& attributes = "") {
    return "<fo:table-row" + (attributes.empty() ? "" : " " + attributes) + ">" + cells +
           "</fo:table-row>";
}

std::string Table(const std::string& rows, const std::string& columns = "") {
    return "<fo:table>" + columns + "<fo:table-body>" + rows + "</fo:table-body></fo:table>";
}

} // namespace

TEST_F(ListTableTest, CellsSideBySideInRowsAsTallAsTheirTallestCell) {
    ASSERT_TRUE(LoadFlow(
        Table(
            Row(Cell("<fo:block>a</fo:block>") + Cell("<fo:block>" + Words(6) + "</fo:block>")) +
                Row(Cell("<fo:block>" + Words(12) + "</fo:block>") + Cell("<fo:block>d</fo:block>"),
                    "height='10pt'"),
            "<fo:table-column column-width='1in'/><fo:table-column/>") +
        "<fo:block>after</fo:block>"));
    const auto rows = Boxes(BoxClass::Row);
    const auto cells = Boxes(BoxClass::Cell);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(cells.size(), 4u);
    // A declared inch, the rest of the 4320-twip body to the automatic column; the second
    // cell starts at the right edge of the first.
    EXPECT_EQ(cells[0].box->outer.left, 720);
    EXPECT_EQ(cells[0].box->outer.right, 2160);
    EXPECT_EQ(cells[1].box->outer.left, 2160);
    EXPECT_EQ(cells[1].box->outer.right, 5040);
    // Six words take two lines in the wide cell: the row is 480 high and the one-line cell
    // is stretched to it.
    EXPECT_EQ(rows[0].box->outer.top, 720);
    EXPECT_EQ(Height(rows[0].box), 480);
    EXPECT_EQ(Height(cells[0].box), 480);
    EXPECT_EQ(Height(cells[1].box), 480);
    // An explicit height of 10pt holds whatever the cells hold.
    EXPECT_EQ(rows[1].box->outer.top, 1200);
    EXPECT_EQ(Height(rows[1].box), 200);
    EXPECT_EQ(Height(cells[2].box), 200);
    // The grid: columns and rows of the cells.
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(ElementOf(cells[i].box)->GridColumn(), int(i % 2)) << i;
        EXPECT_EQ(ElementOf(cells[i].box)->GridRow(), int(i / 2)) << i;
    }
    EXPECT_EQ(ElementOf(rows[1].box)->GridRow(), 1);
    const auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, u"after");
    EXPECT_EQ(lines.back().top, 1400);
}

TEST_F(ListTableTest, DisplayAlignShiftsTheCellContent) {
    const std::string two =
        "<fo:block font-size='10pt'>a</fo:block><fo:block font-size='10pt'>b</fo:block>";
    ASSERT_TRUE(LoadFlow(Table(
        Row(Cell(two) + Cell(two, "display-align='center'") + Cell(two, "display-align='after'"),
            "height='50pt'"))));
    const auto cells = Boxes(BoxClass::Cell);
    ASSERT_EQ(cells.size(), 3u);
    // Content of 400 in a row of 1000: before at the top, center 300 down, after 600 down.
    const int offsets[] = {0, 300, 600};
    for (int i = 0; i < 3; ++i) {
        const auto lines = LinesIn(cells[size_t(i)].box);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]->top - cells[size_t(i)].box->content.top, offsets[i]) << i;
        EXPECT_EQ(lines[1]->top - lines[0]->bottom, 0) << i;
        EXPECT_EQ(Height(cells[size_t(i)].box), 1000);
    }
}

TEST_F(ListTableTest, ColumnColoursAndTablesWithoutColumnData) {
    ASSERT_TRUE(LoadFlow(
        Table(
            Row(Cell("<fo:block>a</fo:block>") + Cell("<fo:block>b</fo:block>")) +
                Row(Cell("<fo:block>c</fo:block>", "background-color='#00ff00'") +
                    Cell("<fo:block>d</fo:block>")),
            "<fo:table-column column-width='1in' background-color='#ff0000'/><fo:table-column/>") +
        // The first row has no cells: no column data, 1440 per spanned column.
        Table(Row("") + Row(Cell("<fo:block>e</fo:block>", "number-columns-spanned='2'") +
                            Cell("<fo:block>f</fo:block>")))));
    const auto cells = Boxes(BoxClass::Cell);
    ASSERT_EQ(cells.size(), 6u);
    auto background = [&](int i) {
        BlockProps format;
        ElementOf(cells[size_t(i)].box)->BlockFormat(format, doc);
        return uint32_t(format.Get(kBlockBackground));
    };
    EXPECT_EQ(background(0), 0x0000FFu);   // the column's red
    EXPECT_EQ(background(1) >> 24, 0xFFu); // no colour in the column: none
    EXPECT_EQ(background(2), 0x00FF00u);   // its own green stays
    EXPECT_EQ(cells[4].box->outer.right - cells[4].box->outer.left, 2880);
    EXPECT_EQ(cells[5].box->outer.left, cells[4].box->outer.right);
    EXPECT_EQ(cells[5].box->outer.right - cells[5].box->outer.left, 1440);
    EXPECT_EQ(ElementOf(cells[5].box)->GridColumn(), 2);
    EXPECT_EQ(ElementOf(cells[4].box)->GridRow(), 1);
}

TEST_F(ListTableTest, RowTallerThanTheRestOfThePageMovesWhole) {
    // Sixteen lines leave two; the row needs three.
    const std::string three = Blocks(3, "cell");
    ASSERT_TRUE(LoadFlow(Blocks(16) + Table(Row(Cell(three) + Cell(three)))));
    const auto rows = Boxes(BoxClass::Row);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].page, 1);
    EXPECT_EQ(rows[0].box->outer.top, 720);
    EXPECT_EQ(Height(rows[0].box), 720);
    const auto cells = Boxes(BoxClass::Cell);
    ASSERT_EQ(cells.size(), 2u);
    for (const auto& cell : cells) {
        EXPECT_EQ(cell.page, 1);
        EXPECT_EQ(LinesIn(cell.box).size(), 3u);
    }
    EXPECT_EQ(Pages(), 2);
}

TEST_F(ListTableTest, RowThatIsTheFirstContentOfItsPageStays) {
    // Nested blocks overflow the page; text straight in the cell stops at the page's foot
    // and the cell is marked as overflowing.
    ASSERT_TRUE(LoadFlow(Table(Row(Cell(Blocks(25, "tall")))) + Table(Row(Cell(Words(200)))) +
                         "<fo:block>after</fo:block>"));
    const auto rows = Boxes(BoxClass::Row);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].page, 0);
    const auto cells = Boxes(BoxClass::Cell);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(LinesIn(cells[0].box).size(), 25u);
    EXPECT_GT(LinesIn(cells[0].box).back()->bottom, 5040);
    // The second table starts a page of its own and keeps its row there.
    EXPECT_EQ(rows[1].page, 1);
    EXPECT_TRUE(cells[1].box->TestFlags(kBoxCellOverflow));
    const auto clipped = LinesIn(cells[1].box);
    EXPECT_EQ(clipped.size(), 18u);
    EXPECT_LE(clipped.back()->bottom, 5040);
    const auto lines = Lines();
    EXPECT_EQ(lines.back().text, u"after");
    EXPECT_EQ(lines.back().page, 2);
}

TEST_F(ListTableTest, CellWithoutRoomTakesItsRowToTheNextPageOnce) {
    // Paddings wider and taller than the cell's room leave it no content rectangle: the
    // row moves on once and stays on the next page, where the cell's content is laid out
    // in the cell's own rectangle.
    ASSERT_TRUE(LoadFlow(
        Blocks(2) +
        Table(Row(Cell("<fo:block>x</fo:block>") + Cell("<fo:block>y</fo:block>", "padding='2in'")),
              "<fo:table-column column-width='1in'/><fo:table-column column-width='1in'/>") +
        "<fo:block>after</fo:block>"));
    EXPECT_EQ(Pages(), 2);
    const auto cells = Boxes(BoxClass::Cell);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[1].page, 1);
    const auto lines = LinesIn(cells[1].box);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->left, cells[1].box->outer.left);
    EXPECT_EQ(lines[0]->top, cells[1].box->outer.top);
}

TEST_F(ListTableTest, TableBoxesAndTheirQueries) {
    ASSERT_TRUE(LoadFlow(Table(Row(Cell("<fo:block>a</fo:block>", "number-columns-spanned='2' "
                                                                  "number-rows-spanned='3'")))));
    const auto cells = Boxes(BoxClass::Cell);
    ASSERT_EQ(cells.size(), 1u);
    COL* cell = cells[0].box;
    EXPECT_TRUE(IsCellBox(cell));
    EXPECT_EQ(cell->ColumnSpan(), 2);
    EXPECT_EQ(cell->RowSpan(), 3);
    const auto lines = LinesIn(cell);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]->EnclosingCell(), cell);
    EXPECT_EQ(cell->EnclosingCell(), nullptr);
    EXPECT_EQ(Boxes(BoxClass::Table).size(), 1u);
    EXPECT_EQ(Boxes(BoxClass::TablePart).size(), 1u);
    // Relaying the table out lays the document out again with the same boxes.
    const std::string before = DumpAll();
    ASSERT_TRUE(doc->RelayoutTable(Boxes(BoxClass::Table)[0].box->GetItem()));
    EXPECT_EQ(DumpAll(), before);
}

// ----- bad input: each ends with a laid-out document in bounded time

namespace {

struct BadTable {
    const char* name;
    std::function<std::string()> flow;
    // What the laid-out document must show beyond being laid out.
    std::function<void(ListTableTest&)> check;
};

std::string ManyColumns(int n) {
    std::string cells;
    for (int i = 0; i < n; ++i)
        cells += Cell("x");
    return Table(Row(cells));
}

std::string ManyRows(int n) {
    std::string rows;
    for (int i = 0; i < n; ++i)
        rows += Row(Cell("r"));
    return Table(rows);
}

void PrintTo(const BadTable& c, std::ostream* out) {
    *out << c.name;
}

class BadInput : public ListTableTest, public ::testing::WithParamInterface<BadTable> {};

} // namespace

TEST_P(BadInput, LaysOutInBoundedTime) {
    const BadTable& c = GetParam();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(LoadFlow(c.flow() + "<fo:block>end</fo:block>"));
    EXPECT_EQ(doc->formatStack, nullptr);
    ASSERT_GE(Pages(), 1);
    const auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, u"end");
    for (const auto& row : Boxes(BoxClass::Row))
        EXPECT_LE(row.box->outer.top, row.box->outer.bottom);
    if (c.check) c.check(*this);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(
        BadTable{"TenThousandColumns", [] { return ManyColumns(10000); },
                 [](ListTableTest& t) {
                     auto& self = t;
                     const auto cells = self.Boxes(BoxClass::Cell);
                     ASSERT_EQ(cells.size(), 10000u);
                     // Every automatic column gets its minimum of 400 twips.
                     EXPECT_EQ(cells.back().box->outer.left, 720 + 9999 * 400);
                     EXPECT_EQ(ListTableTest::ElementOf(cells.back().box)->GridColumn(), 9999);
                 }},
        BadTable{"TenThousandRows", [] { return ManyRows(10000); },
                 [](ListTableTest& t) {
                     auto& self = t;
                     const auto rows = self.Boxes(BoxClass::Row);
                     ASSERT_EQ(rows.size(), 10000u);
                     EXPECT_EQ(ListTableTest::ElementOf(rows.back().box)->GridRow(), 9999);
                     EXPECT_EQ(self.Pages(), 10000 / 18 + 1);
                 }},
        BadTable{"ZeroAndNegativeColumnWidths",
                 [] {
                     return Table(Row(Cell("a") + Cell("b") + Cell("c")),
                                  "<fo:table-column column-width='0pt'/>"
                                  "<fo:table-column column-width='-3in'/><fo:table-column/>");
                 },
                 [](ListTableTest& t) {
                     // Widths of 0 or less are automatic: three equal columns.
                     const auto cells = t.Boxes(BoxClass::Cell);
                     ASSERT_EQ(cells.size(), 3u);
                     for (const auto& cell : cells)
                         EXPECT_EQ(cell.box->outer.right - cell.box->outer.left, 1440);
                 }},
        BadTable{"MoreCellsThanColumns",
                 [] {
                     return Blocks(3) + Table(Row(Cell("a") + Cell("b") + Cell("no column")),
                                              "<fo:table-column column-width='1in'/>"
                                              "<fo:table-column column-width='1in'/>");
                 },
                 [](ListTableTest& t) {
                     // The cell without a column gets no width; its row moves on once and
                     // keeps it on the next page.
                     auto& self = t;
                     const auto cells = self.Boxes(BoxClass::Cell);
                     ASSERT_EQ(cells.size(), 3u);
                     EXPECT_EQ(cells[2].page, 1);
                     EXPECT_GE(self.LinesIn(cells[2].box).size(), 1u);
                 }},
        // Rows with more cells than their table has columns, nested in a cell of such a
        // row, beside text standing straight in the outer row: the inner row had no
        // room for its last cell on any page and was moved to a new page without end.
        BadTable{"NestedRowsWithCellsBeyondTheColumnsAndStrayText",
                 [] {
                     const std::string inner =
                         Table(Row(Cell("") + Cell("")),
                               "<fo:table-column number-columns-repeated='1'/>");
                     const std::string middle =
                         Table(Row(Cell("") + Cell(inner) + Cell("")),
                               "<fo:table-column number-columns-repeated='3'/>");
                     return "<fo:block>" +
                            Table(Row(Cell("") + Cell(middle) + "xy z" + Cell("")),
                                  "<fo:table-column number-columns-repeated='2'/>") +
                            "</fo:block>";
                 },
                 nullptr},
        BadTable{"PaddingsWiderThanTheirColumn",
                 [] {
                     std::string rows;
                     for (int i = 0; i < 40; ++i)
                         rows +=
                             Row(Cell("p", "padding-left='3in' padding-right='3in'") + Cell("q"));
                     return Table(rows, "<fo:table-column column-width='1in'/><fo:table-column/>");
                 },
                 nullptr},
        BadTable{"SpansOfZeroAndAThousand",
                 [] {
                     return Table(
                         Row(Cell("zero", "number-columns-spanned='0' number-rows-spanned='0'") +
                             Cell("wide", "number-columns-spanned='1000'") + Cell("last")) +
                         Row(Cell("x", "number-rows-spanned='1000'")));
                 },
                 [](ListTableTest& t) {
                     const auto cells = t.Boxes(BoxClass::Cell);
                     ASSERT_EQ(cells.size(), 4u);
                     EXPECT_EQ(cells[0].box->ColumnSpan(), 1);
                     EXPECT_EQ(cells[1].box->ColumnSpan(), 256);
                     EXPECT_EQ(ListTableTest::ElementOf(cells[2].box)->GridColumn(), 257);
                 }},
        BadTable{"ListItemTallerThanAPage",
                 [] {
                     return Blocks(5) +
                            "<fo:list-block><fo:list-item><fo:list-item-label><fo:block>1."
                            "</fo:block></fo:list-item-label><fo:list-item-body>" +
                            Blocks(100) + "</fo:list-item-body></fo:list-item></fo:list-block>";
                 },
                 [](ListTableTest& t) { EXPECT_EQ(t.Pages(), 7); }},
        BadTable{"LabelTallerThanAPage",
                 [] {
                     return Blocks(5) + "<fo:list-block><fo:list-item><fo:list-item-label>" +
                            Blocks(40) +
                            "</fo:list-item-label><fo:list-item-body><fo:block>b</fo:block>"
                            "</fo:list-item-body></fo:list-item></fo:list-block>";
                 },
                 nullptr},
        BadTable{"TableInATableCell",
                 [] { return Table(Row(Cell(ManyRows(40)) + Cell(ManyColumns(30)))); }, nullptr}),
    [](const ::testing::TestParamInfo<BadTable>& info) { return std::string(info.param.name); });

TEST_F(ListTableTest, CellsOfLaterRowsStepPastColumnsSpannedFromAbove) {
    // A: two rows high in column 0; D: two rows high in column 2 of the second row. Three
    // columns of 1440.
    const std::string columns = "<fo:table-column column-width='1in'/>"
                                "<fo:table-column column-width='1in'/>"
                                "<fo:table-column column-width='1in'/>";
    ASSERT_TRUE(
        LoadFlow(Table(Row(Cell("<fo:block>A</fo:block>", "number-rows-spanned='2'") +
                           Cell("<fo:block>B</fo:block>") + Cell("<fo:block>C</fo:block>")) +
                           Row(Cell("<fo:block>E</fo:block>") +
                               Cell("<fo:block>D</fo:block>", "number-rows-spanned='2'")) +
                           Row(Cell("<fo:block>F</fo:block>") + Cell("<fo:block>G</fo:block>")),
                       columns)));
    const auto cells = Boxes(BoxClass::Cell);
    ASSERT_EQ(cells.size(), 7u);
    struct Expect {
        int column, row, left;
    };
    const Expect expect[] = {{0, 0, 720},  {1, 0, 2160}, {2, 0, 3600}, {1, 1, 2160},
                             {2, 1, 3600}, {0, 2, 720},  {1, 2, 2160}};
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(ElementOf(cells[i].box)->GridColumn(), expect[i].column) << i;
        EXPECT_EQ(ElementOf(cells[i].box)->GridRow(), expect[i].row) << i;
        EXPECT_EQ(cells[i].box->outer.left, expect[i].left) << i;
    }
    // A spanning cell reaches down to the bottom of its last row.
    const auto rows = Boxes(BoxClass::Row);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(cells[0].box->outer.bottom, rows[1].box->outer.bottom);
    EXPECT_EQ(cells[4].box->outer.bottom, rows[2].box->outer.bottom);
    EXPECT_EQ(cells[1].box->outer.bottom, rows[0].box->outer.bottom);
    // A restart inside the first row (as after an edit there) finds the spans again.
    const auto lines = LinesIn(cells[2].box);
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(doc->Format(lines[0], 2, 0, 1));
    const auto again = Boxes(BoxClass::Cell);
    ASSERT_EQ(again.size(), 7u);
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(ElementOf(again[i].box)->GridColumn(), expect[i].column) << i;
        EXPECT_EQ(again[i].box->outer.left, expect[i].left) << i;
    }
}

TEST_F(ListTableTest, FooterWrittenBeforeTheBodyPrintsAfterIt) {
    ASSERT_TRUE(
        LoadFlow("<fo:table><fo:table-header>" + Row(Cell("<fo:block>head</fo:block>")) +
                 "</fo:table-header><fo:table-footer>" + Row(Cell("<fo:block>foot</fo:block>")) +
                 "</fo:table-footer><fo:table-body>" + Row(Cell("<fo:block>one</fo:block>")) +
                 Row(Cell("<fo:block>two</fo:block>")) +
                 "</fo:table-body></fo:table><fo:block>after</fo:block>"));
    std::vector<std::u16string> texts;
    for (const auto& line : Lines())
        texts.push_back(line.text);
    const std::vector<std::u16string> expected = {u"head", u"one", u"two", u"foot", u"after"};
    EXPECT_EQ(texts, expected);
    const auto lines = Lines();
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_GT(lines[i].top, lines[i - 1].top) << i;
}

TEST_F(ListTableTest, HeaderRepeatsAtTheTopOfEveryPageTheTableContinuesOn) {
    std::string rows;
    for (int i = 0; i < 30; ++i)
        rows += Row(Cell("<fo:block>r" + std::to_string(i) + "</fo:block>"));
    const std::string header =
        "<fo:table-header>" + Row(Cell("<fo:block>head</fo:block>")) + "</fo:table-header>";
    for (const bool omit : {false, true}) {
        SCOPED_TRACE(omit ? "omitted at breaks" : "repeated");
        ASSERT_TRUE(LoadFlow(std::string("<fo:table") +
                             (omit ? " table-omit-header-at-break='true'" : "") + ">" + header +
                             "<fo:table-body>" + rows + "</fo:table-body></fo:table>"));
        const auto tables = Boxes(BoxClass::Table);
        ASSERT_GE(tables.size(), 2u);
        const auto* first = static_cast<TABPAGE*>(tables[0].box);
        EXPECT_EQ(first->RepeatedHeader(), nullptr);
        const auto rowBoxes = Boxes(BoxClass::Row);
        for (size_t t = 1; t < tables.size(); ++t) {
            const auto* table = static_cast<TABPAGE*>(tables[t].box);
            // The first row on the page starts below the repeated header (one 240-twip
            // line) or, without it, at the table's top.
            const COL* firstRow = nullptr;
            for (const auto& row : rowBoxes)
                if (row.page == tables[t].page) {
                    firstRow = row.box;
                    break;
                }
            ASSERT_NE(firstRow, nullptr);
            if (omit) {
                EXPECT_EQ(table->RepeatedHeader(), nullptr);
                EXPECT_EQ(firstRow->outer.top, table->content.top);
            } else {
                ASSERT_NE(table->RepeatedHeader(), nullptr);
                EXPECT_EQ(table->RepeatedHeader()->Item(), first->FirstChild()->Item());
                EXPECT_EQ(firstRow->outer.top, table->content.top + 240);
            }
        }
    }
}
