// Moving a table's columns and rows: for every offset and distance the move gives the
// expected order and its undo the exact table it found; rows without the moved cell are
// left as they are, and moves the table cannot take change nothing.
#include "core/document/tablemoves.h"
#include "core/document/tests/tablefixture.h"

#include <algorithm>
#include <vector>

namespace {

// Goes in as Cell's attributes to make a cell cover its own row and the next one, so the next
// row's XML holds one cell fewer than its columns.
const std::string kRs2 = "number-rows-spanned='2'";

// A 4-column table whose every part holds cells named by part letter and column; the
// order gives, for each place, the column whose elements stand there.
std::string FourColumns(const std::vector<int>& order) {
    const char* widths[] = {"1in", "2in", "3in", "4in"};
    std::string columns, header, footer, body;
    // Header, footer and both body rows are built from the same order, so a move that misses one
    // part of the table shows up as a difference. Part 'a' with column 2 gives the cell text a2.
    const auto row = [&](char part) {
        std::string cells;
        for (int c : order)
            cells += Cell(std::string(1, part) + std::to_string(c));
        return Row(cells);
    };
    // The width travels with its column number, so the declarations have to move together with the
    // cells: order {0, 3, 1, 2} declares 1in, 4in, 2in, 3in.
    for (int c : order)
        columns += std::string("<fo:table-column column-width='") + widths[c] + "'/>";
    return Form("<fo:table>" + columns + "<fo:table-header>" + row('h') +
                "</fo:table-header><fo:table-footer>" + row('f') +
                "</fo:table-footer><fo:table-body>" + row('a') + row('b') +
                "</fo:table-body></fo:table>");
}

// Body rows named 1..n (two cells each) in the given order.
std::string NumberedRows(const std::vector<int>& order) {
    std::string rows;
    for (int r : order)
        rows += Row(Cell("r" + std::to_string(r)) + Cell("s" + std::to_string(r)));
    return Form(Table(Columns({"1in", "2in"}), rows));
}

// Column numbers count from 0. The arguments are captured by value because the returned command
// runs after this function has ended.
Command MoveColumn(int32_t column, int32_t offset) {
    return [=](DOC* d, IXMLDOMNode* t) { return TableMoveColumn(d, t, column, offset); };
}
// Unlike columns, body rows count from 1, and the distance is the number of rows the block passes,
// negative for up.
Command MoveRows(int32_t first, int32_t count, int32_t distance) {
    return [=](DOC* d, IXMLDOMNode* t) { return TableMoveRows(d, t, first, count, distance); };
}

} // namespace

TEST_F(TableCommandsTest, EveryColumnMovesByEveryOffsetAndItsUndoGivesTheOrderBack) {
    const std::vector<int> start = {0, 1, 2, 3};
    for (int32_t column = 0; column < 4; ++column) {
        for (int32_t offset = -3; offset <= 3; ++offset) {
            const std::string name =
                "column " + std::to_string(column) + " by " + std::to_string(offset);
            const int32_t reference = column + offset;
            // The offset names the column to stand in front of, with 4 meaning past the last one.
            // Offset 1 is refused because a column already stands in front of its right neighbour;
            // column 2 by 2 is accepted and goes to the end.
            if (offset == 0 || offset == 1 || reference < 0 || reference > 4) {
                Refused(name.c_str(), FourColumns(start), MoveColumn(column, offset));
                continue;
            }
            // Negative: to the reference's place; positive: in front of the reference.
            std::vector<int> order = start;
            // Taking the column out first shifts every later place down by one, hence the
            // reference - 1 for a move right. Column 0 by 2 leaves {1, 2, 3} and goes in at place
            // 1, giving {1, 0, 2, 3}; column 3 by -2 goes in at place 1, giving {0, 3, 1, 2}.
            order.erase(order.begin() + column);
            order.insert(order.begin() + (offset < 0 ? reference : reference - 1), column);
            Run({name.c_str(), "MoveColumnUs", FourColumns(start), FourColumns(order),
                 MoveColumn(column, offset)});
        }
    }
}

