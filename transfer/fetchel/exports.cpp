// The download, upload and URL check exports, and the page import through the HTML
// import library.
#include "transfer/fetchel/fetchel.h"
#include "transfer/fetchel/webtransfer.h"

#include <cstring>
#include <string>

using namespace fetchel;

namespace {

// Implements the exported calls on two routes. loadURL and the saveURL family run a WebTransfer
// after setting the process-wide credentials, and a page download then goes through ImportPage,
// whose converter reports links back to LinkCallback for further downloads. checkURL and
// getHttpFileTime use WinINet directly: a Session, then an Exchange that sends a HEAD request,
// with at most one redirect followed by hand. Session must be declared before Exchange so that the
// inner handles are closed first. Success is 1 for the transfers and checkURL, but 0 for
// getHttpFileTime.
constexpr const char* kCheckHeaders = "Accept: text/*\r\nUser-Agent: Vrn_Download\r\n";
constexpr DWORD kExistingConnection = 0x20000000;
constexpr WORD kLinkNotification = 1083;

std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

// The transfer whose page the converter is working on.
WebTransfer* g_importing = nullptr;

// No transfer is passed in, so the target comes from g_importing. Only the low 16 bits of the code
// are compared, and the result is 0 whether or not the link was fetched.
int LinkCallback(LPARAM, int code, LPARAM, int, const char* link) {
    if (WORD(code) != kLinkNotification || !g_importing || !link || !*link) return 0;
    if (std::strpbrk(link, "?*;=")) return 0; // queries and scripts are not files
    g_importing->DownloadLinked(link);
    return 0;
}

using LinkCallbackProc = int (*)(LPARAM, int, LPARAM, int, const char*);
using ConvertProc = int(WINAPI*)(int, int, int, int, const char*, LinkCallbackProc, int);

// Converts the downloaded page and fetches the files it links to. False when the
// converter is missing.
bool ImportPage(WebTransfer& transfer) {
    HMODULE library = LoadLibraryW(u"Kx_xhtml.dll");
    if (!library) {
        MessageBoxA(nullptr, "HTML import library not found.", "Error",
                    MB_OK | MB_ICONERROR | MB_TOPMOST);
        return false;
    }
    // The decorated stdcall name encodes 28 bytes of arguments: the seven parameters of
    // ConvertProc at 4 bytes each in a 32-bit build. A changed parameter list would no longer fit
    // this name.
    auto convert = reinterpret_cast<ConvertProc>(GetProcAddress(library, "_xconvert@28"));
    if (convert) {
        // Set only around the call, since LinkCallback ignores links while it is null. The catch
        // below lets the reset and FreeLibrary run even after an exception.
        g_importing = &transfer;
        try {
            convert(0, 1025, 4, 2, transfer.ResultPath().c_str(), LinkCallback, 0);
        } catch (...) {
            // whatever the converter throws stays inside it
        }
        g_importing = nullptr;
    }
    FreeLibrary(library);
    // Tells only that the entry point was found; the converter's result and exceptions do not
    // change it.
    return convert != nullptr;
}

// Common body of the three saveURL exports; the two without error outputs pass null for them.
// errorText points to the caller's buffer pointer, and that buffer must hold kTextBufferSize
// bytes.
int Upload(HWND owner, const char* user, const char* password, const char* url,
           const char* localFile, int deleteAfter, UINT message, FetchelStatusCallback callback,
           int uploadId, int option, int* errorKind, int* errorCode, char** errorText) {
    if (errorKind) *errorKind = 0;
    if (errorCode) *errorCode = 0;
    if (errorText && *errorText) **errorText = '\0';
    WebTransfer transfer(owner, kUpload, Text(url), Text(localFile), deleteAfter != 0, message,
                         callback, 0, WORD(uploadId));
    // 0 or less keeps the transfer's own FTP setting, 1 turns passive mode on and 2 or more turns
    // it off.
    if (option > 0) transfer.SetFtpPassive(option == 1);
    SetCredentials(user, password, Text(url));
    transfer.Upload();
    transfer.PostCompletion();
    if (transfer.ErrorKindValue() != kNoError) {
        if (errorKind) *errorKind = transfer.ErrorKindValue();
        if (errorCode) *errorCode = int(transfer.ErrorCode());
        if (errorText && *errorText) {
            std::string text =
                transfer.ErrorText().empty() ? std::string(kUnspecificError) : transfer.ErrorText();
            // strncpy fills the rest of its range with zeros, so even a short text writes
            // kTextBufferSize - 1 bytes. The last byte is set separately because a longer text
            // would arrive unterminated.
            std::strncpy(*errorText, text.c_str(), kTextBufferSize - 1);
            (*errorText)[kTextBufferSize - 1] = '\0';
        }
    }
    return transfer.ErrorKindValue() == kNoError ? 1 : 0;
}

// The Location of a redirect answer, absolute, or empty.
std::string Location(HINTERNET request, const std::string& answeringUrl) {
    std::string location;
    return RedirectLocation(request, answeringUrl, location) ? location : std::string();
}

// 0 stands for a status that could not be read; both checks treat it as failure.
DWORD Status(HINTERNET request) {
    DWORD status = 0, length = sizeof status;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length,
                        nullptr))
        return 0;
    return status;
}

