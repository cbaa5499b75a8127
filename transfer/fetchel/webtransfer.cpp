// WebTransfer: downloads with one redirect and the name-and-password prompt, linked
// files, uploads by HTTP PUT or FTP, the error record and the completion message.
#include "transfer/fetchel/webtransfer.h"

#include "foundation/base64.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fetchel {

namespace {

// Moves files between a web or FTP server and the local disk, keeping one error record and telling
// the owner window when asked. A transfer splits the URL, fills the server, port and object
// members, opens the connection and request handles, and then copies data. Failures mostly go
// through Record, which stores the error, reports its text and closes both handles. Linked files
// rely on the server, path and result file left by an earlier page download. The completion
// message is built from the error record and result path, so it belongs after the transfer and
// before the record is cleared.
constexpr DWORD kExistingConnection = 0x20000000; // reuse an existing connection
// Block size for reading server answers and for reading the local file of an HTTP upload.
constexpr DWORD kReadChunk = 32768;
constexpr const char* kDownloadHeaders = "Accept: text/*\r\nUser-Agent: Vrn_Download\r\n";
constexpr const char* kLinkHeaders = "Accept: */*\r\nUser-Agent: Vrn_Download\r\n";

std::string Trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

// A directory does not count as a file, and a failing lookup gives false instead of an exception.
bool FileExists(const std::string& path) {
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_regular_file(path, ignored);
}

void DeleteLocalFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// The pattern must hold exactly one %s and must come from the code, not from outside data. A long
// value is cut to fit kTextBufferSize including the closing zero.
std::string Formatted(const char* pattern, const std::string& value) {
    char buffer[kTextBufferSize];
    std::snprintf(buffer, sizeof buffer, pattern, value.c_str());
    return buffer;
}

// The context is the WebTransfer pointer given when the connection and request handles are opened.
// The session handle is opened without one, so its own events arrive with zero and are dropped.
void CALLBACK SessionStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information,
                            DWORD length) {
    if (context) reinterpret_cast<WebTransfer*>(context)->OnStatus(status, information, length);
}

// User and password are joined by a colon and encoded as one string, as Basic authentication
// requires. The closing line break makes the result a complete header line.
std::string BasicAuthorization(const std::string& user, const std::string& password) {
    Base64Coder coder;
    std::string pair = user + ":" + password;
    coder.Encode(reinterpret_cast<const uint8_t*>(pair.data()), uint32_t(pair.size()));
    return std::string("Authorization: Basic ") + coder.Text() + "\r\n";
}

} // namespace

// Each buffer is one byte longer than the whole URL, so no single component can outgrow it. On
// failure the result keeps ok false and carries the error code, which DownloadLinked uses to
// recognise relative links.
UrlParts SplitUrl(const std::string& url) {
    UrlParts out;
    std::vector<char> host(url.size() + 1), path(url.size() + 1), extra(url.size() + 1);
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host.data();
    parts.dwHostNameLength = DWORD(host.size());
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = DWORD(path.size());
    parts.lpszExtraInfo = extra.data();
    parts.dwExtraInfoLength = DWORD(extra.size());
    if (!InternetCrackUrlA(url.c_str(), 0, 0, &parts)) {
        out.error = GetLastError();
        return out;
    }
    out.ok = true;
    out.scheme = parts.nScheme;
    out.host = host.data();
    out.port = parts.nPort;
    out.object = std::string(path.data()) + extra.data();
    return out;
}

bool IsHttp(INTERNET_SCHEME scheme) {
    return scheme == INTERNET_SCHEME_HTTP || scheme == INTERNET_SCHEME_HTTPS;
}

