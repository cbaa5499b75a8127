// The table commands on a laid-out form: once the layout has caught up after the
// command, its undo and its redo, the pages are those of a layout from scratch.
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/tablecommands.h"
#include "core/document/tableproperties.h"
#include "core/document/tablemoves.h"
#include "core/document/undorecords.h"
#include "core/layout/tests/tablesfixture.h"

#include <functional>

namespace {

// Runs table commands as parameterized cases against a form laid out over several pages, comparing
// text dumps of the layout. Each case pairs a command with a table builder; the test loads the
// built table between plain blocks, applies the command, then undoes and redoes it. After each
// step the fixture lets pending layout finish, dumps the pages and compares that dump with two
// full layouts. The document pointer inherited by the fixture is shared state: it is swapped for a
// second document during a check and must be back in place before the next step.
std::string EditedTable(int rows) {
    // The first declaration covers columns 0 and 1 through number-columns-repeated, so a width
    // change to just one of them touches a declaration that both share.
    std::string out =
        "<fo:table><fo:table-column column-width='1in' number-columns-repeated='2'/>"
        "<fo:table-column column-width='0.8in'/><fo:table-header><fo:table-row>"
        "<fo:table-cell number-columns-spanned='3'><fo:block>head</fo:block></fo:table-cell>"
        "</fo:table-row></fo:table-header><fo:table-body>";
    for (int r = 0; r < rows; ++r) {
        out += "<fo:table-row>";
        if (r % 5 == 0)
            out += "<fo:table-cell number-rows-spanned='2'><fo:block>tall " + std::to_string(r) +
                   "</fo:block></fo:table-cell>";
        // The row after a tall one gets no x cell because the cell above still occupies its first
        // column: row 11 holds only y and z beside "tall 10".
        if (r % 5 != 1)
            out +=
                "<fo:table-cell><fo:block>x " + std::to_string(r) + "</fo:block></fo:table-cell>";
        // Periods of 5 and 7 make the spans meet in different ways: row 10 has both a tall and a
        // wide cell, while row 31, covered from above, holds a single wide cell.
        if (r % 7 == 3)
            out += "<fo:table-cell "
                   "number-columns-spanned='2'><fo:block>wide</fo:block></fo:table-cell>";
        else
            out += "<fo:table-cell><fo:block>y</fo:block></"
                   "fo:table-cell><fo:table-cell><fo:block>z</fo:block>"
                   "</fo:table-cell>";
        out += "</fo:table-row>";
    }
    return out + "</fo:table-body></fo:table>";
}

// Three columns under a header cell spanning them all, plain body rows.
std::string PlainTable(int rows) {
    // The third column declares no width and takes what is left: 4320 - 1440 - 2160 = 720 twips.
    std::string out = "<fo:table><fo:table-column column-width='1in'/>"
                      "<fo:table-column column-width='1.5in'/><fo:table-column/>"
                      "<fo:table-header><fo:table-row><fo:table-cell number-columns-spanned='3'>"
                      "<fo:block>head</fo:block></fo:table-cell></fo:table-row></fo:table-header>"
                      "<fo:table-body>";
    for (int r = 0; r < rows; ++r)
        out += "<fo:table-row><fo:table-cell><fo:block>a " + std::to_string(r) +
               "</fo:block></fo:table-cell><fo:table-cell><fo:block>b</fo:block></fo:table-cell>"
               "<fo:table-cell><fo:block>c</fo:block></fo:table-cell></fo:table-row>";
    return out + "</fo:table-body></fo:table>";
}

struct TableEdit {
    // Becomes the suffix of the generated test name, so it must be unique and made of letters and
    // digits.
    const char* name;
    std::function<bool(DOC*, IXMLDOMNode*)> command;
    std::string (*table)(int rows) = EditedTable;
};

// Positions follow XPath and count from 1, unlike the row number r in the builders: row 8 is the
// one reading "x 7". The cell number counts the row's own cell elements, not grid columns, so a
// cell spanning down from above is not counted.
IXMLDOMNodePtr BodyCell(IXMLDOMNode* table, int row, int cell) {
    const std::u16string path = u"fo:table-body/fo:table-row[" + DecimalText(row) +
                                u"]/fo:table-cell[" + DecimalText(cell) + u"]";
    return SelectSingle(table, path.c_str());
}

class TableEditLayout : public ListTableTest, public ::testing::WithParamInterface<TableEdit> {
protected:
    void Finish() {
        if (doc->Status() & kStatusLazyStopped) doc->ResumeFormat(nullptr);
        // The lazy status is tested on both sides of this call, since the relayout may itself stop
        // before the last page; a dump taken then would lack the remaining pages.
        doc->RelayoutFromMarks();
        if (doc->Status() & kStatusLazyStopped) doc->ResumeFormat(nullptr);
    }
    // The pages once the layout has caught up, checked against a whole layout of the
    // document and against a document loaded from its XML as it stands.
    std::string ExpectAsFromScratch(const char* step) {
        SCOPED_TRACE(step);
        Finish();
        // Taken before FormatAll, which replaces the incremental result being checked.
        const std::string incremental = DumpAll();
        doc->FormatAll();
        EXPECT_EQ(FirstDifference(incremental, DumpAll()), "");
        IXMLDOMNodePtr copy;
        // The attributes are stripped from a deep clone, so the live tree keeps its state for the
        // undo and redo that follow.
        DocumentElement(doc->dom)->cloneNode(VARIANT_TRUE, &copy);
        StripEditorAttributes(copy);
        // Load and DumpAll work on the member doc, so the edited document is set aside here and
        // restored after the temporary one is destroyed.
        DOC* edited = doc;
        doc = owner.Make();
        // An ASSERT cannot be used in a function returning a string, and an early exit would skip
        // the restoring of doc.
        EXPECT_TRUE(Load(Narrow(NodeXml(copy))));
        EXPECT_EQ(FirstDifference(incremental, DumpAll()), "");
        DocumentHost::Destroy(doc);
        doc = edited;
        return incremental;
    }
};

} // namespace

