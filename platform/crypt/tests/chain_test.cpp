/*
 * Builds certificate chains and compares their trust bits, policy code, length and failing element
 * with the expected outcome. Check does both steps for the tests: it gets the chain, runs the base
 * policy over it and returns plain values in a Verdict. The Chains fixture empties the CA bundle
 * setting and installs one root, so a test decides through the "CA" store or a message's own
 * certificates whether the intermediate can be found. ChainPolicy runs without that setup and
 * covers calls that must be refused.
 */
#include "platform/crypt.h"
#include "platform/crypt/tests/testfiles.h"
#include "platform/win32/lasterror.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace testfiles;
using testpki::Install;

// Holds copies, so the values stay valid after Check has freed the chain. An element of -1 means
// that no element is at fault, which goes with a policy code of 0.
struct Verdict {
    DWORD errors = 0;
    DWORD elements = 0;
    DWORD policy = 0;
    LONG element = -1;
    std::string last; // the simple name of the chain's last element
};

// A null usage asks for no particular purpose, and a null time means the current time.
Verdict Check(PCCERT_CONTEXT certificate, const char* usage = nullptr, LPFILETIME when = nullptr) {
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    // RequestedUsage keeps a pointer to this array, so the array has to live until the chain has
    // been built.
    LPSTR usages[] = {const_cast<LPSTR>(usage)};
    if (usage) para.RequestedUsage.Usage = {1, usages};
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    Verdict verdict;
    EXPECT_TRUE(
        CertGetCertificateChain(nullptr, certificate, when, nullptr, &para, 0, nullptr, &chain));
    // The failure is already recorded by the check above. Going on would dereference null, so the
    // defaults are returned.
    if (!chain) return verdict;
    verdict.errors = chain->TrustStatus.dwErrorStatus;
    verdict.elements = chain->rgpChain[0]->cElement;
    char name[128];
    // The last element is the one furthest from the certificate asked about: index 2 in a chain of
    // three. The chain must have at least one element, because the unsigned count would wrap at 0.
    CertGetNameStringA(chain->rgpChain[0]->rgpElement[verdict.elements - 1]->pCertContext,
                       CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
    verdict.last = name;
    CERT_CHAIN_POLICY_PARA policyPara{sizeof policyPara, 0, nullptr};
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // TRUE says only that the policy could be evaluated. Whether the chain passed it is in
    // status.dwError.
    EXPECT_TRUE(
        CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_BASE, chain, &policyPara, &status));
    verdict.policy = status.dwError;
    verdict.element = status.lElementIndex;
    CertFreeCertificateChain(chain);
    return verdict;
}

class Chains : public ::testing::Test {
protected:
    void SetUp() override {
        setenv(PLATFORM_ENV_CA_BUNDLE, "", 1); // the test's own anchors only
        Install("ROOT", "root.pem");
    }
    // The variable belongs to the whole process and would otherwise carry over into later tests.
    void TearDown() override { unsetenv(PLATFORM_ENV_CA_BUNDLE); }
};

TEST_F(Chains, ReportTrustProblemsByTheirBitsAndCodes) {
    Install("CA", "inter.pem");
    // A certificate in "CA" can complete a chain but is no anchor, so a chain may reach a root and
    // still be untrusted.
    Install("CA", "rogue.pem");
    Bytes damaged = CertificateDer("signer.pem");
    // The signature is the last field of a certificate, so names and dates stay readable: the
    // context is still created, the chain still has three elements, and only the signature check
    // fails.
    damaged[damaged.size() - 3] ^= 0x10; // inside the signature
    struct Case {
        const char* what;
        Certificate certificate;
        const char* usage;
        DWORD errors;
        DWORD policy;
        DWORD elements;
    };
    Case cases[] = {
        {"trusted", Certificate("signer.pem"), nullptr, 0, 0, 3},
        {"expired", Certificate("expired.pem"), nullptr, CERT_TRUST_IS_NOT_TIME_VALID,
         static_cast<DWORD>(CERT_E_EXPIRED), 3},
        {"untrusted root", Certificate("stranger.pem"), nullptr, CERT_TRUST_IS_UNTRUSTED_ROOT,
         static_cast<DWORD>(CERT_E_UNTRUSTEDROOT), 2},
        {"bad signature",
         Certificate(CertCreateCertificateContext(X509_ASN_ENCODING, damaged.data(),
                                                  static_cast<DWORD>(damaged.size()))),
         nullptr, CERT_TRUST_IS_NOT_SIGNATURE_VALID, static_cast<DWORD>(TRUST_E_CERT_SIGNATURE), 3},
        {"usage allowed", Certificate("client.pem"), szOID_PKIX_KP_CLIENT_AUTH, 0, 0, 3},
        {"usage without the extension", Certificate("plain.pem"), szOID_PKIX_KP_CLIENT_AUTH, 0, 0,
         3},
        {"usage not allowed", Certificate("mailer.pem"), szOID_PKIX_KP_CLIENT_AUTH,
         CERT_TRUST_IS_NOT_VALID_FOR_USAGE, static_cast<DWORD>(CERT_E_WRONG_USAGE), 3},
    };
    for (Case& c : cases) {
        ASSERT_NE(c.certificate.get(), nullptr) << c.what;
        Verdict verdict = Check(c.certificate.get(), c.usage);
        EXPECT_EQ(verdict.errors, c.errors) << c.what;
        EXPECT_EQ(verdict.policy, c.policy) << c.what << std::hex << " " << verdict.policy;
        EXPECT_EQ(verdict.elements, c.elements) << c.what;
        // The element named is the one with the problem: the root for an untrusted root.
        EXPECT_EQ(verdict.element, !c.policy                                  ? -1
                                   : c.errors == CERT_TRUST_IS_UNTRUSTED_ROOT ? 1
                                                                              : 0)
            << c.what;
    }
}

