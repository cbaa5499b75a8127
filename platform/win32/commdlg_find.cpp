// The modeless find and replace dialogs: layer dialogs with the standard control ids that
// report each button to their owner through the registered message "commdlg_FindReplace".
#include "platform/win32/commdlg_internal.h"

namespace platform::user {

namespace {

// Both dialogs are built from static item lists and run by one dialog procedure. MakeFindDialog
// checks the caller's record and hands its address to the new dialog, which keeps it in DWLP_USER
// and fills its controls from it. From then on the record is shared, not copied: each search
// button and Cancel goes through Notify, which writes the texts and options back into it before
// the owner gets the message. The two templates hold different controls under common ids, so the
// shared code checks for a control or tolerates its absence.
constexpr DWORD kTabGroup = WS_TABSTOP | WS_GROUP;
constexpr DWORD kDialogStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE;

// Every control is created shown (as a dialog template has it), so that hiding one for an
// option really hides it.
const PLATFORM_DIALOG_ITEM kFindItems[] = {
    {u"STATIC", u"Fi&nd what:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 4, 8, 42, 8},
    {u"EDIT", u"", PLATFORM_FIND_EDIT, WS_VISIBLE | WS_BORDER | kTabGroup | ES_AUTOHSCROLL, 0, 47,
     7, 128, 12},
    {u"BUTTON", u"Match &whole word only", PLATFORM_FIND_WHOLEWORD,
     WS_VISIBLE | BS_AUTOCHECKBOX | kTabGroup, 0, 4, 26, 100, 12},
    {u"BUTTON", u"Match &case", PLATFORM_FIND_MATCHCASE, WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP,
     0, 4, 42, 64, 12},
    {u"BUTTON", u"Direction", PLATFORM_FIND_DIRECTION, WS_VISIBLE | BS_GROUPBOX | WS_GROUP, 0, 107,
     26, 68, 28},
    {u"BUTTON", u"&Up", PLATFORM_FIND_UP, WS_VISIBLE | BS_AUTORADIOBUTTON | kTabGroup, 0, 111, 38,
     25, 12},
    {u"BUTTON", u"&Down", PLATFORM_FIND_DOWN, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 138, 38, 35, 12},
    {u"BUTTON", u"&Find Next", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | kTabGroup, 0, 182, 5, 50, 14},
    {u"BUTTON", u"Cancel", IDCANCEL, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0, 182, 23, 50, 14},
    {u"BUTTON", u"&Help", PLATFORM_FIND_HELP, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0, 182, 45,
     50, 14},
};
// Up starts a group and Down, without WS_GROUP, belongs to it; the group ends at Find Next, which
// starts the next one. A control inserted between them must keep this order, or the radio buttons
// no longer exclude each other.
const PLATFORM_DIALOG_TEMPLATE kFindTemplate{kDialogStyle,
                                             0,
                                             30,
                                             73,
                                             236,
                                             62,
                                             u"Find",
                                             8,
                                             u"MS Shell Dlg",
                                             kFindItems,
                                             static_cast<int>(std::size(kFindItems))};

const PLATFORM_DIALOG_ITEM kReplaceItems[] = {
    {u"STATIC", u"Fi&nd what:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 4, 9, 48, 8},
    {u"EDIT", u"", PLATFORM_FIND_EDIT, WS_VISIBLE | WS_BORDER | kTabGroup | ES_AUTOHSCROLL, 0, 54,
     7, 114, 12},
    {u"STATIC", u"Re&place with:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 4, 26, 48, 8},
    {u"EDIT", u"", PLATFORM_REPLACE_EDIT, WS_VISIBLE | WS_BORDER | kTabGroup | ES_AUTOHSCROLL, 0,
     54, 24, 114, 12},
    {u"BUTTON", u"Match &whole word only", PLATFORM_FIND_WHOLEWORD,
     WS_VISIBLE | BS_AUTOCHECKBOX | kTabGroup, 0, 5, 46, 104, 12},
    {u"BUTTON", u"Match &case", PLATFORM_FIND_MATCHCASE, WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP,
     0, 5, 62, 59, 12},
    {u"BUTTON", u"&Find Next", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | kTabGroup, 0, 174, 4, 50, 14},
    {u"BUTTON", u"&Replace", PLATFORM_FIND_REPLACE, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0, 174,
     21, 50, 14},
    {u"BUTTON", u"Replace &All", PLATFORM_FIND_REPLACEALL, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP,
     0, 174, 38, 50, 14},
    {u"BUTTON", u"Cancel", IDCANCEL, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0, 174, 55, 50, 14},
    {u"BUTTON", u"&Help", PLATFORM_FIND_HELP, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0, 174, 75,
     50, 14},
};
// This list has no direction controls. Notify takes the absence of PLATFORM_FIND_UP as the sign to
// search downwards, so adding that id here would change the flags reported.
const PLATFORM_DIALOG_TEMPLATE kReplaceTemplate{kDialogStyle,
                                                0,
                                                36,
                                                44,
                                                230,
                                                94,
                                                u"Replace",
                                                8,
                                                u"MS Shell Dlg",
                                                kReplaceItems,
                                                static_cast<int>(std::size(kReplaceItems))};

// Null until WM_INITDIALOG has stored the record.
FINDREPLACEW* RecordOf(HWND dlg) {
    return reinterpret_cast<FINDREPLACEW*>(GetWindowLongPtrW(dlg, DWLP_USER));
}

// An id the dialog lacks is skipped, so one set of calls serves both templates.
void Show(HWND dlg, int id, bool show) {
    if (HWND c = GetDlgItem(dlg, id)) ShowWindow(c, show ? SW_SHOW : SW_HIDE);
}

void Enable(HWND dlg, int id, bool enable) {
    if (HWND c = GetDlgItem(dlg, id)) EnableWindow(c, enable);
}

// The buttons that search need a text to search for.
void EnableSearch(HWND dlg) {
    // Only the length counts: a single blank is enough to enable the buttons.
    bool any = GetWindowTextLengthW(GetDlgItem(dlg, PLATFORM_FIND_EDIT)) > 0;
    for (int id : {IDOK, PLATFORM_FIND_REPLACE, PLATFORM_FIND_REPLACEALL})
        Enable(dlg, id, any);
}

// Copies the dialog's texts and options into the record and tells the owner.
void Notify(HWND dlg, DWORD event) {
    FINDREPLACEW* fr = RecordOf(dlg);
    if (!fr) return;
    // The length includes the terminator: with wFindWhatLen 5, "search" arrives as "sear".
    // MakeFindDialog has already refused a null buffer or a zero length.
    GetDlgItemTextW(dlg, PLATFORM_FIND_EDIT, fr->lpstrFindWhat, fr->wFindWhatLen);
    // A find dialog has no replace edit, so a replace buffer set in its record is left untouched.
    if (fr->lpstrReplaceWith && fr->wReplaceWithLen && GetDlgItem(dlg, PLATFORM_REPLACE_EDIT))
        GetDlgItemTextW(dlg, PLATFORM_REPLACE_EDIT, fr->lpstrReplaceWith, fr->wReplaceWithLen);
    // The previous event and the old options are dropped, the caller's other flags stay. Example:
    // Flags 0x81 (FR_SHOWHELP, FR_DOWN) with Up and Match case checked becomes 0x80, then 0x84,
    // and Find Next makes it 0x8C.
    DWORD flags = fr->Flags & ~(FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL | FR_DIALOGTERM | FR_DOWN |
                                FR_WHOLEWORD | FR_MATCHCASE);
    // The check state counts even when the box is disabled or hidden, so an option preset by the
    // caller and locked with FR_NOWHOLEWORD is still reported.
    if (IsDlgButtonChecked(dlg, PLATFORM_FIND_WHOLEWORD)) flags |= FR_WHOLEWORD;
    if (IsDlgButtonChecked(dlg, PLATFORM_FIND_MATCHCASE)) flags |= FR_MATCHCASE;
    // The replace dialog has no direction and searches downwards.
    if (!GetDlgItem(dlg, PLATFORM_FIND_UP) || IsDlgButtonChecked(dlg, PLATFORM_FIND_DOWN))
        flags |= FR_DOWN;
    fr->Flags = flags | event;
    // Registered once, on the first notification; the owner gets the same number by registering
    // the same string.
    static const UINT message = RegisterWindowMessageW(FINDMSGSTRINGW);
    // The send is synchronous, so the owner has handled the record when this returns; the record
    // is not touched after it.
    if (IsWindow(fr->hwndOwner))
        SendMessageW(fr->hwndOwner, message, 0, reinterpret_cast<LPARAM>(fr));
}

INT_PTR CALLBACK FindDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        auto* fr = reinterpret_cast<FINDREPLACEW*>(lParam);
        // Stored first: Notify finds the record only through this slot.
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        // The buffers' texts, read no further than their lengths.
        auto show = [dlg](int id, LPCWSTR text, WORD length) {
            std::u16string s;
            // A buffer without a terminator is read up to its length and no further; the local
            // string supplies the terminator that SetDlgItemTextW needs.
            for (WORD i = 0; text && i < length && text[i]; ++i)
                s.push_back(text[i]);
            SetDlgItemTextW(dlg, id, s.c_str());
        };
        show(PLATFORM_FIND_EDIT, fr->lpstrFindWhat, fr->wFindWhatLen);
        if (fr->lpstrReplaceWith)
            show(PLATFORM_REPLACE_EDIT, fr->lpstrReplaceWith, fr->wReplaceWithLen);
        CheckDlgButton(dlg, PLATFORM_FIND_WHOLEWORD, (fr->Flags & FR_WHOLEWORD) ? BST_CHECKED : 0);
        CheckDlgButton(dlg, PLATFORM_FIND_MATCHCASE, (fr->Flags & FR_MATCHCASE) ? BST_CHECKED : 0);
        // Without FR_DOWN the find dialog starts with Up checked.
        CheckRadioButton(dlg, PLATFORM_FIND_UP, PLATFORM_FIND_DOWN,
                         (fr->Flags & FR_DOWN) ? PLATFORM_FIND_DOWN : PLATFORM_FIND_UP);
        // The FR_NO flags grey a control but leave it in view; the FR_HIDE flags below remove it
        // from view.
        Enable(dlg, PLATFORM_FIND_WHOLEWORD, !(fr->Flags & FR_NOWHOLEWORD));
        Enable(dlg, PLATFORM_FIND_MATCHCASE, !(fr->Flags & FR_NOMATCHCASE));
        for (int id : {PLATFORM_FIND_UP, PLATFORM_FIND_DOWN})
            Enable(dlg, id, !(fr->Flags & FR_NOUPDOWN));
        Show(dlg, PLATFORM_FIND_WHOLEWORD, !(fr->Flags & FR_HIDEWHOLEWORD));
        Show(dlg, PLATFORM_FIND_MATCHCASE, !(fr->Flags & FR_HIDEMATCHCASE));
        for (int id : {PLATFORM_FIND_UP, PLATFORM_FIND_DOWN, PLATFORM_FIND_DIRECTION})
            Show(dlg, id, !(fr->Flags & FR_HIDEUPDOWN));
        Show(dlg, PLATFORM_FIND_HELP, fr->Flags & FR_SHOWHELP);
        // Comes after the texts are set, so a dialog opened with an empty find text starts with
        // its search buttons disabled.
        EnableSearch(dlg);
        // TRUE leaves the initial focus to the dialog manager.
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case PLATFORM_FIND_EDIT:
            if (HIWORD(wParam) == EN_CHANGE) EnableSearch(dlg);
            return TRUE;
        case IDOK:
            Notify(dlg, FR_FINDNEXT);
            return TRUE;
        case PLATFORM_FIND_REPLACE:
            Notify(dlg, FR_REPLACE);
            return TRUE;
        case PLATFORM_FIND_REPLACEALL:
            Notify(dlg, FR_REPLACEALL);
            return TRUE;
        case IDCANCEL:
            // Must come before DestroyWindow, because Notify reads the texts and check boxes from
            // the live controls.
            Notify(dlg, FR_DIALOGTERM);
            DestroyWindow(dlg);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Checks the record from the outside in (pointer, size, owner and buffers, lengths), so no field
// is read before the size is accepted. Each failure sets its own error code and returns null
// before a window exists.
HWND MakeFindDialog(FINDREPLACEW* fr, bool replace) {
    SetCommDlgError(0);
    if (!fr) {
        SetCommDlgError(CDERR_INITIALIZATION);
        return nullptr;
    }
    // StructSizeOk sets the error code itself.
    if (!StructSizeOk(fr->lStructSize, sizeof(FINDREPLACEW), {40})) return nullptr;
    // Only the replace dialog insists on a replace buffer.
    if (!IsWindow(fr->hwndOwner) || !fr->lpstrFindWhat || (replace && !fr->lpstrReplaceWith)) {
        SetCommDlgError(CDERR_INITIALIZATION);
        return nullptr;
    }
    if (fr->wFindWhatLen == 0 || (replace && fr->wReplaceWithLen == 0)) {
        SetCommDlgError(FRERR_BUFFERLENGTHZERO);
        return nullptr;
    }
    // WM_INITDIALOG runs inside this call, so the controls are already filled when the hook is
    // told below.
    HWND dlg =
        CreateDialogIndirectParamW(fr->hInstance, replace ? &kReplaceTemplate : &kFindTemplate,
                                   fr->hwndOwner, FindDialogProc, reinterpret_cast<LPARAM>(fr));
    if (!dlg) {
        SetCommDlgError(CDERR_DIALOGFAILURE);
        return nullptr;
    }
    PLATFORM_COMMDLG d;
    d.kind = replace ? PLATFORM_COMMDLG_REPLACE : PLATFORM_COMMDLG_FIND;
    d.owner = fr->hwndOwner;
    d.record = fr;
    d.dialog = dlg;
    TellCommonDialogHook(&d);
    // The hook may have closed the dialog through its Cancel button; the caller then gets null
    // rather than a dead handle, though creation succeeded.
    return IsWindow(dlg) ? dlg : nullptr;
}

} // namespace

} // namespace platform::user

HWND FindTextW(LPFINDREPLACEW fr) {
    return platform::user::MakeFindDialog(fr, false);
}

// Unlike FindTextW, this also needs lpstrReplaceWith and a non-zero wReplaceWithLen.
HWND ReplaceTextW(LPFINDREPLACEW fr) {
    return platform::user::MakeFindDialog(fr, true);
}