// One HTTP request of the checks: connection and request handles closed together.
struct Exchange {
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    ~Exchange() { Close(); }
    void Close() {
        // The request was opened from the connection, so it is closed first; the null reset lets
        // Open and the destructor call this again.
        if (request) InternetCloseHandle(request);
        if (connection) InternetCloseHandle(connection);
        request = connection = nullptr;
    }
    // Drops any earlier exchange before connecting. On failure the handles made so far stay in the
    // members until the next Close. True means the request was sent, not that the server answered
    // with success.
    bool Open(HINTERNET session, const UrlParts& target, const char* user, const char* password,
              const char* verb, DWORD flags, const char* headers) {
        Close();
        bool secure = target.scheme == INTERNET_SCHEME_HTTPS;
        connection = InternetConnectA(session, target.host.c_str(), target.port, user, password,
                                      INTERNET_SERVICE_HTTP, 0, 0);
        if (!connection) return false;
        request = HttpOpenRequestA(connection, verb, target.object.c_str(), nullptr, nullptr,
                                   nullptr, flags | (secure ? INTERNET_FLAG_SECURE : 0), 0);
        if (!request) return false;
        HttpAddRequestHeadersA(request, headers, DWORD(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW);
        return HttpSendRequestA(request, nullptr, 0, nullptr, 0);
    }
};

struct Session {
    HINTERNET handle;
    explicit Session(const char* agent)
        : handle(InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)) {}
    ~Session() {
        if (handle) InternetCloseHandle(handle);
    }
};

// The method of the request that follows a redirect of a HEAD request: 307 and 308
// keep it, the others turn it into GET.
const char* RedirectedVerb(DWORD status) {
    return status == 307 || status == 308 ? "HEAD" : "GET";
}

} // namespace

