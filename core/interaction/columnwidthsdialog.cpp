// The column widths dialog: the working copy of the table's column array that the dialog
// edits and redistributes, the list of columns, the width edit, and the write-back of the
// changed declarations.
#include "core/interaction/columnwidthsdialog.h"

#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/nodeaddress.h"
#include "core/document/selections.h"
#include "core/document/tableproperties.h"
#include "core/document/undolayout.h"
#include "core/foundation/fovalue.h"
#include "core/foundation/uitext.h"
#include "core/interaction/tablelines.h"
#include "core/layout/boxes.h"
#include "core/layout/columnarray.h"
#include "core/layout/paintctx.h"
#include "platform/win32/ctl_views.h"

#include <string>

namespace {

// Lets the user try out column widths on a copy of a table's columns and carries the differences
// into the document after OK. TableColumnWidthsDialog keeps the ColumnWidthsDialogData on its
// stack for the length of the modal dialog, and the dialog procedure finds it through DWLP_USER. A
// typed width passes through Apply, which turns it into a packed code, stores it in the selected
// columns of the copy, redistributes the widths and refreshes the list and labels. WriteBack then
// compares the copy with the table's own columns. List rows and table columns share one index
// throughout.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
// The most characters read from the width edit.
constexpr int kMaxWidthText = 100;

// The LM_ captions are keys of UI strings, not the text to show. The label with id 0xFFFF is never
// addressed by the code here.
const PLATFORM_DIALOG_ITEM kItems[] = {
    {u"STATIC", u"LM_SPACEFORTABLE", kSpaceForTable, kLabel, 0, 7, 6, 187, 12},
    {WC_LISTVIEWW, u"", kColumnWidthsList,
     LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 7, 23, 187, 103},
    {u"STATIC", u"LM_SELCOLS", kSelectedColumnsCount, kLabel, 0, 7, 132, 76, 12},
    {u"STATIC", u"LM_SELCOLWIDTH", kSelectedColumnsWidth, kLabel, 0, 104, 132, 90, 12},
    {u"STATIC", u"LM_COLUMN_WIDTH", 0xFFFF, kLabel, 0, 7, 151, 187, 12},
    {u"EDIT", u"", kColumnWidthEdit, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 7,
     169, 49, 14},
    {u"BUTTON", u"LM_SET", kColumnWidthSet, kButton, 0, 66, 169, 54, 14},
    {u"BUTTON", u"LM_SET_AUTO", kColumnWidthAuto, kButton, 0, 140, 169, 54, 14},
    {u"BUTTON", u"LM_OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 89, 190, 50, 14},
    {u"BUTTON", u"LM_CANCEL", IDCANCEL, kButton, 0, 144, 190, 50, 14},
};
// The closing 10 equals the number of entries in kItems; a control added there changes it too.
PLATFORM_DIALOG_RESOURCE(kColumnWidthsDialog,
                         (PLATFORM_DIALOG_TEMPLATE{kDialogStyle, 0, 0, 0, 201, 213,
                                                   u"LH_SETCOLWIDTH", 8, u"MS Sans Serif", kItems,
                                                   10}));

// What the dialog works on: the table's own columns (read only) and the working copy.
struct ColumnWidthsDialogData {
    // Borrowed from the table's layout, not owned; WriteBack still reads it after the dialog has
    // closed.
    TABLEPARTS* source = nullptr;
    TABLEPARTS working; // its column array is the copy
    // Index of the length unit, as LengthUnitName takes it.
    int unit = 0;
    // Width the columns share, in twips, taken from the laid-out row.
    int32_t available = 0;
    // Set while the code itself changes the controls; an accepted notification from the edit is
    // ignored meanwhile.
    bool busy = false;

    int32_t Count() { return int32_t(working.ColumnCount()); }
    // No check here: i must lie below Count().
    TABLECOLUMN& Working(int32_t i) { return *working.columns.GetArray()->At(unsigned(i)); }
    std::u16string Length(int32_t twips) const { return FormatLength(twips, unit); }
    // A declared width as the list shows it and as it is written back.
    std::u16string Declared(int32_t code) const {
        // A percentage of 25 becomes "25 %". Zero or less becomes the empty text, which
        // WidthCodeOf reads back as automatic, so what the list shows can be applied again
        // unchanged.
        const int32_t value = PackedLengthValue(code);
        if (value <= 0) return u"";
        if (PackedIsPercent(code)) return DecimalText(value) + u" %";
        return Length(value);
    }
};

ColumnWidthsDialogData* DataOf(HWND dialog) {
    return reinterpret_cast<ColumnWidthsDialogData*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// A UI text with its first "%d" (or "%s") replaced by the text.
std::u16string Formatted(const char* key, const std::u16string& value) {
    std::u16string text = GetUIString(key);
    // "%d" is looked for before "%s", and one marker is replaced: "%d columns" with 3 gives "3
    // columns". A text without a marker gets the value after a space, so the number is shown in
    // any case.
    for (const char16_t* marker : {u"%d", u"%s"}) {
        const size_t at = text.find(marker);
        if (at != std::u16string::npos) return text.replace(at, 2, value);
    }
    return text.empty() ? value : text + u" " + value;
}

void SetCell(HWND list, int row, int column, const std::u16string& text) {
    // LVITEMW takes a non-const pointer, hence the copy, which lives until SendMessageW has
    // returned.
    std::u16string copy = text;
    LVITEMW cell{};
    cell.iSubItem = column;
    cell.pszText = copy.data();
    SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&cell));
}

std::u16string CellText(HWND list, int row, int column) {
    WCHAR buffer[128] = {};
    LVITEMW cell{};
    cell.iSubItem = column;
    cell.pszText = buffer;
    // The size includes the terminating null, so a cell gives at most 127 characters.
    cell.cchTextMax = 128;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&cell));
    return buffer;
}

