// The connection object of one Hopwire call: connects by URL (or opens a local file),
// sends a body over HTTP(S) or FTP, reads the answer, and reports progress codes.
#pragma once

#include "platform/inet.h"
#include "transfer/hopwire/hopwire.h"

#include <string>

// Appends n bytes of chunk to the buffer (grown with realloc, *capacity bytes long; a null
// buffer starts afresh), unless the total would pass limit; the buffer is left as it was
// when the answer is false.
bool AppendChunk(void** data, DWORD* length, size_t* capacity, const char* chunk, DWORD n,
                 DWORD limit);

class TMyNet {
public:
    TMyNet() = default;
    TMyNet(const TMyNet&) = delete;
    TMyNet& operator=(const TMyNet&) = delete;
    ~TMyNet() { Close(); }

    // How many times one request is sent at most (answers of the error dialog that ask
    // to send again included).
    static constexpr int kMaxAttempts = 5;

    bool Connect(HWND owner, const char* url, const char* user, const char* password,
                 const char* proxyUrl, const char* proxyUser, const char* proxyPassword,
                 DWORD flags, DWORD_PTR userData, TransferCallback callback);
    // The largest answer the connection takes (0: as large as a DWORD can count); a larger
    // one, read from a server or from a local file, fails the request with a report of
    // code 50.
    void LimitResponse(DWORD bytes);
    // Keeps the extra headers for the request (borrowed until the call ends).
    void AddHeaders(const char* headers) { extraHeaders_ = headers; }
    bool SendBody(const void* data, DWORD length);
    // Reads the answer into a buffer of the library's heap (null for an empty answer).
    bool ReadResponse(void** data, DWORD* length);
    void Close();

    void Report(int code, const std::string& text = std::string()) const;

private:
    bool OpenHttpRequest(const char* verb, int httpCode, int httpsCode);
    void ApplyHeaders();
    bool SendRequest(const void* body, DWORD length);
    // Splits the URL path into the folder (up to and including its last "/") and name.
    void SplitPath(std::string& folder, std::string& name) const;
    // Appends a chunk of the answer within the response limit; on failure the buffer is
    // freed and the failure reported.
    bool Append(void** data, DWORD* length, const char* chunk, DWORD n);
    bool Secure() const { return components_.nScheme == INTERNET_SCHEME_HTTPS; }

    static constexpr DWORD kNoLimit = 0xFFFFFFFFu;
    DWORD maxResponse_ = kNoLimit;
    size_t capacity_ = 0; // of the answer's buffer being read
    HINTERNET session_ = nullptr;
    HINTERNET connection_ = nullptr;
    HINTERNET request_ = nullptr;
    DWORD_PTR userData_ = 0;
    TransferCallback callback_ = nullptr;
    const char* extraHeaders_ = nullptr;
    char scheme_[256] = "";
    char extra_[256] = "";
    char host_[256] = "";
    char path_[256] = "";
    char urlUser_[256] = "";
    char urlPassword_[256] = "";
    std::string user_;
    std::string password_;
    URL_COMPONENTSA components_{};
    HWND owner_ = nullptr;
    int localFile_ = -1;
    bool local_ = false;
    bool passive_ = false;
    bool uploaded_ = false;
};
