// One call of the social-security library: the class check, Envoyan loaded from this
// library's folder, the inner envelope built (for a submission), the exchange run by
// Envoyan and the error report made from what it handed back.
#pragma once

#include "gateway/envoyan/records.h"
#include "gateway/postvane/inner.h"

struct ServiceCall {
    HWND owner = nullptr;
    const WCHAR* proxy = nullptr;
    const WCHAR* messageClass = nullptr;
    ProgressCallback callback = nullptr;
    BSTR* report = nullptr;
    // A submission.
    const WCHAR* formData = nullptr;
    const WCHAR* user = nullptr;
    const WCHAR* password = nullptr;
    const WCHAR* variableSymbol = nullptr;
    // A status query.
    const WCHAR* transactionId = nullptr;
    bool poll = false;
};

LONG RunServiceCall(const ServiceCall& call);

// Builds the inner envelope of the data (UTF-8, signed and encrypted with the exports)
// and answers its XML text; reports 12 and 27 to 30 to the callback. Failures raise
// CMyException with the mapped code and text.
std::u16string BuildInnerEnvelope(MessageClass kind, const std::string& data, HWND owner,
                                  ProgressCallback callback, const CryptoExports& crypto,
                                  const GatewaySettings& settings);
