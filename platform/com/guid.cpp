// Text form of GUIDs.
#include "platform/com/guid.h"

#include "platform/com/oleauto.h"
#include "platform/com/runtime.h"

// Converts between GUIDs and their text. StringFromGUID2 does the formatting, and the allocating
// functions give it exactly the 39 characters it needs: 32 digits, 4 dashes, 2 braces and the
// terminator. Parsing goes through ParseGuid, and class ids may also be given as a ProgID.
int StringFromGUID2(REFGUID guid, LPWSTR text, int capacity) {
    if (!text || capacity < 39) return 0;
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper-case hexadecimal
    static const char16_t* digits = u"0123456789ABCDEF";
    WCHAR* out = text;
    auto hex = [&](unsigned long long value, int count) {
        // Takes the highest digit first and keeps leading zeros: 0x1A2 with a count of 4 is
        // shifted by 12, 8, 4 and 0 and gives 01A2.
        for (int shift = (count - 1) * 4; shift >= 0; shift -= 4)
            *out++ = digits[(value >> shift) & 15];
    };
    *out++ = u'{';
    hex(guid.Data1, 8);
    *out++ = u'-';
    hex(guid.Data2, 4);
    *out++ = u'-';
    hex(guid.Data3, 4);
    *out++ = u'-';
    hex(guid.Data4[0], 2);
    hex(guid.Data4[1], 2);
    *out++ = u'-';
    for (int k = 2; k < 8; ++k)
        hex(guid.Data4[k], 2);
    *out++ = u'}';
    *out = 0;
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
    // Whatever made the ProgID lookup fail, the caller sees the one code for a bad class text.
    return FAILED(hr) ? CO_E_CLASSSTRING : hr;
}

HRESULT IIDFromString(LPCWSTR text, IID* iid) {
    if (!iid) return E_INVALIDARG;
    *iid = GUID_NULL;
    if (!text) return S_OK;
    // ParseGuid also accepts text without braces, so the brace is tested here to refuse it. An
    // empty text is refused too, while a null one gives the null id.
    if (text[0] == u'{' && platform_com_detail::ParseGuid(text, *iid)) return S_OK;
    *iid = GUID_NULL;
    return E_INVALIDARG;
}
