/*
 * Drives SendFormToUrl and SendFormSoapData against a loopback HTTP server or a local path and
 * checks the HRESULT, what arrived, and the outcome kept for the document. That outcome is read
 * back through LastSendResult, LastSendStatusText and LastSendResponse, so those calls make sense
 * only after a send. The fixture loads a form first; application settings then decide whether and
 * how its data are signed. The message box answer and the folder of the transfer library are not
 * part of the document, so they must be set before the send they are meant for.
 */
#include "core/data/sendform.h"
#include "core/data/submission.h"
#include "core/data/tests/sendfixture.h"
#include "core/forms/tests/formsfixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sendtest::MessageBoxes;
using sendtest::ReadFile;
using sendtest::Scratch;
using sendtest::Shell;

// The character references yield letters outside ASCII: &#x10C; is U+010C and &#xE1; is U+00E1. In
// UTF-8 they become the bytes C4 8C and C3 A1, which the tests look for in the sent data.
const char* kFields = "<fo:block>Name: <fo:inline formVrn='name'>Jana &#x10C;"
                      "ern&#xE1;</fo:inline></fo:block>"
                      "<fo:block>Town: <fo:inline formVrn='town'>Brno</fo:inline></fo:block>";

// Form parameters with the SOAP templates and a default action.
const std::string kSoapParams = std::string("<fm:formparams soapdatadest='' "
                                            "soapdataaction='urn:default'>") +
                                sendtest::kSoapTemplates + "</fm:formparams>";

std::string Utf8(const _bstr_t& text) {
    return MessageBoxes::Utf8(static_cast<const WCHAR*>(text));
}

// Widens byte by byte, which is right for ASCII addresses only: a letter of two UTF-8 bytes would
// turn into two wrong characters.
_variant_t Url(const std::string& url) {
    return _variant_t(std::u16string(url.begin(), url.end()).c_str());
}

class SendForm : public FormsTest {
protected:
    // Proxy variables go first, since an inherited proxy would keep requests from the loopback
    // server. If the form does not load, the fatal failure makes gtest skip the test body.
    void SetUp() override {
        FormsTest::SetUp();
        sendtest::ClearProxyEnvironment();
        testpki::InstallStandard();
        ASSERT_TRUE(Load(FormText(kFields), false));
    }
    // The library folder outlives the fixture object, so it is put back here, where it happens
    // even after a failed assertion.
    void TearDown() override {
        SetTransferLibraryFolder(u"");
        FormsTest::TearDown();
    }
    // Leaves the four remaining texts empty, so the outcome depends on the address, the loaded
    // form, the settings and earlier sends of the same document.
    HRESULT Send(const std::string& url) {
        return SendFormToUrl(doc, Url(url), _bstr_t(u""), _bstr_t(u""), _bstr_t(u""), _bstr_t(u""));
    }
    // Setting 12 turns signing on, 29 chooses PKCS#7 (1) or an XML signature (0), and 13 holds the
    // subject text the certificate is found by. They stay in force for later sends of the test.
    void SignAs(const char* subject, bool pkcs7) {
        owner.application.Put(12, 1);
        owner.application.Put(29, pkcs7 ? 1 : 0);
        owner.application.Put(13, _variant_t(Wide(subject).c_str()));
    }

    // Constructed before SetUp runs, so the password answer is already in place when the
    // certificates are installed.
    testpki::PasswordHook password_{testpki::GivePassword};
    MessageBoxes boxes_;
};

// Answers with the size of the body it got, so a test can tie the reply kept by the document to
// the bytes the server saw.
loopback::HttpReply Accept(const loopback::HttpRequest& r) {
    return loopback::Respond(200, "OK", "received " + std::to_string(r.body.size()));
}

} // namespace

TEST_F(SendForm, APlainSendPostsTheDataAsUtf8AndKeepsTheOutcome) {
    loopback::HttpServer server(Accept);
    EXPECT_EQ(Send(server.Url("/submit")), S_OK);
    // Fatal on purpose: the next line indexes the first request and would read past the end of an
    // empty list.
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string body = server.Requests()[0].body;
    // The literal is split because a hex escape takes in every hex digit that follows: in
    // "\x8cern" the e would become part of the escape.
    EXPECT_NE(body.find("Jana \xc4\x8c"
                        "ern\xc3\xa1"),
              std::string::npos)
        << body;
    EXPECT_EQ(LastSendResult(doc), etHTTPSend_OK);
    EXPECT_EQ(Utf8(LastSendStatusText(doc)), "HTTP send");
    EXPECT_EQ(Utf8(LastSendResponse(doc)), "received " + std::to_string(body.size()));
    EXPECT_TRUE(boxes_.Seen().empty()) << "the first send asks nothing";
}

