#include "gateway/sealwright/keys.h"

#include "gateway/sealwright/log.h"
#include "platform/crypt.h"
#include "platform/win32/lasterror.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <xmlsec/keys.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>

#include <memory>
#include <vector>

namespace sealwright {

namespace {

struct X509Free {
    void operator()(X509* x509) const { X509_free(x509); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr Decode(PCCERT_CONTEXT context) {
    const unsigned char* der = context->pbCertEncoded;
    return X509Ptr(d2i_X509(nullptr, &der, context->cbCertEncoded));
}

// The certificates of a system store.
std::vector<X509Ptr> StoreCertificates(const char* name) {
    std::vector<X509Ptr> result;
    HCERTSTORE store = CertOpenSystemStoreA(0, name);
    PCCERT_CONTEXT context = nullptr;
    while (store && (context = CertEnumCertificatesInStore(store, context))) {
        if (X509Ptr x509 = Decode(context)) result.push_back(std::move(x509));
    }
    CertCloseStore(store, 0);
    return result;
}

std::string SimpleName(PCCERT_CONTEXT context, DWORD form) {
    char text[1024];
    CertNameToStrA(X509_ASN_ENCODING, &context->pCertInfo->Subject, form, text, sizeof text);
    return text;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The signer's certificate in "MY": one whose subject equals the text in its simple or
// X.500 form, else one whose subject contains it; among several, one with a private key
// that is valid now.
PCCERT_CONTEXT FindSigner(HCERTSTORE store, const std::string& subject) {
    PCCERT_CONTEXT best = nullptr;
    int bestScore = -1;
    PCCERT_CONTEXT context = nullptr;
    while ((context = CertFindCertificateInStore(
                store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_A, subject.c_str(), context))) {
        int score = 0;
        for (DWORD form : {DWORD(CERT_SIMPLE_NAME_STR), DWORD(CERT_X500_NAME_STR),
                           DWORD(CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG)}) {
            if (EqualIgnoringCase(SimpleName(context, form), subject)) score = 4;
        }
        if (CertVerifyTimeValidity(nullptr, context->pCertInfo) == 0) score += 2;
        HCRYPTPROV key = 0;
        if (CryptAcquireCertificatePrivateKey(context, CRYPT_ACQUIRE_SILENT_FLAG, nullptr, &key,
                                              nullptr, nullptr) ||
            GetLastError() != static_cast<DWORD>(CRYPT_E_NO_KEY_PROPERTY))
            score += 1;
        if (key) CryptReleaseContext(key, 0);
        if (score > bestScore) {
            CertFreeCertificateContext(best);
            best = CertDuplicateCertificateContext(context);
            bestScore = score;
        }
    }
    return best;
}

// The chain from the certificate to a trust anchor, without the certificate and the
// anchor; false when there is none.
bool BuildChain(X509* certificate, std::vector<X509Ptr>& intermediates) {
    std::vector<X509Ptr> anchors = StoreCertificates("ROOT");
    std::vector<X509Ptr> known = StoreCertificates("CA");
    X509_STORE* trusted = X509_STORE_new();
    for (auto& anchor : anchors)
        X509_STORE_add_cert(trusted, anchor.get());
    std::string bundle = PlatformSystemCaBundle();
    if (!bundle.empty()) X509_STORE_load_file(trusted, bundle.c_str());
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    for (auto& certificate : known)
        sk_X509_push(untrusted, certificate.get());
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    bool ok = context && X509_STORE_CTX_init(context, trusted, certificate, untrusted) == 1 &&
              X509_verify_cert(context) == 1;
    if (ok) {
        STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context);
        for (int i = 1; i + 1 < sk_X509_num(chain); ++i) {
            X509* link = sk_X509_value(chain, i);
            X509_up_ref(link);
            intermediates.emplace_back(link);
        }
    } else if (context) {
        LogLine(std::string("error: the signer's certificate does not chain to a trust anchor: ") +
                X509_verify_cert_error_string(X509_STORE_CTX_get_error(context)));
    }
    X509_STORE_CTX_free(context);
    sk_X509_free(untrusted);
    X509_STORE_free(trusted);
    return ok;
}

// An xmlsec key holding the private key, the certificate and its chain.
xmlSecKeyPtr MakeKey(EVP_PKEY* privateKey, X509* certificate,
                     const std::vector<X509Ptr>& intermediates, const std::string& name) {
    xmlSecKeyDataPtr value = xmlSecOpenSSLEvpKeyAdopt(privateKey);
    if (!value) {
        EVP_PKEY_free(privateKey);
        return nullptr;
    }
    xmlSecKeyPtr key = xmlSecKeyCreate();
    if (!key || xmlSecKeySetValue(key, value) < 0) {
        xmlSecKeyDataDestroy(value);
        xmlSecKeyDestroy(key);
        return nullptr;
    }
    xmlSecKeyDataPtr x509 = xmlSecKeyEnsureData(key, xmlSecOpenSSLKeyDataX509Id);
    bool ok = x509 != nullptr;
    // The key's own certificate first, so that it leads the certificates of X509Data.
    X509* adopted[] = {X509_dup(certificate), X509_dup(certificate)};
    ok = ok && adopted[0] && xmlSecOpenSSLKeyDataX509AdoptKeyCert(x509, adopted[0]) >= 0;
    ok = ok && adopted[1] && xmlSecOpenSSLKeyDataX509AdoptCert(x509, adopted[1]) >= 0;
    for (const auto& link : intermediates) {
        X509* copy = X509_dup(link.get());
        ok = ok && copy && xmlSecOpenSSLKeyDataX509AdoptCert(x509, copy) >= 0;
    }
    ok = ok && xmlSecKeySetName(key, BAD_CAST name.c_str()) >= 0;
    if (!ok) {
        xmlSecKeyDestroy(key);
        return nullptr;
    }
    return key;
}

} // namespace

xmlSecKeysMngrPtr CreateKeysManager() {
    xmlSecKeysMngrPtr manager = xmlSecKeysMngrCreate();
    if (!manager || xmlSecOpenSSLAppDefaultKeysMngrInit(manager) < 0) {
        LogLine("error: cannot create the keys manager");
        xmlSecKeysMngrDestroy(manager);
        return nullptr;
    }
    xmlSecKeyDataStorePtr store = xmlSecKeysMngrGetDataStore(manager, xmlSecOpenSSLX509StoreId);
    if (!store) {
        LogLine("error: the keys manager has no certificate store");
        xmlSecKeysMngrDestroy(manager);
        return nullptr;
    }
    for (auto& anchor : StoreCertificates("ROOT")) {
        if (xmlSecOpenSSLX509StoreAdoptCert(store, anchor.get(), xmlSecKeyDataTypeTrusted) >= 0)
            anchor.release();
    }
    for (auto& known : StoreCertificates("CA")) {
        if (xmlSecOpenSSLX509StoreAdoptCert(store, known.get(), xmlSecKeyDataTypeNone) >= 0)
            known.release();
    }
    std::string bundle = PlatformSystemCaBundle();
    if (!bundle.empty() && xmlSecOpenSSLX509StoreAddCertsFile(store, bundle.c_str()) < 0)
        LogLine("error: cannot read the system's CA bundle " + bundle);
    return manager;
}

bool AddSignerKey(xmlSecKeysMngrPtr manager, const std::string& subject) {
    HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
    PCCERT_CONTEXT signer = store ? FindSigner(store, subject) : nullptr;
    bool ok = false;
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
        EVP_PKEY* privateKey = PlatformCryptKeyEvp(key);
        EVP_PKEY_up_ref(privateKey);
        xmlSecKeyPtr made = MakeKey(privateKey, certificate.get(), intermediates, subject);
        ok = made && xmlSecOpenSSLAppDefaultKeysMngrAdoptKey(manager, made) >= 0;
        if (!ok) {
            if (made) xmlSecKeyDestroy(made);
            LogLine("error: the key of \"" + subject + "\" cannot be prepared");
        }
    }
    if (key) CryptReleaseContext(key, 0);
    CertFreeCertificateContext(signer);
    CertCloseStore(store, 0);
    return ok;
}

} // namespace sealwright