// Columns 2 to 4 of every row: declared width, actual width, edge position.
void RefreshColumnList(HWND dialog, ColumnWidthsDialogData& data) {
    HWND list = GetDlgItem(dialog, kColumnWidthsList);
    int64_t edge = 0;
    for (int32_t i = 0; i < data.Count(); ++i) {
        const TABLECOLUMN& column = data.Working(i);
        // The edge is the running sum of actual widths: columns of 1440 and 720 twips have edges
        // at 1440 and 2160. It is summed in 64 bits and capped only for display, so a very wide
        // table cannot overflow it.
        edge += column.actualWidth;
        SetCell(list, i, 1, data.Declared(column.widthCode));
        SetCell(list, i, 2, data.Length(column.actualWidth));
        SetCell(list, i, 3, data.Length(int32_t(std::min<int64_t>(edge, kMaxLengthTwips))));
    }
}

void FillColumnList(HWND dialog, ColumnWidthsDialogData& data) {
    HWND list = GetDlgItem(dialog, kColumnWidthsList);
    struct Header {
        const char* key;
        int width;
    };
    static const Header kHeaders[] = {{"LM_COL_NO", 50},
                                      {"LM_COLWIDTH_SET", 70},
                                      {"LM_COLWIDTH_ACTUAL", 70},
                                      {"LM_COLWIDTH_EDGE_POS", 70}};
    for (int i = 0; i < 4; ++i) {
        std::u16string text = GetUIString(kHeaders[i].key);
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = kHeaders[i].width;
        column.pszText = text.data();
        column.iSubItem = i;
        SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
    }
    // Rows are inserted in column order, and the list has no sorting style, so row i stays column
    // i. RowSelected and Apply depend on this.
    for (int32_t i = 0; i < data.Count(); ++i) {
        std::u16string number = DecimalText(i + 1);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = number.data();
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    RefreshColumnList(dialog, data);
}

bool RowSelected(HWND list, int row) {
    return (SendMessageW(list, LVM_GETITEMSTATE, WPARAM(row), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// The labels and the edit after the list's selection: the count, the summed actual width,
// and the declared width of a single selected column.
void ShowColumnSelection(HWND dialog, ColumnWidthsDialogData& data) {
    HWND list = GetDlgItem(dialog, kColumnWidthsList);
    int count = 0;
    int64_t sum = 0;
    std::u16string first;
    for (int32_t i = 0; i < data.Count(); ++i) {
        if (!RowSelected(list, i)) continue;
        // Taken from the list cell, not from the data, so the list must be refreshed before this
        // function runs.
        if (count == 0) first = CellText(list, i, 1);
        ++count;
        sum += data.Working(i).actualWidth;
    }
    // The former value is put back instead of false because Apply calls this with busy already set
    // and needs it to stay set.
    const bool wasBusy = data.busy;
    data.busy = true;
    // With two or more columns selected the edit is blank, and applying a blank edit makes them
    // all automatic.
    SetDlgItemTextW(dialog, kColumnWidthEdit, count == 1 ? first.c_str() : u"");
    data.busy = wasBusy;
    SetDlgItemTextW(dialog, kSelectedColumnsCount,
                    Formatted("LM_SELCOLS", DecimalText(count)).c_str());
    SetDlgItemTextW(
        dialog, kSelectedColumnsWidth,
        Formatted("LM_SELCOLWIDTH", data.Length(int32_t(std::min<int64_t>(sum, kMaxLengthTwips))))
            .c_str());
}

// The width code of the edit's text: 0 (automatic) for the empty text; a number without a
// unit or percent sign is taken in the dialog's unit. False for a text that gives no
// usable width (no number, not positive, beyond any length): the widths then stay.
bool WidthCodeOf(const std::u16string& typed, int unit, int32_t& code) {
    if (typed.empty()) {
        code = 0;
        return true;
    }
    std::u16string text = typed;
    bool unitGiven = false;
    // Called just to learn whether the text names a unit; its value is not used. If the dialog's
    // unit is "cm", "5" becomes "5cm", while "5mm" and "20%" stay as typed.
    ParseLength(text, &unitGiven);
    if (!unitGiven && text.find(u'%') == std::u16string::npos) text += LengthUnitName(unit);
    code = ParseLengthOrPercent(text);
    // The code is already stored when this returns false, so a caller must test the result before
    // using it.
    return PackedLengthValue(code) > 0;
}

void Apply(HWND dialog, ColumnWidthsDialogData& data) {
    WCHAR buffer[kMaxWidthText + 1] = {};
    // The count passed includes the terminating null, which leaves kMaxWidthText characters of
    // text.
    GetDlgItemTextW(dialog, kColumnWidthEdit, buffer, kMaxWidthText + 1);
    int32_t code = 0;
    // An unusable text leaves before anything is touched: the widths, the list and the typed text
    // stay.
    if (!WidthCodeOf(buffer, data.unit, code)) return;
    data.busy = true;
    HWND list = GetDlgItem(dialog, kColumnWidthsList);
    for (int32_t i = 0; i < data.Count(); ++i)
        if (RowSelected(list, i)) data.Working(i).widthCode = code;
    // Works on the whole copy, as a new width for one column can change the actual width of
    // others. That is why every row is refreshed next, and the selection labels after the rows
    // they read from.
    DistributeColumnWidths(&data.working, data.available);
    RefreshColumnList(dialog, data);
    ShowColumnSelection(dialog, data);
    data.busy = false;
}

INT_PTR CALLBACK ColumnWidthsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* data = reinterpret_cast<ColumnWidthsDialogData*>(lParam);
        // Stored before the list is filled, since filling and selecting send WM_NOTIFY to this
        // procedure while it is still in WM_INITDIALOG.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        StrSetTranslateDialog(dialog);
        SetDlgItemTextW(dialog, kSpaceForTable,
                        Formatted("LM_SPACEFORTABLE", data->Length(data->available)).c_str());
        HWND list = GetDlgItem(dialog, kColumnWidthsList);
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                     LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        FillColumnList(dialog, *data);
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        // Selects the first row, so the dialog opens with a column to work on.
        SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
        ShowColumnSelection(dialog, *data);
        HWND edit = GetDlgItem(dialog, kColumnWidthEdit);
        const LONG_PTR previous =
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(aESText_WndProc));
        // The edit's former procedure is kept in its user data, where aESText_WndProc looks for it
        // to pass on the messages it does not handle.
        SetWindowLongPtrW(edit, GWLP_USERDATA, previous);
        SetFocus(edit);
        // FALSE tells the dialog manager that the focus has been set; TRUE would let it move the
        // focus to its own choice of control.
        return FALSE;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        ColumnWidthsDialogData* data = DataOf(dialog);
        // DataOf gives null for messages that come before WM_INITDIALOG, so the pointer is tested
        // here and in the commands below.
        if (header != nullptr && data != nullptr && header->idFrom == kColumnWidthsList &&
            header->code == UINT(LVN_ITEMCHANGED)) {
            // State changes cover selection. Changes of cell text, as RefreshColumnList makes
            // them, are passed over.
            if (reinterpret_cast<NMLISTVIEW*>(lParam)->uChanged & LVIF_STATE)
                ShowColumnSelection(dialog, *data);
            return TRUE;
        }
        break;
    }
    case WM_COMMAND: {
        ColumnWidthsDialogData* data = DataOf(dialog);
        switch (LOWORD(wParam)) {
        case IDOK:
            // OK does not read the edit: a width that was typed but not yet applied is not taken
            // over.
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case kColumnWidthAuto:
            // Automatic is the empty text, which WidthCodeOf turns into code 0, so the button
            // shares the path of a typed width.
            SetDlgItemTextW(dialog, kColumnWidthEdit, u"");
            if (data != nullptr) Apply(dialog, *data);
            return TRUE;
        case kColumnWidthSet:
            if (data != nullptr) Apply(dialog, *data);
            return TRUE;
        case kColumnWidthEdit:
            // The edit's standard notifications arrive here too, as do kEditCleared and kEditHelp;
            // none of them changes a width. Escape therefore empties the edit and leaves the
            // columns alone.
            if (HIWORD(wParam) == kEditAccepted && data != nullptr && !data->busy)
                Apply(dialog, *data);
            return TRUE;
        default:
            break;
        }
        break;
    }
    }
    return FALSE;
}

