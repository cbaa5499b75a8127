// XMLVrnTextMode: typing, inserting and moving at the caret while a text mode is current,
// and the table commands, which work through the document's table selection.
#include "core/automation/mode.h"
#include "core/automation/formobject.h"
#include "core/document/charstream.h"
#include "core/document/doc.h"
#include "core/document/selections.h"
#include "core/document/tablecommands.h"
#include "core/document/undoaction.h"
#include "core/document/undolayout.h"
#include "core/foundation/utilities.h"
#include "core/interaction/columnwidthsdialog.h"
#include "core/interaction/modes.h"
#include "core/view/caret.h"
#include "core/view/commands.h"
#include "core/view/docbuff.h"
#include "core/view/selection.h"
#include "core/view/typing.h"

#include <algorithm>

namespace {

// Where the caret goes after a fragment is inserted: inside the element it marks.
constexpr const WCHAR* kCaretMark = u"//*[@sel='caret']";

} // namespace

// The guard shared by get_Active and the caret methods: a false answer makes typing, inserting and
// moving return E_ACCESSDENIED before they touch the document. The table commands do not ask it.
// They go through TableCommand and so also work while a table selection is current.
bool TextModeI::IsTextModeActive() const {
    return IsTextModeObject(Mode());
}

HRESULT TextModeI::get_Active(LONG* active) {
    if (active == nullptr) return Error(E_POINTER);
    *active = IsTextModeActive() ? 1 : 0;
    return S_OK;
}

// Returns to typing. An element selection is ended by its own EndMode; from another mode the whole
// stack is reset. Without a document there is nothing to do, and that still counts as success.
HRESULT TextModeI::Activate(LONG) {
    DOC* doc = Doc();
    if (doc == nullptr) return S_OK;
    if (auto* elements = dynamic_cast<SELELEMENTS*>(doc->CurrentMode()))
        elements->EndMode();
    else
        doc->ResetModeStack();
    return S_OK;
}

