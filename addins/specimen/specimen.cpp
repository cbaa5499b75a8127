// Specimen: hands a form's document to the records-office client, which registers it and
// answers a registration identifier that goes back to the form.
#include "platform/com.h"
#include "platform/win32.h"
#include "platform/win32/exports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The texts the plug-in shows (fixed, Czech).
constexpr const char16_t* kWarningTitle = u"Chyba při odesilani dokumntu do spisovny";
// Used where the client itself refuses a login or a registration; the other title goes with
// failures found before the client is asked.
constexpr const char16_t* kClientErrorTitle = u"Nastala chyba při odesilani dokumntu do spisovny";
constexpr const char16_t* kNotInstalled = u"Spisová správa není korektně nainstalována.";
// An 8-bit text because snprintf puts the path into it; Connect widens the result before showing
// it.
constexpr const char* kLibraryNotLoaded = "Nepodařilo se načíst knihovnu %s";

// Buffer sizes of one call, the terminating zero included.
constexpr size_t kNameSize = 100;
// With the terminating zero these leave 99, 3 and 7 bytes for the three values. Narrow cuts longer
// ones without a message.
constexpr size_t kValueASize = 100;
constexpr size_t kValueBSize = 4;
constexpr size_t kValueCSize = 8;
constexpr size_t kFileNameSize = 260;
// The client gets a buffer of 28 bytes, but the form is given at most 24 characters.
constexpr size_t kIdentifierSize = 28;
constexpr size_t kIdentifierLength = 24;

// These numbers tie the template to the code: the dialog is opened by the first, and its fields
// are read by the other two.
constexpr int kLoginDialog = 102;
constexpr int kUserField = 1001;
constexpr int kPasswordField = 1002;

// The buttons must keep IDOK and IDCANCEL, the only commands that LoginDialogProc acts on.
const PLATFORM_DIALOG_ITEM kLoginItems[] = {
    {u"BUTTON", u"Přihlásit", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 157, 7, 50, 14},
    {u"BUTTON", u"Zrušit", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 157, 24, 50, 14},
    {u"STATIC", u"Jméno uživatele:", 0xFFFF, SS_LEFT, 0, 7, 7, 62, 11},
    {u"EDIT", u"", kUserField, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 72, 7, 70, 12},
    {u"STATIC", u"Heslo:", 0xFFFF, SS_LEFT, 0, 7, 24, 43, 11},
    {u"EDIT", u"", kPasswordField, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, 0, 72, 24,
     70, 12},
};
PLATFORM_DIALOG_RESOURCE(kLoginDialog,
                         (PLATFORM_DIALOG_TEMPLATE{
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 214, 46,
                             u"Přihlášení do spisovny", 8, u"MS Sans Serif", kLoginItems,
                             int(std::size(kLoginItems))}));
// Kept with the library, though no call shows it.
const PLATFORM_DIALOG_ITEM kSpareItems[] = {
    {u"BUTTON", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 129, 7, 50, 14},
    {u"BUTTON", u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 129, 24, 50, 14},
    {u"EDIT", u"", 100, WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL, 0, 7, 7, 115, 80},
};
PLATFORM_DIALOG_RESOURCE(101, (PLATFORM_DIALOG_TEMPLATE{
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 186,
                                  95, u"Dialog", 8, u"MS Sans Serif", kSpareItems,
                                  int(std::size(kSpareItems))}));

using LoginProc = int(WINAPI*)(const char* user, const char* password);
using RegisterProc = int(WINAPI*)(const char* valueA, const char* folder, const char* fileName,
                                  const char* valueB, const char* valueC, char* identifier);
using LogoutProc = int(WINAPI*)();
using LastErrorProc = const char*(WINAPI*)();

// The client library while a call holds it.
struct Client {
    // A null library means that no call is using the client. The entries below are valid only
    // while the library is loaded.
    HMODULE library = nullptr;
    LoginProc login = nullptr;
    RegisterProc registration = nullptr;
    LogoutProc logout = nullptr;
    LastErrorProc lastError = nullptr;
};
// Shared by all calls, so there is one connection at a time; Connect fills it and Unload clears
// it.
Client g_client;

// Does not log out: after a successful login the caller must call logout first, because the
// pointer is gone afterwards. Clearing the whole struct lets the next Connect begin.
void Unload() {
    if (g_client.library) FreeLibrary(g_client.library);
    g_client = {};
}

