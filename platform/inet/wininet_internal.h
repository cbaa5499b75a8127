// What the WinINet files share: the objects behind the handles and their table, the
// curl transfer with its time-out watch, and the helpers that more than one family of
// entries uses. Internal to the platform layer.
#pragma once

#include "platform/inet/wininet.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wininet_internal {

enum class Kind { Session, Connection, Request, FtpFile };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    DWORD_PTR context = 0;
};

// A session's limits: its time-outs and the largest response body it takes.
struct Timeouts {
    DWORD connect = 60000;
    DWORD send = 30000;
    DWORD receive = 30000;
    DWORD maxResponse = 0; // bytes; 0: no limit
};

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

// Handle table: every handle names one object; the object lives while its handle is open
// or an entry still works on it.
HINTERNET AddHandle(std::shared_ptr<Object> object);
// The object of a handle of the given kind; null with ERROR_INVALID_HANDLE or
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE set otherwise.
std::shared_ptr<Object> FindOfKind(HINTERNET handle, Kind kind);
template <typename T> std::shared_ptr<T> Find(HINTERNET handle, Kind kind) {
    return std::static_pointer_cast<T>(FindOfKind(handle, kind));
}
// The object of a handle of any kind, or null.
std::shared_ptr<Object> FindAny(HINTERNET handle);

// An 8-bit text argument; null reads as empty.
inline std::string Text(LPCSTR text) {
    return text ? std::string(text) : std::string();
}

// curl
void InitCurl();
// Ends a transfer that has been silent (nothing sent, nothing received) for longer than
// the receive time-out.
struct SilenceWatch {
    DWORD timeout = 0; // milliseconds; 0: no limit
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    curl_off_t received = 0;
    curl_off_t sent = 0;
    bool expired = false;
};

int WatchSilence(void* argument, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent);
// The WinINet error of a failed transfer.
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
std::string EscapePath(const std::string& path);
// A host name as it goes into a URL (IPv6 addresses in brackets).
std::string HostForUrl(const std::string& host);
// The session's agent, time-outs and proxy on a transfer.
void ApplySession(Easy& easy, const Session& session, const Connection& connection);

// Answers a text or a number in a caller's buffer (ERROR_INSUFFICIENT_BUFFER and the
// size needed when it is too small).
bool CopyText(const std::string& text, LPVOID buffer, LPDWORD length);
bool CopyNumber(DWORD value, LPVOID buffer, LPDWORD length);

// A curl write function that appends to a std::string.
size_t AppendBody(char* data, size_t size, size_t count, void* target);
// A response body with its limit: a body that would grow past it ends the transfer.
struct LimitedBody {
    std::string* body;
    size_t limit; // 0: none
    bool exceeded = false;
};
size_t AppendLimitedBody(char* data, size_t size, size_t count, void* target);
// Sends an HTTP request and keeps its response in the request object.
BOOL PerformHttp(Request& request, const std::string& extraHeaders, const void* body,
                 size_t bodyLength);

// Logs in and changes to the folder (a path ending in "/"), reading nothing.
bool FtpProbe(const Connection& connection, const std::string& folder);

} // namespace wininet_internal
