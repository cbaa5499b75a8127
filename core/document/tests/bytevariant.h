// A form's bytes as the document's loader takes them: a VARIANT holding a byte array.
// Free of the test framework, so that the fuzz targets share it.
#pragma once

#include "platform/com.h"

#include <cstring>
#include <string>

inline _variant_t ByteVariant(const std::string& bytes) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = array;
    return _variant_t(v, false);
}
