// Signing on save and reading signed forms with the test PKI, checked against xmlsec1.
#include "core/data/signlib.h"
#include "core/data/tests/sendfixture.h"
#include "core/document/saving.h"
#include "core/document/tests/savefixture.h"
#include "core/foundation/uitext.h"
#include "platform/crypt/tests/testpki.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kForm = "address-notice.fo";

class SignatureTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        testpki::InstallStandard();
        owner_.application.Put(12, 1);
        Signer(u"Form Signer");
    }
    void Signer(const std::u16string& subject) {
        owner_.application.Put(13, _variant_t(subject.c_str()));
    }
    fs::path File() const { return folder_ / kForm; }
    // xmlsec1's verdict on the file with the test PKI's root as the only trust anchor.
    int Xmlsec(const fs::path& file) const {
        const std::string command = "cd '" + testpki::Get().folder.string() +
                                    "' && xmlsec1 --verify --trusted-pem root.pem '" +
                                    file.string() + "' >/dev/null 2>&1";
        return std::system(command.c_str());
    }
    // Opens the file in a fresh document.
    void Reopen() {
        Renew();
        ASSERT_TRUE(Load(_variant_t(Wide(File().string()).c_str())));
    }
    // Signs the form on save (option 12) and answers the result.
    HRESULT SignedSave() {
        Change();
        return doc_->SaveDocument(false, false);
    }

    testpki::PasswordHook hook_{testpki::GivePassword};
};

TEST_F(SignatureTest, SigningOnSaveWritesAnEnvelopeThatVerifiesAndReadsBack) {
    LoadSample(kForm);
    // The envelope holds the form's root element (top-level instructions stay outside).
    std::string form = Canonical(doc_->dom);
    form = form.substr(form.find("<fo:root"));
    ASSERT_EQ(SignedSave(), S_OK);
    EXPECT_TRUE(doc_->IsSaved());
    EXPECT_EQ(doc_->signatureState, 3);
    const std::string text = ReadFileBytes(File());
    EXPECT_NE(text.find("dsig:Signature"), std::string::npos);
    EXPECT_EQ(text.find(" di="), std::string::npos);
    EXPECT_EQ(Xmlsec(File()), 0);

    Reopen();
    ASSERT_EQ(doc_->signatureCount, 1);
    EXPECT_EQ(doc_->signatureStates[0], 4);
    EXPECT_EQ(doc_->signatureState, 3);
    EXPECT_FALSE(BstrText(doc_->certificateTexts[0]).empty());
    // The same form, now with its form parameters read back out of the tree.
    EXPECT_EQ(Canonical(doc_->dom), form);

    // Signing again without a change wraps the signed file: both signatures verify.
    ASSERT_EQ(doc_->SaveDocument(false, false), S_OK);
    EXPECT_EQ(Xmlsec(File()), 0);
    Reopen();
    ASSERT_EQ(doc_->signatureCount, 2);
    EXPECT_EQ(doc_->signatureStates, (std::vector<LONG>{4, 4}));
    EXPECT_EQ(Canonical(doc_->dom), form);

    // An unchanged plain save leaves the signed file as it is.
    owner_.application.Put(12, 0);
    const std::string signedText = ReadFileBytes(File());
    EXPECT_EQ(doc_->SaveDocument(false, false), S_OK);
    EXPECT_EQ(ReadFileBytes(File()), signedText);

    // One character changed: neither we nor xmlsec1 accept it.
    std::string tampered = signedText;
    const size_t at = tampered.find("Change of address");
    ASSERT_NE(at, std::string::npos);
    tampered[at] = 'X';
    WriteFileBytes(File(), tampered);
    EXPECT_NE(Xmlsec(File()), 0);
    Reopen();
    EXPECT_EQ(doc_->signatureState, 1);
    EXPECT_EQ(doc_->signatureStates[0], 1);
}

TEST_F(SignatureTest, ADataOnlySaveAddsTheDataAndKeepsTheSignatureValid) {
    LoadSample(kForm);
    ASSERT_EQ(SignedSave(), S_OK);
    owner_.application.Put(12, 0);
    owner_.application.Put(18, 2);
    later_.calls.hasDataModel = true;
    SAVINGSERVICES services;
    services.extractData = [](DOC*, bool) -> IXMLDOMDocument2Ptr {
        return LoadDoc("<data><payer>Jana</payer></data>");
    };
    SetSavingServices(services);
    Reopen();
    ASSERT_EQ(doc_->signatureCount, 1);
    EXPECT_EQ(SignedSave(), S_OK);
    EXPECT_TRUE(doc_->IsSaved());
    const std::string text = ReadFileBytes(File());
    EXPECT_NE(text.find("<data><payer>Jana</payer></data>"), std::string::npos) << text;
    EXPECT_EQ(Xmlsec(File()), 0);
    EXPECT_EQ(Entries().size(), 3u) << "no temporary file is left";
}

// A signer that cannot sign: a clear error, the file untouched, the document unsaved.
class SigningRefusalTest;
struct Refusal {
    const char* name;
    std::function<void(SigningRefusalTest*)> prepare;
    const char* message; // the key of the message shown, when one is expected by key
};

// Cases are named by their name in test listings.
inline void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.name;
}

class SigningRefusalTest : public SignatureTest, public ::testing::WithParamInterface<Refusal> {
public:
    void UseSigner(const char* file, const std::u16string& subject) {
        if (file) testpki::Install("MY", file);
        Signer(subject);
    }
};

