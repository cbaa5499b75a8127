// The process-wide credentials of the transfers and the name-and-password dialog.
#include "transfer/fetchel/dialogs.h"
#include "transfer/fetchel/webtransfer.h"

namespace fetchel {

namespace {

// Keeps one name, password and origin for the whole process and lets the user correct them in a
// modal dialog. SetCredentials replaces the record from its arguments; AskNameAndPassword fills a
// DialogState, runs PasswordDialogProc on it and writes the result back only after OK. Names and
// passwords are cut to the limit below, and the origin is stored with them so that the dialog
// offers them again only for the origin they belong to.
constexpr size_t kCredentialLimit = 254;
constexpr int kMessageLine = 303;
constexpr int kNameField = 300;
constexpr int kPasswordField = 301;

constexpr int kWarningIcon = 302;

const PLATFORM_DIALOG_ITEM kPasswordItems[] = {
    {u"STATIC", u"", kWarningIcon, SS_ICON, 0, 7, 7, 20, 20},
    {u"STATIC", u"", kMessageLine, SS_LEFT, 0, 36, 7, 190, 18},
    {u"STATIC", u"Access denied,\\enter correct data.", 0xFFFF, SS_LEFT, 0, 36, 27, 190, 10},
    {u"STATIC", u"&Name:", 0xFFFF, SS_LEFT, 0, 7, 44, 50, 10},
    {u"EDIT", u"", kNameField, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 60, 42, 120, 12},
    {u"STATIC", u"&Password:", 0xFFFF, SS_LEFT, 0, 7, 62, 50, 10},
    {u"EDIT", u"", kPasswordField, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, 0, 60, 60,
     120, 12},
    {u"BUTTON", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 186, 42, 50, 14},
    {u"BUTTON", u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 186, 60, 50, 14},
};
PLATFORM_DIALOG_RESOURCE(200, (PLATFORM_DIALOG_TEMPLATE{
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 243,
                                  82, u"Enter Name and Password", 8, u"MS Sans Serif",
                                  kPasswordItems, int(std::size(kPasswordItems))}));

// Null becomes an empty string. The limit counts bytes, not characters.
std::string Limited(const char* text) {
    std::string out = text ? text : "";
    if (out.size() > kCredentialLimit) out.resize(kCredentialLimit);
    return out;
}

// The buffer takes 254 UTF-16 units and the terminator. Limited is still needed after the
// conversion because one unit can become two bytes in a double-byte code page: 200 such characters
// give 400 bytes and are cut to 254.
std::string FieldText(HWND dialog, int id) {
    char16_t buffer[kCredentialLimit + 1] = {};
    GetDlgItemTextW(dialog, id, buffer, int(std::size(buffer)));
    return Limited(Narrow(buffer).c_str());
}

// Lives on AskNameAndPassword's stack, which works because the dialog is modal.
struct DialogState {
    std::string message;
    Credentials entries;
};

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* state = reinterpret_cast<DialogState*>(lParam);
        // The pointer is kept with the window because WM_COMMAND arrives without it.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        CentreIn(dialog, work);
        SendDlgItemMessageW(dialog, kWarningIcon, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_WARNING)), 0);
        SetDlgItemTextW(dialog, kMessageLine, Wide(state->message).c_str());
        SetDlgItemTextW(dialog, kNameField, Wide(state->entries.user).c_str());
        SetDlgItemTextW(dialog, kPasswordField, Wide(state->entries.password).c_str());
        return TRUE;
    }
    case WM_COMMAND: {
        auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        switch (LOWORD(wParam)) {
        case IDOK:
            state->entries.user = FieldText(dialog, kNameField);
            state->entries.password = FieldText(dialog, kPasswordField);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case 9:
            PostMessageW(dialog, WM_KEYDOWN, VK_F1, 0);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

} // namespace

// The local static is made on first use, and callers share the same mutable object.
Credentials& ProcessCredentials() {
    static Credentials credentials;
    return credentials;
}

void SetCredentials(const char* user, const char* password, const std::string& url) {
    Credentials& credentials = ProcessCredentials();
    credentials.user = Limited(user);
    credentials.password = Limited(password);
    credentials.origin = OriginOf(url);
}

bool AskNameAndPassword(HWND owner, const std::string& url) {
    Credentials& credentials = ProcessCredentials();
    const std::string origin = OriginOf(url);
    DialogState state;
    state.message = url;
    // The empty check keeps two URLs without an origin from matching each other; without a match
    // the dialog starts with blank fields.
    if (!origin.empty() && credentials.origin == origin) state.entries = credentials;
    HMODULE module = PlatformCurrentModule();
    INT_PTR answer = DialogBoxParamW(module, MAKEINTRESOURCEW(200), owner, PasswordDialogProc,
                                     reinterpret_cast<LPARAM>(&state));
    // Cancel gives 0 and a dialog that could not be created gives -1, so both leave the
    // process-wide record as it was.
    if (answer != 1) return false;
    credentials.user = state.entries.user;
    credentials.password = state.entries.password;
    credentials.origin = origin;
    return true;
}

} // namespace fetchel
