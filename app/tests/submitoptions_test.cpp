// The options around a send or save: written from the submission, and back to their
// defaults afterwards on every kind of form, also when the send ends with an exception.
#include "corecall.h"
#include "corestore.h"
#include "sendoptions.h"
#include "formsubmit.h"
#include "submitoptions.h"
#include "xmlpanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

class SubmitOptions : public ::testing::Test {
protected:
    void SetUp() override {
        core_ = RegisterFakeCore();
        ASSERT_TRUE(core_);
        panel_ = std::make_unique<TXMLPanel>();
        ASSERT_TRUE(panel_->Client().OpenDocument(_variant_t(u"<form/>")));
        Text("Submit(http_send).Method", u"http");
        Text("Submit(http_send).Id", u"http_send");
        Text("Submit(http_send).Attribute(sign)", u"signalways");
        Text("Submit(http_send).Attribute(signalgorithm)", u"pkcs7");
        core_->SetValue("Submit(http_send).CutNamespaces", _variant_t(VARIANT_TRUE, VT_BOOL));
    }
    void TearDown() override {
        panel_.reset();
        if (core_) core_->Reset();
    }
    void Text(const std::string& key, const char16_t* text) {
        core_->SetValue(key, _variant_t(text));
    }
    std::string Options() { return SendOptionsText(panel_->GetDocument()); }

    FakeCore* core_ = nullptr;
    std::unique_ptr<TXMLPanel> panel_;
};

TEST_F(SubmitOptions, AreWrittenForTheSendAndReadTheirDefaultsAfterIt) {
    auto submit = TFormSubmit::Create(panel_.get(), true, SubmitChannel::Web);
    {
        SubmitOptionsScope scope(panel_.get(), *submit, false);
        EXPECT_EQ(Options(), "true empty 1 1");
    }
    EXPECT_EQ(Options(), "empty empty empty empty");
}

TEST_F(SubmitOptions, CutNamespacesDoesNotOutliveASendOfAFormWithoutDataModel) {
    // A send of the form with its model wrote option 31; the next send or save goes
    // through the form's parameters and leaves nothing of it behind.
    auto model = TFormSubmit::Create(panel_.get(), true, SubmitChannel::Web);
    ApplySubmitOptions(panel_.get(), *model, false);
    Text("Document.FormParameter(phttpformdatasigned)", u"signnever");
    auto parameters = TFormSubmit::Create(panel_.get(), false, SubmitChannel::Web);
    {
        SubmitOptionsScope scope(panel_.get(), *parameters, true);
        EXPECT_EQ(Options(), "false empty 0 0");
    }
    EXPECT_EQ(Options(), "empty empty empty empty");
}

TEST_F(SubmitOptions, AreResetWhenTheSendEndsWithAnException) {
    auto submit = TFormSubmit::Create(panel_.get(), true, SubmitChannel::Web);
    _variant_t subject(u"CN=Jana Novak");
    ASSERT_EQ(panel_->GetDocument()->put_Option(13, subject), S_OK);
    EXPECT_THROW(
        {
            SubmitOptionsScope scope(panel_.get(), *submit, false);
            throw std::runtime_error("the send failed");
        },
        std::runtime_error);
    EXPECT_EQ(Options(), "empty empty empty empty");
    // A core failing the submission's questions writes nothing that stays.
    core_->Fail("Submit(http_send).get_CutNamespaces", E_FAIL, u"gone");
    EXPECT_THROW(SubmitOptionsScope(panel_.get(), *submit, false), _com_error);
    EXPECT_EQ(Options(), "empty empty empty empty");
}

} // namespace
