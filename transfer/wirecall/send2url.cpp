// One POST over WinINet: proxy or the system's access, server and proxy credentials each
// offered once, the name headers on https, the certificate question, the answer as text.
#include "transfer/wirecall/wirecall.h"

#include "lang/strings/babelset.h"
#include "platform/inet.h"
#include "platform/win32/kernel.h"
#include "platform/win32/registry.h"
#include "platform/win32/text_format.h"
#include "platform/win32/user.h"

#include <string>
#include <vector>

// Babelset, linked directly.
extern "C" const WCHAR* WINAPI getString(HSTRINGSET set, const char* key);

namespace {

// The string set of the current call (one process-wide value, written by every call).
HSTRINGSET g_stringSet = nullptr;

constexpr DWORD kPiece = 10000;
// The room for one URL component, terminating zero included. A longer path or query makes
// InternetCrackUrlA fail, and the call then ends without a request.
constexpr DWORD kUrlPart = 1000;
constexpr DWORD kDefaultAnswerBound = 16u << 20;
constexpr DWORD kMinimumAnswerBound = 64u << 10;
// Matches the three certificate errors for which Run asks the user; an error outside that set ends
// the call without a question.
constexpr DWORD kIgnoreCertificateErrors = SECURITY_FLAG_IGNORE_UNKNOWN_CA |
                                           SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                                           SECURITY_FLAG_IGNORE_CERT_CN_INVALID;

// Reads the process-wide set, so send2URL must have stored it first. A key without a text gives an
// empty string.
std::u16string Text(const char* key) {
    const WCHAR* text = getString(g_stringSet, key);
    return text ? std::u16string(text) : std::u16string();
}

std::u16string Utf16(const char* bytes, size_t length, UINT codePage) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty input is answered here.
    // Otherwise the first call measures and the second converts.
    if (!length) return {};
    int n = MultiByteToWideChar(codePage, 0, bytes, int(length), nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    MultiByteToWideChar(codePage, 0, bytes, int(length), out.data(), n);
    return out;
}

// The limit for an answer in bytes. A missing key, a missing value or one that is not a DWORD
// leaves the default of 16777216; a value below the minimum is raised, so 1000 becomes 65536. It
// is read again for each answer, so a change takes effect without a restart.
DWORD AnswerBound() {
    DWORD bound = kDefaultAnswerBound;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Velmaris\\Wirecall", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        DWORD value = 0, size = sizeof value, type = 0;
        if (RegQueryValueExW(key, u"MaxAnswerBytes", nullptr, &type,
                             reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
            type == REG_DWORD)
            bound = value < kMinimumAnswerBound ? kMinimumAnswerBound : value;
        RegCloseKey(key);
    }
    return bound;
}

// The message of an error code: the WinINet layer's table for its range, else the
// system's.
std::u16string ErrorMessage(DWORD code) {
    if (code >= INTERNET_ERROR_BASE && code <= 12171) {
        char buffer[1024];
        DWORD n = InternetGetErrorMessageA(code, buffer, sizeof buffer);
        return Utf16(buffer, n, CP_ACP);
    }
    WCHAR buffer[1024];
    // Inserts are ignored because no arguments are passed for placeholders such as %1. An unknown
    // code returns length 0 and so an empty message.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buffer, 1024, nullptr);
    return std::u16string(buffer, n);
}

// Stores the pair on the request handle, where WinINet picks it up at the next send; nothing is
// sent here.
void SetCredentials(HINTERNET request, const std::string& user, const std::string& password,
                    bool forProxy) {
    InternetSetOptionA(request,
                       forProxy ? INTERNET_OPTION_PROXY_USERNAME : INTERNET_OPTION_USERNAME,
                       const_cast<char*>(user.c_str()), DWORD(user.size()));
    InternetSetOptionA(request,
                       forProxy ? INTERNET_OPTION_PROXY_PASSWORD : INTERNET_OPTION_PASSWORD,
                       const_cast<char*>(password.c_str()), DWORD(password.size()));
}

// One call's state: the progress callback with its context, and the answer text. Run does the
// whole exchange and leaves in answer either the server's text or the description of the failure,
// so the caller reads it whatever the result.
class Exchange {
public:
    Exchange(DWORD_PTR context, WirecallProgress progress)
        : context_(context), progress_(progress) {}

