// Helpers of the message and certificate tests: files in and out, the openssl command,
// and certificates of the test PKI as DER bytes and contexts.
#pragma once

#include "platform/crypt.h"
#include "platform/crypt/tests/testpki.h"
#include "platform/testing/command.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testfiles {

using Bytes = std::vector<BYTE>;

inline Bytes Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Runs a command line of the test's own making.
inline int Shell(const std::string& command, std::string* output = nullptr) {
    return testing_support::RunCommand(command, output);
}

// A PEM certificate of the test PKI as DER.
inline Bytes CertificateDer(const std::string& pemFile) {
    Bytes pem = Read(testpki::Get().File(pemFile));
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    unsigned char* out = nullptr;
    int length = x509 ? i2d_X509(x509, &out) : 0;
    Bytes der(out, out + (length > 0 ? length : 0));
    OPENSSL_free(out);
    X509_free(x509);
    return der;
}

// The context of a PKI certificate, freed with the object.
class Certificate {
public:
    explicit Certificate(const std::string& pemFile) {
        Bytes der = CertificateDer(pemFile);
        context_ = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(),
                                                static_cast<DWORD>(der.size()));
    }
    explicit Certificate(PCCERT_CONTEXT context) : context_(context) {}
    ~Certificate() { CertFreeCertificateContext(context_); }
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;
    PCCERT_CONTEXT get() const { return context_; }

private:
    PCCERT_CONTEXT context_ = nullptr;
};

// The first certificate of a system store whose subject holds the text.
inline PCCERT_CONTEXT FindInStore(const char16_t* store, const char16_t* subject) {
    HCERTSTORE handle = CertOpenSystemStoreW(0, store);
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(handle, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                   CERT_FIND_SUBJECT_STR_W, subject, nullptr);
    CertCloseStore(handle, 0);
    return found;
}

inline std::string Quote(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

} // namespace testfiles
