// WinINet on libcurl: HTTP and HTTPS requests, with the server certificate checked here
// so that each problem maps onto its WinINet error.
#include "platform/inet/wininet_internal.h"
#include "platform/crypt/trust.h"
#include "platform/win32/kernel.h"
#include "platform/win32/lasterror.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace wininet_internal {

namespace {

// ---------------------------------------------------------------------------------------
// Certificates: the chain is verified here, so that each problem maps onto its WinINet
// error and an accepted problem is accepted for one certificate on one host only.
// ---------------------------------------------------------------------------------------

thread_local DWORD* t_chainProblems = nullptr;

// OpenSSL calls this during the chain check, with ok at 0 for a problem. The two validity errors
// set the date bit and other errors set the unknown CA bit, so an expired certificate from an
// unknown issuer ends up with both. The callback has no argument of its own, hence the
// thread-local pointer to the caller's result.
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

// Gives the raw SHA-256 digest, 32 bytes and not hex text. An empty result means no certificate or
// a failed digest, and AcceptedProblems never matches an empty fingerprint.
std::string Fingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || !X509_digest(certificate, EVP_sha256(), digest, &length)) return {};
    return std::string(reinterpret_cast<char*>(digest), length);
}

// The problems the user accepted for the certificate just seen on this host.
DWORD AcceptedProblems(const Request& request, const std::string& host) {
    // The fingerprint in lastCheck must already be that of the present certificate. If the
    // certificate or the host differs from the accepted one, no problem is forgiven.
    if (!request.acceptedFingerprint.empty() &&
        request.acceptedFingerprint == request.lastCheck.fingerprint &&
        request.acceptedHost == host)
        return request.securityFlags;
    return 0;
}

// Takes the place of OpenSSL's own chain check during the handshake. It gathers the chain's
// problems, adds a host name mismatch, removes what the user accepted, and stores the rest in
// lastCheck, from which PerformHttp picks the WinINet error. Returning 0 stops the handshake.
int VerifyChain(X509_STORE_CTX* store, void* argument) {
    Request* request = static_cast<Request*>(argument);
    DWORD problems = 0;
    // The pointer refers to a local variable, so it is set just for the check and cleared straight
    // after it.
    t_chainProblems = &problems;
    X509_STORE_CTX_set_verify_cb(store, RecordChainProblem);
    // The trust anchors are the platform's: the user's "ROOT" store and the CA bundle.
    std::vector<X509*> held;
    // The store only borrows this stack, so stack and certificates must live until
    // X509_verify_cert is done. Freeing the stack does not free its certificates; those in held
    // are released one by one.
    STACK_OF(X509)* anchors = PlatformTrustAnchors(held);
    X509_STORE_CTX_set0_trusted_stack(store, anchors);
    int verified = X509_verify_cert(store);
    t_chainProblems = nullptr;
    sk_X509_free(anchors);
    for (X509* certificate : held)
        X509_free(certificate);
    // The check can fail without a problem reaching the callback. It then counts as an unknown CA,
    // so that a failed check cannot pass as one without problems.
    if (verified <= 0 && problems == 0) problems |= SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    const std::string& host = request->connection->host;
    // The host may be a name or an address in text form, so both are tried. The comparison with 1
    // matters because X509_check_host returns negative values for internal errors; a missing leaf
    // counts as a mismatch.
    bool hostMatches = leaf && (X509_check_host(leaf, host.c_str(), host.size(), 0, nullptr) == 1 ||
                                X509_check_ip_asc(leaf, host.c_str(), 0) == 1);
    if (!hostMatches) problems |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    // This has to come before AcceptedProblems, which compares this field with the accepted
    // fingerprint.
    request->lastCheck.fingerprint = Fingerprint(leaf);
    // What is left once the accepted problems are set aside decides the error.
    request->lastCheck.problems = problems & ~AcceptedProblems(*request, host);
    if (request->lastCheck.problems == 0) {
        // Accepted (or sound): the handshake's verify result, which curl reads, is OK.
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    // Stopping here makes curl report a failed handshake; the precise reason stays in
    // lastCheck.problems. For example, if the date was accepted but the name is wrong too, just
    // the name bit is left.
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
}

// curl calls this when it has set up the TLS context, before the handshake. The argument is the
// Request given as CURLOPT_SSL_CTX_DATA, and it is passed on to VerifyChain.
CURLcode PrepareTls(CURL*, void* context, void* argument) {
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(context), VerifyChain, argument);
    return CURLE_OK;
}

