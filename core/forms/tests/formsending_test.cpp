// Sending a form's data from its expressions: SaveData posts through the real send to
// loopback servers and stops the expression when nothing was delivered; the form or its
// data as signed XML with the certificate the user chooses in the certificate dialog; and
// the road of a form's button that checks, signs, saves and sends over HTTPS, after which
// the form reopens signed and with its values.
#include "core/forms/expressioneval.h"

#include "core/data/sendform.h"
#include "core/data/tests/sendfixture.h"
#include "core/document/tests/loadfixture.h"
#include "core/foundation/utilities.h"
#include "core/layout/neighbours.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kCodeButtonClick = 284; // formVrnbtnclick

// The certificate dialog picks the certificate named, or is cancelled for an empty name.
struct CertificateChoice {
    // The dialog hook is a plain function without a context argument, so the choice is passed
    // through this static. It has to be set before the expression that opens the dialog; SetUp
    // resets it for every test.
    static inline std::u16string name;
    static void Answer(HWND dialog) {
        if (name.empty()) {
            // Sends the same command a press of the Cancel button would.
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        sendtest::PickCertificateNamed(dialog, name);
    }
};

// Base64 may be wrapped at different widths in the PEM file and in the signed XML; without the
// breaks the two can be compared as plain text.
std::string WithoutLineBreaks(std::string text) {
    std::erase(text, '\n');
    std::erase(text, '\r');
    return text;
}

// Answers every message box with Cancel while it is installed as the hook.
int DeclineBox(HWND, LPCWSTR, LPCWSTR, UINT) {
    return IDCANCEL;
}

// Fixture for sending and signing: test certificates installed, the certificate dialog answered by
// CertificateChoice, and a notice with name and address filled in. Tests run expressions through
// Evaluate, then look at what the loopback server received, at the boxes shown and at the send
// result kept with the document.
class FormSendingTest : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        // A proxy set in the environment could catch the requests meant for the loopback servers.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(name);
        testpki::InstallStandard();
        CertificateChoice::name = u"Form Signer";
        previousDialog_ = PlatformSetDialogHook(CertificateChoice::Answer);
        ASSERT_TRUE(Load(_variant_t(Utf16(Sample("address-notice.fo")).c_str())));
        Fill("name", u"Jana Nov\u00e1kov\u00e1");
        Fill("address", u"Dlouh\u00e1 5, Brno");
    }
    void TearDown() override {
        // The hook is global to the process, so the previous one goes back before the next test.
        PlatformSetDialogHook(previousDialog_);
        LoadTest::TearDown();
    }
    // Looks in the current document on every call; a node fetched before Renew belongs to the
    // document that was replaced.
    IXMLDOMNodePtr Field(const char* name) {
        return SelectSingle(doc_->dom, (u"//*[@formVrn='" + Utf16(name) + u"']").c_str());
    }
    void Fill(const char* name, const std::u16string& text) {
        IXMLDOMNodePtr field = Field(name);
        // An ASSERT in a helper leaves only the helper: the failure is recorded, but the calling
        // test continues.
        ASSERT_TRUE(field != nullptr) << name;
        field->put_text(_bstr_t(text.c_str()));
    }
    std::string Evaluate(const std::u16string& expression) {
        return Utf8Of(EvaluateExpression(doc_, Field("name"), expression));
    }
    // The whole text of a box has to match, not a part of it.
    bool BoxSaid(const std::string& text) {
        for (const ShownBox& box : ShownBoxes())
            if (Narrow(box.text) == text) return true;
        return false;
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the password is
    // available whenever a key is opened during the test.
    testpki::PasswordHook password_{testpki::GivePassword};

private:
    PLATFORM_DIALOG_HOOK previousDialog_ = nullptr;
};

loopback::HttpReply Accept(const loopback::HttpRequest&) {
    return loopback::Respond(200, "OK", "<receipt>filed</receipt>");
}

} // namespace

