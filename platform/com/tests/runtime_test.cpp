// Per-thread initialisation and classes served from inside the process.
#include "platform/com.h"
#include "test_dispatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Runtime, InitialisationIsCountedPerThread) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // The thread is already initialised, so this call reports S_FALSE. It still adds to the
    // thread's count and needs its own OleUninitialize.
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
    // A refused change of mode does not count, so nothing below balances this call.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    std::thread other([] {
        // The new thread starts with a count of its own, so it may choose the mode that the first
        // thread was just refused.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    });
    other.join();
    // Two calls succeeded above, so two calls undo them. The thread can pick another mode once its
    // count is back at zero.
    OleUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); // a fresh start
    CoUninitialize();
}

class Product final : public TestDispatch {
public:
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};

// Lives on the stack like its product, so Release just counts down. The count starts at 1 for the
// test itself, which makes 1 the balanced value at the end.
class Factory final : public IClassFactory {
public:
    Product product;
    ULONG count = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        *out = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    ULONG STDMETHODCALLTYPE Release() override { return --count; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        *out = nullptr;
        // Hands out the one embedded product for each request; the reference its QueryInterface
        // adds belongs to the caller.
        return outer ? CLASS_E_NOAGGREGATION : product.QueryInterface(riid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

TEST(Runtime, ClassesServedFromInsideTheProcess) {
    constexpr CLSID clsid = GuidFromText("{7A3B9C1D-2E4F-4A5B-8C6D-7E8F9A0B1C2D}");
    Factory factory;
    DWORD cookie = 0;
    ASSERT_EQ(
        CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
        S_OK);
    ASSERT_EQ(PlatformRegisterProgID(u"Platform.Builtin.1", clsid), S_OK);
    CLSID found;
    ASSERT_EQ(CLSIDFromProgID(u"platform.builtin.1", &found), S_OK); // ProgIDs ignore case
    EXPECT_EQ(found, clsid);
    EXPECT_EQ(CLSIDFromString(u"Platform.Builtin.1", &found), S_OK);
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(clsid, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"Platform.Builtin.1");
    CoTaskMemFree(progId);

    IDispatchPtr object(u"Platform.Builtin.1");
    EXPECT_TRUE(object);
    IUnknown* outer = &factory;
    void* none = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, outer, CLSCTX_ALL, IID_IDispatch, &none),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(none, nullptr);
    // The product's reference must go before the counts are compared below.
    object = nullptr;
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    // Back at the starting 1: registering, creating and revoking have returned all the references
    // they took.
    EXPECT_EQ(factory.count, 1u);
    EXPECT_EQ(factory.product.count, 1u);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, &none),
              REGDB_E_CLASSNOTREG);
}

} // namespace
