// IDispatch::Invoke from a description: the arguments are matched to the declared
// parameters, converted, and the operation's vtable slot is called through libffi.
#include "platform/com/typeinfo_internal.h"

#include <ffi.h>

#include <cstring>
#include <vector>

namespace {

using platform_com_detail::FirstSlot;

// Finds the operation with this DISPID that the call kind asks for, in the type and
// its bases; `slot` receives its vtable slot.
const ComFuncDesc* FindOperation(const ComTypeDesc& type, DISPID id, WORD flags, size_t& slot,
                                 bool& dispidKnown) {
    auto find = [&](INVOKEKIND kind) -> const ComFuncDesc* {
        for (const ComTypeDesc* t = &type; t; t = t->base) {
            for (size_t k = 0; k < t->funcs.size(); ++k) {
                const ComFuncDesc& f = t->funcs[k];
                if (f.dispid != id) continue;
                dispidKnown = true;
                if (f.kind == kind) {
                    slot = FirstSlot(*t) + k;
                    return &f;
                }
            }
        }
        return nullptr;
    };
    const ComFuncDesc* f = nullptr;
    if (flags & DISPATCH_PROPERTYPUT) f = find(INVOKE_PROPERTYPUT);
    if (!f && (flags & (DISPATCH_PROPERTYPUTREF | DISPATCH_PROPERTYPUT)))
        f = find(INVOKE_PROPERTYPUTREF);
    if (!f && (flags & DISPATCH_METHOD)) f = find(INVOKE_FUNC);
    if (!f && (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) f = find(INVOKE_PROPERTYGET);
    if (!f && (flags & DISPATCH_PROPERTYGET)) f = find(INVOKE_FUNC);
    return f;
}

ffi_type* VariantFfiType() {
    // VARIANT is 16 bytes that x86-64 passes as two integer eightbytes.
    static ffi_type* elements[] = {&ffi_type_uint64, &ffi_type_uint64, nullptr};
    static ffi_type type = {0, 0, FFI_TYPE_STRUCT, elements};
    return &type;
}

ffi_type* FfiTypeOf(VARTYPE vt) {
    if (vt & (VT_BYREF | VT_ARRAY)) return &ffi_type_pointer;
    switch (vt) {
    case VT_I4:
        return &ffi_type_sint32;
    case VT_UINT:
        return &ffi_type_uint32;
    case VT_BOOL:
        return &ffi_type_sint16;
    case VT_UI1:
        return &ffi_type_uint8;
    case VT_R8:
        return &ffi_type_double;
    case VT_R4:
        return &ffi_type_float;
    case VT_I8:
        return &ffi_type_sint64;
    case VT_VARIANT:
        return VariantFfiType();
    default: // BSTR, interfaces
        return &ffi_type_pointer;
    }
}

size_t ValueSize(VARTYPE vt) {
    switch (vt) {
    case VT_UI1:
        return 1;
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UINT:
    case VT_R4:
        return 4;
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 8;
    }
}

// The argument storage of one call and what must be freed after it.
struct CallFrame {
    std::vector<VARIANT> storage;   // one per parameter (values live in its bytes)
    std::vector<VARIANT> converted; // converted arguments to clear afterwards
    std::vector<IUnknown*> interfaces;
    ~CallFrame() {
        for (VARIANT& v : converted)
            VariantClear(&v);
        for (IUnknown* p : interfaces)
            if (p) p->Release();
    }
};

// Pointer arguments sit at the start of their storage (where libffi reads them).
void StorePointer(VARIANT& slot, const void* pointer) { std::memcpy(&slot, &pointer, sizeof pointer); }

VARIANT* Dereferenced(VARIANT* arg) {
    return arg->vt == (VT_VARIANT | VT_BYREF) && arg->pvarVal ? arg->pvarVal : arg;
}

// Prepares one argument for a parameter; answers a failure HRESULT when it does not fit.
HRESULT Prepare(const ComParamDesc& p, VARIANT* arg, VARIANT& slot, CallFrame& frame) {
    std::memset(&slot, 0, sizeof slot);
    VARTYPE vt = p.vt;
    if (vt & VT_BYREF) {
        VARTYPE target = vt & ~VT_BYREF;
        if (target == VT_VARIANT) {
            StorePointer(slot, Dereferenced(arg));
            return S_OK;
        }
        VARIANT* value = Dereferenced(arg);
        if (value->vt == vt && value->byref && (target != VT_DISPATCH && target != VT_UNKNOWN)) {
            StorePointer(slot, value->byref);
            return S_OK;
        }
        if (value->vt == vt && value->byref && p.iid == GUID_NULL) {
            StorePointer(slot, value->byref);
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    if (vt == VT_VARIANT) {
        slot = *arg; // passed as it is; the caller keeps it
        return S_OK;
    }
    VARIANT value;
    VariantInit(&value);
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        HRESULT hr = VariantCopyInd(&value, arg);
        if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        frame.converted.push_back(value);
        if (value.vt == VT_EMPTY || value.vt == VT_NULL ||
            ((value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && !value.punkVal)) {
            StorePointer(slot, nullptr);
            return S_OK;
        }
        if (value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
        IID wanted =
            p.iid != GUID_NULL ? p.iid : (vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown);
        void* face = nullptr;
        if (FAILED(value.punkVal->QueryInterface(wanted, &face)) || !face)
            return DISP_E_TYPEMISMATCH;
        frame.interfaces.push_back(static_cast<IUnknown*>(face));
        StorePointer(slot, face);
        return S_OK;
    }
    if (vt & VT_ARRAY) {
        VARIANT* a = Dereferenced(arg);
        if (a->vt == vt) {
            StorePointer(slot, a->parray);
            return S_OK;
        }
        if (a->vt == (vt | VT_BYREF) && a->pparray) {
            StorePointer(slot, *a->pparray);
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    HRESULT hr = VariantChangeType(&value, arg, 0, vt);
    if (FAILED(hr)) return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
    frame.converted.push_back(value);
    std::memcpy(&slot, &value.llVal, ValueSize(vt));
    return S_OK;
}

// Moves an operation's result into a VARIANT.
void TakeResult(VARTYPE vt, VARIANT& slot, VARIANT* result) {
    VARTYPE target = vt & ~VT_BYREF;
    VARIANT value;
    VariantInit(&value);
    if (target == VT_VARIANT) {
        value = slot;
    } else {
        value.vt = target;
        std::memcpy(&value.llVal, &slot, ValueSize(target));
    }
    if (result) {
        VariantClear(result);
        *result = value;
    } else {
        VariantClear(&value);
    }
}

void FillException(HRESULT hr, EXCEPINFO* exception) {
    std::memset(exception, 0, sizeof *exception);
    exception->scode = hr;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        info->GetSource(&exception->bstrSource);
        info->GetDescription(&exception->bstrDescription);
        info->GetHelpFile(&exception->bstrHelpFile);
        info->GetHelpContext(&exception->dwHelpContext);
        info->Release();
    }
}

} // namespace

namespace platform_com_detail {

HRESULT InvokeDescribed(void* object, const ComTypeDesc& type, DISPID id, WORD flags,
                        DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    if (!object || !params || (params->cArgs && !params->rgvarg) ||
        params->cNamedArgs > params->cArgs || (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    if (!type.dual)
        return DISP_E_MEMBERNOTFOUND; // a dispatch-only interface has no operations to call
    size_t slotIndex = 0;
    bool dispidKnown = false;
    const ComFuncDesc* f = FindOperation(type, id, flags, slotIndex, dispidKnown);
    if (!f) return DISP_E_MEMBERNOTFOUND;

    const std::vector<ComParamDesc>& declared = f->params;
    bool hasResult = !declared.empty() && (declared.back().flags & PARAMFLAG_FRETVAL);
    size_t count = declared.size() - (hasResult ? 1 : 0);
    UINT named = params->cNamedArgs;
    UINT positional = params->cArgs - named;

    // Which argument goes to which parameter (rgvarg holds them last-first, named first).
    std::vector<VARIANT*> args(count, nullptr);
    std::vector<UINT> argIndex(count, 0);
    bool isPut = f->kind == INVOKE_PROPERTYPUT || f->kind == INVOKE_PROPERTYPUTREF;
    for (UINT k = 0; k < named; ++k) {
        DISPID target = params->rgdispidNamedArgs[k];
        size_t at;
        if (isPut && target == DISPID_PROPERTYPUT && count > 0)
            at = count - 1;
        else if (target >= 0 && static_cast<size_t>(target) < count)
            at = static_cast<size_t>(target);
        else {
            if (argError) *argError = k;
            return DISP_E_PARAMNOTFOUND;
        }
        args[at] = &params->rgvarg[k];
        argIndex[at] = k;
    }
    if (positional > count) return DISP_E_BADPARAMCOUNT;
    for (UINT k = 0; k < positional; ++k) {
        UINT at = params->cArgs - 1 - k;
        if (args[k]) {
            if (argError) *argError = at;
            return DISP_E_PARAMNOTFOUND;
        }
        args[k] = &params->rgvarg[at];
        argIndex[k] = at;
    }

    CallFrame frame;
    frame.storage.resize(count);
    VARIANT missing;
    VariantInit(&missing);
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    for (size_t k = 0; k < count; ++k) {
        VARIANT* arg = args[k];
        bool omitted = !arg || (arg->vt == VT_ERROR && arg->scode == DISP_E_PARAMNOTFOUND);
        if (omitted) {
            if (!(declared[k].flags & PARAMFLAG_FOPT))
                return named ? DISP_E_PARAMNOTOPTIONAL : DISP_E_BADPARAMCOUNT;
            arg = &missing;
        }
        HRESULT hr = Prepare(declared[k], arg, frame.storage[k], frame);
        if (FAILED(hr)) {
            if (argError) *argError = argIndex[k];
            return hr;
        }
    }
    // The call: this, then every parameter (the result as a pointer to its storage).
    std::vector<ffi_type*> types{&ffi_type_pointer};
    std::vector<void*> values{&object};
    VARIANT resultStorage;
    VariantInit(&resultStorage);
    void* resultPointer = &resultStorage;
    for (size_t k = 0; k < count; ++k) {
        types.push_back(FfiTypeOf(declared[k].vt));
        values.push_back(&frame.storage[k]);
    }
    if (hasResult) {
        types.push_back(&ffi_type_pointer);
        values.push_back(&resultPointer);
    }
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(types.size()), &ffi_type_sint32,
                     types.data()) != FFI_OK)
        return E_UNEXPECTED;
    void** vtable = *static_cast<void***>(object);
    ffi_arg returned = 0;
    HRESULT hr;
    try {
        ffi_call(&cif, reinterpret_cast<void (*)()>(vtable[slotIndex]), &returned, values.data());
        hr = static_cast<HRESULT>(static_cast<int32_t>(returned));
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    if (FAILED(hr)) {
        if (!exception) return hr;
        FillException(hr, exception);
        return DISP_E_EXCEPTION;
    }
    if (hasResult) TakeResult(declared.back().vt, resultStorage, result);
    return hr;
}

} // namespace platform_com_detail
