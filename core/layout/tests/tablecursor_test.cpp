// The table cursor on laid-out tables (moves by the grid through column and row spans,
// short and empty rows, the cell's boxes, finding the cell again after a relayout) and
// the column array the table editing works on (copies, inserts, repeated columns).
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/tablecommands.h"
#include "core/layout/columnarray.h"
#include "core/layout/tabcursor.h"
#include "core/layout/tests/tablesfixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

// The id is also the cell's text, so a test can name a cell by its attribute and tell a cleared or
// newly made cell by its empty text. Extra attributes go in as raw markup, their values in single
// quotes like the id.
std::string Cell(const std::string& id, const std::string& attributes = "") {
    return "<fo:table-cell id='" + id + "'" + (attributes.empty() ? "" : " " + attributes) +
           "><fo:block>" + id + "</fo:block></fo:table-cell>";
}

// An empty string gives a row with no cells, which the header test uses.
std::string Row(const std::string& cells) {
    return "<fo:table-row>" + cells + "</fo:table-row>";
}

// The default of one inch is 1440 twips, the unit in which the cursor's widths are checked below.
std::string Columns(int n, const std::string& width = "1in") {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += "<fo:table-column column-width='" + width + "'/>";
    return out;
}

// A: rows 0-1 in column 0; D: rows 1-2 in column 2; G: the last cell of a short row; H
// spans columns 0-2 of the last row.
const std::string kSpans =
    "<fo:table>" + Columns(3) + "<fo:table-body>" +
    Row(Cell("A", "number-rows-spanned='2'") + Cell("B") + Cell("C")) +
    Row(Cell("E") + Cell("D", "number-rows-spanned='2'")) + Row(Cell("F") + Cell("G")) +
    Row(Cell("H", "number-columns-spanned='3'")) + "</fo:table-body></fo:table>";

// Loads a small flow, takes the table from its laid-out boxes and names the cell a cursor stands
// on by the id in the DOM, so a check covers both the layout item and the node behind it.
class TableCursorTest : public ListTableTest {
protected:
    // Looks the table up in the present layout at each call, so a test that has loaded or laid out
    // again gets the new parts. Null when there are too few table boxes or the box's item is not a
    // table; the class check has to come before the cast.
    TABLEPARTS* Parts(size_t table = 0) {
        const auto tables = Boxes(BoxClass::Table);
        if (table >= tables.size()) return nullptr;
        auto* element = ElementOf(tables[table].box);
        return element->Class() == ItemClass::Table ? static_cast<CHTABLE*>(element)->Parts()
                                                    : nullptr;
    }
    static std::string Id(TABCURSOR& cursor) {
        return Narrow(AttributeText(cursor.CellNode(), u"id"));
    }
};

} // namespace

