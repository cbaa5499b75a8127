// Error info objects and the per-thread error info slot.
#include "platform/com/unknwn.h"

#include <atomic>
#include <new>

namespace {

// Carries the details of a failure to a later reader on the same thread. CreateErrorInfo gives out
// an object holding one reference; it is filled through ICreateErrorInfo and read through
// IErrorInfo, both reached with QueryInterface. SetErrorInfo stores it in the thread's slot with a
// reference of the slot's own, and GetErrorInfo empties the slot and passes that reference to the
// caller, so one store can be fetched once. Strings are copied on the way in and on the way out.
BSTR CopyOrNull(const BSTR text) {
    return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
}

class ErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
public:
    ~ErrorInfo() {
        SysFreeString(source_);
        SysFreeString(description_);
        SysFreeString(helpFile_);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Both bases bring their own IUnknown, so a request for IUnknown has to take the
        // IErrorInfo side each time: COM callers compare that pointer to tell whether two
        // interfaces belong to one object.
        if (riid == IID_IUnknown || riid == IID_IErrorInfo)
            *object = static_cast<IErrorInfo*>(this);
        else if (riid == IID_ICreateErrorInfo)
            *object = static_cast<ICreateErrorInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because no member may be read after the delete.
        ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override {
        if (!guid) return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override { return Get(source_, source); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) override {
        return Get(description_, description);
    }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) override {
        return Get(helpFile_, helpFile);
    }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) override {
        if (!helpContext) return E_INVALIDARG;
        *helpContext = helpContext_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) override {
        guid_ = guid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) override { return Set(source_, source); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) override {
        return Set(description_, description);
    }
    HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) override {
        return Set(helpFile_, helpFile);
    }
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) override {
        helpContext_ = helpContext;
        return S_OK;
    }

private:
    static HRESULT Get(BSTR held, BSTR* out) {
        if (!out) return E_INVALIDARG;
        *out = CopyOrNull(held);
        // A string that was never set comes out as null with S_OK; a null result is a failure only
        // when there was something to copy.
        return held && !*out ? E_OUTOFMEMORY : S_OK;
    }
    static HRESULT Set(BSTR& held, LPOLESTR text) {
        BSTR copy = nullptr;
        // The copy is made before the old string is freed, so running out of memory leaves the
        // held value as it was. A null text clears it.
        if (text && !(copy = SysAllocString(text))) return E_OUTOFMEMORY;
        SysFreeString(held);
        held = copy;
        return S_OK;
    }

    std::atomic<ULONG> count_{1};
    GUID guid_ = GUID_NULL;
    BSTR source_ = nullptr;
    BSTR description_ = nullptr;
    BSTR helpFile_ = nullptr;
    DWORD helpContext_ = 0;
};

// The thread's error info, released when the thread ends.
struct ThreadErrorInfo {
    IErrorInfo* info = nullptr;
    ~ThreadErrorInfo() {
        if (info) info->Release();
    }
};
thread_local ThreadErrorInfo threadErrorInfo;

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
    if (!info) return E_INVALIDARG;
    auto* object = new (std::nothrow) ErrorInfo;
    *info = object;
    return object ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
    // The new reference is taken before the old one is dropped; otherwise storing the object that
    // is already in the slot could destroy it. Null just empties the slot.
    if (info) info->AddRef();
    IErrorInfo* old = threadErrorInfo.info;
    threadErrorInfo.info = info;
    if (old) old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** info) {
    if (!info) return E_INVALIDARG;
    *info = threadErrorInfo.info;
    threadErrorInfo.info = nullptr;
    return *info ? S_OK : S_FALSE;
}
