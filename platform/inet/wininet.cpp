// WinINet on libcurl: sessions, connections and the handle table, reading and writing
// opened files, options, closing, and opening a URL.
#include "platform/inet/wininet_internal.h"
#include "platform/win32/kernel.h"
#include "platform/win32/lasterror.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <unordered_map>

namespace wininet_internal {

namespace {

// Keeps a process-wide table from handle values to shared objects and carries out the WinINet
// calls on what the table yields. A call looks its handle up under the table lock, takes a shared
// reference and works on the object after the lock is released. Requests and FTP files lead
// through their connection to the session, which holds the time-outs, the proxy settings and the
// status callback. Reads copy from a body kept in the object, while FTP writes pass bytes to a
// transfer through a locked buffer. Closing takes the entry out of the table first and completes
// an upload afterwards.
std::mutex g_defaultsLock;
// Guarded by g_defaultsLock. InternetOpenA copies the values into each new session, so a later
// change here does not reach sessions already open.
Timeouts g_defaults;

std::mutex g_handlesLock;
std::unordered_map<uintptr_t, std::shared_ptr<Object>> g_handles;
// Only ever counts up, in steps of 4 (0x10000, 0x10004, ...), so the value of a closed handle is
// not given to a later object. Null is not handed out either, which lets the option calls use a
// null handle for the defaults.
uintptr_t g_nextHandle = 0x10000;

} // namespace

// The object learns its own handle before it enters the table, all under one lock, so whoever
// finds it there can already report that handle in a status callback. The table's reference keeps
// the object alive until InternetCloseHandle removes it.
HINTERNET AddHandle(std::shared_ptr<Object> object) {
    std::lock_guard<std::mutex> guard(g_handlesLock);
    uintptr_t id = g_nextHandle;
    g_nextHandle += 4;
    object->handle = reinterpret_cast<HINTERNET>(id);
    g_handles.emplace(id, std::move(object));
    return reinterpret_cast<HINTERNET>(id);
}

// The casts rely on kind matching the real type of the object. The result is a plain pointer that
// lives only as long as the object's own references, and it is null when a request or FTP file has
// no connection.
const Session* SessionOf(const Object& object) {
    switch (object.kind) {
    case Kind::Session:
        return static_cast<const Session*>(&object);
    case Kind::Connection:
        return static_cast<const Connection&>(object).session.get();
    case Kind::Request: {
        const auto& connection = static_cast<const Request&>(object).connection;
        return connection ? connection->session.get() : nullptr;
    }
    case Kind::FtpFile: {
        const auto& connection = static_cast<const FtpFile&>(object).connection;
        return connection ? connection->session.get() : nullptr;
    }
    }
    return nullptr;
}

// The callback is called on the thread that raises the status. Do not hold g_handlesLock here: a
// callback may call back into these functions, and locking that mutex twice on one thread would
// deadlock.
void RaiseStatus(const Object& object, DWORD status, const void* information, DWORD length) {
    const Session* session = SessionOf(object);
    if (!session || !object.context) return;
    // Read once into a local, so that another thread clearing the callback between the test and
    // the call cannot turn the call into a jump through null.
    INTERNET_STATUS_CALLBACK callback = session->callback.load();
    if (!callback) return;
    callback(object.handle, object.context, status, const_cast<void*>(information), length);
}

void RaiseStatusText(const Object& object, DWORD status, const std::string& text) {
    // The reported length counts the terminator: a three-letter text is passed as 4.
    RaiseStatus(object, status, text.c_str(), DWORD(text.size() + 1));
}

// Takes a reference under the lock, so the object outlives a close by another thread while the
// caller works on it. An unknown handle and a handle of another kind give different errors.
std::shared_ptr<Object> FindOfKind(HINTERNET handle, Kind kind) {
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
    return object;
}

// Unlike FindOfKind this sets no last error on a miss, so each caller has to set its own.
std::shared_ptr<Object> FindAny(HINTERNET handle) {
    std::lock_guard<std::mutex> guard(g_handlesLock);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    return it == g_handles.end() ? nullptr : it->second;
}

void InitCurl() {
    static std::once_flag once;
    // Threads that arrive during the first call wait until it has finished, so none goes on with
    // libcurl half initialised.
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_ALL);
        // Transfers run with CURLOPT_NOSIGNAL (they run on threads), so curl does not guard
        // its writes: a peer closing a connection must fail the write, not end the process.
        // A handling the process chose itself is left as it is.
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
    });
}