// Walks one cursor through the grid of kSpans. Each check starts from where the step before left
// the cursor, so the order of the steps matters.
TEST_F(TableCursorTest, MovesFollowTheGridThroughSpansAndShortRows) {
    ASSERT_TRUE(LoadFlow(kSpans));
    TABCURSOR cursor(doc);
    ASSERT_TRUE(cursor.At(Parts()));
    EXPECT_EQ(Id(cursor), "A");
    // The span counts the rows after the first: A covers two rows and answers 1.
    EXPECT_EQ(cursor.RowSpan(), 1);
    // Along the first row, and not past its end.
    EXPECT_TRUE(cursor.NextCell());
    EXPECT_TRUE(cursor.NextCell());
    EXPECT_EQ(Id(cursor), "C");
    // A move that fails answers false and leaves the cursor on its cell.
    EXPECT_FALSE(cursor.NextCell());
    EXPECT_EQ(Id(cursor), "C");
    EXPECT_FALSE(cursor.PrevRow()) << "no row above the first";
    // Down column 2: D, then the shorter row's last cell.
    EXPECT_TRUE(cursor.NextRow());
    EXPECT_EQ(Id(cursor), "D");
    // The cursor counts as being in row 1, where D starts, so one step leads to row 2 and not past
    // D's end. D covers column 2 there too, but the step takes one of the row's own cells, the
    // last one, G; At(2, 2) below finds D.
    EXPECT_TRUE(cursor.NextRow());
    EXPECT_EQ(Id(cursor), "G");
    EXPECT_TRUE(cursor.NextRow());
    EXPECT_EQ(Id(cursor), "H");
    EXPECT_FALSE(cursor.NextRow());
    // H starts in column 0, so the step up lands on F and not on G, from which the cursor came
    // down: the earlier column is not remembered.
    EXPECT_TRUE(cursor.PrevRow()); // from column 0
    EXPECT_EQ(Id(cursor), "F");
    EXPECT_FALSE(cursor.PrevCell());
    EXPECT_TRUE(cursor.NextCell());
    EXPECT_TRUE(cursor.PrevCell());
    EXPECT_EQ(Id(cursor), "F");
    // Up column 0: row 1 has no cell there, A reaches down into it.
    EXPECT_EQ(Id(cursor.GoToRow(1)), "A");
    EXPECT_EQ(Id(cursor.GoToRow(3)), "H");

    // The row and column asked for may lie outside the table: they are brought to the nearest end,
    // so 9,9 finds H in the last row and -1,-1 finds A.
    struct Place {
        int row, column;
        const char* id;
    };
    // A cell covering the place is found from where the rows start, row spans included.
    const Place places[] = {{0, 0, "A"}, {1, 0, "A"}, {1, 1, "E"}, {1, 2, "D"},  {2, 1, "G"},
                            {2, 2, "D"}, {3, 2, "H"}, {9, 9, "H"}, {-1, -1, "A"}};
    // A new cursor for each place, so no search starts from the result of the one before.
    for (const Place& p : places) {
        TABCURSOR at(doc);
        at.At(Parts(), p.row, p.column);
        EXPECT_EQ(Id(at), p.id) << p.row << "," << p.column;
    }
    // The cell spanning columns 0-2 covers column 2; its width is theirs.
    cursor.At(Parts(), 3, 0);
    // Like the row span, this counts the columns after the first: three columns give 2, and H's
    // last column is 0 + 2.
    EXPECT_EQ(cursor.ColSpan(), 2);
    EXPECT_EQ(cursor.CellWidth(), 3 * 1440);
    // Column 2 is inside H, so the move stays on the same cell.
    EXPECT_EQ(Id(cursor.GoToColumn(2)), "H");
    EXPECT_EQ(cursor.ColumnCount(), 3);
}

// Covers a cursor set on the table itself, rows of header and body that do not lead into each
// other, and a body whose first row has no cells.
TEST_F(TableCursorTest, ATableGivesWayToItsFirstCellAndRowsStepOverEmptyOnes) {
    ASSERT_TRUE(LoadFlow("<fo:table><fo:table-header>" + Row(Cell("h1") + Cell("h2")) +
                         "</fo:table-header><fo:table-body>" + Row("") +
                         Row(Cell("b1") + Cell("b2")) + "</fo:table-body></fo:table>"));
    TABCURSOR cursor(doc);
    ASSERT_TRUE(cursor.Init(doc, static_cast<CHAROVERIDE*>(Parts()->table)));
    // The cursor keeps the table as its element while its cell is already the first one, h1.
    EXPECT_EQ(cursor.element, Parts()->table);
    EXPECT_EQ(Id(cursor), "h1");
    // The header's rows end at the header; the body's empty row is no row to go to.
    EXPECT_FALSE(cursor.NextRow());
    // The cell boxes come as h1, h2, b1, b2, since the empty row adds none; index 3 is b2.
    BLOCK* b2Box = Boxes(BoxClass::Cell)[3].box;
    // The answer is false although the cursor lands on b2, so it cannot be read as "no cell
    // found"; ask Cell() for that.
    EXPECT_FALSE(cursor.InitAtBox(doc, b2Box));
    EXPECT_EQ(Id(cursor), "b2");
    EXPECT_EQ(cursor.Column(), 1);
    // Above b2's row there is just the empty row and then the header, and a step up goes to
    // neither.
    EXPECT_FALSE(cursor.PrevRow());
    EXPECT_EQ(Id(cursor), "b2");
    EXPECT_EQ(cursor.CellPage(), b2Box);
    EXPECT_EQ(cursor.CurrentRowPage(), Boxes(BoxClass::Row).back().box);
    // The first body row is empty: no column data, every column is an inch.
    EXPECT_EQ(cursor.CellWidth(), 1440);
    // Without column data the count falls back to 1, although this row has two cells; a cursor
    // outside a table answers the same.
    EXPECT_EQ(cursor.ColumnCount(), 1);
}

