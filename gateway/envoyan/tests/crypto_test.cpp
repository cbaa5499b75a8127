// The signing, encryption and Base64 exports of the loaded Envoyan, cross-checked with
// the openssl command line.
#include "gateway/envoyan/tests/gatewaytest.h"

#include <fstream>
#include <sstream>

using namespace gatewaytest;

namespace {

// Loads the built library and reaches its functions through GetProcAddress, so the tests use the
// exported interface as a caller would. Each test gets a folder of its own, through which data
// passes to and from the openssl command.
class Crypto : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadBuilt("libenvoyan.so");
        ASSERT_NE(module_, nullptr);
        sign = reinterpret_cast<PFN_DigitalSign>(GetProcAddress(module_, "DigitalSign"));
        encrypt = reinterpret_cast<PFN_Encrypt>(GetProcAddress(module_, "Encrypt"));
        base64 = reinterpret_cast<PFN_BinaryToBase64String>(
            GetProcAddress(module_, "BinaryToBase64String"));
        release = reinterpret_cast<PFN_FreePointer>(GetProcAddress(module_, "FreePointer"));
        // Stops the setup before a test can call through a null pointer.
        ASSERT_TRUE(sign && encrypt && base64 && release);
        InstallStores();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "gw-crypto-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs the string's own writable
        // buffer.
        work = ::mkdtemp(pattern.data());
    }
    // Runs even when SetUp stopped early, hence the check of module_. The function pointers above
    // are dead once the library is freed.
    void TearDown() override {
        std::filesystem::remove_all(work);
        if (module_) FreeLibrary(module_);
    }

    void Write(const std::string& name, const void* data, size_t n) {
        std::ofstream(work / name, std::ios::binary).write(static_cast<const char*>(data), long(n));
    }
    std::string Read(const std::string& name) {
        std::ifstream in(work / name, std::ios::binary);
        std::stringstream whole;
        whole << in.rdbuf();
        return whole.str();
    }
    // Runs inside the work folder, so arguments can name files without a path. The output is
    // discarded and 0 means that openssl succeeded; a test that needs the text has openssl write
    // it to a file with -out.
    int Openssl(const std::string& arguments) {
        std::string line =
            "cd '" + work.string() + "' && openssl " + arguments + " >/dev/null 2>&1";
        return std::system(line.c_str());
    }

    PFN_DigitalSign sign = nullptr;
    PFN_Encrypt encrypt = nullptr;
    PFN_BinaryToBase64String base64 = nullptr;
    PFN_FreePointer release = nullptr;
    std::filesystem::path work;
    testpki::PasswordHook password{testpki::GivePassword};

private:
    HMODULE module_ = nullptr;
};

// The accented letters take more than one byte each, so size() counts bytes rather than
// characters.
const std::string kData = "<Data>Příliš žluťoučký</Data>";

// The call is given size() bytes, yet the signature must verify over size() + 1: the terminating
// zero is part of what is signed. The content is not inside the signature, so openssl gets it from
// a separate file.
TEST_F(Crypto, SignsDetachedWithMd5OverTheDataAndItsTerminator) {
    FakeCore core(SignerSubject());
    // A certificate of the same subject, expired and without a key, is passed over.
    InstallServerFile("MY", "expiredsigner.pem");
    // The root, with the intermediate beside it (openssl cms -verify takes no separate
    // intermediates): the signature carries the signer's certificate alone.
    {
        std::ifstream root(testpki::Get().File("root.pem")),
            inter(testpki::Get().File("inter.pem"));
        std::ofstream(work / "anchors.pem") << root.rdbuf() << inter.rdbuf();
    }
    // With no algorithm named and with this one named, the printed signature must show md5 both
    // times.
    for (const char* oid : {static_cast<const char*>(nullptr), "1.2.840.113549.2.2"}) {
        BYTE* signature = nullptr;
        DWORD length = 0;
        ASSERT_EQ(sign(nullptr, reinterpret_cast<const BYTE*>(kData.c_str()), DWORD(kData.size()),
                       &signature, &length, oid),
                  0);
        ASSERT_NE(signature, nullptr);
        Write("signature.der", signature, length);
        release(signature);
        Write("content.bin", kData.c_str(), kData.size() + 1);
        // Without -binary openssl would convert line ends before checking.
        EXPECT_EQ(Openssl("cms -verify -binary -inform DER -in signature.der -content content.bin "
                          "-CAfile anchors.pem -purpose any -out verified.bin"),
                  0);
        EXPECT_EQ(Openssl("cms -cmsout -print -inform DER -in signature.der -out printed.txt"), 0);
        EXPECT_NE(Read("printed.txt").find("algorithm: md5"), std::string::npos);
        // The data without its terminator is not what was signed.
        Write("content.bin", kData.c_str(), kData.size());
        EXPECT_NE(Openssl("cms -verify -binary -inform DER -in signature.der -content content.bin "
                          "-CAfile anchors.pem -purpose any"),
                  0);
    }
    // One question for each of the two signatures: the choice of certificate is not remembered
    // between calls.
    EXPECT_EQ(CertificateQuestions().load(), 2);
}

// An empty choice must give -7, and a choice that leads to no usable certificate -5.
TEST_F(Crypto, SignerChoiceOutcomes) {
    struct Case {
        std::u16string chosen;
        int result;
    };
    for (const Case& c : {Case{u"", -7}, Case{u"Form Signer", -5}, Case{u"CZ, Test PKI", -5}}) {
        FakeCore core(c.chosen);
        // The outputs start as a non-null pointer and 9, so the checks below prove that a failing
        // call resets them.
        BYTE* signature = reinterpret_cast<BYTE*>(1);
        DWORD length = 9;
        EXPECT_EQ(
            sign(nullptr, reinterpret_cast<const BYTE*>("a"), 1, &signature, &length, nullptr),
            c.result)
            << A(c.chosen);
        EXPECT_EQ(signature, nullptr);
        EXPECT_EQ(length, 0u);
    }
}

