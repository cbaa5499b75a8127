// How the sinks answer an event through the result VARIANT the core passes (when it
// passes one).
#pragma once

#include "platform/com.h"

#include <string>

inline void WriteBoolResult(VARIANT* result, VARIANT_BOOL value) {
    if (!result) return;
    VariantClear(result);
    result->vt = VT_BOOL;
    result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

inline void WriteTextResult(VARIANT* result, const std::u16string& text) {
    if (!result) return;
    VariantClear(result);
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}
