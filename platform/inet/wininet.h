// WinINet subset over libcurl: sessions, connections, HTTP requests with headers, bodies
// and status queries, FTP files in passive or active mode, proxies, credentials,
// certificate errors, status callbacks and the Internet error dialog.
//
// Blocking semantics as with synchronous WinINet: HttpSendRequestA performs the whole
// exchange (the response body is kept by the request and handed out by
// InternetReadFile); FtpOpenFileA for reading fetches the file, for writing starts the
// upload that InternetWriteFile feeds and InternetCloseHandle completes. Handles are
// entries of a table of the layer, so a closed or foreign handle is refused
// (ERROR_INVALID_HANDLE), never dereferenced. Left out: asynchronous mode, caching,
// cookies, Gopher.
#pragma once

#include "platform/win32/types.h"

using HINTERNET = void*;
using INTERNET_PORT = WORD;

// Access types of InternetOpenA.
#define INTERNET_OPEN_TYPE_PRECONFIG 0 // the system's settings: http_proxy, no_proxy, ...
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_OPEN_TYPE_PROXY 3

// Services of InternetConnectA.
#define INTERNET_SERVICE_FTP 1
#define INTERNET_SERVICE_HTTP 3

#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443
#define INTERNET_INVALID_PORT_NUMBER 0

// Request and connection flags.
#define INTERNET_FLAG_RELOAD 0x80000000
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000
#define INTERNET_FLAG_PASSIVE 0x08000000
#define INTERNET_FLAG_SECURE 0x00800000
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000
#define INTERNET_FLAG_TRANSFER_BINARY 0x00000002
#define FTP_TRANSFER_TYPE_ASCII 0x00000001
#define FTP_TRANSFER_TYPE_BINARY 0x00000002

#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000

// HttpAddRequestHeadersA modifiers.
#define HTTP_ADDREQ_FLAG_ADD_IF_NEW 0x10000000
#define HTTP_ADDREQ_FLAG_ADD 0x20000000
#define HTTP_ADDREQ_FLAG_REPLACE 0x80000000

// HttpQueryInfoA levels and modifiers.
#define HTTP_QUERY_CONTENT_TYPE 1
#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_LAST_MODIFIED 11
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_STATUS_TEXT 20
#define HTTP_QUERY_RAW_HEADERS_CRLF 22
#define HTTP_QUERY_FLAG_SYSTEMTIME 0x40000000
#define HTTP_QUERY_FLAG_NUMBER 0x20000000

// Options of InternetSetOptionA / InternetQueryOptionA. Timeouts set on a null handle
// are the process-wide defaults that new sessions take.
#define INTERNET_OPTION_CONNECT_TIMEOUT 2
#define INTERNET_OPTION_SEND_TIMEOUT 5
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6
#define INTERNET_OPTION_USERNAME 28
#define INTERNET_OPTION_PASSWORD 29
#define INTERNET_OPTION_SECURITY_FLAGS 31
#define INTERNET_OPTION_PROXY_USERNAME 43
#define INTERNET_OPTION_PROXY_PASSWORD 44
// The layer's own option (a DWORD, like the time-outs): the largest response body a
// session takes, in bytes (0, the default: no limit). A larger answer fails the request
// with ERROR_INTERNET_RESPONSE_TOO_LARGE and is not kept.
#define INTERNET_OPTION_MAX_RESPONSE_SIZE 0x7F000001

// Security flags. The IGNORE flags set on a request after a certificate error apply to
// the certificate of that error on that host only: a different certificate is checked
// again, and flags set before any error ignore nothing.
#define SECURITY_FLAG_IGNORE_REVOCATION 0x00000080
#define SECURITY_FLAG_IGNORE_UNKNOWN_CA 0x00000100
#define SECURITY_FLAG_IGNORE_CERT_CN_INVALID 0x00001000
#define SECURITY_FLAG_IGNORE_CERT_DATE_INVALID 0x00002000

// InternetCrackUrlA.
#define ICU_ESCAPE 0x80000000
#define ICU_DECODE 0x10000000

enum INTERNET_SCHEME {
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_DEFAULT = 0,
    INTERNET_SCHEME_FTP = 1,
    INTERNET_SCHEME_GOPHER = 2,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4,
    INTERNET_SCHEME_FILE = 5,
};