extern "C" {

// The mode decides how the end is reported: a plain download posts completion even after an error,
// while a page download posts it only when transfer and import both succeeded. A page transfer
// error gets a message box instead.
DLLEXPORT int WINAPI loadURL(HWND owner, const char* user, const char* password, const char* url,
                             const char* folder, int reload, UINT message, int plain,
                             FetchelStatusCallback callback, int downloadId) {
    const int mode = plain ? kPlainDownload : kPageDownload;
    // The id is cut to 16 bits: 65537 would arrive as 1.
    WebTransfer transfer(owner, mode, Text(url), Text(folder), false, message, callback,
                         WORD(downloadId), 0xFFFF);
    transfer.SetReload(reload != 0);
    SetCredentials(user, password, Text(url));
    bool imported = true;
    if (transfer.Download() && transfer.Transferred() && mode == kPageDownload)
        imported = ImportPage(transfer);
    const bool ok = transfer.ErrorKindValue() == kNoError && imported;
    if (ok || mode == kPlainDownload)
        transfer.PostCompletion();
    else if (transfer.ErrorKindValue() != kNoError)
        transfer.ShowErrorBox();
    return ok ? 1 : 0;
}

DLLEXPORT int WINAPI saveURL(HWND owner, const char* user, const char* password, const char* url,
                             const char* localFile, int deleteAfter, UINT message,
                             FetchelStatusCallback callback, int uploadId) {
    return Upload(owner, user, password, url, localFile, deleteAfter, message, callback, uploadId,
                  0, nullptr, nullptr, nullptr);
}

DLLEXPORT int WINAPI saveURL_Ex(HWND owner, const char* user, const char* password, const char* url,
                                const char* localFile, int deleteAfter, UINT message,
                                FetchelStatusCallback callback, int uploadId, int option) {
    return Upload(owner, user, password, url, localFile, deleteAfter, message, callback, uploadId,
                  option, nullptr, nullptr, nullptr);
}

DLLEXPORT int WINAPI saveURL_ExErr(HWND owner, const char* user, const char* password,
                                   const char* url, const char* localFile, int deleteAfter,
                                   UINT message, FetchelStatusCallback callback, int uploadId,
                                   int option, int* errorKind, int* errorCode, char** errorText) {
    return Upload(owner, user, password, url, localFile, deleteAfter, message, callback, uploadId,
                  option, errorKind, errorCode, errorText);
}

// Answers 1 when the URL can be reached, or with syntaxOnly when it merely parses and has a
// supported scheme. unsupported becomes 1 just for a foreign scheme, so a result of 0 with
// unsupported 0 means the check failed for another reason. A null url returns before unsupported
// is touched.
DLLEXPORT int WINAPI checkURL(const char* url, const char* user, const char* password,
                              int syntaxOnly, int* unsupported) {
    if (!url) return 0;
    if (unsupported) *unsupported = 0;
    Session session("CheckURL App");
    UrlParts target = SplitUrl(url);
    if (!target.ok) return 0;
    if (target.scheme != INTERNET_SCHEME_HTTP && target.scheme != INTERNET_SCHEME_HTTPS &&
        target.scheme != INTERNET_SCHEME_FTP) {
        if (unsupported) *unsupported = 1;
        return 0;
    }
    if (syntaxOnly) return 1;
    if (!session.handle) return 0;
    if (target.scheme == INTERNET_SCHEME_FTP) {
        HINTERNET connection = InternetConnectA(session.handle, target.host.c_str(), target.port,
                                                user, password, INTERNET_SERVICE_FTP, 0, 0);
        // Connecting includes the FTP logon, so host and credentials are tested but the path is
        // not.
        if (!connection) return 0;
        InternetCloseHandle(connection);
        return 1;
    }
    // Automatic redirects are off so that the code can see the new location and decide whether the
    // credentials go along.
    const DWORD flags = kExistingConnection | INTERNET_FLAG_NO_AUTO_REDIRECT;
    Exchange exchange;
    if (!exchange.Open(session.handle, target, user, password, "HEAD", flags, kCheckHeaders))
        return 0;
    DWORD status = Status(exchange.request);
    if (status == 401) {
        DWORD answer = InternetErrorDlg(
            nullptr, exchange.request, ERROR_INTERNET_INCORRECT_PASSWORD,
            FLAGS_ERROR_UI_FLAGS_GENERATE_DATA | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS, nullptr);
        // Force-retry means the new entries are attached to this request handle, so the same
        // handle is sent again instead of a new exchange.
        if (answer != ERROR_INTERNET_FORCE_RETRY) return 0;
        if (!HttpSendRequestA(exchange.request, nullptr, 0, nullptr, 0)) return 0;
        status = Status(exchange.request);
    }
    if (IsRedirect(status)) {
        // Must be read before Close, which ends the request holding the header.
        std::string location = Location(exchange.request, url);
        exchange.Close();
        if (location.empty()) return 0;
        UrlParts next = SplitUrl(location);
        if (!next.ok || next.scheme != INTERNET_SCHEME_HTTP) return 0;
        // Credentials go only to the origin they were given for.
        const bool sameOrigin = OriginOf(location) == OriginOf(url);
        if (!exchange.Open(session.handle, next, sameOrigin ? user : nullptr,
                           sameOrigin ? password : nullptr, RedirectedVerb(status), 0x20200000,
                           kCheckHeaders))
            return 0;
        status = Status(exchange.request);
    }
    // Redirects are followed once, so a second one, say 302, is below 400 and counts as reachable;
    // 404 does not.
    return status != 0 && status < 400 ? 1 : 0;
}

// After the null check the time is zeroed, so a later failure leaves its fields 0. No credentials
// are sent, so a page that answers 401 fails.
DLLEXPORT int WINAPI getHttpFileTime(const char* url, SYSTEMTIME* time) {
    if (!url || !time) return 1;
    std::memset(time, 0, sizeof *time);
    Session session("GetHttpFileTime App");
    UrlParts target = SplitUrl(url);
    if (!session.handle || !target.ok ||
        (target.scheme != INTERNET_SCHEME_HTTP && target.scheme != INTERNET_SCHEME_HTTPS))
        return 1;
    const char* header = "Last-Modified: Tue, 1 Jan 2000 00:00:00 GMT\r\n";
    const DWORD flags = kExistingConnection | INTERNET_FLAG_NO_AUTO_REDIRECT;
    Exchange exchange;
    if (!exchange.Open(session.handle, target, nullptr, nullptr, "HEAD", flags, header)) return 1;
    DWORD status = Status(exchange.request);
    if (IsRedirect(status)) {
        std::string location = Location(exchange.request, url);
        exchange.Close();
        UrlParts next = SplitUrl(location);
        if (location.empty() || !next.ok ||
            (next.scheme != INTERNET_SCHEME_HTTP && next.scheme != INTERNET_SCHEME_HTTPS))
            return 1;
        if (!exchange.Open(session.handle, next, nullptr, nullptr, RedirectedVerb(status),
                           0x20200000, header))
            return 1;
        status = Status(exchange.request);
    }
    if (status == 0 || status >= 400) return 1;
    SYSTEMTIME modified{};
    DWORD length = sizeof modified;
    if (!HttpQueryInfoA(exchange.request, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME,
                        &modified, &length, nullptr))
        return 1;
    *time = modified;
    return 0;
}

DLLEXPORT LRESULT WINAPI WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The notification-area icon's window: its three operations do nothing.
    switch (message) {
    case WM_CREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // Keeps the creator's pointer with the window; returning 0 lets creation go on, where -1
        // would stop it.
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          create ? reinterpret_cast<LONG_PTR>(create->lpCreateParams) : 0);
        return 0;
    }
    case WM_COMMAND:
        return 0;
    case WM_USER + 1: // the icon's callback message
        // lParam carries the mouse message; other mouse events go on to DefWindowProcW.
        if (lParam == WM_LBUTTONDOWN || lParam == WM_RBUTTONDOWN) return 0;
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // extern "C"