TEST_P(TableEditLayout, PagesAfterTheCommandItsUndoAndRedoAreThoseOfAFreshLayout) {
    // With the plain table this makes 6 + 1 + 40 + 4 = 51 lines at 18 a page, hence three pages
    // with rows on either side of page breaks.
    ASSERT_TRUE(LoadFlow(Blocks(6) + GetParam().table(40) + Blocks(4, "after")));
    ASSERT_GE(Pages(), 3);
    const std::string before = DumpAll();
    ASSERT_TRUE(GetParam().command(doc, SelectSingle(doc->dom, u"//fo:table")));
    const std::string after = ExpectAsFromScratch("done");
    // Catches a command that reports success yet leaves the pages as they were; the undo
    // comparison would pass in that case.
    EXPECT_NE(after, before);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(FirstDifference(ExpectAsFromScratch("undone"), before), "");
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(FirstDifference(ExpectAsFromScratch("redone"), after), "");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TableEditLayout,
    ::testing::Values(
        TableEdit{"InsertColumnBeforeFirst",
                  [](DOC* d, IXMLDOMNode* t) { return TableInsertColumn(d, t, 0, true); }},
        TableEdit{"InsertTwoColumnsAfterSecond",
                  [](DOC* d, IXMLDOMNode* t) { return TableInsertColumns(d, t, 2, 1, false); }},
        TableEdit{"DeleteMiddleColumn",
                  [](DOC* d, IXMLDOMNode* t) { return TableDeleteColumn(d, t, 1, 1); }},
        TableEdit{"InsertRowsInTheMiddle",
                  [](DOC* d, IXMLDOMNode* t) { return TableInsertRow(d, t, 3, 21, true); }},
        TableEdit{"AppendRow",
                  [](DOC* d, IXMLDOMNode* t) { return TableInsertRow(d, t, 1, 39, false); }},
        TableEdit{"DeleteRowsUnderASpan",
                  [](DOC* d, IXMLDOMNode* t) { return TableDeleteRows(d, t, 11, 14); }},
        TableEdit{"DeleteTheRowATallCellStartsIn",
                  [](DOC* d, IXMLDOMNode* t) { return TableDeleteRows(d, t, 10, 10); }},
        TableEdit{"SplitAfterRow12", [](DOC* d, IXMLDOMNode* t) { return TableSplit(d, t, 12); }},
        TableEdit{"WidthOfARepeatedColumn",
                  [](DOC* d, IXMLDOMNode* t) { return TableSetColumnWidth(d, t, 1, 1, u"0.5in"); }},
        TableEdit{"WidthsOfTwoColumnsAtOnceOneAutomatic",
                  [](DOC* d, IXMLDOMNode* t) {
                      // Column numbers count from 0, so this pairs one column of the repeated
                      // declaration with the separately declared last one, in a single command and
                      // a single undo.
                      return SetDeclaredColumnWidths(d, t, {{0, u"1.5in"}, {2, u""}});
                  }},
        TableEdit{"HeightOfFourRows",
                  [](DOC* d, IXMLDOMNode* t) { return TableSetRowHeight(d, t, 5, 8, u"1in"); }},
        TableEdit{
            "JoinAcross",
            [](DOC* d, IXMLDOMNode* t) { return TableJoinHorizontal(d, BodyCell(t, 3, 1), true); }},
        TableEdit{"JoinDown",
                  [](DOC* d, IXMLDOMNode* t) { return TableJoinVertical(d, BodyCell(t, 8, 2)); }},
        TableEdit{"MoveColumnTwoLeft",
                  [](DOC* d, IXMLDOMNode* t) { return TableMoveColumn(d, t, 2, -2); }},
        TableEdit{"MoveRowsDown",
                  [](DOC* d, IXMLDOMNode* t) { return TableMoveRows(d, t, 3, 3, 2); }},
        TableEdit{"MoveRowsUp",
                  [](DOC* d, IXMLDOMNode* t) { return TableMoveRows(d, t, 6, 2, -3); }},
        TableEdit{"MergeColumnsUnderTheHeader",
                  [](DOC* d, IXMLDOMNode* t) { return TableMergeColumns(d, t, 1, 2); },
                  PlainTable}),
    [](const auto& info) { return std::string(info.param.name); });
