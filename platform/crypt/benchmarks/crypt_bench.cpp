// Signing and checking 1 MB messages through CryptSignMessage and
// CryptVerifyMessageSignature (size query, then the call itself, as callers do), next to
// OpenSSL's CMS calls doing the same work directly.
#include "platform/crypt.h"
#include "platform/win32/paths.h"

#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Megabyte buffers stay in the heap instead of fresh mappings, so that page faults (whose
// cost swings widely on a loaded machine) do not decide the comparison. Both sides get
// the same heap.
const bool kHeapKept = [] {
    // Runs while the namespace constants are initialized, ahead of main and so ahead of any
    // measurement. The value is 256 MB, far above the 1 MB messages handled here.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // Asks for 64 MB extra each time the heap grows, so that growth is rare during a run.
    mallopt(M_TOP_PAD, 64 << 20);
    return true;
}();

// A signer made once: an RSA-2048 key and a self-issued certificate, kept as a PKCS#12
// file without a password in the store "MY" of a temporary store root.
struct Signer {
    // The three handles stay valid for the whole process and are not freed, since the only Signer
    // is the static one in TheSigner.
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    PCCERT_CONTEXT context = nullptr;
    std::vector<BYTE> content = std::vector<BYTE>(1 << 20);

    // The order matters: the store root is set before the store is opened, and the PKCS#12 file is
    // written and closed before the search for it.
    Signer() {
        fs::path root = fs::temp_directory_path() / ("crypt-bench-" + std::to_string(getpid()));
        fs::create_directories(root / "MY");
        setenv(PLATFORM_ENV_CERTSTORE_ROOT, root.c_str(), 1);
        key = EVP_RSA_gen(2048);
        certificate = X509_new();
        // The field counts from zero, so 2 means an X.509 version 3 certificate.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 7);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        // 86400 seconds, so the certificate is valid for one day from the start of the run.
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Bench Signer"), -1, -1,
                                   0);
        // Copies the subject name, so the entry must have been added by now. Signing comes last
        // because the signature covers all the fields set before it.
        X509_set_issuer_name(certificate, name);
        X509_set_pubkey(certificate, key);
        X509_sign(certificate, key, EVP_sha256());
        PKCS12* p12 = PKCS12_create("", "bench", key, certificate, nullptr, 0, 0, 0, 0, 0);
        FILE* out = std::fopen((root / "MY" / "bench.p12").c_str(), "wb");
        i2d_PKCS12_fp(out, p12);
        std::fclose(out);
        PKCS12_free(p12);
        HCERTSTORE store = CertOpenSystemStoreW(0, u"MY");
        context = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W,
                                             u"Bench Signer", nullptr);
        CertCloseStore(store, 0);
        // The text has 11 characters, so i % 11 repeats it without its closing null: byte 10 is a
        // space and byte 11 is 'f' again.
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<BYTE>("form data, "[i % 11]);
        // The files are gone before the first signature is made, so the measured calls cannot read
        // them again.
        fs::remove_all(root);
    }
};

// Built on first use. The benchmarks call it before their timed loops, which keeps key generation
// out of the results.
Signer& TheSigner() {
    static Signer signer;
    return signer;
}

std::vector<BYTE> LayerSign(Signer& s) {
    CRYPT_SIGN_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    para.pSigningCert = s.context;
    para.HashAlgorithm.pszObjId = const_cast<LPSTR>(szOID_NIST_sha256);
    // Puts the signer's certificate into the message.
    para.cMsgCert = 1;
    para.rgpMsgCert = &s.context;
    const BYTE* parts[] = {s.content.data()};
    DWORD sizes[] = {static_cast<DWORD>(s.content.size())};
    DWORD size = 0;
    // With no buffer the call only reports the size needed. A failure here shows up in the second
    // call, which aborts.
    CryptSignMessage(&para, FALSE, 1, parts, sizes, nullptr, &size);
    std::vector<BYTE> message(size);
    if (!CryptSignMessage(&para, FALSE, 1, parts, sizes, message.data(), &size)) std::abort();
    // The second call writes back the size actually used, which may be below the first answer.
    message.resize(size);
    return message;
}

