// The dispatch framework of the automation objects.
#include "core/automation/base.h"

#include "core/automation/typelibrary.h"
#include "core/foundation/debuglog.h"

#include <cstdio>
#include <cstdlib>

// All three IUnknown calls go to the owner, so this face shares the object's identity and its one
// reference count.
HRESULT CSupportErrorInfo::QueryInterface(REFIID riid, void** object) {
    return base_.Owner()->QueryInterface(riid, object);
}

ULONG CSupportErrorInfo::AddRef() {
    return base_.Owner()->AddRef();
}

ULONG CSupportErrorInfo::Release() {
    return base_.Owner()->Release();
}

HRESULT CSupportErrorInfo::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == base_.Iid() ? S_OK : S_FALSE;
}

// The error-info face only stores the reference to this still unfinished CBase. The type info is
// borrowed: it is not released in the destructor, and GetTypeInfo adds a reference for its caller.
CBase::CBase(IDispatch* owner, REFIID iid)
    : owner_(owner), iid_(iid), typeInfo_(TarvexTypeInfo(iid)), errorInfo_(*this) {}

CBase::~CBase() = default;

HRESULT CBase::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    IUnknown* face = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == iid_)
        face = owner_;
    else if (riid == IID_ISupportErrorInfo)
        face = &errorInfo_;
    else if (riid == IID_IConnectionPointContainer)
        face = container_;
    // Also reached for IConnectionPointContainer when no container was set, since the face is then
    // null.
    if (!face) return E_NOINTERFACE;
    owner_->AddRef();
    *object = face;
    return S_OK;
}

HRESULT CBase::GetTypeInfoCount(UINT* count) const {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CBase::GetTypeInfo(UINT index, ITypeInfo** info) const {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    if (!typeInfo_) return TYPE_E_ELEMENTNOTFOUND;
    typeInfo_->AddRef();
    *info = typeInfo_;
    return S_OK;
}

HRESULT CBase::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const {
    if (!typeInfo_) return TYPE_E_ELEMENTNOTFOUND;
    return DispGetIDsOfNames(typeInfo_, names, count, ids);
}

HRESULT CBase::Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) const {
    if (!typeInfo_) return TYPE_E_ELEMENTNOTFOUND;
    // DispInvoke calls through the owner's vtable as the type info describes it, so the two must
    // agree on slot order and signatures.
    return DispInvoke(owner_, typeInfo_, id, flags, params, result, exception, argError);
}

HRESULT CBase::Error(HRESULT hr, const OLECHAR* text) const {
    return ReportError(iid_, hr, text);
}

HRESULT ReportError(REFIID iid, HRESULT hr, const OLECHAR* text) {
    ICreateErrorInfo* create = nullptr;
    // Reporting is best effort: whatever fails in here, the caller still gets the original hr.
    if (FAILED(CreateErrorInfo(&create)) || !create) return hr;
    create->SetGUID(iid);
    create->SetSource(const_cast<LPOLESTR>(u"Tarvex"));
    create->SetDescription(const_cast<LPOLESTR>(text ? text : u"Unknown error"));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) &&
        info) {
        SetErrorInfo(0, info);
        // SetErrorInfo keeps its own reference, so both local ones are released.
        info->Release();
    }
    create->Release();
    return hr;
}

CBaseCP::CBaseCP(IDispatch* owner, REFIID iid, IConnectionPointContainer* container)
    : CBase(owner, iid), points_(owner) {
    // Must be set before AddConnectionPoint, which passes the container to each new point.
    SetContainer(container);
}

CBaseCP::~CBaseCP() = default;

ComConnectionPoint* CBaseCP::AddConnectionPoint(REFIID outgoing) {
    return points_.Add(outgoing, Container());
}

HRESULT CBaseCP::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    return points_.FindConnectionPoint(riid, point);
}

HRESULT CBaseCP::EnumConnectionPoints(IEnumConnectionPoints** points) {
    return points_.EnumConnectionPoints(points);
}

void ReportComError(HRESULT hr, IErrorInfo*) {
    char narrow[16];
    // E_FAIL gives "0x80004005": ten characters and a null, which fit in 16. The cast through
    // ULONG keeps a negative code from being sign-extended where long is 64 bits wide.
    std::snprintf(narrow, sizeof narrow, "0x%08lx",
                  static_cast<unsigned long>(static_cast<ULONG>(hr)));
    WCHAR text[16];
    size_t k = 0;
    // The text is plain ASCII, so widening it character by character is a correct conversion.
    for (; narrow[k]; ++k)
        text[k] = static_cast<WCHAR>(narrow[k]);
    text[k] = 0;
    PostDebugText(text, 1);
}

void* ZeroAlloc(size_t n) {
    // calloc may answer null for zero bytes; asking for at least one keeps null meaning only that
    // memory ran out.
    return std::calloc(1, n ? n : 1);
}
