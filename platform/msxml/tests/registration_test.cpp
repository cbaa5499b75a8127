// The XML document classes as the COM runtime knows them, and the test hook that makes
// the engine look absent.
#include "platform/com.h"
#include "platform/msxml/registration.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlEngineRegistration, HiddenEngineHasUnknownProgIdsUntilShownAgain) {
    const char16_t* progIds[] = {u"Msxml2.DOMDocument.4.0", u"Msxml2.FreeThreadedDOMDocument.4.0",
                                 u"Msxml2.XMLSchemaCache.4.0", u"Msxml2.XSLTemplate.4.0"};
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(progIds[0], &clsid));
    const CLSID document = clsid;
    SetXmlEngineHiddenForTesting(true);
    for (const char16_t* progId : progIds)
        EXPECT_TRUE(FAILED(CLSIDFromProgID(progId, &clsid)));
    // The class itself still creates documents by its class id.
    IUnknown* made = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(document, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&made)));
    if (made) made->Release();
    SetXmlEngineHiddenForTesting(false);
    for (const char16_t* progId : progIds)
        EXPECT_EQ(S_OK, CLSIDFromProgID(progId, &clsid));
    EXPECT_EQ(document, (CLSIDFromProgID(progIds[0], &clsid), clsid));
    EXPECT_EQ(S_FALSE, PlatformRevokeProgID(u"No.Such.ProgId"));
}

} // namespace
