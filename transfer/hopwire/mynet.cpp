/*
 * Carries one transfer from a URL or a local file into a heap buffer, using the WinINet calls and
 * plain file reads. Connect decides which kind of transfer it is and must come first; SendBody may
 * follow, and ReadResponse then collects the answer, issuing a GET itself when no HTTP request is
 * open yet. The steps hand each other the three handles, the split URL and the local_ flag, and
 * Close releases what they opened. Return values tell only whether a step worked; the details go
 * out through Report.
 */
#include "transfer/hopwire/mynet.h"

#include "platform/win32/lasterror.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Size of one read or FTP write, and so also the spacing of the progress reports.
constexpr DWORD kChunk = 1024;
// Security flags set when the user accepts a certificate warning.
constexpr DWORD kIgnoreCertificateProblems = SECURITY_FLAG_IGNORE_UNKNOWN_CA |
                                             SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                                             SECURITY_FLAG_IGNORE_CERT_CN_INVALID;

// Building a std::string from a null pointer is undefined, so optional arguments pass through here
// and null becomes an empty string.
std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 127 may have.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// These three errors match the three problems in kIgnoreCertificateProblems; an error added here
// without its flag would be accepted by the user and then fail again on the next attempt.
bool IsCertificateError(DWORD error) {
    return error == ERROR_INTERNET_SEC_CERT_DATE_INVALID ||
           error == ERROR_INTERNET_SEC_CERT_CN_INVALID || error == ERROR_INTERNET_INVALID_CA;
}

} // namespace

bool AppendChunk(void** data, DWORD* length, size_t* capacity, const char* chunk, DWORD n,
                 DWORD limit) {
    // The sum is taken in 64 bits: a 32-bit total would wrap past 4 GiB and the copy
    // would then write beyond the buffer.
    const uint64_t total = uint64_t(*length) + n;
    // Refused before anything is touched. Past this line total is at most limit, itself a DWORD,
    // so the cast back to DWORD further down loses nothing.
    if (total > limit) return false;
    // The capacity may be left over from an earlier buffer that has since been handed away;
    // without the reset the copy could go through a null pointer.
    if (*data == nullptr) *capacity = 0;
    // With 1024-byte chunks the first one allocates 4096 bytes (0 + 0 + 4096), and the fifth,
    // bringing the total to 5120, grows that to 4096 + 2048 + 4096 = 10240. The cap at limit
    // cannot fall below total, which was checked above.
    if (total > *capacity) {
        // Grown by half again at least, so that an answer read in small chunks is copied a
        // bounded number of times over, not once for every chunk.
        const uint64_t wanted = std::min<uint64_t>(
            std::max<uint64_t>(total, uint64_t(*capacity) + *capacity / 2 + 4096), limit);
        // The result goes into its own variable because a failed realloc leaves the old block
        // allocated; *data must go on pointing to it so that the caller can free it.
        void* grown = std::realloc(*data, size_t(wanted));
        if (!grown) return false;
        *data = grown;
        *capacity = size_t(wanted);
    }
    std::memcpy(static_cast<char*>(*data) + *length, chunk, n);
    *length = DWORD(total);
    return true;
}

// Both read loops in ReadResponse go through here. On failure they return at once with no clean-up
// of their own, since the caller's pointer and length are already null and 0.
bool TMyNet::Append(void** data, DWORD* length, const char* chunk, DWORD n) {
    if (AppendChunk(data, length, &capacity_, chunk, n, maxResponse_)) return true;
    Report(HW_REQUEST_ERROR,
           "The answer is larger than " + std::to_string(maxResponse_) + " bytes.");
    std::free(*data);
    *data = nullptr;
    *length = 0;
    return false;
}

// The text pointer leads into the caller's string and is good only during the callback, so a
// callback must copy what it wants to keep. With no callback set, reports are dropped.
void TMyNet::Report(int code, const std::string& text) const {
    if (callback_) callback_(code, text.c_str(), userData_);
}