// With no table around it the cursor has null for its cell, table and box, its moves fail, and the
// width and column count are the fallbacks of 1440 and 1.
TEST_F(TableCursorTest, ACursorOutsideATableAnswersNothing) {
    ASSERT_TRUE(LoadFlow("<fo:block>text</fo:block>"));
    TABCURSOR cursor(doc);
    EXPECT_FALSE(cursor.InitAtBox(doc, LinesIn(doc->FirstPage()).front()));
    EXPECT_EQ(cursor.Cell(), nullptr);
    EXPECT_EQ(cursor.Table(), nullptr);
    EXPECT_FALSE(cursor.NextCell());
    EXPECT_FALSE(cursor.NextRow());
    EXPECT_EQ(cursor.CellPage(), nullptr);
    EXPECT_EQ(cursor.CellWidth(), 1440);
    EXPECT_EQ(cursor.ColumnCount(), 1);
    COLORREF colour = 0;
    EXPECT_FALSE(cursor.CellLeft(colour));
    TABCURSOR none(doc);
    // At answers true even for a null table, so its result does not prove that there is a cell.
    EXPECT_TRUE(none.At(nullptr, 2, 2));
    EXPECT_EQ(none.Cell(), nullptr);
}

// The path saved from the DOM outlives the layout items, which is what lets a cursor be used
// across a relayout.
TEST_F(TableCursorTest, ASavedPathFindsTheCellAfterTheTableIsLaidOutAgain) {
    ASSERT_TRUE(LoadFlow(kSpans));
    TABCURSOR cursor(doc);
    cursor.At(Parts(), 1, 2);
    ASSERT_EQ(Id(cursor), "D");
    // The path has to be saved before the relayout, while the cursor still stands on the cell.
    cursor.SavePath();
    TABCURSOR copy(doc);
    // SetPath is tried on a copy, so the cursor under test keeps the path it saved.
    copy.Assign(cursor);
    EXPECT_FALSE(copy.SetPath(STRHANDLE(u"/elsewhere"))) << "it stands on a cell";
    ASSERT_TRUE(doc->RelayoutTable(Boxes(BoxClass::Table)[0].box->GetItem()));
    // Drops what the cursor held of the old layout; the next question, CellNode inside Id, finds D
    // again by the saved path.
    cursor.Forget();
    EXPECT_EQ(Id(cursor), "D");
    EXPECT_EQ(cursor.Row(), 1);
    EXPECT_EQ(cursor.Column(), 2);
    // The cell boxes follow the document order A, B, C, E, D, so D's new box is at index 4.
    EXPECT_EQ(cursor.CellPage(), Boxes(BoxClass::Cell)[4].box);
    // A path given to a cursor on nothing leads it there.
    TABCURSOR given(doc);
    EXPECT_TRUE(given.SetPath(GetNodeXPath(SelectSingle(doc->dom, u"//*[@id='G']"))));
    EXPECT_EQ(Id(given), "G");
}

