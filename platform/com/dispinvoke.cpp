// IDispatch::Invoke from a description: the arguments are matched to the declared
// parameters, converted, and the operation's vtable slot is called through libffi.
//
// The call interface of every operation is prepared once, when the type info is
// built; a call keeps its argument storage on the stack (up to kStackParams
// parameters) and converts only the arguments whose type differs from the declared one.
#include "platform/com/typeinfo_internal.h"

#include <ffi.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using platform_com_detail::FirstSlot;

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

// A by-value type whose bytes pass as they are when the argument has exactly that type.
bool PassesAsItIs(VARTYPE vt) {
    switch (vt) {
    case VT_I4:
    case VT_UINT:
    case VT_BOOL:
    case VT_UI1:
    case VT_R8:
    case VT_R4:
    case VT_I8:
    case VT_BSTR: // an [in] text stays the caller's
        return true;
    default:
        return false;
    }
}

// An array of n items: on the stack up to N, else on the heap.
template <class T, size_t N> class SmallArray {
public:
    explicit SmallArray(size_t n) {
        if (n > N) {
            large_.reset(new T[n]);
            data_ = large_.get();
        }
    }
    T& operator[](size_t k) { return data_[k]; }
    T* data() { return data_; }

private:
    T small_[N];
    std::unique_ptr<T[]> large_;
    T* data_ = small_;
};

constexpr size_t kStackParams = 8;

// What must be given back after a call: converted arguments and interfaces asked for.
struct Holders {
    explicit Holders(size_t n) : converted(n), interfaces(n), count(n) {
        for (size_t k = 0; k < n; ++k) {
            converted[k].vt = VT_EMPTY;
            interfaces[k] = nullptr;
        }
    }
    ~Holders() {
        for (size_t k = 0; k < count; ++k) {
            if (converted[k].vt != VT_EMPTY) VariantClear(&converted[k]);
            if (interfaces[k]) interfaces[k]->Release();
        }
    }
    SmallArray<VARIANT, kStackParams> converted;
    SmallArray<IUnknown*, kStackParams> interfaces;
    size_t count;
};

// Pointer arguments sit at the start of their storage (where libffi reads them).
void StorePointer(VARIANT& slot, const void* pointer) {
    std::memcpy(&slot, &pointer, sizeof pointer);
}

VARIANT* Dereferenced(VARIANT* arg) {
    return arg->vt == (VT_VARIANT | VT_BYREF) && arg->pvarVal ? arg->pvarVal : arg;
}

