// The table selection as an interaction mode: the range of cells with its fixed and moving
// corner, the keys that move and extend it, whole rows, columns and the table, the
// hatched highlight with the row and column borders as hot spots, the drag that starts a
// range selection, attributes on the selected cells, and the document's way into the
// mode from its current selection.
#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/document/tablecommands.h"
#include "core/document/tablegrid.h"
#include "core/document/tableproperties.h"
#include "core/foundation/fovocab.h"
#include "core/interaction/formfilling.h"
#include "core/interaction/hotspots.h"
#include "core/interaction/modes.h"
#include "core/interaction/tablelines.h"
#include "core/layout/boxes.h"
#include "core/layout/caret.h"
#include "core/layout/chelement.h"
#include "core/layout/paintctx.h"
#include "core/layout/viewwindow.h"
#include "core/view/commands.h"
#include "core/view/viewinput.h"

#include <algorithm>
#include <optional>

namespace {

// The command that selects from the range's first row to the table's last cell.
constexpr int kCommandToTableEnd = 42;
// The vocabulary code of background-color.
constexpr int kCodeBackgroundColor = 8;
// The limits that stand for "to the end of the table" (the cell walks stop at its end).
constexpr int32_t kAllColumns = 100;
constexpr int32_t kAllRows = 10000;
// A drag selection starts when this many drag moves came before.
constexpr uint32_t kDragMovesBeforeSelection = 10;

bool KeyHeld(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

} // namespace

// ----- the caret guard

CaretHider::CaretHider(DOC* doc) : doc_(doc) {
    if (doc_ != nullptr && CaretHooks().destroyCaret != nullptr) CaretHooks().destroyCaret(doc_);
}

CaretHider::~CaretHider() {
    if (DOC::IsAlive(doc_) && doc_->IsStateFlag2() && CaretHooks().createCaret != nullptr)
        CaretHooks().createCaret(doc_, true);
}

// ----- the table record of a table element

TABLEPARTS* LaidOutTableParts(DOC* doc, IXMLDOMNode* table) {
    CHELEMENT* element =
        doc != nullptr && table != nullptr ? NodeLayoutElement(doc, table) : nullptr;
    return element != nullptr && element->Class() == ItemClass::Table
               ? static_cast<CHTABLE*>(element)->Parts()
               : nullptr;
}

// ----- construction

SELTABLE::SELTABLE(DOC* doc, SELOBJ* previous, IXMLDOMNode* node)
    : SELOBJ(doc, previous), cursor_(doc), caretHider_(doc) {
    if (node == nullptr) return;
    table = SelectSingle(node, u"ancestor-or-self::fo:table[1]");
    if (!table) return;
    CHELEMENT* element = NodeLayoutElement(doc, node);
    cursor_.Init(doc, element);
    if (cursor_.Table() == nullptr) {
        // Not laid out (or no record found): the range stays on the first cell.
        firstColumn = lastColumn = firstRow = lastRow = 0;
        return;
    }
    cursor_.Cell(); // a table or row start gives way to its first cell
    firstColumn = lastColumn = cursor_.Column();
    firstRow = lastRow = cursor_.Row();
    doc->ActivePos().SetFlag(0);
    doc->OtherPos().SetFlag(0);
}

SELTABLE::~SELTABLE() {
    cursor_.path.Release();
}

template <class Change> void SELTABLE::Reattached(Change change) {
    ViewWindow* view = View() != nullptr ? View() : ViewOf(Document());
    AttachView(view, false);
    change();
    AttachView(view, true);
}

// ----- the range

TABCURSOR& SELTABLE::CornerCursor() {
    const int32_t c = (flags_ & kCornerFirstColumn) ? firstColumn : lastColumn;
    const int32_t r = (flags_ & kCornerFirstRow) ? firstRow : lastRow;
    if (TABLEPARTS* parts = LaidOutTableParts(Document(), table))
        cursor_.At(parts, r, c);
    else
        cursor_.PlaceOnTable(nullptr);
    return cursor_;
}

void SELTABLE::UpdateRange(TABCURSOR& cursor, bool extend) {
    if (extend) {
        if (flags_ & kCornerFirstColumn)
            firstColumn = cursor.Column();
        else
            lastColumn = cursor.Column() + cursor.ColSpan();
        if (flags_ & kCornerFirstRow)
            firstRow = cursor.Row();
        else
            lastRow = cursor.Row() + cursor.RowSpan();
    } else {
        firstColumn = lastColumn = cursor.Column();
        firstRow = lastRow = cursor.Row();
    }
    flags_ &= ~(kWholeRows | kWholeColumns);
    // Normalised: the moving corner stays on the cell that moved.
    if (lastColumn < firstColumn) {
        std::swap(firstColumn, lastColumn);
        flags_ ^= kCornerFirstColumn;
    }
    if (lastRow < firstRow) {
        std::swap(firstRow, lastRow);
        flags_ ^= kCornerFirstRow;
    }
    TABCURSOR& corner = CornerCursor();
    ViewWindow* view = ViewOf(Document());
    if (BLOCK* box = corner.CellPage(); box != nullptr && view != nullptr) {
        RECT r{};
        box->OuterRect(r);
        view->EnsureVisible(box->PageNumber(), r);
    }
}

int SELTABLE::SelectSpan(int kind) {
    ViewWindow* view = View() != nullptr ? View() : ViewOf(Document());
    AttachView(view, false);
    switch (kind) {
    case 0:
        EndMode();
        return 0;
    case 1:
        firstColumn = lastColumn = cursor_.Column();
        firstRow = lastRow = cursor_.Row();
        break;
    case 2:
        firstColumn = 0;
        lastColumn = kAllColumns;
        flags_ |= kWholeRows;
        break;
    case 3:
        firstRow = 0;
        lastRow = kAllRows;
        flags_ |= kWholeColumns;
        break;
    case 4:
        firstColumn = 0;
        lastColumn = kAllColumns;
        firstRow = 0;
        lastRow = kAllRows;
        flags_ |= kWholeColumns;
        break;
    default:
        break;
    }
    flags_ |= kCornerFirstColumn | kCornerFirstRow;
    AttachView(view, true);
    return 1;
}

int SELTABLE::SetRowRange(int32_t first, int32_t last) {
    Reattached([&] {
        firstRow = first;
        lastRow = last;
    });
    return last - first + 1;
}

int SELTABLE::SetColumnRange(int32_t first, int32_t last) {
    Reattached([&] {
        firstColumn = first;
        lastColumn = last;
    });
    return last - first + 1;
}

uint32_t SELTABLE::CommandStateMask() const {
    return firstColumn == lastColumn && firstRow == lastRow ? kSingleCellMask : kRangeMask;
}

int32_t SELTABLE::SelectedRowEdge() const {
    return (flags_ & kCornerFirstRow) ? firstRow : lastRow;
}

int32_t SELTABLE::CountTableRows() const {
    return table ? int32_t(SelectAll(table, kBodyRows).size()) : 0;
}

IXMLDOMNode* SELTABLE::SelectionNode(IXMLDOMNode** out, BYTE* flag) {
    if (flag != nullptr) *flag = 0;
    if (out == nullptr) return nullptr;
    *out = nullptr;
    IXMLDOMNodePtr cell = cursor_.CellNode();
    if (!cell && table) cell = SelectSingle(table, u"(.//fo:table-cell)[1]");
    *out = cell.Detach();
    return *out;
}

// ----- the keys

bool SELTABLE::Command(int code, LPARAM) {
    DOC* doc = Document();
    ViewWindow* view = View() != nullptr ? View() : ViewOf(doc);
    const bool shift = KeyHeld(VK_SHIFT);
    auto move = [&](auto step) {
        TABCURSOR& cursor = CornerCursor();
        AttachView(view, false);
        step(cursor);
        UpdateRange(cursor, shift);
        AttachView(view, true);
    };
    switch (code) {
    case VCMD_LEFT:
        move([](TABCURSOR& c) { c.PrevCell(); });
        break;
    case VCMD_RIGHT:
        move([](TABCURSOR& c) { c.NextCell(); });
        break;
    case VCMD_UP:
        move([](TABCURSOR& c) { c.PrevRow(); });
        break;
    case VCMD_DOWN:
        move([](TABCURSOR& c) { c.NextRow(); });
        break;
    case VCMD_HOME:
        move([](TABCURSOR& c) { c.GoToColumn(0); });
        break;
    case VCMD_END:
        move([](TABCURSOR& c) { c.GoToColumn(c.ColumnCount()); });
        break;
    case kCommandToTableEnd: {
        TABCURSOR& cursor = CornerCursor();
        flags_ &= ~(kCornerFirstColumn | kCornerFirstRow);
        firstColumn = lastColumn = 0;
        AttachView(view, false);
        cursor.GoToColumn(cursor.ColumnCount());
        cursor.GoToRow(CountTableRows());
        UpdateRange(cursor, true);
        AttachView(view, true);
        break;
    }
    case VCMD_DELETE:
    case VCMD_BACKSPACE:
        ApplyElementCommand(u"", 32);
        break;
    case VCMD_TYPECHAR:
        // Typing ends the selection; the character is not inserted.
        EndMode();
        break;
    default:
        break;
    }
    if (DOC::IsAlive(doc)) doc->UpdateView(ViewOf(doc), false, true);
    return false;
}

void SELTABLE::EndMode() {
    DOC* doc = Document();
    SetButtonTrackingFlag(false);
    ViewWindow* view = View() != nullptr ? View() : ViewOf(doc);
    AttachView(view, false);
    if (GetCapture() != nullptr) ReleaseCapture();
    if (Previous() != nullptr) {
        if (doc != nullptr) doc->SetCurrentMode(Previous());
        Clear();
        delete this;
        return;
    }
    if (doc == nullptr || doc->CurrentMode() != this) {
        Clear();
        delete this;
        return;
    }
    // The caret goes to the start of the moving corner's cell.
    IXMLDOMNodePtr cell = CornerCursor().CellNode();
    if (!cell && table) cell = SelectSingle(table, u"(.//fo:table-cell)[1]");
    if (cell) {
        PositionRecord record = MakePosition(GetNodeXPath(cell).Text(), 0, PositionRecord::kInside);
        MoveCaret(doc, VCMD_GOTOPOSITION, reinterpret_cast<LPARAM>(&record), 0, false);
    }
    doc->ResetModeStack(); // this mode is gone now; the caret comes back
    if (view != nullptr && doc->CurrentMode() != nullptr)
        doc->CurrentMode()->AttachView(view, true);
}

// ----- the mouse

int SELTABLE::Click(const ACTIVERECT& spot, POINT) {
    ViewWindow* view = ViewOf(Document());
    if (view != nullptr && !view->QueryHotSpot(spot)) return CLICK_HANDLED;
    if (spot.kind == HotSpotKind::TableHLine || spot.kind == HotSpotKind::TableVLine)
        return CLICK_PUSHMODE;
    return CLICK_REPLACEMODE;
}

bool SELTABLE::Hover(ViewWindow* view, POINT, const ACTIVERECT&) {
    if (view == nullptr) return false;
    AttachView(view, false);
    AttachView(view, true);
    UpdateWindow(view->hwnd);
    return false;
}

int SELTABLE::DragStart(ViewWindow* view, POINT client) {
    const uint32_t before = (flags_ & kDragCounter) >> 2;
    flags_ = (flags_ & ~kDragCounter) | (((before + 1) & 0xF) << 2);
    if (before <= kDragMovesBeforeSelection) return 0;
    // The counter stays: after this drag selection the next one starts at once.
    POINT screen = client;
    if (view != nullptr) ClientToScreen(view->hwnd, &screen);
    PushMode(Document(), new SELTABSELECTING(Document(), screen));
    return 1;
}

void SELTABLE::ViewAttached(ViewWindow* view) {
    if (view != nullptr && view->hwnd != nullptr) InvalidateRect(view->hwnd, nullptr, TRUE);
}

// ----- painting

namespace {

// Twice the logical size of a screen pixel (horizontally / vertically).
LONG TwoPixelsX(HDC dc) {
    return std::max<LONG>(1, std::abs(ViewWindow::LogicalWidth(dc, 2)));
}
LONG TwoPixelsY(HDC dc) {
    return std::max<LONG>(1, std::abs(ViewWindow::LogicalHeight(dc, 2)));
}

void Hatch(PAINTCTX* ctx, BLOCK* cell) {
    RECT r{};
    cell->OuterRect(r);
    HRGN region = CreateRectRgnIndirect(&r);
    const int saved = SaveDC(ctx->dc);
    SetBkColor(ctx->dc, RGB(255, 255, 255));
    SetTextColor(ctx->dc, GetSysColor(COLOR_HIGHLIGHT));
    SetROP2(ctx->dc, R2_MASKPEN);
    FillRgn(ctx->dc, region, PatternBrush113());
    RestoreDC(ctx->dc, saved);
    DeleteObject(region);
}

bool OnPage(BLOCK* box, PAINTCTX* ctx) {
    return box != nullptr && (ctx->box == nullptr || box->OwningPage() == ctx->box);
}

} // namespace

void SELTABLE::Paint(ViewWindow* view, PAINTCTX* ctx) {
    SELOBJ::Paint(view, ctx);
    DOC* doc = Document();
    TABLEPARTS* parts = LaidOutTableParts(doc, table);
    if (parts == nullptr) {
        // The table is no longer laid out: the selection goes (the next click or command
        // makes the default mode).
        if (doc != nullptr && doc->CurrentMode() == this) DestroyModeStack(doc);
        return;
    }
    if (ctx == nullptr || ctx->dc == nullptr) return;
    TABCURSOR copy(doc);
    copy.Assign(CornerCursor());
    // The selected cells of the rows on this page.
    copy.GoToRow(firstRow);
    for (BLOCK* row = copy.CurrentRowPage(); row != nullptr && copy.Row() <= lastRow;
         row = copy.CurrentRowPage()) {
        if (OnPage(row, ctx)) {
            copy.GoToColumn(firstColumn);
            while (copy.Column() <= lastColumn) {
                if (BLOCK* cell = copy.CellPage()) Hatch(ctx, cell);
                if (!copy.NextCell()) break;
            }
        }
        if (!copy.NextRow()) break;
    }
    if (view == nullptr || ctx->IsPrinting()) return;
    // The row borders of this page.
    CHAROVERIDE* tableItem = parts->table;
    const LONG dx = TwoPixelsX(ctx->dc), dy = TwoPixelsY(ctx->dc);
    copy.GoToRow(0);
    for (;;) {
        BLOCK* row = copy.CurrentRowPage();
        if (OnPage(row, ctx)) {
            RECT r{};
            row->OuterRect(r);
            const RECT line{r.left, r.bottom - dy, r.right, r.bottom + dy};
            view->hotSpots.AddRect(line, ACTABHLINE(doc, tableItem, copy.Row()));
        }
        if (!copy.NextRow()) break;
    }
    // The column borders, over the table part of the last row.
    BLOCK* cell = copy.CellPage();
    BLOCK* part = cell != nullptr && cell->Parent() != nullptr ? cell->Parent()->Parent() : nullptr;
    if (!OnPage(part, ctx)) return;
    RECT r{};
    part->OuterRect(r);
    int32_t x = r.left;
    const int32_t columns = int32_t(parts->ColumnCount());
    for (int32_t i = 0; i < columns; ++i) {
        x += parts->columns.GetArray()->At(unsigned(i))->actualWidth;
        const RECT line{x - dx, r.top, x + dx, r.bottom};
        view->hotSpots.AddRect(line, ACTABVLINE(doc, tableItem, copy.Row(), i));
    }
}

// ----- attributes

bool SELTABLE::SetAttribute(BSTR name, VARIANT value) {
    const std::u16string attribute = name != nullptr ? name : u"";
    _variant_t taken;
    taken.Attach(value);
    SysFreeString(name);
    std::u16string text;
    if (taken.vt != VT_EMPTY && taken.vt != VT_NULL) {
        _variant_t converted;
        if (SUCCEEDED(VariantChangeType(&converted, &taken, 0, VT_BSTR)) && converted.bstrVal)
            text = converted.bstrVal;
    }
    return SetCellAttribute(attribute.c_str(), text);
}

bool SELTABLE::SetCellAttribute(const WCHAR* name, const std::u16string& value) {
    DOC* doc = Document();
    if (doc == nullptr || !table || name == nullptr || *name == 0) return false;
    UndoGroupScope scope(doc, "SetAttrUs", true);
    // The cells are found while the layout still stands as the range was made on it.
    const std::vector<IXMLDOMNodePtr> cells = RangeCells();
    std::u16string cellValue = value;
    const bool columns = (flags_ & kWholeColumns) && FoCodeOf(name) == kCodeBackgroundColor;
    std::optional<TableRefreshScope> refresh;
    if (columns) {
        // The colour goes to the columns; the selected cells give up their own.
        refresh.emplace(doc, table);
        for (int32_t c = firstColumn; c <= lastColumn; ++c) {
            const std::u16string step = u"fo:table-column[" + DecimalText(c + 1) + u"]";
            IXMLDOMElementPtr column(SelectSingle(table, step.c_str()));
            if (!column) break;
            doc->SetAttribute(column, name, _variant_t(value.c_str()));
        }
        cellValue.clear();
    }
    for (const IXMLDOMNodePtr& node : cells) {
        IXMLDOMElementPtr cell(node);
        if (cell) doc->SetAttribute(cell, name, _variant_t(cellValue.c_str()));
    }
    if (refresh) refresh->Commit();
    doc->SetStateFlags(kDocEdited);
    return true;
}

// ----- the document's table selection

SELTABLE* DOC::TableMode() {
    SELOBJ* current = CurrentMode();
    if (auto* mode = dynamic_cast<SELTABLE*>(current)) return mode;
    if (current == nullptr) return nullptr;
    IXMLDOMNode* raw = nullptr;
    current->SelectionNode(&raw, nullptr);
    IXMLDOMNodePtr node(raw, false);
    auto* mode = new SELTABLE(this, nullptr, node);
    if (!mode->IsValid()) {
        delete mode;
        return nullptr;
    }
    DestroyModeStack(this);
    SetCurrentMode(mode);
    return mode;
}
