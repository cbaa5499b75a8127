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
constexpr int kLeft = 0, kTop = 1, kRight = 2, kBottom = 3, kAllSides = 4;

constexpr const WCHAR* kClearedColours[] = {
    u"border-top-color",    u"border-start-color", u"border-right-color",
    u"border-left-color",   u"border-end-color",   u"border-color",
    u"border-bottom-color", u"border-after-color", u"border-before-color"};
constexpr const WCHAR* kClearedWidths[] = {
    u"border-top-width",    u"border-width",        u"border-start-width",
    u"border-right-width",  u"border-left-width",   u"border-end-width",
    u"border-bottom-width", u"border-before-width", u"border-after-width"};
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
    auto add = [&](const auto& list) {
        names.insert(names.end(), std::begin(list), std::end(list));
    };
    if (what == kFamilyColour || what == kFamilyStyle) add(kClearedColours);
    if (what == kFamilyWidth || what == kFamilyStyle) add(kClearedWidths);
    if (what == kFamilyStyle) add(kClearedStyles);
    if (what == kFamilyMargin) add(kClearedMargins);
    if (what == kFamilyPadding) add(kClearedPaddings);
    return names;
}

} // namespace

bool SetDeclaredColumnWidths(DOC* doc, IXMLDOMNode* table, const DeclaredWidths& widths) {
    if (doc == nullptr || table == nullptr || widths.empty()) return false;
    constexpr const char* kKey = "SetColumnWidthUs";
    auto column = [&](int32_t index) {
        const std::u16string step = u"fo:table-column[" + DecimalText(index + 1) + u"]";
        return IXMLDOMElementPtr(index >= 0 ? SelectSingle(table, step.c_str()) : nullptr);
    };
    // Whether any of the columns is declared, before anything is recorded.
    int64_t declared = 0;
    for (const IXMLDOMNodePtr& each : SelectAll(table, u"fo:table-column"))
        declared += ColumnRepeatCount(AttributeText(each, u"number-columns-repeated"));
    if (std::none_of(widths.begin(), widths.end(),
                     [&](const auto& each) { return each.first >= 0 && each.first < declared; }))
        return false;
    UndoGroupScope group(doc, kKey, true);
    ExpandColumnRepeats(doc, table, kKey);
    TableRefreshScope refresh(doc, table);
    for (const auto& [index, width] : widths)
        if (IXMLDOMElementPtr declared = column(index))
            doc->SetAttribute(declared, u"column-width", _variant_t(width.c_str()));
    refresh.Commit();
    doc->SetStateFlags(kDocEdited);
    return true;
}

// ----- the placements

bool SELTABLE::ApplyProperty(LONG what, LONG placement, BSTR value) {
    const std::u16string text = value != nullptr ? value : u"";
    SysFreeString(value);
    return ApplyCellProperty(what, placement, text);
}

bool SELTABLE::ApplyCellProperty(LONG what, LONG placement, const std::u16string& value) {
    if (placement < 0 || placement > 8) return false;
    DOC* doc = Document();
    if (doc == nullptr || !table) return false;
    UndoGroupScope group(doc, "setBlockAttrib", true);
    auto set = [&](TABCURSOR& at, int side, const std::u16string& text) {
        const std::u16string name = BorderPropertyName(int(what), side);
        IXMLDOMElementPtr cell(at.CellNode());
        if (!name.empty() && cell) doc->SetAttribute(cell, name.c_str(), _variant_t(text.c_str()));
    };
    TABCURSOR& cursor = CornerCursor();
    if (cursor.Table() == nullptr) return true; // no laid-out cell to walk
    // The cell walk: row by row from the first, each row from the cell covering the first
    // column while the cell ends left of the last column (placement 5: starts left of it).
    auto walk = [&](auto visit) {
        cursor.GoToRow(firstRow);
        while (cursor.Row() <= lastRow) {
            cursor.GoToColumn(firstColumn);
            for (;;) {
                visit(cursor);
                const int32_t end =
                    placement == 5 ? cursor.Column() : cursor.Column() + cursor.ColSpan();
                if (end >= lastColumn || !cursor.NextCell()) break;
            }
            if (!cursor.NextRow()) break;
        }
    };
    // Whether a cell has a right neighbour inside the range / a following row inside it
    // (tested on a copy: the walk goes on undisturbed).
    auto innerRight = [&](TABCURSOR& at) {
        if (at.Column() + at.ColSpan() >= lastColumn) return false;
        TABCURSOR probe(doc);
        probe.Assign(at);
        return probe.NextCell();
    };
    auto innerBelow = [&](TABCURSOR& at) {
        if (at.Row() + at.RowSpan() >= lastRow) return false;
        TABCURSOR probe(doc);
        probe.Assign(at);
        return probe.NextRow();
    };
    switch (placement) {
    case 0:
    case 1:
    case 2:
    case 3:
        walk([&](TABCURSOR& at) { set(at, int(placement), value); });
        break;
    case 4: {
        // Top of the first row, bottom of the last, then left and right in every row.
        auto rowSide = [&](int32_t row, int side) {
            cursor.GoToRow(row);
            if (cursor.Row() > row) return;
            cursor.GoToColumn(firstColumn);
            for (;;) {
                set(cursor, side, value);
                if (cursor.Column() + cursor.ColSpan() >= lastColumn || !cursor.NextCell()) break;
            }
        };
        rowSide(firstRow, kTop);
        cursor.GoToRow(firstRow);
        int32_t last = cursor.Row();
        while (cursor.Row() < lastRow && cursor.NextRow())
            last = cursor.Row();
        rowSide(std::min(lastRow, last), kBottom);
        cursor.GoToRow(firstRow);
        while (cursor.Row() <= lastRow) {
            cursor.GoToColumn(firstColumn);
            set(cursor, kLeft, value);
            cursor.GoToColumn(lastColumn);
            set(cursor, kRight, value);
            if (!cursor.NextRow()) break;
        }
        break;
    }
    case 5:
        if (value.empty()) {
            const std::vector<const WCHAR*> names = ClearedNames(what);
            walk([&](TABCURSOR& at) {
                IXMLDOMElementPtr cell(at.CellNode());
                if (!cell) return;
                for (const WCHAR* name : names)
                    doc->SetAttribute(cell, name, _variant_t(u""));
            });
        } else if (what == kFamilyMargin || what == kFamilyPadding) {
            walk([&](TABCURSOR& at) { set(at, kAllSides, value); });
        } else {
            walk([&](TABCURSOR& at) {
                set(at, kRight, value);
                set(at, kBottom, value);
                if (at.Column() <= firstColumn) set(at, kLeft, value);
                if (at.Row() <= firstRow) set(at, kTop, value);
            });
        }
        break;
    case 6:
        walk([&](TABCURSOR& at) {
            if (innerRight(at)) set(at, kRight, value);
            if (innerBelow(at)) set(at, kBottom, value);
        });
        break;
    case 7:
        walk([&](TABCURSOR& at) {
            if (innerBelow(at)) set(at, kBottom, value);
        });
        break;
    case 8:
        walk([&](TABCURSOR& at) {
            if (innerRight(at)) set(at, kRight, value);
        });
        break;
    }
    doc->SetStateFlags(kDocEdited);
    return true;
}