// On failure, handles opened so far stay in the members until Close or the destructor releases
// them. The texts are copied, but owner and userData are kept as given and must stay usable for as
// long as the transfer runs.
bool TMyNet::Connect(HWND owner, const char* url, const char* user, const char* password,
                     const char* proxyUrl, const char* proxyUser, const char* proxyPassword,
                     DWORD flags, DWORD_PTR userData, TransferCallback callback) {
    user_ = Text(user);
    password_ = Text(password);
    owner_ = owner;
    userData_ = userData;
    callback_ = callback;
    std::string address = Text(url);
    // The lower-case copy serves only the scheme tests; the path is cut from the original, since
    // file names may depend on case.
    std::string lower = Lower(address);

    // Only a URL that begins with "file://" names a local file.
    if (lower.rfind("file://", 0) == 0) {
        local_ = true;
        Report(HW_LOCAL_OPENING);
        std::string path = address.substr(7);
        std::replace(path.begin(), path.end(), '\\', '/');
        localFile_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (localFile_ < 0) {
            Report(HW_LOCAL_OPEN_FAILED);
            return false;
        }
        Report(HW_LOCAL_OPEN);
        return true;
    }

    local_ = false;
    // The passive flag and the access type share the low 16 bits of flags; the access type is read
    // from the tens further down.
    passive_ = (flags & 0xFFFF) & HW_FTP_PASSIVE;
    Report(HW_TRANSFER_START);
    session_ = connection_ = request_ = nullptr;
    if (lower.find("://") == std::string::npos) address = "http://" + address;

    // InternetCrackUrlA takes the buffer sizes from these length fields and overwrites them with
    // the lengths it found, so they are set anew for each call. The pointers lead into this
    // object's own arrays, which is where the later steps read host and path.
    components_ = {};
    components_.dwStructSize = sizeof components_;
    components_.lpszScheme = scheme_;
    components_.dwSchemeLength = sizeof scheme_;
    components_.lpszExtraInfo = extra_;
    components_.dwExtraInfoLength = sizeof extra_;
    components_.lpszHostName = host_;
    components_.dwHostNameLength = sizeof host_;
    components_.lpszUrlPath = path_;
    components_.dwUrlPathLength = sizeof path_;
    components_.lpszUserName = urlUser_;
    components_.dwUserNameLength = sizeof urlUser_;
    components_.lpszPassword = urlPassword_;
    components_.dwPasswordLength = sizeof urlPassword_;
    // A part longer than its 255 characters fails the split, and with it the call.
    if (!InternetCrackUrlA(address.c_str(), 0, ICU_DECODE, &components_)) return false;
    Report(HW_URL_SPLIT);

    // The low word divided by ten picks the access type: 0 to 9 go direct, 10 to 19 use the
    // system's settings, 20 to 29 use the named proxy. Any other value, such as 35, leaves
    // session_ null and ends in the failure report below.
    switch ((flags & 0xFFFF) / 10) {
    case 0:
        session_ = InternetOpenA("Vrn", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        break;
    case 1:
        session_ = InternetOpenA("Vrn", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        break;
    case 2:
        session_ = InternetOpenA("Vrn", INTERNET_OPEN_TYPE_PROXY, proxyUrl, nullptr, 0);
        break;
    default:
        break;
    }
    if (!session_) {
        Report(HW_SESSION_FAILED);
        return false;
    }

    // For FTP the user name and password are the login itself, so they are given here. The plain
    // HTTP case passes empty ones, in line with the rule in OpenHttpRequest. Any other scheme
    // leaves connection_ null and fails without a connecting report.
    switch (components_.nScheme) {
    case INTERNET_SCHEME_FTP:
        Report(HW_FTP_CONNECTING);
        connection_ =
            InternetConnectA(session_, host_, components_.nPort, user_.c_str(), password_.c_str(),
                             INTERNET_SERVICE_FTP, passive_ ? INTERNET_FLAG_PASSIVE : 0, 0);
        break;
    case INTERNET_SCHEME_HTTP:
        Report(HW_HTTP_CONNECTING);
        connection_ = InternetConnectA(session_, host_, components_.nPort, "", "",
                                       INTERNET_SERVICE_HTTP, 0, 0);
        break;
    case INTERNET_SCHEME_HTTPS:
        Report(HW_HTTPS_CONNECTING);
        connection_ = InternetConnectA(session_, host_, components_.nPort, user_.c_str(),
                                       password_.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
        break;
    default:
        break;
    }
    if (!connection_) return false;

    std::string proxyName = Text(proxyUrl);
    std::string proxyUserName = Text(proxyUser);
    std::string proxyPass = Text(proxyPassword);
    // Set on the connection, before a request is opened from it, so that requests take the proxy's
    // credentials over. An empty proxy password is still sent along with its user name.
    if (!proxyName.empty() && !proxyUserName.empty()) {
        InternetSetOptionA(connection_, INTERNET_OPTION_PROXY_USERNAME, proxyUserName.data(),
                           DWORD(proxyUserName.size()));
        InternetSetOptionA(connection_, INTERNET_OPTION_PROXY_PASSWORD, proxyPass.data(),
                           DWORD(proxyPass.size()));
    }
    return true;
}

// The limit is enforced twice: by the layer, if a session is already open, and by Append on each
// chunk. Local files have no session and rely on Append alone, so a call made before Connect still
// binds the transfer through maxResponse_.
void TMyNet::LimitResponse(DWORD bytes) {
    maxResponse_ = bytes ? bytes : kNoLimit;
    if (session_)
        InternetSetOptionA(session_, INTERNET_OPTION_MAX_RESPONSE_SIZE, &bytes, sizeof bytes);
}

// "/forms/f.fo" gives "/forms/" and "f.fo"; a path without a slash gives an empty folder, and the
// callers then skip the change of directory.
void TMyNet::SplitPath(std::string& folder, std::string& name) const {
    std::string path = path_;
    size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

void TMyNet::ApplyHeaders() {
    if (!request_ || !extraHeaders_ || !*extraHeaders_) return;
    Report(HW_ADDING_HEADERS);
    // A length of -1 tells the call to measure the zero-terminated text itself. With both flags a
    // header of the same name is replaced and a new one is added.
    HttpAddRequestHeadersA(request_, extraHeaders_, DWORD(-1),
                           HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
}

bool TMyNet::OpenHttpRequest(const char* verb, int httpCode, int httpsCode) {
    const bool secure = Secure();
    Report(secure ? httpsCode : httpCode);
    // The split puts the query part into extra_, so it is joined to the path again here; without
    // it "/get?next=1" would be requested as "/get".
    std::string object = std::string(path_) + extra_;
    DWORD flags = INTERNET_FLAG_KEEP_CONNECTION | (secure ? INTERNET_FLAG_SECURE : 0);
    request_ =
        HttpOpenRequestA(connection_, verb, object.c_str(), nullptr, nullptr, nullptr, flags, 0);
    if (!request_) return false;
    // The server's credentials travel only over an encrypted connection: a plain HTTP
    // request never carries the password.
    if (secure && !user_.empty()) {
        InternetSetOptionA(request_, INTERNET_OPTION_USERNAME, user_.data(), DWORD(user_.size()));
        InternetSetOptionA(request_, INTERNET_OPTION_PASSWORD, password_.data(),
                           DWORD(password_.size()));
    }
    return true;
}

// After an HTTP body is sent request_ stays open, and ReadResponse takes the reply from it. An FTP
// upload closes its file and sets uploaded_ instead, as there is no reply to read.
bool TMyNet::SendBody(const void* data, DWORD length) {
    if (local_ || !connection_) return false;
    if (components_.nScheme == INTERNET_SCHEME_FTP) {
        Report(HW_FTP_OPEN_WRITE);
        std::string folder, name;
        SplitPath(folder, name);
        if (!folder.empty()) FtpSetCurrentDirectoryA(connection_, folder.c_str());
        request_ =
            FtpOpenFileA(connection_, name.c_str(), GENERIC_WRITE, FTP_TRANSFER_TYPE_BINARY, 0);
        if (!request_) return false;
        // The whole body goes up, zero bytes included; a failed or short write stops the
        // upload with failure, and so does a transfer the server did not complete.
        const char* bytes = static_cast<const char*>(data);
        bool complete = true;
        for (DWORD offset = 0; data && offset < length; offset += kChunk) {
            // The last piece is shortened to what remains: 2100 bytes go up as 1024, 1024 and 52,
            // reported as 1024, 2048 and 2100.
            DWORD n = std::min(kChunk, length - offset);
            DWORD written = 0;
            if (!InternetWriteFile(request_, bytes + offset, n, &written) || written != n) {
                complete = false;
                break;
            }
            Report(HW_FTP_WRITE_PROGRESS, std::to_string(offset + written));
        }
        // The member is cleared first so that Close does not close the same handle again. The
        // close stands first in the condition, so it also runs after a failed write.
        HINTERNET file = request_;
        request_ = nullptr;
        if (!InternetCloseHandle(file) || !complete) return false;
        uploaded_ = true;
        return true;
    }
    if (components_.nScheme != INTERNET_SCHEME_HTTP && components_.nScheme != INTERNET_SCHEME_HTTPS)
        return false;
    if (!OpenHttpRequest("POST", HW_HTTP_POST, HW_HTTPS_POST)) return false;
    if (Secure() && !user_.empty()) {
        std::string headers = "MyName: " + user_ + "\r\nMyPassword: " + password_;
        HttpAddRequestHeadersA(request_, headers.c_str(), DWORD(-1),
                               HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
    }
    ApplyHeaders();
    return SendRequest(data, length);
}

// Succeeds only on status 200. Other outcomes are put to the error dialog, whose answer decides
// between another attempt and the report at the end, which describes the last attempt.
bool TMyNet::SendRequest(const void* body, DWORD length) {
    static const char kEmpty[] = "";
    if (!body) {
        body = kEmpty;
        length = 0;
    }
    DWORD error = ERROR_SUCCESS;
    DWORD status = 0;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        Report(HW_SENDING);
        BOOL sent = HttpSendRequestA(request_, nullptr, 0, const_cast<void*>(body), length);
        error = sent ? ERROR_SUCCESS : GetLastError();
        // Cleared for each attempt, so that a status from the one before cannot be taken for this
        // one's when the query fails.
        status = 0;
        DWORD size = sizeof status;
        if (!HttpQueryInfoA(request_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                            &size, nullptr))
            status = 0;
        if (sent && status == 200) return true;
        DWORD answer = InternetErrorDlg(
            owner_, request_, error,
            FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS, nullptr);
        // The layer itself asks for the request to be sent again, so the dialog's answer does not
        // matter here.
        if (error == ERROR_INTERNET_FORCE_RETRY) continue;
        if (IsCertificateError(error)) {
            // For a certificate both a plain success and a request to retry count as acceptance.
            // Other errors, and statuses other than 200, are retried only on
            // ERROR_INTERNET_FORCE_RETRY.
            if (answer != ERROR_SUCCESS && answer != ERROR_INTERNET_FORCE_RETRY) break;
            // Accepted for the certificate of this error, on this host (the layer binds
            // the flags to it).
            DWORD flags = kIgnoreCertificateProblems;
            InternetSetOptionA(request_, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
            continue;
        }
        if (answer != ERROR_INTERNET_FORCE_RETRY) break;
    }
    char message[1024];
    // A transport error is reported by its message. When the server did answer, error is
    // ERROR_SUCCESS and the status line is reported instead, for example "404 Not Found".
    if (error != ERROR_SUCCESS && InternetGetErrorMessageA(error, message, sizeof message) > 0) {
        Report(HW_REQUEST_ERROR, message);
    } else {
        char statusText[1001] = "";
        DWORD size = sizeof statusText;
        if (!HttpQueryInfoA(request_, HTTP_QUERY_STATUS_TEXT, statusText, &size, nullptr))
            statusText[0] = 0;
        Report(HW_REQUEST_STATUS, std::to_string(status) + " " + statusText);
    }
    return false;
}

bool TMyNet::ReadResponse(void** data, DWORD* length) {
    if (local_) {
        if (localFile_ < 0) return false;
        *data = nullptr;
        *length = 0;
        char chunk[kChunk];
        ssize_t n;
        while ((n = ::read(localFile_, chunk, sizeof chunk)) > 0) {
            if (!Append(data, length, chunk, DWORD(n))) return false;
            Report(HW_READ_PROGRESS, std::to_string(*length));
        }
        return true;
    }
    if (!connection_) return false;
    if (components_.nScheme == INTERNET_SCHEME_FTP) {
        // The outputs are left untouched here, so the caller has to set them to null and 0
        // beforehand.
        if (uploaded_) return true;
        std::string folder, name;
        SplitPath(folder, name);
        if (!folder.empty()) FtpSetCurrentDirectoryA(connection_, folder.c_str());
        Report(HW_FTP_OPEN_READ);
        request_ =
            FtpOpenFileA(connection_, name.c_str(), GENERIC_READ,
                         FTP_TRANSFER_TYPE_BINARY | (passive_ ? INTERNET_FLAG_PASSIVE : 0), 0);
    } else if (!request_) {
        if (components_.nScheme != INTERNET_SCHEME_HTTP &&
            components_.nScheme != INTERNET_SCHEME_HTTPS)
            return false;
        if (!OpenHttpRequest("GET", HW_HTTP_GET, HW_HTTPS_GET)) return false;
        ApplyHeaders();
        if (!SendRequest(nullptr, 0)) return false;
    }
    // Catches an FTP file that could not be opened.
    if (!request_) return false;
    *data = nullptr;
    *length = 0;
    Report(HW_READING);
    char chunk[kChunk];
    DWORD n = 0;
    BOOL read;
    // A successful read of 0 bytes marks the end, while a failed call leaves read false; the two
    // are told apart after the loop.
    while ((read = InternetReadFile(request_, chunk, sizeof chunk, &n)) && n > 0) {
        if (!Append(data, length, chunk, n)) return false;
        Report(HW_READ_PROGRESS, std::to_string(*length));
    }
    if (!read) {
        // The answer broke off (or outgrew the transfer's limit): a part of it is no answer.
        DWORD error = GetLastError();
        std::free(*data);
        *data = nullptr;
        *length = 0;
        char message[1024];
        if (InternetGetErrorMessageA(error, message, sizeof message) > 0)
            Report(HW_REQUEST_ERROR, message);
        return false;
    }
    return true;
}

// May be called more than once: each handle and the descriptor are reset, so the destructor finds
// nothing left after an explicit call.
void TMyNet::Close() {
    if (local_) {
        if (localFile_ >= 0) ::close(localFile_);
        localFile_ = -1;
        return;
    }
    // Children go before their parents, because closing a parent handle also ends the handles
    // opened from it.
    for (HINTERNET* handle : {&request_, &connection_, &session_}) {
        if (*handle) InternetCloseHandle(*handle);
        *handle = nullptr;
    }
}