TEST_F(FormSendingTest, SaveDataPostsTheDataAndGoesOn) {
    loopback::HttpServer server(Accept);
    // SaveData yields its own name when it succeeds, and the text after it shows that StrCat went
    // on. The braces preserve the leading space of { sent}.
    EXPECT_EQ(Evaluate(u"StrCat(SaveData(" + Utf16(server.Url("/notices")) + u"),{ sent})"),
              "SaveData sent");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].body.find("Jana Nov\xc3\xa1kov\xc3\xa1"), std::string::npos)
        << server.Requests()[0].body;
    // The result and the server's answer stay with the document after the expression has ended.
    EXPECT_EQ(LastSendResult(doc_), etHTTPSend_OK);
    EXPECT_EQ(Utf8Of(BstrText(LastSendResponse(doc_))), "<receipt>filed</receipt>");

    // A local path takes the data as a file.
    const fs::path file = folder_ / "sent.xml";
    EXPECT_EQ(Evaluate(u"StrCat(SaveData(" + Utf16(file.string()) + u"),{ written})"),
              "SaveData written");
    EXPECT_NE(ReadFileBytes(file).find("Dlouh\xc3\xa1 5, Brno"), std::string::npos);
}

TEST_F(FormSendingTest, ASendThatDeliversNothingStopsTheExpression) {
    // This server is reachable and answers, so the case shows that a status of 500 counts as not
    // delivered.
    loopback::HttpServer refusing([](const loopback::HttpRequest&) {
        return loopback::Respond(500, "Internal Server Error", "broken");
    });
    loopback::HttpServer accepting(Accept);
    struct SendCase {
        const char* name;
        std::u16string arguments;
        bool sentBefore; // a send went out earlier, so this one asks first (declined)
    };
    // The repeated send stands last because it leaves a delivered send behind in the shared
    // document, after which further sends ask first.
    const std::vector<SendCase> cases = {
        {"the server fails", Utf16(refusing.Url("/")), false},
        {"nobody listens", u"http://127.0.0.1:9/", false},
        {"no address", u"", false},
        {"a folder that does not exist", u"/no/such/folder/data.xml", false},
        {"a repeated send declined", Utf16(accepting.Url("/")), true},
    };
    for (const SendCase& c : cases) {
        if (c.sentBefore) {
            // Goes out before the declining hook is installed, so there is an earlier send for the
            // next one to ask about.
            ASSERT_EQ(Evaluate(u"SaveData(" + c.arguments + u")"), "SaveData");
        }
        const PLATFORM_MESSAGEBOX_HOOK previous =
            c.sentBefore ? PlatformSetMessageBoxHook(DeclineBox) : nullptr;
        ShownBoxes().clear();
        // An empty result means the whole StrCat was dropped, including the name SaveData would
        // have yielded, and the Message-Box behind it must not run.
        EXPECT_EQ(Evaluate(u"StrCat(SaveData(" + c.arguments + u"),Message-Box(sent))"), "")
            << c.name;
        if (c.sentBefore) PlatformSetMessageBoxHook(previous);
        EXPECT_FALSE(BoxSaid("sent")) << c.name;
    }
    // The single request is the one sent to prepare the last case.
    EXPECT_EQ(accepting.Requests().size(), 1u) << "the declined send posted nothing";
}

