// The calls into the signature library Sealwright: what is signed is what was typed, and
// a signed document verifies from a file, from its text and from its bytes.
#include "core/data/signlib.h"
#include "core/data/tests/sendfixture.h"
#include "core/document/saving.h"
#include "core/document/separatedom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using sendtest::ByteArray;
using sendtest::Scratch;

class SignLibrary : public ::testing::Test {
protected:
    void SetUp() override { testpki::InstallStandard(); }
    // A form holding a tab character, signed by the test PKI's signer.
    std::string SignedForm() {
        IXMLDOMDocument2Ptr form = NewSeparateDom();
        VARIANT_BOOL loaded = VARIANT_FALSE;
        form->loadXML(_bstr_t(u"<form><field>a\tb</field></form>"), &loaded);
        EXPECT_EQ(loaded, VARIANT_TRUE);
        HRESULT result = E_FAIL;
        std::string signedText;
        const std::string path = Scratch("form.xml").string();
        BuildSignatureEnvelope(form, _variant_t(std::u16string(path.begin(), path.end()).c_str()),
                               u"CZ, Test PKI, Form Signer", &result, &signedText);
        EXPECT_EQ(result, S_OK);
        return signedText;
    }
    testpki::PasswordHook password_{testpki::GivePassword};
};

} // namespace

TEST_F(SignLibrary, TabsAreSignedAsTypedAndTheFileVerifies) {
    const std::string signedText = SignedForm();
    EXPECT_NE(signedText.find("a\tb"), std::string::npos) << signedText;
    const std::filesystem::path file = Scratch("signed.xml");
    sendtest::WriteFile(file, signedText);
    std::string log;
    EXPECT_EQ(sendtest::Shell("xmlsec1 --verify --trusted-pem " + sendtest::Pki("root.pem") +
                                  " --untrusted-pem " + sendtest::Pki("inter.pem") + " '" +
                                  file.string() + "'",
                              &log),
              0)
        << log;
    const std::string path = file.string();
    EXPECT_EQ(SignLibVerify(std::u16string(path.begin(), path.end())), 0);

    std::string tampered = signedText;
    tampered.replace(tampered.find("a\tb"), 3, "a b");
    sendtest::WriteFile(file, tampered);
    EXPECT_EQ(SignLibVerify(std::u16string(path.begin(), path.end())), -1);
    EXPECT_EQ(SignLibVerify(u""), -1);
}

TEST_F(SignLibrary, ASignedDocumentVerifiesFromItsTextAndFromItsBytes) {
    const std::string signedText = SignedForm();
    std::string kept;
    const std::u16string wide(signedText.begin(), signedText.end());
    EXPECT_EQ(SignLibVerifyAll(_variant_t(wide.c_str()), &kept), 2) << "one verified signature";

    // The bytes as an array, with a byte-order mark before them.
    VARIANT fromArray = ByteArray("\xEF\xBB\xBF" + signedText);
    EXPECT_EQ(SignLibVerifyAll(fromArray, &kept), 2);
    EXPECT_NE(kept.find("Signature"), std::string::npos);
    VariantClear(&fromArray);

    // The bytes as a stream that has been read already.
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG written = 0;
    stream->Write(signedText.data(), ULONG(signedText.size()), &written);
    VARIANT fromStream;
    VariantInit(&fromStream);
    fromStream.vt = VT_UNKNOWN;
    fromStream.punkVal = stream;
    EXPECT_EQ(SignLibVerifyAll(fromStream, &kept), 2);
    VariantClear(&fromStream);

    // Bytes that are no document are never taken for a path.
    VARIANT notXml = ByteArray("/etc/hostname");
    EXPECT_EQ(SignLibVerifyAll(notXml, &kept), -1);
    VariantClear(&notXml);
    EXPECT_EQ(SignLibVerifyAll(_variant_t(LONG(5)), &kept), -1);
}
