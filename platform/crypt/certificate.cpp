/*
 * Turns DER bytes into certificate contexts and reads their extensions and usages. A context is
 * made by decoding with OpenSSL, wrapping the certificate in a temporary in-memory store and
 * keeping a duplicate of the store's only entry. DecodeExtensions copies the extensions into the
 * context and points its public CERT_INFO at those copies, which is the form
 * CertGetIntendedKeyUsage reads back. The public functions report through the last error and set
 * it on success too, so that a FALSE without an error can be told from a failure.
 */
#include "platform/crypt/certificate.h"

#include "platform/crypt/internal.h"
#include "platform/crypt/store.h"
#include "platform/win32/lasterror.h"

#include <openssl/asn1.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>

namespace platform_crypt {

namespace {

// A 900-byte certificate in a 903-byte buffer is accepted; in a 904-byte buffer it fails as
// corrupt.
constexpr long kMaxTrailingBytes = 3;

// Gives the dotted number, never a name, because the last argument of OBJ_obj2txt is 1. That
// function returns the full length even when it had to cut the text, so a length of 128 or more
// yields an empty string instead of a shortened OID.
std::string ObjectText(const ASN1_OBJECT* object) {
    char text[128];
    int length = OBJ_obj2txt(text, sizeof text, object, 1);
    return length > 0 && length < static_cast<int>(sizeof text) ? std::string(text, length)
                                                                : std::string();
}

} // namespace

// Chooses the error for bytes that d2i_X509 has already refused, from the outermost header alone.
// 30 05 01 claims five bytes and has one, giving EOD; 04 01 00 is a complete octet string, giving
// BADTAG; 30 03 02 01 05 is a well-formed sequence with the wrong content, giving CORRUPT.
DWORD Asn1DecodeError(const BYTE* bytes, DWORD size) {
    if (!size) return static_cast<DWORD>(CRYPT_E_ASN1_EOD);
    const unsigned char* in = bytes;
    long length = 0;
    // Zero is not the sequence tag, so a header too broken to yield a tag ends as BADTAG.
    int tag = 0, objectClass = 0;
    int result = ASN1_get_object(&in, &length, &tag, &objectClass, static_cast<long>(size));
    if (result & 0x80) {
        // The header itself is bad, or it claims more bytes than there are.
        return static_cast<DWORD>(tag == V_ASN1_SEQUENCE ? CRYPT_E_ASN1_EOD : CRYPT_E_ASN1_BADTAG);
    }
    if (tag != V_ASN1_SEQUENCE || objectClass != V_ASN1_UNIVERSAL || !(result & V_ASN1_CONSTRUCTED))
        return static_cast<DWORD>(CRYPT_E_ASN1_BADTAG);
    return static_cast<DWORD>(CRYPT_E_ASN1_CORRUPT);
}

// Fills the context's own copies first and then the public array that points into them. The
// pointers stay good only while these vectors are left unchanged.
void DecodeExtensions(CertContext& c) {
    int count = X509_get_ext_count(c.x509);
    c.extensions.clear();
    c.extensionOids.assign(count, std::string());
    c.extensionValues.assign(count, std::vector<BYTE>());
    for (int i = 0; i < count; ++i) {
        X509_EXTENSION* extension = X509_get_ext(c.x509, i);
        c.extensionOids[i] = ObjectText(X509_EXTENSION_get_object(extension));
        const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
        const unsigned char* data = ASN1_STRING_get0_data(value);
        c.extensionValues[i].assign(data, data + ASN1_STRING_length(value));
    }
    // A second pass, because the addresses of strings and values may be taken only once all of
    // them are in place.
    for (int i = 0; i < count; ++i) {
        CERT_EXTENSION extension{};
        extension.pszObjId = c.extensionOids[i].data();
        extension.fCritical = X509_EXTENSION_get_critical(X509_get_ext(c.x509, i)) ? TRUE : FALSE;
        extension.Value = {static_cast<DWORD>(c.extensionValues[i].size()),
                           c.extensionValues[i].empty() ? nullptr : c.extensionValues[i].data()};
        c.extensions.push_back(extension);
    }
    c.info.cExtension = static_cast<DWORD>(c.extensions.size());
    // Set after the last push_back, which may have moved the array.
    c.info.rgExtension = c.extensions.empty() ? nullptr : c.extensions.data();
}

// Looks up each wanted OID in the certificate's list and stops at the first one missing. With two
// wanted and only the first listed, k = 0 is found, k = 1 is not, and the result is false. A null
// OID in the request counts as missing.
bool MatchesEnhancedKeyUsage(const CertContext& c, DWORD flags, const void* parameter) {
    auto* wanted = static_cast<const CERT_ENHKEY_USAGE*>(parameter);
    int critical = 0;
    auto* usages = static_cast<EXTENDED_KEY_USAGE*>(
        X509_get_ext_d2i(c.x509, NID_ext_key_usage, &critical, nullptr));
    if (!usages) return (flags & CERT_FIND_OPTIONAL_ENHKEY_USAGE_FLAG) != 0;
    bool all = true;
    for (DWORD k = 0; wanted && k < wanted->cUsageIdentifier && all; ++k) {
        const char* oid = wanted->rgpszUsageIdentifier[k];
        bool found = false;
        for (int i = 0; oid && i < sk_ASN1_OBJECT_num(usages) && !found; ++i)
            found = ObjectText(sk_ASN1_OBJECT_value(usages, i)) == oid;
        all = found;
    }
    sk_ASN1_OBJECT_pop_free(usages, ASN1_OBJECT_free);
    return all;
}

// Certificates for which no context can be made are left out, so the store may hold fewer than
// were passed. The caller gives the result back with ReleaseStore.
Store* MakeMemoryStore(const std::vector<X509*>& certificates) {
    auto* store = new Store;
    for (X509* x509 : certificates) {
        if (auto context = MakeCertContext(x509)) {
            context->store = store;
            context->context.hCertStore = store;
            store->certificates.push_back(std::move(context));
        }
    }
    return store;
}

PCCERT_CONTEXT MakeLoneContext(X509* certificate) {
    Store* store = MakeMemoryStore({certificate});
    // The duplicate is taken before the store is released, since the original context is an entry
    // of that store.
    PCCERT_CONTEXT context =
        store->certificates.empty()
            ? nullptr
            : CertDuplicateCertificateContext(&store->certificates[0]->context);
    ReleaseStore(store);
    return context;
}

} // namespace platform_crypt