HRESULT TextModeI::InsertElement(BSTR qname) {
    DOC* doc = Doc();
    // State is tested before the name, so a bad name in a form field answers E_ACCESSDENIED and
    // not E_INVALIDARG.
    if (doc == nullptr || !IsTextModeActive() || CaretInFormField(doc)) return E_ACCESSDENIED;
    if (qname == nullptr || SysStringLen(qname) == 0 || !IsXmlQName(qname)) return E_INVALIDARG;
    // C++ exceptions must not cross the COM boundary to the host, so they become E_FAIL here and
    // in the other inserting methods.
    try {
        doc->InsertNewElement(u"", qname);
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT TextModeI::MoveCaret(LONG command, VARIANT_BOOL extend) {
    DOC* doc = Doc();
    if (doc == nullptr || !IsTextModeActive()) return E_ACCESSDENIED;
    // The caret is hidden before the move and shown again by RefreshCaret, which is told whether
    // the position changed. A move that goes nowhere still answers S_OK.
    HideCaretAndCursor(doc);
    const bool moved = ::MoveCaret(doc, int(command), 0, 0, extend != 0);
    RefreshCaret(doc, moved);
    return S_OK;
}

// Common end of InsertLink and InsertImage, which have already tested the mode. The values go into
// the numbered element template, and the caret then moves into the element that the template
// marks.
HRESULT TextModeI::InsertTemplate(DOC* doc, int number, const std::vector<std::u16string>& values) {
    try {
        const std::u16string fragment = doc->FillElementTemplate(number, values);
        // Old marks go first, so that kCaretMark can match just the element in the new fragment.
        // Filling the template comes before this, so if that throws, the marks are still as they
        // were.
        doc->ClearSelectionMarks();
        doc->InsertElement(fragment.c_str(), MakePosition(kCaretMark, 0, PositionRecord::kInside));
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT TextModeI::InsertLink(BSTR target, VARIANT_BOOL internal, BSTR text) {
    DOC* doc = Doc();
    if (doc == nullptr || !IsTextModeActive()) return E_ACCESSDENIED;
    // Template 7 writes an internal destination and 6 an external one. Both take the target first
    // and then the text.
    return InsertTemplate(doc, internal != 0 ? 7 : 6, {TextOf(target), TextOf(text)});
}

HRESULT TextModeI::InsertImage(BSTR src) {
    DOC* doc = Doc();
    if (doc == nullptr || !IsTextModeActive() || CaretInFormField(doc)) return E_ACCESSDENIED;
    return InsertTemplate(doc, 8, {TextOf(src)});
}

HRESULT TextModeI::get_CommandState(LONG* state) {
    // The answer is set to 0 up front, so the early return for a missing or read-only document
    // leaves a defined value.
    if (state == nullptr) return Error(E_POINTER);
    *state = 0;
    DOC* doc = Doc();
    if (doc == nullptr || doc->IsStatusBit3or14()) return S_OK;
    // A real table selection works out its own mask. A caret in a cell has no such selection yet,
    // so it gets the fixed mask for a single cell.
    if (auto* table = dynamic_cast<SELTABLE*>(doc->CurrentMode()))
        *state = LONG(table->CommandStateMask());
    else if (IsTextModeActive() && PositionAncestorTest(doc, doc->ActivePos()))
        *state = LONG(SELTABLE::kSingleCellMask);
    return S_OK;
}

HRESULT TextModeI::get_SelectedText(BSTR* text) {
    if (text == nullptr) return Error(E_POINTER);
    DOC* doc = Doc();
    if (doc == nullptr || !doc->HasTextSelection()) return AnswerText(u"", text);
    // The whole selection, however long: the buffer grows as the text needs.
    DocPosition& active = doc->ActivePos();
    DocPosition& other = doc->OtherPos();
    // The caret end may lie before the other end when the selection was extended backwards.
    // RangeText is given the earlier position first in both cases.
    const bool activeFirst = active.IsBefore(other);
    return AnswerText(RangeText(doc, activeFirst ? active.cursor : other.cursor,
                                activeFirst ? other.cursor : active.cursor),
                      text);
}

HRESULT TextModeI::InsertFile(BSTR path) {
    DOC* doc = Doc();
    if (doc == nullptr || !IsTextModeActive() || !IsFoElementItem(doc)) return E_ACCESSDENIED;
    try {
        // The result is a Win32 error code with 0 for success, which is why a failure is converted
        // to an HRESULT. A null path is passed on as an empty one.
        const DWORD failure = doc->InsertFromFile(path != nullptr ? path : u"");
        return failure == 0 ? S_OK : HRESULT_FROM_WIN32(failure);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT TextModeI::InsertText(BSTR text) {
    DOC* doc = Doc();
    if (doc == nullptr || !IsTextModeActive()) return E_ACCESSDENIED;
    try {
        // Holds the removal of the selected text and the insertion of the new text together, so
        // that one undo takes back both.
        UndoGroupScope group(doc, "InsertTextUs", true);
        doc->ExecuteEditCommand(kEditReplaceSelection, LPARAM(text != nullptr ? text : u""), true);
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

// ----- the table commands

template <class Command> HRESULT TextModeI::TableCommand(Command command) {
    DOC* doc = Doc();
    // The frame around the table commands. The status test comes before the search for a table, so
    // a read-only document answers E_ACCESSDENIED even with the caret outside a table; a missing
    // table is E_FAIL.
    if (doc == nullptr || doc->IsStatusBit3or14()) return E_ACCESSDENIED;
    // Obtains the table selection even when just a caret stands in a cell, which lets a host call
    // the commands without selecting first.
    SELTABLE* table = doc->TableMode();
    if (table == nullptr || !table->table) return E_FAIL;
    return command(doc, table);
}

HRESULT TextModeI::DeleteTableSelection() {
    return TableCommand([](DOC*, SELTABLE* mode) {
        mode->Delete();
        return S_OK;
    });
}

HRESULT TextModeI::AppendRow() {
    return TableCommand([](DOC* doc, SELTABLE* mode) {
        // Rows count from 0: with three rows the new one goes after index 2 and becomes the
        // fourth, wherever the caret is.
        TableInsertRow(doc, mode->table, 1, mode->CountTableRows() - 1, false);
        return S_OK;
    });
}

HRESULT TextModeI::InsertRow() {
    return TableCommand([](DOC* doc, SELTABLE* mode) {
        // Depends on the selection, unlike AppendRow: with the caret in row 2 the new row becomes
        // row 2 and the old one moves down.
        TableInsertRow(doc, mode->table, 1, mode->SelectedRowEdge(), false);
        return S_OK;
    });
}

HRESULT TextModeI::DeleteRow() {
    return TableCommand([](DOC* doc, SELTABLE* mode) {
        // The selected rows (whole columns reach past the last row).
        TableDeleteRows(doc, mode->table, mode->firstRow,
                        std::min(mode->lastRow, mode->CountTableRows() - 1));
        // The selected rows are gone, so the selection on them must not stay current; the document
        // returns to its default mode.
        doc->ResetModeStack();
        return S_OK;
    });
}

HRESULT TextModeI::AppendColumn() {
    return TableCommand([](DOC* doc, SELTABLE* mode) {
        // Inserts after the last index, so a table of four columns is extended after index 3.
        TableInsertColumns(doc, mode->table, 1, TableColumnCount(mode->table) - 1, false);
        return S_OK;
    });
}

HRESULT TextModeI::InsertColumn() {
    return TableCommand([](DOC* doc, SELTABLE* mode) {
        // Before the cursor's column: after the one to its left, or before the first.
        const int32_t column = mode->CursorColumn();
        if (column > 0)
            TableInsertColumn(doc, mode->table, column - 1, false);
        else
            TableInsertColumn(doc, mode->table, 0, true);
        return S_OK;
    });
}

HRESULT TextModeI::DeleteColumn() {
    return TableCommand([](DOC* doc, SELTABLE* mode) {
        const int32_t column = mode->CursorColumn();
        // First and last are the same: just the cursor's column is deleted, while DeleteRow takes
        // the whole selected range.
        TableDeleteColumn(doc, mode->table, column, column);
        doc->ResetModeStack();
        return S_OK;
    });
}

HRESULT TextModeI::SplitCellHorizontal() {
    return TableCommand([](DOC*, SELTABLE* mode) {
        // The split belongs to the selection object itself, which knows its cells, so the document
        // is not needed here.
        mode->SplitCellHorizontal();
        return S_OK;
    });
}

HRESULT TextModeI::SplitCellVertical() {
    return TableCommand([](DOC*, SELTABLE* mode) {
        mode->SplitCellVertical();
        return S_OK;
    });
}

HRESULT TextModeI::JoinCellsHorizontal(VARIANT_BOOL forward) {
    return TableCommand([forward](DOC* doc, SELTABLE* mode) {
        // Works from the cursor's cell. With forward set, the cell in column 1 takes in its right
        // neighbour and ends up spanning 2 columns.
        TableJoinHorizontal(doc, mode->CursorCell(), forward != 0);
        return S_OK;
    });
}

// The argument has no influence: the join starts from the cursor's cell, and a call that can join
// nothing still answers S_OK.
HRESULT TextModeI::JoinCellsVertical(VARIANT_BOOL) {
    return TableCommand([](DOC* doc, SELTABLE* mode) {
        TableJoinVertical(doc, mode->CursorCell());
        return S_OK;
    });
}

HRESULT TextModeI::put_RowHeight(BSTR height) {
    return TableCommand([height](DOC* doc, SELTABLE* mode) {
        // Applies to the selected rows from first to last. Text that is no usable length, such as
        // "-2cm" or "200%", leaves the table alone, and the host still gets S_OK.
        TableSetRowHeight(doc, mode->table, mode->firstRow, mode->lastRow, TextOf(height).c_str());
        return S_OK;
    });
}

HRESULT TextModeI::put_ColumnWidth(BSTR width) {
    return TableCommand([width](DOC* doc, SELTABLE* mode) {
        // The same for the selected columns; with the caret in column 2, "3cm" goes to the second
        // fo:table-column.
        TableSetColumnWidth(doc, mode->table, mode->firstColumn, mode->lastColumn,
                            TextOf(width).c_str());
        return S_OK;
    });
}

HRESULT TextModeI::ColumnWidthsDialog() {
    // No read-only test: the dialog only shows the widths until it is confirmed.
    DOC* doc = Doc();
    // Looks for the table itself instead of using TableCommand, which would turn a read-only
    // document away.
    SELTABLE* mode = doc != nullptr ? doc->TableMode() : nullptr;
    if (mode == nullptr) return E_FAIL;
    TableColumnWidthsDialog(mode);
    return S_OK;
}
