#include "platform/inet/wininet.h"

#include "platform/win32/kernel.h"
#include "platform/win32/lasterror.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// Handle table
// ---------------------------------------------------------------------------------------

enum class Kind { Session, Connection, Request, FtpFile };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    DWORD_PTR context = 0;
};

struct Timeouts {
    DWORD connect = 60000;
    DWORD send = 30000;
    DWORD receive = 30000;
};

std::mutex g_defaultsLock;
Timeouts g_defaults;

struct Session : Object {
    Session() : Object(Kind::Session) {}
    std::string agent;
    DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;
    std::string proxy;
    std::string bypass;
    Timeouts timeouts;
};

struct Connection : Object {
    Connection() : Object(Kind::Connection) {}
    std::shared_ptr<Session> session;
    std::string host;
    INTERNET_PORT port = 0;
    std::string user;
    std::string password;
    std::string proxyUser;
    std::string proxyPassword;
    DWORD service = INTERNET_SERVICE_HTTP;
    DWORD flags = 0;
    std::string ftpDirectory = "/";
};

// The certificate problems a TLS handshake met, as security-flag bits.
struct CertCheck {
    DWORD problems = 0;
    std::string fingerprint;
};

struct Request : Object {
    Request() : Object(Kind::Request) {}
    std::shared_ptr<Connection> connection;
    std::string verb;
    std::string object;
    DWORD flags = 0;
    std::vector<std::string> headers; // "Name: value"
    std::string user;
    std::string password;
    bool userSet = false;
    bool passwordSet = false;
    // Security flags and the certificate and host they were granted for.
    DWORD securityFlags = 0;
    std::string acceptedFingerprint;
    std::string acceptedHost;
    // The last handshake's certificate check.
    CertCheck lastCheck;
    // The response.
    bool sent = false;
    long status = 0;
    std::string statusText;
    std::vector<std::string> responseHeaders;
    std::string body;
    size_t readPosition = 0;
};

struct FtpFile : Object {
    FtpFile() : Object(Kind::FtpFile) {}
    ~FtpFile() override { Finish(); }
    std::shared_ptr<Connection> connection;
    bool writing = false;
    // Reading: the fetched file.
    std::string body;
    size_t readPosition = 0;
    // Writing: the upload runs on its own thread, fed by InternetWriteFile.
    std::thread worker;
    std::mutex lock;
    std::condition_variable changed;
    std::string pending;
    bool endOfData = false;
    bool started = false;
    bool done = false;
    DWORD error = 0;

    // Ends the upload (all data given) and answers its error (0 on success).
    DWORD Finish() {
        if (!worker.joinable()) return error;
        {
            std::lock_guard<std::mutex> guard(lock);
            endOfData = true;
        }
        changed.notify_all();
        worker.join();
        return error;
    }
};

std::mutex g_handlesLock;
std::unordered_map<uintptr_t, std::shared_ptr<Object>> g_handles;
uintptr_t g_nextHandle = 0x10000;

HINTERNET AddHandle(std::shared_ptr<Object> object) {
    std::lock_guard<std::mutex> guard(g_handlesLock);
    uintptr_t id = g_nextHandle;
    g_nextHandle += 4;
    g_handles.emplace(id, std::move(object));
    return reinterpret_cast<HINTERNET>(id);
}

template <typename T> std::shared_ptr<T> Find(HINTERNET handle, Kind kind) {
    std::shared_ptr<Object> object;
    {
        std::lock_guard<std::mutex> guard(g_handlesLock);
        auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
        if (it != g_handles.end()) object = it->second;
    }
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (object->kind != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}

std::shared_ptr<Object> FindAny(HINTERNET handle) {
    std::lock_guard<std::mutex> guard(g_handlesLock);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    return it == g_handles.end() ? nullptr : it->second;
}

std::string Text(LPCSTR text) {
    return text ? std::string(text) : std::string();
}

// ---------------------------------------------------------------------------------------
// curl
// ---------------------------------------------------------------------------------------

void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// Ends a transfer that has been silent (nothing sent, nothing received) for longer than
// the receive time-out.
struct SilenceWatch {
    DWORD timeout = 0; // milliseconds; 0: no limit
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    curl_off_t received = 0;
    curl_off_t sent = 0;
    bool expired = false;
};

int WatchSilence(void* argument, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* watch = static_cast<SilenceWatch*>(argument);
    auto now = std::chrono::steady_clock::now();
    if (received != watch->received || sent != watch->sent) {
        watch->received = received;
        watch->sent = sent;
        watch->last = now;
        return 0;
    }
    if (watch->timeout && now - watch->last > std::chrono::milliseconds(watch->timeout)) {
        watch->expired = true;
        return 1;
    }
    return 0;
}

DWORD ErrorFromCurl(CURLcode code);

struct Easy {
    Easy() {
        InitCurl();
        handle = curl_easy_init();
    }
    // Runs the transfer: 0, or the WinINet error of its failure.
    DWORD Perform() {
        watch.last = std::chrono::steady_clock::now();
        result = curl_easy_perform(handle);
        if (result == CURLE_ABORTED_BY_CALLBACK && watch.expired) return ERROR_INTERNET_TIMEOUT;
        return ErrorFromCurl(result);
    }
    SilenceWatch watch;
    CURLcode result = CURLE_OK;
    ~Easy() {
        if (list) curl_slist_free_all(list);
        if (handle) curl_easy_cleanup(handle);
    }
    void Header(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
    CURL* handle = nullptr;
    curl_slist* list = nullptr;
};

// Bytes of a path that go into a URL as they stand; the rest is escaped. "%" stays, so
// that a path that is already escaped passes unchanged.
std::string EscapePath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string HostForUrl(const std::string& host) {
    if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
    return host;
}

void ApplySession(Easy& easy, const Session& session, const Connection& connection) {
    CURL* c = easy.handle;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, session.agent.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(session.timeouts.connect));
    // A transfer that stays silent for the receive time-out fails.
    easy.watch.timeout = session.timeouts.receive;
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, WatchSilence);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &easy.watch);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    switch (session.access) {
    case INTERNET_OPEN_TYPE_DIRECT:
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        break;
    case INTERNET_OPEN_TYPE_PROXY:
        curl_easy_setopt(c, CURLOPT_PROXY, session.proxy.c_str());
        if (!session.bypass.empty()) curl_easy_setopt(c, CURLOPT_NOPROXY, session.bypass.c_str());
        break;
    default: // the system's settings: curl reads http_proxy, https_proxy and no_proxy
        break;
    }
    if (!connection.proxyUser.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, connection.proxyUser.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, connection.proxyPassword.c_str());
    }
}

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

