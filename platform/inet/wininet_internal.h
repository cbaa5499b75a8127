// What the WinINet files share: the objects behind the handles and their table, the
// curl transfer with its time-out watch, and the helpers that more than one family of
// entries uses. Internal to the platform layer.
#pragma once

#include "platform/inet/wininet.h"

#include <curl/curl.h>

#include <atomic>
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
    HINTERNET handle = nullptr; // set when the object gets its handle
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
    std::atomic<INTERNET_STATUS_CALLBACK> callback{nullptr};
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
    bool responseStarted = false; // the status steps of the response were reported
    // The transfer while its body is still arriving: the body streams through a bounded
    // window, so that InternetReadFile of a large answer keeps memory flat.
    std::shared_ptr<struct HttpStream> stream;
    // The session's limit on the answer's size (0: none), the bytes received so far, and
    // whether the answer grew past the limit.
    size_t responseLimit = 0;
    uint64_t received = 0;
    bool tooLarge = false;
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

// The session an object was made from (null for none).
const Session* SessionOf(const Object& object);
// Tells the session's status callback about a step of the object (nothing when there is
// no callback or the object has no context).
void RaiseStatus(const Object& object, DWORD status, const void* information = nullptr,
                 DWORD length = 0);
// The same with a text as the information (its bytes and the terminating zero).
void RaiseStatusText(const Object& object, DWORD status, const std::string& text);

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
    bool paused = false; // the reader has not caught up: silence does not count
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
        return Error();
    }
    // The WinINet error of the finished transfer's result.
    DWORD Error() const {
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

// An HTTP transfer driven step by step (curl's multi interface), kept by its request while
// the body arrives.
struct HttpStream {
    Easy easy;
    CURLM* multi = nullptr;
    bool done = false;
    HttpStream() : multi(curl_multi_init()) {}
    ~HttpStream() {
        if (multi) {
            if (easy.handle) curl_multi_remove_handle(multi, easy.handle);
            curl_multi_cleanup(multi);
        }
    }
    // Runs the transfer until `ready` holds or it ends.
    template <typename Ready> void Drive(Ready ready) {
        while (!done && !ready()) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE) {
                    easy.result = message->data.result;
                    done = true;
                }
            }
            if (done || ready()) break;
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
};
// Reads the next bytes of a streaming response into the request's window; false with the
// last error set when the transfer failed before they came.
bool ReadHttpStream(Request& request);

// A curl write function that appends to a std::string.
size_t AppendBody(char* data, size_t size, size_t count, void* target);
// Sends an HTTP request and keeps its response in the request object.
BOOL PerformHttp(Request& request, const std::string& extraHeaders, const void* body,
                 size_t bodyLength);

// Logs in and changes to the folder (a path ending in "/"), reading nothing.
bool FtpProbe(const Connection& connection, const std::string& folder);

} // namespace wininet_internal