// UTF-16 to the 8-bit code page, cut to the buffer (whole characters only).
std::string Narrow(const char16_t* text, size_t bufferSize) {
    if (!text) return {};
    // The first call only measures. The length of -1 makes the count include the terminating zero,
    // which is trimmed off again below; 0 means the conversion failed and leads to an empty text.
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(std::char_traits<char>::length(out.c_str()));
    // Equal is already too long, as the zero needs a byte. The loop steps back from UTF-8
    // continuation bytes: with a buffer of 4, "abč" has 4 bytes, the cut moves from 3 to 2, and
    // "ab" is left.
    if (out.size() >= bufferSize) {
        size_t cut = bufferSize - 1;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}

// The length is passed explicitly, so no terminating zero is counted. An empty text gives n = 0
// and an empty result.
std::u16string Wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    if (n) MultiByteToWideChar(CP_ACP, 0, text.c_str(), int(text.size()), out.data(), n);
    return out;
}

void Warn(HWND owner, const std::u16string& text, const char16_t* title) {
    MessageBoxW(owner, text.c_str(), title, MB_OK | MB_ICONWARNING);
}

// Lives on Connect's stack while the dialog runs; the dialog procedure fills it through a pointer,
// and only on OK.
struct Login {
    std::string user;
    std::string password;
};

// Takes at most 99 characters and then at most 99 bytes, so accented letters of two bytes shorten
// what fits.
std::string FieldText(HWND dialog, int id) {
    char16_t buffer[kNameSize] = {};
    GetDlgItemTextW(dialog, id, buffer, int(kNameSize));
    return Narrow(buffer, kNameSize);
}

INT_PTR CALLBACK LoginDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // lParam is the Login that Connect passed to DialogBoxParamW. It is stored with the dialog
        // because later messages do not carry it.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    auto* login = reinterpret_cast<Login*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (LOWORD(wParam) == IDOK) {
        // The fields are read before the dialog is ended. The result 1 is what Connect takes as
        // confirmed.
        login->user = FieldText(dialog, kUserField);
        login->password = FieldText(dialog, kPasswordField);
        EndDialog(dialog, 1);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// The client library's folder from its registry value; false when it is not installed.
bool ClientFolder(std::u16string& folder) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\DEZOZ", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        // An empty key marks where the client belongs.
        char16_t keyClass[] = u"pokus";
        // A key created here has no value yet, so the query below fails and the client still
        // counts as not installed.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\DEZOZ", 0, keyClass,
                            REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return false;
    }
    char16_t value[kFileNameSize] = {};
    // One character is held back so that the zero-filled buffer stays terminated even if the
    // stored string is not. That leaves 259 characters; a longer value makes the query fail.
    DWORD size = sizeof value - sizeof(char16_t);
    DWORD type = 0;
    LONG result =
        RegQueryValueExW(key, u"dllpath", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    folder = value;
    return true;
}

// Connecting: the library, its entries, the login. False (with the library unloaded)
// when any step fails.
bool Connect(HWND owner) {
    // The login dialog and the warnings handle messages while they wait, so a second call can
    // arrive in the middle of the first. It is turned away without a message.
    if (g_client.library) return false; // another call holds the client
    std::u16string folder;
    if (!ClientFolder(folder)) {
        Warn(owner, kNotInstalled, kWarningTitle);
        return false;
    }
    // The value is joined as it stands, so it must end with a path separator.
    std::u16string path = folder + u"dis2epis.dll";
    g_client.library = LoadLibraryW(path.c_str());
    if (!g_client.library) {
        char text[600];
        // 519 bytes of path and some 33 of message fit into the 600 of text.
        std::string narrowPath = Narrow(path.c_str(), 520);
        std::snprintf(text, sizeof text, kLibraryNotLoaded, narrowPath.c_str());
        Warn(owner, Wide(text), kWarningTitle);
        return false;
    }
    g_client.login =
        reinterpret_cast<LoginProc>(GetProcAddress(g_client.library, "DIS2EPIS_Login"));
    g_client.registration =
        reinterpret_cast<RegisterProc>(GetProcAddress(g_client.library, "DIS2EPIS_Registrace"));
    g_client.logout =
        reinterpret_cast<LogoutProc>(GetProcAddress(g_client.library, "DIS2EPIS_Logout"));
    g_client.lastError =
        reinterpret_cast<LastErrorProc>(GetProcAddress(g_client.library, "DIS2EPIS_GetLastError"));
    // All four entries are required, and they are checked before the user is asked for a password.
    if (!g_client.login || !g_client.registration || !g_client.logout || !g_client.lastError) {
        Unload();
        return false;
    }
    Login login;
    HMODULE self = PlatformCurrentModule();
    // The template belongs to this library, hence its own module handle. Cancel gives 0 and a
    // dialog that cannot be shown gives -1; both end the attempt.
    if (DialogBoxParamW(self, MAKEINTRESOURCEW(kLoginDialog), owner, LoginDialogProc,
                        reinterpret_cast<LPARAM>(&login)) != 1) {
        Unload();
        return false;
    }
    if (g_client.login(login.user.c_str(), login.password.c_str()) != 0) {
        // The error text has to be fetched and copied before Unload, since it comes from the
        // library.
        const char* error = g_client.lastError();
        Warn(owner, Wide(error ? error : ""), kClientErrorTitle);
        Unload();
        return false;
    }
    // From here on the caller owes a logout and an Unload.
    return true;
}

