/*
 * Turns each C call that talks to the gateway into one GatewayExchange and keeps the exchange's
 * C++ exceptions from leaving the library. Send_GovTalk fills the exchange from the request, runs
 * it and hands the results out; Retro_Debug uses the same class for a single data request. Both
 * start COM on the calling thread first and end it last.
 */
#include "gateway/envoyan/envoyan.h"
#include "gateway/envoyan/exchange.h"
#include "gateway/envoyan/stringclient.h"

#include "platform/com.h"
#include "platform/win32/text_format.h"

#include <memory>

namespace {

// Ends COM on the thread with the call that began it.
struct ComScope {
    // COM already started on this thread in the same mode also counts as success (S_FALSE) and
    // still needs its own CoUninitialize; a failed call must not be balanced by one.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool Ok() const { return SUCCEEDED(hr); }
    ~ComScope() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

std::u16string Text(const WCHAR* text) {
    return text ? std::u16string(text) : std::u16string();
}

} // namespace

extern "C" {

DLLEXPORT void WINAPI SetLanguage(const char* code) {
    LibraryStrings().SetLanguage(code);
}

DLLEXPORT void WINAPI EnvoyanSetSecondWait(void (*wait)()) {
    SetSecondWait(wait);
}

DLLEXPORT LONG WINAPI Send_GovTalk(const GatewayRequest* request, GatewayResults* results) {
    if (!request || !results) return 0;
    // Declared before the exchange and so destroyed after it: the exchange's destructor still runs
    // with COM up.
    ComScope com;
    if (!com.Ok()) return kGatewayUnexpected;
    // Kept outside the try block so that the handlers can report through it. It is still null when
    // reading the settings or the constructor throws, and then the handlers send no notice.
    std::unique_ptr<GatewayExchange> exchange;
    try {
        exchange = std::make_unique<GatewayExchange>(request->owner, results->callback,
                                                     GatewaySettings::Read());
        exchange->SetProxy(request->proxy);
        exchange->SetClass(Text(request->messageClass));
        if (request->correlationId && *request->correlationId) {
            exchange->SetCorrelationId(request->correlationId);
        } else {
            exchange->SetSubmission(request->authentication, request->body, request->keys,
                                    long(request->keyCount));
        }
        exchange->SetMaxAttempts(long(request->maxAttempts));
        LONG result = exchange->Run();
        exchange->FillResults(results);
        return result;
    } catch (const CMyException& failure) {
        OutputDebugStringW((u"Exception: " + failure.Text() + u"\n").c_str());
        // Code 0 becomes -2 here, while -3 stays -3; the callback and the caller get the same
        // number.
        LONG code = failure.Code() == 0 ? kGatewayTextFailure : failure.Code();
        if (exchange) exchange->NotifyFailure(code, failure.Text());
        OutputDebugStringW(u"Exception occurred\n");
        return code;
    } catch (...) {
        OutputDebugStringW(u"Exception occurred\n");
        if (exchange)
            exchange->NotifyFailure(kGatewayUnexpected,
                                    LibraryStrings().Lookup("Exception_General"));
        return kGatewayUnexpected;
    }
}

DLLEXPORT void WINAPI Retro_Debug(const GatewayRequest* request, const WCHAR* start,
                                  const WCHAR* end, BSTR* result) {
    // Cleared before the request is checked, so an early return or an exception leaves the caller
    // a null string.
    if (result) *result = nullptr;
    if (!request || !result) return;
    ComScope com;
    if (!com.Ok()) return;
    std::unique_ptr<GatewayExchange> exchange;
    try {
        exchange =
            std::make_unique<GatewayExchange>(request->owner, nullptr, GatewaySettings::Read());
        exchange->SetClass(Text(request->messageClass));
        exchange->SetSubmission(request->authentication, request->body, request->keys,
                                long(request->keyCount));
        std::u16string answer = exchange->DataRequest(Text(start), Text(end));
        if (!answer.empty()) *result = SysAllocStringLen(answer.data(), UINT(answer.size()));
    } catch (...) {
        OutputDebugStringW(u"Exception occurred, StopWithDeleteRequest\n");
        if (exchange) exchange->StopWithDeleteRequest();
    }
}

} // extern "C"
