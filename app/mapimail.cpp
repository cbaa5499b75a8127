// Mail through the user's mail client over Simple MAPI.
#include "mapimail.h"

#include "platform/mapi/mapi.h"
#include "registrykeys.h"
#include "uistrings.h"
#include "utilities.h"

#include <QByteArray>

#include <atomic>

namespace {

// -1 not tested yet, 0 no client, 1 a client that sends mail.
std::atomic<signed char> mapiAvailable{-1};

QString& MapiLibraryName() {
    static QString name = QStringLiteral("MAPI32.DLL");
    return name;
}

// The library's entry, null when the library lacks it.
LPMAPISENDMAIL SendEntry(HMODULE library) {
    return reinterpret_cast<LPMAPISENDMAIL>(GetProcAddress(library, "MAPISendMail"));
}

// Works in two steps: the unnamed value of the clients key gives the client's name, and the subkey
// of that name holds the library's path. An empty result at either step means that no client is
// registered.
QString RegisteredClientLibrary() {
    const QString clients = QStringLiteral("Software\\Clients\\Mail");
    TRegistryEx registry(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(clients)) return {};
    const QString client = registry.ReadString(QString());
    registry.CloseKey();
    // The second path is again a full one from the root, so the first key is closed before it is
    // opened.
    if (client.isEmpty() || !registry.OpenKeyReadOnly(clients + u'\\' + client)) return {};
    return registry.ReadString(QStringLiteral("DLLPath"));
}

QString ExpandEnvironment(const QString& text) {
    constexpr DWORD kMaxPath = 260;
    WCHAR expanded[kMaxPath] = {};
    const std::u16string source = text.toStdU16String();
    const DWORD size = ExpandEnvironmentStringsW(source.c_str(), expanded, kMaxPath);
    // The returned size counts the closing null and exceeds the buffer when the text did not fit.
    // 260 therefore still fits, while 261 would leave no usable text.
    if (size == 0 || size > kMaxPath) return {};
    return QString::fromUtf16(expanded);
}

// The library's texts are UTF-8; an empty text is passed as null.
LPSTR TextOrNull(QByteArray& text) {
    return text.isEmpty() ? nullptr : text.data();
}

} // namespace

void ShowSendError(HWND owner) {
    const std::u16string text = GetLangString(QStringLiteral("sSendError")).toStdU16String();
    const std::u16string caption = GetMsgTitle().toStdU16String();
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

bool IsMapiAvailable() {
    const signed char known = mapiAvailable.load();
    if (known != -1) return known == 1;
    // Recorded as "no client" before the test, so that each early return below leaves that answer;
    // only a library with the send entry turns it into 1.
    mapiAvailable = 0;
    const QString registered = RegisteredClientLibrary();
    if (registered.isEmpty()) return false;
    const QString path = ExpandEnvironment(registered);
    if (path.isEmpty()) return false;
    const std::u16string widePath = path.toStdU16String();
    if (HMODULE library =
            LoadLibraryExW(widePath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
        // Looking up the entry is the whole test: nothing is sent. The library can be freed at
        // once, because MapiSendMail loads its own by MapiLibraryName.
        if (SendEntry(library)) mapiAvailable = 1;
        FreeLibrary(library);
    }
    return mapiAvailable.load() == 1;
}

void SetMapiLibraryName(const QString& name) {
    MapiLibraryName() = name.isEmpty() ? QStringLiteral("MAPI32.DLL") : name;
}

void ResetMapiAvailability() {
    mapiAvailable = -1;
}

int MapiSendMail(HWND owner, const QString& subject, const QString& noteText, bool showErrors,
                 const QString& recipientAddress, const QString& recipientName,
                 const QString& senderAddress, const QString& senderName,
                 const QString& attachmentPath) {
    // The MAPI structures below hold bare pointers into these byte arrays, so the arrays must stay
    // alive and unchanged until the send call has returned.
    QByteArray subjectText = subject.toUtf8(), note = noteText.toUtf8();
    // A mailbox is named by its address when it has no name of its own.
    QByteArray toName = (recipientName.isEmpty() ? recipientAddress : recipientName).toUtf8();
    // An empty address still gives the text "SMTP:", so whether a recipient or originator is used
    // is decided below by the address itself, not by this text.
    QByteArray toAddress = (QStringLiteral("SMTP:") + recipientAddress).toUtf8();
    QByteArray fromName = (senderName.isEmpty() ? senderAddress : senderName).toUtf8();
    QByteArray fromAddress = (QStringLiteral("SMTP:") + senderAddress).toUtf8();
    QByteArray path = attachmentPath.toUtf8();

    MapiRecipDesc originator{0, MAPI_ORIG, TextOrNull(fromName), fromAddress.data(), 0, nullptr};
    MapiRecipDesc recipient{0, MAPI_TO, TextOrNull(toName), toAddress.data(), 0, nullptr};
    // A position of -1 tells MAPI that the attachment has no particular place in the note's text.
    // With no separate file name given, the client shows the one from the path.
    MapiFileDesc file{0, 0, static_cast<ULONG>(-1), TextOrNull(path), nullptr, nullptr};
    // Zeroed, so a part that is not linked below counts as absent: no originator, no recipients,
    // no files.
    MapiMessage message{};
    message.lpszSubject = TextOrNull(subjectText);
    message.lpszNoteText = TextOrNull(note);
    if (!senderAddress.isEmpty()) message.lpOriginator = &originator;
    if (!recipientAddress.isEmpty()) {
        message.nRecipCount = 1;
        message.lpRecips = &recipient;
    }
    if (!attachmentPath.isEmpty()) {
        message.nFileCount = 1;
        message.lpFiles = &file;
    }

    // Stays in place when the library does not load, which keeps that case apart from a library
    // that loads but lacks the entry.
    int result = kMapiLibraryMissing;
    const std::u16string libraryName = MapiLibraryName().toStdU16String();
    if (HMODULE library =
            LoadLibraryExW(libraryName.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
        // A library that cannot send is a failure, never the user's cancel.
        result = MAPI_E_FAILURE;
        // Session 0 together with MAPI_LOGON_UI leaves the logon to the library, which may ask the
        // user for it.
        if (LPMAPISENDMAIL send = SendEntry(library))
            result = static_cast<int>(send(0, reinterpret_cast<ULONG_PTR>(owner), &message,
                                           MAPI_LOGON_UI | MAPI_DIALOG, 0));
        FreeLibrary(library);
    }
    if (showErrors && result != SUCCESS_SUCCESS && result != MAPI_USER_ABORT) ShowSendError(owner);
    return result;
}
