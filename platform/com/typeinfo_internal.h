// What the type info and the dispatch call share inside the runtime.
#pragma once

#include "platform/com/typeinfo.h"

#include <memory>

namespace platform_com_detail {

// The vtable slot of a dual interface's first own operation (after IDispatch's seven
// and its described bases' operations).
size_t FirstSlot(const ComTypeDesc& type);

// The operations of a described interface (with its bases'), each with its call
// interface prepared, made once when the type info is built. It refers to the
// description, which must outlive it.
class DispatchPlan;
struct DispatchPlanDeleter {
    void operator()(DispatchPlan* plan) const;
};
using DispatchPlanPtr = std::unique_ptr<DispatchPlan, DispatchPlanDeleter>;
DispatchPlanPtr PrepareDispatch(const ComTypeDesc& type);

// IDispatch::Invoke of the described operation on `object`.
HRESULT InvokePrepared(void* object, const DispatchPlan& plan, DISPID id, WORD flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError);

} // namespace platform_com_detail
