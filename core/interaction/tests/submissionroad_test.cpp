// The whole road of a filled form through the real pieces: typed into the sample form on a
// real view, checked, signed through the certificate dialog, saved, printed to PDF, its
// data submitted to a loopback HTTPS server that reads them by XPath, and reopened with
// its signature verified and its values as typed (from the file and from its bytes).
#include "core/automation/printentry.h"
#include "core/data/formdata.h"
#include "core/data/sendform.h"
#include "core/data/tests/sendfixture.h"
#include "core/document/domread.h"
#include "core/document/tests/xmlfixture.h"
#include "core/interaction/fieldeditor.h"
#include "core/interaction/formfilling.h"
#include "core/view/tests/win39fixture.h"
#include "platform/win32/user_internal.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <string>

namespace {

using namespace win39;

std::string Utf8(const std::u16string& text) {
    return sendtest::MessageBoxes::Utf8(text.c_str());
}

// The text an XPath selects in a data document sent to the server.
std::string XPathText(const std::string& xml, const char* path) {
    xmlDocPtr document = xmlReadMemory(xml.data(), int(xml.size()), "data.xml", nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR);
    if (!document) return "(no document)";
    xmlXPathContextPtr context = xmlXPathNewContext(document);
    xmlXPathObjectPtr result =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), context);
    std::string text = "(nothing)";
    if (result) {
        xmlChar* value = xmlXPathCastToString(result);
        text = reinterpret_cast<const char*>(value);
        xmlFree(value);
        xmlXPathFreeObject(result);
    }
    xmlXPathFreeContext(context);
    xmlFreeDoc(document);
    return text;
}

class SubmissionRoad : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        testpki::InstallStandard();
        previousHook_ = PlatformSetDialogHook(sendtest::PickFormSigner);
    }
    void TearDown() override {
        PlatformSetDialogHook(previousHook_);
        FrameTest::TearDown();
    }
    void Type(const std::u16string& text) {
        for (char16_t c : text)
            SendMessageW(ViewHwnd(), WM_CHAR, c, 0);
    }
    IXMLDOMNodePtr Field(DOC* in, const char* name) {
        const std::string path = std::string("//*[@formVrn='") + name + "']";
        return SelectSingle(in->dom, std::u16string(path.begin(), path.end()).c_str());
    }
    std::string TextOf(DOC* in, const char* name) { return Utf8(NodeText(Field(in, name))); }

    testpki::PasswordHook password_{testpki::GivePassword};
    sendtest::MessageBoxes boxes_;
    PLATFORM_DIALOG_HOOK previousHook_ = nullptr;
};

} // namespace

TEST_F(SubmissionRoad, AFilledFormIsSignedSavedPrintedSubmittedAndReopened) {
    const std::filesystem::path form = sendtest::Scratch("address-notice.fo");
    std::filesystem::copy_file(std::filesystem::path(SAMPLE_FORMS_DIR) / "address-notice.fo", form,
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(doc->LoadDocument(_variant_t(form.u16string().c_str())));
    FrameInWidget(900, 700);
    ASSERT_NE(View(), nullptr);
    SetFocus(ViewHwnd());
    doc->SetFocusState(true);
    doc->ResetModeStack();
    ASSERT_NE(dynamic_cast<SELFORMFILL*>(doc->CurrentMode()), nullptr) << "form filling";
    PumpWindows();

    // Typed through the view's messages: the name, then Tab to the address.
    Type(u"Jana Nov\u00e1kov\u00e1");
    SendMessageW(ViewHwnd(), WM_CHAR, 9, 0);
    Type(u"Dlouh\u00e1 5, Brno");
    SendMessageW(ViewHwnd(), WM_CHAR, 9, 0);
    PumpWindows();
    EXPECT_EQ(TextOf(doc, "name"), "Jana Nov\xc3\xa1kov\xc3\xa1");
    EXPECT_EQ(TextOf(doc, "address"), "Dlouh\xc3\xa1 5, Brno");

    VARIANT_BOOL valid = VARIANT_FALSE;
    EXPECT_EQ(CheckFormData(doc, &valid), S_OK);
    EXPECT_EQ(valid, VARIANT_TRUE);

    // Signed on save through the certificate dialog.
    owner.application.Put(12, 1);
    ASSERT_EQ(doc->SaveDocument(false, false), S_OK);
    EXPECT_NE(sendtest::ReadFile(form).find("dsig:Signature"), std::string::npos);

    // Printed: the PDF shows the typed values.
    const std::filesystem::path pdf = sendtest::Scratch("notice.pdf");
    PlatformSetPdfPrinterOutput(pdf.u16string().c_str());
    ASSERT_TRUE(PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 1, -1, 1));
    std::string text;
    ASSERT_EQ(sendtest::Shell("pdftotext -layout '" + pdf.string() + "' -", &text), 0);
    EXPECT_NE(text.find("Jana Nov\xc3\xa1kov\xc3\xa1"), std::string::npos) << text;
    EXPECT_NE(text.find("Dlouh\xc3\xa1 5, Brno"), std::string::npos) << text;

    // Submitted over HTTPS: the server reads the data by XPath.
    owner.application.Put(12, 0);
    std::string seenName, seenAddress;
    loopback::HttpServer server(
        [&](const loopback::HttpRequest& request) {
            seenName = XPathText(request.body, "string(//field[@name='name'])");
            seenAddress = XPathText(request.body, "string(//field[@name='address'])");
            return loopback::Respond(200, "OK", "<receipt>filed</receipt>");
        },
        sendtest::TrustedServerCertificate());
    const std::string url = server.Url("/notices");
    EXPECT_EQ(SendFormToUrl(doc, _variant_t(std::u16string(url.begin(), url.end()).c_str()),
                            _bstr_t(u""), _bstr_t(u""), _bstr_t(u""), _bstr_t(u"")),
              S_OK);
    EXPECT_EQ(seenName, "Jana Nov\xc3\xa1kov\xc3\xa1");
    EXPECT_EQ(seenAddress, "Dlouh\xc3\xa1 5, Brno");
    EXPECT_EQ(LastSendResult(doc), etHTTPSend_OK);
    EXPECT_EQ(Utf8(std::u16string(static_cast<const WCHAR*>(LastSendResponse(doc)))),
              "<receipt>filed</receipt>");

    // Reopened from the file and from its bytes: the signature verifies, the values stay.
    const std::string signedBytes = sendtest::ReadFile(form);
    doc->DestroyView();
    DocumentHost::Destroy(doc);
    for (bool fromBytes : {false, true}) {
        doc = owner.Make();
        _variant_t source;
        if (fromBytes) {
            VARIANT bytes = sendtest::ByteArray(signedBytes);
            source.Attach(bytes);
        } else {
            source = _variant_t(form.u16string().c_str());
        }
        ASSERT_TRUE(doc->LoadDocument(source)) << fromBytes;
        ASSERT_EQ(doc->signatureCount, 1) << fromBytes;
        EXPECT_EQ(doc->signatureStates[0], 4) << "verified, from bytes: " << fromBytes;
        EXPECT_EQ(TextOf(doc, "name"), "Jana Nov\xc3\xa1kov\xc3\xa1");
        EXPECT_EQ(TextOf(doc, "address"), "Dlouh\xc3\xa1 5, Brno");
        DocumentHost::Destroy(doc);
    }
    doc = nullptr;
}
