// What the certificate stores refuse: PKCS#12 files that ask for endless key derivation,
// and trust from anywhere but the "ROOT" store and the configured CA bundle.
#include "platform/crypt.h"
#include "platform/crypt/tests/testpki.h"
#include "platform/win32/lasterror.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Which iteration count of the file is raised to 2^31-1.
enum class Raised { Nothing, Mac, KeyPbes1, KeyPbes2, Certificates };

// Builds the algorithm parameters that replace the ordinary ones. KeyPbes1 gets PBES1 with triple
// DES, and the other values that reach this function get PBES2 with AES-256, in line with the
// ciphers MakePkcs12 picks. The null salt of length 8 makes OpenSSL generate eight random bytes.
// The caller frees the result.
X509_ALGOR* RaisedAlgorithm(Raised raised) {
    const int endless = 0x7fffffff;
    return raised == Raised::KeyPbes1
               ? PKCS5_pbe_set(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, endless, nullptr, 8)
               : PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), endless, nullptr, 8, nullptr,
                                   NID_hmacWithSHA256);
}

// The signer's key and certificate in a PKCS#12 file made with ordinary counts, then one
// count raised in place (only parameters change: raising costs nothing, opening would).
std::vector<unsigned char> MakePkcs12(Raised raised) {
    const auto& pki = testpki::Get();
    BIO* keyFile = BIO_new_file(pki.File("signer.key").c_str(), "r");
    BIO* certFile = BIO_new_file(pki.File("signer.pem").c_str(), "r");
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyFile, nullptr, nullptr, nullptr);
    X509* cert = PEM_read_bio_X509(certFile, nullptr, nullptr, nullptr);
    BIO_free(keyFile);
    BIO_free(certFile);
    // The key is encrypted with the same cipher that the replacement parameters will name, so in
    // those cases the file changes in its count and salt but not in its kind of encryption.
    int keyNid =
        raised == Raised::KeyPbes2 ? NID_aes_256_cbc : NID_pbe_WithSHA1And3_Key_TripleDES_CBC;
    // With -1 the certificate is stored unencrypted, so in the cases other than Certificates it is
    // the key or the MAC that carries the raised count.
    int certNid = raised == Raised::Certificates ? NID_aes_256_cbc : -1;
    // The counts are 2048 for encryption and 2 for the MAC. The MAC count must be above 1, because
    // 1 is the format's default and is left out of the structure, and then there would be no
    // integer to raise below.
    PKCS12* p12 = PKCS12_create(testpki::kPassword, "signer", key, cert, nullptr, keyNid, certNid,
                                2048, 2, 0);
    EVP_PKEY_free(key);
    X509_free(cert);
    if (!p12) throw std::runtime_error("PKCS12_create failed");

    if (raised == Raised::Mac) {
        const ASN1_INTEGER* iterations = nullptr;
        // The pointer leads into p12 itself, so writing through it changes the count in place, and
        // there is nothing to free. The MAC value stays as it was computed with 2 rounds.
        PKCS12_get0_mac(nullptr, nullptr, nullptr, &iterations, p12);
        ASN1_INTEGER_set(const_cast<ASN1_INTEGER*>(iterations), 0x7fffffff);
    } else if (raised != Raised::Nothing) {
        X509_ALGOR* algorithm = RaisedAlgorithm(raised);
        // This gives decoded copies. Changes to them reach p12 only when PKCS12_pack_authsafes
        // stores them back.
        STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
        for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
            PKCS7* safe = sk_PKCS7_value(safes, i);
            // The algorithm of an encrypted safe stands outside the encrypted data, so it can be
            // replaced without decrypting. Such a safe stays in its slot and is not unpacked.
            if (OBJ_obj2nid(safe->type) == NID_pkcs7_encrypted) {
                if (raised == Raised::Certificates)
                    X509_ALGOR_copy(safe->d.encrypted->enc_data->algorithm, algorithm);
                continue;
            }
            STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(safe);
            for (int j = 0; j < sk_PKCS12_SAFEBAG_num(bags); ++j) {
                PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, j);
                if (PKCS12_SAFEBAG_get_nid(bag) != NID_pkcs8ShroudedKeyBag) continue;
                X509_ALGOR* old = nullptr;
                // Gives the algorithm inside the bag and not a copy, so X509_ALGOR_copy edits the
                // bag directly. The encrypted key next to it is left alone.
                X509_SIG_getm(const_cast<X509_SIG*>(PKCS12_SAFEBAG_get0_pkcs8(bag)), &old, nullptr);
                if (raised != Raised::Certificates) X509_ALGOR_copy(old, algorithm);
            }
            // The edited bags are encoded into a new safe that takes over this slot. After that
            // neither the old safe nor the bags are referenced, so both are freed.
            sk_PKCS7_set(safes, i, PKCS12_pack_p7data(bags));
            PKCS7_free(safe);
            sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
        }
        PKCS12_pack_authsafes(p12, safes);
        sk_PKCS7_pop_free(safes, PKCS7_free);
        X509_ALGOR_free(algorithm);
        // The MAC covers the packed safes and has to be made again after the change. Otherwise the
        // file would be refused for a wrong MAC and the raised count would go untested.
        PKCS12_set_mac(p12, testpki::kPassword, -1, nullptr, 0, 2, nullptr);
    }
    // With a null pointer i2d_PKCS12 allocates the buffer itself, which is why it is released with
    // OPENSSL_free after copying.
    unsigned char* der = nullptr;
    int length = i2d_PKCS12(p12, &der);
    PKCS12_free(p12);
    std::vector<unsigned char> bytes(der, der + length);
    OPENSSL_free(der);
    return bytes;
}