using namespace platform_crypt;

PCCERT_CONTEXT CertCreateCertificateContext(DWORD dwCertEncodingType, const BYTE* pbCertEncoded,
                                            DWORD cbCertEncoded) {
    if (!(dwCertEncodingType & X509_ASN_ENCODING) || (!pbCertEncoded && cbCertEncoded)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const unsigned char* in = pbCertEncoded;
    X509* x509 = cbCertEncoded ? d2i_X509(nullptr, &in, static_cast<long>(cbCertEncoded)) : nullptr;
    // d2i_X509 has moved in to the end of the certificate, so the difference is what follows it.
    long rest = x509 ? static_cast<long>(cbCertEncoded) - (in - pbCertEncoded) : 0;
    if (!x509 || rest > kMaxTrailingBytes) {
        X509_free(x509);
        SetLastError(x509 ? static_cast<DWORD>(CRYPT_E_ASN1_CORRUPT)
                          : Asn1DecodeError(pbCertEncoded, cbCertEncoded));
        return nullptr;
    }
    PCCERT_CONTEXT context = MakeLoneContext(x509);
    // Gives up the reference from decoding, whether or not a context was made.
    X509_free(x509);
    SetLastError(context ? ERROR_SUCCESS : static_cast<DWORD>(CRYPT_E_ASN1_CORRUPT));
    return context;
}

// With cbKeyUsage 0 it only answers whether the extension is there. The first key-usage extension
// found decides the result.
BOOL CertGetIntendedKeyUsage(DWORD, PCERT_INFO pCertInfo, BYTE* pbKeyUsage, DWORD cbKeyUsage) {
    if (!pCertInfo || (cbKeyUsage && !pbKeyUsage)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (cbKeyUsage) std::memset(pbKeyUsage, 0, cbKeyUsage);
    for (DWORD i = 0; i < pCertInfo->cExtension; ++i) {
        const CERT_EXTENSION& extension = pCertInfo->rgExtension[i];
        if (std::strcmp(extension.pszObjId, szOID_KEY_USAGE) != 0) continue;
        const unsigned char* in = extension.Value.pbData;
        ASN1_BIT_STRING* bits = d2i_ASN1_BIT_STRING(nullptr, &in, extension.Value.cbData);
        if (!bits) {
            SetLastError(static_cast<DWORD>(CRYPT_E_ASN1_CORRUPT));
            return FALSE;
        }
        const unsigned char* data = ASN1_STRING_get0_data(bits);
        DWORD length = static_cast<DWORD>(ASN1_STRING_length(bits));
        // Copies no more than both sides hold, and the earlier memset covers the rest: a one-byte
        // value A0 read into two bytes gives A0 00, digital signature and key encipherment.
        std::copy_n(data, std::min(length, cbKeyUsage), pbKeyUsage);
        ASN1_BIT_STRING_free(bits);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}
