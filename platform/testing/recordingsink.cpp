/*
 * Implements an event sink that logs what a source fires and plays back scripted reactions. Advise
 * finds the source's connection point and hands it the sink; fired events then arrive in Invoke,
 * which records the call first, then fills the result, throws, runs the action and picks the
 * return code, in that order. Ids, CallsOf and DescribeCall read the log afterwards. A reference
 * count governs the sink's lifetime, and the sink holds its own reference on the connection point
 * it last advised.
 */
#include "platform/testing/recordingsink.h"

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

// Shared by all sinks and atomic, so calls recorded by different sinks can be ordered against each
// other. Numbering starts at 1, which leaves a Call's default of 0 for one that never went through
// Invoke.
std::atomic<uint64_t> nextSequence{1};

} // namespace

RecordingSink* RecordingSink::Create(const IID& outgoing) {
    return new RecordingSink(outgoing);
}

HRESULT RecordingSink::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The IID_NULL test keeps a sink created without an event interface from answering a query for
    // IID_NULL itself.
    const bool outgoing = outgoing_ != IID_NULL && riid == outgoing_;
    if (riid != IID_IUnknown && riid != IID_IDispatch && !outgoing) return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

ULONG RecordingSink::AddRef() {
    return ++count_;
}

ULONG RecordingSink::Release() {
    const ULONG left = --count_;
    if (left == 0) {
        // The destructor is defaulted, so the reference on the connection point has to be given
        // back here.
        if (point_) point_->Release();
        delete this;
    }
    return left;
}

HRESULT RecordingSink::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT RecordingSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT RecordingSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return DISP_E_UNKNOWNNAME;
}

HRESULT RecordingSink::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO*, UINT*) {
    Call call;
    call.id = id;
    call.flags = flags;
    call.hadResult = result != nullptr;
    call.sequence = nextSequence++;
    if (params) {
        call.namedArgs = params->cNamedArgs;
        // DISPPARAMS holds arguments last first. For an event fired with (20, 5), rgvarg is {5,
        // 20}: k = 2 stores 20, then k = 1 stores 5.
        for (UINT k = params->cArgs; k > 0; --k) {
            const VARIANT& arg = params->rgvarg[k - 1];
            const bool object = arg.vt == VT_DISPATCH || arg.vt == VT_UNKNOWN;
            // An object that is not held still leaves an empty entry, so the later arguments keep
            // their positions.
            call.args.emplace_back(object && !holdObjects ? _variant_t() : _variant_t(arg));
        }
    }
    calls_.push_back(call);
    // The sink may be released by the action below (the last reference gone): it keeps
    // itself alive until it has answered.
    AddRef();
    // Releases on return and on a throw alike, and only after the return value has been read from
    // failures_.
    std::unique_ptr<RecordingSink, void (*)(RecordingSink*)> hold(
        this, [](RecordingSink* s) { s->Release(); });
    // A caller that passes no result gets no answer. VariantCopy clears the destination first, so
    // the caller's VARIANT must be initialised.
    if (auto answer = answers_.find(id); answer != answers_.end() && result)
        VariantCopy(result, &answer->second);
    if (throws_.count(id)) throw std::runtime_error("sink throws");
    if (onCall) {
        auto action = onCall; // the action may replace itself
        action(calls_.back());
    }
    // Looked up after the action, so a Fail made inside onCall already applies to this call.
    if (auto failure = failures_.find(id); failure != failures_.end()) return failure->second;
    return S_OK;
}

std::vector<DISPID> RecordingSink::Ids() const {
    std::vector<DISPID> ids;
    for (const Call& call : calls_)
        ids.push_back(call.id);
    return ids;
}

std::vector<RecordingSink::Call> RecordingSink::CallsOf(DISPID id) const {
    std::vector<Call> found;
    for (const Call& call : calls_)
        if (call.id == id) found.push_back(call);
    return found;
}

HRESULT RecordingSink::Advise(IUnknown* source, const IID& outgoing) {
    if (!source) return E_POINTER;
    IConnectionPointContainer* container = nullptr;
    HRESULT hr =
        source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr)) return hr;
    IConnectionPoint* point = nullptr;
    hr = container->FindConnectionPoint(outgoing, &point);
    container->Release();
    if (FAILED(hr)) return hr;
    DWORD cookie = 0;
    hr = point->Advise(static_cast<IDispatch*>(this), &cookie);
    // A failed attempt leaves the point and cookie of an earlier Advise as they were.
    if (FAILED(hr)) {
        point->Release();
        return hr;
    }
    if (point_) point_->Release();
    point_ = point;
    cookie_ = cookie;
    return S_OK;
}

HRESULT RecordingSink::Unadvise(DWORD cookie) {
    if (!point_) return E_UNEXPECTED;
    // Zero stands for the kept cookie. Another cookie is tried on the same point, and the kept
    // connection stays recorded.
    const DWORD which = cookie != 0 ? cookie : cookie_;
    IConnectionPoint* point = point_;
    // This extra reference keeps the point valid through its own Unadvise and the release of
    // point_ below.
    point->AddRef();
    const HRESULT hr = point->Unadvise(which);
    if (which == cookie_) {
        cookie_ = 0;
        point_->Release();
        point_ = nullptr;
    }
    point->Release();
    return hr;
}

std::string DescribeArgument(const VARIANT& value) {
    switch (value.vt) {
    case VT_EMPTY:
        return "empty";
    case VT_NULL:
        return "null";
    case VT_UINT:
        return "uint " + std::to_string(value.uintVal);
    case VT_UI4:
        return "ui4 " + std::to_string(value.ulVal);
    case VT_I4:
        return "i4 " + std::to_string(value.lVal);
    case VT_INT:
        return "int " + std::to_string(value.intVal);
    case VT_I2:
        return "i2 " + std::to_string(value.iVal);
    case VT_BOOL:
        return value.boolVal ? "bool true" : "bool false";
    case VT_DISPATCH:
        return value.pdispVal ? "dispatch" : "dispatch null";
    case VT_UNKNOWN:
        return value.punkVal ? "unknown" : "unknown null";
    case VT_BSTR: {
        // The converter returns a new[] buffer, hence the array form; a null BSTR reads as "bstr
        // ".
        std::unique_ptr<char[]> text(_com_util::ConvertBSTRToString(value.bstrVal));
        return std::string("bstr ") + (text ? text.get() : "");
    }
    default:
        // By-reference values land here too, since the flag is part of vt: VT_BYREF | VT_I4 gives
        // "vt 16387".
        return "vt " + std::to_string(value.vt);
    }
}

std::string DescribeCall(const RecordingSink::Call& call) {
    std::string text = std::to_string(call.id) + "(";
    for (size_t k = 0; k < call.args.size(); ++k) {
        if (k > 0) text += ", ";
        text += DescribeArgument(call.args[k]);
    }
    return text + ")";
}