// One error is reported at a time, in the order issuer, date, name. A certificate with an unknown
// issuer and a past date gives ERROR_INTERNET_INVALID_CA first; the date error shows once the
// issuer has been accepted.
DWORD CertificateError(DWORD problems) {
    if (problems & SECURITY_FLAG_IGNORE_UNKNOWN_CA) return ERROR_INTERNET_INVALID_CA;
    if (problems & SECURITY_FLAG_IGNORE_CERT_DATE_INVALID)
        return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    return ERROR_INTERNET_SEC_CERT_CN_INVALID;
}

// ---------------------------------------------------------------------------------------
// HTTP
// ---------------------------------------------------------------------------------------

size_t CollectHeader(char* data, size_t size, size_t count, void* target) {
    // curl hands over one header line per call, without an ending zero, so the string is built
    // from the given length and its line end is cut off.
    Request* request = static_cast<Request*>(target);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // PerformHttp clears this flag for each send, so the two events are raised once even when
        // redirects bring several responses.
        if (!request->responseStarted) {
            request->responseStarted = true;
            RaiseStatus(*request, INTERNET_STATUS_REQUEST_SENT);
            RaiseStatus(*request, INTERNET_STATUS_RECEIVING_RESPONSE);
        }
        // A new status line (after a redirect or "100 Continue"): a new response.
        request->responseHeaders.clear();
        // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the text is "Not Found". A
        // line without a second space, such as "HTTP/2 200", gives an empty text.
        size_t first = line.find(' ');
        size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        request->statusText = second == std::string::npos ? "" : line.substr(second + 1);
        request->responseHeaders.push_back(line);
    } else if (!line.empty()) {
        request->responseHeaders.push_back(line);
    }
    // A different count would make curl abort the transfer.
    return size * count;
}

// The name is compared without regard to case and must be followed directly by the colon, so
// "Content-Type" does not match "Content-Type-X: 1". The length test comes first and keeps the
// index inside the line.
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
    // The first matching line wins. For "Content-Length: 42" the search starts at 15, just after
    // the colon, skips one space and returns "42".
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

// Called by curl once the connection stands, just before the request goes out.
int ConnectionReady(void* argument, char* address, char*, int, int) {
    // curl gives this one call when the connection is up, so the events for the resolved name and
    // the connection are raised together here. A return value other than CURL_PREREQFUNC_OK would
    // abort the request.
    const Request& request = *static_cast<Request*>(argument);
    std::string ip = address ? address : "";
    RaiseStatusText(request, INTERNET_STATUS_NAME_RESOLVED, ip);
    RaiseStatusText(request, INTERNET_STATUS_CONNECTING_TO_SERVER, ip);
    RaiseStatusText(request, INTERNET_STATUS_CONNECTED_TO_SERVER, ip);
    RaiseStatus(request, INTERNET_STATUS_SENDING_REQUEST);
    return CURL_PREREQFUNC_OK;
}

} // namespace

