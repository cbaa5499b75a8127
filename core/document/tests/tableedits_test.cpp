// The table commands that size columns and rows, join cells, merge and split columns and
// rows: each is one undo step whose undo gives back the table exactly and whose redo
// gives the same table again; input the table cannot take changes nothing.
#include "core/document/selections.h"
#include "core/document/tablecommands.h"
#include "core/document/tablemoves.h"
#include "core/document/tests/tablefixture.h"

namespace {

const std::string kRs2 = "number-rows-spanned='2'";
const std::string kCols3 = Columns({"1in", "2in", "3in"});

std::string Header(const std::string& rows) {
    return "<fo:table-header>" + rows + "</fo:table-header>";
}
// The border gives the table an attribute of its own, which an edit has to carry along unchanged.
std::string TableWithHeader(const std::string& columns, const std::string& header,
                            const std::string& rows) {
    return "<fo:table border='1pt'>" + columns + Header(header) + "<fo:table-body>" + rows +
           "</fo:table-body></fo:table>";
}
// One cell with a block for each text, which is how a merged cell looks: the merge puts the blocks
// of its cells one after another in column order instead of joining their text.
std::string Blocks(std::initializer_list<const char*> texts, const std::string& attributes = "") {
    std::string out = "<fo:table-cell" + (attributes.empty() ? "" : " " + attributes) + ">";
    for (const char* text : texts)
        out += std::string("<fo:block>") + text + "</fo:block>";
    return out + "</fo:table-cell>";
}

// Row and cell count from 1 here, unlike the zero-based numbers the table commands take. The cell
// is looked up when the command runs, because its table is loaded after the command has been
// built. The numbers are captured by value, as the parameters are gone by then.
Command JoinAcross(int row, int cell, bool forward) {
    return [=](DOC* d, IXMLDOMNode* t) {
        return TableJoinHorizontal(d, BodyCell(t, row, cell), forward);
    };
}
Command JoinDown(int row, int cell) {
    return [=](DOC* d, IXMLDOMNode* t) { return TableJoinVertical(d, BodyCell(t, row, cell)); };
}

} // namespace

