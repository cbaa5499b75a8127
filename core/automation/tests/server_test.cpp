// The server's entries called directly, and the error hook of the COM support classes.
#include "core/automation/base.h"
#include "core/automation/server.h"
#include "core/document/tests/tracecapture.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerEntries, ClassObjectAnswers) {
    EXPECT_EQ(E_INVALIDARG, DllGetClassObject(CLSID_TarvexApplication, IID_IClassFactory, nullptr));
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, DllGetClassObject(CLSID_TarvexApplication, IID_IDispatch, &object));
    EXPECT_EQ(nullptr, object);
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              DllGetClassObject(_XMLVrnDocument::iid, IID_IClassFactory, &object));
    EXPECT_EQ(nullptr, object);
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_TarvexApplication, IID_IClassFactory, &object));
    auto* factory = static_cast<IClassFactory*>(object);
    EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    factory->Release();
}

// A failed wrapper call posts its code as "0x" and eight hex digits and returns empty.
TEST(ReportComError, PostsTheCodeAndLetsTheCallerGoOn) {
    TraceCapture trace;
    _set_com_error_handler(ReportComError);
    _variant_t text(u"not a number");
    LONG value = 7;
    EXPECT_NO_THROW(value = static_cast<LONG>(text));
    ReportComError(static_cast<HRESULT>(0x00000005), nullptr);
    _set_com_error_handler(nullptr);
    EXPECT_EQ(0, value);
    EXPECT_EQ(u"0x800200050x00000005", trace.Text());
}

} // namespace