TEST_F(FormSendingTest, SignedXmlUsesTheCertificateTheUserChooses) {
    // Put into the personal store so that the dialog can offer the expired certificate as a row.
    testpki::Install("MY", "expired.p12");
    struct SignedCase {
        const char* name;
        std::u16string function;
        std::u16string certificate; // the row chosen in the dialog; empty: Cancel
        std::string expected;       // the function's name when nothing is signed
    };
    // An empty expected value marks the rows that must produce signed XML; the others must give
    // back the function's name.
    const std::vector<SignedCase> cases = {
        {"the form", u"GetFormXML", u"Form Signer", ""},
        {"its data", u"GetFormDataXML", u"Form Signer", ""},
        {"the form, dialog cancelled", u"GetFormXML", u"", "GetFormXML"},
        {"its data, dialog cancelled", u"GetFormDataXML", u"", "GetFormDataXML"},
        {"its data with an expired certificate", u"GetFormDataXML", u"Expired Signer",
         "GetFormDataXML"},
    };
    // The chosen signer's certificate, as the envelope carries it.
    std::string signer;
    // Joining the lines between the BEGIN and END markers gives the certificate as one unbroken
    // Base64 string.
    std::istringstream pem(sendtest::ReadFile(sendtest::Pki("signer.pem")));
    for (std::string line; std::getline(pem, line);)
        if (line.rfind("-----", 0) != 0) signer += line;
    for (const SignedCase& c : cases) {
        CertificateChoice::name = c.certificate;
        const std::string xml = Evaluate(c.function + u"(signed)");
        if (!c.expected.empty()) {
            EXPECT_EQ(xml, c.expected) << c.name;
            continue;
        }
        EXPECT_NE(xml.find("Signature"), std::string::npos) << c.name << ": " << xml;
        // Finding Signature alone would not show who signed; the certificate's own Base64 text
        // does.
        EXPECT_NE(WithoutLineBreaks(xml).find(signer), std::string::npos)
            << c.name << ": signed with the chosen certificate";
        EXPECT_NE(xml.find("Jana Nov\xc3\xa1kov\xc3\xa1"), std::string::npos) << c.name;
    }
    // Unsigned, nothing is asked.
    CertificateChoice::name.clear();
    EXPECT_EQ(Evaluate(u"GetFormDataXML()").find("Signature"), std::string::npos);
}

TEST_F(FormSendingTest, AButtonChecksSignsSavesAndSendsAndTheFormReopens) {
    // Declared before the server, whose handler writes to it by reference, so it is still alive
    // when the server is destroyed.
    std::string seen;
    loopback::HttpServer server(
        [&](const loopback::HttpRequest& request) {
            seen = request.body;
            return loopback::Respond(200, "OK", "<receipt>filed</receipt>");
        },
        sendtest::TrustedServerCertificate());
    const fs::path saved = folder_ / "filed-notice.fo";
    // StrCat works through its arguments from left to right: check, sign and save, send, then the
    // box. A failed send ends the expression, so the box can only appear after a delivery.
    const std::u16string expression = u"StrCat(CheckData(),SaveSigned(" + Utf16(saved.string()) +
                                      u"),SaveData(" + Utf16(server.Url("/notices")) +
                                      u"),Message-Box({Your notice was sent.}))";
    // The address field serves as the button: it is given a caption and the click expression, so
    // the sample itself needs no button.
    IXMLDOMElementPtr button(Field("address"));
    ASSERT_TRUE(button != nullptr);
    button->setAttribute(_bstr_t(u"formVrnbutton"), _variant_t(u"Send"));
    button->setAttribute(_bstr_t(u"formVrnbtnclick"), _variant_t(expression.c_str()));

    ShownBoxes().clear();
    // The code selects the formVrnbtnclick attribute, so the expression is read from the form as
    // it would be on a click, not passed in directly.
    EvaluateAttributeExpression(doc_, button, kCodeButtonClick);
    EXPECT_TRUE(BoxSaid("Your notice was sent.")) << "every step went through";
    EXPECT_NE(seen.find("Jana Nov\xc3\xa1kov\xc3\xa1"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Dlouh\xc3\xa1 5, Brno"), std::string::npos) << seen;
    EXPECT_EQ(LastSendResult(doc_), etHTTPSend_OK);

    // From here on the saved file is tested, not the document in memory; button still points into
    // the old document and must not be used again.
    Renew();
    ASSERT_TRUE(Load(_variant_t(Utf16(saved.string()).c_str())));
    EXPECT_EQ(Evaluate(u"GetNumSigns()"), "1");
    // Signatures are numbered from 1, so this is the only one, and its subject has to be the
    // signer chosen in the dialog.
    EXPECT_NE(Evaluate(u"GetSignProperty(1,SignSubject)").find("Form Signer"), std::string::npos);
    EXPECT_EQ(Utf8Of(NodeText(Field("name"))), "Jana Nov\xc3\xa1kov\xc3\xa1");
    EXPECT_EQ(Utf8Of(NodeText(Field("address"))), "Dlouh\xc3\xa1 5, Brno");
}