// The changed declarations written back as one undo step; without a change the table is
// only laid out again.
void WriteBack(DOC* doc, IXMLDOMNode* table, ColumnWidthsDialogData& data) {
    DeclaredWidths changed;
    // Bounded by both counts, because each index is used on both arrays.
    for (int32_t i = 0; i < data.Count() && i < int32_t(data.source->ColumnCount()); ++i) {
        const int32_t code = data.Working(i).widthCode;
        // Packed codes are compared, not texts or actual widths. If only the second column was set
        // to 30 percent, the list holds one entry, index 1 with "30 %"; columns that merely moved
        // in the redistribution are not written.
        if (code != data.source->columns.GetArray()->At(unsigned(i))->widthCode)
            changed.push_back({i, data.Declared(code)});
    }
    if (!SetDeclaredColumnWidths(doc, table, changed))
        UndoLayout().markRelayout(doc, MakePosition(GetNodeXPath(table).Text(), 0, 2), 1, 2);
}

} // namespace

LRESULT CALLBACK aESText_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto post = [hwnd](WORD code) {
        // Posted, so the dialog acts after the key message is finished. The parameters have the
        // layout of an ordinary control notification: id and code in wParam, window in lParam.
        PostMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(kColumnWidthEdit, code),
                     reinterpret_cast<LPARAM>(hwnd));
    };
    switch (message) {
    case WM_GETDLGCODE:
        // Without this the dialog manager would take Tab to move the focus, Enter to press the
        // default button and Escape to cancel, and the cases below would not see them.
        return DLGC_WANTALLKEYS;
    case WM_CHAR:
        if (wParam == 9 || wParam == 13) {
            post(kEditAccepted);
            // Returning here keeps the character from the edit's own procedure.
            return 0;
        }
        if (wParam == 27) {
            SetWindowTextW(hwnd, u"");
            post(kEditCleared);
            return 0;
        }
        break;
    case WM_HELP:
        post(kEditHelp);
        return 0;
    default:
        break;
    }
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return previous != nullptr ? CallWindowProcW(previous, hwnd, message, wParam, lParam)
                               : DefWindowProcW(hwnd, message, wParam, lParam);
}

