// The core's way to Sealwright: the library loaded by file name, its entries bound by
// their decorated names.
#include "gateway/sealwright/sealwright.h"
#include "platform/crypt/tests/testpki.h"
#include "platform/win32/module.h"

#include <libxml/xmlmemory.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The number after @ in each name is the size of the arguments in bytes, four for each: sign takes
// five, hence 20, addData three, hence 12, and verify and verifyAll two each, hence 8. A changed
// parameter list therefore changes the name that has to be asked for.
TEST(SealwrightLibrary, EntriesBoundByDecoratedNamesSignAndVerify) {
    testpki::PasswordHook hook(testpki::GivePassword);
    testpki::InstallStandard();
    HMODULE library = LoadLibraryW(u"Sealwright.dll");
    ASSERT_NE(library, nullptr) << GetLastError();
    auto signProc = reinterpret_cast<SealwrightSignProc>(GetProcAddress(library, "_sign@20"));
    auto verifyProc = reinterpret_cast<SealwrightVerifyProc>(GetProcAddress(library, "_verify@8"));
    auto verifyAllProc =
        reinterpret_cast<SealwrightVerifyAllProc>(GetProcAddress(library, "_verifyAll@8"));
    auto addDataProc =
        reinterpret_cast<SealwrightAddDataProc>(GetProcAddress(library, "_addData@12"));
    ASSERT_TRUE(signProc && verifyProc && verifyAllProc && addDataProc);
    // The lookup matches the whole name, so a wrong byte count finds no entry instead of one that
    // would be called with the wrong arguments.
    EXPECT_EQ(GetProcAddress(library, "_sign@16"), nullptr);

    std::string envelope =
        "<dsig:Signature xmlns:dsig='http://www.w3.org/2000/09/xmldsig#'><dsig:SignedInfo>"
        "<dsig:CanonicalizationMethod Algorithm='http://www.w3.org/2001/10/xml-exc-c14n#'/>"
        "<dsig:SignatureMethod Algorithm='http://www.w3.org/2000/09/xmldsig#rsa-sha1'/>"
        "<dsig:Reference URI='#_7'><dsig:DigestMethod "
        "Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'/><dsig:DigestValue/></dsig:Reference>"
        "</dsig:SignedInfo><dsig:SignatureValue/><dsig:KeyInfo><dsig:X509Data>"
        "<dsig:X509Certificate/></dsig:X509Data></dsig:KeyInfo>"
        "<dsig:Object Id='_7'><form>text</form></dsig:Object></dsig:Signature>";
    // sign sets this to a buffer that the caller has to release with xmlFree.
    char* signedText = nullptr;
    int length = 0;
    ASSERT_EQ(signProc(envelope.c_str(), static_cast<int>(envelope.size()), testpki::kSignerSubject,
                       &signedText, &length),
              0);
    EXPECT_EQ(verifyProc(signedText, length), 0);
    // One valid signature gives 1 << 1 = 2. The null second argument means that no parsed text is
    // wanted.
    EXPECT_EQ(verifyAllProc(signedText, nullptr), 2);
    std::string output = (std::filesystem::path(PlatformSettingsRoot()) / "with-data.xml").string();
    EXPECT_GT(addDataProc(signedText, output.c_str(), "<data/>"), 0);
    xmlFree(signedText);
    EXPECT_TRUE(FreeLibrary(library));
}

} // namespace
