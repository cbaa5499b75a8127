// What the type info and the dispatch call share inside the runtime.
#pragma once

#include "platform/com/typeinfo.h"

namespace platform_com_detail {

// The vtable slot of a dual interface's first own operation (after IDispatch's seven
// and its described bases' operations).
size_t FirstSlot(const ComTypeDesc& type);
// The description behind a type info of the runtime, or null for any other.
const ComTypeDesc* DescribedType(ITypeInfo* info);
// IDispatch::Invoke of the described operation on `object`.
HRESULT InvokeDescribed(void* object, const ComTypeDesc& type, DISPID id, WORD flags,
                        DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError);

} // namespace platform_com_detail