struct URL_COMPONENTSA {
    DWORD dwStructSize;
    LPSTR lpszScheme;
    DWORD dwSchemeLength;
    INTERNET_SCHEME nScheme;
    LPSTR lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    LPSTR lpszUserName;
    DWORD dwUserNameLength;
    LPSTR lpszPassword;
    DWORD dwPasswordLength;
    LPSTR lpszUrlPath;
    DWORD dwUrlPathLength;
    LPSTR lpszExtraInfo;
    DWORD dwExtraInfoLength;
};
using LPURL_COMPONENTSA = URL_COMPONENTSA*;

// InternetErrorDlg flags.
#define FLAGS_ERROR_UI_FILTER_FOR_ERRORS 0x01
#define FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS 0x02
#define FLAGS_ERROR_UI_FLAGS_GENERATE_DATA 0x04
#define FLAGS_ERROR_UI_FLAGS_NO_UI 0x08

// Error codes.
#define INTERNET_ERROR_BASE 12000
#define ERROR_INTERNET_OUT_OF_HANDLES 12001
#define ERROR_INTERNET_TIMEOUT 12002
#define ERROR_INTERNET_EXTENDED_ERROR 12003
#define ERROR_INTERNET_INTERNAL_ERROR 12004
#define ERROR_INTERNET_INVALID_URL 12005
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007
#define ERROR_INTERNET_INVALID_OPTION 12009
#define ERROR_INTERNET_INCORRECT_USER_NAME 12013
#define ERROR_INTERNET_INCORRECT_PASSWORD 12014
#define ERROR_INTERNET_LOGIN_FAILURE 12015
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019
#define ERROR_INTERNET_CANNOT_CONNECT 12029
#define ERROR_INTERNET_CONNECTION_ABORTED 12030
#define ERROR_INTERNET_CONNECTION_RESET 12031
#define ERROR_INTERNET_FORCE_RETRY 12032
#define ERROR_INTERNET_SEC_CERT_DATE_INVALID 12037
#define ERROR_INTERNET_SEC_CERT_CN_INVALID 12038
#define ERROR_INTERNET_INVALID_CA 12045
#define ERROR_FTP_TRANSFER_IN_PROGRESS 12110
#define ERROR_FTP_DROPPED 12111
#define ERROR_HTTP_HEADER_NOT_FOUND 12150
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152
#define ERROR_HTTP_INVALID_HEADER 12153
#define ERROR_HTTP_REDIRECT_FAILED 12156
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157
// The layer's own error: the answer is larger than the session's response limit.
#define ERROR_INTERNET_RESPONSE_TOO_LARGE 12199

// Status callbacks. A callback set on a session serves every handle made from it, for
// handles opened with a non-zero context. An HTTP request reports the steps libcurl shows:
// the name lookup (10, 11, with the host name and then the address), the connection (20,
// 21), the request (30, 31), the response (40, 41, with its byte count), and 60 when a
// request handle is made, 70 when a handle is closed. The other codes are never raised.
#define INTERNET_STATUS_RESOLVING_NAME 10
#define INTERNET_STATUS_NAME_RESOLVED 11
#define INTERNET_STATUS_CONNECTING_TO_SERVER 20
#define INTERNET_STATUS_CONNECTED_TO_SERVER 21
#define INTERNET_STATUS_SENDING_REQUEST 30
#define INTERNET_STATUS_REQUEST_SENT 31
#define INTERNET_STATUS_RECEIVING_RESPONSE 40
#define INTERNET_STATUS_RESPONSE_RECEIVED 41
#define INTERNET_STATUS_CLOSING_CONNECTION 50
#define INTERNET_STATUS_CONNECTION_CLOSED 51
#define INTERNET_STATUS_HANDLE_CREATED 60
#define INTERNET_STATUS_HANDLE_CLOSING 70
#define INTERNET_STATUS_REQUEST_COMPLETE 100
#define INTERNET_STATUS_REDIRECT 110
using INTERNET_STATUS_CALLBACK = void(CALLBACK*)(HINTERNET handle, DWORD_PTR context, DWORD status,
                                                 LPVOID information, DWORD informationLength);
