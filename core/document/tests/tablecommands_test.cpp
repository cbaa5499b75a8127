// The table commands that insert and delete columns and rows and split a table: each is
// one undo step whose undo gives back the table exactly and whose redo gives the same
// table again; the places a table cannot take change nothing.
#include "core/document/tablecommands.h"
#include "core/document/tests/tablefixture.h"

// A case holds a name, the key of the undo step, the table before, the table expected after and
// the command. Column numbers count from 0, and the flag picks the side: true inserts before the
// named column, false after it.
TEST_F(TableCommandsTest, ColumnInsertionsGiveTheExpectedTableAndUndoRestoresIt) {
    // A cell that covers both sides of the new place grows instead of getting a neighbour: after
    // column 1, a span of 3 over 0..2 becomes 4. Before column 0, the span over 0..1 starts at the
    // place itself, so it stays 2 and an empty cell goes in front. The new column takes the width
    // of the named column, but in the padding case the new cells take their attributes from the
    // cell behind them: they get b's padding, not its span.
    const Case cases[] = {
        {"before column 0 beside a cell spanning 0..1", "TabInsertColumnUs",
         Form(Table(Columns({"1in", "2in"}), Row(Cell("ab", kCs2)) + Row(Cell("c") + Cell("d")))),
         Form(Table(Columns({"1in", "1in", "2in"}),
                    Row(Empty() + Cell("ab", kCs2)) + Row(Empty() + Cell("c") + Cell("d")))),
         [](DOC* d, IXMLDOMNode* t) { return TableInsertColumn(d, t, 0, true); }},
        {"after column 1 inside a cell spanning 0..2", "TabInsertColumnUs",
         Form(Table(Columns({"1in", "2in", "3in"}), Row(Cell("a", "number-columns-spanned='3'")) +
                                                        Row(Cell("b") + Cell("c") + Cell("d")))),
         Form(Table(Columns({"1in", "2in", "2in", "3in"}),
                    Row(Cell("a", "number-columns-spanned='4'")) +
                        Row(Cell("b") + Cell("c") + Empty() + Cell("d")))),
         [](DOC* d, IXMLDOMNode* t) { return TableInsertColumn(d, t, 1, false); }},
        {"two after column 0 copy the neighbour without its span or text", "TabInsertColumnUs",
         Form(Table(Columns({"1in", "2in", "3in"}),
                    Row(Cell("a") + Cell("b", kCs2 + " padding='2pt'")) +
                        Row(Cell("c") + Cell("d") + Cell("e")))),
         Form(Table(Columns({"1in", "1in", "1in", "2in", "3in"}),
                    Row(Cell("a") + Empty("padding='2pt'") + Empty("padding='2pt'") +
                        Cell("b", kCs2 + " padding='2pt'")) +
                        Row(Cell("c") + Empty() + Empty() + Cell("d") + Cell("e")))),
         [](DOC* d, IXMLDOMNode* t) { return TableInsertColumns(d, t, 2, 0, false); }},
        {"beside a cell spanning two rows", "TabInsertColumnUs",
         Form(Table(Columns({"1in", "2in"}),
                    Row(Cell("a", "number-rows-spanned='2'") + Cell("b")) + Row(Cell("c")))),
         Form(Table(Columns({"1in", "1in", "2in"}),
                    Row(Cell("a", "number-rows-spanned='2'") + Empty() + Cell("b")) +
                        Row(Empty() + Cell("c")))),
         [](DOC* d, IXMLDOMNode* t) { return TableInsertColumn(d, t, 0, false); }},
        {"repeated columns are written out in the same step", "TabInsertColumnUs",
         Form(Table("<fo:table-column column-width='1in' number-columns-repeated='2'/>" +
                        Columns({"3in"}),
                    Row(Cell("a") + Cell("b") + Cell("c")))),
         Form(Table(Columns({"1in", "1in", "3in", "3in"}),
                    Row(Cell("a") + Cell("b") + Empty() + Cell("c")))),
         [](DOC* d, IXMLDOMNode* t) { return TableInsertColumn(d, t, 2, true); }},
        {"header rows get their cell too", "TabInsertColumnUs",
         Form("<fo:table>" + Columns({"1in", "2in"}) + "<fo:table-header>" +
              Row(Cell("h1") + Cell("h2")) + "</fo:table-header><fo:table-body>" +
              Row(Cell("a") + Cell("b")) + "</fo:table-body></fo:table>"),
         Form("<fo:table>" + Columns({"1in", "2in", "2in"}) + "<fo:table-header>" +
              Row(Cell("h1") + Cell("h2") + Empty()) + "</fo:table-header><fo:table-body>" +
              Row(Cell("a") + Cell("b") + Empty()) + "</fo:table-body></fo:table>"),
         [](DOC* d, IXMLDOMNode* t) { return TableInsertColumn(d, t, 1, false); }},
        {"unreadable spans count as one", "TabInsertColumnUs",
         Form(Table(Columns({"1in", "2in"}), Row(Cell("a", "number-columns-spanned='x'") +
                                                 Cell("b", "number-columns-spanned='-3'")) +
                                                 Row(Cell("c", "number-columns-spanned='999'")))),
         Form(Table(Columns({"1in", "2in", "2in"}),
                    Row(Cell("a", "number-columns-spanned='x'") + Empty() +
                        Cell("b", "number-columns-spanned='-3'")) +
                        Row(Cell("c", "number-columns-spanned='1000'")))),
         [](DOC* d, IXMLDOMNode* t) { return TableInsertColumn(d, t, 1, true); }},
    };
    // The later cases turn on grid columns, not child numbers. Below a cell spanning two rows, c
    // is its row's first element but stands in column 1, so the new cell goes in front of it. A
    // repeat of 2 fills columns 0 and 1, which makes the 3in column number 2. Spans of x and -3
    // count as one and keep their text, while 999 over two columns is taken as it is and grows to
    // 1000.
    for (const Case& c : cases)
        Run(c);
}