// ----- the column array

TEST_F(TableCursorTest, RepeatedColumnsAreRecordsAndTheLayoutLeavesTheDomAlone) {
    // The first element stands for three columns; the second has a count that is no number and
    // stands for one, which makes four in all.
    const std::string table =
        "<fo:table><fo:table-column column-width='0.5in' number-columns-repeated='3'/>"
        "<fo:table-column column-width='1in' number-columns-repeated='x'/><fo:table-body>" +
        Row(Cell("a") + Cell("b") + Cell("c") + Cell("d")) + "</fo:table-body></fo:table>";
    ASSERT_TRUE(LoadFlow(table));
    // Still two elements, the first with its count of 3: the repeats are spread out in the column
    // records and not in the document.
    EXPECT_EQ(SelectAll(doc->dom, u"//fo:table-column").size(), 2u);
    EXPECT_EQ(
        AttributeText(SelectSingle(doc->dom, u"//fo:table-column"), u"number-columns-repeated"),
        u"3");
    TABCURSOR cursor(doc);
    // Column 3 is the fourth record, from the second element, so its width is 1440 and not the 720
    // of the half-inch columns.
    cursor.At(Parts(), 0, 3);
    EXPECT_EQ(cursor.ColumnCount(), 4);
    EXPECT_EQ(Id(cursor), "d");
    EXPECT_EQ(cursor.CellWidth(), 1440);
}

TEST(ColumnArray, RepeatCounts) {
    struct Case {
        const char16_t* text;
        long count;
    };
    // Leading digits count and the rest is ignored, so "2x" gives 2. Text without a number, zero
    // and negative numbers give 1, and large values stop at 65536, also when they are too long for
    // a 32-bit number.
    const Case cases[] = {{u"3", 3}, {u"0", 1},          {u"-1", 1}, {u"x", 1},
                          {u"", 1},  {u"100000", 65536}, {u"2x", 2}, {u"99999999999999", 65536}};
    for (const Case& c : cases)
        EXPECT_EQ(ColumnRepeatCount(c.text), c.count) << Narrow(c.text);
}

namespace {

// The width serves as a label here: the tests below tell the records apart by it.
TABLECOLUMN Width(int32_t twips) {
    TABLECOLUMN column;
    column.actualWidth = twips;
    return column;
}

// An array that was never allocated reads as an empty list.
std::vector<int32_t> Widths(const COLUMNARRAY& columns) {
    std::vector<int32_t> out;
    for (unsigned i = 0; columns.GetArray() != nullptr && i < columns.GetArray()->Count(); ++i)
        out.push_back(columns.GetArray()->At(i)->actualWidth);
    return out;
}

} // namespace