TEST_F(TableCommandsTest, ColumnMovesLeaveRowsWithoutTheCellAlone) {
    // One declaration stands for columns 0 and 1. A move that separates them or puts a column
    // between them has to split it, so the expected tables declare each column singly.
    const std::string repeated =
        "<fo:table-column column-width='1in' number-columns-repeated='2'/>" +
        Columns({"2in", "3in"});
    const std::string c12 = Cell("c12", kCs2);
    // Row a fills all four columns, row b stops after column 1, and in row c the cell c12 covers
    // columns 1 and 2, so c3 is the third cell but stands in column 3.
    const std::string rows = Row(Cell("a0") + Cell("a1") + Cell("a2") + Cell("a3")) +
                             Row(Cell("b0") + Cell("b1")) + Row(Cell("c0") + c12 + Cell("c3"));
    // Cells are found by the column they stand in, not by their position in the row. With column 1
    // moved in front of column 3, row b has no cell in column 3 to go in front of, and c12 already
    // stands in front of c3, so both rows stay. In the last case a0 reaches into the second row,
    // so b3, third in its XML, is the cell in column 3 and moves ahead of b1.
    const Case cases[] = {
        {"column 3 two left: the short row stays, the spanning cell moves right", "MoveColumnUs",
         Form(Table(repeated, rows)),
         Form(Table(Columns({"1in", "3in", "1in", "2in"}),
                    Row(Cell("a0") + Cell("a3") + Cell("a1") + Cell("a2")) +
                        Row(Cell("b0") + Cell("b1")) + Row(Cell("c0") + Cell("c3") + c12))),
         MoveColumn(3, -2)},
        {"column 1 in front of column 3: rows without either cell stay", "MoveColumnUs",
         Form(Table(repeated, rows)),
         Form(Table(Columns({"1in", "2in", "1in", "3in"}),
                    Row(Cell("a0") + Cell("a2") + Cell("a1") + Cell("a3")) +
                        Row(Cell("b0") + Cell("b1")) + Row(Cell("c0") + c12 + Cell("c3")))),
         MoveColumn(1, 2)},
        {"column 0 past the last column", "MoveColumnUs", Form(Table(repeated, rows)),
         Form(Table(Columns({"1in", "2in", "3in", "1in"}),
                    Row(Cell("a1") + Cell("a2") + Cell("a3") + Cell("a0")) +
                        Row(Cell("b0") + Cell("b1")) + Row(c12 + Cell("c3") + Cell("c0")))),
         MoveColumn(0, 4)},
        {"beside a cell spanning two rows", "MoveColumnUs",
         Form(Table(Columns({"1in", "2in", "3in", "4in"}),
                    Row(Cell("a0", kRs2) + Cell("a1") + Cell("a2") + Cell("a3")) +
                        Row(Cell("b1") + Cell("b2") + Cell("b3")))),
         Form(Table(Columns({"1in", "4in", "2in", "3in"}),
                    Row(Cell("a0", kRs2) + Cell("a3") + Cell("a1") + Cell("a2")) +
                        Row(Cell("b3") + Cell("b1") + Cell("b2")))),
         MoveColumn(3, -2)},
    };
    for (const Case& c : cases)
        Run(c);
}

TEST_F(TableCommandsTest, RowBlocksMoveByEveryDistanceBothWaysAndUndoGivesTheOrderBack) {
    std::vector<int> start;
    for (int r = 1; r <= 8; ++r)
        start.push_back(r);
    for (int32_t first : {1, 4}) {
        for (int32_t count : {1, 3}) {
            for (int32_t distance = -3; distance <= 3; ++distance) {
                const std::string name = std::to_string(count) + " rows from " +
                                         std::to_string(first) + " by " + std::to_string(distance);
                const int32_t top = first - 1;
                // The block must stay within the eight rows at both ends. Three rows from row 4
                // may go down by 2, since 3 + 3 + 2 = 8, but not by 3. A distance of 1 is a real
                // move here, unlike a column offset of 1.
                if (distance == 0 || top + distance < 0 || top + count + distance > 8) {
                    Refused(name.c_str(), NumberedRows(start), MoveRows(first, count, distance));
                    continue;
                }
                std::vector<int> order = start;
                const auto begin = order.begin() + top;
                // Moving a block equals swapping it with the rows it passes. Rows 4 to 6 down by 2
                // swap with 7 and 8, giving 1 2 3 7 8 4 5 6; row 4 up by 3 swaps with 1 to 3,
                // giving 4 1 2 3 5 6 7 8.
                if (distance > 0)
                    std::rotate(begin, begin + count, begin + count + distance);
                else
                    std::rotate(begin + distance, begin, begin + count);
                Run({name.c_str(), "MoveRowUs", NumberedRows(start), NumberedRows(order),
                     MoveRows(first, count, distance)});
            }
        }
    }
}

