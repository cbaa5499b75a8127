// Social-security submissions and status queries through the loaded Postvane, which
// loads Envoyan beside itself, against the gateway stand-in; the inner envelopes are
// checked with the openssl command line.
#include "gateway/envoyan/tests/gatewaytest.h"
#include "gateway/postvane/postvane.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

using namespace gatewaytest;

namespace {

class Postvane : public ::testing::Test {
protected:
    void SetUp() override {
        // Envoyan stays loaded through the test, so that its waits can be shortened.
        envoyan_ = LoadBuilt("libenvoyan.so");
        ASSERT_NE(envoyan_, nullptr);
        reinterpret_cast<void(WINAPI*)(void (*)())>(
            GetProcAddress(envoyan_, "EnvoyanSetSecondWait"))(NoWait);
        module_ = LoadBuilt("libpostvane.so");
        ASSERT_NE(module_, nullptr);
        send_ = reinterpret_cast<PFN_Send_CSSZ>(GetProcAddress(module_, "Send_CSSZ"));
        poll_ = reinterpret_cast<PFN_Poll_CSSZ>(GetProcAddress(module_, "Poll_CSSZ"));
        ASSERT_TRUE(send_ && poll_);
        // The texts compared below are the English ones, so the language has to be set before the
        // first call.
        reinterpret_cast<void(WINAPI*)(const char*)>(GetProcAddress(module_, "Set_CSSZ_Language"))(
            "us");
        InstallStores();
        UseStandIn(gateway);
        // Record is a plain function without a context argument, so it finds its recorder through
        // this global pointer; TearDown clears it before the member is gone.
        CurrentRecorder() = &notes;
        // mkdtemp writes the final name over the X characters in place, so it needs a string it
        // can change.
        std::string pattern = (std::filesystem::temp_directory_path() / "gw-post-XXXXXX").string();
        work = ::mkdtemp(pattern.data());
    }
    void TearDown() override {
        CurrentRecorder() = nullptr;
        std::filesystem::remove_all(work);
        // Released in the reverse order of loading, with the hold on Envoyan given up last.
        if (module_) FreeLibrary(module_);
        if (envoyan_) FreeLibrary(envoyan_);
    }

    // The user, password and variable symbol are fixed; the submission test looks for these same
    // values in the request.
    LONG Send(const WCHAR* messageClass, const WCHAR* data) {
        return send_(nullptr, u"", messageClass, data, u"user7", u"s3cret", u"998877", Record,
                     &report);
    }
    LONG Poll(const WCHAR* messageClass, const WCHAR* id) {
        return poll_(nullptr, u"", messageClass, id, Record, &report);
    }
    // The length comes from the BSTR itself. A null report reads as an empty string, so a failed
    // search prints nothing instead of crashing.
    std::string Report() const {
        return report ? A(std::u16string(report, SysStringLen(report))) : "";
    }

    // Runs inside the work folder, so file arguments can be bare names. The output is discarded
    // and 0 means success.
    int Openssl(const std::string& arguments) {
        std::string line =
            "cd '" + work.string() + "' && openssl " + arguments + " >/dev/null 2>&1";
        return std::system(line.c_str());
    }
    std::string Read(const std::string& name) {
        std::ifstream in(work / name, std::ios::binary);
        std::stringstream whole;
        whole << in.rdbuf();
        return whole.str();
    }