// Progress callback of curl, which also calls it while no data moves. Returning nonzero makes curl
// abort the transfer, and the expired flag records that silence was the cause. With a time-out of
// 30000 and the last activity at second 10, a call at second 41 with unchanged counts aborts, as
// 31 s is more than 30 s. A time-out of 0 never expires.
int WatchSilence(void* argument, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* watch = static_cast<SilenceWatch*>(argument);
    if (watch->paused) {
        // Moving the mark along during a pause keeps the paused time from counting as silence once
        // the transfer resumes.
        watch->last = std::chrono::steady_clock::now();
        return 0;
    }
    auto now = std::chrono::steady_clock::now();
    // Tests for a difference, not for growth, so counters that start again from a lower value also
    // count as activity.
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

// Percent-encodes controls, blanks, bytes from 0x7F up and a few characters not allowed in a URL.
// The percent sign passes unchanged, so text that is already escaped is not escaped twice: "a
// b%20c" becomes "a%20b%20c". '?' and '#' pass as well and keep their meaning as separators.
std::string EscapePath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: 0xC3 then gives the indexes 12 and 3, hence "%C3", where a
    // negative char would index before the table.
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
    // A colon is taken as the sign of an IPv6 address, so "::1" becomes "[::1]". The host must
    // therefore come without a port: "name:80" would be bracketed too. The front() call is reached
    // only after a colon was found, so the string is not empty there.
    if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
    return host;
}

// Curl copies the strings given here, but it keeps the bare pointer to easy.watch, so the Easy
// object must stay in place until the transfer has ended.
void ApplySession(Easy& easy, const Session& session, const Connection& connection) {
    CURL* c = easy.handle;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, session.agent.c_str());
    // In milliseconds; for 0 curl falls back to its own default limit instead of waiting without
    // end.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(session.timeouts.connect));
    // A transfer that stays silent for the receive time-out fails.
    easy.watch.timeout = session.timeouts.receive;
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, WatchSilence);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &easy.watch);
    // Curl has its progress callback switched off by default, so without this line WatchSilence
    // would not run and a silent transfer would not time out.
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

// On entry *length is the size of the buffer. On success it becomes the text length without the
// terminator, on failure the size needed with it: "abc" in a buffer of 3 fails and reports 4, in a
// buffer of 4 it succeeds and reports 3. A null buffer thus serves to ask for the size.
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
    // Copied bytewise, so the caller's buffer need not be aligned for a DWORD.
    std::memcpy(buffer, &value, sizeof value);
    *length = sizeof(DWORD);
    return true;
}

} // namespace wininet_internal