// Other 3xx answers, such as 300 and 304, are left out because they name no single new place to
// fetch; Download turns them into an error later.
bool IsRedirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool RedirectLocation(HINTERNET request, const std::string& answeringUrl, std::string& location) {
    DWORD length = 0;
    // The first call has no buffer and serves to learn the needed size; the second one fills the
    // string.
    HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &length, nullptr);
    if (!length) return false;
    std::string headers(length, '\0');
    if (!HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, headers.data(), &length, nullptr))
        return false;
    // After success the length no longer counts the closing zero, so the string is cut to the real
    // text.
    headers.resize(length);
    std::string lower = headers;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    // The search runs on a lowercase copy because header names ignore case, while the value is cut
    // from the original at the same offsets. The leading line break ties the match to the start of
    // a line, so "Content-Location:" is not taken for it.
    size_t at = lower.find("\r\nlocation:");
    if (at == std::string::npos) return false;
    size_t start = at + std::strlen("\r\nlocation:");
    size_t end = headers.find("\r\n", start);
    std::string given = Trim(headers.substr(start, end == std::string::npos ? end : end - start));
    if (given.empty()) return false;
    DWORD size = 0;
    InternetCombineUrlA(answeringUrl.c_str(), given.c_str(), nullptr, &size, 0);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    location.assign(size, '\0');
    if (!InternetCombineUrlA(answeringUrl.c_str(), given.c_str(), location.data(), &size, 0))
        return false;
    location.resize(size);
    return true;
}

// ---------------------------------------------------------------------------------------
// Construction and the error record
// ---------------------------------------------------------------------------------------

