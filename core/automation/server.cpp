// The four entries of the in-process server, its class factory and the count that
// decides when the library may be unloaded.
#include "core/automation/server.h"

#include "core/automation/appobject.h"

#include <atomic>
#include <new>

namespace {

std::atomic<LONG> serverObjects{0};

// Hands out the application object; counted like any COM object, starting at 1.
class CClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --count_;
        if (!left) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // Without the XML engine the core can open no form: no application is made.
        CLSID engine{};
        if (FAILED(CLSIDFromProgID(kXmlEngineProgId, &engine))) return CLASS_E_CLASSNOTAVAILABLE;
        HRESULT hr = CreateApplicationObject(riid, object);
        if (FAILED(hr)) *object = nullptr;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        lock ? ServerObjectAdded() : ServerObjectRemoved();
        return S_OK;
    }

private:
    ~CClassFactory() = default;
    std::atomic<ULONG> count_{1};
};

} // namespace

LONG ServerObjectCount() {
    return serverObjects.load();
}

void ServerObjectAdded() {
    ++serverObjects;
}

void ServerObjectRemoved() {
    --serverObjects;
}

extern "C" DLLEXPORT HRESULT DllCanUnloadNow() {
    return serverObjects.load() == 0 ? S_OK : S_FALSE;
}

extern "C" DLLEXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    // The application is the one class this server has.
    if (clsid != CLSID_TarvexApplication) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) CClassFactory;
    if (!factory) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
}
