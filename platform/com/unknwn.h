// The basic COM interfaces. Each is a C++ abstract class whose declaration order is
// the public slot order, so that hosts calling early bound through the vtable find
// every operation where they expect it. Every interface carries its IID as `iid`.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/oleauto.h"

#include <type_traits>

// Declared without a body because this header uses it only through pointers. Code that calls into
// the type info needs the full definition.
struct ITypeInfo;

// The IID of an interface type: uuidof<IDispatch>().
template <class I> constexpr const IID& uuidof() {
    // The lookup follows ordinary C++ name rules, so an interface that declared no iid of its own
    // would quietly yield the one inherited from its base. A new interface therefore needs its own
    // iid line.
    return I::iid;
}
// Typed QueryInterface arguments: p->QueryInterface(IID_PPV_ARGS(&out)).
#define IID_PPV_ARGS(pp)                                                                           \
    uuidof<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>(),                     \
        reinterpret_cast<void**>(pp)

// Its three operations take vtable slots 0 to 2, and each interface below that derives directly
// from it starts its own operations at slot 3. Adding or reordering a virtual function here would
// shift all of them.
struct IUnknown {
    static constexpr IID iid = GuidFromText("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    // Protected, so nobody can delete an object through an interface pointer; its life ends
    // through Release. It is also not virtual, since a virtual destructor would take vtable
    // entries and move the operations of derived interfaces.
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

// Adds slots 3 to 6, seven in all with the inherited three. An interface derived from it thus
// starts at slot 7, the count that FirstSlot relies on.
struct IDispatch : IUnknown {
    static constexpr IID iid = GuidFromText("{00020400-0000-0000-C000-000000000046}");
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count,
                                                    LCID lcid, DISPID* ids) = 0;
    // One entry point serves every operation: id picks it and flags tell a method call from a
    // property read or write. The ids are the ones GetIDsOfNames hands out for names.
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                             DISPPARAMS* params, VARIANT* result,
                                             EXCEPINFO* exception, UINT* argError) = 0;

protected:
    ~IDispatch() = default;
};
using LPDISPATCH = IDispatch*;

// CreateInstance is slot 3 and LockServer slot 4. A non-null outer asks for an object aggregated
// into another one.
struct IClassFactory : IUnknown {
    static constexpr IID iid = GuidFromText("{00000001-0000-0000-C000-000000000046}");
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid,
                                                     void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

struct ISupportErrorInfo : IUnknown {
    static constexpr IID iid = GuidFromText("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
    virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

// The reading half of an error object. It shares no base with ICreateErrorInfo except IUnknown, so
// moving from one to the other takes a QueryInterface, not a cast.
struct IErrorInfo : IUnknown {
    static constexpr IID iid = GuidFromText("{1CF2B120-547D-101B-8E65-08002B2BD119}");
    virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

// The writing half, filled before the object is given to SetErrorInfo. Its setters sit in the same
// slots as the getters of IErrorInfo, for example SetSource and GetSource both in slot 4, so a
// pointer of the wrong type would call the wrong operation without any error.
struct ICreateErrorInfo : IUnknown {
    static constexpr IID iid = GuidFromText("{22F03340-547D-101B-8E65-08002B2BD119}");
    virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

// Named ahead because the connection interfaces refer to one another in a circle: a container
// hands out points, and a point leads back to its container.
struct IConnectionPoint;
struct IEnumConnections;

struct IEnumConnectionPoints : IUnknown {
    static constexpr IID iid = GuidFromText("{B196B285-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint** points,
                                           ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** copy) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID iid = GuidFromText("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid,
                                                          IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// Advise writes a cookie that stands for the connection, and Unadvise takes that cookie rather
// than the sink. The caller has to keep it for as long as it wants to be able to disconnect.
struct IConnectionPoint : IUnknown {
    static constexpr IID iid = GuidFromText("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) = 0;

protected:
    ~IConnectionPoint() = default;
};

// One live connection as IEnumConnections reports it: the sink and the cookie that Unadvise
// accepts. By COM's rules the receiver releases pUnk.
struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
    static constexpr IID iid = GuidFromText("{B196B287-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, CONNECTDATA* connections,
                                           ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnections** copy) = 0;

protected:
    ~IEnumConnections() = default;
};

// These constants are copies of the iid members, so the GUID text stands in one place. Their
// addresses differ from those of the members, which means IIDs have to be compared by value.
inline constexpr IID IID_IUnknown = IUnknown::iid;
inline constexpr IID IID_IDispatch = IDispatch::iid;
inline constexpr IID IID_IClassFactory = IClassFactory::iid;
inline constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::iid;
inline constexpr IID IID_IErrorInfo = IErrorInfo::iid;
inline constexpr IID IID_ICreateErrorInfo = ICreateErrorInfo::iid;
inline constexpr IID IID_IConnectionPointContainer = IConnectionPointContainer::iid;
inline constexpr IID IID_IConnectionPoint = IConnectionPoint::iid;
inline constexpr IID IID_IEnumConnectionPoints = IEnumConnectionPoints::iid;
inline constexpr IID IID_IEnumConnections = IEnumConnections::iid;

// Error info of the calling thread: SetErrorInfo replaces it (null clears it),
// GetErrorInfo hands it over and clears it (S_FALSE and null when there is none).
HRESULT CreateErrorInfo(ICreateErrorInfo** info);
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Since reading also clears, a second call straight after a successful one gives S_FALSE. Code
// that wants to look and still leave the error for its own caller has to set it again.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
