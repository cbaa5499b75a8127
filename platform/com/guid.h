// Globally unique identifiers: class, interface and library ids, their text form and
// the ids of the standard interfaces.
#pragma once

#include "platform/com/hresult.h"
#include "platform/win32/types.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
    friend constexpr bool operator<(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
        if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
        if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
        return false;
    }
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCLSID = CLSID*;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    return a == b;
}
inline bool IsEqualIID(REFIID a, REFIID b) {
    return a == b;
}
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) {
    return a == b;
}

namespace platform_com_detail {
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional); false on any
// other shape.
template <class Char> constexpr bool ParseGuid(const Char* text, GUID& out) {
    if (!text) return false;
    bool braced = text[0] == '{';
    const Char* p = text + (braced ? 1 : 0);
    // Digits per group and the byte offsets of the dashes.
    unsigned long long parts[5] = {0, 0, 0, 0, 0};
    const int widths[5] = {8, 4, 4, 4, 12};
    for (int group = 0; group < 5; ++group) {
        for (int i = 0; i < widths[group]; ++i, ++p) {
            if (*p > 0x7F) return false;
            int d = HexDigit(static_cast<char>(*p));
            if (d < 0) return false;
            parts[group] = parts[group] * 16 + static_cast<unsigned>(d);
        }
        if (group < 4) {
            if (*p != '-') return false;
            ++p;
        }
    }
    if (braced) {
        if (*p != '}') return false;
        ++p;
    }
    if (*p != 0) return false;
    out.Data1 = static_cast<DWORD>(parts[0]);
    out.Data2 = static_cast<WORD>(parts[1]);
    out.Data3 = static_cast<WORD>(parts[2]);
    out.Data4[0] = static_cast<BYTE>(parts[3] >> 8);
    out.Data4[1] = static_cast<BYTE>(parts[3]);
    for (int i = 0; i < 6; ++i)
        out.Data4[2 + i] = static_cast<BYTE>(parts[4] >> (8 * (5 - i)));
    return true;
}
} // namespace platform_com_detail

// A GUID from its text at compile time: GuidFromText("{...}"). An ill-formed text
// fails the build when used in a constant expression.
consteval GUID GuidFromText(const char* text) {
    GUID g{};
    if (!platform_com_detail::ParseGuid(text, g)) throw "ill-formed GUID text";
    return g;
}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr CLSID CLSID_NULL = GUID_NULL;

// Writes the GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal)
// into text; answers the characters written including the terminating zero, 0 when
// the buffer holds fewer than 39 characters.
int StringFromGUID2(REFGUID guid, LPWSTR text, int capacity);
// The text form into a new CoTaskMemAlloc'ed string that the caller frees.
HRESULT StringFromCLSID(REFCLSID clsid, LPWSTR* text);
HRESULT StringFromIID(REFIID iid, LPWSTR* text);
// Parses the braced text form. CLSIDFromString also accepts a registered ProgID
// (CO_E_CLASSSTRING when it is neither); IIDFromString answers E_INVALIDARG for a
// malformed text.
HRESULT CLSIDFromString(LPCWSTR text, LPCLSID clsid);
HRESULT IIDFromString(LPCWSTR text, IID* iid);