void TableColumnWidthsDialog(SELTABLE* selection) {
    DOC* doc = selection != nullptr ? selection->Document() : nullptr;
    if (doc == nullptr || !selection->table) return;
    TABLEPARTS* parts = LaidOutTableParts(doc, selection->table);
    BLOCK* row = parts != nullptr ? selection->CornerCursor().CurrentRowPage() : nullptr;
    // The dialog needs a laid-out row for the available width and a column array to copy; without
    // either it ends silently.
    if (row == nullptr || parts->columns.GetArray() == nullptr) return;
    ColumnWidthsDialogData data;
    data.source = parts;
    // Edits go to this copy, so Cancel has nothing to undo.
    data.working.columns = CopyColumnArray(parts->columns);
    data.unit = int(doc->GetEffectiveOptions().Get(kOptionLengthUnit));
    // An option value without a unit name falls back to unit 0, so a typed number can always be
    // given a unit.
    if (LengthUnitName(data.unit)[0] == 0) data.unit = 0;
    RECT r{};
    row->OuterRect(r);
    // A row from 100 to 9100 leaves 9000 twips for the columns.
    data.available = r.right - r.left;
    const INT_PTR answer =
        DialogBoxParamW(CoreModule(), MAKEINTRESOURCEW(kColumnWidthsDialog), doc->window,
                        ColumnWidthsDialogProc, reinterpret_cast<LPARAM>(&data));
    // Cancel gives 0 and a dialog that could not be created gives -1 or 0, so just 1 goes on. The
    // modal loop dispatches other messages too, and the document may have been closed meanwhile.
    if (answer != 1 || !DOC::IsAlive(doc)) return;
    IXMLDOMNodePtr table = selection->table;
    WriteBack(doc, table, data);
}
