// Text form of GUIDs.
#include "platform/com/guid.h"

#include "platform/com/oleauto.h"
#include "platform/com/runtime.h"

#include <cstdio>

int StringFromGUID2(REFGUID guid, LPWSTR text, int capacity) {
    if (!text || capacity < 39) return 0;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    for (int i = 0; i < 39; ++i)
        text[i] = static_cast<WCHAR>(buffer[i]);
    return 39;
}

namespace {
HRESULT StringFromGuidAlloc(REFGUID guid, LPWSTR* text) {
    if (!text) return E_INVALIDARG;
    *text = static_cast<LPWSTR>(CoTaskMemAlloc(39 * sizeof(WCHAR)));
    if (!*text) return E_OUTOFMEMORY;
    StringFromGUID2(guid, *text, 39);
    return S_OK;
}
} // namespace

HRESULT StringFromCLSID(REFCLSID clsid, LPWSTR* text) {
    return StringFromGuidAlloc(clsid, text);
}
HRESULT StringFromIID(REFIID iid, LPWSTR* text) {
    return StringFromGuidAlloc(iid, text);
}

HRESULT CLSIDFromString(LPCWSTR text, LPCLSID clsid) {
    if (!clsid) return E_INVALIDARG;
    *clsid = GUID_NULL;
    if (!text || !text[0]) return S_OK; // an empty text is the null class id
    if (text[0] == u'{') {
        if (platform_com_detail::ParseGuid(text, *clsid)) return S_OK;
        *clsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    HRESULT hr = CLSIDFromProgID(text, clsid);
    return FAILED(hr) ? CO_E_CLASSSTRING : hr;
}

HRESULT IIDFromString(LPCWSTR text, IID* iid) {
    if (!iid) return E_INVALIDARG;
    *iid = GUID_NULL;
    if (!text) return S_OK;
    if (text[0] == u'{' && platform_com_detail::ParseGuid(text, *iid)) return S_OK;
    *iid = GUID_NULL;
    return E_INVALIDARG;
}