using namespace wininet_internal;

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD) {
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
        accessType != INTERNET_OPEN_TYPE_PROXY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A named proxy type without a proxy is refused here, before any handle exists.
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
        // A copy by value: the session's time-outs can be changed afterwards without touching the
        // defaults.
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
        // Two faults share this branch. If the service is a known one, the empty server name must
        // have led here, so the URL is blamed, otherwise the service parameter is.
        SetLastError(service == INTERNET_SERVICE_HTTP || service == INTERNET_SERVICE_FTP
                         ? ERROR_INTERNET_INVALID_URL
                         : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto connection = std::make_shared<Connection>();
    // The shared reference keeps the session alive for this connection even after the caller has
    // closed the session handle.
    connection->session = session;
    connection->host = Text(serverName);
    connection->port = port;
    connection->user = Text(userName);
    connection->password = Text(password);
    connection->service = service;
    connection->flags = flags;
    connection->context = context;
    // Runs before AddHandle, so a failed login leaves no entry in the table and the caller has
    // nothing to close.
    if (service == INTERNET_SERVICE_FTP && !FtpProbe(*connection, "/")) return nullptr;
    return AddHandle(connection);
}

// Serves HTTP responses and downloaded FTP files alike by pointing body and position at the fields
// of whichever object was found. The local reference to the object keeps those pointers valid
// until the copy is done, even if the handle is closed meanwhile.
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
        // Must come before the size of the body is looked at, and its failure fails the read with
        // *read still 0.
        if (request->stream && !ReadHttpStream(*request)) return FALSE;
        body = &request->body;
        position = &request->readPosition;
    } else if (object && object->kind == Kind::FtpFile &&
               !static_cast<FtpFile*>(object.get())->writing) {
        auto* ftp = static_cast<FtpFile*>(object.get());
        body = &ftp->body;
        position = &ftp->readPosition;
    } else {
        // A handle that exists but cannot be read, such as a session or an FTP file opened for
        // writing, is told apart from one that is not in the table.
        SetLastError(object ? ERROR_INTERNET_INCORRECT_HANDLE_TYPE : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The position never passes the end of the body, which keeps this unsigned subtraction from
    // wrapping. With 10 bytes, position 8 and 4 wanted, 2 are copied; the next call copies 0 and
    // still answers TRUE, which marks the end.
    size_t n = std::min<size_t>(toRead, body->size() - *position);
    if (n) std::memcpy(buffer, body->data() + *position, n);
    *position += n;
    *read = DWORD(n);
    return TRUE;
}

// Hands the bytes to the running transfer through file->pending, with file->lock guarding the
// shared fields and file->changed signalling both ways. *written is either 0 or the full count: a
// failure reports 0 even when the transfer took part of the bytes.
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
        // A transfer can be over without an error code of its own, so a general code stands in and
        // a failed call does not leave the last error at zero.
        SetLastError(file->error ? file->error : ERROR_INTERNET_CONNECTION_ABORTED);
        return FALSE;
    }
    file->pending.append(static_cast<const char*>(buffer), toWrite);
    // Wakes the transfer, which can take the bytes only once the wait below has released the lock.
    file->changed.notify_all();
    // Blocks until the transfer has taken the bytes, so that a failure shows here.
    file->changed.wait(guard, [&] { return file->pending.empty() || file->done; });
    // The wait also ends when the transfer is done, so leftover bytes are the sign of failure. If
    // everything was taken the write succeeds, and a later error of the transfer shows in the next
    // write or when the handle is closed.
    if (!file->pending.empty()) {
        SetLastError(file->error ? file->error : ERROR_INTERNET_CONNECTION_ABORTED);
        return FALSE;
    }
    *written = toWrite;
    return TRUE;
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
    // Picks the field by option and falls back to the receive time-out for anything it does not
    // name, so it may be called only when isTimeout holds. The response size limit takes the same
    // path because it is a DWORD in the same structure.
    auto timeoutOption = [&](Timeouts& timeouts) {
        if (!buffer || length < sizeof(DWORD)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        DWORD value;
        std::memcpy(&value, buffer, sizeof value);
        (option == INTERNET_OPTION_CONNECT_TIMEOUT     ? timeouts.connect
         : option == INTERNET_OPTION_SEND_TIMEOUT      ? timeouts.send
         : option == INTERNET_OPTION_MAX_RESPONSE_SIZE ? timeouts.maxResponse
                                                       : timeouts.receive) = value;
        return TRUE;
    };
    const bool isTimeout =
        option == INTERNET_OPTION_CONNECT_TIMEOUT || option == INTERNET_OPTION_SEND_TIMEOUT ||
        option == INTERNET_OPTION_RECEIVE_TIMEOUT || option == INTERNET_OPTION_MAX_RESPONSE_SIZE;
    if (!handle) {
        if (!isTimeout) {
            SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
            return FALSE;
        }
        // Held until after the return expression has run, so the write to the defaults is covered.
        std::lock_guard<std::mutex> guard(g_defaultsLock);
        return timeoutOption(g_defaults);
    }
    auto object = FindAny(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::string text;
    // Numeric options are kept out because their buffer is not text and need not contain a zero
    // byte. With a length, the text ends at the first zero or at the length: "abcdef" with 3 gives
    // "abc". A length of 0 means zero-terminated text, and a null buffer leaves the text empty,
    // which clears the option.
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
            // The flag, not the text, decides whether the request's name replaces the
            // connection's, so an empty name can be set on purpose. InternetQueryOptionA chooses
            // by the same flag.
            request->userSet = true;
            return TRUE;
        case INTERNET_OPTION_PASSWORD:
            request->password = text;
            request->passwordSet = true;
            return TRUE;
        case INTERNET_OPTION_PROXY_USERNAME:
            // Proxy credentials live on the connection, where ApplySession reads them, so they
            // hold for its other requests too.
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
            // Replaces the flags as a whole. A caller who wants to add one has to query the
            // present value first and set the combination.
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

// Answers fewer options than InternetSetOptionA accepts. Passwords, for example, can be set but
// not read back, and end in ERROR_INTERNET_INVALID_OPTION.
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
            // Gives the name in effect: the request's own if one was set, else the connection's.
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

INTERNET_STATUS_CALLBACK InternetSetStatusCallbackA(HINTERNET sessionHandle,
                                                    INTERNET_STATUS_CALLBACK callback) {
    auto session = Find<Session>(sessionHandle, Kind::Session);
    if (!session) return INTERNET_INVALID_STATUS_CALLBACK;
    // Swaps in one atomic step, so two threads setting callbacks cannot both get the same previous
    // one. A thread already inside RaiseStatus may still call the old callback shortly after this
    // returns, so it must remain callable.
    return session->callback.exchange(callback);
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
        // Taking the entry out under the lock makes one of two competing closes win; the other
        // finds nothing and gets ERROR_INVALID_HANDLE, so an upload is not finished twice.
        object = std::move(it->second);
        g_handles.erase(it);
    }
    // Raised after the lock is released and the entry is gone: the callback may use other handles,
    // but this one is already refused. The information points to a local copy of the handle, valid
    // only during the call.
    RaiseStatus(*object, INTERNET_STATUS_HANDLE_CLOSING, &handle, DWORD(sizeof handle));
    if (object->kind == Kind::FtpFile) {
        auto* file = static_cast<FtpFile*>(object.get());
        if (file->writing) {
            // Done without the table lock, so completing an upload does not hold up lookups of
            // other handles. On an error the call answers FALSE, yet the handle is closed all the
            // same and must not be closed again.
            DWORD error = file->Finish();
            if (error) {
                SetLastError(error);
                return FALSE;
            }
        }
    }
    return TRUE;
}

HINTERNET InternetOpenUrlA(HINTERNET sessionHandle, LPCSTR url, LPCSTR headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context) {
    auto session = Find<Session>(sessionHandle, Kind::Session);
    if (!session) return nullptr;
    char host[1024] = "", path[4096] = "", extra[4096] = "", user[256] = "", password[256] = "";
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    // Each length goes in as the size of its buffer, so a part too long for it makes
    // InternetCrackUrlA fail instead of being cut off.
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
        // Saved across the close, which can itself change the last error, so the caller sees the
        // outcome of FtpOpenFileA.
        DWORD error = GetLastError();
        // Drops only the table's reference, leaving the caller a single handle to close, that of
        // the file.
        InternetCloseHandle(connection);
        SetLastError(error);
        return file;
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return nullptr;
    }
    // Built without a table entry: the request holds the connection, so closing the request's
    // handle releases both.
    auto connection = std::make_shared<Connection>();
    connection->session = session;
    connection->host = host;
    connection->port = parts.nPort;
    connection->user = user;
    connection->password = password;
    auto request = std::make_shared<Request>();
    request->connection = connection;
    request->verb = "GET";
    // Joins the path and the query again, as in "/a" and "?x=1" giving "/a?x=1".
    request->object = std::string(path) + extra;
    // An https URL turns the secure flag on whatever the caller passed; for http the caller's
    // flags stay as given.
    request->flags = flags | (parts.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0);
    request->context = context;
    std::string extraHeaders;
    if (headers)
        extraHeaders =
            headersLength == DWORD(-1) ? std::string(headers) : std::string(headers, headersLength);
    // The exchange comes before AddHandle, so a handle is handed out only for a request that has
    // been performed, and a failure leaves nothing to close.
    if (!PerformHttp(*request, extraHeaders, nullptr, 0)) return nullptr;
    return AddHandle(request);
}
