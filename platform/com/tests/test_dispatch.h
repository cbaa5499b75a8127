// A dispatch object for the tests, living on the stack: it counts its references
// without deleting itself, answers IUnknown, IDispatch and one more interface, and
// leaves Invoke to the test.
#pragma once

#include "platform/com.h"

class TestDispatch : public IDispatch {
public:
    explicit TestDispatch(const IID& extra = IID_NULL) : extra_(extra) {}
    virtual ~TestDispatch() = default;
    ULONG count = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && (riid != extra_ || riid == IID_NULL))
            return E_NOINTERFACE;
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    ULONG STDMETHODCALLTYPE Release() override { return --count; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }

private:
    IID extra_;
};
