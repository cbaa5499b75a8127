/*
 * Turns a subject text into an xmlsec key ready for signing. The best matching certificate in "MY"
 * is chosen by score, checked for its dates and its chain, and only then is its private key
 * acquired and packed together with the certificates. Each step runs only if the one before
 * succeeded, and all platform handles are released on one common path at the end. The finished key
 * holds its own references and copies, so it outlives those handles.
 */
#include "gateway/sealwright/keys.h"

#include "gateway/sealwright/dsig.h"
#include "gateway/sealwright/log.h"
#include "platform/crypt.h"
#include "platform/win32/lasterror.h"

#include <openssl/x509.h>
#include <xmlsec/keys.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>

#include <memory>
#include <vector>

namespace sealwright {

namespace {

// Lets unique_ptr release certificates, so early returns need no cleanup of their own.
struct X509Free {
    void operator()(X509* x509) const { X509_free(x509); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr Decode(PCCERT_CONTEXT context) {
    // d2i_X509 advances the pointer it is given, so it gets a local copy and the context stays
    // unchanged. The result is null when the bytes do not parse.
    const unsigned char* der = context->pbCertEncoded;
    return X509Ptr(d2i_X509(nullptr, &der, context->cbCertEncoded));
}

std::string SimpleName(PCCERT_CONTEXT context, DWORD form) {
    char text[1024];
    CertNameToStrA(X509_ASN_ENCODING, &context->pCertInfo->Subject, form, text, sizeof text);
    return text;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first, so a name that merely begins with the other is not equal.
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The signer's certificate in "MY": one whose subject equals the text in its simple or
// X.500 form, else one whose subject contains it; among several, one with a private key
// that is valid now.
PCCERT_CONTEXT FindSigner(HCERTSTORE store, const std::string& subject) {
    // The score ranks the name above the dates and the dates above the key: 4 for an equal name, 2
    // for being valid now, 1 for a private key. An expired exact match without a key (4) therefore
    // beats a current partial match with one (2 + 1 = 3).
    PCCERT_CONTEXT best = nullptr;
    int bestScore = -1;
    PCCERT_CONTEXT context = nullptr;
    // Each call frees the context passed in as the previous one, so a candidate worth keeping has
    // to be duplicated. When the loop ends, no context of the search is left to free.
    while ((context = CertFindCertificateInStore(
                store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_A, subject.c_str(), context))) {
        int score = 0;
        for (DWORD form : {DWORD(CERT_SIMPLE_NAME_STR), DWORD(CERT_X500_NAME_STR),
                           DWORD(CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG)}) {
            if (EqualIgnoringCase(SimpleName(context, form), subject)) score = 4;
        }
        if (CertVerifyTimeValidity(nullptr, context->pCertInfo) == 0) score += 2;
        HCRYPTPROV key = 0;
        // Asked silently, so that ranking candidates never prompts the user. A failure other than
        // "no key property" still counts as having a key, for instance one that cannot be opened
        // without a prompt.
        if (CryptAcquireCertificatePrivateKey(context, CRYPT_ACQUIRE_SILENT_FLAG, nullptr, &key,
                                              nullptr, nullptr) ||
            GetLastError() != static_cast<DWORD>(CRYPT_E_NO_KEY_PROPERTY))
            score += 1;
        if (key) CryptReleaseContext(key, 0);
        // Strictly greater, so among equal scores the first one found stays.
        if (score > bestScore) {
            CertFreeCertificateContext(best);
            best = CertDuplicateCertificateContext(context);
            bestScore = score;
        }
    }
    return best;
}

// The chain from the certificate to a trust anchor, without the certificate and the
// anchor; false (logged) when there is none.
bool BuildChain(X509* certificate, std::vector<X509Ptr>& intermediates) {
    std::vector<X509*> chain;
    std::string reason;
    if (!PlatformVerifyCertificateChain(certificate, nullptr, &chain, &reason)) {
        LogLine("error: the signer's certificate does not chain to a trust anchor: " + reason);
        return false;
    }
    // Each link passes into a smart pointer here and is freed with the vector.
    for (X509* link : chain)
        intermediates.emplace_back(link);
    return true;
}

// An xmlsec key holding the private key, the certificate and its chain.
xmlSecKeyPtr MakeKey(EVP_PKEY* privateKey, X509* certificate,
                     const std::vector<X509Ptr>& intermediates, const std::string& name) {
    xmlSecKeyPtr key = KeyFromEvp(privateKey);
    if (!key) return nullptr;
    xmlSecKeyDataPtr x509 = xmlSecKeyEnsureData(key, xmlSecOpenSSLKeyDataX509Id);
    bool ok = x509 != nullptr;
    // The key's own certificate first, so that it leads the certificates of X509Data.
    auto adopt = [&](X509* copy, bool keyCertificate) {
        // After a first failure nothing more is adopted: result stays -1, the copy is freed and ok
        // stays false through the remaining calls.
        int result = -1;
        if (ok && copy)
            result = keyCertificate ? xmlSecOpenSSLKeyDataX509AdoptKeyCert(x509, copy)
                                    : xmlSecOpenSSLKeyDataX509AdoptCert(x509, copy);
        if (result < 0) X509_free(copy); // not adopted: still ours
        ok = result >= 0;
    };
    // The certificate goes in twice, as the key's own and as a member of the list. Each adopting
    // call takes ownership, hence a separate copy for each.
    adopt(X509_dup(certificate), true);
    adopt(X509_dup(certificate), false);
    for (const auto& link : intermediates)
        adopt(X509_dup(link.get()), false);
    ok = ok && xmlSecKeySetName(key, BAD_CAST name.c_str()) >= 0;
    // Destroying the key also releases the X509 data and the certificates already adopted.
    if (!ok) {
        xmlSecKeyDestroy(key);
        return nullptr;
    }
    return key;
}

} // namespace

xmlSecKeyPtr SignerKey(const std::string& subject) {
    HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
    PCCERT_CONTEXT signer = store ? FindSigner(store, subject) : nullptr;
    xmlSecKeyPtr made = nullptr;
    HCRYPTPROV key = 0;
    X509Ptr certificate;
    std::vector<X509Ptr> intermediates;
    if (!signer) {
        LogLine("error: no certificate for the signer \"" + subject + "\"");
    } else if (CertVerifyTimeValidity(nullptr, signer->pCertInfo) != 0) {
        LogLine("error: the certificate of \"" + subject + "\" is not valid at this time");
    } else if (!(certificate = Decode(signer)) || !BuildChain(certificate.get(), intermediates)) {
        // BuildChain logs why.
    } else if (!CryptAcquireCertificatePrivateKey(signer, 0, nullptr, &key, nullptr, nullptr)) {
        LogLine("error: the private key of \"" + subject + "\" cannot be used (error " +
                std::to_string(GetLastError()) + ")");
    } else {
        made = MakeKey(PlatformCryptKeyEvp(key), certificate.get(), intermediates, subject);
        if (!made) LogLine("error: the key of \"" + subject + "\" cannot be prepared");
    }
    // The handle can be released even on success, because KeyFromEvp took a reference of its own
    // to the key.
    if (key) CryptReleaseContext(key, 0);
    CertFreeCertificateContext(signer);
    CertCloseStore(store, 0);
    return made;
}

} // namespace sealwright