// The block's end destroys the core before the call. The result, -100, differs from the -7 and -5
// that follow from a choice.
TEST_F(Crypto, SigningWithoutTheCoreIsAnUnexpectedFailure) {
    { FakeCore core(SignerSubject()); } // registered once, then gone
    BYTE* signature = nullptr;
    DWORD length = 0;
    EXPECT_EQ(sign(nullptr, reinterpret_cast<const BYTE*>("a"), 1, &signature, &length, nullptr),
              -100);
}

// The length passed leaves the terminator out, but decrypting with the recipient's key must give
// the data and one zero byte.
TEST_F(Crypto, EncryptsForTheServiceSoThatItsKeyDecryptsDataAndTerminator) {
    // An expired certificate of the same subject is there too: it is never used.
    InstallServerFile("CA", "expiredservice.pem");
    BYTE* message = nullptr;
    DWORD length = 0;
    ASSERT_EQ(encrypt(u"Service Recipient", reinterpret_cast<const BYTE*>(kData.c_str()),
                      DWORD(kData.size()), &message, &length, nullptr),
              0);
    Write("message.der", message, length);
    release(message);
    const std::string pki = testpki::Get().folder.string();
    // OpenSSL 3 keeps RC4 in its legacy provider, and naming one provider stops the default one
    // from loading by itself, so both are named.
    ASSERT_EQ(Openssl("cms -decrypt -binary -inform DER -in message.der -recip " + pki +
                      "/recipient.pem -inkey " + pki +
                      "/recipient.key -provider legacy -provider default -out plain.bin"),
              0);
    EXPECT_EQ(Read("plain.bin"), kData + std::string(1, '\0'));
    EXPECT_EQ(Openssl("cms -cmsout -print -inform DER -in message.der -out printed.txt"), 0);
    EXPECT_NE(Read("printed.txt").find("rc4"), std::string::npos);
}

// Covers a recipient that is found and two that give -5, then takes away the certificate the
// previous test encrypts for.
TEST_F(Crypto, RecipientOutcomes) {
    testpki::Install("ROOT", "rootrecipient.pem");
    InstallServerFile("CA", "expiredservice.pem");
    InstallServerFile("CA", "signonlyservice.pem");
    struct Case {
        const char16_t* recipient;
        int result;
    };
    for (const Case& c :
         {Case{u"Anchor Recipient", 0}, Case{u"Nobody Known", -5}, Case{u"Signing Service", -5}}) {
        BYTE* message = nullptr;
        DWORD length = 0;
        EXPECT_EQ(
            encrypt(c.recipient, reinterpret_cast<const BYTE*>("a"), 1, &message, &length, nullptr),
            c.result)
            << A(c.recipient);
        // A message comes back exactly when the result is 0. In the two failing cases release is
        // therefore called with null, which it has to accept.
        EXPECT_EQ(message != nullptr, c.result == 0);
        release(message);
    }
    // Only an expired certificate of the subject: not used.
    std::filesystem::remove(std::filesystem::path(PlatformCertStoreRoot()) / "CA" /
                            "recipient.pem");
    BYTE* message = nullptr;
    DWORD length = 0;
    // The same recipient text succeeds in the test above; with recipient.pem gone from the CA
    // store, the expired certificate must not take its place.
    EXPECT_EQ(encrypt(u"Service Recipient", reinterpret_cast<const BYTE*>("a"), 1, &message,
                      &length, nullptr),
              -5);
}

TEST_F(Crypto, Base64OfShortBuffers) {
    struct Case {
        std::string bytes, text;
    };
    // The first three cases cover two, one and no padding signs. The last has a zero byte inside,
    // so the length must decide and not a terminator: ff 00 10 gives "/wAQ" and 80 gives "gA==".
    // Its string needs the explicit 4, or it would end after the first byte.
    for (const Case& c : {Case{"a", "YQ=="}, Case{"ab", "YWI="}, Case{"abc", "YWJj"},
                          Case{std::string("\xff\x00\x10\x80", 4), "/wAQgA=="}}) {
        char* text = base64(reinterpret_cast<const BYTE*>(c.bytes.data()), DWORD(c.bytes.size()));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.text);
        release(text);
    }
    // No bytes give a null pointer, not an empty text.
    EXPECT_EQ(base64(reinterpret_cast<const BYTE*>("x"), 0), nullptr);
}

// The major number decides first: version 1.0 satisfies 0.9 although 9 is above 0, but not 1.1.
TEST(Version, IsAtLeastOneZero) {
    HMODULE module = LoadBuilt("libenvoyan.so");
    ASSERT_NE(module, nullptr);
    auto atLeast =
        reinterpret_cast<int(WINAPI*)(int, int)>(GetProcAddress(module, "IsAtLeastVersion"));
    auto version =
        reinterpret_cast<void(WINAPI*)(int*, int*)>(GetProcAddress(module, "Get_Version"));
    EXPECT_EQ(atLeast(1, 0), 1);
    EXPECT_EQ(atLeast(0, 9), 1);
    EXPECT_EQ(atLeast(1, 1), 0);
    EXPECT_EQ(atLeast(2, 0), 0);
    // Minor starts at 7 so that a call which leaves it alone shows: 1 and 0 make 10, while an
    // untouched minor would make 17.
    int major = 0, minor = 7;
    version(&major, &minor);
    EXPECT_EQ(major * 10 + minor, 10);
    // Passes when the call returns: null for both outputs has to be accepted.
    version(nullptr, nullptr);
    FreeLibrary(module);
}

} // namespace
