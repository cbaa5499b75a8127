/*
 * Shows the dialogs in which the user picks certificates, either one to be handed back or up to
 * ten for signing. Each dialog creates a DialogState in WM_INITDIALOG, keeps it in DWLP_USER and
 * deletes it in WM_DESTROY. The lists show rows whose lParam is an index into the state's vectors,
 * and those vectors own the certificate references. Whatever a caller receives is therefore a
 * duplicate made on OK, which outlives the dialog. The two dialog procedures handle their own
 * start and OK and leave the rest to CommonMessage.
 */
#include "core/data/certdialogs.h"

#include "core/data/certificates.h"
#include "core/document/doc.h"
#include "core/foundation/uitext.h"
#include "platform/win32.h"
#include "platform/win32/ctl_views.h"

#include <string>
#include <vector>

namespace {

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
// LVS_SHOWSELALWAYS keeps the selection visible when the focus moves to a button. Lists that allow
// one row only add LVS_SINGLESEL; the store list of the signing dialog does not, so several
// certificates can be taken there.
constexpr DWORD kList = LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP | WS_VISIBLE;

const PLATFORM_DIALOG_ITEM kListItems[] = {
    {WC_LISTVIEWW, u"", kCertificateList, kList | LVS_SINGLESEL, 0, 7, 7, 378, 150},
    {u"BUTTON", u"LM_OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 217, 165, 50, 14},
    {u"BUTTON", u"LM_CERT_INFO", kCertificateInfoButton, kButton, 0, 273, 165, 56, 14},
    {u"BUTTON", u"LM_CANCEL", IDCANCEL, kButton, 0, 335, 165, 50, 14},
};
// The last number is the count of entries in the item array and must change with it.
PLATFORM_DIALOG_RESOURCE(kCertificateListDialog,
                         (PLATFORM_DIALOG_TEMPLATE{kDialogStyle, 0, 0, 0, 392, 186,
                                                   u"LH_CERTLIST_DLG_TITLE", 8, u"MS Shell Dlg",
                                                   kListItems, 4}));

const PLATFORM_DIALOG_ITEM kAddItems[] = {
    {u"BUTTON", u"LH_CERTDLG_ADDSIGN", kAddSignatureCheck,
     BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 7, 7, 200, 10},
    {u"STATIC", u"LH_CERTDLG_OLDCERTS", 0xFFFF, WS_VISIBLE, 0, 7, 22, 378, 8},
    {WC_LISTVIEWW, u"", kDocumentCertificateList, kList | LVS_SINGLESEL, 0, 7, 32, 378, 110},
    {u"STATIC", u"LH_CERTDLG_CERTS2USE", 0xFFFF, WS_VISIBLE, 0, 7, 150, 378, 8},
    {WC_LISTVIEWW, u"", kCertificateList, kList, 0, 7, 160, 378, 140},
    {u"BUTTON", u"LM_OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 217, 304, 50, 14},
    {u"BUTTON", u"LM_CERT_INFO", kCertificateInfoButton, kButton, 0, 273, 304, 56, 14},
    {u"BUTTON", u"LM_CANCEL", IDCANCEL, kButton, 0, 335, 304, 50, 14},
};
// Both templates use the same ids for the store list, OK, the info button and Cancel, which lets
// the procedures share their helpers. The document list and the check box exist only in this one.
PLATFORM_DIALOG_RESOURCE(kAddSignatureDialog,
                         (PLATFORM_DIALOG_TEMPLATE{kDialogStyle, 0, 0, 0, 392, 325,
                                                   u"LH_CERTLIST_DLG_TITLE", 8, u"MS Shell Dlg",
                                                   kAddItems, 8}));

// Where dialog 111 puts the certificate of the chosen row for its caller.
struct ChooseResult {
    // Holds a reference of its own, which passes to the caller of ChooseCertificateContext; null
    // when nothing was chosen.
    PCCERT_CONTEXT chosen = nullptr;
};

// What a dialog keeps: the certificates of its rows (row n's lParam is n) and the caller's
// parameter block (the signing dialogs) or result (dialog 111).
struct DialogState {
    // Which of the two pointers is set depends on the procedure: AddSignatureDialogProc sets
    // params, CertificateDialogProc sets choice. Both point to memory of the caller and are not
    // freed here.
    SIGNDIALOGPARAMS* params = nullptr;
    ChooseResult* choice = nullptr;
    // Each entry holds one reference, released by Clear. Entries are only appended or cleared
    // together, since the rows know their certificates by position.
    std::vector<PCCERT_CONTEXT> store;    // rows of list 1004
    std::vector<PCCERT_CONTEXT> document; // rows of list 1006
    ~DialogState() {
        Clear(store);
        Clear(document);
    }
    static void Clear(std::vector<PCCERT_CONTEXT>& list) {
        for (PCCERT_CONTEXT c : list)
            FreeCertificate(c);
        list.clear();
    }
};

// Null before WM_INITDIALOG has stored the state and again after WM_DESTROY, so callers must check
// it.
DialogState* StateOf(HWND dialog) {
    return reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

void SetupColumns(HWND list) {
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    struct Column {
        const char* key;
        int width;
    };
    // The order must match the texts in AddRow. The last column has no key and gets a blank
    // header; it shows the full subject name.
    static const Column kColumns[] = {
        {"LM_CERTDLG_SUBJECT", 120}, {"LM_CERTDLG_ISSUER", 120},      {"LM_CERTDLG_NOTBEFORE", 80},
        {"LM_CERTDLG_NOTAFTER", 80}, {"LM_CERTDLG_DESCRIPTION", 200}, {nullptr, 300},
    };
    for (int i = 0; i < 6; ++i) {
        std::u16string header = kColumns[i].key ? GetUIString(kColumns[i].key) : u"   ";
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = kColumns[i].width;
        column.pszText = header.data();
        column.iSubItem = i;
        SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
    }
}

// A row with the six column texts; its lParam is the index of its certificate.
void AddRow(HWND list, PCCERT_CONTEXT certificate, int index) {
    const CERT_INFO* info = certificate->pCertInfo;
    std::u16string texts[6] = {
        CertNameText(info->Subject, szOID_COMMON_NAME),
        CertNameText(info->Issuer, szOID_COMMON_NAME),
        CertificateDateText(info->NotBefore),
        CertificateDateText(info->NotAfter),
        CertNameText(info->Subject, szOID_DESCRIPTION),
        CertNameText(info->Subject),
    };
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = texts[0].data();
    item.lParam = index;
    // The cells are filled by the row number that the list returns, not by the requested index, so
    // they land in the row that was really inserted.
    const int row = int(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    for (int i = 1; i < 6; ++i) {
        LVITEMW cell{};
        cell.iSubItem = i;
        cell.pszText = texts[i].data();
        SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&cell));
    }
}

void FocusFirstRow(HWND list) {
    LVITEMW state{};
    // The mask covers both bits but only the focus is set, so the first row ends up focused and
    // not selected. OK therefore stays disabled until the user selects a row.
    state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    state.state = LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
}

// List 1004 from the store: certificates for client authentication or without a usage
// restriction.
void FillFromStore(HWND list, std::vector<PCCERT_CONTEXT>& rows) {
    SetupColumns(list);
    if (HCERTSTORE store = CertOpenSystemStoreW(0, u"MY")) {
        LPSTR usages[1] = {const_cast<LPSTR>(szOID_PKIX_KP_CLIENT_AUTH)};
        CERT_ENHKEY_USAGE usage{1, usages};
        PCCERT_CONTEXT context = nullptr;
        // Each call frees the context passed in as the previous one and returns the next, so the
        // loop must neither free it nor leave early without doing so. At the end the result is
        // null and nothing is left to free.
        while ((context = CertFindCertificateInStore(store, X509_ASN_ENCODING,
                                                     CERT_FIND_OPTIONAL_ENHKEY_USAGE_FLAG,
                                                     CERT_FIND_ENHKEY_USAGE, &usage, context))) {
            // The row needs its own reference, because the next search call releases the one held
            // by the loop.
            rows.push_back(CertDuplicateCertificateContext(context));
            AddRow(list, rows.back(), int(rows.size() - 1));
        }
        // Closing with flag 0 leaves duplicated contexts valid, so the rows can be used after the
        // store is closed.
        CertCloseStore(store, 0);
    }
    FocusFirstRow(list);
}

// List 1006 from the document's certificate texts, at most 10, up to the first that gives
// no certificate.
void FillCertificateList(HWND list, DialogState* state) {
    const std::vector<_bstr_t>* texts = state->params ? state->params->certificateTexts : nullptr;
    if (texts) {
        for (size_t i = 0; i < texts->size() && i < 10; ++i) {
            const WCHAR* wide = static_cast<const WCHAR*>((*texts)[i]);
            std::string narrow;
            // A character outside ASCII becomes '?', which is not in the Base64 alphabet. Plain
            // narrowing could turn it into a valid letter: U+0141 would become 0x41, 'A'.
            for (const WCHAR* c = wide; c && *c; ++c)
                narrow += char(*c < 0x80 ? *c : '?'); // Base64 is ASCII
            PCCERT_CONTEXT certificate = CertificateFromBase64(narrow.c_str());
            // Stopping here keeps row numbers and vector indexes in step with the order of the
            // texts.
            if (!certificate) break;
            state->document.push_back(certificate);
            AddRow(list, certificate, int(state->document.size() - 1));
        }
    }
    FocusFirstRow(list);
}

// The rows of the list that are selected, from the first, as certificate indexes.
std::vector<int> SelectedRows(HWND list) {
    // The answers are the lParam values, which index the certificate vectors, and not the row
    // positions.
    std::vector<int> rows;
    const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        if (!(SendMessageW(list, LVM_GETITEMSTATE, WPARAM(row), LVIS_SELECTED) & LVIS_SELECTED))
            continue;
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        if (SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
            rows.push_back(int(item.lParam));
    }
    return rows;
}

// An index outside the vector gives null instead of reading past its end. The result is borrowed
// from the vector: a caller that keeps it must duplicate it.
PCCERT_CONTEXT Row(const std::vector<PCCERT_CONTEXT>& rows, int index) {
    return index >= 0 && size_t(index) < rows.size() ? rows[size_t(index)] : nullptr;
}

// Enables the info button and OK exactly when a row of list 1004 is selected.
void UpdateButtons(HWND dialog) {
    const bool any = !SelectedRows(GetDlgItem(dialog, kCertificateList)).empty();
    EnableWindow(GetDlgItem(dialog, IDOK), any);
    EnableWindow(GetDlgItem(dialog, kCertificateInfoButton), any);
}

void ShowSelected(HWND dialog, DialogState* state) {
    std::vector<int> rows = SelectedRows(GetDlgItem(dialog, kCertificateList));
    PCCERT_CONTEXT certificate = rows.empty() ? nullptr : Row(state->store, rows.front());
    if (!certificate && state->params) {
        rows = SelectedRows(GetDlgItem(dialog, kDocumentCertificateList));
        certificate = rows.empty() ? nullptr : Row(state->document, rows.front());
    }
    if (certificate) ViewCertificate(dialog, GetUIString("LM_CERTINFODLG_TITLE"), certificate);
}

// What both dialogs share: the timer after list notifications, the info button, Cancel.
bool CommonMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, DialogState* state) {
    switch (message) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // One click can send several notifications. Setting a timer with the same id restarts it,
        // so a burst leads to one button update 100 ms after the last of them. Requests for
        // display data are left out because they come from drawing and not from a change of
        // selection.
        if (header && header->idFrom == UINT_PTR(kCertificateList) &&
            header->code != LVN_GETDISPINFOW)
            SetTimer(dialog, kCertificateDialogTimer, 100, nullptr);
        return true;
    }
    case WM_TIMER:
        if (wParam != kCertificateDialogTimer) return false;
        UpdateButtons(dialog);
        // Makes the timer fire once; otherwise the buttons would be updated every 100 ms until the
        // dialog closes.
        KillTimer(dialog, kCertificateDialogTimer);
        return true;
    case WM_COMMAND:
        if (LOWORD(wParam) == kCertificateInfoButton && state) {
            ShowSelected(dialog, state);
            return true;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return true;
        }
        return false;
    case WM_DESTROY:
        // Releases the certificates of all rows. Clearing the pointer matters because messages can
        // still arrive after this one, and they must find null and not the deleted state.
        delete state;
        SetWindowLongPtrW(dialog, DWLP_USER, 0);
        return false;
    default:
        return false;
    }
}

} // namespace

