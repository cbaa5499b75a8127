// SaveSigned and the signature functions with the test PKI: the signed file reopens with
// its signature, which GetNumSigns counts and GetSignProperty describes; a signature the
// user cancels ends the expression.
#include "core/forms/expressioneval.h"

#include "core/document/tests/loadfixture.h"
#include "core/foundation/utilities.h"
#include "platform/crypt/tests/testpki.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class FormSigningTest : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        // The base set-up has to run first, and the PKI and signer are in place before the form
        // loads. The text put under 13 is the one the first test looks for in the signature's
        // subject.
        testpki::InstallStandard();
        owner_.application.Put(13, _variant_t(u"Form Signer"));
        ASSERT_TRUE(Load(_variant_t(Utf16(Sample("address-notice.fo")).c_str())));
    }
    std::string Evaluate(const std::u16string& expression) {
        return Utf8Of(EvaluateExpression(doc_, DocumentElement(doc_->dom), expression));
    }
};

} // namespace

TEST_F(FormSigningTest, ASignedSaveReopensWithItsSignature) {
    testpki::PasswordHook hook(testpki::GivePassword);
    const fs::path file = folder_ / "signed.fo";
    // StrCat joins what SaveSigned answers, its own name, to the text " done", so the result also
    // shows that evaluation went on after the signing.
    EXPECT_EQ(Evaluate(u"StrCat(SaveSigned(" + Utf16(file.string()) + u"),{ done})"),
              "SaveSigned done");
    ASSERT_NE(ReadFileBytes(file).find("dsig:Signature"), std::string::npos);

    Renew();
    // The queries below answer from the file read back from disk, not from the document that was
    // just signed.
    ASSERT_TRUE(Load(_variant_t(Utf16(file.string()).c_str())));
    EXPECT_EQ(Evaluate(u"GetNumSigns()"), "1");
    EXPECT_NE(Evaluate(u"GetSignProperty(1,SignSubject)").find("Form Signer"), std::string::npos);
    EXPECT_NE(Evaluate(u"GetSignProperty(1,SignIssuer)").find("Test PKI"), std::string::npos);
    EXPECT_FALSE(Evaluate(u"GetSignProperty(1,SignNotAfter,yyyy-MM-dd)").empty());
    // The file holds one signature, so number 2 matches none and gives an empty text.
    EXPECT_EQ(Evaluate(u"GetSignProperty(2)"), "");
}

TEST_F(FormSigningTest, ACancelledSignatureEndsTheExpression) {
    testpki::PasswordHook hook(testpki::Decline);
    const fs::path file = folder_ / "declined.fo";
    ShownBoxes().clear();
    EXPECT_EQ(Evaluate(u"StrCat(SaveSigned(" + Utf16(file.string()) + u"),Message-Box(saved))"),
              "");
    // Other boxes may appear; one saying "saved" would mean the argument after SaveSigned was
    // still evaluated.
    for (const ShownBox& box : ShownBoxes())
        EXPECT_NE(Narrow(box.text), "saved");
}