TEST_F(TableCommandsTest, LengthTextsTakeTheDocumentsUnitAndRefuseWhatIsNoLength) {
    Use(Expand(Form(Table(kCols3, Row(Cell("a"))))));
    owner_.document.Put(15, 1); // millimetres
    // A number without a unit gets the document's, so 3 becomes 3mm; a text with its own unit
    // keeps it, with its capitals and plus sign. Outer blanks are cut, but a blank before the
    // percent sign stays. An empty result means the text was refused, as for zero, a negative
    // length, 150%, hexadecimal, an unknown unit or a sum.
    const struct {
        const char* given;
        const char16_t* written;
    } cases[] = {
        {"3", u"3mm"},     {"2.5", u"2.5mm"},   {"25%", u"25%"},   {"25 %", u"25 %"},
        {" 1in ", u"1in"}, {"2CM", u"2CM"},     {"+4pt", u"+4pt"}, {"abc", u""},
        {"%", u""},        {"-3cm", u""},       {"0", u""},        {"150%", u""},
        {"1e9", u""},      {"1e9pt", u""},      {"0x10", u""},     {"inf", u""},
        {"", u""},         {"3 furlongs", u""}, {"1cm+2cm", u""},  {"2e-9in", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // Widens the text one character at a time, which is right for these cases because they are
        // plain ASCII.
        const std::u16string given(c.given, c.given + strlen(c.given));
        EXPECT_EQ(Narrow(TableLengthText(doc_.get(), given.c_str())), Narrow(c.written));
    }
}

TEST_F(TableCommandsTest, WidthsAndHeightsGiveTheExpectedTableAndUndoRestoresIt) {
    const std::string cells4 = Row(Cell("a") + Cell("b") + Cell("c") + Cell("d"));
    const std::string rows3 = Row(Cell("r1")) + Row(Cell("r2")) + Row(Cell("r3"));
    const std::string high = "<fo:table-row height='1cm'>";
    // Ranges include both ends, and the part beyond the table is left out: 1..7 over three columns
    // sets columns 1 and 2, and 1..5 over three body rows sets r2 and r3. Row 0 is the first body
    // row, not the header. Setting 1..2 of a repeat of 3 has to write the repeat out, as one
    // declaration cannot hold two widths. In the third case one column has 2cm already, but the
    // other changes, so there is still a step to undo.
    const Case cases[] = {
        {"a width on repeated columns writes the repeats out", "SetColumnWidthUs",
         Form(Table("<fo:table-column column-width='1in' number-columns-repeated='3'/>" +
                        Columns({"2in"}),
                    cells4)),
         Form(Table(Columns({"1in", "2cm", "2cm", "2in"}), cells4)),
         [](DOC* d, IXMLDOMNode* t) { return TableSetColumnWidth(d, t, 1, 2, u"2cm"); }},
        {"a range past the declared columns sets those there are", "SetColumnWidthUs",
         Form(Table(kCols3, cells4)), Form(Table(Columns({"1in", "40%", "40%"}), cells4)),
         [](DOC* d, IXMLDOMNode* t) { return TableSetColumnWidth(d, t, 1, 7, u"40%"); }},
        {"a column that has the width already is left as it is", "SetColumnWidthUs",
         Form(Table(Columns({"1in", "2cm"}), cells4)), Form(Table(Columns({"2cm", "2cm"}), cells4)),
         [](DOC* d, IXMLDOMNode* t) { return TableSetColumnWidth(d, t, 0, 1, u"2cm"); }},
        {"heights go to body rows, not to the header", "SetRowHeightUs",
         Form(TableWithHeader(kCols3, Row(Cell("h")), rows3)),
         Form(TableWithHeader(kCols3, Row(Cell("h")),
                              Row(Cell("r1")) + high + Cell("r2") + "</fo:table-row>" + high +
                                  Cell("r3") + "</fo:table-row>")),
         [](DOC* d, IXMLDOMNode* t) { return TableSetRowHeight(d, t, 1, 5, u"1cm"); }},
    };
    for (const Case& c : cases)
        Run(c);
}

TEST_F(TableCommandsTest, JoinsGiveTheExpectedTableAndUndoRestoresIt) {
    // A join keeps the starting cell with its content, removes the other cell and adds the spans:
    // 2 + 3 = 5 across, 1 + 2 = 3 down. This holds backward too, where b stays and a goes. Looking
    // down means the row under the cell's whole span: when a covers the first two rows, the cell
    // under it is d in the third. The second row's first element is c, but c stands in the second
    // column, since a fills the first.
    const Case cases[] = {
        {"forward: spans 2 and 3 give 5, the neighbour goes with its content", "JoinHorizontalUS",
         Form(Table(kCols3,
                    Row(Cell("a", kCs2) + Cell("b", "number-columns-spanned='3'") + Cell("c")))),
         Form(Table(kCols3, Row(Cell("a", "number-columns-spanned='5'") + Cell("c")))),
         JoinAcross(1, 1, true)},
        {"backward: the cell takes in the one before it", "JoinHorizontalUS",
         Form(Table(kCols3, Row(Cell("a") + Cell("b") + Cell("c")) + Row(Cell("d")))),
         Form(Table(kCols3, Row(Cell("b", kCs2) + Cell("c")) + Row(Cell("d")))),
         JoinAcross(1, 2, false)},
        {"down: a cell without a row span gets 2", "JoinVerticalUS",
         Form(Table(kCols3, Row(Cell("a") + Cell("b")) + Row(Cell("c") + Cell("d")))),
         Form(Table(kCols3, Row(Cell("a") + Cell("b", kRs2)) + Row(Cell("c")))), JoinDown(1, 2)},
        {"down: the cell below a two-row span, not the next row's cell of that number",
         "JoinVerticalUS",
         Form(Table(kCols3, Row(Cell("a", kRs2) + Cell("b")) + Row(Cell("c")) +
                                Row(Cell("d") + Cell("e")))),
         Form(Table(kCols3, Row(Cell("a", "number-rows-spanned='3'") + Cell("b")) + Row(Cell("c")) +
                                Row(Cell("e")))),
         JoinDown(1, 1)},
        {"down: the spans of both cells add", "JoinVerticalUS",
         Form(Table(kCols3, Row(Cell("a") + Cell("b")) + Row(Cell("c", kRs2) + Cell("d")) +
                                Row(Cell("e")))),
         Form(Table(kCols3, Row(Cell("a", "number-rows-spanned='3'") + Cell("b")) + Row(Cell("d")) +
                                Row(Cell("e")))),
         JoinDown(1, 1)},
    };
    for (const Case& c : cases)
        Run(c);
}

TEST_F(TableCommandsTest, ColumnMergesGiveTheExpectedTableAndUndoRestoresIt) {
    owner_.collection.Put(15, 2); // merged widths in inches
    // Lengths are added in the unit set above and written with two decimals, 1in + 2in = 3.00in;
    // percentages stay percentages, 20% + 30% = 50%. If one column has no width, the merged one
    // has none either. A cell over the range loses the columns that vanish: the header's span of 3
    // becomes 2 when columns 1 and 2 turn into one. A span of 2 over just the merged columns
    // becomes 1 and its attribute is dropped, unlike after a deletion, which writes the 1.
    const Case cases[] = {
        {"two columns of a plain table: widths and contents add", "MergeColumnsUs",
         Form(Table(kCols3, Row(Cell("a") + Cell("b") + Cell("c")) +
                                Row(Cell("d") + Cell("e") + Cell("f")))),
         Form(Table(Columns({"3.00in", "3in"}),
                    Row(Blocks({"a", "b"}) + Cell("c")) + Row(Blocks({"d", "e"}) + Cell("f")))),
         [](DOC* d, IXMLDOMNode* t) { return TableMergeColumns(d, t, 0, 1); }},
        {"a header cell across the range keeps one column of it", "MergeColumnsUs",
         Form(TableWithHeader("<fo:table-column column-width='1in' number-columns-repeated='3'/>",
                              Row(Cell("h", "number-columns-spanned='3'")),
                              Row(Cell("a") + Cell("b") + Cell("c")))),
         Form(TableWithHeader(Columns({"1in", "2.00in"}), Row(Cell("h", kCs2)),
                              Row(Cell("a") + Blocks({"b", "c"})))),
         [](DOC* d, IXMLDOMNode* t) { return TableMergeColumns(d, t, 1, 2); }},
        {"percentages add, a cell spanning the range becomes a plain one", "MergeColumnsUs",
         Form(Table(Columns({"20%", "30%", "50%"}),
                    Row(Cell("a", kCs2) + Cell("c")) + Row(Cell("d") + Cell("e") + Cell("f")))),
         Form(Table(Columns({"50%", "50%"}),
                    Row(Cell("a") + Cell("c")) + Row(Blocks({"d", "e"}) + Cell("f")))),
         [](DOC* d, IXMLDOMNode* t) { return TableMergeColumns(d, t, 0, 1); }},
        {"an automatic column among them makes the merged one automatic; a short row",
         "MergeColumnsUs",
         Form(Table("<fo:table-column column-width='1in'/><fo:table-column/>" + Columns({"3in"}),
                    Row(Cell("a") + Cell("b") + Cell("c")) + Row(Cell("d")))),
         Form(Table("<fo:table-column/>" + Columns({"3in"}),
                    Row(Blocks({"a", "b"}) + Cell("c")) + Row(Cell("d")))),
         [](DOC* d, IXMLDOMNode* t) { return TableMergeColumns(d, t, 0, 1); }},
        {"splitting column 0 of 0..1 puts an empty column after it", "TabInsertColumnUs",
         Form(Table(Columns({"1in", "2in"}), Row(Cell("a") + Cell("b")))),
         Form(Table(Columns({"1in", "1in", "2in"}), Row(Cell("a") + Empty() + Cell("b")))),
         [](DOC* d, IXMLDOMNode* t) { return TableSplitColumns(d, t, 0, 1); }},
    };
    // The row with d alone has no cell in column 1 to take in, so the merge leaves it as it is.
    // The last case runs a split, whose step carries the key of a column insertion because it
    // inserts a column after column 0.
    for (const Case& c : cases)
        Run(c);
}

TEST_F(TableCommandsTest, SizesJoinsAndMergesTheTableCannotTakeChangeNothing) {
    const std::string plain = Form(
        Table(Columns({"1in", "2in"}), Row(Cell("a") + Cell("b")) + Row(Cell("c") + Cell("d"))));
    // Holds the pointer, not a copy of the text, so the text has to outlive the command. The
    // string literals passed below do.
    const auto width = [](int32_t first, int32_t last, const char16_t* text) -> Command {
        return [=](DOC* d, IXMLDOMNode* t) { return TableSetColumnWidth(d, t, first, last, text); };
    };
    const auto height = [](int32_t first, int32_t last, const char16_t* text) -> Command {
        return [=](DOC* d, IXMLDOMNode* t) { return TableSetRowHeight(d, t, first, last, text); };
    };
    const auto merge = [](int32_t first, int32_t last) -> Command {
        return [=](DOC* d, IXMLDOMNode* t) { return TableMergeColumns(d, t, first, last); };
    };
    // Joins and merges are refused where the result would not be a rectangle: neighbours with
    // different row spans, a cell below with another width or starting column, a span that reaches
    // out of the merged columns. A join does not cross from the header into the body either. A
    // width the column already has is refused too, as there would be nothing to undo. 50000000pt
    // is 10^9 twips because a point has 20.
    const struct {
        const char* name;
        std::string form;
        Command command;
    } refusals[] = {
        {"width of column 2 of two", plain, width(2, 2, u"2cm")},
        {"width of columns -3..-1", plain, width(-3, -1, u"2cm")},
        {"width abc", plain, width(0, 0, u"abc")},
        {"width %", plain, width(0, 0, u"%")},
        {"width -1cm", plain, width(0, 0, u"-1cm")},
        {"width 10^9 twips", plain, width(0, 0, u"50000000pt")},
        {"width the column has", plain, width(1, 1, u"2in")},
        {"width without declared columns", Form(Table("", Row(Cell("a") + Cell("b")))),
         width(0, 1, u"2cm")},
        {"height of row 2 of two", plain, height(2, 9, u"1cm")},
        {"height x", plain, height(0, 1, u"x")},
        {"forward from the last cell", plain, JoinAcross(1, 2, true)},
        {"backward from the first cell", plain, JoinAcross(1, 1, false)},
        {"backward over a cell spanning down from above",
         Form(Table(kCols3,
                    Row(Cell("a", kRs2) + Cell("b") + Cell("c")) + Row(Cell("d") + Cell("e")))),
         JoinAcross(2, 1, false)},
        {"across to a cell of another row span",
         Form(Table(kCols3, Row(Cell("a") + Cell("b", kRs2)) + Row(Cell("c")))),
         JoinAcross(1, 1, true)},
        {"down from the last row", plain, JoinDown(2, 1)},
        {"down to a cell of another column span",
         Form(Table(kCols3, Row(Cell("a") + Cell("b")) + Row(Cell("c", kCs2)))), JoinDown(1, 1)},
        {"down into a cell starting further left",
         Form(Table(kCols3, Row(Cell("a") + Cell("b")) + Row(Cell("c", kCs2)))), JoinDown(1, 2)},
        {"down from a span reaching past the table",
         Form(Table(kCols3,
                    Row(Cell("a", "number-rows-spanned='999'") + Cell("b")) + Row(Cell("c")))),
         JoinDown(1, 1)},
        {"down from the header's last row into the body",
         Form(TableWithHeader(kCols3, Row(Cell("h")), Row(Cell("a")))),
         [](DOC* d, IXMLDOMNode* t) {
             // The star stands for the header's row, so this takes the header cell h, which has
             // the body cell a under it.
             return TableJoinVertical(d, SelectSingle(t, u"fo:table-header/*/fo:table-cell"));
         }},
        {"a join of no cell", plain,
         [](DOC* d, IXMLDOMNode* t) {
             // The table is passed in place of a cell, then null. The second call runs because the
             // first returned false, so one false result covers both.
             return TableJoinVertical(d, t) || TableJoinHorizontal(d, nullptr, true);
         }},
        {"merge one column", plain, merge(1, 1)},
        {"merge past the last column", plain, merge(0, 2)},
        {"merge from column -1", plain, merge(-1, 1)},
        {"merge cells of different row spans",
         Form(Table(kCols3,
                    Row(Cell("a", kRs2) + Cell("b") + Cell("c")) + Row(Cell("d") + Cell("e")))),
         merge(0, 1)},
        {"merge beside a cell reaching out of the range",
         Form(Table(kCols3, Row(Cell("a") + Cell("b", kCs2)))), merge(0, 1)},
        {"merge rows, merge cells", plain,
         [](DOC* d, IXMLDOMNode* t) { return TableMergeRow(d, t) || TableMergeCells(d, t); }},
    };
    for (const auto& r : refusals)
        Refused(r.name, r.form, r.command);
    Use(Expand(plain));
    // An empty range is no refusal: the calls return true and yet make no step, so they stand
    // apart from the list above, where false is expected.
    NoStep("split columns and rows 0..0", [&] {
        EXPECT_TRUE(TableSplitColumns(doc_.get(), FirstTable(), 0, 0));
        EXPECT_TRUE(TableSplitRows(doc_.get(), FirstTable(), 0, 0));
    });
}

TEST_F(TableCommandsTest, SplittingColumnsMakesOneStepPerNewColumn) {
    Use(Expand(Form(Table(Columns({"1in", "2in"}), Row(Cell("a") + Cell("b"))))));
    const std::string before = Canonical(doc_->dom);
    const int steps = Steps();
    // The range 0..2 gives two new columns, as 0..1 gave one in the merge test. The first goes
    // after column 0, the second after the old column 1, which is number 2 by then: a, empty, b,
    // empty, with widths 1in, 1in, 2in, 2in.
    EXPECT_TRUE(TableSplitColumns(doc_.get(), FirstTable(), 0, 2));
    EXPECT_EQ(Steps(), steps + 2);
    EXPECT_EQ(Canonical(doc_->dom),
              CanonicalOf(Form(Table(Columns({"1in", "1in", "2in", "2in"}),
                                     Row(Cell("a") + Empty() + Cell("b") + Empty())))));
    // Two insertions made two steps, so a single undo would leave one new column standing.
    ASSERT_TRUE(doc_->Undo());
    ASSERT_TRUE(doc_->Undo());
    EXPECT_EQ(Canonical(doc_->dom), before);
}

TEST_F(TableCommandsTest, TheCommandListNamesTwentyEntriesAndRunsThemWithTheirArguments) {
    // The keys are in menu order: the entry at index i has the id 40001 + i, so moving a key here
    // breaks the match of text and id.
    const char* keys[] = {
        "TAB_SetColumnWidth", "TAB_SetRowHeight",  "TAB_InsertColumn",    "TAB_InsertRow",
        "TAB_DeleteColumn",   "TAB_DeleteRow",     "TAB_SplitColumn",     "TAB_SplitRow",
        "TAB_SplitTable",     "TAB_MergeColumns",  "TAB_MergeRow",        "TAB_MergeCells",
        "TAB_SelectRows",     "TAB_SelectColumns", "TAB_InsertHeaderRow", "TAB_InsertFooterRow",
        "TAB_MoveColumn",     "TAB_MoveRow",       "TAB_SetTableWidth",   "TAB_ConvertToText",
    };
    SELTABLE mode(doc_.get(), nullptr, Node(u"//fo:table"));
    HMENU menu = mode.CommandNames();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 20);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(GetMenuItemID(menu, i), UINT(40001 + i));
        WCHAR text[200] = {};
        GetMenuStringW(menu, UINT(40001 + i), text, 200, MF_BYCOMMAND);
        EXPECT_EQ(Narrow(text), Narrow(GetUIString(keys[i])));
        EXPECT_NE(Narrow(text), keys[i]); // the string table has the text
    }
    DestroyMenu(menu);

    // Nine body rows of four cells: every entry finds the columns and rows it names.
    std::string rows;
    // The letter is the column and the digit the row, so one text read back shows what moved: d1
    // in sixth place means that two cells came in before it.
    for (int r = 1; r <= 9; ++r)
        rows += Row(Cell("a" + std::to_string(r)) + Cell("b" + std::to_string(r)) +
                    Cell("c" + std::to_string(r)) + Cell("d" + std::to_string(r)));
    const std::string form = Form(Table(Columns({"1in", "2in", "3in", "4in"}), rows));
    // A null key marks an entry that must leave the document alone; 40000 and 40021 lie just
    // outside the twenty. 40013 and 40014 are absent because they set the selection, which the
    // last test checks. In the checks, a3 in the fifth row means two rows came in above it, a9 at
    // the head of the second table means the split fell after the eighth row, and b1 in first
    // place means column a was moved away.
    const struct {
        int menuId;
        const char* key; // the undo step's key; none: nothing changes
        std::function<void()> check;
    } entries[] = {
        {40001, "SetColumnWidthUs",
         [this] { EXPECT_EQ(Attr(u"//fo:table-column[3]", u"column-width"), "2cm"); }},
        {40002, "SetRowHeightUs",
         [this] {
             // Rows 1..3 of the selection are rows 2..4 in XPath, which counts from 1; row 5 shows
             // that the heights end there.
             EXPECT_EQ(Attr(u"//fo:table-row[2]", u"height"), "1cm");
             EXPECT_EQ(Attr(u"//fo:table-row[4]", u"height"), "1cm");
             EXPECT_EQ(Attr(u"//fo:table-row[5]", u"height"), "");
         }},
        {40003, "TabInsertColumnUs", [this] { EXPECT_EQ(Text(u"//fo:table-row[1]/*[6]"), "d1"); }},
        {40004, "TabInsertRow",
         [this] {
             EXPECT_EQ(Text(u"//fo:table-row[4]"), "");
             EXPECT_EQ(Text(u"//fo:table-row[5]"), "a3b3c3d3");
         }},
        {40005, "TabDeleteColumn", [this] { EXPECT_EQ(Text(u"//fo:table-row[1]/*[2]"), "c1"); }},
        {40006, "TabDeleteRowRow", [this] { EXPECT_EQ(Text(u"//fo:table-row[3]/*[1]"), "a4"); }},
        {40007, nullptr, nullptr},
        {40008, nullptr, nullptr},
        {40009, "TabSplit", [this] { EXPECT_EQ(Text(u"//fo:table[2]//fo:table-cell"), "a9"); }},
        {40010, "MergeColumnsUs", [this] { EXPECT_EQ(Text(u"//fo:table-row[1]/*[2]"), "b1c1"); }},
        {40011, nullptr, nullptr},
        {40012, nullptr, nullptr},
        {40015, nullptr, nullptr},
        {40016, nullptr, nullptr},
        {40017, "MoveColumnUs", [this] { EXPECT_EQ(Text(u"//fo:table-row[1]/*[1]"), "b1"); }},
        {40018, "MoveRowUs", [this] { EXPECT_EQ(Text(u"//fo:table-row[8]/*[1]"), "a5"); }},
        {40019, nullptr, nullptr},
        {40020, nullptr, nullptr},
        {40000, nullptr, nullptr},
        {40021, nullptr, nullptr},
    };
    for (const auto& entry : entries) {
        // Each entry gets a fresh table, as the checks count from the unedited form. The selection
        // is built after it, because it takes a node of the new document.
        Use(Expand(form));
        SELTABLE table(doc_.get(), nullptr, Node(u"//fo:table"));
        table.firstRow = 1;
        table.lastRow = 3;
        const std::string name = std::to_string(entry.menuId);
        // RunCommand returns 0 for these entries and for those that edit, so the result does not
        // tell them apart; NoStep does. Their check is null, and calling an empty std::function
        // throws, so the loop has to go on before reaching it.
        if (entry.key == nullptr) {
            NoStep(name.c_str(), [&] { EXPECT_EQ(table.RunCommand(nullptr, entry.menuId), 0); });
            continue;
        }
        OneStep(name.c_str(), entry.key, [&] {
            EXPECT_EQ(table.RunCommand(nullptr, entry.menuId), 0);
            entry.check();
        });
    }
}

