// Borders, margins and paddings on the selected cells of a table by placement (one side of
// every cell, the outer frame, the inner lines, every side, or clearing), a column's
// declared width, and the table refresh that the column declarations need.
#include "core/document/tableproperties.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/tablecolumns.h"
#include "core/document/tablecommands.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/interaction/attributes.h"
#include "core/layout/chelement.h"
#include "core/layout/columnarray.h"
#include "core/document/layoutlinks.h"

#include <algorithm>
#include <vector>

namespace {

// Property families and sides.
constexpr LONG kFamilyStyle = 0, kFamilyWidth = 1, kFamilyColour = 2, kFamilyMargin = 3,
               kFamilyPadding = 4;
// The numbers are tied to the placements: placements 0 to 3 are passed on unchanged as the side,
// so these four values must keep their order. kAllSides is used for margins and paddings, which
// get one property for the whole cell.
constexpr int kLeft = 0, kTop = 1, kRight = 2, kBottom = 3, kAllSides = 4;

// The lists name the relative sides (start, end, before, after) beside the physical ones, because
// a form may carry either spelling and a value left under one of them would still take effect
// after clearing.
constexpr const WCHAR* kClearedColours[] = {
    u"border-top-color",    u"border-start-color", u"border-right-color",
    u"border-left-color",   u"border-end-color",   u"border-color",
    u"border-bottom-color", u"border-after-color", u"border-before-color"};
constexpr const WCHAR* kClearedWidths[] = {
    u"border-top-width",    u"border-width",        u"border-start-width",
    u"border-right-width",  u"border-left-width",   u"border-end-width",
    u"border-bottom-width", u"border-before-width", u"border-after-width"};
// The shorthands border, border-top and their like stand in this list because they carry a style,
// a width and a colour together. Clearing just the widths or the colours therefore leaves them as
// they are.
constexpr const WCHAR* kClearedStyles[] = {u"border",
                                           u"border-after-style",
                                           u"border-before-style",
                                           u"border-bottom",
                                           u"border-bottom-style",
                                           u"border-end-style",
                                           u"border-left",
                                           u"border-left-style",
                                           u"border-right",
                                           u"border-right-style",
                                           u"border-start-style",
                                           u"border-style",
                                           u"border-top",
                                           u"border-top-style"};
constexpr const WCHAR* kClearedMargins[] = {u"margin", u"margin-bottom", u"margin-left",
                                            u"margin-right", u"margin-top"};
constexpr const WCHAR* kClearedPaddings[] = {u"padding", u"padding-bottom", u"padding-left",
                                             u"padding-right", u"padding-top"};

// Every name clearing a family empties (family 0 takes colours and widths along).
std::vector<const WCHAR*> ClearedNames(LONG what) {
    std::vector<const WCHAR*> names;
    // The lambda takes the array itself by reference, so std::begin and std::end know its length;
    // a pointer parameter would lose it.
    auto add = [&](const auto& list) {
        names.insert(names.end(), std::begin(list), std::end(list));
    };
    // Family 0 passes the first three tests and gathers 9 colours, 9 widths and 14 styles, 32
    // names in all. A number outside the five families passes none and gives an empty list, so
    // clearing then writes nothing.
    if (what == kFamilyColour || what == kFamilyStyle) add(kClearedColours);
    if (what == kFamilyWidth || what == kFamilyStyle) add(kClearedWidths);
    if (what == kFamilyStyle) add(kClearedStyles);
    if (what == kFamilyMargin) add(kClearedMargins);
    if (what == kFamilyPadding) add(kClearedPaddings);
    return names;
}

} // namespace

// The work falls into a check that changes nothing and a recorded part. Expanding the repeated
// declarations has to come before the widths, since a single element standing for several columns
// cannot hold different widths.
bool SetDeclaredColumnWidths(DOC* doc, IXMLDOMNode* table, const DeclaredWidths& widths) {
    if (doc == nullptr || table == nullptr || widths.empty()) return false;
    constexpr const char* kKey = "SetColumnWidthUs";
    // Turns the 0-based column into XPath's 1-based position, so index 2 asks for
    // fo:table-column[3]. The lookup is right only after the repeats are expanded: one declaration
    // repeated three times is a single element, and position 3 would select nothing. A negative
    // index gives null.
    auto column = [&](int32_t index) {
        const std::u16string step = u"fo:table-column[" + DecimalText(index + 1) + u"]";
        return IXMLDOMElementPtr(index >= 0 ? SelectSingle(table, step.c_str()) : nullptr);
    };
    // Whether any of the columns is declared, before anything is recorded.
    int64_t declared = 0;
    for (const IXMLDOMNodePtr& each : SelectAll(table, u"fo:table-column"))
        declared += ColumnRepeatCount(AttributeText(each, u"number-columns-repeated"));
    // One column inside the range 0 to declared - 1 is enough to go on. With three declared
    // columns, index 2 passes and index 3 does not; unmatched entries beside a valid one are
    // passed over later, when their lookup gives null.
    if (std::none_of(widths.begin(), widths.end(),
                     [&](const auto& each) { return each.first >= 0 && each.first < declared; }))
        return false;
    // Opened before the expansion, so that undoing takes back both the written-out declarations
    // and the new widths.
    UndoGroupScope group(doc, kKey, true);
    ExpandColumnRepeats(doc, table, kKey);
    TableRefreshScope refresh(doc, table);
    // Entries are written in list order, so a column listed twice ends with its later width. The
    // element named declared here hides the outer count of the same name.
    for (const auto& [index, width] : widths)
        if (IXMLDOMElementPtr declared = column(index))
            doc->SetAttribute(declared, u"column-width", _variant_t(width.c_str()));
    refresh.Commit();
    doc->SetStateFlags(kDocEdited);
    return true;
}