TEST_P(SigningRefusalTest, FailsWithAMessageAndLeavesTheFile) {
    LoadSample(kForm);
    GetParam().prepare(this);
    const std::string before = ReadFileBytes(File());
    const auto entries = Entries();
    const HRESULT result = SignedSave();
    SetSignLibraryFolder(u"");
    EXPECT_TRUE(FAILED(result));
    EXPECT_NE(result, E_ABORT);
    EXPECT_FALSE(doc_->IsSaved());
    EXPECT_EQ(doc_->signatureCount, 0);
    EXPECT_EQ(ReadFileBytes(File()), before);
    EXPECT_EQ(Entries(), entries);
    ASSERT_FALSE(ShownBoxes().empty());
    if (GetParam().message) {
        std::u16string expected = GetUIString(GetParam().message);
        expected = expected.substr(0, expected.find(u"%s"));
        EXPECT_EQ(ShownBoxes().back().text.substr(0, expected.size()), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signers, SigningRefusalTest,
    ::testing::Values(
        Refusal{"Expired",
                [](SigningRefusalTest* t) { t->UseSigner("expired.p12", u"Expired Signer"); },
                "CertificateExpired"},
        Refusal{"UntrustedRoot",
                [](SigningRefusalTest* t) { t->UseSigner("stranger.p12", u"Stranger Signer"); },
                "SaveFailed"},
        Refusal{"SelfIssued",
                [](SigningRefusalTest* t) {
                    // A certificate issued by its own holder, made for this test only.
                    const fs::path folder = fs::path(PlatformCertStoreRoot()) / "MY";
                    fs::create_directories(folder);
                    testpki::Run(folder, std::string("openssl req -x509 -newkey rsa:2048 -nodes "
                                                     "-keyout self.key -out self.pem -days 30 "
                                                     "-subj '/C=CZ/O=Test PKI/CN=Self Signer' && "
                                                     "openssl pkcs12 -export -inkey self.key -in "
                                                     "self.pem -passout pass:") +
                                             testpki::kPassword +
                                             " -out self.p12 && rm self.key self.pem");
                    t->UseSigner(nullptr, u"Self Signer");
                },
                "NotUsableCertificate"},
        Refusal{"WrongPassword",
                [](SigningRefusalTest* t) {
                    t->UseSigner("signer-open.p12", u"Form Signer");
                    PlatformSetCertPasswordHook(testpki::GiveWrongPassword);
                },
                "SaveFailed"},
        Refusal{"MissingSignatureLibrary",
                [](SigningRefusalTest*) {
                    static const fs::path empty = [] {
                        std::string pattern = (fs::temp_directory_path() / "nolib-XXXXXX").string();
                        return fs::path(mkdtemp(pattern.data()));
                    }();
                    SetSignLibraryFolder(Wide(empty.string()));
                },
                "SaveFailed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignatureTest, TheSignedSampleOpensWithItsSignatureNotVerified) {
    fs::copy_file(fs::path(SAMPLE_FORMS_DIR) / "address-notice-signed.fo",
                  folder_ / "address-notice-signed.fo");
    LoadSample("address-notice-signed.fo");
    EXPECT_EQ(RootName(), "fo:root");
    EXPECT_TRUE(doc_->IsFormDocument());
    ASSERT_EQ(doc_->signatureCount, 1);
    EXPECT_EQ(doc_->signatureStates[0], 1) << "its authority is trusted nowhere";
    EXPECT_FALSE(BstrText(doc_->certificateTexts[0]).empty());
}

// Without a signer named by option 13 the certificate dialog asks, and the certificate of
// the chosen row signs.
TEST_F(SignatureTest, SigningOnSaveAsksTheDialogAndSignsWithTheChosenCertificate) {
    Signer(u"");
    static int dialogs = 0;
    dialogs = 0;
    const PLATFORM_DIALOG_HOOK previous = PlatformSetDialogHook([](HWND dialog) {
        ++dialogs;
        sendtest::PickFormSigner(dialog);
    });
    LoadSample(kForm);
    const HRESULT result = SignedSave();
    PlatformSetDialogHook(previous);
    ASSERT_EQ(result, S_OK);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Xmlsec(File()), 0);
    Reopen();
    ASSERT_EQ(doc_->signatureCount, 1);
    EXPECT_EQ(doc_->signatureStates[0], 4);
}

TEST_F(SignatureTest, ManyNestedSignaturesAllRead) {
    LoadSample(kForm);
    ASSERT_EQ(SignedSave(), S_OK);
    for (int count = 2; count <= 15; ++count) {
        // Wrap the signed file once more, straight through the library.
        HRESULT result = S_OK;
        std::string signedText;
        BuildSignatureEnvelope(nullptr, _variant_t(Wide(File().string()).c_str()),
                               u"CZ, Test PKI, Form Signer", &result, &signedText);
        ASSERT_EQ(result, S_OK) << count;
        WriteFileBytes(File(), signedText);
        if (count != 12 && count != 15) continue;
        Reopen();
        ASSERT_EQ(doc_->signatureCount, count);
        EXPECT_EQ(doc_->signatureStates, std::vector<LONG>(size_t(count), 4));
        EXPECT_EQ(doc_->signatureState, 3);
        EXPECT_EQ(RootName(), "fo:root");
    }
}

} // namespace
