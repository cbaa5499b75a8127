// Internals shared by the sources of the CryptoAPI subset: the objects behind store
// handles, certificate contexts and key handles, and the PKCS#12 reader. Not for use
// outside platform/crypt.
#pragma once

#include "platform/crypt/types.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace platform_crypt {

struct Store;

// Where a certificate's private key comes from: the PKCS#12 file and the key's local
// id in it (empty when the file carries no ids). The key is kept here once decrypted.
struct KeySource {
    std::string path;
    std::vector<unsigned char> localKeyId;
    EVP_PKEY* key = nullptr;
    ~KeySource();
};

// The object behind a PCCERT_CONTEXT; the public context is its first member so that
// the two convert into each other.
struct CertContext {
    CERT_CONTEXT context{};
    CERT_INFO info{};
    std::atomic<int> references{0};
    Store* store = nullptr;
    X509* x509 = nullptr;
    std::vector<BYTE> encoded, serial, issuer, subject, publicKey, parameters;
    std::string signatureOid, keyOid;
    std::vector<CERT_EXTENSION> extensions;
    std::vector<std::string> extensionOids;
    std::vector<std::vector<BYTE>> extensionValues;
    std::shared_ptr<KeySource> keySource;
    ~CertContext();
};

// The object behind an HCERTSTORE: a snapshot of one store folder. It lives while it is
// open or any of its certificates is held.
struct Store {
    std::string name;
    std::atomic<int> references{1};
    std::vector<std::unique_ptr<CertContext>> certificates;
};

// Makes a context from a certificate (the context takes its own reference); null when
// the certificate cannot be encoded.
std::unique_ptr<CertContext> MakeCertContext(X509* x509);

CertContext* FromContext(PCCERT_CONTEXT context);

// Fills the context's extension list from its certificate.
void DecodeExtensions(CertContext& context);

// Whether the certificate matches a CERT_FIND_ENHKEY_USAGE search (platform/crypt/certificate.h).
bool MatchesEnhancedKeyUsage(const CertContext& context, DWORD flags, const void* parameter);

// Frees an OpenSSL list of certificates, not the certificates.
struct X509ListDeleter {
    void operator()(STACK_OF(X509) * list) const { sk_X509_free(list); }
};

// A store of the layer's own holding the given certificates (a message's certificates,
// a chain's elements), not backed by a folder. Contexts taken from it keep it alive;
// it is released with ReleaseStore once the caller holds what it needs.
Store* MakeMemoryStore(const std::vector<X509*>& certificates);

// A context of a memory store that holds only this certificate, with one reference for
// the caller (CertFreeCertificateContext releases the store with it). Null when the
// certificate cannot be encoded.
PCCERT_CONTEXT MakeLoneContext(X509* certificate);

// The layer's own OpenSSL library context: the default provider and the legacy provider
// (for the old algorithms that stored messages still name), apart from any other
// OpenSSL user of the process. Null when the providers cannot be loaded.
struct ossl_lib_ctx_st* CryptLibraryContext();

// Why DER bytes that should hold one SEQUENCE (a certificate, a message) do not decode,
// as CryptoAPI's ASN.1 errors (CRYPT_E_ASN1_EOD, _BADTAG, _CORRUPT).
DWORD Asn1DecodeError(const BYTE* bytes, DWORD size);

// Provider contexts of CryptAcquireContext (platform/crypt/hash.h).
bool IsProvider(HCRYPTPROV handle);
bool ReleaseProvider(HCRYPTPROV handle);
void AddStoreReference(Store* store);
void ReleaseStore(Store* store);

// What a PKCS#12 file holds, as far as the password given (or none) opens it.
struct Pkcs12Contents {
    struct Certificate {
        X509* x509 = nullptr;
        std::vector<unsigned char> localKeyId;
    };
    struct Key {
        std::vector<unsigned char> localKeyId;
        EVP_PKEY* key = nullptr; // null until decrypted
    };
    std::vector<Certificate> certificates;
    std::vector<Key> keys;
    bool encryptedCertificates = false; // certificates still locked behind the password
    Pkcs12Contents() = default;
    Pkcs12Contents(const Pkcs12Contents&) = delete;
    Pkcs12Contents& operator=(const Pkcs12Contents&) = delete;
    ~Pkcs12Contents();
};

enum class Pkcs12Result { Ok, Cancelled, BadPassword, BadFormat };

// Reads what is readable without a password: certificates in plain bags and the ids
// of the key bags.
Pkcs12Result ReadPkcs12Open(const std::vector<unsigned char>& der, Pkcs12Contents& out);

// Opens the whole file: tries the empty password, then asks the password hook up to
// three times (unless silent). The password is wiped after each try.
Pkcs12Result ReadPkcs12Decrypted(const std::string& path, const std::vector<unsigned char>& der,
                                 bool silent, Pkcs12Contents& out);

// Asks the password hook; false when it declines. The text is UTF-8.
bool AskPassword(const std::string& path, DWORD attempt, std::string& password);

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes);

// Text conversions between the layer's wide texts and UTF-8.
std::string Utf8(LPCWSTR text);
std::u16string Utf16(const std::string& text);

// Copies text into a caller's buffer the CryptoAPI way: returns the characters needed
// including the terminating zero; writes at most size of them, always terminated.
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size);
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size);

// A point in time as a FILETIME.
FILETIME FileTimeFromUnix(int64_t seconds);
FILETIME FileTimeNow();

} // namespace platform_crypt