// The steps build on one another. After the third insert the widths are 2, 3, 1; 4 at the front
// and 5 at the end make 4, 2, 3, 1, 5; 6 at index 2 and 7 in place of the 4 give the list checked
// next.
TEST(ColumnArray, InsertsAndCopies) {
    COLUMNARRAY columns;
    // There is no record to replace yet, so the call fails and does not create one.
    EXPECT_FALSE(ReplaceColumn(columns, 0, Width(1)));
    EXPECT_TRUE(InsertColumnAfter(columns, 0, Width(1))); // one record or none: at the index
    EXPECT_TRUE(InsertColumnAfter(columns, 0, Width(2)));
    EXPECT_EQ(Widths(columns), (std::vector<int32_t>{2, 1}));
    EXPECT_TRUE(InsertColumnAfter(columns, 0, Width(3))); // more than one: after it
    EXPECT_TRUE(InsertColumnAtFront(columns, Width(4)));
    EXPECT_TRUE(AppendColumn(columns, Width(5)));
    // The index follows the record put in last: 5 is the fifth of five, at index 4.
    EXPECT_EQ(columns.Index(), 4u);
    EXPECT_TRUE(InsertColumnAt(columns, 2, Width(6)));
    EXPECT_TRUE(ReplaceColumn(columns, 0, Width(7)));
    EXPECT_EQ(Widths(columns), (std::vector<int32_t>{7, 2, 6, 3, 1, 5}));
    // Indexes outside the array change nothing.
    EXPECT_FALSE(InsertColumnAt(columns, 7, Width(8)));
    // With six records the last index is 5, so 6 names none to insert after or to replace.
    EXPECT_FALSE(InsertColumnAfter(columns, 6, Width(8)));
    EXPECT_FALSE(ReplaceColumn(columns, 6, Width(8)));
    // A record of the array itself can be put into it.
    EXPECT_TRUE(InsertColumnAt(columns, 0, *columns.GetArray()->At(5)));
    // The argument was a reference into the array being changed; its value, 5, has to survive the
    // records moving up to make room.
    EXPECT_EQ(Widths(columns), (std::vector<int32_t>{5, 7, 2, 6, 3, 1, 5}));

    COLUMNARRAY copy = CopyColumnArray(columns);
    // The copy has records of its own, so the replacement in it below must not show in the source.
    ASSERT_NE(copy.GetArray(), columns.GetArray());
    ReplaceColumn(copy, 0, Width(9));
    EXPECT_EQ(Widths(copy), (std::vector<int32_t>{9, 7, 2, 6, 3, 1, 5}));
    EXPECT_EQ(Widths(columns), (std::vector<int32_t>{5, 7, 2, 6, 3, 1, 5}));
    // Copying an array without storage gives no storage either, not an allocated empty array.
    EXPECT_EQ(CopyColumnArray(COLUMNARRAY()).GetArray(), nullptr);
}

TEST_F(TableCursorTest, TwentyFiveColumnsGrowTheArrayToThirty) {
    std::string cells;
    for (int i = 0; i < 25; ++i)
        cells += Cell("c" + std::to_string(i));
    ASSERT_TRUE(LoadFlow("<fo:table>" + Columns(25, "0.1in") + "<fo:table-body>" + Row(cells) +
                         "</fo:table-body></fo:table>"));
    ASSERT_NE(Parts(), nullptr);
    EXPECT_EQ(Parts()->ColumnCount(), 25u);
    // Capacity is worked out from the count alone: 25 columns call for room for 30.
    EXPECT_EQ(COLUMNARRAY::Array::Capacity(Parts()->ColumnCount()), 30u);
    TABCURSOR cursor(doc);
    cursor.At(Parts(), 0, 24);
    EXPECT_EQ(Id(cursor), "c24");
    // A tenth of an inch is 144 twips; the last column has to keep its width through the growth of
    // the array.
    EXPECT_EQ(cursor.CellWidth(), 144);
}

// ----- the table selection walks the laid-out table with the cursor

TEST_F(TableCursorTest, ClearingCellsTakesTheCellsThatSpanIntoTheRange) {
    struct Range {
        int firstRow, lastRow, firstColumn, lastColumn;
        std::vector<std::string> cleared;
    };
    // The ids stand in document order, because the result is compared unsorted: D comes before G
    // since its element is in row 1, although it is in the range by row 2.
    const Range ranges[] = {
        {1, 1, 0, 0, {"A"}},           // covered from the row above
        {1, 2, 2, 2, {"D"}},           // a row span down column 2
        {2, 3, 1, 2, {"D", "G", "H"}}, // a short row and a column span
        // Whole rows and columns reach past the table's end.
        {0, 10000, 0, 100, {"A", "B", "C", "E", "D", "F", "G", "H"}},
        {3, 10000, 1, 100, {"H"}},
    };
    for (const Range& range : ranges) {
        // Loaded again for each range, as clearing changes the document.
        ASSERT_TRUE(LoadFlow(kSpans));
        // The range is set directly in the mode's fields, without any selecting with the mouse or
        // keyboard.
        auto* mode = new SELTABLE(doc, nullptr, SelectSingle(doc->dom, u"//fo:table"));
        mode->firstRow = range.firstRow;
        mode->lastRow = range.lastRow;
        mode->firstColumn = range.firstColumn;
        mode->lastColumn = range.lastColumn;
        EXPECT_TRUE(mode->ApplyElementCommand(u"", 32));
        delete mode;
        std::vector<std::string> cleared;
        // The cell elements stay in place and lose their text, so an empty text marks those the
        // command reached.
        for (const IXMLDOMNodePtr& cell : SelectAll(doc->dom, u"//fo:table-cell"))
            if (NodeText(cell).empty()) cleared.push_back(Narrow(AttributeText(cell, u"id")));
        EXPECT_EQ(cleared, range.cleared) << range.firstRow << "-" << range.lastRow << " x "
                                          << range.firstColumn << "-" << range.lastColumn;
    }
}