// Prepares argument k for its parameter; answers a failure HRESULT when it does not fit.
HRESULT Prepare(const ComParamDesc& p, VARIANT* arg, VARIANT& slot, Holders& holders, size_t k) {
    VARTYPE vt = p.vt;
    if (arg->vt == vt && PassesAsItIs(vt)) {
        std::memcpy(&slot, &arg->llVal, ValueSize(vt));
        return S_OK;
    }
    std::memset(&slot, 0, sizeof slot);
    if (vt & VT_BYREF) {
        VARTYPE target = vt & ~VT_BYREF;
        VARIANT* value = Dereferenced(arg);
        if (target == VT_VARIANT) {
            StorePointer(slot, value);
            return S_OK;
        }
        if (value->vt == vt && value->byref &&
            ((target != VT_DISPATCH && target != VT_UNKNOWN) || p.iid == GUID_NULL)) {
            StorePointer(slot, value->byref);
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    if (vt == VT_VARIANT) {
        slot = *arg; // passed as it is; the caller keeps it
        return S_OK;
    }
    VARIANT& value = holders.converted[k];
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (FAILED(VariantCopyInd(&value, arg))) {
            value.vt = VT_EMPTY;
            return DISP_E_TYPEMISMATCH;
        }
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
        holders.interfaces[k] = static_cast<IUnknown*>(face);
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
    if (FAILED(hr)) {
        value.vt = VT_EMPTY;
        return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
    }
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
        if (result->vt != VT_EMPTY) VariantClear(result);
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

// On x86-64 an operation whose arguments all travel in the six integer registers
// (this, integers, pointers, VARIANTs as two registers, the result pointer) is called
// directly, each argument widened to 64 bits as the calling convention asks; the
// registers it does not declare are ignored by the callee. Any other operation, and
// every operation elsewhere, goes through libffi.
enum class Widening : unsigned char { Whole, Signed32, Unsigned32, Signed16, Unsigned8, Pair };

std::vector<Widening> DirectWidening(const ComFuncDesc& f, size_t count, bool hasResult) {
#if defined(__x86_64__)
    std::vector<Widening> widening;
    size_t registers = 1 + (hasResult ? 1 : 0);
    for (size_t p = 0; p < count; ++p) {
        VARTYPE vt = f.params[p].vt;
        Widening w = Widening::Whole;
        if (!(vt & (VT_BYREF | VT_ARRAY))) {
            switch (vt) {
            case VT_R8:
            case VT_R4:
                return {}; // travels in a vector register
            case VT_I4:
                w = Widening::Signed32;
                break;
            case VT_UINT:
                w = Widening::Unsigned32;
                break;
            case VT_BOOL:
                w = Widening::Signed16;
                break;
            case VT_UI1:
                w = Widening::Unsigned8;
                break;
            case VT_VARIANT:
                w = Widening::Pair;
                break;
            default:
                break;
            }
        }
        registers += w == Widening::Pair ? 2 : 1;
        widening.push_back(w);
    }
    if (registers > 6) return {};
    if (widening.empty()) widening.push_back(Widening::Whole); // marks "direct" all the same
    return widening;
#else
    (void)f, (void)count, (void)hasResult;
    return {};
#endif
}

// The bytes at the start of an argument's storage (where libffi would read them) as T.
template <class T> T Stored(const VARIANT& slot) {
    T value;
    std::memcpy(&value, &slot, sizeof value);
    return value;
}

// Calls an operation chosen by DirectWidening with its arguments' storage.
HRESULT CallDirect(void* function, void* object, const std::vector<Widening>& widening,
                   size_t count, VARIANT* storage, void* resultPointer) {
    uint64_t registers[6] = {reinterpret_cast<uint64_t>(object)};
    size_t r = 1;
    for (size_t k = 0; k < count; ++k) {
        const VARIANT& v = storage[k];
        switch (widening[k]) {
        case Widening::Whole:
            registers[r++] = Stored<uint64_t>(v);
            break;
        case Widening::Signed32:
            registers[r++] = static_cast<uint64_t>(static_cast<int64_t>(Stored<int32_t>(v)));
            break;
        case Widening::Unsigned32:
            registers[r++] = Stored<uint32_t>(v);
            break;
        case Widening::Signed16:
            registers[r++] = static_cast<uint64_t>(static_cast<int64_t>(Stored<int16_t>(v)));
            break;
        case Widening::Unsigned8:
            registers[r++] = Stored<uint8_t>(v);
            break;
        case Widening::Pair:
            std::memcpy(&registers[r], &v, 16);
            r += 2;
            break;
        }
    }
    if (resultPointer) registers[r] = reinterpret_cast<uint64_t>(resultPointer);
    using Direct = HRESULT (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
    return reinterpret_cast<Direct>(function)(registers[0], registers[1], registers[2],
                                              registers[3], registers[4], registers[5]);
}

// One operation of a dual interface, ready to be called through its vtable slot.
struct PreparedOperation {
    const ComFuncDesc* func = nullptr;
    size_t slot = 0;
    size_t count = 0; // parameters without the result
    bool hasResult = false;
    std::vector<ffi_type*> types; // this, the parameters, the result pointer
    ffi_cif cif{};
    bool ready = false; // ffi_prep_cif accepted it
    // How each parameter fills integer registers when the operation is called directly
    // (empty: the call goes through libffi).
    std::vector<Widening> direct;
};

class DispatchPlan {
public:
    explicit DispatchPlan(const ComTypeDesc& type) : dual_(type.dual) {
        if (!dual_) return;
        size_t total = 0;
        for (const ComTypeDesc* t = &type; t; t = t->base)
            total += t->funcs.size();
        operations_.reserve(total);
        // The type's own operations first, then its bases' (as FindOperation searched).
        for (const ComTypeDesc* t = &type; t; t = t->base) {
            for (size_t k = 0; k < t->funcs.size(); ++k) {
                const ComFuncDesc& f = t->funcs[k];
                PreparedOperation& op = operations_.emplace_back();
                op.func = &f;
                op.slot = FirstSlot(*t) + k;
                op.hasResult = !f.params.empty() && (f.params.back().flags & PARAMFLAG_FRETVAL);
                op.count = f.params.size() - (op.hasResult ? 1 : 0);
                op.types.push_back(&ffi_type_pointer);
                for (size_t p = 0; p < op.count; ++p)
                    op.types.push_back(FfiTypeOf(f.params[p].vt));
                if (op.hasResult) op.types.push_back(&ffi_type_pointer);
                op.ready =
                    ffi_prep_cif(&op.cif, FFI_DEFAULT_ABI, static_cast<unsigned>(op.types.size()),
                                 &ffi_type_sint32, op.types.data()) == FFI_OK;
                op.direct = DirectWidening(f, op.count, op.hasResult);
            }
        }
    }

    bool Dual() const { return dual_; }

    // The operation with this DISPID that the call kind asks for. The accessors of one
    // property may carry DISPIDs of their own (an interface whose DISPIDs are its slots):
    // the name gives a caller one of them, so either leads to the accessor of that name
    // that the call kind asks for.
    const PreparedOperation* Find(DISPID id, WORD flags) const {
        auto find = [&](INVOKEKIND kind) -> const PreparedOperation* {
            const PreparedOperation* named = nullptr;
            for (const PreparedOperation& op : operations_) {
                if (op.func->dispid != id) continue;
                if (op.func->kind == kind) return &op;
                if (!named && op.func->kind != INVOKE_FUNC) named = &op;
            }
            if (!named || kind == INVOKE_FUNC) return nullptr;
            for (const PreparedOperation& op : operations_)
                if (op.func->kind == kind && op.func->name == named->func->name) return &op;
            return nullptr;
        };
        const PreparedOperation* op = nullptr;
        if (flags & DISPATCH_PROPERTYPUT) op = find(INVOKE_PROPERTYPUT);
        if (!op && (flags & (DISPATCH_PROPERTYPUTREF | DISPATCH_PROPERTYPUT)))
            op = find(INVOKE_PROPERTYPUTREF);
        if (!op && (flags & DISPATCH_METHOD)) op = find(INVOKE_FUNC);
        if (!op && (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)))
            op = find(INVOKE_PROPERTYGET);
        if (!op && (flags & DISPATCH_PROPERTYGET)) op = find(INVOKE_FUNC);
        return op;
    }

private:
    bool dual_;
    std::vector<PreparedOperation> operations_;
};

void DispatchPlanDeleter::operator()(DispatchPlan* plan) const {
    delete plan;
}

DispatchPlanPtr PrepareDispatch(const ComTypeDesc& type) {
    return DispatchPlanPtr(new DispatchPlan(type));
}

HRESULT InvokePrepared(void* object, const DispatchPlan& plan, DISPID id, WORD flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    if (!object || !params || (params->cArgs && !params->rgvarg) ||
        params->cNamedArgs > params->cArgs || (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    if (!plan.Dual())
        return DISP_E_MEMBERNOTFOUND; // a dispatch-only interface has no operations to call
    const PreparedOperation* op = plan.Find(id, flags);
    if (!op) return DISP_E_MEMBERNOTFOUND;
    if (!op->ready) return E_UNEXPECTED;

    const std::vector<ComParamDesc>& declared = op->func->params;
    size_t count = op->count;
    UINT named = params->cNamedArgs;
    UINT positional = params->cArgs - named;

    // Which argument goes to which parameter (rgvarg holds them last-first, named first).
    SmallArray<VARIANT*, kStackParams> args(count);
    SmallArray<UINT, kStackParams> argIndex(count);
    for (size_t k = 0; k < count; ++k)
        args[k] = nullptr;
    bool isPut = op->func->kind == INVOKE_PROPERTYPUT || op->func->kind == INVOKE_PROPERTYPUTREF;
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

    SmallArray<VARIANT, kStackParams> storage(count);
    Holders holders(count);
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
        HRESULT hr = Prepare(declared[k], arg, storage[k], holders, k);
        if (FAILED(hr)) {
            if (argError) *argError = argIndex[k];
            return hr;
        }
    }
    // The call: this, then every parameter (the result as a pointer to its storage).
    VARIANT resultStorage;
    VariantInit(&resultStorage);
    void* resultPointer = &resultStorage;
    void** vtable = *static_cast<void***>(object);
    HRESULT hr;
    try {
        if (!op->direct.empty()) {
            hr = CallDirect(vtable[op->slot], object, op->direct, count, storage.data(),
                            op->hasResult ? resultPointer : nullptr);
        } else {
            SmallArray<void*, kStackParams + 2> values(count + 2);
            values[0] = &object;
            for (size_t k = 0; k < count; ++k)
                values[k + 1] = &storage[k];
            if (op->hasResult) values[count + 1] = &resultPointer;
            ffi_arg returned = 0;
            ffi_call(const_cast<ffi_cif*>(&op->cif), reinterpret_cast<void (*)()>(vtable[op->slot]),
                     &returned, values.data());
            hr = static_cast<HRESULT>(static_cast<int32_t>(returned));
        }
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    if (FAILED(hr)) {
        if (!exception) return hr;
        FillException(hr, exception);
        return DISP_E_EXCEPTION;
    }
    if (op->hasResult) TakeResult(declared.back().vt, resultStorage, result);
    return hr;
}

} // namespace platform_com_detail