TEST_F(SendForm, ARepeatedSendAsksFirst) {
    loopback::HttpServer server(Accept);
    ASSERT_EQ(Send(server.Url("/")), S_OK);
    MessageBoxes::Answer() = IDCANCEL;
    // Declining still gives S_OK, so the HRESULT alone does not tell a caller whether anything was
    // sent; the request count does.
    EXPECT_EQ(Send(server.Url("/")), S_OK);
    EXPECT_EQ(server.Requests().size(), 1u) << "declined: nothing sent";
    ASSERT_EQ(boxes_.Seen().size(), 1u);
    EXPECT_EQ(boxes_.Seen()[0], "Send form data|The form data will be sent. Continue?");
    MessageBoxes::Answer() = IDOK;
    EXPECT_EQ(Send(server.Url("/")), S_OK);
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(SendFormSoapData(doc, _bstr_t(Wide(server.Url("/")).c_str()), _bstr_t(u"a"),
                               _bstr_t(u""), _bstr_t(u""), _bstr_t(u""), _bstr_t(u"")),
              (MessageBoxes::Answer() = IDCANCEL, E_ABORT));
}

TEST_F(SendForm, AFailedPostGivesSFalseWithTheTransportsText) {
    loopback::HttpServer server(
        [](const loopback::HttpRequest&) { return loopback::Respond(500, "Broken", "x"); });
    // S_FALSE passes the SUCCEEDED macro, so callers have to compare with S_OK to notice a failed
    // post.
    EXPECT_EQ(Send(server.Url("/")), S_FALSE);
    EXPECT_EQ(LastSendResult(doc), etHTTPSend_Error);
    // The server's body is just "x", so the 500 must come from the transport's own error text.
    EXPECT_NE(Utf8(LastSendResponse(doc)).find("500"), std::string::npos);
    EXPECT_EQ(Utf8(LastSendStatusText(doc)), "HTTP send");
}

struct NothingSentCase {
    // More than a label: a name containing "Pkcs7" makes the test sign with PKCS#7, any other name
    // with an XML signature. Renaming a case can therefore change what it tests.
    const char* name;
    // A leading slash means a path on the test's own server; anything else is passed on as it
    // stands.
    const char* url;
    const char* subject; // signing certificate's subject text; null: no signing
    const char* status;
};

class SendFormNothingSent : public SendForm,
                            public ::testing::WithParamInterface<NothingSentCase> {};