TEST_F(TableCursorTest, AttributesGoToTheCellsThatSpanIntoTheRange) {
    struct Range {
        int firstRow, lastRow, firstColumn, lastColumn;
        std::vector<std::string> coloured;
    };
    // In the last range H counts for column 1 although it starts in column 0.
    const Range ranges[] = {
        {1, 1, 0, 2, {"A", "E", "D"}}, // the first column covered from the row above
        {2, 2, 0, 2, {"D", "F", "G"}}, // the last column covered from the row above
        {0, 3, 1, 1, {"B", "E", "G", "H"}},
    };
    for (const Range& range : ranges) {
        ASSERT_TRUE(LoadFlow(kSpans));
        auto* mode = new SELTABLE(doc, nullptr, SelectSingle(doc->dom, u"//fo:table"));
        doc->SetCurrentMode(mode);
        mode->firstRow = range.firstRow;
        mode->lastRow = range.lastRow;
        mode->firstColumn = range.firstColumn;
        mode->lastColumn = range.lastColumn;
        EXPECT_TRUE(mode->SetCellAttribute(u"background-color", u"#FFEEDD"));
        // The document lets go of the mode before it is deleted, so it does not keep a pointer to
        // freed memory.
        doc->SetCurrentMode(nullptr);
        delete mode;
        std::vector<std::string> coloured;
        for (const IXMLDOMNodePtr& cell :
             SelectAll(doc->dom, u"//fo:table-cell[@background-color]"))
            coloured.push_back(Narrow(AttributeText(cell, u"id")));
        // Both lists are sorted: which cells got the colour matters here, not their order.
        std::sort(coloured.begin(), coloured.end());
        std::vector<std::string> expected = range.coloured;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(coloured, expected) << range.firstRow << "-" << range.lastRow << " x "
                                      << range.firstColumn << "-" << range.lastColumn;
    }
}