TEST_F(TableCommandsTest, ColumnDeletionsGiveTheExpectedTableAndUndoRestoresIt) {
    // Deleting 1..2 of four columns takes one column from a, which covers 0..1, and one from b,
    // which covers 2..3. Both end at a span of 1, written as an attribute and not dropped. In the
    // two-row case c stands in column 1, because a fills column 0 from above, so c goes and its
    // row stays as an empty element.
    const Case cases[] = {
        {"columns 1..2 under cells spanning 0..1 and 2..3", "TabDeleteColumn",
         Form(Table(Columns({"1in", "2in", "3in", "4in"}),
                    Row(Cell("a", kCs2) + Cell("b", kCs2)) +
                        Row(Cell("c") + Cell("d") + Cell("e") + Cell("f")))),
         Form(Table(Columns({"1in", "4in"}), Row(Cell("a", "number-columns-spanned='1'") +
                                                 Cell("b", "number-columns-spanned='1'")) +
                                                 Row(Cell("c") + Cell("f")))),
         [](DOC* d, IXMLDOMNode* t) { return TableDeleteColumn(d, t, 1, 2); }},
        {"a column of a repeated declaration", "TabDeleteColumn",
         Form(Table("<fo:table-column column-width='1in' number-columns-repeated='3'/>",
                    Row(Cell("a") + Cell("b") + Cell("c")))),
         Form(Table(Columns({"1in", "1in"}), Row(Cell("a") + Cell("c")))),
         [](DOC* d, IXMLDOMNode* t) { return TableDeleteColumn(d, t, 1, 1); }},
        {"the column right of a cell spanning two rows", "TabDeleteColumn",
         Form(Table(Columns({"1in", "2in"}),
                    Row(Cell("a", "number-rows-spanned='2'") + Cell("b")) + Row(Cell("c")))),
         Form(Table(Columns({"1in"}), Row(Cell("a", "number-rows-spanned='2'")) + Row(""))),
         [](DOC* d, IXMLDOMNode* t) { return TableDeleteColumn(d, t, 1, 1); }},
    };
    for (const Case& c : cases)
        Run(c);
}

