// WinINet: the error of a failed transfer, the texts of the errors, and the Internet
// error dialog (server and proxy logins, certificate warnings).
#include "platform/inet/wininet_internal.h"
#include "platform/win32/lasterror.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>

#include <atomic>
#include <cstring>

namespace wininet_internal {

// Translates libcurl results into WinINet error codes, supplies an English text for such a code,
// and puts login or certificate questions to the user. InternetErrorDlg steers the dialogs: a
// hook, when one is set, answers in their place; otherwise the error and the request's last HTTP
// status choose between the certificate question, the login form and a plain return code. The
// answers go onto the request handle through InternetSetOptionA, so they take effect when the
// caller sends the request again.
DWORD ErrorFromCurl(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return ERROR_SUCCESS;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_TOO_MANY_REDIRECTS:
        return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_LOGIN_DENIED:
        return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    // The FTP refusals share one code, which tells the caller that the server's own reply holds
    // the details.
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_QUOTE_ERROR:
        return ERROR_INTERNET_EXTENDED_ERROR;
    default:
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

namespace {

// ---------------------------------------------------------------------------------------
// The Internet error dialog
// ---------------------------------------------------------------------------------------

std::atomic<InternetErrorDlgHook> g_errorDlgHook{nullptr};

// Qt widgets belong to the application's own thread, and the offscreen platform shows nothing a
// user could answer. qApp is tested first because it is null while no application object exists.
bool UserCanBeAsked() {
    return qApp && QThread::currentThread() == qApp->thread() &&
           QGuiApplication::platformName() != QLatin1String("offscreen");
}

// Runs a modal form and stores the answer on the request handle; proxy selects the proxy pair of
// options instead of the server pair. Nothing is sent from here: ERROR_INTERNET_FORCE_RETRY tells
// the caller to send the request again.
DWORD AskForCredentials(HWND, HINTERNET handle, bool proxy) {
    QDialog dialog;
    dialog.setWindowTitle(proxy ? QObject::tr("Proxy server login") : QObject::tr("Server login"));
    auto* layout = new QFormLayout(&dialog);
    auto* user = new QLineEdit(&dialog);
    auto* password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    layout->addRow(QObject::tr("User name:"), user);
    layout->addRow(QObject::tr("Password:"), password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return ERROR_CANCELLED;
    std::string u = user->text().toStdString();
    std::string p = password->text().toStdString();
    InternetSetOptionA(handle, proxy ? INTERNET_OPTION_PROXY_USERNAME : INTERNET_OPTION_USERNAME,
                       u.data(), DWORD(u.size()));
    InternetSetOptionA(handle, proxy ? INTERNET_OPTION_PROXY_PASSWORD : INTERNET_OPTION_PASSWORD,
                       p.data(), DWORD(p.size()));
    return ERROR_INTERNET_FORCE_RETRY;
}

// Expects one of the three codes IsCertificateError accepts. The text lookup then finds an entry
// and fills reason, and the last branch of the flag choice can stand for the name mismatch.
DWORD AskAboutCertificate(HINTERNET handle, DWORD error, DWORD flags) {
    char reason[256];
    InternetGetErrorMessageA(error, reason, sizeof reason);
    // No is the default button, so pressing Enter at once refuses the certificate.
    auto answer = QMessageBox::warning(
        nullptr, QObject::tr("Security warning"),
        QObject::tr("%1\n\nDo you want to continue with this certificate?").arg(reason),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return ERROR_CANCELLED;
    // Without this flag the user's consent is only reported, and the request's options stay
    // unchanged.
    if (flags & FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS) {
        // The present flags are read first and the new bit is added to them, so an earlier
        // acceptance is kept: with the unknown CA bit set, accepting an expired certificate leaves
        // both bits set.
        DWORD security = 0;
        DWORD size = sizeof security;
        InternetQueryOptionA(handle, INTERNET_OPTION_SECURITY_FLAGS, &security, &size);
        security |= error == ERROR_INTERNET_INVALID_CA ? SECURITY_FLAG_IGNORE_UNKNOWN_CA
                    : error == ERROR_INTERNET_SEC_CERT_DATE_INVALID
                        ? SECURITY_FLAG_IGNORE_CERT_DATE_INVALID
                        : SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
        InternetSetOptionA(handle, INTERNET_OPTION_SECURITY_FLAGS, &security, sizeof security);
    }
    return ERROR_SUCCESS;
}

bool IsCertificateError(DWORD error) {
    return error == ERROR_INTERNET_INVALID_CA || error == ERROR_INTERNET_SEC_CERT_DATE_INVALID ||
           error == ERROR_INTERNET_SEC_CERT_CN_INVALID;
}

} // namespace

} // namespace wininet_internal

using namespace wininet_internal;

// The order of the tests matters. The handle is checked before the hook runs, and certificate
// errors come before the login check because a send that failed in the handshake has no HTTP
// status to look at.
DWORD InternetErrorDlg(HWND owner, HINTERNET handle, DWORD error, DWORD flags, LPVOID*) {
    auto request = Find<Request>(handle, Kind::Request);
    if (!request) return ERROR_INVALID_HANDLE;
    // The hook comes before the test for a usable user interface, so it also answers under
    // FLAGS_ERROR_UI_FLAGS_NO_UI. The pointer is loaded once, so a change on another thread cannot
    // fall between test and call.
    if (InternetErrorDlgHook hook = g_errorDlgHook.load()) return hook(owner, handle, error, flags);
    const bool askable = UserCanBeAsked() && !(flags & FLAGS_ERROR_UI_FLAGS_NO_UI);
    if (IsCertificateError(error))
        return askable ? AskAboutCertificate(handle, error, flags) : ERROR_CANCELLED;
    // A 401 comes from the server, a 407 from a proxy. Both are completed transfers, which is why
    // the next test takes ERROR_SUCCESS as well as a wrong password.
    const bool challenged = request->sent && (request->status == 401 || request->status == 407);
    if (challenged && (error == ERROR_SUCCESS || error == ERROR_INTERNET_INCORRECT_PASSWORD))
        return askable ? AskForCredentials(owner, handle, request->status == 407) : ERROR_CANCELLED;
    if (error == ERROR_SUCCESS && (flags & FLAGS_ERROR_UI_FILTER_FOR_ERRORS)) return ERROR_SUCCESS;
    return ERROR_NOT_SUPPORTED;
}

// Returns the hook that was set before, so a caller can put it back; null brings the built-in
// dialogs back.
InternetErrorDlgHook SetInternetErrorDlgHook(InternetErrorDlgHook hook) {
    return g_errorDlgHook.exchange(hook);
}

// Returns the text's length without its ending zero, or 0 on failure. A code missing from the
// table also gives 0 but leaves the last error untouched.
DWORD InternetGetErrorMessageA(DWORD error, LPSTR buffer, DWORD size) {
    static const struct {
        DWORD code;
        const char* text;
    } kMessages[] = {
        {ERROR_INTERNET_OUT_OF_HANDLES, "No more Internet handles can be allocated"},
        {ERROR_INTERNET_TIMEOUT, "The operation timed out"},
        {ERROR_INTERNET_RESPONSE_TOO_LARGE,
         "The server's answer is larger than the transfer allows"},
        {ERROR_INTERNET_EXTENDED_ERROR, "The server returned extended information"},
        {ERROR_INTERNET_INTERNAL_ERROR, "An internal error occurred in the Internet functions"},
        {ERROR_INTERNET_INVALID_URL, "The URL is invalid"},
        {ERROR_INTERNET_UNRECOGNIZED_SCHEME, "The URL does not use a recognized protocol"},
        {ERROR_INTERNET_NAME_NOT_RESOLVED, "The server name or address could not be resolved"},
        {ERROR_INTERNET_INVALID_OPTION, "The option is invalid"},
        {ERROR_INTERNET_INCORRECT_PASSWORD, "The password is incorrect"},
        {ERROR_INTERNET_LOGIN_FAILURE, "The login attempt failed"},
        {ERROR_INTERNET_INCORRECT_HANDLE_TYPE, "The handle is of the wrong type"},
        {ERROR_INTERNET_INCORRECT_HANDLE_STATE, "The handle is in the wrong state"},
        {ERROR_INTERNET_CANNOT_CONNECT, "A connection with the server could not be established"},
        {ERROR_INTERNET_CONNECTION_ABORTED,
         "The connection with the server was terminated abnormally"},
        {ERROR_INTERNET_CONNECTION_RESET, "The connection with the server was reset"},
        {ERROR_INTERNET_FORCE_RETRY, "The request must be sent again"},
        {ERROR_INTERNET_SEC_CERT_DATE_INVALID, "The certificate has expired or is not yet valid"},
        {ERROR_INTERNET_SEC_CERT_CN_INVALID,
         "The certificate was issued for a different server name"},
        {ERROR_INTERNET_INVALID_CA,
         "The certificate was issued by an unknown or untrusted authority"},
        {ERROR_HTTP_HEADER_NOT_FOUND, "The requested header was not found"},
        {ERROR_HTTP_INVALID_SERVER_RESPONSE,
         "The server returned an invalid or unrecognized response"},
        {ERROR_HTTP_INVALID_HEADER, "The supplied header is invalid"},
        {ERROR_HTTP_REDIRECT_FAILED, "The redirection failed"},
        {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "An error occurred in the secure channel support"},
    };
    for (const auto& message : kMessages) {
        if (message.code == error) {
            size_t length = std::strlen(message.text);
            // The size has to cover the ending zero too: "The URL is invalid" has 18 characters,
            // so a size of 18 fails and 19 is enough.
            if (!buffer || size <= length) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            std::memcpy(buffer, message.text, length + 1);
            return DWORD(length);
        }
    }
    return 0;
}
