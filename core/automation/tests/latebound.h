// Calls by name, as a script host makes them: GetIDsOfNames, then Invoke with the
// arguments in order (DISPPARAMS holds them reversed).
#pragma once

#include "platform/com.h"

#include <vector>

namespace latebound {

inline HRESULT CallByName(IDispatch* object, const char16_t* name, WORD kind,
                          std::vector<_variant_t> args, _variant_t* result = nullptr) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    const HRESULT found = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(found)) return found;
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    _variant_t ignored;
    return object->Invoke(id, IID_NULL, 0, kind, &params, result ? result : &ignored, nullptr,
                          nullptr);
}

} // namespace latebound