    void Report(const std::string& text) const {
        if (progress_) progress_(context_, text.c_str(), 0);
    }

    DWORD Run(HWND owner, const std::string& url, const std::string& user,
              const std::string& password, const std::string& proxy, const std::string& proxyUser,
              const std::string& proxyPassword, const void* data, DWORD dataLength,
              const std::string& extraHeaders);

    std::u16string answer;

private:
    bool ReadBody(HINTERNET request);

    DWORD_PTR context_;
    WirecallProgress progress_;
};

// Collects the raw bytes first and decodes them in one go, because a UTF-8 character may be split
// between two pieces. Returns false, with a message in answer, when the limit is exceeded.
bool Exchange::ReadBody(HINTERNET request) {
    DWORD bound = AnswerBound();
    std::string body;
    std::vector<char> piece(kPiece);
    DWORD read = 0;
    while (InternetReadFile(request, piece.data(), kPiece, &read) && read) {
        body.append(piece.data(), read);
        // Stops at the first piece that crosses the limit, so the memory held stays within one
        // piece of it however long the answer is.
        if (body.size() > bound) break;
    }
    std::u16string text = body.size() > bound ? u"" : Utf16(body.data(), body.size(), CP_UTF8);
    // The limit also applies to the decoded text, where an ASCII byte takes two: under the default
    // of 16777216, a body of 9000000 bytes passes the first test but needs 18000000 as UTF-16 and
    // is refused.
    if (body.size() > bound || text.size() * sizeof(WCHAR) > bound) {
        std::string message = "The answer of the server is larger than the " +
                              std::to_string(bound) + " bytes allowed.";
        answer = Utf16(message.data(), message.size(), CP_ACP);
        return false;
    }
    answer += text;
    return true;
}

// Splits the URL, opens session, connection and request, then sends until there is an answer or a
// reason to stop. A URL that cannot be used leaves the request null, which skips the loop but
// still passes through the common error text and the closing of handles.
DWORD Exchange::Run(HWND owner, const std::string& url, const std::string& user,
                    const std::string& password, const std::string& proxy,
                    const std::string& proxyUser, const std::string& proxyPassword,
                    const void* data, DWORD dataLength, const std::string& extraHeaders) {
    Report(url);
    Report("H_Prepare_Request");
    Report("H_Crack_URL");
    std::vector<char> scheme(kUrlPart), host(kUrlPart), urlUser(kUrlPart), urlPassword(kUrlPart),
        path(kUrlPart), extra(kUrlPart);
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszScheme = scheme.data();
    parts.dwSchemeLength = kUrlPart;
    parts.lpszHostName = host.data();
    parts.dwHostNameLength = kUrlPart;
    parts.lpszUserName = urlUser.data();
    parts.dwUserNameLength = kUrlPart;
    parts.lpszPassword = urlPassword.data();
    parts.dwPasswordLength = kUrlPart;
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = kUrlPart;
    parts.lpszExtraInfo = extra.data();
    parts.dwExtraInfoLength = kUrlPart;
    bool cracked = InternetCrackUrlA(url.c_str(), 0, 0, &parts);
    // Read at once, since the progress callbacks and the WinINet calls that follow may replace the
    // thread's last error.
    DWORD crackError = cracked ? 0 : GetLastError();

    HINTERNET session;
    if (!proxy.empty()) {
        Report("H_SendToProxy");
        session = InternetOpenA("VrnXML", INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), nullptr, 0);
    } else {
        Report("H_SendToURL");
        session = InternetOpenA("VrnXML", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    }
    Report("H_Connecting");

    bool secure = cracked && parts.nScheme == INTERNET_SCHEME_HTTPS;
    HINTERNET connection = nullptr, request = nullptr;
    DWORD lastError = 0;
    if (!cracked || (parts.nScheme != INTERNET_SCHEME_HTTP && !secure)) {
        Report("H_Invalid_Protocol");
        // A URL that was split but has another scheme, such as ftp, gets the unrecognised scheme
        // error; one that could not be split keeps its own error, unless that was 0, which would
        // look like success.
        lastError = cracked || !crackError ? ERROR_INTERNET_UNRECOGNIZED_SCHEME : crackError;
    } else {
        Report(secure ? "H_Using_HTTPS_Port" : "H_Using_HTTP_Port");
        INTERNET_PORT port = parts.nPort ? parts.nPort
                             : secure    ? INTERNET_PORT(INTERNET_DEFAULT_HTTPS_PORT)
                                         : INTERNET_PORT(INTERNET_DEFAULT_HTTP_PORT);
        connection =
            InternetConnectA(session, host.data(), port, "", "", INTERNET_SERVICE_HTTP, 0, 0);
        // The path and the part from the question mark on were split apart and are joined again:
        // /post and ?a=1 give /post?a=1.
        std::string object = std::string(path.data()) + extra.data();
        DWORD flags = INTERNET_FLAG_KEEP_CONNECTION | (secure ? INTERNET_FLAG_SECURE : 0);
        request = HttpOpenRequestA(connection, "POST", object.c_str(), nullptr, nullptr, nullptr,
                                   flags, 0);
        constexpr DWORD kAddReplace = HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE;
        if (secure) {
            std::string name = "MyName: " + user;
            // A length of -1 lets WinINet measure the terminated string; the flags replace a
            // header of the same name or add it when there is none.
            HttpAddRequestHeadersA(request, name.c_str(), DWORD(-1), kAddReplace);
            Report(name);
            std::string secret = "MyPassword: " + password;
            HttpAddRequestHeadersA(request, secret.c_str(), DWORD(-1), kAddReplace);
            // Only the label goes to the callback; the value is left out.
            Report("MyPassword: ");
        }
        if (!extraHeaders.empty()) {
            HttpAddRequestHeadersA(request, extraHeaders.c_str(), DWORD(-1), kAddReplace);
            Report(extraHeaders);
        }
    }

    DWORD status = 0;
    bool serverOffered = false, proxyOffered = false, answered = false;
    // A new round sends the same request handle and the same data again, either with credentials
    // just set or with certificate errors ignored after a Yes.
    while (request) {
        Report("H_Sending_Request");
        if (HttpSendRequestA(request, nullptr, 0, const_cast<void*>(data), dataLength)) {
            // Clears the certificate error of an earlier round; otherwise a 200 after the user's
            // Yes would still return that error.
            lastError = 0;
            DWORD size = sizeof status;
            status = 0;
            HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                           nullptr);
            if (status == 200) {
                Report("H_HTTP_Stat_200");
                Report("H_Downloading_Response");
                if (!ReadBody(request)) lastError = kWirecallAnswerTooLarge;
                // Set even when the answer was too large: ReadBody has already written its
                // message, and the block after the loop must not append a second one.
                answered = true;
                break;
            }
            // Each kind of credentials is offered once; a second challenge ends the call.
            if ((status == 407 && !proxyOffered) || (status == 401 && !serverOffered)) {
                // Proxy and server are tracked separately, so a 407 followed by a 401 can still
                // succeed on the third send.
                bool forProxy = status == 407;
                Report(forProxy ? "H_Proxy_Auth" : "H_HTTPS_Auth");
                SetCredentials(request, forProxy ? proxyUser : user,
                               forProxy ? proxyPassword : password, forProxy);
                (forProxy ? proxyOffered : serverOffered) = true;
                continue;
            }
            Report("H_None_Acceptable");
            DWORD textSize = 0;
            std::string reason;
            // The first query only asks for the size. The second writes the text and sets textSize
            // to its length without the terminating zero, to which the string is then cut.
            HttpQueryInfoA(request, HTTP_QUERY_STATUS_TEXT, nullptr, &textSize, nullptr);
            if (textSize) {
                reason.resize(textSize + 1);
                if (HttpQueryInfoA(request, HTTP_QUERY_STATUS_TEXT, reason.data(), &textSize,
                                   nullptr))
                    reason.resize(textSize);
                else
                    reason.clear();
            }
            // A 404 gives the text of LHCS_RetCode followed by 404, a line break and the server's
            // reason, if it sent one.
            std::string line = std::to_string(status);
            if (!reason.empty()) line += "\n" + reason;
            answer += Text("LHCS_RetCode") + Utf16(line.data(), line.size(), CP_ACP);
            break;
        }
        // Must come before the Report below, whose callback could change the last error.
        lastError = GetLastError();
        if (lastError != ERROR_INTERNET_INVALID_CA &&
            lastError != ERROR_INTERNET_SEC_CERT_DATE_INVALID &&
            lastError != ERROR_INTERNET_SEC_CERT_CN_INVALID)
            break;
        Report("H_Cert_Expected");
        std::u16string caption = Text("LHCS_DataSendErrorCATitle");
        std::u16string question = Text("LHCS_DataSendErrorCA");
        // With any other reply lastError keeps the certificate error, which becomes both the
        // result and the message in the answer.
        if (MessageBoxW(owner, question.c_str(), caption.c_str(), MB_YESNO) != IDYES) break;
        // One Yes covers all three kinds of error for this request, so a certificate that is both
        // expired and self-signed need not raise a second question.
        DWORD ignore = kIgnoreCertificateErrors;
        InternetSetOptionA(request, INTERNET_OPTION_SECURITY_FLAGS, &ignore, sizeof ignore);
    }