// TableInsertRow takes a count, a row and the side; TableDeleteRows takes the first and the last
// row, both included.
TEST_F(TableCommandsTest, RowCommandsGiveTheExpectedTableAndUndoRestoresIt) {
    // The grid is a a, b c, d c, e f: cell c fills column 1 of rows 1 and 2, so row 2 has d as its
    // single element. The deletions below turn on what becomes of c.
    const std::string rows = Row(Cell("a", kCs2)) +
                             Row(Cell("b") + Cell("c", "number-rows-spanned='2'")) +
                             Row(Cell("d")) + Row(Cell("e") + Cell("f"));
    const std::string cols = Columns({"1in", "2in"});
    // An inserted row is modelled on the named row: after row 3 it has two empty cells, before row
    // 0 it has one with the column span of a, which a column insertion would drop. Deleting row 2
    // cuts c from 2 rows to 1. Deleting row 1, where c starts, must keep c for row 2, so it moves
    // there behind d with the one row it has left. The split puts rows 2 and 3 into a second table
    // with the same columns, before the block that follows.
    const Case cases[] = {
        {"after the last row appends", "TabInsertRow", Form(Table(cols, rows)),
         Form(Table(cols, rows + Row(Empty() + Empty()))),
         [](DOC* d, IXMLDOMNode* t) { return TableInsertRow(d, t, 1, 3, false); }},
        {"two before the first row keep the cells' spans", "TabInsertRow", Form(Table(cols, rows)),
         Form(Table(cols, Row("<fo:table-cell " + kCs2 + "/>") +
                              Row("<fo:table-cell " + kCs2 + "/>") + rows)),
         [](DOC* d, IXMLDOMNode* t) { return TableInsertRow(d, t, 2, 0, true); }},
        {"the row a span reaches into shortens the span", "TabDeleteRowRow",
         Form(Table(cols, rows)),
         Form(Table(cols, Row(Cell("a", kCs2)) +
                              Row(Cell("b") + Cell("c", "number-rows-spanned='1'")) +
                              Row(Cell("e") + Cell("f")))),
         [](DOC* d, IXMLDOMNode* t) { return TableDeleteRows(d, t, 2, 2); }},
        {"the last two rows", "TabDeleteRowRow", Form(Table(cols, rows)),
         Form(Table(cols,
                    Row(Cell("a", kCs2)) + Row(Cell("b") + Cell("c", "number-rows-spanned='1'")))),
         [](DOC* d, IXMLDOMNode* t) { return TableDeleteRows(d, t, 2, 3); }},
        {"a deleted row's cell spanning below it moves down into the next row", "TabDeleteRowRow",
         Form(Table(cols, rows)),
         Form(Table(cols, Row(Cell("a", kCs2)) +
                              Row(Cell("d") + Cell("c", "number-rows-spanned='1'")) +
                              Row(Cell("e") + Cell("f")))),
         [](DOC* d, IXMLDOMNode* t) { return TableDeleteRows(d, t, 1, 1); }},
        {"a split after the second row", "TabSplit",
         Form(Table(cols, rows) + "<fo:block>after</fo:block>"),
         Form(Table(cols,
                    Row(Cell("a", kCs2)) + Row(Cell("b") + Cell("c", "number-rows-spanned='2'"))) +
              Table(cols, Row(Cell("d")) + Row(Cell("e") + Cell("f"))) +
              "<fo:block>after</fo:block>"),
         [](DOC* d, IXMLDOMNode* t) { return TableSplit(d, t, 2); }},
    };
    for (const Case& c : cases)
        Run(c);
}

