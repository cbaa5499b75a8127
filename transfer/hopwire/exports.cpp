#include "transfer/hopwire/hopwire.h"
#include "transfer/hopwire/mynet.h"

#include "platform/win32/kernel.h"

#include <cstdlib>

namespace {

// The answer to a posted request is a reply document, never a download: a larger one is
// refused rather than held in memory.
constexpr DWORD kMaxSendReply = 64u << 20;
// A download (a form, a picture, a data file) is held in memory whole, so it has a bound
// too, far above any real form.
constexpr DWORD kMaxDownload = 1u << 30;

// One export call after its connection step: keeps the extra headers, runs the transfer
// (which fills reply and replyLength), hands the reply out on success, reports the
// closing codes and closes the connection object.
template <typename Transfer>
BOOL Finish(TMyNet& net, bool connected, const char* extraHeaders, void** out, DWORD* outLength,
            Transfer transfer, int transferFailed, int failed, int done) {
    bool ok = false;
    if (!connected) {
        net.Report(HW_CONNECT_FAILED);
    } else {
        if (extraHeaders) net.AddHeaders(extraHeaders);
        void* reply = nullptr;
        DWORD replyLength = 0;
        ok = transfer(&reply, &replyLength);
        if (ok && out && outLength) {
            *out = reply;
            *outLength = replyLength;
        } else {
            std::free(reply);
        }
    }
    if (ok) {
        net.Report(done);
    } else {
        net.Report(transferFailed);
        net.Report(failed);
    }
    net.Close();
    return ok ? TRUE : FALSE;
}

} // namespace

extern "C" {

DLLEXPORT BOOL WINAPI Send2URL(HWND owner, const char* url, const char* user, const char* password,
                               const char* proxyUrl, const char* proxyUser,
                               const char* proxyPassword, const void* data, DWORD dataLength,
                               void** response, DWORD* responseLength, const char* extraHeaders,
                               DWORD flags, DWORD_PTR userData, TransferCallback callback) {
    TMyNet net;
    bool connected = net.Connect(owner, url, user, password, proxyUrl, proxyUser, proxyPassword,
                                 flags, userData, callback);
    net.LimitResponse(kMaxSendReply);
    return Finish(
        net, connected, extraHeaders, response, responseLength,
        [&](void** reply, DWORD* replyLength) {
            return net.SendBody(data, dataLength) && net.ReadResponse(reply, replyLength);
        },
        HW_SEND_TRANSFER_FAILED, HW_SEND_FAILED, HW_SEND_DONE);
}

DLLEXPORT BOOL WINAPI LoadFromURL(HWND owner, const char* url, const char* user,
                                  const char* password, const char* proxyUrl, const char* proxyUser,
                                  const char* proxyPassword, void** data, DWORD* length,
                                  const char* extraHeaders, DWORD flags, DWORD_PTR userData,
                                  TransferCallback callback) {
    TMyNet net;
    bool connected = net.Connect(owner, url, user, password, proxyUrl, proxyUser, proxyPassword,
                                 flags, userData, callback);
    net.LimitResponse(kMaxDownload);
    return Finish(
        net, connected, extraHeaders, data, length,
        [&](void** reply, DWORD* replyLength) { return net.ReadResponse(reply, replyLength); },
        HW_LOAD_TRANSFER_FAILED, HW_LOAD_FAILED, HW_LOAD_DONE);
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