// ---------------------------------------------------------------------------------------
// Certificates: the chain is verified here, so that each problem maps onto its WinINet
// error and an accepted problem is accepted for one certificate on one host only.
// ---------------------------------------------------------------------------------------

thread_local DWORD* t_chainProblems = nullptr;

int RecordChainProblem(int ok, X509_STORE_CTX* store) {
    if (!ok && t_chainProblems) {
        int error = X509_STORE_CTX_get_error(store);
        if (error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID)
            *t_chainProblems |= SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
        else
            *t_chainProblems |= SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    }
    return 1; // go on, so that every problem of the chain is seen
}

std::string Fingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || !X509_digest(certificate, EVP_sha256(), digest, &length)) return {};
    return std::string(reinterpret_cast<char*>(digest), length);
}

// The problems the user accepted for the certificate just seen on this host.
DWORD AcceptedProblems(const Request& request, const std::string& host) {
    if (!request.acceptedFingerprint.empty() &&
        request.acceptedFingerprint == request.lastCheck.fingerprint &&
        request.acceptedHost == host)
        return request.securityFlags;
    return 0;
}

int VerifyChain(X509_STORE_CTX* store, void* argument) {
    Request* request = static_cast<Request*>(argument);
    DWORD problems = 0;
    t_chainProblems = &problems;
    X509_STORE_CTX_set_verify_cb(store, RecordChainProblem);
    int verified = X509_verify_cert(store);
    t_chainProblems = nullptr;
    if (verified <= 0 && problems == 0) problems |= SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    const std::string& host = request->connection->host;
    bool hostMatches = leaf && (X509_check_host(leaf, host.c_str(), host.size(), 0, nullptr) == 1 ||
                                X509_check_ip_asc(leaf, host.c_str(), 0) == 1);
    if (!hostMatches) problems |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    request->lastCheck.fingerprint = Fingerprint(leaf);
    // What is left once the accepted problems are set aside decides the error.
    request->lastCheck.problems = problems & ~AcceptedProblems(*request, host);
    if (request->lastCheck.problems == 0) {
        // Accepted (or sound): the handshake's verify result, which curl reads, is OK.
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
}

CURLcode PrepareTls(CURL*, void* context, void* argument) {
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(context), VerifyChain, argument);
    return CURLE_OK;
}

DWORD CertificateError(DWORD problems) {
    if (problems & SECURITY_FLAG_IGNORE_UNKNOWN_CA) return ERROR_INTERNET_INVALID_CA;
    if (problems & SECURITY_FLAG_IGNORE_CERT_DATE_INVALID)
        return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    return ERROR_INTERNET_SEC_CERT_CN_INVALID;
}

// ---------------------------------------------------------------------------------------
// HTTP
// ---------------------------------------------------------------------------------------

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* target) {
    Request* request = static_cast<Request*>(target);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a redirect or "100 Continue"): a new response.
        request->responseHeaders.clear();
        size_t first = line.find(' ');
        size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        request->statusText = second == std::string::npos ? "" : line.substr(second + 1);
        request->responseHeaders.push_back(line);
    } else if (!line.empty()) {
        request->responseHeaders.push_back(line);
    }
    return size * count;
}

bool HeaderNameIs(const std::string& line, const std::string& name) {
    return line.size() > name.size() && line[name.size()] == ':' &&
           strncasecmp(line.c_str(), name.c_str(), name.size()) == 0;
}

std::string HeaderName(const std::string& line) {
    size_t colon = line.find(':');
    return colon == std::string::npos ? line : line.substr(0, colon);
}

