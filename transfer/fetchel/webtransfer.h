// WebTransfer: one download, upload or linked-file download over the WinINet layer, with
// its error record, status texts, credentials and completion message.
#pragma once

#include "transfer/fetchel/fetchel.h"

#include "platform/inet.h"

#include <string>

namespace fetchel {

enum TransferMode { kUpload = 0, kPageDownload = 1, kPlainDownload = 2 };
enum ErrorKind { kNoError = 0, kTransferError = 1, kInternetError = 2, kOtherError = 3 };

constexpr const char* kUnspecificError = "Unspecific error during transfer";
constexpr size_t kTextBufferSize = 1024;

// Text of a transfer error code; empty for a code below 400 with no text of its own.
std::string WebExceptionText(DWORD code);
// Text of a WinINet error code (the layer's message, or a generic one).
std::string InternetErrorText(DWORD code);
// Text of a session status code; empty for codes with none.
std::string SessionStatusText(DWORD status, const void* information, DWORD length);

// The process-wide user name and password of the transfers, and the origin (scheme, host
// and port) they were given for: they are offered to that origin only.
struct Credentials {
    std::string user;
    std::string password;
    std::string origin;
};
Credentials& ProcessCredentials();
// Sets the credentials an export was given for its URL (at most 254 characters each).
void SetCredentials(const char* user, const char* password, const std::string& url);
// "scheme://host:port" of a URL, lower case; empty when the URL cannot be split.
std::string OriginOf(const std::string& url);
// The name-and-password dialog (prefilled with the credentials when they belong to the
// origin): true with the entries stored for the origin on OK, false on Cancel.
bool AskNameAndPassword(HWND owner, const std::string& url);

// A local file name that stays inside its folder: names that are empty, "." or "..", or
// hold a separator or a control character, give `fallback`.
std::string SafeFileName(const std::string& name, const std::string& fallback);
// The last component of a URL path (after the last "/" or "\\"; a separator at the very
// end is skipped).
std::string LastComponent(const std::string& path);
// The link resolved against the page's object path.
std::string ResolveLink(const std::string& link, const std::string& pagePath);

// A URL split by the layer's parser.
struct UrlParts {
    bool ok = false;
    DWORD error = 0; // the parser's error when it refused the URL
    INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
    std::string host;
    INTERNET_PORT port = 0;
    std::string object; // path and extra information
};
UrlParts SplitUrl(const std::string& url);
bool IsHttp(INTERNET_SCHEME scheme);
// A redirect that is followed: 301, 302, 303, 307 and 308.
bool IsRedirect(DWORD status);
// The Location of a redirect answer (to the end of its line), made absolute against the
// URL that gave the answer, or false.
bool RedirectLocation(HINTERNET request, const std::string& answeringUrl, std::string& location);

class WebTransfer {
public:
    WebTransfer(HWND owner, int mode, const std::string& url, const std::string& folderOrFile,
                bool deleteAfterUpload, UINT completionMessage, FetchelStatusCallback callback,
                WORD downloadId, WORD uploadId);
    ~WebTransfer();
    WebTransfer(const WebTransfer&) = delete;
    WebTransfer& operator=(const WebTransfer&) = delete;

    // HTTP or HTTPS download into the folder. True when the file was transferred.
    bool Download();
    // Fetches a file that the downloaded page links to; failures are skipped silently.
    bool DownloadLinked(const std::string& link);
    // HTTP PUT or FTP upload of the local file.
    bool Upload();

    void PostCompletion();
    // Mode 1: shows the error in a top-most box and clears it.
    void ShowErrorBox();

    void SetReload(bool reload);
    void SetFtpPassive(bool passive) { ftpOption_ = passive ? 1 : 0; }
    void SetTargetName(const std::string& name) { targetName_ = name; }
    // Off for transfers on worker threads: a 401 is then refused without the prompt.
    void SetPromptAllowed(bool allowed) { promptAllowed_ = allowed; }

    int Mode() const { return mode_; }
    int ErrorKindValue() const { return errorKind_; }
    DWORD ErrorCode() const { return errorCode_; }
    const std::string& ErrorText() const { return errorText_; }
    const std::string& ResultPath() const { return resultPath_; }
    const std::string& Folder() const { return folderOrFile_; }
    bool LocalSource() const { return localSource_; }
    bool Transferred() const { return transferred_; }

    // Status texts of the session (called from the layer's callback).
    void OnStatus(DWORD status, const void* information, DWORD length);

private:
    struct Failure {
        int kind;
        DWORD code;
        std::string text;
    };
    void ClearError();
    void Record(const Failure& failure);
    Failure TransferFailure(DWORD code) const;
    Failure InternetFailure(DWORD code) const;
    void Report(const std::string& text);
    void CloseHandles();
    // Splits the URL; false (with the error recorded) when it cannot be split.
    bool Split(const std::string& url, URL_COMPONENTSA& parts, std::string& scheme,
               std::string& host, std::string& path);
    void SetObjectPath(const std::string& url, const std::string& host,
                       const std::string& parsedPath, bool& defaultDocument);
    bool OpenGet(bool secure, const std::string& referrer, const char* headers);
    bool SendAndReadStatus(DWORD& status);
    // Answers 401s through the name-and-password prompt; false (recorded) when refused.
    bool Authorise(const std::string& url, DWORD& status);
    bool CopyResponseTo(const std::string& path);
    bool FtpUpload();
    bool HttpUpload(bool secure);

    // The record.
    HWND owner_;
    UINT completionMessage_;
    int mode_;
    bool localSource_ = false;
    std::string url_;
    std::string folderOrFile_;
    bool deleteAfterUpload_;
    bool reload_ = false;
    WORD downloadId_;
    WORD uploadId_;
    std::string resultPath_;
    std::string objectPath_;
    std::string objectForRequest_; // the object asked for (empty: the default document)
    HINTERNET session_ = nullptr;
    HINTERNET connection_ = nullptr;
    HINTERNET request_ = nullptr;
    std::string fileName_;
    std::string server_;
    INTERNET_PORT port_ = 0;
    FetchelStatusCallback callback_;
    std::string targetName_;
    int ftpOption_ = 0;
    std::string errorText_;
    DWORD errorCode_ = 0;
    int errorKind_ = kNoError;
    DWORD requestFlags_;
    bool statusTexts_ = false;
    bool transferred_ = false;
    bool uploadConfirmed_ = false;
    bool promptAllowed_ = true;
};

} // namespace fetchel
