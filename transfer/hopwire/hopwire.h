// Hopwire: one request body to a URL and the answer back into memory, or the content of a
// URL (http, https, ftp, or a local file named by a file:// URL) into memory. Callers
// load the library by file name and bind the entries by name; every call stands alone.
#pragma once

#include "platform/win32/types.h"

struct SYSTEMTIME;

// Progress codes handed to the caller's callback (the text is empty unless noted).
enum HopwireProgressCode : int {
    HW_LOCAL_OPENING = 1,         // the URL names a local file; it is being opened
    HW_LOCAL_OPEN_FAILED = 2,     // the local file could not be opened
    HW_LOCAL_OPEN = 3,            // the local file is open
    HW_FTP_CONNECTING = 4,        // connecting to an FTP server
    HW_FTP_OPEN_READ = 6,         // opening the remote FTP file for reading
    HW_FTP_OPEN_WRITE = 7,        // opening the remote FTP file for writing
    HW_FTP_WRITE_PROGRESS = 8,    // text: bytes written so far
    HW_TRANSFER_START = 9,        // a network transfer starts
    HW_URL_SPLIT = 10,            // the URL has been split into its parts
    HW_SESSION_FAILED = 11,       // the Internet session could not be opened
    HW_HTTP_CONNECTING = 12,      // connecting to an HTTP server
    HW_HTTPS_CONNECTING = 13,     // connecting to an HTTPS server
    HW_SENDING = 14,              // the request is being sent (once per attempt)
    HW_HTTP_POST = 16,            // opening an HTTP POST request
    HW_HTTPS_POST = 17,           // opening an HTTPS POST request
    HW_HTTP_GET = 18,             // opening an HTTP GET request
    HW_HTTPS_GET = 19,            // opening an HTTPS GET request
    HW_READING = 20,              // reading the response starts
    HW_READ_PROGRESS = 21,        // text: bytes read so far
    HW_ADDING_HEADERS = 22,       // the extra headers are being added
    HW_CONNECT_FAILED = 23,       // the connection step failed
    HW_SEND_TRANSFER_FAILED = 24, // Send2URL: the transfer failed (27 follows)
    HW_SEND_DONE = 26,            // Send2URL succeeded
    HW_SEND_FAILED = 27,          // Send2URL failed
    HW_LOAD_TRANSFER_FAILED = 28, // LoadFromURL: the transfer failed (30 follows)
    HW_LOAD_DONE = 29,            // LoadFromURL succeeded
    HW_LOAD_FAILED = 30,          // LoadFromURL failed
    HW_REQUEST_ERROR = 50,        // text: the message of the error code
    HW_REQUEST_STATUS = 51,       // text: "<status> <status text>"
};

// The caller's progress function: code, text (valid during the call only), user data.
using TransferCallback = void(WINAPI*)(int code, const char* text, DWORD_PTR userData);

// Flags word: the tens give the access (0 direct, 1 the system's proxy settings, 2 the
// proxy URL argument; anything else opens no session); bit 0 asks for passive FTP.
enum : DWORD {
    HW_ACCESS_DIRECT = 0,
    HW_ACCESS_PRECONFIG = 10,
    HW_ACCESS_PROXY = 20,
    HW_FTP_PASSIVE = 1
};

// The entries, as callers bind them.
using PFN_Send2URL = BOOL(WINAPI*)(HWND owner, const char* url, const char* user,
                                   const char* password, const char* proxyUrl,
                                   const char* proxyUser, const char* proxyPassword,
                                   const void* data, DWORD dataLength, void** response,
                                   DWORD* responseLength, const char* extraHeaders, DWORD flags,
                                   DWORD_PTR userData, TransferCallback callback);
using PFN_LoadFromURL = BOOL(WINAPI*)(HWND owner, const char* url, const char* user,
                                      const char* password, const char* proxyUrl,
                                      const char* proxyUser, const char* proxyPassword, void** data,
                                      DWORD* length, const char* extraHeaders, DWORD flags,
                                      DWORD_PTR userData, TransferCallback callback);
using PFN_FreeData = BOOL(WINAPI*)(void* data);
using PFN_getHttpFileTime = BOOL(WINAPI*)(const char* url, SYSTEMTIME* time);
// The update check: 0 failure, 1 up to date, 2 a newer build at *location (*length bytes,
// readable until the thread's next check). mode: 1 the program, 2 the form formId.
using PFN_Aktualizuj = DWORD(WINAPI*)(HWND owner, const char* updateUrl, const char* proxyUrl,
                                      DWORD mode, const char* formId, SYSTEMTIME buildDate,
                                      char** location, DWORD* length, DWORD_PTR userData,
                                      TransferCallback callback);

extern "C" {
DLLEXPORT BOOL WINAPI Send2URL(HWND owner, const char* url, const char* user, const char* password,
                               const char* proxyUrl, const char* proxyUser,
                               const char* proxyPassword, const void* data, DWORD dataLength,
                               void** response, DWORD* responseLength, const char* extraHeaders,
                               DWORD flags, DWORD_PTR userData, TransferCallback callback);
DLLEXPORT BOOL WINAPI LoadFromURL(HWND owner, const char* url, const char* user,
                                  const char* password, const char* proxyUrl, const char* proxyUser,
                                  const char* proxyPassword, void** data, DWORD* length,
                                  const char* extraHeaders, DWORD flags, DWORD_PTR userData,
                                  TransferCallback callback);
DLLEXPORT BOOL WINAPI FreeData(void* data);
DLLEXPORT BOOL WINAPI getHttpFileTime(const char* url, SYSTEMTIME* time);
DLLEXPORT DWORD WINAPI Aktualizuj(HWND owner, const char* updateUrl, const char* proxyUrl,
                                  DWORD mode, const char* formId, SYSTEMTIME buildDate,
                                  char** location, DWORD* length, DWORD_PTR userData,
                                  TransferCallback callback);
}