    GatewayStandIn gateway;
    Recorder notes;
    BSTR report = nullptr;
    std::filesystem::path work;
    FakeCore core{SignerSubject()};
    testpki::PasswordHook password{testpki::GivePassword};

private:
    HMODULE envoyan_ = nullptr;
    HMODULE module_ = nullptr;
    PFN_Send_CSSZ send_ = nullptr;
    PFN_Poll_CSSZ poll_ = nullptr;
};

// The letters outside ASCII make the UTF-8 form longer than the UTF-16 one, so a mistake in
// conversion or length would show in the signed bytes.
const std::u16string kFormData = u"<Form xmlns=\"urn:test:form\"><Name>Jiří Šťastný</Name></Form>";

AnswerSpec Response(const std::string& body = "") {
    AnswerSpec a;
    a.qualifier = "response";
    a.body = body;
    return a;
}

// The whole path of a submission: progress codes, the outer envelope, the inner envelope, and
// finally the signature and the encrypted body opened again with openssl.
TEST_F(Postvane, SubmissionSignsEncryptsAndEndsNormally) {
    gateway.Answer(AnswerSpec{});
    gateway.Answer(Response("<Accepted/>"));
    gateway.Answer(Response());
    // A marker that shows whether the call writes to the report pointer; a call that ends without
    // an error must leave it alone.
    BSTR untouched = SysAllocString(u"as set");
    report = untouched;
    ASSERT_EQ(Send(u"CSSZ_RELDP", kFormData.c_str()), 8);
    EXPECT_EQ(report, untouched);
    auto codes = notes.Codes();
    ASSERT_GE(codes.size(), 8u);
    // Code 12 here asks about the data dump and 27 to 30 come from building the inner envelope;
    // the codes after them come from the exchange. Only the first eight are compared, so later
    // progress codes may vary.
    EXPECT_EQ((std::vector<LONG>(codes.begin(), codes.begin() + 8)),
              (std::vector<LONG>{12, 27, 28, 29, 30, 0, 12, 1}));
    EXPECT_EQ(notes.TextOf(27), "Signing the data.");

    auto requests = gateway.Requests();
    // One request for each of the three queued answers.
    ASSERT_EQ(requests.size(), 3u);
    Xml submit(requests[0].body);
    const std::string id = "/g:EnvoyanMessage/g:Header/g:SenderDetails/g:IDAuthentication/";
    EXPECT_EQ(submit.Text(id + "g:SenderID"), "user7");
    EXPECT_EQ(submit.Text(id + "g:Authentication/g:Value"), "s3cret");
    EXPECT_EQ(submit.Text("//g:Keys/g:Key[@Type='vars']"), "998877");
    const std::string inner = "/g:EnvoyanMessage/g:Body/r:RELDPMessage/";
    EXPECT_EQ(submit.Text(inner + "r:EnvelopeVersion"), "1.0");
    EXPECT_EQ(submit.Text(inner + "r:Header/r:Encryption/@version"), "1.0");
    // Counts every attribute, so anything beside the version checked above would fail here.
    EXPECT_EQ(submit.Count(inner + "r:Header/r:Encryption/@*"), 1);
    EXPECT_EQ(submit.Text(inner + "r:Header/r:Vendor/@productName"), "VrnXML Pennet");
    for (const char* filled : {"r:Header/r:Signature", "r:Body"})
        EXPECT_EQ(submit.Text(inner + filled + "/@dt:dt"), "bin.base64") << filled;

    // The same UTF-8 bytes and one zero byte were signed and encrypted.
    std::string utf8 = A(kFormData);
    // The zero byte belongs to the content: without it the signature check below would fail, as
    // the digest covers it.
    std::ofstream(work / "content.bin", std::ios::binary) << utf8 << '\0';
    std::ofstream(work / "signature.b64") << submit.Text(inner + "r:Header/r:Signature");
    std::ofstream(work / "message.b64") << submit.Text(inner + "r:Body");
    {
        std::ifstream root(testpki::Get().File("root.pem")),
            inter(testpki::Get().File("inter.pem"));
        // The intermediate certificate is put beside the root so that openssl can build the
        // signer's chain from one file.
        std::ofstream(work / "anchors.pem") << root.rdbuf() << inter.rdbuf();
    }
    const std::string pki = testpki::Get().folder.string();
    ASSERT_EQ(Openssl("base64 -d -A -in signature.b64 -out signature.der"), 0);
    ASSERT_EQ(Openssl("base64 -d -A -in message.b64 -out message.der"), 0);
    // The content is handed in as a separate file, so success shows that the signature fits
    // exactly these bytes.
    EXPECT_EQ(Openssl("cms -verify -binary -inform DER -in signature.der -content content.bin "
                      "-CAfile anchors.pem -purpose any -out verified.bin"),
              0);
    // OpenSSL 3 keeps RC4 in its legacy provider. Naming one provider stops the automatic loading
    // of the default one, so both are named.
    ASSERT_EQ(Openssl("cms -decrypt -binary -inform DER -in message.der -recip " + pki +
                      "/recipient.pem -inkey " + pki +
                      "/recipient.key -provider legacy -provider default -out plain.bin"),
              0);
    EXPECT_EQ(Read("plain.bin"), utf8 + std::string(1, '\0'));
    // The fixture doesn't free the report, so the marker is released here and the member cleared
    // to leave no dangling pointer.
    SysFreeString(untouched);
    report = nullptr;
}

// The PRIHL class uses another message format, in which the attributes on Body must survive the
// filling in of the text. The length check only shows that a real encrypted message is there.
TEST_F(Postvane, PrihlEnvelopeKeepsItsBodyAttributes) {
    gateway.Answer(AnswerSpec{});
    gateway.Answer(Response("<Accepted/>"));
    gateway.Answer(Response());
    ASSERT_EQ(Send(u"CSSZ_PRIHL", kFormData.c_str()), 8);
    Xml submit(gateway.Requests()[0].body);
    const std::string body = "/g:EnvoyanMessage/g:Body/e:Message/e:Body";
    EXPECT_EQ(submit.Text("/g:EnvoyanMessage/g:Body/e:Message/@version"), "1.1");
    EXPECT_EQ(submit.Text(body + "/@encrypted"), "yes");
    EXPECT_EQ(submit.Text(body + "/@contentEncoding"), "raw");
    EXPECT_EQ(submit.Text(body + "/@dt:dt"), "bin.base64");
    EXPECT_GT(submit.Text(body).size(), 100u);
}

// One refused input. The result is both the return value and the only code the callback may get.
struct RefusedCase {
    const char* name;
    const char16_t* messageClass;
    const char16_t* data;
    LONG result;
    const char* text;
    // Lets a failing test print the case's name instead of the raw bytes of the struct.
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedSubmissions : public Postvane, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSubmissions, FailBeforeAnythingIsSent) {
    const RefusedCase& c = GetParam();
    EXPECT_EQ(Send(c.messageClass, c.data), c.result);
    // Exactly one code means that the refusal came before the dump question 12, so the envelope
    // was not yet begun.
    EXPECT_EQ(notes.Codes(), std::vector<LONG>{c.result});
    EXPECT_EQ(notes.TextOf(c.result), c.text);
    EXPECT_TRUE(gateway.Requests().empty());
    // The user must not be asked for a certificate when the input is going to be refused anyway.
    EXPECT_EQ(CertificateQuestions().load(), 0);
}

const char16_t kUnpaired[] = {u'<', u'a', u'>', 0xD800, u'<', u'/', u'a', u'>', 0};

// The class names are compared with their case, so the lower-case one is unknown. Both class
// failures keep their own code -6; the two data failures are thrown with 0 and therefore end as
// -2.
INSTANTIATE_TEST_SUITE_P(
    Input, RefusedSubmissions,
    ::testing::Values(RefusedCase{"LowerCaseClass", u"cssz_reldp", u"<a/>", -6,
                                  "The message class is not one this service accepts."},
                      RefusedCase{"NoClass", nullptr, u"<a/>", -6, "The message class is missing."},
                      RefusedCase{"NoData", u"CSSZ_RELDP", nullptr, -2,
                                  "There is no form data to submit"},
                      RefusedCase{"UnpairedSurrogate", u"CSSZ_RELDP", kUnpaired, -2,
                                  "The form data is not valid Unicode text"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Postvane, CancelledCertificateChoiceSendsNothing) {
    // Takes the place of the fixture's core for this test; its empty subject stands for a user who
    // picks no certificate.
    FakeCore cancelling(u"");
    EXPECT_EQ(Send(u"CSSZ_RELDP", kFormData.c_str()), -5);
    // Code 28 is absent because signing never finished.
    EXPECT_EQ(notes.Codes(), (std::vector<LONG>{12, 27, -5}));
    EXPECT_EQ(notes.TextOf(-5), "Signing was cancelled.");
    EXPECT_TRUE(gateway.Requests().empty());
}

TEST_F(Postvane, MissingServiceCertificateGivesMinusFour) {
    // Signing doesn't use this setting, so 28 and 29 still arrive and the failure comes from the
    // encryption step.
    SetSetting(u"ServiceCertificate", u"Unknown Service");
    EXPECT_EQ(Send(u"CSSZ_RELDP", kFormData.c_str()), -4);
    EXPECT_EQ(notes.Codes(), (std::vector<LONG>{12, 27, 28, 29, -4}));
    EXPECT_EQ(notes.TextOf(-4), "The recipient's certificate was not found.");
    EXPECT_TRUE(gateway.Requests().empty());
}

// A status query sends no body, so the codes 27 to 30 of the inner envelope must be absent and no
// certificate may be asked for.
TEST_F(Postvane, StatusQueryResumesWithoutSigning) {
    gateway.Answer(Response("<State/>"));
    gateway.Answer(Response());
    EXPECT_EQ(Poll(u"CSSZ_RELDP", u"TX42"), 8);
    auto codes = notes.Codes();
    EXPECT_EQ((std::vector<LONG>(codes.begin(), codes.begin() + 5)),
              (std::vector<LONG>{0, 12, 22, 3, 24}));
    for (LONG code : {27, 28, 29, 30})
        EXPECT_FALSE(notes.Has(code));
    EXPECT_EQ(CertificateQuestions().load(), 0);
}

// An empty and a null id are treated alike; the exception carries 0, so both give -2.
TEST_F(Postvane, StatusQueryWithoutTransactionIdIsRefused) {
    EXPECT_EQ(Poll(u"CSSZ_RELDP", u""), -2);
    EXPECT_EQ(Poll(u"CSSZ_RELDP", nullptr), -2);
    EXPECT_TRUE(gateway.Requests().empty());
}

// An error answer and the page title that tells which style sheet made the report.
struct ReportCase {
    const char* name;
    std::string raisedBy;
    std::string body;
    const char* title;
    friend void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }
};

// Runs the fixture's set-up and tear-down around each case.
class ErrorReports : public Postvane, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ErrorReports, ComeFromTheStyleSheetOfTheirSource) {
    const ReportCase& c = GetParam();
    // The first answer is an ordinary one, so the error reaches a query that is already under way.
    gateway.Answer(AnswerSpec{});
    AnswerSpec error;
    error.qualifier = "error";
    error.error = ErrorXml(c.raisedBy, "4711", "business", "Refused");
    error.body = c.body;
    gateway.Answer(error);
    EXPECT_EQ(Poll(u"CSSZ_RELDP", u"TX42"), 9);
    std::string html = Report();
    EXPECT_NE(html.find(std::string("<title>") + c.title + "</title>"), std::string::npos) << html;
}

// The gateway case has no body, so the report comes from the Error element. The department case
// has one, and with the class CSSZ_RELDP it goes through the RELDP sheet.
INSTANTIATE_TEST_SUITE_P(
    Sources, ErrorReports,
    ::testing::Values(ReportCase{"Gateway", "Gateway", "", "Envoyan report"},
                      ReportCase{"Department", "Department",
                                 "<Protocol xmlns=\"urn:test:reldp-error\"><error result=\"OK\" "
                                 "type=\"RELDP\"/></Protocol>",
                                 "RELDP report"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Postvane, DataDumpIsPrivate) {
    // The recorder answers code 12 with 1, which turns the dump on.
    notes.dumpAnswer = 1;
    gateway.Answer(AnswerSpec{});
    gateway.Answer(Response("<A/>"));
    gateway.Answer(Response());
    ASSERT_EQ(Send(u"CSSZ_RELDP", kFormData.c_str()), 8);
    WCHAR folder[4096];
    DWORD n = GetTempPathW(4096, folder);
    // GetTempPathW ends its path with a separator, so the file name can follow directly.
    std::string path = A(std::u16string(folder, n)) + "GT_DataForRELDP.xml";
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner only,
    // since the dump holds the data before encryption.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The dump lies outside the work folder, so TearDown wouldn't remove it.
    std::filesystem::remove(path);
}

// Doesn't use the fixture, which would load Envoyan. The library is copied alone into an empty
// folder because it looks for Envoyan beside its own file.
TEST(PostvaneAlone, WithoutEnvoyanBesideItFailsWithMinusSeven) {
    std::string pattern = (std::filesystem::temp_directory_path() / "gw-alone-XXXXXX").string();
    std::filesystem::path folder = ::mkdtemp(pattern.data());
    std::filesystem::copy_file(std::string(BUILD_OUTPUT_DIR) + "/libpostvane.so",
                               folder / "libpostvane.so");
    HMODULE module = LoadLibraryW(U((folder / "libpostvane.so").string()).c_str());
    ASSERT_NE(module, nullptr);
    auto send = reinterpret_cast<PFN_Send_CSSZ>(GetProcAddress(module, "Send_CSSZ"));
    Recorder notes;
    CurrentRecorder() = &notes;
    BSTR report = nullptr;
    // Class and data are valid here; otherwise the input checks, which run before the loading,
    // would answer with another code.
    EXPECT_EQ(send(nullptr, u"", u"CSSZ_RELDP", u"<a/>", u"u", u"p", u"1", Record, &report), -7);
    EXPECT_EQ(notes.Codes(), std::vector<LONG>{-7});
    CurrentRecorder() = nullptr;
    FreeLibrary(module);
    std::filesystem::remove_all(folder);
}

} // namespace