TEST_F(Chains, WithoutTheIntermediateTheChainIsPartial) {
    Certificate signer("signer.pem");
    // The fixture installs only the root, so the signer's issuer cannot be found and the chain
    // stops at the signer, which is both its first and last element.
    Verdict verdict = Check(signer.get());
    EXPECT_EQ(verdict.errors, static_cast<DWORD>(CERT_TRUST_IS_PARTIAL_CHAIN));
    EXPECT_EQ(verdict.policy, static_cast<DWORD>(CERT_E_CHAINING));
    EXPECT_EQ(verdict.elements, 1u);
    EXPECT_EQ(verdict.last, "Form Signer");
}

TEST_F(Chains, TheTimeAskedForCounts) {
    Install("CA", "inter.pem");
    Certificate signer("signer.pem");
    FILETIME past = signer.get()->pCertInfo->NotBefore;
    // A FILETIME counts units of 100 ns, so one step of the high half is 2^32 units or about 429.5
    // seconds, and 100 steps are roughly 12 hours.
    past.dwHighDateTime -= 100; // some days before its validity begins
    Verdict verdict = Check(signer.get(), nullptr, &past);
    EXPECT_TRUE(verdict.errors & CERT_TRUST_IS_NOT_TIME_VALID);
    EXPECT_EQ(verdict.policy, static_cast<DWORD>(CERT_E_EXPIRED));
}

TEST_F(Chains, AMessagesOwnCertificatesCompleteTheChain) {
    Bytes content = BytesOf("reply");
    std::filesystem::path folder = std::filesystem::path(PlatformSettingsRoot());
    Write(folder / "reply.txt", content);
    ASSERT_EQ(
        Shell("openssl cms -sign -binary -nodetach -noattr -outform DER -in " +
              Quote(folder / "reply.txt") + " -signer " + Quote(testpki::Get().File("signer.pem")) +
              " -inkey " + Quote(testpki::Get().File("signer.key")) + " -certfile " +
              Quote(testpki::Get().File("inter.pem")) + " -out " + Quote(folder / "reply.p7")),
        0);
    Bytes message = Read(folder / "reply.p7");
    CRYPT_VERIFY_MESSAGE_PARA para{sizeof para, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, nullptr,
                                   nullptr};
    PCCERT_CONTEXT signer = nullptr;
    ASSERT_TRUE(CryptVerifyMessageSignature(
        &para, 0, message.data(), static_cast<DWORD>(message.size()), nullptr, nullptr, &signer));
    // Nothing is installed in "CA" here. The intermediate came in with -certfile, so the signer
    // context has to lead back to the certificates of its message for the chain to reach three
    // elements.
    Verdict verdict = Check(signer);
    EXPECT_EQ(verdict.errors, 0u);
    EXPECT_EQ(verdict.elements, 3u);
    EXPECT_EQ(verdict.last, "Test Root CA");
    CertFreeCertificateContext(signer);
}

TEST(ChainPolicy, OnlyTheBasePolicyIsKnown) {
    CERT_CHAIN_POLICY_STATUS status{};
    // The policy is a number carried in a pointer and not a string to read. The chain is null as
    // well, so the refusal must come without using it.
    EXPECT_FALSE(
        CertVerifyCertificateChainPolicy(reinterpret_cast<LPCSTR>(4), nullptr, nullptr, &status));
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    EXPECT_FALSE(
        CertGetCertificateChain(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, &chain));
    EXPECT_EQ(chain, nullptr);
}

} // namespace