// The file name the form gave, reduced to its last component ("tmp.fo" when none is left).
std::string TemporaryName(const char16_t* given) {
    // For example "C:\forms\a.fo" becomes "a.fo", while "forms/" leaves nothing and becomes
    // "tmp.fo". The names "." and ".." are replaced too, because they mean folders.
    if (!given) return "tmp.fo";
    std::string name = Narrow(given, kFileNameSize);
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "tmp.fo";
    return name;
}

// Writes the document as UTF-16 into a folder of this call inside the user's private
// temporary folder, registers it and removes both again. The identifier, or empty.
std::string Register(HWND owner, const char16_t* document, const char16_t* a, const char16_t* b,
                     const char16_t* c, const char16_t* fileName) {
    const std::string valueA = Narrow(a, kValueASize);
    const std::string valueB = Narrow(b, kValueBSize);
    const std::string valueC = Narrow(c, kValueCSize);
    const std::string name = TemporaryName(fileName);

    char16_t temp[kFileNameSize] = {};
    if (!GetTempPathW(kFileNameSize, temp)) return {};
    // The limit of 1040 bytes cannot cut the path: 259 UTF-16 units take at most 777 bytes in
    // UTF-8.
    std::string folder = Narrow(temp, 4 * kFileNameSize);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += "specimen-XXXXXX";
    // mkdtemp replaces the six X in place and creates the folder for this user alone. They must be
    // the last characters, so the slash is added afterwards.
    if (!mkdtemp(folder.data())) return {};
    folder += '/';
    const std::string path = folder + name;

    std::string identifier;
    // O_EXCL insists on creating the file, and 0600 keeps it to the user. If this fails, the
    // folder is still removed and the result is empty.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const char16_t* text = document ? document : u"";
        // Neither a terminating zero nor a byte order mark is written; a null document gives an
        // empty file.
        size_t bytes = std::char_traits<char16_t>::length(text) * sizeof(char16_t);
        const char* data = reinterpret_cast<const char*>(text);
        bool written = true;
        while (bytes) {
            // write may take fewer bytes than offered, so the loop goes on from where it stopped.
            // On failure nothing is registered, but the file is still deleted.
            ssize_t n = ::write(fd, data, bytes);
            if (n <= 0) {
                written = false;
                break;
            }
            data += n;
            bytes -= size_t(n);
        }
        ::close(fd);
        if (written) {
            char buffer[kIdentifierSize] = {};
            int result = -1;
            try {
                // The file is already closed, and it is deleted right after this call, so the
                // client must be done with it on return. An exception counts as a failure, so that
                // the clean-up and the logout still take place.
                result = g_client.registration(valueA.c_str(), folder.c_str(), name.c_str(),
                                               valueB.c_str(), valueC.c_str(), buffer);
            } catch (...) {
                result = -1;
            }
            buffer[kIdentifierSize - 1] = '\0';
            // Success without an identifier is treated as an error as well.
            if (result == 0 && buffer[0]) {
                identifier = buffer;
            } else {
                const char* error = g_client.lastError();
                Warn(owner, Wide(error ? error : ""), kClientErrorTitle);
            }
        }
        ::unlink(path.c_str());
    }
    ::rmdir(folder.c_str());
    return identifier;
}

// Runs Connect, Register, logout and Unload in that order. It returns 1 whatever happens, so the
// caller learns of success only from a non-null *result, a BSTR that it then has to free.
int WINAPI fnSpecimen(HWND owner, BSTR* result, const char16_t* document, const char16_t* a,
                      const char16_t* b, const char16_t* c, const char16_t* fileName) {
    if (result) *result = nullptr;
    if (!Connect(owner)) return 1;
    std::string identifier = Register(owner, document, a, b, c, fileName);
    if (!identifier.empty() && result) {
        std::u16string wide = Wide(identifier);
        // The client's buffer can hold 27 characters; anything after the 24th is dropped.
        if (wide.size() > kIdentifierLength) wide.resize(kIdentifierLength);
        *result = SysAllocString(wide.c_str());
    }
    // Also reached when registration failed, because the login has succeeded by then.
    g_client.logout();
    Unload();
    return 1;
}

} // namespace

// The exported name follows the 32-bit stdcall form, where the number is the size of the
// arguments: 7 x 4 = 28 bytes. It has to change if a parameter is added.
PLATFORM_EXPORT_ALIASES({"_fnSpecimen@28", 0, reinterpret_cast<void*>(&fnSpecimen)});