std::vector<BYTE> OpensslSign(Signer& s) {
    BIO* in = BIO_new_mem_buf(s.content.data(), static_cast<int>(s.content.size()));
    // CMS_PARTIAL leaves the structure open so that a signer can be added with its own digest and
    // flags; CMS_final then reads the content and signs.
    CMS_ContentInfo* cms =
        CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP);
    CMS_add1_signer(cms, s.certificate, s.key, EVP_sha256(), CMS_NOATTR | CMS_NOSMIMECAP);
    CMS_final(cms, in, nullptr, CMS_BINARY);
    // Encoding to null returns the length alone. The second encoding moves out forward, hence a
    // pointer separate from the vector.
    std::vector<BYTE> message(static_cast<size_t>(i2d_CMS_ContentInfo(cms, nullptr)));
    unsigned char* out = message.data();
    i2d_CMS_ContentInfo(cms, &out);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    return message;
}

void SignLayer(benchmark::State& state) {
    Signer& s = TheSigner();
    for (auto _ : state)
        benchmark::DoNotOptimize(LayerSign(s));
}
BENCHMARK(SignLayer)->Unit(benchmark::kMillisecond);

void SignOpenssl(benchmark::State& state) {
    Signer& s = TheSigner();
    for (auto _ : state)
        benchmark::DoNotOptimize(OpensslSign(s));
}
BENCHMARK(SignOpenssl)->Unit(benchmark::kMillisecond);

// The message is signed once outside the loop. Each round then times both the size query and the
// full check, and frees the signer context it was given.
void VerifyLayer(benchmark::State& state) {
    std::vector<BYTE> message = LayerSign(TheSigner());
    CRYPT_VERIFY_MESSAGE_PARA para{sizeof para, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, nullptr,
                                   nullptr};
    for (auto _ : state) {
        DWORD size = 0;
        CryptVerifyMessageSignature(&para, 0, message.data(), static_cast<DWORD>(message.size()),
                                    nullptr, &size, nullptr);
        std::vector<BYTE> content(size);
        PCCERT_CONTEXT signer = nullptr;
        if (!CryptVerifyMessageSignature(&para, 0, message.data(),
                                         static_cast<DWORD>(message.size()), content.data(), &size,
                                         &signer))
            std::abort();
        CertFreeCertificateContext(signer);
        benchmark::DoNotOptimize(content);
    }
}
BENCHMARK(VerifyLayer)->Unit(benchmark::kMillisecond);

void VerifyOpenssl(benchmark::State& state) {
    std::vector<BYTE> message = OpensslSign(TheSigner());
    for (auto _ : state) {
        // Set anew in each round, because d2i_CMS_ContentInfo moves it past the bytes it has read.
        const unsigned char* in = message.data();
        CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &in, static_cast<long>(message.size()));
        BIO* out = BIO_new(BIO_s_mem());
        // The signature is checked but no chain is built for the signer's certificate, which is
        // self-issued and has no trust anchor here.
        if (CMS_verify(cms, nullptr, nullptr, nullptr, out,
                       CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1)
            std::abort();
        // The list is new but its certificates still belong to cms, so only the list is freed.
        STACK_OF(X509)* signers = CMS_get0_signers(cms);
        sk_X509_free(signers);
        BUF_MEM* content = nullptr;
        // The buffer belongs to the BIO, so the content is copied out before BIO_free.
        BIO_get_mem_ptr(out, &content);
        std::vector<BYTE> copy(content->data, content->data + content->length);
        benchmark::DoNotOptimize(copy);
        BIO_free(out);
        CMS_ContentInfo_free(cms);
    }
}
BENCHMARK(VerifyOpenssl)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