WebTransfer::WebTransfer(HWND owner, int mode, const std::string& url,
                         const std::string& folderOrFile, bool deleteAfterUpload,
                         UINT completionMessage, FetchelStatusCallback callback, WORD downloadId,
                         WORD uploadId)
    : owner_(owner), completionMessage_(completionMessage), mode_(mode), url_(Trim(url)),
      deleteAfterUpload_(deleteAfterUpload), downloadId_(downloadId), uploadId_(uploadId),
      callback_(callback), requestFlags_(kExistingConnection) {
    // For an upload this is the local file's name and is kept exactly as given. Otherwise it is a
    // folder and gets a closing slash, since file names are later appended directly. An empty
    // folder stays empty, which leaves the names relative to the current directory.
    if (mode_ == kUpload) {
        folderOrFile_ = folderOrFile;
    } else {
        folderOrFile_ = Trim(folderOrFile);
        if (!folderOrFile_.empty() && folderOrFile_.back() != '/') folderOrFile_ += '/';
        if (mode_ == kPageDownload && !folderOrFile_.empty()) {
            // The page's folder remembers where it came from.
            if (FILE* note = std::fopen((folderOrFile_ + "url.txt").c_str(), "wb")) {
                std::fwrite(url_.data(), 1, url_.size(), note);
                std::fclose(note);
            }
        }
    }
    // Decided once, here: if the address names an existing local file, Download later returns that
    // path without touching the network.
    localSource_ = FileExists(url_);
    session_ = InternetOpenA("Vrn_WebSession", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    // Handles opened from the session inherit this callback, so it is set once, before the first
    // connection.
    if (session_) InternetSetStatusCallbackA(session_, SessionStatus);
}

WebTransfer::~WebTransfer() {
    CloseHandles();
    if (session_) InternetCloseHandle(session_);
}

// The flags are rebuilt from the base value, so switching reload off really removes the flag. The
// change applies to GET requests opened afterwards; HttpUpload composes its own flags.
void WebTransfer::SetReload(bool reload) {
    reload_ = reload;
    requestFlags_ = kExistingConnection | (reload ? INTERNET_FLAG_RELOAD : 0);
}

// The request goes before the connection it was opened from. Clearing both members lets this run
// again without closing a handle twice, which happens when a failure is recorded and Upload then
// closes as well. The session stays open for further transfers.
void WebTransfer::CloseHandles() {
    if (request_) InternetCloseHandle(request_);
    if (connection_) InternetCloseHandle(connection_);
    request_ = connection_ = nullptr;
}

void WebTransfer::ClearError() {
    errorKind_ = kNoError;
    errorCode_ = 0;
    errorText_.clear();
}

// Stores the failure, reports a non-empty text and closes the current handles, so callers can
// simply return false afterwards. The failure is built before this body runs, so a GetLastError
// call in the argument is evaluated before the handles are closed.
void WebTransfer::Record(const Failure& failure) {
    errorKind_ = failure.kind;
    errorCode_ = failure.code;
    // Cut to the length that fits a text buffer of kTextBufferSize with its closing zero.
    errorText_ = failure.text.substr(0, kTextBufferSize - 1);
    if (!errorText_.empty()) Report(errorText_);
    CloseHandles();
}

WebTransfer::Failure WebTransfer::TransferFailure(DWORD code) const {
    return {kTransferError, code, WebExceptionText(code)};
}

WebTransfer::Failure WebTransfer::InternetFailure(DWORD code) const {
    return {kInternetError, code, InternetErrorText(code)};
}

void WebTransfer::Report(const std::string& text) {
    if (callback_) callback_(text.c_str());
}

// Session steps stay silent until a transfer has announced its file and set statusTexts_, so
// "Reading file" or "Writing file" comes before the connection steps.
void WebTransfer::OnStatus(DWORD status, const void* information, DWORD length) {
    if (!statusTexts_) return;
    Report(SessionStatusText(status, information, length));
}

// ---------------------------------------------------------------------------------------
// Download
// ---------------------------------------------------------------------------------------

void WebTransfer::SetObjectPath(const std::string&, const std::string&,
                                const std::string& parsedPath, bool& defaultDocument) {
    // The two names differ in their leading slash: "/a/b.htm" gives objectPath_ "a/b.htm", against
    // which links are resolved, and fileName_ "/a/b.htm". The flag tells the caller that the
    // document name was invented here and did not come from the URL.
    defaultDocument = false;
    objectPath_ = parsedPath.empty() || parsedPath[0] != '/' ? parsedPath : parsedPath.substr(1);
    fileName_ = parsedPath;
    if (parsedPath.empty()) {
        fileName_ = "index.htm";
        // With an empty path objectPath_ is empty too, so it becomes "/" and then "/index.htm".
        if (objectPath_.empty() || objectPath_.back() != '/') objectPath_ += '/';
        objectPath_ += "index.htm";
        defaultDocument = true;
    } else if (parsedPath == "/") {
        fileName_ = objectPath_ = "/index.htm";
        defaultDocument = true;
    }
}

// Expects server_, port_ and objectForRequest_ to be set and the old handles to be closed, because
// it overwrites both members. On failure a connection may remain open; the caller's Record closes
// it.
bool WebTransfer::OpenGet(bool secure, const std::string& referrer, const char* headers) {
    connection_ = InternetConnectA(session_, server_.c_str(), port_, nullptr, nullptr,
                                   INTERNET_SERVICE_HTTP, 0, DWORD_PTR(this));
    if (!connection_) return false;
    // Redirects are answered here, once, not by the layer.
    DWORD flags =
        requestFlags_ | INTERNET_FLAG_NO_AUTO_REDIRECT | (secure ? INTERNET_FLAG_SECURE : 0);
    request_ = HttpOpenRequestA(connection_, "GET", objectForRequest_.c_str(), nullptr,
                                referrer.empty() ? nullptr : referrer.c_str(), nullptr, flags,
                                DWORD_PTR(this));
    if (!request_) return false;
    HttpAddRequestHeadersA(request_, headers, DWORD(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    return true;
}

// Can be called repeatedly on the same request, which is how Authorise retries after adding a
// header. On false, the caller reads the cause from GetLastError.
bool WebTransfer::SendAndReadStatus(DWORD& status) {
    if (!HttpSendRequestA(request_, nullptr, 0, nullptr, 0)) return false;
    DWORD length = sizeof status;
    return HttpQueryInfoA(request_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                          &length, nullptr);
}

// Reads from request_, so whichever request is to be saved must sit in that member. On failure the
// partial file is removed and the error is already recorded, which also means the handles are
// closed.
bool WebTransfer::CopyResponseTo(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Record({kOtherError, GetLastError(), Formatted("Cannot create the file %s.", path)});
        return false;
    }
    std::vector<char> chunk(kReadChunk);
    bool ok = true;
    while (true) {
        DWORD read = 0;
        if (!InternetReadFile(request_, chunk.data(), kReadChunk, &read)) {
            // Fetched first, because closing and deleting the file may change the last error.
            DWORD error = GetLastError();
            CloseHandle(file);
            DeleteLocalFile(path); // no half file is left behind
            Record(InternetFailure(error));
            return false;
        }
        // A successful read of zero bytes marks the end of the answer.
        if (!read) break;
        DWORD written = 0;
        // A short write counts as a failure too, for instance when the disk fills up.
        if (!WriteFile(file, chunk.data(), read, &written, nullptr) || written != read) {
            ok = false;
            break;
        }
    }
    CloseHandle(file);
    if (!ok) {
        DeleteLocalFile(path);
        Record({kOtherError, GetLastError(), Formatted("Cannot write the file %s.", path)});
        return false;
    }
    return true;
}

// Asks again for as long as the server answers 401, resending the same request each time. It stops
// when prompting is not allowed or the prompt returns false. Any status other than 401 gives true,
// even 404, so the caller must still check it.
bool WebTransfer::Authorise(const std::string& url, DWORD& status) {
    bool authorised = false;
    while (status == 401) {
        if (!promptAllowed_ || !AskNameAndPassword(owner_, url)) break;
        const Credentials& credentials = ProcessCredentials();
        std::string header = BasicAuthorization(credentials.user, credentials.password);
        HttpAddRequestHeadersA(request_, header.c_str(), DWORD(-1),
                               authorised ? HTTP_ADDREQ_FLAG_REPLACE : HTTP_ADDREQ_FLAG_ADD);
        authorised = true;
        if (!SendAndReadStatus(status)) {
            OutputDebugStringA("Nepovedlo se dalsi SendRequest\n");
            Record(InternetFailure(GetLastError()));
            return false;
        }
    }
    if (status == 401) {
        Record(TransferFailure(4));
        return false;
    }
    return true;
}

// Runs in a fixed order: split the URL, send, authorise, follow at most one redirect, check the
// status, and only then create the file. An error page therefore never overwrites an earlier
// download. A local source also returns true, but transferred_ stays false because nothing was
// fetched.
bool WebTransfer::Download() {
    ClearError();
    transferred_ = false;
    if (localSource_) {
        resultPath_ = url_;
        return true;
    }
    UrlParts parts = SplitUrl(url_);
    // A file URL is handed back in resultPath_ and marked as an error without a text. Record is
    // bypassed, so nothing is reported, but PostCompletion will send the path with the success
    // flag at 0.
    if (parts.ok && parts.scheme == INTERNET_SCHEME_FILE) {
        resultPath_ = url_;
        errorKind_ = kOtherError;
        return false;
    }
    if (!parts.ok || !IsHttp(parts.scheme)) {
        Record(TransferFailure(1));
        return false;
    }
    if (!session_) {
        Record(InternetFailure(GetLastError()));
        return false;
    }
    std::string currentUrl = url_;
    bool secure = parts.scheme == INTERNET_SCHEME_HTTPS;
    server_ = parts.host;
    port_ = parts.port;
    bool defaultDocument = false;
    SetObjectPath(url_, server_, parts.object, defaultDocument);
    // The server is asked for its own default document with an empty object name; "index.htm"
    // serves only as the local name.
    objectForRequest_ = defaultDocument ? "" : parts.object;
    Report(Formatted("Reading file %s", fileName_));
    statusTexts_ = true;

    DWORD status = 0;
    // If opening fails, sending is skipped, and both cases share one error path.
    if (!OpenGet(secure, url_, kDownloadHeaders) || !SendAndReadStatus(status)) {
        Record(InternetFailure(GetLastError()));
        return false;
    }
    if (!Authorise(currentUrl, status)) return false;
    // One redirect is followed; 307 and 308 keep the method, which is GET here as for
    // the others.
    if (IsRedirect(status)) {
        std::string location;
        if (!RedirectLocation(request_, currentUrl, location)) {
            Record(TransferFailure(2));
            return false;
        }
        // Must come after RedirectLocation, which reads the headers from request_, and before
        // OpenGet, which would overwrite the open handles.
        CloseHandles();
        UrlParts target = SplitUrl(location);
        if (!target.ok) {
            Record(TransferFailure(2));
            return false;
        }
        // A readable target of another kind, such as ftp, is recorded as code 1, while a missing
        // or unreadable one is code 2.
        if (!IsHttp(target.scheme)) {
            Record(TransferFailure(1));
            return false;
        }
        // From here on the password prompt names the address that actually answers.
        currentUrl = location;
        secure = target.scheme == INTERNET_SCHEME_HTTPS;
        server_ = target.host;
        port_ = target.port;
        SetObjectPath(location, server_, target.object, defaultDocument);
        objectForRequest_ = defaultDocument ? "" : target.object;
        Report(Formatted("Reading file %s", fileName_));
        if (!OpenGet(secure, location, kDownloadHeaders) || !SendAndReadStatus(status)) {
            Record(InternetFailure(GetLastError()));
            return false;
        }
        // The redirected server may ask for its own credentials.
        if (!Authorise(currentUrl, status)) return false;
    }
    if (status >= 400) {
        Record(TransferFailure(status));
        return false;
    }
    // Any other 3xx answer (a second redirect, a choice of documents, "not modified") has
    // no document in its body: it is never saved as the download.
    if (status >= 300) {
        // The code keeps the real status, but the text is taken from entry 2: a status such as 302
        // has no phrase of its own and would leave the record empty.
        Record({kTransferError, status, WebExceptionText(2)});
        return false;
    }
    // A name set in targetName_ wins over the last part of the address.
    std::string name = targetName_.empty() ? LastComponent(fileName_) : targetName_;
    resultPath_ = folderOrFile_ + SafeFileName(name, "index.htm");
    if (!CopyResponseTo(resultPath_)) return false;
    // Record closes the handles on failures; the successful path has to do it itself.
    CloseHandles();
    transferred_ = true;
    return true;
}

// ---------------------------------------------------------------------------------------
// Linked files
// ---------------------------------------------------------------------------------------

bool WebTransfer::DownloadLinked(const std::string& rawLink) {
    // Needs an earlier Download, whose server_, port_, objectPath_ and resultPath_ it uses. A
    // false result means only that this link was skipped, and the error record stays as it was.
    const std::string link = Trim(rawLink);
    if (link.empty() || !session_) return false;
    UrlParts parts = SplitUrl(link);
    std::string server = server_;
    INTERNET_PORT port = port_;
    std::string object;
    bool secure;
    if (!parts.ok) {
        // A link without a scheme, such as "img/a.gif", fails with this code and is treated as
        // relative. Any other parsing error rejects the link.
        if (parts.error != ERROR_INTERNET_UNRECOGNIZED_SCHEME) return false;
        // Relative: on the page's server, against the page's path.
        object = "/" + ResolveLink(link, objectPath_);
        while (object.size() > 1 && object[1] == '/')
            object.erase(0, 1);
        UrlParts page = SplitUrl(url_);
        secure = page.ok && page.scheme == INTERNET_SCHEME_HTTPS;
    } else if (IsHttp(parts.scheme)) {
        server = parts.host;
        port = parts.port;
        object = parts.object.empty() ? "/" : parts.object;
        secure = parts.scheme == INTERNET_SCHEME_HTTPS;
    } else {
        return false; // file links and other services are never fetched
    }
    HINTERNET connection = InternetConnectA(session_, server.c_str(), port, nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, DWORD_PTR(this));
    if (!connection) return false;
    // Unlike OpenGet, this leaves automatic redirects on, so WinINet follows them for linked
    // files.
    DWORD flags = requestFlags_ | (secure ? INTERNET_FLAG_SECURE : 0);
    HINTERNET request = HttpOpenRequestA(connection, "GET", object.c_str(), nullptr, nullptr,
                                         nullptr, flags, DWORD_PTR(this));
    bool ok = false;
    if (request) {
        HttpAddRequestHeadersA(request, kLinkHeaders, DWORD(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW);
        DWORD status = 0, length = sizeof status;
        if (HttpSendRequestA(request, nullptr, 0, nullptr, 0) &&
            HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                           &length, nullptr) &&
            status < 400) {
            Report(Formatted("Reading file %s", link));
            std::string path = folderOrFile_ + SafeFileName(LastComponent(link), "unnamed");
            // The page's own file is never replaced by a linked one.
            if (path != resultPath_) {
                // CopyResponseTo reads from request_, so the linked request takes that place for
                // the copy and the previous one waits in the local variable.
                std::swap(request, request_);
                // A failed copy calls Record, which overwrites these three values, so they are
                // saved first and put back afterwards. The callback still receives the failure
                // text.
                const int kind = errorKind_;
                const DWORD code = errorCode_;
                const std::string text = errorText_;
                ok = CopyResponseTo(path);
                // A linked file that fails is skipped without an error record.
                errorKind_ = kind;
                errorCode_ = code;
                errorText_ = text;
                std::swap(request, request_);
            }
        }
        // Empty when the copy failed: Record has then already closed the linked request through
        // request_, and the swap back brought a null here.
        if (request) InternetCloseHandle(request);
    }
    InternetCloseHandle(connection);
    return ok;
}

// ---------------------------------------------------------------------------------------
// Upload
// ---------------------------------------------------------------------------------------

bool WebTransfer::FtpUpload() {
    // Option 1 selects passive mode, in which the client opens the data connection; any other
    // value keeps the default.
    DWORD flags = ftpOption_ == 1 ? INTERNET_FLAG_PASSIVE : 0;
    const Credentials& credentials = ProcessCredentials();
    connection_ = InternetConnectA(session_, server_.c_str(), port_, credentials.user.c_str(),
                                   credentials.password.c_str(), INTERNET_SERVICE_FTP, flags,
                                   DWORD_PTR(this));
    if (!connection_) {
        Record(InternetFailure(GetLastError()));
        return false;
    }
    bool folderEntered;
    size_t slash = fileName_.rfind('/');
    // For "/pub/a/x.txt" the last slash is at 6 and the folder is "/pub/a". For "/x.txt" it is at
    // 0, so the root is entered instead.
    if (slash != std::string::npos && slash > 0) {
        std::string folder = fileName_.substr(0, slash);
        FtpCreateDirectoryA(connection_, folder.c_str()); // it may well exist already
        folderEntered = FtpSetCurrentDirectoryA(connection_, folder.c_str());
    } else {
        folderEntered = FtpSetCurrentDirectoryA(connection_, "/");
    }
    if (!FtpPutFileA(connection_, folderOrFile_.c_str(), fileName_.c_str(),
                     FTP_TRANSFER_TYPE_BINARY, DWORD_PTR(this))) {
        // Failing to enter the folder does not stop the attempt; it only selects the error. Code 5
        // gives "Bad path", while 1000 is unlisted and gives kUnspecificError.
        Record(TransferFailure(folderEntered ? 1000 : 5));
        return false;
    }
    uploadConfirmed_ = true;
    return true;
}

// Reads the local file into memory before connecting, so a file that cannot be read sends nothing
// to the server. The whole body must therefore fit in memory.
bool WebTransfer::HttpUpload(bool secure) {
    // The whole file goes as the body.
    HANDLE file =
        CreateFileA(folderOrFile_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Record({kOtherError, GetLastError(), Formatted("Cannot open the file %s.", folderOrFile_)});
        return false;
    }
    std::string body;
    std::vector<char> chunk(kReadChunk);
    DWORD read = 0;
    bool readOk = true;
    // The loop ends both at the end of the file and on an error; readOk tells them apart, so a
    // partly read file is not uploaded.
    while ((readOk = ReadFile(file, chunk.data(), kReadChunk, &read, nullptr)) && read)
        body.append(chunk.data(), read);
    CloseHandle(file);
    if (!readOk) {
        Record({kOtherError, GetLastError(), Formatted("Cannot read the file %s.", folderOrFile_)});
        return false;
    }
    const Credentials& credentials = ProcessCredentials();
    connection_ =
        InternetConnectA(session_, server_.c_str(), port_, credentials.user.c_str(),
                         credentials.password.c_str(), INTERNET_SERVICE_HTTP, 0, DWORD_PTR(this));
    // Redirects are not followed, so the credentials reach no other server.
    DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | (secure ? INTERNET_FLAG_SECURE : 0);
    if (connection_)
        request_ = HttpOpenRequestA(connection_, "PUT", objectForRequest_.c_str(), nullptr,
                                    url_.c_str(), nullptr, flags, DWORD_PTR(this));
    // Catches a failed connection as well, because request_ then stays null.
    if (!request_) {
        Record(InternetFailure(GetLastError()));
        return false;
    }
    std::string header;
    // With neither name nor password the request goes out without an Authorization header; either
    // one alone is enough to send it.
    if (!credentials.user.empty() || !credentials.password.empty())
        header = BasicAuthorization(credentials.user, credentials.password);
    DWORD status = 0, length = sizeof status;
    if (!HttpSendRequestA(request_, header.empty() ? nullptr : header.c_str(), DWORD(header.size()),
                          body.data(), DWORD(body.size())) ||
        !HttpQueryInfoA(request_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length,
                        nullptr)) {
        Record(InternetFailure(GetLastError()));
        return false;
    }
    // There is no prompt and no retry here, unlike in Download; a refusal ends the upload.
    if (status == 401) {
        Record(TransferFailure(4));
        return false;
    }
    if (status >= 400) {
        Record(TransferFailure(status));
        return false;
    }
    // A 3xx answer such as 302 returns true without an error but leaves the upload unconfirmed, so
    // Upload keeps the local file.
    uploadConfirmed_ = status < 300;
    return true;
}

bool WebTransfer::Upload() {
    ClearError();
    uploadConfirmed_ = false;
    UrlParts parts = SplitUrl(url_);
    // A file URL counts as success with no copying, and returning here also skips the deletion of
    // the local file.
    if (parts.ok && parts.scheme == INTERNET_SCHEME_FILE) {
        resultPath_ = url_;
        return true;
    }
    if (!parts.ok || (!IsHttp(parts.scheme) && parts.scheme != INTERNET_SCHEME_FTP)) {
        Record(TransferFailure(1));
        return false;
    }
    // Checked before any connection is made, so a missing file costs no network traffic.
    if (!FileExists(folderOrFile_)) {
        Record({kOtherError, ERROR_FILE_NOT_FOUND,
                Formatted("Cannot open the file %s.", folderOrFile_)});
        return false;
    }
    if (!session_) {
        Record(InternetFailure(GetLastError()));
        return false;
    }
    server_ = parts.host;
    port_ = parts.port;
    bool defaultDocument = false;
    SetObjectPath(url_, server_, parts.object, defaultDocument);
    // A PUT to the default document is sent to "/", where Download uses an empty name.
    objectForRequest_ = defaultDocument ? "/" : parts.object;
    // SetObjectPath gives "index.htm" for an empty path and "/index.htm" for "/"; this makes both
    // the same for FtpUpload, which then enters the root folder.
    if (defaultDocument) fileName_ = "/index.htm";
    Report(Formatted("Writing file %s", defaultDocument ? std::string() : fileName_));
    statusTexts_ = true;
    bool ok = parts.scheme == INTERNET_SCHEME_FTP
                  ? FtpUpload()
                  : HttpUpload(parts.scheme == INTERNET_SCHEME_HTTPS);
    CloseHandles();
    // The local file goes only once the server has confirmed it.
    if (ok && uploadConfirmed_ && deleteAfterUpload_) DeleteLocalFile(folderOrFile_);
    return ok;
}

// ---------------------------------------------------------------------------------------
// Completion
// ---------------------------------------------------------------------------------------

void WebTransfer::PostCompletion() {
    // Without a message number or a living window there is nobody to tell, and no memory is
    // allocated.
    if (!completionMessage_ || !IsWindow(owner_)) return;
    std::string payload;
    if (mode_ == kUpload) {
        std::string text = errorKind_ == kNoError ? std::string()
                           : errorText_.empty()   ? std::string(kUnspecificError)
                                                  : errorText_;
        // Two zero-terminated strings stand back to back: the address, then the error text. After
        // a success the second one is empty, so the block ends with two zero bytes.
        payload = url_ + '\0' + text + '\0';
    } else {
        payload = resultPath_ + '\0';
    }
    // The window receives the handle of a moveable block, not a pointer, and must lock it to read
    // the text.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, payload.size());
    if (!block) return;
    if (void* bytes = GlobalLock(block)) {
        std::memcpy(bytes, payload.data(), payload.size());
        GlobalUnlock(block);
    }
    WORD id = mode_ == kUpload ? uploadId_ : downloadId_;
    // The low word is 1 for success and 0 for an error; the high word carries the id of the upload
    // or download.
    WPARAM wParam = MAKEWPARAM(errorKind_ == kNoError ? 1 : 0, id);
    // Once posted, the block belongs to the receiving window, which has to free it. It is freed
    // here only if posting fails.
    if (!PostMessageW(owner_, completionMessage_, wParam, reinterpret_cast<LPARAM>(block)))
        GlobalFree(block);
}

void WebTransfer::ShowErrorBox() {
    std::string text = errorText_.empty() ? std::string(kUnspecificError) : errorText_;
    MessageBoxA(nullptr, text.c_str(), "Error", MB_OK | MB_ICONERROR | MB_TOPMOST);
    // The record is empty after this, so a later PostCompletion would announce success; post the
    // completion first.
    ClearError();
}

} // namespace fetchel
