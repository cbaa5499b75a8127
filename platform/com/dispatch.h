// Declaring an automation interface once. From one list of slots come the C++ abstract
// class (the vtable that hosts bind to early), its description (ComTypeDesc), and so
// its type info, its type library entry and late-bound IDispatch::Invoke. Nothing is
// kept by hand beside the list.
//
//   #define IShapeSlots(X) X(PROPGET, 1, Name, 0, (BSTR * value))
//       X(PROPPUT, 1, Name, 0, (BSTR value)) X(METHOD, 2, Move, COM_OPTIONAL(1), (LONG dx, VARIANT dy))
//   (the slots of the list written one per line, continued with backslashes)
//   COM_INTERFACE(IShape, IDispatch, "{...}", IShapeSlots);
//   COM_DISPINTERFACE(_ShapeEvents, "{...}", ShapeEventSlots);
//
// Each slot: kind (METHOD, PROPGET, PROPPUT, PROPPUTREF; the C++ name of a property
// slot is get_/put_/putref_ + name), DISPID, name, flags (0, COM_HIDDEN,
// COM_OPTIONAL(n): the last n parameters are optional VARIANTs, COM_NORETVAL: a
// method's last pointer parameter is an out parameter, not the result), and the
// parameter list. Slots appear in the vtable in the order listed, after the base's.
//
// Parameter types and their automation types: LONG/INT -> VT_I4, UINT/ULONG -> VT_UINT,
// VARIANT_BOOL -> VT_BOOL (16-bit integers are booleans), BYTE -> VT_UI1, double ->
// VT_R8, float -> VT_R4, LONGLONG -> VT_I8, BSTR -> VT_BSTR, VARIANT -> VT_VARIANT,
// SAFEARRAY* -> VT_ARRAY|VT_UI1, IDispatch* or any dispatch interface -> VT_DISPATCH,
// other interfaces -> VT_UNKNOWN; a pointer to one of these is the by-reference type.
// The last pointer parameter of a property get (and of a method, unless COM_NORETVAL) is
// the result.
#pragma once

#include "platform/com/typeinfo.h"
#include "platform/com/unknwn.h"

#include <string>
#include <type_traits>
#include <vector>

#define COM_HIDDEN FUNCFLAG_FHIDDEN
#define COM_OPTIONAL(n) ((n) << 16)
#define COM_NORETVAL (1 << 20)

namespace platform_com_detail {

// The automation type of a C++ parameter type (no `vt` member: none).
template <class T> struct VarTypeOf {};
template <class I>
requires std::is_base_of_v<IUnknown, I>
struct VarTypeOf<I*> {
    static constexpr VARTYPE vt = std::is_base_of_v<IDispatch, I> ? VT_DISPATCH : VT_UNKNOWN;
    static IID Iid() {
        if constexpr (requires { I::iid; })
            return I::iid;
        else
            return GUID_NULL;
    }
};
#define PLATFORM_COM_VARTYPE(type, kind)                                                           \
    template <> struct VarTypeOf<type> {                                                           \
        static constexpr VARTYPE vt = kind;                                                        \
        static IID Iid() { return GUID_NULL; }                                                     \
    }
PLATFORM_COM_VARTYPE(LONG, VT_I4);
PLATFORM_COM_VARTYPE(UINT, VT_UINT);
PLATFORM_COM_VARTYPE(VARIANT_BOOL, VT_BOOL);
PLATFORM_COM_VARTYPE(BYTE, VT_UI1);
PLATFORM_COM_VARTYPE(double, VT_R8);
PLATFORM_COM_VARTYPE(float, VT_R4);
PLATFORM_COM_VARTYPE(LONGLONG, VT_I8);
PLATFORM_COM_VARTYPE(BSTR, VT_BSTR);
PLATFORM_COM_VARTYPE(VARIANT, VT_VARIANT);
PLATFORM_COM_VARTYPE(SAFEARRAY*, VT_ARRAY | VT_UI1);
#undef PLATFORM_COM_VARTYPE

template <class T>
concept HasVarType = requires {
    VarTypeOf<T>::vt;
};

// A parameter's type: its own, or by reference (a pointer to a by-value type).
template <class T> struct ParamTypeOf {
    using Value = std::remove_cv_t<T>;
    static ComParamDesc Make() {
        ComParamDesc p;
        if constexpr (HasVarType<Value>) {
            p.vt = VarTypeOf<Value>::vt;
            p.iid = VarTypeOf<Value>::Iid();
        } else if constexpr (std::is_pointer_v<Value> &&
                             HasVarType<std::remove_cv_t<std::remove_pointer_t<Value>>>) {
            using Target = std::remove_cv_t<std::remove_pointer_t<Value>>;
            p.vt = static_cast<VARTYPE>(VarTypeOf<Target>::vt | VT_BYREF);
            p.iid = VarTypeOf<Target>::Iid();
        } else {
            static_assert(sizeof(T) == 0, "no automation type for this parameter type");
        }
        return p;
    }
};

template <class Signature> struct SlotParams;
template <class... Args> struct SlotParams<void(Args...)> {
    static std::vector<ComParamDesc> Make() { return {ParamTypeOf<Args>::Make()...}; }
};

// Builds a slot's description; the parameter names come from the declaration's text.
ComFuncDesc DescribeSlot(INVOKEKIND kind, DISPID dispid, const char* name, int flags,
                         const char* declaration, std::vector<ComParamDesc> params);

template <class Base> const ComTypeDesc* DescriptionOf() {
    if constexpr (requires { Base::Description(); })
        return &Base::Description();
    else
        return nullptr;
}

ComTypeDesc DescribeInterface(const char* name, const IID& iid, bool dual, const IID& baseIid,
                              const ComTypeDesc* base, std::vector<ComFuncDesc> funcs);

} // namespace platform_com_detail

