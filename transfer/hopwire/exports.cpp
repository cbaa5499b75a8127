#include "transfer/hopwire/hopwire.h"
#include "transfer/hopwire/mynet.h"

#include "platform/win32/kernel.h"

#include <cstdlib>

extern "C" {

DLLEXPORT BOOL WINAPI Send2URL(HWND owner, const char* url, const char* user, const char* password,
                               const char* proxyUrl, const char* proxyUser,
                               const char* proxyPassword, const void* data, DWORD dataLength,
                               void** response, DWORD* responseLength, const char* extraHeaders,
                               DWORD flags, DWORD_PTR userData, TransferCallback callback) {
    TMyNet net;
    bool done = false;
    if (!net.Connect(owner, url, user, password, proxyUrl, proxyUser, proxyPassword, flags,
                     userData, callback)) {
        net.Report(HW_CONNECT_FAILED);
    } else {
        if (extraHeaders) net.AddHeaders(extraHeaders);
        void* reply = nullptr;
        DWORD replyLength = 0;
        done = net.SendBody(data, dataLength) && net.ReadResponse(&reply, &replyLength);
        if (done && response && responseLength) {
            *response = reply;
            *responseLength = replyLength;
        } else {
            std::free(reply);
        }
    }
    if (done) {
        net.Report(HW_SEND_DONE);
    } else {
        net.Report(HW_SEND_TRANSFER_FAILED);
        net.Report(HW_SEND_FAILED);
    }
    net.Close();
    return done ? TRUE : FALSE;
}

DLLEXPORT BOOL WINAPI LoadFromURL(HWND owner, const char* url, const char* user,
                                  const char* password, const char* proxyUrl, const char* proxyUser,
                                  const char* proxyPassword, void** data, DWORD* length,
                                  const char* extraHeaders, DWORD flags, DWORD_PTR userData,
                                  TransferCallback callback) {
    TMyNet net;
    bool done = false;
    if (!net.Connect(owner, url, user, password, proxyUrl, proxyUser, proxyPassword, flags,
                     userData, callback)) {
        net.Report(HW_CONNECT_FAILED);
    } else {
        if (extraHeaders) net.AddHeaders(extraHeaders);
        void* reply = nullptr;
        DWORD replyLength = 0;
        done = net.ReadResponse(&reply, &replyLength);
        if (done && data && length) {
            *data = reply;
            *length = replyLength;
        } else {
            std::free(reply);
        }
    }
    if (done) {
        net.Report(HW_LOAD_DONE);
    } else {
        net.Report(HW_LOAD_TRANSFER_FAILED);
        net.Report(HW_LOAD_FAILED);
    }
    net.Close();
    return done ? TRUE : FALSE;
}

DLLEXPORT BOOL WINAPI FreeData(void* data) {
    if (!data) return FALSE;
    std::free(data);
    return TRUE;
}

DLLEXPORT BOOL WINAPI getHttpFileTime(const char* url, SYSTEMTIME* time) {
    if (!url || !time) return FALSE;
    HINTERNET session = InternetOpenA("Vrn", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session) return FALSE;
    BOOL found = FALSE;
    if (HINTERNET file =
            InternetOpenUrlA(session, url, nullptr, 0, INTERNET_FLAG_KEEP_CONNECTION, 0)) {
        DWORD size = sizeof(SYSTEMTIME);
        found = HttpQueryInfoA(file, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, time,
                               &size, nullptr);
        InternetCloseHandle(file);
    }
    InternetCloseHandle(session);
    return found;
}

} // extern "C"