TEST_P(SendFormNothingSent, SaysWhyAndSendsNothing) {
    const NothingSentCase& c = GetParam();
    testpki::Install("MY", "expired.p12");
    loopback::HttpServer server(Accept);
    if (c.subject) SignAs(c.subject, std::string(c.name).find("Pkcs7") != std::string::npos);
    // For the empty address this reads the terminating null character, which is no slash, so the
    // empty text itself is sent to.
    const std::string url = *c.url == '/' ? server.Url(c.url) : c.url;
    EXPECT_EQ(Send(url), S_FALSE);
    EXPECT_TRUE(server.Requests().empty());
    // etNoSend sets these causes apart from etHTTPSend_Error, the result of a post that was tried
    // and failed.
    EXPECT_EQ(LastSendResult(doc), etNoSend);
    EXPECT_EQ(Utf8(LastSendStatusText(doc)), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, SendFormNothingSent,
    ::testing::Values(
        NothingSentCase{"EmptyUrl", "", nullptr, "No address to send to"},
        NothingSentCase{"NoCertificate", "/", "Nobody Known", "No signing certificate found"},
        NothingSentCase{"NoCertificatePkcs7", "/", "Nobody Known", "No signing certificate found"},
        NothingSentCase{"ExpiredCertificatePkcs7", "/", "Expired Signer",
                        "The signing certificate cannot sign"}),
    [](const auto& info) { return std::string(info.param.name); });

// In both halves a certificate is found but signing with it fails, hence a different text from the
// one for a missing certificate.
TEST_F(SendForm, KeylessAndWrongPasswordCertificatesSendNothing) {
    loopback::HttpServer server(Accept);
    testpki::Install("MY", "plain.pem");
    SignAs("Plain User", true);
    EXPECT_EQ(Send(server.Url("/")), S_FALSE);
    EXPECT_EQ(Utf8(LastSendStatusText(doc)), "The form data could not be signed");

    testpki::Install("MY", "signer-open.p12", "signer.p12");
    // Takes over from the fixture's password_ and is destroyed before it, because locals end
    // before the fixture's members do.
    testpki::PasswordHook wrong(testpki::GiveWrongPassword);
    SignAs("Form Signer", true);
    EXPECT_EQ(Send(server.Url("/")), S_FALSE);
    EXPECT_EQ(Utf8(LastSendStatusText(doc)), "The form data could not be signed");
    // One server serves both halves, so this covers the keyless send as well.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(LastSendResult(doc), etNoSend);
}

TEST_F(SendForm, APkcs7SendSignsTheDataWithMd5AndReadsTheReply) {
    struct Reply {
        std::string bytes;
        // Also picks the expected HRESULT: 200 gives S_OK, anything else S_FALSE.
        int status;
        LONG result;
        const char* label;
    };
    const std::string signedReply =
        sendtest::SignedByOpenssl("<ok>accepted</ok>", "signer", "sha256");
    const std::string strangerReply =
        sendtest::SignedByOpenssl("<ok>forged</ok>", "stranger", "sha256");
    // A reply signed by a stranger does not fail the send: the data went out, so the HRESULT stays
    // S_OK and only the result code reports the bad signature. The status text changes to the
    // signer's name for the verified reply alone.
    const Reply replies[] = {
        {"plain thanks", 200, etHTTPSend_PKCS7_OK, "HTTP send PKCS7 sign"},
        {signedReply, 200, etHTTPSend_PKCS7_ResponseSigned_OK, "Form Signer"},
        {strangerReply, 200, etHTTPSend_PKCS7_ResponseSign_Error, "HTTP send PKCS7 sign"},
        {"no", 500, etHTTPSend_PKCS7_Error, "HTTP send PKCS7 sign"},
    };
    SignAs("Form Signer", true);
    for (const Reply& reply : replies) {
        // A new server for each reply keeps the request count at one per round.
        loopback::HttpServer server(
            [&](const loopback::HttpRequest&) {
                return loopback::Respond(reply.status, reply.status == 200 ? "OK" : "Error",
                                         reply.bytes);
            },
            sendtest::TrustedServerCertificate());
        EXPECT_EQ(Send(server.Url("/")), reply.status == 200 ? S_OK : S_FALSE);
        EXPECT_EQ(LastSendResult(doc), reply.result) << reply.label;
        EXPECT_EQ(Utf8(LastSendStatusText(doc)), reply.label);
        EXPECT_TRUE(boxes_.Seen().empty()) << "a PKCS#7 send asks nothing";
        ASSERT_EQ(server.Requests().size(), 1u);
        // The outgoing data do not depend on the reply, so the message is examined once, in the
        // round with the plain reply.
        if (reply.result != etHTTPSend_PKCS7_OK) continue;
        // What went out verifies against the test root, over the data in UTF-8, with MD5.
        sendtest::WriteFile(Scratch("sent.p7"), server.Requests()[0].body);
        std::string log;
        // Here -binary keeps OpenSSL from converting line ends, and -out writes the signed content
        // for the search below.
        ASSERT_EQ(Shell("openssl cms -verify -binary -inform DER -in '" +
                            Scratch("sent.p7").string() + "' -CAfile " +
                            sendtest::Pki("chain.pem") + " -out '" + Scratch("sent.xml").string() +
                            "'",
                        &log),
                  0)
            << log;
        EXPECT_NE(ReadFile(Scratch("sent.xml")).find("Jana \xc4\x8c"), std::string::npos);
        // Verifying does not show which digest was used, so the message structure is printed and
        // searched for its name.
        ASSERT_EQ(Shell("openssl cms -cmsout -print -inform DER -in '" +
                            Scratch("sent.p7").string() + "'",
                        &log),
                  0);
        EXPECT_NE(log.find("algorithm: md5"), std::string::npos) << log;
    }
}

TEST_F(SendForm, LocalTargetsAreWrittenWholeOrNotAtAll) {
    SignAs("Form Signer", true);
    const std::filesystem::path target = Scratch("data.p7");
    EXPECT_EQ(Send("file://" + target.string()), S_OK);
    const std::string written = ReadFile(target);
    EXPECT_FALSE(written.empty());
    // 0x30 is the tag of an ASN.1 SEQUENCE, with which a DER-encoded PKCS#7 message begins. On an
    // empty file the index would give a null character, not an invalid read.
    EXPECT_EQ(written[0], '\x30') << "a DER message";
    // A folder as the target: the send fails and the folder stays a folder.
    const std::filesystem::path folder = Scratch("folder.p7");
    std::filesystem::create_directories(folder);
    // FAILED needs a negative HRESULT, so the S_FALSE of a failed HTTP send would not pass here.
    EXPECT_TRUE(FAILED(Send(folder.string())));
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // Switching setting 12 off is enough to get plain XML, although the certificate and the PKCS#7
    // choice remain set.
    owner.application.Put(12, 0);
    const std::filesystem::path plain = Scratch("data.xml");
    EXPECT_EQ(Send(plain.string()), S_OK);
    EXPECT_NE(ReadFile(plain).find("Brno"), std::string::npos);
}

TEST_F(SendForm, AnXmlSignedSendPostsAnEnvelopeThatVerifies) {
    SignAs("Form Signer", false);
    loopback::HttpServer server(Accept);
    EXPECT_EQ(Send(server.Url("/")), S_OK);
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string body = server.Requests()[0].body;
    EXPECT_NE(body.find("Signature"), std::string::npos) << body;
    sendtest::WriteFile(Scratch("envelope.xml"), body);
    std::string log;
    // The root is the trusted end of the chain and the intermediate only helps to build it. The
    // allowed reference URIs limit the signature to parts of this same document.
    EXPECT_EQ(Shell("xmlsec1 --verify --enabled-reference-uris empty,same-doc "
                    "--trusted-pem " +
                        sendtest::Pki("root.pem") + " --untrusted-pem " +
                        sendtest::Pki("inter.pem") + " '" + Scratch("envelope.xml").string() + "'",
                    &log),
              0)
        << log;
    // An XML-signed send shares its result code with the unsigned one; the PKCS7 codes belong to
    // the other kind of signing.
    EXPECT_EQ(LastSendResult(doc), etHTTPSend_OK);
}

TEST_F(SendForm, TheSoapSendPostsTheTemplatesRequestAndReadsTheReply) {
    // Replaces the form loaded by SetUp, which has no SOAP parameters.
    ASSERT_TRUE(Load(FormText(kFields, kSoapParams), false));
    loopback::HttpServer server([](const loopback::HttpRequest&) {
        return loopback::Respond(
            200, "OK", "<reply><status>done</status><message>filed as 42</message></reply>");
    });
    const _bstr_t none(u"");
    EXPECT_EQ(SendFormSoapData(doc, _bstr_t(Wide(server.Url("/soap")).c_str()), none, none, none,
                               none, none),
              S_OK);
    ASSERT_EQ(server.Requests().size(), 1u);
    const loopback::HttpRequest seen = server.Requests()[0];
    // The action argument was empty, so the soapdataaction attribute of the form is used.
    EXPECT_EQ(seen.Header("soapaction"), "urn:default") << "the form's default action";
    EXPECT_EQ(seen.Header("content-type"), "text/xml");
    EXPECT_NE(seen.body.find("<Envelope><Body><formdata"), std::string::npos) << seen.body;
    EXPECT_EQ(LastSendResult(doc), etSOAPSend_OK);
    // The status text comes from the reply's status element and the response from its message
    // element, not from the whole body.
    EXPECT_EQ(Utf8(LastSendStatusText(doc)), "done");
    EXPECT_EQ(Utf8(LastSendResponse(doc)), "filed as 42");
}

TEST_F(SendForm, ASoapActionWithALineBreakIsRefusedAndAFailedPostClearsTheLastState) {
    ASSERT_TRUE(Load(FormText(kFields, kSoapParams), false));
    loopback::HttpServer server(Accept);
    const _bstr_t none(u"");
    const _bstr_t url(Wide(server.Url("/soap")).c_str());
    // A line break would end the SOAPAction header and start another, so the send stops before the
    // server is contacted.
    EXPECT_EQ(
        SendFormSoapData(doc, url, _bstr_t(u"urn:a\r\nX-Injected: 1"), none, none, none, none),
        S_FALSE);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(LastSendResult(doc), etSOAPSend_Error);
    EXPECT_NE(Utf8(LastSendResponse(doc)).find("control character"), std::string::npos);

    loopback::HttpServer failing(
        [](const loopback::HttpRequest&) { return loopback::Respond(404, "Not Found", ""); });
    EXPECT_EQ(SendFormSoapData(doc, _bstr_t(Wide(failing.Url("/")).c_str()), none, none, none, none,
                               none),
              S_FALSE);
    EXPECT_EQ(LastSendResult(doc), etSOAPSend_Error);
    EXPECT_NE(Utf8(LastSendResponse(doc)).find("404"), std::string::npos);
    // Unlike an HTTP send, which keeps a label as its status text, a failed SOAP send leaves it
    // empty.
    EXPECT_EQ(Utf8(LastSendStatusText(doc)), "");
}

TEST_F(SendForm, WithoutHopwireTheSendFailsClearly) {
    const std::filesystem::path empty = Scratch("nolibrary");
    std::filesystem::create_directories(empty);
    // An empty folder makes loading the library fail, so the address below is never contacted. The
    // result is still etHTTPSend_Error, not etNoSend.
    SetTransferLibraryFolder(Wide(empty.string()));
    EXPECT_EQ(Send("http://127.0.0.1:1/"), S_FALSE);
    EXPECT_EQ(LastSendResult(doc), etHTTPSend_Error);
    EXPECT_EQ(Utf8(LastSendResponse(doc)), "The transfer library Hopwire is missing");
}