TEST_F(TableCursorTest, BordersGoToTheCellsThatSpanIntoTheRangeByTheirPlaceInIt) {
    struct Case {
        // In these cases what 0 writes the style, 1 the width and 2 the colour; placement 0 is the
        // left side, 4 the frame, 5 every side and 6 the inner lines.
        const char* name;
        LONG what, placement;
        int firstRow, lastRow, firstColumn, lastColumn;
        std::map<std::string, std::string> written; // every cell that changes, its attributes
    };
    // A cell's place is that of its part inside the range: A starts above row 1 but still gets the
    // top of that row's frame. A line shared by two cells is written once, on the upper or left
    // one: with every side asked for, E has no left border because A's right is that line. D, in
    // the last row and column of the inner-lines case, gets nothing.
    const Case cases[] = {
        {"one side of every cell, A reaching down into the row",
         2,
         0,
         1,
         1,
         0,
         2,
         {{"A", "border-left-color"}, {"E", "border-left-color"}, {"D", "border-left-color"}}},
        {"the frame of a row A reaches down into",
         0,
         4,
         1,
         1,
         0,
         2,
         {{"A", "border-bottom-style border-left-style border-top-style"},
          {"E", "border-bottom-style border-top-style"},
          {"D", "border-bottom-style border-right-style border-top-style"}}},
        {"the frame of a row D reaches down into",
         0,
         4,
         2,
         2,
         0,
         2,
         {{"F", "border-bottom-style border-left-style border-top-style"},
          {"G", "border-bottom-style border-top-style"},
          {"D", "border-bottom-style border-right-style border-top-style"}}},
        {"the inner lines beside and under D",
         1,
         6,
         0,
         2,
         1,
         2,
         {{"B", "border-bottom-width border-right-width"},
          {"C", "border-bottom-width"},
          {"E", "border-bottom-width border-right-width"},
          {"G", "border-right-width"}}},
        {"every side of the cells under A",
         0,
         5,
         1,
         2,
         0,
         1,
         {{"A", "border-bottom-style border-left-style border-right-style border-top-style"},
          {"E", "border-bottom-style border-right-style border-top-style"},
          {"F", "border-bottom-style border-left-style border-right-style"},
          {"G", "border-bottom-style border-right-style"}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_TRUE(LoadFlow(kSpans));
        IXMLDOMNodePtr table = SelectSingle(doc->dom, u"//fo:table");
        // Kept to show that a single undo takes back the borders of all the cells together.
        const std::u16string before = NodeXml(table);
        auto* mode = new SELTABLE(doc, nullptr, table);
        doc->SetCurrentMode(mode);
        mode->firstRow = each.firstRow;
        mode->lastRow = each.lastRow;
        mode->firstColumn = each.firstColumn;
        mode->lastColumn = each.lastColumn;
        EXPECT_TRUE(mode->ApplyCellProperty(each.what, each.placement, u"1pt"));
        doc->SetCurrentMode(nullptr);
        delete mode;
        std::map<std::string, std::string> written;
        for (const IXMLDOMNodePtr& cell : SelectAll(doc->dom, u"//fo:table-cell")) {
            // The set puts the names in order, so the joined text does not depend on the order of
            // the attributes in the DOM.
            std::set<std::string> sorted;
            for (const IXMLDOMNodePtr& attribute : SelectAll(cell, u"@*"))
                if (Narrow(NodeName(attribute)).starts_with("border"))
                    sorted.insert(Narrow(NodeName(attribute)));
            std::string names;
            for (const std::string& name : sorted)
                names += (names.empty() ? "" : " ") + name;
            // Cells without borders are left out, so comparing the maps also shows that no other
            // cell was given any.
            if (!names.empty()) written[Narrow(AttributeText(cell, u"id"))] = names;
        }
        EXPECT_EQ(written, each.written);
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(NodeXml(SelectSingle(doc->dom, u"//fo:table")), before);
    }
}

TEST_F(TableCursorTest, SplittingARowSpanTakesTheCellAtTheSelectionsCorner) {
    struct Split {
        int row, column;
        // The cells of the rows the split cell covered, afterwards ("+" the new cell).
        std::vector<std::string> first, last;
    };
    // The new cell goes where the grid column puts it: for A in column 0 it comes before E, for D
    // in column 2 after G.
    const Split splits[] = {
        {1, 0, {"A", "B", "C"}, {"+", "E", "D"}}, // A reaches down into row 1
        {2, 2, {"E", "D"}, {"F", "G", "+"}},      // D reaches down into row 2
    };
    for (const Split& split : splits) {
        SCOPED_TRACE(split.row);
        ASSERT_TRUE(LoadFlow(kSpans));
        auto* mode = new SELTABLE(doc, nullptr, SelectSingle(doc->dom, u"//fo:table"));
        mode->firstRow = mode->lastRow = split.row;
        mode->firstColumn = mode->lastColumn = split.column;
        EXPECT_TRUE(mode->SplitCellVertical());
        delete mode;
        // XPath counts from 1, hence row + 1. The ids come in element order, which shows where in
        // its row the new cell was put.
        auto ids = [&](int row) {
            std::vector<std::string> out;
            const std::u16string path = u"//fo:table-row[" + DecimalText(row + 1) + u"]/*";
            for (const IXMLDOMNodePtr& cell : SelectAll(doc->dom, path.c_str()))
                out.push_back(NodeText(cell).empty() ? "+" : Narrow(AttributeText(cell, u"id")));
            return out;
        };
        // Each split cell covers two rows and is selected by its lower one, so the row above is
        // where it starts and stays.
        EXPECT_EQ(ids(split.row - 1), split.first);
        EXPECT_EQ(ids(split.row), split.last);
    }
}

TEST_F(TableCursorTest, EveryCellOfTheSampleFormIsFoundAndLeftAndReturnedTo) {
    std::ifstream in(std::filesystem::path(SAMPLE_FORMS_DIR) / "market-stall-application.fo",
                     std::ios::binary);
    ASSERT_TRUE(Load(std::string(std::istreambuf_iterator<char>(in), {})));
    const auto cells = Boxes(BoxClass::Cell);
    // Makes sure the form was laid out with enough cells for the loop to test something.
    ASSERT_GT(cells.size(), 20u);
    for (const Found& found : cells) {
        TABCURSOR cursor(doc);
        cursor.InitAtBox(doc, found.box);
        CHELEMENT* cell = ElementOf(found.box);
        ASSERT_EQ(cursor.Cell(), cell);
        EXPECT_EQ(cursor.CellPage(), found.box);
        EXPECT_EQ(cursor.CellNode(), cell->Node());
        ASSERT_NE(cursor.Table(), nullptr);
        TABCURSOR again(doc);
        again.Assign(cursor);
        // The row and column the cursor reports must lead back to the same cell, spans included.
        EXPECT_EQ(again.GoTo(cursor.Row(), cursor.Column()).Cell(), cell);
        if (cursor.NextCell()) {
            // Greater, not one more: a cell spanning columns puts the next one further along.
            EXPECT_GT(cursor.Column(), cell->GridColumn());
            EXPECT_TRUE(cursor.PrevCell());
            EXPECT_EQ(cursor.Cell(), cell);
        }
    }
}

TEST_F(TableCursorTest, TheTableSelectionFindsItsCellAgainAfterACommandRebuildsTheTable) {
    ASSERT_TRUE(LoadFlow(kSpans));
    IXMLDOMNodePtr table = SelectSingle(doc->dom, u"//fo:table");
    // Built on the cell G and not on the table, so the mode's corner starts there.
    auto* mode = new SELTABLE(doc, nullptr, SelectSingle(doc->dom, u"//*[@id='G']"));
    doc->SetCurrentMode(mode);
    ASSERT_EQ(Id(mode->CornerCursor()), "G");
    // Each rebuilds the table's layout; the selection's cursor comes back to G.
    ASSERT_TRUE(TableSetRowHeight(doc, table, 0, 3, u"1in"));
    ASSERT_TRUE(TableSetColumnWidth(doc, table, 0, 2, u"2in"));
    ASSERT_TRUE(TableInsertRow(doc, table, 1, 3, false));
    // One undo for each of the three commands. The check comes before the undo, so G is looked for
    // with three, two and then one of the changes in place.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        IXMLDOMNode* raw = nullptr;
        mode->SelectionNode(&raw, nullptr);
        // Takes over the reference that SelectionNode handed out; false keeps the smart pointer
        // from adding a second one.
        IXMLDOMNodePtr cell(raw, false);
        EXPECT_EQ(Narrow(AttributeText(cell, u"id")), "G");
        ASSERT_TRUE(doc->Undo());
    }
    doc->SetCurrentMode(nullptr);
    delete mode;
}