namespace {

// Unread bytes a response holds before curl is asked to wait for the reader. A body up to
// this size has fully arrived when HttpSendRequestA returns (so a failure in it fails the
// send); a larger one streams through this window as InternetReadFile takes it.
constexpr size_t kStreamWindow = 4 << 20;

// This is curl's write callback for an HTTP body. The limit and the window are both tested before
// anything is stored, so a refused block leaves body and received as they were.
size_t StreamBody(char* data, size_t size, size_t count, void* target) {
    Request& request = *static_cast<Request*>(target);
    HttpStream& stream = *request.stream;
    // A limit of 0 means none. With a limit of 100 and 90 bytes received, a block of 20 would make
    // 110 and ends the transfer.
    if (request.responseLimit && request.received + size * count > request.responseLimit) {
        request.tooLarge = true;
        return 0; // curl ends the transfer with a write error
    }
    // When paused, curl keeps this block and delivers it again later, so it must not be appended
    // or counted now. As the test looks at what is already unread, the last block accepted may
    // take the body somewhat past the window.
    if (request.body.size() - request.readPosition >= kStreamWindow) {
        stream.easy.watch.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Waiting until at least half has been read keeps the moving cheap: with 300 KiB read of 500
    // KiB, 300 are dropped and 200 moved. The 256 KiB floor avoids doing this for small amounts.
    if (request.readPosition >= (256u << 10) && request.readPosition >= request.body.size() / 2) {
        // Drop what has been read; the bytes moved never exceed those dropped.
        request.body.erase(0, request.readPosition);
        request.readPosition = 0;
    }
    request.body.append(data, size * count);
    request.received += size * count;
    return size * count;
}

// An answer that grew past the session's limit: what arrived is dropped, so that the limit
// bounds the memory an answer takes, and the read or send fails.
DWORD ResponseTooLarge(Request& request) {
    // clear alone would keep the memory allocated. readPosition has to return to 0 with it, since
    // the unread size is computed by an unsigned subtraction.
    request.body.clear();
    request.body.shrink_to_fit();
    request.readPosition = 0;
    return ERROR_INTERNET_RESPONSE_TOO_LARGE;
}

} // namespace

// Makes unread bytes available, running the transfer further if there are none. True with nothing
// left unread means the end of the body; false means a failed transfer, with the last error set.
// The request must still have its stream when this is called.
bool ReadHttpStream(Request& request) {
    HttpStream& stream = *request.stream;
    if (request.readPosition < request.body.size()) return true;
    // The flag is cleared before curl is told to go on, because curl_easy_pause may call
    // StreamBody at once, and that call may set it again.
    if (!stream.done && stream.easy.watch.paused) {
        stream.easy.watch.paused = false;
        stream.easy.watch.last = std::chrono::steady_clock::now();
        curl_easy_pause(stream.easy.handle, CURLPAUSE_CONT);
    }
    stream.Drive([&] { return request.readPosition < request.body.size(); });
    if (request.readPosition < request.body.size()) return true;
    // Everything has arrived (or the transfer broke off).
    DWORD error = request.tooLarge ? ResponseTooLarge(request) : stream.easy.Error();
    // The error is read before this line because it lives in the stream, which may be destroyed
    // here.
    request.stream.reset();
    if (error) {
        SetLastError(error);
        return false;
    }
    return true;
}

// Write callback that collects a whole answer in a string without pausing; FtpOpenFileA uses it
// for downloads.
size_t AppendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Sends the request and returns once the answer is complete or its unread part fills the window.
// In the second case the stream stays in the request and ReadHttpStream continues it. An answer
// such as 404 or 401 is still a success here; the caller finds it in status.
BOOL PerformHttp(Request& request, const std::string& extraHeaders, const void* body,
                 size_t bodyLength) {
    Connection& connection = *request.connection;
    const Session& session = *connection.session;
    const bool secure = request.flags & INTERNET_FLAG_SECURE;
    INTERNET_PORT port = connection.port
                             ? connection.port
                             : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    // The path has to begin with a slash because it follows the port directly: "a.html" becomes
    // "/a.html".
    std::string object =
        request.object.empty() || request.object[0] != '/' ? "/" + request.object : request.object;
    std::string url = std::string(secure ? "https://" : "http://") + HostForUrl(connection.host) +
                      ":" + std::to_string(port) + EscapePath(object);

    request.stream.reset(); // an earlier send's transfer ends here
    // The old answer is wiped before anything can fail, so a failed send does not leave the status
    // or body of an earlier one behind. HttpQueryInfoA refuses to answer while sent is false.
    request.sent = false;
    request.status = 0;
    request.statusText.clear();
    request.responseHeaders.clear();
    request.body.clear();
    request.readPosition = 0;
    request.lastCheck = {};
    request.responseStarted = false;
    request.responseLimit = session.timeouts.maxResponse;
    request.received = 0;
    request.tooLarge = false;

    // The local pointer keeps the stream alive to the end of this function. Without it, the resets
    // of request.stream below would destroy the easy handle while easy.result is still needed.
    auto stream = std::make_shared<HttpStream>();
    Easy& easy = stream->easy;
    if (!easy.handle || !stream->multi) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return FALSE;
    }
    // StreamBody reaches the stream through the request, so this has to be set before the transfer
    // runs. curl in turn holds the request's plain address, so the request must not go away while
    // its stream lives.
    request.stream = stream;
    CURL* c = easy.handle;
    ApplySession(easy, session, connection);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, StreamBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &request);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &request);

    // Works on a copy, so the extra headers apply to this send and are not kept for the next one.
    std::vector<std::string> lines = request.headers;
    // Splits at CRLF and skips empty lines. For "A: 1\r\nB: 2" the first line is 0 to 4, the next
    // starts at 6 and ends at 10, and a start of 12 ends the loop.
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
    // A header name with nothing after the colon tells curl to leave that header out. Without
    // this, curl may hold back a larger body while it waits for "100 Continue".
    easy.Header("Expect:");

    const std::string verb = request.verb.empty() ? "GET" : request.verb;
    if (verb == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (verb == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        // Other verbs, such as PUT, also go through curl's POST handling, which sends the body;
        // just the word in the request line is replaced.
        if (verb != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, verb.c_str());
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // The size has to be set before the copy is made. Otherwise curl would measure the body as
        // text and stop at the first zero byte.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodyLength));
        // Copied: the caller's buffer may go before the answer has been read.
        curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body ? body : "");
        if (!hasContentType) // the body goes as it is, with no type of curl's choosing
            easy.Header("Content-Type:");
    }
    // Set after the last call to easy.Header, so that curl receives the finished list.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, easy.list);

    // User and password fall back to the connection's values separately. The flags tell a value
    // set to empty from one that was never set, and an empty user name means that no login is
    // given to curl.
    const std::string& user = request.userSet ? request.user : connection.user;
    const std::string& password = request.passwordSet ? request.password : connection.password;
    if (!user.empty()) {
        // Sent only when the server asks for them.
        curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
    }
    // With the flag set, a redirect answer is returned to the caller as it is. Otherwise curl
    // follows up to 10 redirects, and one more ends the transfer with CURLE_TOO_MANY_REDIRECTS.
    if (!(request.flags & INTERNET_FLAG_NO_AUTO_REDIRECT)) {
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
        // A secure request never continues over plain HTTP.
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    }
    if (secure) {
        // Peer checking has to be on for a refusal by VerifyChain to stop the handshake.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L); // checked in VerifyChain
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, PrepareTls);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &request);
        // A fresh handshake for every send, so that the check sees the certificate.
        curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }

    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, ConnectionReady);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &request);
    // Raised before the transfer starts, because ConnectionReady runs only when the name is
    // already resolved.
    RaiseStatusText(request, INTERNET_STATUS_RESOLVING_NAME, connection.host);

    // Runs until the answer is in, or its window is full.
    easy.watch.last = std::chrono::steady_clock::now();
    curl_multi_add_handle(stream->multi, c);
    stream->Drive([&] { return easy.watch.paused; });
    // A paused transfer has no result yet and counts as a success so far; a later failure comes
    // out of ReadHttpStream.
    DWORD error = stream->done ? easy.Error() : 0;
    // Replaces the write error that curl reports when StreamBody refuses a block.
    if (request.tooLarge) error = ResponseTooLarge(request);
    if (error) {
        request.stream.reset();
        // curl's result says only that the handshake failed. The problems left by VerifyChain
        // narrow it down to the issuer, date or name error that InternetErrorDlg can ask about.
        if (secure && request.lastCheck.problems &&
            (easy.result == CURLE_PEER_FAILED_VERIFICATION ||
             easy.result == CURLE_SSL_CONNECT_ERROR))
            error = CertificateError(request.lastCheck.problems);
        SetLastError(error);
        return FALSE;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &request.status);
    request.sent = true;
    // A finished answer lies completely in request.body, so the transfer and its connection are no
    // longer needed.
    if (stream->done) request.stream.reset();
    // For an answer that is still streaming this is the amount that has arrived so far, not the
    // full length.
    DWORD received = DWORD(request.body.size());
    RaiseStatus(request, INTERNET_STATUS_RESPONSE_RECEIVED, &received, DWORD(sizeof received));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace wininet_internal