TEST_F(TableCommandsTest, RowMovesKeepRowSpansWithTheirRows) {
    const std::string cols = Columns({"1in", "2in"});
    // The cell r2 covers rows 2 and 3, so row 3 holds only s3, and the two rows can only move
    // together.
    const std::string spanned = Row(Cell("r1") + Cell("s1")) + Row(Cell("r2", kRs2) + Cell("s2")) +
                                Row(Cell("s3")) + Row(Cell("r4") + Cell("s4")) +
                                Row(Cell("r5") + Cell("s5"));
    // The last two cases reach the same table from both sides: rows 2 and 3 down by one, or row 4
    // up by two.
    const Case cases[] = {
        {"row 5 of nine below row 8", "MoveRowUs", NumberedRows({1, 2, 3, 4, 5, 6, 7, 8, 9}),
         NumberedRows({1, 2, 3, 4, 6, 7, 8, 5, 9}), MoveRows(5, 1, 3)},
        {"a span inside the moved rows moves with them", "MoveRowUs", Form(Table(cols, spanned)),
         Form(Table(cols, Row(Cell("r1") + Cell("s1")) + Row(Cell("r4") + Cell("s4")) +
                              Row(Cell("r2", kRs2) + Cell("s2")) + Row(Cell("s3")) +
                              Row(Cell("r5") + Cell("s5")))),
         MoveRows(2, 2, 1)},
        {"a row moves up past a spanned pair", "MoveRowUs", Form(Table(cols, spanned)),
         Form(Table(cols, Row(Cell("r1") + Cell("s1")) + Row(Cell("r4") + Cell("s4")) +
                              Row(Cell("r2", kRs2) + Cell("s2")) + Row(Cell("s3")) +
                              Row(Cell("r5") + Cell("s5")))),
         MoveRows(4, 1, -2)},
    };
    for (const Case& c : cases)
        Run(c);
    // Row 3 follows row 2 in the table but belongs to the second body, so moving row 2 down by one
    // would have to cross a body boundary.
    const std::string twoBodies =
        Form("<fo:table>" + cols + "<fo:table-body>" + Row(Cell("r1")) + Row(Cell("r2")) +
             "</fo:table-body><fo:table-body>" + Row(Cell("r3")) + "</fo:table-body></fo:table>");
    // A refusal needs neither an undo key nor an expected table, because the form must stay as it
    // was. The huge distances test the range check itself: 1 + INT32_MAX does not fit in int32_t,
    // nor does INT32_MIN with its sign turned.
    const struct {
        const char* name;
        std::string form;
        Command command;
    } refusals[] = {
        {"the spanning row without the row it covers", Form(Table(cols, spanned)),
         MoveRows(2, 1, 1)},
        {"the covered row away from its span", Form(Table(cols, spanned)), MoveRows(3, 1, 1)},
        {"a row up into a span", Form(Table(cols, spanned)), MoveRows(4, 1, -1)},
        {"a row into another table body", twoBodies, MoveRows(2, 1, 1)},
        {"rows past the end", Form(Table(cols, spanned)), MoveRows(4, 2, 1)},
        {"no rows", Form(Table(cols, spanned)), MoveRows(1, 0, 1)},
        {"from row 0", Form(Table(cols, spanned)), MoveRows(0, 1, 1)},
        {"a huge distance", Form(Table(cols, spanned)), MoveRows(1, 1, INT32_MAX)},
        {"a huge distance up", Form(Table(cols, spanned)), MoveRows(5, 1, INT32_MIN)},
        {"a column of a one-cell table", Form(Table(Columns({"1in"}), Row(Cell("a")))),
         [](DOC* d, IXMLDOMNode* t) {
             // The calls are joined by ||, so a single accepted move makes the command return true
             // and fails the case; each later call runs only if those before it were refused.
             return TableMoveColumn(d, t, 0, -1) || TableMoveColumn(d, t, 0, 2) ||
                    TableMoveRows(d, t, 1, 1, 1) || TableMoveRows(d, t, 1, 1, -1);
         }},
        {"columns -1 and n", Form(Table(Columns({"1in", "2in"}), Row(Cell("a") + Cell("b")))),
         [](DOC* d, IXMLDOMNode* t) {
             // The first two calls aim at references 0 and 1, which exist, so the column number
             // has to be checked on its own and not just the place it would reach.
             return TableMoveColumn(d, t, -1, 1) || TableMoveColumn(d, t, 2, -1) ||
                    TableMoveColumn(d, t, 0, INT32_MAX) || TableMoveColumn(d, t, 1, INT32_MIN);
         }},
        {"no table", Form(Table(cols, spanned)),
         [](DOC* d, IXMLDOMNode*) {
             // The table handed in is ignored and null is passed instead, while the document stays
             // valid and must not change.
             return TableMoveColumn(d, nullptr, 0, 2) || TableMoveRows(d, nullptr, 1, 1, 1);
         }},
    };
    for (const auto& r : refusals)
        Refused(r.name, r.form, r.command);
}