// The value of a response header, or false when it is missing.
bool ResponseHeader(const Request& request, const std::string& name, std::string& value) {
    for (const auto& line : request.responseHeaders) {
        if (HeaderNameIs(line, name)) {
            size_t start = name.size() + 1;
            while (start < line.size() && line[start] == ' ')
                ++start;
            value = line.substr(start);
            return true;
        }
    }
    return false;
}

BOOL PerformHttp(Request& request, const std::string& extraHeaders, const void* body,
                 size_t bodyLength) {
    Connection& connection = *request.connection;
    const Session& session = *connection.session;
    const bool secure = request.flags & INTERNET_FLAG_SECURE;
    INTERNET_PORT port = connection.port
                             ? connection.port
                             : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    std::string object =
        request.object.empty() || request.object[0] != '/' ? "/" + request.object : request.object;
    std::string url = std::string(secure ? "https://" : "http://") + HostForUrl(connection.host) +
                      ":" + std::to_string(port) + EscapePath(object);

    request.sent = false;
    request.status = 0;
    request.statusText.clear();
    request.responseHeaders.clear();
    request.body.clear();
    request.readPosition = 0;
    request.lastCheck = {};

    Easy easy;
    if (!easy.handle) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return FALSE;
    }
    CURL* c = easy.handle;
    ApplySession(easy, session, connection);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &request.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &request);

    std::vector<std::string> lines = request.headers;
    for (size_t start = 0; start < extraHeaders.size();) {
        size_t end = extraHeaders.find("\r\n", start);
        if (end == std::string::npos) end = extraHeaders.size();
        if (end > start) lines.push_back(extraHeaders.substr(start, end - start));
        start = end + 2;
    }
    bool hasContentType = false;
    for (const auto& line : lines) {
        easy.Header(line);
        hasContentType = hasContentType || HeaderNameIs(line, "Content-Type");
    }
    easy.Header("Expect:");

    const std::string verb = request.verb.empty() ? "GET" : request.verb;
    if (verb == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (verb == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        if (verb != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, verb.c_str());
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodyLength));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body ? body : "");
        if (!hasContentType) // the body goes as it is, with no type of curl's choosing
            easy.Header("Content-Type:");
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, easy.list);

    const std::string& user = request.userSet ? request.user : connection.user;
    const std::string& password = request.passwordSet ? request.password : connection.password;
    if (!user.empty()) {
        // Sent only when the server asks for them.
        curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
    }
    if (!(request.flags & INTERNET_FLAG_NO_AUTO_REDIRECT)) {
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
        // A secure request never continues over plain HTTP.
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    }
    if (secure) {
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L); // checked in VerifyChain
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, PrepareTls);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &request);
        // A fresh handshake for every send, so that the check sees the certificate.
        curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }

    DWORD error = easy.Perform();
    if (error) {
        if (secure && request.lastCheck.problems &&
            (easy.result == CURLE_PEER_FAILED_VERIFICATION ||
             easy.result == CURLE_SSL_CONNECT_ERROR))
            error = CertificateError(request.lastCheck.problems);
        SetLastError(error);
        return FALSE;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &request.status);
    request.sent = true;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