#define COM_SLOT_CXXNAME_METHOD(name) name
#define COM_SLOT_CXXNAME_PROPGET(name) get_##name
#define COM_SLOT_CXXNAME_PROPPUT(name) put_##name
#define COM_SLOT_CXXNAME_PROPPUTREF(name) putref_##name
#define COM_SLOT_KIND_METHOD INVOKE_FUNC
#define COM_SLOT_KIND_PROPGET INVOKE_PROPERTYGET
#define COM_SLOT_KIND_PROPPUT INVOKE_PROPERTYPUT
#define COM_SLOT_KIND_PROPPUTREF INVOKE_PROPERTYPUTREF

#define COM_SLOT_DECLARE(kind, dispid, name, flags, params)                                        \
    virtual HRESULT STDMETHODCALLTYPE COM_SLOT_CXXNAME_##kind(name) params = 0;
#define COM_SLOT_DESCRIBE(kind, dispid, name, flags, params)                                       \
    platform_com_detail::DescribeSlot(COM_SLOT_KIND_##kind, dispid, #name, flags, #params,         \
                                      platform_com_detail::SlotParams<void params>::Make()),

// A dual interface: vtable slots and dispatch from one slot list.
#define COM_INTERFACE(Name, Base, iidText, SLOTS)                                                  \
    struct Name : Base {                                                                           \
        static constexpr IID iid = GuidFromText(iidText);                                          \
        SLOTS(COM_SLOT_DECLARE)                                                                    \
        static const ComTypeDesc& Description() {                                                  \
            static const ComTypeDesc description = platform_com_detail::DescribeInterface(         \
                #Name, iid, true, Base::iid, platform_com_detail::DescriptionOf<Base>(),           \
                {SLOTS(COM_SLOT_DESCRIBE)});                                                       \
            return description;                                                                    \
        }                                                                                          \
                                                                                                   \
    protected:                                                                                     \
        ~Name() = default;                                                                         \
    }

// A dispatch-only interface (outgoing events): sinks implement IDispatch::Invoke; the
// slot list describes the DISPIDs, names and parameters.
#define COM_DISPINTERFACE(Name, iidText, SLOTS)                                                    \
    struct Name : IDispatch {                                                                      \
        static constexpr IID iid = GuidFromText(iidText);                                          \
        static const ComTypeDesc& Description() {                                                  \
            static const ComTypeDesc description = platform_com_detail::DescribeInterface(         \
                #Name, iid, false, IID_IDispatch, nullptr, {SLOTS(COM_SLOT_DESCRIBE)});            \
            return description;                                                                    \
        }                                                                                          \
                                                                                                   \
    protected:                                                                                     \
        ~Name() = default;                                                                         \
    }

// IDispatch of an object whose primary interface I was declared with COM_INTERFACE: the
// type info comes from I's description (made once per process), and the four IDispatch
// operations are served from it. The object implements IUnknown and I's own slots.
template <class I> class ComDispatchImpl : public I {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        ITypeInfo* shared = SharedTypeInfo();
        if (!shared) return E_UNEXPECTED;
        shared->AddRef();
        *info = shared;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        return DispGetIDsOfNames(SharedTypeInfo(), names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception,
                                     UINT* argError) override {
        return DispInvoke(static_cast<I*>(this), SharedTypeInfo(), id, flags, params, result,
                          exception, argError);
    }

protected:
    ~ComDispatchImpl() = default;

private:
    static ITypeInfo* SharedTypeInfo() {
        // One reference kept for the life of the process.
        static ITypeInfo* info = [] {
            ITypeInfo* made = nullptr;
            CreateTypeInfoFromDescription(I::Description(), &made);
            return made;
        }();
        return info;
    }
};