// Expects a ChooseResult as the start parameter, so it must not be started with the parameter
// block of the signing dialogs. It ends with 1 after a choice and 0 on Cancel.
INT_PTR CALLBACK CertificateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* state = new DialogState;
        state->choice = reinterpret_cast<ChooseResult*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
        StrSetTranslateDialog(dialog);
        FillFromStore(GetDlgItem(dialog, kCertificateList), state->store);
        UpdateButtons(dialog);
        return TRUE;
    }
    DialogState* state = StateOf(dialog);
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK && state) {
        const std::vector<int> rows = SelectedRows(GetDlgItem(dialog, kCertificateList));
        PCCERT_CONTEXT chosen = rows.empty() ? nullptr : Row(state->store, rows.front());
        // The buttons follow the selection with a delay of 100 ms, so OK can still arrive when no
        // row is selected; the dialog then stays open.
        if (!chosen) return TRUE;
        if (state->choice) state->choice->chosen = CertDuplicateCertificateContext(chosen);
        EndDialog(dialog, 1);
        return TRUE;
    }
    return CommonMessage(dialog, message, wParam, lParam, state) ? TRUE : FALSE;
}

// Expects a SIGNDIALOGPARAMS, or null, as the start parameter. It ends with the number of
// certificates chosen; 0 means Cancel or OK without a usable row.
INT_PTR CALLBACK AddSignatureDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* state = new DialogState;
        state->params = reinterpret_cast<SIGNDIALOGPARAMS*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
        StrSetTranslateDialog(dialog);
        FillFromStore(GetDlgItem(dialog, kCertificateList), state->store);
        // This procedure also runs the plain list dialog, which has no document list; the whole
        // block is skipped there.
        if (HWND documentList = GetDlgItem(dialog, kDocumentCertificateList)) {
            SetupColumns(documentList);
            FillCertificateList(documentList, state);
            if (state->params && state->params->alreadySigned) {
                CheckDlgButton(dialog, kAddSignatureCheck, BST_CHECKED);
            } else {
                EnableWindow(documentList, FALSE);
                EnableWindow(GetDlgItem(dialog, kAddSignatureCheck), FALSE);
            }
        }
        // With this flag set, the Cancel button carries the "LM_CERTNOSIGN" text; it still ends
        // the dialog with 0.
        if (state->params && state->params->flag)
            SetDlgItemTextW(dialog, IDCANCEL, GetUIString("LM_CERTNOSIGN"));
        UpdateButtons(dialog);
        return TRUE;
    }
    DialogState* state = StateOf(dialog);
    if (message == WM_COMMAND && state) {
        const int id = LOWORD(wParam);
        if (id == kAddSignatureCheck && HIWORD(wParam) == BN_CLICKED) {
            const bool checked = IsDlgButtonChecked(dialog, kAddSignatureCheck) == BST_CHECKED;
            // The check box is both input and output: it starts from alreadySigned and writes the
            // value back on each click.
            if (state->params) state->params->alreadySigned = checked ? 1 : 0;
            HWND documentList = GetDlgItem(dialog, kDocumentCertificateList);
            EnableWindow(documentList, checked);
            SendMessageW(documentList, LVM_DELETEALLITEMS, 0, 0);
            // The vector is emptied together with the rows. If old entries stayed, a refill would
            // number its rows from the old count on and keep certificates that no row shows.
            DialogState::Clear(state->document);
            if (checked) FillCertificateList(documentList, state);
            return TRUE;
        }
        if (id == IDOK) {
            int chosen = 0;
            // Fills entries 0 to 9 of the caller's array at most, without gaps, because the
            // counter moves only when a certificate was found. With 12 rows selected the first ten
            // are taken. The caller owns the duplicates.
            for (int index : SelectedRows(GetDlgItem(dialog, kCertificateList))) {
                if (chosen >= 10) break;
                PCCERT_CONTEXT certificate = Row(state->store, index);
                if (!certificate) continue;
                if (state->params)
                    state->params->chosen[chosen] = CertDuplicateCertificateContext(certificate);
                ++chosen;
            }
            EndDialog(dialog, chosen);
            return TRUE;
        }
    }
    return CommonMessage(dialog, message, wParam, lParam, state) ? TRUE : FALSE;
}