// The results are not spelled out: a command may refuse or edit, but a refusal must change
// nothing, and an edit must be one step that undo and redo reproduce exactly.
TEST_F(TableCommandsTest, EveryCommandOnAHostileTableIsOneExactStepOrNothing) {
    // Unreadable spans, spans past the table, short and empty rows, odd repeats.
    const std::string hostile = Form(TableWithHeader(
        "<fo:table-column column-width='abc' number-columns-repeated='x'/>"
        "<fo:table-column number-columns-repeated='0'/>"
        "<fo:table-column column-width='-3cm' number-columns-repeated='-1'/>",
        Row(Cell("h", "number-columns-spanned='999'")),
        Row(Cell("a", "number-columns-spanned='0'") + Cell("b", "number-rows-spanned='-3'") +
            Cell("c", "number-rows-spanned='999'")) +
            Row(Cell("d", "number-columns-spanned='x'")) + Row("") +
            Row(Cell("e", "number-rows-spanned='x'") + Cell("f") + Cell("g") + Cell("h"))));
    std::vector<std::pair<std::string, Command>> commands;
    // Six first numbers by six second ones with five commands give 180 calls, and six rows by four
    // cells with two joins give 48 more. Among them are reversed ranges such as (3, 1) and places
    // outside the table such as -1 and 999.
    for (int32_t a : {-1, 0, 1, 2, 3, 999}) {
        for (int32_t b : {-3, -1, 0, 1, 2, 4}) {
            const std::string args = "(" + std::to_string(a) + ", " + std::to_string(b) + ")";
            commands.push_back({"width " + args, [=](DOC* d, IXMLDOMNode* t) {
                                    return TableSetColumnWidth(d, t, a, b, u"1cm");
                                }});
            commands.push_back({"height " + args, [=](DOC* d, IXMLDOMNode* t) {
                                    return TableSetRowHeight(d, t, a, b, u"1cm");
                                }});
            commands.push_back({"merge " + args, [=](DOC* d, IXMLDOMNode* t) {
                                    return TableMergeColumns(d, t, a, b);
                                }});
            commands.push_back({"move column " + args, [=](DOC* d, IXMLDOMNode* t) {
                                    return TableMoveColumn(d, t, a, b);
                                }});
            commands.push_back({"move rows " + args, [=](DOC* d, IXMLDOMNode* t) {
                                    return TableMoveRows(d, t, a, 1, b);
                                }});
        }
        for (int cell = 1; cell <= 4; ++cell) {
            const std::string at = std::to_string(a) + "/" + std::to_string(cell);
            // Even rows join forward, the others backward. In C++ -1 % 2 is -1, not 1, so the test
            // is for 0: rows 0 and 2 go forward, rows -1, 1, 3 and 999 backward.
            commands.push_back({"join across " + at, JoinAcross(a, cell, a % 2 == 0)});
            commands.push_back({"join down " + at, JoinDown(a, cell)});
        }
    }
    for (const auto& [name, command] : commands) {
        Use(Expand(hostile));
        SCOPED_TRACE(name);
        const std::string before = Canonical(doc_->dom);
        const int steps = Steps();
        if (!command(doc_.get(), FirstTable())) {
            EXPECT_EQ(Canonical(doc_->dom), before);
            EXPECT_EQ(Steps(), steps);
            continue;
        }
        const std::string after = Canonical(doc_->dom);
        EXPECT_EQ(Steps(), steps + 1);
        // Stops the test if undo fails, since the redo after it would prove nothing then.
        ASSERT_TRUE(doc_->Undo());
        EXPECT_EQ(Canonical(doc_->dom), before);
        ASSERT_TRUE(doc_->Redo());
        EXPECT_EQ(Canonical(doc_->dom), after);
    }
}