bool CopyText(const std::string& text, LPVOID buffer, LPDWORD length) {
    if (!buffer || *length < text.size() + 1) {
        *length = DWORD(text.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = DWORD(text.size());
    return true;
}

bool CopyNumber(DWORD value, LPVOID buffer, LPDWORD length) {
    if (!buffer || *length < sizeof(DWORD)) {
        *length = sizeof(DWORD);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(buffer, &value, sizeof value);
    *length = sizeof(DWORD);
    return true;
}

// ---------------------------------------------------------------------------------------
// FTP
// ---------------------------------------------------------------------------------------

// The absolute remote path of a name, seen from the connection's current folder.
std::string FtpPath(const Connection& connection, const std::string& name) {
    std::string path = !name.empty() && name[0] == '/' ? name : connection.ftpDirectory + name;
    // Collapse "//" so that the URL names each folder once.
    std::string out;
    for (char ch : path) {
        if (ch == '/' && !out.empty() && out.back() == '/') continue;
        out += ch;
    }
    return out.empty() ? "/" : out;
}

// An ftp URL naming an absolute path ("%2F": the first change of folder is to the root).
std::string FtpUrl(const Connection& connection, const std::string& absolutePath) {
    INTERNET_PORT port = connection.port ? connection.port : INTERNET_DEFAULT_FTP_PORT;
    std::string rest = absolutePath.substr(absolutePath[0] == '/' ? 1 : 0);
    return "ftp://" + HostForUrl(connection.host) + ":" + std::to_string(port) + "/%2F" +
           EscapePath(rest);
}

void ApplyFtp(Easy& easy, const Connection& connection) {
    ApplySession(easy, *connection.session, connection);
    CURL* c = easy.handle;
    if (!connection.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, connection.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, connection.password.c_str());
    }
    if (connection.flags & INTERNET_FLAG_PASSIVE)
        curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 0L); // PASV
    else
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
}

// Logs in and changes to the folder (a path ending in "/"), reading nothing.
bool FtpProbe(const Connection& connection, const std::string& folder) {
    Easy easy;
    if (!easy.handle) return false;
    ApplyFtp(easy, connection);
    std::string url = FtpUrl(connection, folder);
    if (url.back() != '/') url += '/';
    curl_easy_setopt(easy.handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.handle, CURLOPT_NOBODY, 1L);
    if (DWORD error = easy.Perform()) {
        SetLastError(error);
        return false;
    }
    return true;
}

size_t FeedUpload(char* out, size_t size, size_t count, void* source) {
    FtpFile* file = static_cast<FtpFile*>(source);
    std::unique_lock<std::mutex> guard(file->lock);
    file->started = true;
    file->changed.notify_all();
    file->changed.wait(guard, [&] { return !file->pending.empty() || file->endOfData; });
    size_t n = std::min(size * count, file->pending.size());
    std::memcpy(out, file->pending.data(), n);
    file->pending.erase(0, n);
    if (file->pending.empty()) file->changed.notify_all();
    return n; // 0 once the data has ended: the upload is complete
}

// ---------------------------------------------------------------------------------------
// The Internet error dialog
// ---------------------------------------------------------------------------------------

std::atomic<InternetErrorDlgHook> g_errorDlgHook{nullptr};

bool UserCanBeAsked() {
    return qApp && QThread::currentThread() == qApp->thread() &&
           QGuiApplication::platformName() != QLatin1String("offscreen");
}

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

DWORD AskAboutCertificate(HINTERNET handle, DWORD error, DWORD flags) {
    char reason[256];
    InternetGetErrorMessageA(error, reason, sizeof reason);
    auto answer = QMessageBox::warning(
        nullptr, QObject::tr("Security warning"),
        QObject::tr("%1\n\nDo you want to continue with this certificate?").arg(reason),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return ERROR_CANCELLED;
    if (flags & FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS) {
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

// ---------------------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------------------

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD) {
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
        accessType != INTERNET_OPEN_TYPE_PROXY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (accessType == INTERNET_OPEN_TYPE_PROXY && Text(proxy).empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto session = std::make_shared<Session>();
    session->agent = Text(agent);
    session->access = accessType;
    session->proxy = Text(proxy);
    session->bypass = Text(proxyBypass);
    {
        std::lock_guard<std::mutex> guard(g_defaultsLock);
        session->timeouts = g_defaults;
    }
    return AddHandle(session);
}

HINTERNET InternetConnectA(HINTERNET sessionHandle, LPCSTR serverName, INTERNET_PORT port,
                           LPCSTR userName, LPCSTR password, DWORD service, DWORD flags,
                           DWORD_PTR context) {
    auto session = Find<Session>(sessionHandle, Kind::Session);
    if (!session) return nullptr;
    if (Text(serverName).empty() ||
        (service != INTERNET_SERVICE_HTTP && service != INTERNET_SERVICE_FTP)) {
        SetLastError(service == INTERNET_SERVICE_HTTP || service == INTERNET_SERVICE_FTP
                         ? ERROR_INTERNET_INVALID_URL
                         : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto connection = std::make_shared<Connection>();
    connection->session = session;
    connection->host = Text(serverName);
    connection->port = port;
    connection->user = Text(userName);
    connection->password = Text(password);
    connection->service = service;
    connection->flags = flags;
    connection->context = context;
    if (service == INTERNET_SERVICE_FTP && !FtpProbe(*connection, "/")) return nullptr;
    return AddHandle(connection);
}

HINTERNET HttpOpenRequestA(HINTERNET connectionHandle, LPCSTR verb, LPCSTR objectName, LPCSTR,
                           LPCSTR referrer, LPCSTR*, DWORD flags, DWORD_PTR context) {
    auto connection = Find<Connection>(connectionHandle, Kind::Connection);
    if (!connection) return nullptr;
    if (connection->service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    auto request = std::make_shared<Request>();
    request->connection = connection;
    request->verb = Text(verb).empty() ? "GET" : Text(verb);
    request->object = Text(objectName);
    request->flags = flags;
    request->context = context;
    if (!Text(referrer).empty()) request->headers.push_back("Referer: " + Text(referrer));
    return AddHandle(request);
}

BOOL HttpAddRequestHeadersA(HINTERNET requestHandle, LPCSTR headers, DWORD length,
                            DWORD modifiers) {
    auto request = Find<Request>(requestHandle, Kind::Request);
    if (!request) return FALSE;
    if (!headers) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string text = length == DWORD(-1) ? std::string(headers) : std::string(headers, length);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        if (line.find(':') == std::string::npos) {
            SetLastError(ERROR_HTTP_INVALID_HEADER);
            return FALSE;
        }
        std::string name = HeaderName(line);
        auto same = [&](const std::string& existing) { return HeaderNameIs(existing, name); };
        auto existing = std::find_if(request->headers.begin(), request->headers.end(), same);
        if (existing != request->headers.end()) {
            if (modifiers & HTTP_ADDREQ_FLAG_REPLACE)
                *existing = line;
            else if (modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW) {
                SetLastError(ERROR_HTTP_INVALID_HEADER);
                return FALSE;
            } else
                request->headers.push_back(line);
        } else if ((modifiers & (HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_ADD_IF_NEW)) ||
                   !(modifiers & HTTP_ADDREQ_FLAG_REPLACE)) {
            request->headers.push_back(line);
        }
    }
    return TRUE;
}

BOOL HttpSendRequestA(HINTERNET requestHandle, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength) {
    auto request = Find<Request>(requestHandle, Kind::Request);
    if (!request) return FALSE;
    std::string extra;
    if (headers)
        extra =
            headersLength == DWORD(-1) ? std::string(headers) : std::string(headers, headersLength);
    return PerformHttp(*request, extra, optional, optional ? optionalLength : 0);
}

BOOL HttpQueryInfoA(HINTERNET requestHandle, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                    LPDWORD) {
    auto request = Find<Request>(requestHandle, Kind::Request);
    if (!request) return FALSE;
    if (!bufferLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!request->sent) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    const DWORD level = infoLevel & 0xFFFF;
    const bool number = infoLevel & HTTP_QUERY_FLAG_NUMBER;
    std::string value;
    switch (level) {
    case HTTP_QUERY_STATUS_CODE:
        if (number) return CopyNumber(DWORD(request->status), buffer, bufferLength);
        return CopyText(std::to_string(request->status), buffer, bufferLength);
    case HTTP_QUERY_STATUS_TEXT:
        return CopyText(request->statusText, buffer, bufferLength);
    case HTTP_QUERY_RAW_HEADERS_CRLF:
        for (const auto& line : request->responseHeaders)
            value += line + "\r\n";
        return CopyText(value + "\r\n", buffer, bufferLength);
    case HTTP_QUERY_CONTENT_TYPE:
    case HTTP_QUERY_CONTENT_LENGTH:
    case HTTP_QUERY_LAST_MODIFIED: {
        const char* name = level == HTTP_QUERY_CONTENT_TYPE     ? "Content-Type"
                           : level == HTTP_QUERY_CONTENT_LENGTH ? "Content-Length"
                                                                : "Last-Modified";
        if (!ResponseHeader(*request, name, value)) {
            SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
            return FALSE;
        }
        if (infoLevel & HTTP_QUERY_FLAG_SYSTEMTIME) {
            time_t when = curl_getdate(value.c_str(), nullptr);
            struct tm parts {};
            if (when == -1 || !gmtime_r(&when, &parts)) {
                SetLastError(ERROR_HTTP_INVALID_HEADER);
                return FALSE;
            }
            if (!buffer || *bufferLength < sizeof(SYSTEMTIME)) {
                *bufferLength = sizeof(SYSTEMTIME);
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return FALSE;
            }
            SYSTEMTIME time{};
            time.wYear = WORD(parts.tm_year + 1900);
            time.wMonth = WORD(parts.tm_mon + 1);
            time.wDayOfWeek = WORD(parts.tm_wday);
            time.wDay = WORD(parts.tm_mday);
            time.wHour = WORD(parts.tm_hour);
            time.wMinute = WORD(parts.tm_min);
            time.wSecond = WORD(parts.tm_sec);
            std::memcpy(buffer, &time, sizeof time);
            *bufferLength = sizeof(SYSTEMTIME);
            return TRUE;
        }
        if (number)
            return CopyNumber(DWORD(std::strtoul(value.c_str(), nullptr, 10)), buffer,
                              bufferLength);
        return CopyText(value, buffer, bufferLength);
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read) {
    if (!read || (!buffer && toRead)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *read = 0;
    auto object = FindAny(file);
    std::string* body = nullptr;
    size_t* position = nullptr;
    if (object && object->kind == Kind::Request) {
        auto* request = static_cast<Request*>(object.get());
        if (!request->sent) {
            SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
            return FALSE;
        }
        body = &request->body;
        position = &request->readPosition;
    } else if (object && object->kind == Kind::FtpFile &&
               !static_cast<FtpFile*>(object.get())->writing) {
        auto* ftp = static_cast<FtpFile*>(object.get());
        body = &ftp->body;
        position = &ftp->readPosition;
    } else {
        SetLastError(object ? ERROR_INTERNET_INCORRECT_HANDLE_TYPE : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    size_t n = std::min<size_t>(toRead, body->size() - *position);
    if (n) std::memcpy(buffer, body->data() + *position, n);
    *position += n;
    *read = DWORD(n);
    return TRUE;
}

BOOL InternetWriteFile(HINTERNET handle, LPCVOID buffer, DWORD toWrite, LPDWORD written) {
    if (!written || (!buffer && toWrite)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *written = 0;
    auto file = Find<FtpFile>(handle, Kind::FtpFile);
    if (!file) return FALSE;
    if (!file->writing) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    std::unique_lock<std::mutex> guard(file->lock);
    if (file->done || file->endOfData) {
        SetLastError(file->error ? file->error : ERROR_INTERNET_CONNECTION_ABORTED);
        return FALSE;
    }
    file->pending.append(static_cast<const char*>(buffer), toWrite);
    file->changed.notify_all();
    // Blocks until the transfer has taken the bytes, so that a failure shows here.
    file->changed.wait(guard, [&] { return file->pending.empty() || file->done; });
    if (!file->pending.empty()) {
        SetLastError(file->error ? file->error : ERROR_INTERNET_CONNECTION_ABORTED);
        return FALSE;
    }
    *written = toWrite;
    return TRUE;
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
    auto timeoutOption = [&](Timeouts& timeouts) {
        if (!buffer || length < sizeof(DWORD)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        DWORD value;
        std::memcpy(&value, buffer, sizeof value);
        (option == INTERNET_OPTION_CONNECT_TIMEOUT ? timeouts.connect
         : option == INTERNET_OPTION_SEND_TIMEOUT  ? timeouts.send
                                                   : timeouts.receive) = value;
        return TRUE;
    };
    const bool isTimeout = option == INTERNET_OPTION_CONNECT_TIMEOUT ||
                           option == INTERNET_OPTION_SEND_TIMEOUT ||
                           option == INTERNET_OPTION_RECEIVE_TIMEOUT;
    if (!handle) {
        if (!isTimeout) {
            SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
            return FALSE;
        }
        std::lock_guard<std::mutex> guard(g_defaultsLock);
        return timeoutOption(g_defaults);
    }
    auto object = FindAny(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::string text;
    if (buffer && !isTimeout && option != INTERNET_OPTION_SECURITY_FLAGS)
        text = length ? std::string(static_cast<const char*>(buffer),
                                    strnlen(static_cast<const char*>(buffer), length))
                      : std::string(static_cast<const char*>(buffer));
    if (isTimeout && object->kind == Kind::Session)
        return timeoutOption(static_cast<Session*>(object.get())->timeouts);
    if (isTimeout && object->kind == Kind::Connection)
        return timeoutOption(static_cast<Connection*>(object.get())->session->timeouts);
    if (object->kind == Kind::Connection) {
        auto* connection = static_cast<Connection*>(object.get());
        switch (option) {
        case INTERNET_OPTION_USERNAME:
            connection->user = text;
            return TRUE;
        case INTERNET_OPTION_PASSWORD:
            connection->password = text;
            return TRUE;
        case INTERNET_OPTION_PROXY_USERNAME:
            connection->proxyUser = text;
            return TRUE;
        case INTERNET_OPTION_PROXY_PASSWORD:
            connection->proxyPassword = text;
            return TRUE;
        }
    } else if (object->kind == Kind::Request) {
        auto* request = static_cast<Request*>(object.get());
        switch (option) {
        case INTERNET_OPTION_USERNAME:
            request->user = text;
            request->userSet = true;
            return TRUE;
        case INTERNET_OPTION_PASSWORD:
            request->password = text;
            request->passwordSet = true;
            return TRUE;
        case INTERNET_OPTION_PROXY_USERNAME:
            request->connection->proxyUser = text;
            return TRUE;
        case INTERNET_OPTION_PROXY_PASSWORD:
            request->connection->proxyPassword = text;
            return TRUE;
        case INTERNET_OPTION_SECURITY_FLAGS: {
            if (!buffer || length < sizeof(DWORD)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            std::memcpy(&request->securityFlags, buffer, sizeof(DWORD));
            // Granted for the certificate of the last check, on this host.
            request->acceptedFingerprint = request->lastCheck.fingerprint;
            request->acceptedHost = request->connection->host;
            return TRUE;
        }
        }
    }
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
}

BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD length) {
    if (!length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!handle) {
        std::lock_guard<std::mutex> guard(g_defaultsLock);
        switch (option) {
        case INTERNET_OPTION_CONNECT_TIMEOUT:
            return CopyNumber(g_defaults.connect, buffer, length);
        case INTERNET_OPTION_SEND_TIMEOUT:
            return CopyNumber(g_defaults.send, buffer, length);
        case INTERNET_OPTION_RECEIVE_TIMEOUT:
            return CopyNumber(g_defaults.receive, buffer, length);
        }
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    auto object = FindAny(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->kind == Kind::Request) {
        auto* request = static_cast<Request*>(object.get());
        switch (option) {
        case INTERNET_OPTION_SECURITY_FLAGS:
            return CopyNumber(request->securityFlags, buffer, length);
        case INTERNET_OPTION_USERNAME:
            return CopyText(request->userSet ? request->user : request->connection->user, buffer,
                            length);
        }
    } else if (object->kind == Kind::Session) {
        auto* session = static_cast<Session*>(object.get());
        switch (option) {
        case INTERNET_OPTION_CONNECT_TIMEOUT:
            return CopyNumber(session->timeouts.connect, buffer, length);
        case INTERNET_OPTION_RECEIVE_TIMEOUT:
            return CopyNumber(session->timeouts.receive, buffer, length);
        }
    }
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
}

BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTSA parts) {
    if (!url || !parts) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string text = urlLength ? std::string(url, strnlen(url, urlLength)) : std::string(url);
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 ||
        text.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") < colon) {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return FALSE;
    }
    std::string scheme = text.substr(0, colon);
    std::string lower = scheme;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    INTERNET_SCHEME number = lower == "http"     ? INTERNET_SCHEME_HTTP
                             : lower == "https"  ? INTERNET_SCHEME_HTTPS
                             : lower == "ftp"    ? INTERNET_SCHEME_FTP
                             : lower == "file"   ? INTERNET_SCHEME_FILE
                             : lower == "gopher" ? INTERNET_SCHEME_GOPHER
                                                 : INTERNET_SCHEME_UNKNOWN;
    INTERNET_PORT port = number == INTERNET_SCHEME_HTTP    ? INTERNET_DEFAULT_HTTP_PORT
                         : number == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT
                         : number == INTERNET_SCHEME_FTP   ? INTERNET_DEFAULT_FTP_PORT
                                                           : 0;
    std::string rest = text.substr(colon + 1);
    std::string user, password, host, path, extra;
    if (rest.rfind("//", 0) == 0) {
        size_t end = rest.find_first_of("/?#", 2);
        std::string authority = rest.substr(2, end == std::string::npos ? end : end - 2);
        rest = end == std::string::npos ? "" : rest.substr(end);
        size_t at = authority.rfind('@');
        if (at != std::string::npos) {
            std::string info = authority.substr(0, at);
            authority = authority.substr(at + 1);
            size_t split = info.find(':');
            user = info.substr(0, split);
            if (split != std::string::npos) password = info.substr(split + 1);
        }
        size_t portStart = std::string::npos;
        if (!authority.empty() && authority[0] == '[') {
            size_t close = authority.find(']');
            if (close == std::string::npos) {
                SetLastError(ERROR_INTERNET_INVALID_URL);
                return FALSE;
            }
            host = authority.substr(1, close - 1);
            if (close + 1 < authority.size() && authority[close + 1] == ':') portStart = close + 2;
        } else {
            size_t split = authority.find(':');
            host = authority.substr(0, split);
            if (split != std::string::npos) portStart = split + 1;
        }
        if (portStart != std::string::npos) {
            std::string digits = authority.substr(portStart);
            if (digits.empty() || digits.size() > 5 ||
                digits.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(digits) > 65535) {
                SetLastError(ERROR_INTERNET_INVALID_URL);
                return FALSE;
            }
            port = INTERNET_PORT(std::stoul(digits));
        }
    }
    size_t extraStart = rest.find_first_of("?#");
    path = rest.substr(0, extraStart);
    if (extraStart != std::string::npos) extra = rest.substr(extraStart);
    if (host.empty() && (number == INTERNET_SCHEME_HTTP || number == INTERNET_SCHEME_HTTPS ||
                         number == INTERNET_SCHEME_FTP)) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    if (flags & ICU_DECODE) {
        auto decode = [](std::string& s) {
            std::string out;
            for (size_t i = 0; i < s.size(); ++i) {
                if (s[i] == '%' && i + 2 < s.size() + 0 && isxdigit(uint8_t(s[i + 1])) &&
                    isxdigit(uint8_t(s[i + 2]))) {
                    out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    out += s[i];
                }
            }
            s = out;
        };
        decode(user);
        decode(password);
        decode(path);
    }
    struct Target {
        LPSTR* pointer;
        DWORD* length;
        const std::string* value;
    } targets[] = {{&parts->lpszScheme, &parts->dwSchemeLength, &scheme},
                   {&parts->lpszHostName, &parts->dwHostNameLength, &host},
                   {&parts->lpszUserName, &parts->dwUserNameLength, &user},
                   {&parts->lpszPassword, &parts->dwPasswordLength, &password},
                   {&parts->lpszUrlPath, &parts->dwUrlPathLength, &path},
                   {&parts->lpszExtraInfo, &parts->dwExtraInfoLength, &extra}};
    for (const auto& target : targets) {
        if (*target.pointer && *target.length && target.value->size() >= *target.length) {
            *target.length = DWORD(target.value->size() + 1);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
    }
    for (const auto& target : targets) {
        if (*target.pointer && *target.length) {
            std::memcpy(*target.pointer, target.value->c_str(), target.value->size() + 1);
            *target.length = DWORD(target.value->size());
        }
    }
    parts->nScheme = number;
    parts->nPort = port;
    return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle) {
    std::shared_ptr<Object> object;
    {
        std::lock_guard<std::mutex> guard(g_handlesLock);
        auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
        if (it == g_handles.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = std::move(it->second);
        g_handles.erase(it);
    }
    if (object->kind == Kind::FtpFile) {
        auto* file = static_cast<FtpFile*>(object.get());
        if (file->writing) {
            DWORD error = file->Finish();
            if (error) {
                SetLastError(error);
                return FALSE;
            }
        }
    }
    return TRUE;
}

BOOL FtpSetCurrentDirectoryA(HINTERNET connectionHandle, LPCSTR directory) {
    auto connection = Find<Connection>(connectionHandle, Kind::Connection);
    if (!connection) return FALSE;
    if (connection->service != INTERNET_SERVICE_FTP) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    std::string folder = FtpPath(*connection, Text(directory));
    if (folder.back() != '/') folder += '/';
    if (!FtpProbe(*connection, folder)) return FALSE;
    connection->ftpDirectory = folder;
    return TRUE;
}

HINTERNET FtpOpenFileA(HINTERNET connectionHandle, LPCSTR fileName, DWORD access, DWORD flags,
                       DWORD_PTR context) {
    auto connection = Find<Connection>(connectionHandle, Kind::Connection);
    if (!connection) return nullptr;
    if (connection->service != INTERNET_SERVICE_FTP) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    if (Text(fileName).empty() || (access != GENERIC_READ && access != GENERIC_WRITE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto file = std::make_shared<FtpFile>();
    file->connection = connection;
    file->context = context;
    file->writing = access == GENERIC_WRITE;
    std::string url = FtpUrl(*connection, FtpPath(*connection, Text(fileName)));
    (void)flags; // transfers are binary

    if (!file->writing) {
        Easy easy;
        if (!easy.handle) {
            SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
            return nullptr;
        }
        ApplyFtp(easy, *connection);
        curl_easy_setopt(easy.handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy.handle, CURLOPT_WRITEFUNCTION, AppendBody);
        curl_easy_setopt(easy.handle, CURLOPT_WRITEDATA, &file->body);
        if (DWORD error = easy.Perform()) {
            SetLastError(error);
            return nullptr;
        }
        return AddHandle(file);
    }

    FtpFile* raw = file.get();
    file->worker = std::thread([raw, url] {
        Easy easy;
        DWORD error = ERROR_INTERNET_INTERNAL_ERROR;
        if (easy.handle) {
            ApplyFtp(easy, *raw->connection);
            curl_easy_setopt(easy.handle, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy.handle, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy.handle, CURLOPT_READFUNCTION, FeedUpload);
            curl_easy_setopt(easy.handle, CURLOPT_READDATA, raw);
            error = easy.Perform();
        }
        std::lock_guard<std::mutex> guard(raw->lock);
        raw->done = true;
        raw->error = error;
        raw->changed.notify_all();
    });
    // The file is open once the server takes the data (or the transfer has failed).
    {
        std::unique_lock<std::mutex> guard(file->lock);
        file->changed.wait(guard, [&] { return file->started || file->done; });
        if (file->done && file->error) {
            DWORD error = file->error;
            guard.unlock();
            file->Finish();
            SetLastError(error);
            return nullptr;
        }
    }
    return AddHandle(file);
}

HINTERNET InternetOpenUrlA(HINTERNET sessionHandle, LPCSTR url, LPCSTR headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context) {
    auto session = Find<Session>(sessionHandle, Kind::Session);
    if (!session) return nullptr;
    char host[1024] = "", path[4096] = "", extra[4096] = "", user[256] = "", password[256] = "";
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = sizeof extra;
    parts.lpszUserName = user;
    parts.dwUserNameLength = sizeof user;
    parts.lpszPassword = password;
    parts.dwPasswordLength = sizeof password;
    if (!InternetCrackUrlA(url, 0, 0, &parts)) return nullptr;
    if (parts.nScheme == INTERNET_SCHEME_FTP) {
        HINTERNET connection = InternetConnectA(sessionHandle, host, parts.nPort, user, password,
                                                INTERNET_SERVICE_FTP, flags, context);
        if (!connection) return nullptr;
        HINTERNET file =
            FtpOpenFileA(connection, path, GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, context);
        DWORD error = GetLastError();
        InternetCloseHandle(connection);
        SetLastError(error);
        return file;
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return nullptr;
    }
    auto connection = std::make_shared<Connection>();
    connection->session = session;
    connection->host = host;
    connection->port = parts.nPort;
    connection->user = user;
    connection->password = password;
    auto request = std::make_shared<Request>();
    request->connection = connection;
    request->verb = "GET";
    request->object = std::string(path) + extra;
    request->flags = flags | (parts.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0);
    request->context = context;
    std::string extraHeaders;
    if (headers)
        extraHeaders =
            headersLength == DWORD(-1) ? std::string(headers) : std::string(headers, headersLength);
    if (!PerformHttp(*request, extraHeaders, nullptr, 0)) return nullptr;
    return AddHandle(request);
}

DWORD InternetErrorDlg(HWND owner, HINTERNET handle, DWORD error, DWORD flags, LPVOID*) {
    auto request = Find<Request>(handle, Kind::Request);
    if (!request) return ERROR_INVALID_HANDLE;
    if (InternetErrorDlgHook hook = g_errorDlgHook.load()) return hook(owner, handle, error, flags);
    const bool askable = UserCanBeAsked() && !(flags & FLAGS_ERROR_UI_FLAGS_NO_UI);
    if (IsCertificateError(error))
        return askable ? AskAboutCertificate(handle, error, flags) : ERROR_CANCELLED;
    const bool challenged = request->sent && (request->status == 401 || request->status == 407);
    if (challenged && (error == ERROR_SUCCESS || error == ERROR_INTERNET_INCORRECT_PASSWORD))
        return askable ? AskForCredentials(owner, handle, request->status == 407) : ERROR_CANCELLED;
    if (error == ERROR_SUCCESS && (flags & FLAGS_ERROR_UI_FILTER_FOR_ERRORS)) return ERROR_SUCCESS;
    return ERROR_NOT_SUPPORTED;
}

InternetErrorDlgHook SetInternetErrorDlgHook(InternetErrorDlgHook hook) {
    return g_errorDlgHook.exchange(hook);
}

DWORD InternetGetErrorMessageA(DWORD error, LPSTR buffer, DWORD size) {
    static const struct {
        DWORD code;
        const char* text;
    } kMessages[] = {
        {ERROR_INTERNET_OUT_OF_HANDLES, "No more Internet handles can be allocated"},
        {ERROR_INTERNET_TIMEOUT, "The operation timed out"},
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