    // A refused status such as 404 arrives with lastError 0, because the transfer itself worked;
    // E_FAIL keeps it from looking like success. A transport error is returned as it is, with its
    // message appended.
    DWORD result = lastError;
    if (!answered || status != 200) {
        Report("H_Status_Not_OK");
        if (lastError != 0)
            answer += ErrorMessage(lastError);
        else
            result = DWORD(E_FAIL);
    }
    Report("H_Closing_Connection");
    // Closed from the innermost handle outwards, since the request belongs to the connection and
    // the connection to the session. The first two are null when the URL was refused.
    if (request) InternetCloseHandle(request);
    if (connection) InternetCloseHandle(connection);
    if (session) InternetCloseHandle(session);
    return result;
}

} // namespace

extern "C" DLLEXPORT DWORD WINAPI send2URL(HWND owner, void* stringSet, DWORD_PTR context,
                                           WirecallProgress progress, const char* url,
                                           const char* user, const char* password,
                                           const char* proxy, const char* proxyUser,
                                           const char* proxyPassword, const void* data,
                                           DWORD dataLength, BSTR* answer,
                                           const char* extraHeaders) {
    // Stored before Run, which looks up its texts through it.
    g_stringSet = stringSet;
    // Turns a null argument into an empty string, so optional arguments can be left null; an empty
    // proxy then selects the system's access.
    auto copy = [](const char* text) { return std::string(text ? text : ""); };
    Exchange exchange(context, progress);
    DWORD result =
        exchange.Run(owner, copy(url), copy(user), copy(password), copy(proxy), copy(proxyUser),
                     copy(proxyPassword), data, data ? dataLength : 0, copy(extraHeaders));
    // Allocated on failure too, as it then carries the error text. The caller owns the string and
    // releases it with SysFreeString.
    if (answer) *answer = SysAllocStringLen(exchange.answer.data(), UINT(exchange.answer.size()));
    return result;
}