TEST_F(TableCommandsTest, TheCursorCellIsTheCurrentCellElseTheOneAtTheRangesCorner) {
    Use(Expand(Form(Table(kCols3, Row(Cell("a") + Cell("b")) + Row(Cell("c") + Cell("d"))))));
    SELTABLE mode(doc_.get(), nullptr, FirstTable());
    mode.firstRow = mode.lastRow = 1;
    // First and last agree, so the range is the single cell in row 1, column 1, both counted from
    // 0, which is d.
    mode.firstColumn = mode.lastColumn = 1;
    EXPECT_EQ(NodeText(mode.CursorCell()), u"d");
    EXPECT_TRUE(SameNode(mode.CursorRow(), Node(u"//fo:table-row[2]")));
    // The range still names d, so this shows that a current cell comes before the range.
    mode.currentCell = Node(u"//fo:table-cell[1]");
    EXPECT_EQ(NodeText(mode.CursorCell()), u"a");
    SELTABLE outside(doc_.get(), nullptr, nullptr);
    EXPECT_FALSE(outside.CursorCell());
    EXPECT_FALSE(outside.CursorRow());
}

TEST_F(TableCommandsTest, TheFrameMenuCommandsRunTheListAndTheSelectionEntriesSetTheRange) {
    std::string rows;
    for (int r = 1; r <= 5; ++r)
        rows += Row(Cell("a" + std::to_string(r)) + Cell("b" + std::to_string(r)));
    Use(Expand(Form(Table(Columns({"1in", "2in", "3in"}), rows))));
    SELTABLE table(doc_.get(), nullptr, Node(u"//fo:table"));
    // The calls go through the base type, as a caller that knows no more than SELOBJ would make
    // them.
    SELOBJ& asMode = table;
    HMENU menu = asMode.BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 20);
    DestroyMenu(menu);

    // Index 12 / 13 (menu ids 40013 / 40014) select rows 2..3 / column 1, no undo step.
    NoStep("select rows", [&] { EXPECT_EQ(asMode.RunContextCommand(nullptr, 12), 0); });
    // The entry's result is the range kept in the object itself, since the document stays as it
    // was.
    EXPECT_EQ(std::pair(table.firstRow, table.lastRow), std::pair(2, 3));
    NoStep("select columns", [&] { EXPECT_EQ(asMode.RunContextCommand(nullptr, 13), 0); });
    EXPECT_EQ(std::pair(table.firstColumn, table.lastColumn), std::pair(1, 1));
    // Index 0 is the list's first entry: the third column gets 2cm.
    OneStep("column width", "SetColumnWidthUs", [&] {
        // The selection holds column 1 alone by now, yet the width lands on the third column,
        // number 2.
        EXPECT_EQ(asMode.RunContextCommand(nullptr, 0), 0);
        EXPECT_EQ(Attr(u"//fo:table-column[3]", u"column-width"), "2cm");
    });
}