// Opens "MY" and acquires the key of its first certificate: ERROR_SUCCESS, or the
// last error (CRYPT_E_NOT_FOUND when the store shows no certificate).
DWORD OpenAndAcquire() {
    HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
    // Only the first certificate is tried, so the result describes a given file only if "MY" holds
    // no other.
    PCCERT_CONTEXT certificate = CertEnumCertificatesInStore(store, nullptr);
    DWORD result = static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    HCRYPTPROV key = 0;
    // The error is read before the cleanup calls below, which could replace it.
    if (certificate)
        result = CryptAcquireCertificatePrivateKey(certificate, 0, nullptr, &key, nullptr, nullptr)
                     ? ERROR_SUCCESS
                     : GetLastError();
    if (key) CryptReleaseContext(key, 0);
    CertFreeCertificateContext(certificate);
    CertCloseStore(store, 0);
    return result;
}

struct IterationCase {
    const char* name;
    Raised raised;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// raw bytes of the case.
void PrintTo(const IterationCase& c, std::ostream* out) {
    *out << c.name;
}

class Pkcs12Iterations : public ::testing::TestWithParam<IterationCase> {};

TEST_P(Pkcs12Iterations, EndlessCountsAreRefusedQuickly) {
    // The ordinary case succeeds with this same hook, so the refusals in the other cases are not
    // caused by the password.
    testpki::PasswordHook hook(testpki::GivePassword);
    fs::path folder = fs::path(PlatformCertStoreRoot()) / "MY";
    fs::create_directories(folder);
    std::vector<unsigned char> bytes = MakePkcs12(GetParam().raised);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the store is opened.
    std::ofstream(folder / "file.p12", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    auto start = std::chrono::steady_clock::now();
    DWORD result = OpenAndAcquire();
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (GetParam().raised == Raised::Nothing)
        EXPECT_EQ(result, static_cast<DWORD>(ERROR_SUCCESS));
    else
        EXPECT_NE(result, static_cast<DWORD>(ERROR_SUCCESS));
    // A raised file would fail to open even after the full derivation, since its salt or MAC no
    // longer fits. The elapsed time is what shows that the count was refused beforehand.
    EXPECT_LT(seconds, 10.0); // far below what the raised counts would take
}

INSTANTIATE_TEST_SUITE_P(Cases, Pkcs12Iterations,
                         ::testing::Values(IterationCase{"Ordinary", Raised::Nothing},
                                           IterationCase{"Mac", Raised::Mac},
                                           IterationCase{"KeyPbes1", Raised::KeyPbes1},
                                           IterationCase{"KeyPbes2", Raised::KeyPbes2},
                                           IterationCase{"Certificates", Raised::Certificates}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pkcs12Iterations, TheLimitIsASetting) {
    testpki::PasswordHook hook(testpki::GivePassword);
    testpki::Install("MY", "signer.p12"); // written by openssl with 2048 rounds
    // The limit is inclusive: 2048 rounds fail against 1000 and pass against 2048. It also has to
    // be read again on later opens, as both happen in one process.
    setenv(PLATFORM_ENV_PKCS12_MAX_ITERATIONS, "1000", 1);
    EXPECT_NE(OpenAndAcquire(), static_cast<DWORD>(ERROR_SUCCESS));
    setenv(PLATFORM_ENV_PKCS12_MAX_ITERATIONS, "2048", 1);
    EXPECT_EQ(OpenAndAcquire(), static_cast<DWORD>(ERROR_SUCCESS));
    unsetenv(PLATFORM_ENV_PKCS12_MAX_ITERATIONS);
}

X509* ReadPem(const std::string& name) {
    BIO* in = BIO_new_file(testpki::Get().File(name).c_str(), "r");
    X509* x509 = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    return x509;
}

TEST(CertTrust, AnchorsAreTheRootStoreAndTheBundleOnly) {
    testpki::Install("CA", "inter.pem");
    X509* signer = ReadPem("signer.pem");
    X509* stranger = ReadPem("stranger.pem");
    X509* expired = ReadPem("expired.pem");
    ASSERT_TRUE(signer && stranger && expired);
    // OpenSSL's own locations name the roots: they must not count.
    testpki::ScopedEnv file("SSL_CERT_FILE", testpki::Get().File("chain.pem").string());
    // Both variables stay set until the test ends, so the refusals below hold with OpenSSL's own
    // roots in reach.
    testpki::ScopedEnv dir("SSL_CERT_DIR", testpki::Get().folder.string());
    std::string reason;
    {
        testpki::ScopedEnv bundle(PLATFORM_ENV_CA_BUNDLE, "");
        EXPECT_FALSE(PlatformVerifyCertificateChain(signer, nullptr, nullptr, &reason));
        EXPECT_FALSE(reason.empty());
    }
    {
        testpki::ScopedEnv bundle(PLATFORM_ENV_CA_BUNDLE, testpki::Get().File("root.pem").string());
        // Receives what lies between the certificate and its anchor: one entry here, the
        // intermediate, without the signer or the root. The entries belong to the caller, hence
        // the X509_free below.
        std::vector<X509*> chain;
        EXPECT_TRUE(PlatformVerifyCertificateChain(signer, nullptr, &chain, nullptr));
        ASSERT_EQ(chain.size(), 1u);
        char name[128] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(chain[0]), NID_commonName, name,
                                  sizeof name);
        EXPECT_STREQ(name, "Test Intermediate CA");
        X509_free(chain[0]);
        EXPECT_FALSE(PlatformVerifyCertificateChain(stranger, nullptr, nullptr, nullptr));
    }
    {
        // The bundle is emptied so that only the root installed next can explain the success.
        testpki::ScopedEnv bundle(PLATFORM_ENV_CA_BUNDLE, "");
        testpki::Install("ROOT", "root.pem");
        EXPECT_TRUE(PlatformVerifyCertificateChain(signer, nullptr, nullptr, nullptr));
        EXPECT_FALSE(PlatformVerifyCertificateChain(expired, nullptr, nullptr, &reason));
        EXPECT_NE(reason.find("expired"), std::string::npos) << reason;
        // Intermediates the caller offers serve as well as the "CA" store's.
        fs::remove(fs::path(PlatformCertStoreRoot()) / "CA" / "inter.pem");
        // The "CA" store must be read afresh: the file removed just now no longer helps, and
        // without the intermediate the signer cannot be linked to the root.
        EXPECT_FALSE(PlatformVerifyCertificateChain(signer, nullptr, nullptr, nullptr));
        STACK_OF(X509)* offered = sk_X509_new_null();
        X509* inter = ReadPem("inter.pem");
        // Pushing takes no reference of its own, and sk_X509_free releases only the stack, so the
        // certificate is freed separately.
        sk_X509_push(offered, inter);
        EXPECT_TRUE(PlatformVerifyCertificateChain(signer, offered, nullptr, nullptr));
        sk_X509_free(offered);
        X509_free(inter);
    }
    EXPECT_FALSE(PlatformVerifyCertificateChain(nullptr, nullptr, nullptr, nullptr));
    X509_free(signer);
    X509_free(stranger);
    X509_free(expired);
}

} // namespace
