// The records an exchange with the gateway is described by, shared by Envoyan and its
// caller Postvane: the request, the results, the sender's authentication, the keys, the
// progress callback and the library's error record. Each field is one word (pointer
// sized here), in the order callers fill them.
#pragma once

#include "platform/win32/types.h"
#include "platform/com/oleauto.h"

#include <string>

// The progress callback: (code, text, last gateway timestamp) -> answer; -1 asks the
// exchange to stop, 1 to code 12 switches the XML dumps on.
using ProgressCallback = LONG(WINAPI*)(LONG code, const WCHAR* text, const WCHAR* timestamp);

struct SenderAuthentication {
    const WCHAR* method; // "clear", "MD5" or "W3CSigned" (case ignored)
    const WCHAR* senderId;
    const WCHAR* password;  // "clear"
    const char* value;      // the other methods' authentication value (8-bit)
    const WCHAR* signature; // "W3CSigned"
};

struct GatewayKey {
    const WCHAR* type;
    const WCHAR* value;
};

struct GatewayRequest {
    DWORD_PTR size;
    HWND owner;
    const WCHAR* proxy;
    const WCHAR* messageClass;
    const SenderAuthentication* authentication;
    const WCHAR* body;
    const GatewayKey* keys;
    LONG_PTR keyCount;
    LONG_PTR maxAttempts;
    const WCHAR* correlationId;
};

struct GatewayResults {
    DWORD_PTR size;
    BSTR response;
    ProgressCallback callback;
    LONG_PTR errorNumber;
    BSTR errorXml;
    BSTR departmentBody;
};

// The library's error record: a text of at most 99 characters and a code (0: the text
// alone describes the failure; a negative code is the call's result).
class CMyException {
public:
    CMyException(const std::u16string& text, LONG code);
    const std::u16string& Text() const { return text_; }
    LONG Code() const { return code_; }

private:
    std::u16string text_;
    LONG code_;
};

// Results of the exchange.
enum GatewayResult : LONG {
    kGatewayOk = 8,
    kGatewayError = 9,
    kGatewayStopped = 10,
    kGatewayExceeded = 11,
    kGatewayUnexpected = -1,
    kGatewayTextFailure = -2,
    kGatewayUnreachable = -3,
    kGatewayNoTransfer = -8,
};

// Error numbers put in place of a missing one.
constexpr LONG kErrorWithoutNumber = 999998;
constexpr LONG kFatalWithoutError = 999999;