// The dialog is modal, so the result can live on the stack while the procedure writes to it. The
// caller frees a returned context with FreeCertificate.
PCCERT_CONTEXT ChooseCertificateContext(HWND owner) {
    ChooseResult result;
    DialogBoxParamW(PlatformCurrentModule(), MAKEINTRESOURCEW(kCertificateListDialog), owner,
                    CertificateDialogProc, reinterpret_cast<LPARAM>(&result));
    return result.chosen;
}

_bstr_t ChooseCertificate(HWND owner, HINSTANCE) {
    PCCERT_CONTEXT chosen = ChooseCertificateContext(owner);
    if (!chosen) return _bstr_t(u"");
    // The name is read before the context is freed; an empty text is the answer when nothing was
    // chosen.
    _bstr_t subject = CertificateSubjectName(chosen);
    FreeCertificate(chosen);
    return subject;
}

_bstr_t ChooseCertificateForApp(HWND owner, HINSTANCE module) {
    return ChooseCertificate(owner, module);
}

int ChooseSigningCertificates(DOC* doc, int dialog, SIGNDIALOGPARAMS* params) {
    if (!params) return 0;
    // Any id other than that of the signing dialog opens the list dialog. Its list allows a single
    // selection, so the answer there is 0 or 1.
    const int id = dialog == kAddSignatureDialog ? kAddSignatureDialog : kCertificateListDialog;
    const INT_PTR chosen =
        DialogBoxParamW(PlatformCurrentModule(), MAKEINTRESOURCEW(id), doc ? doc->window : nullptr,
                        AddSignatureDialogProc, reinterpret_cast<LPARAM>(params));
    // DialogBoxParamW answers -1 when the dialog cannot be created; this becomes 0, the same as
    // Cancel.
    return chosen > 0 ? int(chosen) : 0;
}