using namespace wininet_internal;

// Only builds the request and its handle; nothing goes over the network until HttpSendRequestA.
// The request shares ownership of the connection, so the connection object lives at least as long
// as the request.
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
    HINTERNET handle = AddHandle(request);
    // Raised after AddHandle because the event carries the new handle.
    RaiseStatus(*request, INTERNET_STATUS_HANDLE_CREATED, &handle, DWORD(sizeof handle));
    return handle;
}

// Adds, replaces or refuses header lines for later sends of this request. Lines are handled one
// after another, so when one is refused, those before it have already taken effect.
BOOL HttpAddRequestHeadersA(HINTERNET requestHandle, LPCSTR headers, DWORD length,
                            DWORD modifiers) {
    auto request = Find<Request>(requestHandle, Kind::Request);
    if (!request) return FALSE;
    if (!headers) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A length of -1 means that the text ends at its zero byte; otherwise exactly length
    // characters are taken.
    std::string text = length == DWORD(-1) ? std::string(headers) : std::string(headers, length);
    for (size_t start = 0; start < text.size();) {
        // Either character ends a line, so CRLF, CR and LF are all accepted. In "A: 1\r\nB: 2" the
        // CR ends the first line at 4, the LF at 5 gives an empty line that is skipped, and the
        // second starts at 6.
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
            // Replace is tested first, so it wins when combined with other modifiers, and it
            // changes the first line of that name. Add-if-new refuses a name that exists. In the
            // remaining cases a second line of the same name is added.
            if (modifiers & HTTP_ADDREQ_FLAG_REPLACE)
                *existing = line;
            else if (modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW) {
                SetLastError(ERROR_HTTP_INVALID_HEADER);
                return FALSE;
            } else
                request->headers.push_back(line);
        } else if ((modifiers & (HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_ADD_IF_NEW)) ||
                   !(modifiers & HTTP_ADDREQ_FLAG_REPLACE)) {
            // The name is new here. Replace by itself has nothing to replace and leaves the list
            // alone without an error; replace together with an add flag, or no modifier at all,
            // adds the line.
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
    // The extra headers follow the same length rule as in HttpAddRequestHeadersA, but PerformHttp
    // uses them for this one send.
    if (headers)
        extra =
            headersLength == DWORD(-1) ? std::string(headers) : std::string(headers, headersLength);
    // Without a body pointer the length is forced to 0, whatever the caller passed.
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
    // Until a send has worked, there is no answer to ask about.
    if (!request->sent) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    // The low 16 bits name the item wanted; the flags above them choose the form of the result.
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
        // The status line comes first, as CollectHeader stored it, and an empty line closes the
        // block. After redirects this is the last response alone.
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
        // Checked before the number flag, so a date wins if both are set. A value that cannot be
        // read as a date gives ERROR_HTTP_INVALID_HEADER.
        if (infoLevel & HTTP_QUERY_FLAG_SYSTEMTIME) {
            time_t when = curl_getdate(value.c_str(), nullptr);
            struct tm parts {};
            if (when == -1 || !gmtime_r(&when, &parts)) {
                SetLastError(ERROR_HTTP_INVALID_HEADER);
                return FALSE;
            }
            // The needed size is written back, so the caller can repeat the call with a large
            // enough buffer.
            if (!buffer || *bufferLength < sizeof(SYSTEMTIME)) {
                *bufferLength = sizeof(SYSTEMTIME);
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return FALSE;
            }
            SYSTEMTIME time{};
            // The tm fields count years from 1900 and months from 0: for March 2024 they hold 124
            // and 2, which become 2024 and 3. The time is in UTC, and the milliseconds stay 0.
            time.wYear = WORD(parts.tm_year + 1900);
            time.wMonth = WORD(parts.tm_mon + 1);
            time.wDayOfWeek = WORD(parts.tm_wday);
            time.wDay = WORD(parts.tm_mday);
            time.wHour = WORD(parts.tm_hour);
            time.wMinute = WORD(parts.tm_min);
            time.wSecond = WORD(parts.tm_sec);
            // Copied bytewise, so the caller's buffer needs no particular alignment.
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