// ----- the placements

bool SELTABLE::ApplyProperty(LONG what, LONG placement, BSTR value) {
    // The text is copied before the string is freed. A null value becomes the empty text, which
    // for placement 5 means clearing.
    const std::u16string text = value != nullptr ? value : u"";
    // This method takes over the string, so the caller must not free it again; SysFreeString
    // accepts null.
    SysFreeString(value);
    return ApplyCellProperty(what, placement, text);
}

// First finds out for each cell which edges of the range it touches, then lets the placement
// choose the sides to write. An unknown placement, or a missing document or table, gives false; a
// table with no laid-out cell gives true without marking the document edited.
bool SELTABLE::ApplyCellProperty(LONG what, LONG placement, const std::u16string& value) {
    if (placement < 0 || placement > 8) return false;
    DOC* doc = Document();
    if (doc == nullptr || !table) return false;
    UndoGroupScope group(doc, "setBlockAttrib", true);
    if (CornerCursor().Table() == nullptr) return true; // no laid-out cell to walk
    // The range grown to whole cells (a cell reaching into it from outside counts whole):
    // the frame goes round those cells, the inner lines between them.
    const RangeGrid grid = RangeWalk();
    const size_t count = grid.cells.size();
    // The flags are char and not bool because vector<bool> hands out proxies that do not support
    // the |= used below.
    std::vector<char> top(count), bottom(count), left(count), right(count), followed(count);
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        const std::vector<size_t>& row = grid.rows[r];
        for (size_t i = 0; i < row.size(); ++i) {
            // A cell spanning rows may stand in several rows of the grid, so its flags are
            // gathered with |= over all of them. In a grid of two rows, a cell in both gets top
            // from row 0 and bottom from row 1; plain assignment would lose the first.
            top[row[i]] |= r == 0;
            bottom[row[i]] |= r + 1 == grid.rows.size();
            left[row[i]] |= i == 0;
            right[row[i]] |= i + 1 == row.size();
            // Not the same as the opposite of right: a cell spanning two rows can have a neighbour
            // in the first and end the second, and then both flags are set. The inner vertical
            // lines need to know of the neighbour.
            followed[row[i]] |= i + 1 < row.size();
        }
    }
    // A family and side for which BorderPropertyName gives no name are passed over, as is a cell
    // whose node is not an element.
    auto set = [&](size_t cell, int side, const std::u16string& text) {
        const std::u16string name = BorderPropertyName(int(what), side);
        IXMLDOMElementPtr element(grid.cells[cell]);
        if (!name.empty() && element)
            doc->SetAttribute(element, name.c_str(), _variant_t(text.c_str()));
    };
    // Goes by cell and not by grid row, so a cell that stands in several rows is visited once and
    // its attributes are not recorded twice.
    auto each = [&](auto visit) {
        for (size_t cell = 0; cell < count; ++cell)
            visit(cell);
    };
    // Placements 0 to 3 write one side of every cell, 4 the outer frame, 5 all sides or clearing,
    // 6 the inner lines both ways, 7 just the horizontal inner lines and 8 just the vertical ones.
    switch (placement) {
    case 0:
    case 1:
    case 2:
    case 3:
        each([&](size_t cell) { set(cell, int(placement), value); });
        break;
    case 4:
        // The tests are independent, so a corner cell gets two sides and a range of one cell gets
        // all four.
        each([&](size_t cell) {
            if (top[cell]) set(cell, kTop, value);
            if (bottom[cell]) set(cell, kBottom, value);
            if (left[cell]) set(cell, kLeft, value);
            if (right[cell]) set(cell, kRight, value);
        });
        break;
    case 5:
        // An empty value clears under this placement alone, over the full list of names; under the
        // others it is written just to the sides they choose.
        if (value.empty()) {
            const std::vector<const WCHAR*> names = ClearedNames(what);
            each([&](size_t cell) {
                IXMLDOMElementPtr element(grid.cells[cell]);
                if (!element) return;
                // The names are emptied through the document's own SetAttribute, like the other
                // writes here, and not removed from the node directly.
                for (const WCHAR* name : names)
                    doc->SetAttribute(element, name, _variant_t(u""));
            });
        } else if (what == kFamilyMargin || what == kFamilyPadding) {
            // Margins and paddings belong to one cell and are not shared with a neighbour, so a
            // single property per cell is enough.
            each([&](size_t cell) { set(cell, kAllSides, value); });
        } else {
            // Lines between two cells are written once, on the cell left of / above them.
            each([&](size_t cell) {
                set(cell, kRight, value);
                set(cell, kBottom, value);
                // Cells on the left and top edge have no cell in the range to draw that line for
                // them. In a 2 by 2 range this gives 8 right and bottom writes plus 2 left and 2
                // top, 12 for the 12 line pieces.
                if (left[cell]) set(cell, kLeft, value);
                if (top[cell]) set(cell, kTop, value);
            });
        }
        break;
    case 6:
    case 7:
    case 8:
        each([&](size_t cell) {
            // Follows the same rule of writing a shared line on the left or upper cell. In a 2 by
            // 2 range under placement 6, the top left cell gets right and bottom, the top right
            // gets bottom, the bottom left gets right, and the last gets nothing.
            if (placement != 7 && followed[cell]) set(cell, kRight, value);
            if (placement != 8 && !bottom[cell]) set(cell, kBottom, value);
        });
        break;
    }
    doc->SetStateFlags(kDocEdited);
    return true;
}