#define INTERNET_INVALID_STATUS_CALLBACK (reinterpret_cast<INTERNET_STATUS_CALLBACK>(-1))
// Sets the callback of a session (null: none); answers the previous one, or
// INTERNET_INVALID_STATUS_CALLBACK for a handle that is not a session.
INTERNET_STATUS_CALLBACK InternetSetStatusCallbackA(HINTERNET session,
                                                    INTERNET_STATUS_CALLBACK callback);

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                        DWORD flags);
// HTTP: records the server (no traffic). FTP: connects and logs in, so that a wrong
// host, port or password fails here.
HINTERNET InternetConnectA(HINTERNET session, LPCSTR serverName, INTERNET_PORT port,
                           LPCSTR userName, LPCSTR password, DWORD service, DWORD flags,
                           DWORD_PTR context);
HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                           LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context);
// Header lines separated by CR LF; length (DWORD)-1 for a zero-terminated text.
BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD length, DWORD modifiers);
// Sends the request with the optional body and reads the whole response. TRUE when a
// response arrived, whatever its status; FALSE with the last error set otherwise.
BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                    LPDWORD index);
// Reads the next bytes of a response or FTP file; *read 0 at the end.
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read);
// Writes the next bytes of an FTP upload; FALSE when the transfer has failed.
BOOL InternetWriteFile(HINTERNET file, LPCVOID buffer, DWORD toWrite, LPDWORD written);
BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length);
BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD length);
// Splits a URL into the caller's buffers (each length in: its size, out: the length
// written). A part that does not fit fails with ERROR_INSUFFICIENT_BUFFER.
BOOL InternetCrackUrlA(LPCSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTSA components);
// Resolves a URL reference (absolute, or relative such as "/target" or "../a") against a
// base URL as RFC 3986 says, into the caller's buffer (length in: its size in bytes, out:
// the length written without the terminator, or the size needed with
// ERROR_INSUFFICIENT_BUFFER). Flags are accepted and ignored: the result is not escaped
// or decoded further. FALSE with ERROR_INTERNET_INVALID_URL when either is not a URL.
BOOL InternetCombineUrlA(LPCSTR baseUrl, LPCSTR relativeUrl, LPSTR buffer, LPDWORD length,
                         DWORD flags);
// Closes any handle. Closing an FTP file opened for writing completes the upload: FALSE
// (with the last error) when the upload failed.
BOOL InternetCloseHandle(HINTERNET handle);
BOOL FtpSetCurrentDirectoryA(HINTERNET connection, LPCSTR directory);
// Makes a folder (MKD) on the server, relative to the current folder.
BOOL FtpCreateDirectoryA(HINTERNET connection, LPCSTR directory);
// Sends a local file to the server under the remote name, streamed from disk. FALSE with
// the system's error when the local file cannot be read, or the WinINet error of the
// transfer.
BOOL FtpPutFileA(HINTERNET connection, LPCSTR localFile, LPCSTR remoteFile, DWORD flags,
                 DWORD_PTR context);
HINTERNET FtpOpenFileA(HINTERNET connection, LPCSTR fileName, DWORD access, DWORD flags,
                       DWORD_PTR context);
// Opens an http, https or ftp URL in one step (GET), ready for InternetReadFile and
// HttpQueryInfoA.
HINTERNET InternetOpenUrlA(HINTERNET session, LPCSTR url, LPCSTR headers, DWORD headersLength,
                           DWORD flags, DWORD_PTR context);

// The Internet error dialog: certificate warnings (the user may accept the certificate
// of the error) and 401/407 answers (the user may give credentials, which are set on the
// request; the answer is then ERROR_INTERNET_FORCE_RETRY). Other errors have no dialog:
// ERROR_NOT_SUPPORTED (ERROR_SUCCESS for an error-free request with FILTER_FOR_ERRORS).
// Declined: ERROR_CANCELLED. The dialog goes through a replaceable hook; without a hook
// it is a Qt dialog on the UI thread, and is answered ERROR_CANCELLED where no user can
// see it (another thread, the offscreen platform).
DWORD InternetErrorDlg(HWND owner, HINTERNET request, DWORD error, DWORD flags, LPVOID* data);
using InternetErrorDlgHook = DWORD (*)(HWND owner, HINTERNET request, DWORD error, DWORD flags);
// Installs the hook (null: the built-in dialog); returns the previous one.
InternetErrorDlgHook SetInternetErrorDlgHook(InternetErrorDlgHook hook);

// The layer's message table for its error codes (the text FormatMessage finds in the
// WinINet module): the length written, 0 when the code has no message.
DWORD InternetGetErrorMessageA(DWORD error, LPSTR buffer, DWORD size);
