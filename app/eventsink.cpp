/*
 * Ties one IDispatch object to a connection point of a core object and passes the events that come
 * back to the descendant's DoInvoke. Connect finds the point and advises it, Invoke receives each
 * event, and Disconnect undoes the link, at the latest in the destructor. The sink holds counted
 * references to the source and the point, while its own count is fixed. EventArgText and
 * EventArgInt let a descendant read arguments by their declared position, with an empty text or 0
 * for one that is missing.
 */
#include "eventsink.h"

#include "corecall.h"
#include "xmlobject.h"

TEventSink::TEventSink(TXMLObject* owner, const IID& eventInterface)
    : owner_(owner), eventInterface_(eventInterface) {}

// The core's references do not keep the sink alive, so the link must end here, before the core
// could call an object that is gone.
TEventSink::~TEventSink() {
    Disconnect();
}

// The members are set only after Advise succeeds; any earlier failure returns silently and leaves
// the sink as it was. Call Disconnect before connecting to a different source, since the members
// are simply overwritten.
void TEventSink::Connect(IUnknown* source) {
    if (!source || source == source_) return;
    IConnectionPointContainer* container = nullptr;
    if (FAILED(source->QueryInterface(IID_IConnectionPointContainer,
                                      reinterpret_cast<void**>(&container))) ||
        !container)
        return;
    IConnectionPoint* point = nullptr;
    HRESULT hr = container->FindConnectionPoint(eventInterface_, &point);
    container->Release();
    if (FAILED(hr) || !point) return;
    DWORD cookie = 0;
    if (FAILED(point->Advise(static_cast<IDispatch*>(this), &cookie))) {
        point->Release();
        return;
    }
    source->AddRef();
    source_ = source;
    point_ = point;
    cookie_ = cookie;
}

void TEventSink::ConnectWhenHandled(IUnknown* source) {
    if (handlerCount_ > 0) Connect(source);
}

// Can be called repeatedly, as each pointer is cleared once used. The point is unadvised while the
// source is still held, and source_ is emptied before the release so that Connected already
// answers false if releasing calls back.
void TEventSink::Disconnect() {
    if (point_) {
        point_->Unadvise(cookie_);
        point_->Release();
        point_ = nullptr;
    }
    cookie_ = 0;
    if (source_) {
        IUnknown* source = source_;
        source_ = nullptr;
        source->Release();
    }
}

// The event interface is answered with the plain IDispatch pointer, because events come in through
// Invoke. No AddRef is needed, as it would count nothing.
HRESULT STDMETHODCALLTYPE TEventSink::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == eventInterface_ || riid == IID_IDispatch || riid == IID_IUnknown) {
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE TEventSink::GetTypeInfoCount(UINT* count) {
    if (count) *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TEventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                                             VARIANT* result, EXCEPINFO*, UINT*) {
    // An event without parameters gets an empty set, so DoInvoke can rely on a non-null pointer.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // A handler's failure must not unwind through the core that fires the event: it is
    // reported here, and the core goes on as after an unanswered event.
    try {
        DoInvoke(id, params ? params : &none, result);
    } catch (const _com_error& error) {
        ReportCoreError(error);
    }
    return S_OK;
}

namespace {

// With three arguments, n = 1 reads rgvarg[2] and n = 3 reads rgvarg[0]. A position outside 1 to
// cArgs gives null.
const VARIANT* Arg(const DISPPARAMS* params, UINT n) {
    if (!params || n == 0 || n > params->cArgs || !params->rgvarg) return nullptr;
    return &params->rgvarg[params->cArgs - n];
}

} // namespace

std::u16string EventArgText(const DISPPARAMS* params, UINT n) {
    const VARIANT* arg = Arg(params, n);
    if (!arg) return {};
    // Texts arrive as texts: taken as they are, without a converted copy.
    if (arg->vt == VT_BSTR)
        return arg->bstrVal ? std::u16string(arg->bstrVal, SysStringLen(arg->bstrVal))
                            : std::u16string();
    // Converted into a local VARIANT, since the argument belongs to the caller and must stay
    // unchanged.
    VARIANT text;
    VariantInit(&text);
    std::u16string out;
    if (SUCCEEDED(VariantChangeType(&text, arg, 0, VT_BSTR)) && text.vt == VT_BSTR && text.bstrVal)
        out.assign(text.bstrVal, SysStringLen(text.bstrVal));
    VariantClear(&text);
    return out;
}

int EventArgInt(const DISPPARAMS* params, UINT n) {
    const VARIANT* arg = Arg(params, n);
    if (!arg) return 0;
    // The core's numbers come as 32-bit integers: read without a conversion.
    if (arg->vt == VT_UINT) return static_cast<int>(arg->uintVal);
    // A value above 2147483647 keeps its 32 bits and turns negative: 4294967295 reads as -1.
    if (arg->vt == VT_UI4) return static_cast<int>(arg->ulVal);
    if (arg->vt == VT_I4) return arg->lVal;
    if (arg->vt == VT_INT) return arg->intVal;
    VARIANT number;
    VariantInit(&number);
    int out = 0;
    // Unsigned event values beyond 31 bits arrive as they are: read them as 32 bits.
    if (SUCCEEDED(VariantChangeType(&number, arg, 0, VT_I8)) && number.vt == VT_I8)
        out = static_cast<int>(static_cast<uint32_t>(number.llVal));
    VariantClear(&number);
    return out;
}