// A spanning cell is an element of the row it starts in, so removing that row alone would also
// take the cell out of the rows below. It has to move into the first row left below, at the
// position its column calls for.
TEST_F(TableCommandsTest, DeletedRowsLeaveNoHoleUnderTheirSpanningCells) {
    const std::string cols = Columns({"1in", "2in", "3in"});
    const std::string rs3 = "number-rows-spanned='3'";
    // In the first case a covers rows 0..2 and loses two, so it keeps 3 - 2 = 1 and goes before f.
    // In the second, d in column 0 and c in column 2 both land around f in column 1, giving d, f,
    // c although c started in the earlier row. In the third, d claims nine rows, but one row is
    // left below it, so its span becomes 1 and not 8.
    const Case cases[] = {
        {"a first-column cell keeps the row it still covers", "TabDeleteRowRow",
         Form(Table(cols, Row(Cell("a", rs3) + Cell("b") + Cell("c")) + Row(Cell("d") + Cell("e")) +
                              Row(Cell("f") + Cell("g")) + Row(Cell("h") + Cell("i") + Cell("j")))),
         Form(Table(cols, Row(Cell("a", "number-rows-spanned='1'") + Cell("f") + Cell("g")) +
                              Row(Cell("h") + Cell("i") + Cell("j")))),
         [](DOC* d, IXMLDOMNode* t) { return TableDeleteRows(d, t, 0, 1); }},
        {"two cells of different rows land in column order", "TabDeleteRowRow",
         Form(Table(cols, Row(Cell("a") + Cell("b") + Cell("c", rs3)) +
                              Row(Cell("d", "number-rows-spanned='2'") + Cell("e")) +
                              Row(Cell("f")) + Row(Cell("g") + Cell("h") + Cell("i")))),
         Form(Table(cols, Row(Cell("d", "number-rows-spanned='1'") + Cell("f") +
                              Cell("c", "number-rows-spanned='1'")) +
                              Row(Cell("g") + Cell("h") + Cell("i")))),
         [](DOC* d, IXMLDOMNode* t) { return TableDeleteRows(d, t, 0, 1); }},
        {"a span past the table's end keeps only the rows that are left", "TabDeleteRowRow",
         Form(Table(cols, Row(Cell("a") + Cell("b") + Cell("c")) +
                              Row(Cell("d", "number-rows-spanned='9'") + Cell("e") + Cell("f")) +
                              Row(Cell("g") + Cell("h")))),
         Form(Table(cols, Row(Cell("a") + Cell("b") + Cell("c")) +
                              Row(Cell("d", "number-rows-spanned='1'") + Cell("g") + Cell("h")))),
         [](DOC* d, IXMLDOMNode* t) { return TableDeleteRows(d, t, 1, 1); }},
    };
    for (const Case& c : cases)
        Run(c);
}

TEST_F(TableCommandsTest, PlacesOutsideTheTableAreRefused) {
    struct Refusal {
        const char* name;
        Command command;
    };
    // The table used below has columns 0..2 and rows 0..1, so 3 and 2 are the first numbers past
    // its ends. Deletions that would leave no column or no row are refused, and so is a split at 0
    // or 2, which would give a table without rows. The last entry ignores the table it is handed
    // and passes null.
    const Refusal refusals[] = {
        {"insert before column -1",
         [](DOC* d, IXMLDOMNode* t) { return TableInsertColumn(d, t, -1, false); }},
        {"insert at column n",
         [](DOC* d, IXMLDOMNode* t) { return TableInsertColumn(d, t, 3, true); }},
        {"insert columns at -1",
         [](DOC* d, IXMLDOMNode* t) { return TableInsertColumns(d, t, 1, -1, true); }},
        {"insert no columns",
         [](DOC* d, IXMLDOMNode* t) { return TableInsertColumns(d, t, 0, 1, true); }},
        {"delete column n", [](DOC* d, IXMLDOMNode* t) { return TableDeleteColumn(d, t, 3, 3); }},
        {"delete every column",
         [](DOC* d, IXMLDOMNode* t) { return TableDeleteColumn(d, t, 0, 2); }},
        {"delete a reversed range",
         [](DOC* d, IXMLDOMNode* t) { return TableDeleteColumn(d, t, 2, 1); }},
        {"insert before row -1",
         [](DOC* d, IXMLDOMNode* t) { return TableInsertRow(d, t, 1, -1, true); }},
        {"insert after row n",
         [](DOC* d, IXMLDOMNode* t) { return TableInsertRow(d, t, 1, 2, false); }},
        {"delete every row", [](DOC* d, IXMLDOMNode* t) { return TableDeleteRows(d, t, 0, 1); }},
        {"delete row -1", [](DOC* d, IXMLDOMNode* t) { return TableDeleteRows(d, t, -1, 0); }},
        {"split after no row", [](DOC* d, IXMLDOMNode* t) { return TableSplit(d, t, 0); }},
        {"split after the last row", [](DOC* d, IXMLDOMNode* t) { return TableSplit(d, t, 2); }},
        {"no table", [](DOC* d, IXMLDOMNode*) { return TableInsertColumn(d, nullptr, 0, true); }},
    };
    for (const Refusal& r : refusals) {
        // Repeats make the refusal check the declared count, not the elements.
        Use(Expand(Form(Table("<fo:table-column column-width='1in' number-columns-repeated='2'/>" +
                                  Columns({"2in"}),
                              Row(Cell("a") + Cell("b") + Cell("c")) +
                                  Row(Cell("d", "number-columns-spanned='3'"))))));
        // The table is looked up anew in each round, after Use has loaded it. A refusal has to
        // come before the repeats are written out, or the table would differ already.
        NoStep(r.name, [&] { EXPECT_FALSE(r.command(doc_.get(), FirstTable())); });
    }
}

TEST_F(TableCommandsTest, AOneCellTableTakesInsertionsAndRefusesLosingItsCell) {
    const std::string oneCell = Form(Table(Columns({"1in"}), Row(Cell("a"))));
    Run({"a column after the only one", "TabInsertColumnUs", oneCell,
         Form(Table(Columns({"1in", "1in"}), Row(Cell("a") + Empty()))),
         [](DOC* d, IXMLDOMNode* t) { return TableInsertColumn(d, t, 0, false); }});
    Run({"a row after the only one", "TabInsertRow", oneCell,
         Form(Table(Columns({"1in"}), Row(Cell("a")) + Row(Empty()))),
         [](DOC* d, IXMLDOMNode* t) { return TableInsertRow(d, t, 1, 0, false); }});
    // One table serves the three refusals, which works as long as none of them changes it. A split
    // at 1 is the place after the last row.
    Use(Expand(oneCell));
    NoStep("the only column, the only row, a split", [&] {
        EXPECT_FALSE(TableDeleteColumn(doc_.get(), FirstTable(), 0, 0));
        EXPECT_FALSE(TableDeleteRows(doc_.get(), FirstTable(), 0, 0));
        EXPECT_FALSE(TableSplit(doc_.get(), FirstTable(), 1));
    });
}

TEST_F(TableCommandsTest, AThousandRepeatedColumnsUnderOneWideCell) {
    Use(Expand(Form(Table("<fo:table-column column-width='1pt' number-columns-repeated='1000'/>",
                          Row(Cell("wide", "number-columns-spanned='1000'"))))));
    OneStep("a column in the middle", "TabInsertColumnUs", [&] {
        // Column 500 lies inside the cell that covers 0..999, so its span grows by one to 1001,
        // and the single declaration turns into 1001 columns.
        EXPECT_TRUE(TableInsertColumn(doc_.get(), FirstTable(), 500, true));
        EXPECT_EQ(Attr(u"//fo:table-cell", u"number-columns-spanned"), "1001");
        EXPECT_FALSE(Node(u"//fo:table-column[1001]") == nullptr);
    });
    // The refusal needs the table back at 1000 columns, numbered 0..999. With the inserted column
    // still there, index 1000 would name the last column.
    NoStep("column 1001 of 1000",
           [&] { EXPECT_FALSE(TableInsertColumn(doc_.get(), FirstTable(), 1000, true)); });
}
