/*
 * Signs, verifies and envelopes messages with OpenSSL's CMS functions behind CryptoAPI's
 * convention, in which a call without an output buffer asks for the size and a second call takes
 * the bytes. Signing answers the query with an upper bound and signs only when a buffer is given.
 * Verification and encryption do the full work at the query and can keep the result in a
 * thread-local slot; a second call with other input or on another thread does the work again.
 * Digests and ciphers come from the layer's own library context.
 */
#include "platform/crypt/message.h"

#include "platform/crypt/certificate.h"
#include "platform/crypt/internal.h"
#include "platform/crypt/key.h"
#include "platform/crypt/store.h"
#include "platform/win32/lasterror.h"

#include <openssl/buffer.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace platform_crypt {

namespace {

struct CmsDeleter {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
using Cms = std::unique_ptr<CMS_ContentInfo, CmsDeleter>;

struct Algorithm {
    const char* oid;
    const char* name;
};
// The algorithms this layer signs and envelopes with, by the identifiers callers pass.
constexpr Algorithm kDigests[] = {
    {szOID_RSA_MD5, "MD5"}, {szOID_OIWSEC_sha1, "SHA1"}, {szOID_NIST_sha256, "SHA2-256"}};
constexpr Algorithm kCiphers[] = {{szOID_RSA_RC4, "RC4"}};

// Gives null for a null or unlisted identifier, which the callers report as NTE_BAD_ALGID.
template <size_t N> const char* AlgorithmName(const Algorithm (&table)[N], const char* oid) {
    for (const Algorithm& algorithm : table)
        if (oid && std::strcmp(oid, algorithm.oid) == 0) return algorithm.name;
    return nullptr;
}

// Empties OpenSSL's error queue so that entries of this call are not taken for those of a later
// one. Whatever reads the queue, such as VerifyError, must therefore run before Fail.
BOOL Fail(DWORD error) {
    ERR_clear_error();
    SetLastError(error);
    return FALSE;
}

// The private key of a signing certificate, released with the object.
class SignerKey {
public:
    ~SignerKey() {
        if (handle_) CryptReleaseContext(handle_, 0);
    }
    // To be called once per object, since a second handle would overwrite the first. The flags are
    // 0, not silent, so the first use of a key may ask for its password, even in a size query.
    bool Acquire(PCCERT_CONTEXT certificate) {
        DWORD spec = 0;
        BOOL free = FALSE;
        if (!CryptAcquireCertificatePrivateKey(certificate, 0, nullptr, &handle_, &spec, &free))
            return false;
        return PlatformCryptKeyEvp(handle_) != nullptr;
    }
    EVP_PKEY* Key() const { return reinterpret_cast<EVP_PKEY*>(PlatformCryptKeyEvp(handle_)); }

private:
    HCRYPTPROV handle_ = 0;
};

// Adds attributes (each with its DER-encoded values) to a signer.
bool AddAttributes(CMS_SignerInfo* signer, DWORD count, const CRYPT_ATTRIBUTE* attributes,
                   bool authenticated) {
    for (DWORD i = 0; i < count; ++i) {
        const CRYPT_ATTRIBUTE& given = attributes[i];
        ASN1_OBJECT* object = given.pszObjId ? OBJ_txt2obj(given.pszObjId, 1) : nullptr;
        // Type 0 creates the attribute without values; the loop below adds them. The object
        // identifier is copied, so the original is freed at once.
        X509_ATTRIBUTE* attribute =
            object ? X509_ATTRIBUTE_create_by_OBJ(nullptr, object, 0, nullptr, -1) : nullptr;
        ASN1_OBJECT_free(object);
        // An attribute without values is refused, as is an identifier that does not parse.
        bool ok = attribute && given.cValue > 0;
        for (DWORD k = 0; ok && k < given.cValue; ++k) {
            const unsigned char* in = given.rgValue[k].pbData;
            ASN1_TYPE* value = in ? d2i_ASN1_TYPE(nullptr, &in, given.rgValue[k].cbData) : nullptr;
            if (!value) {
                ok = false;
                break;
            }
            // A decoded boolean sits in the union itself and not behind a pointer, so it is passed
            // as a null or non-null pointer. Other types pass the pointer they hold.
            // X509_ATTRIBUTE_set1_data copies the value, which is why it can be freed right after.
            int type = ASN1_TYPE_get(value);
            const void* data = type == V_ASN1_BOOLEAN
                                   ? (value->value.boolean ? reinterpret_cast<void*>(1) : nullptr)
                                   : value->value.ptr;
            ok = X509_ATTRIBUTE_set1_data(attribute, type, data, -1) == 1;
            ASN1_TYPE_free(value);
        }
        // Both add1 functions store a copy, so the attribute is freed here whether or not adding
        // it worked.
        if (ok)
            ok = (authenticated ? CMS_signed_add1_attr(signer, attribute)
                                : CMS_unsigned_add1_attr(signer, attribute)) == 1;
        X509_ATTRIBUTE_free(attribute);
        if (!ok) return false;
    }
    return true;
}

// Writes DER into the caller's buffer the CryptoAPI way.
BOOL Output(CMS_ContentInfo* cms, BYTE* buffer, DWORD* size) {
    // The first encoding only measures. A buffer that is too small stays untouched and the caller
    // gets the exact length with ERROR_MORE_DATA.
    int length = i2d_CMS_ContentInfo(cms, nullptr);
    if (length <= 0) return Fail(static_cast<DWORD>(CRYPT_E_STREAM_MSG_NOT_READY));
    if (*size < static_cast<DWORD>(length)) {
        *size = static_cast<DWORD>(length);
        return Fail(ERROR_MORE_DATA);
    }
    // The encoder advances the pointer it is given, hence the separate variable.
    unsigned char* out = buffer;
    i2d_CMS_ContentInfo(cms, &out);
    *size = static_cast<DWORD>(length);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// The concatenated content parts (without a copy when there is only one).
struct Content {
    // Points into the caller's only part or into joined. The caller's bytes must outlive this
    // object, and a copy of it would still point into the joined bytes of the original.
    const BYTE* data = nullptr;
    size_t size = 0;
    std::vector<BYTE> joined;
};

// No parts at all make an empty content, which is valid. A null part is accepted only with size 0:
// sizes 3, 0 and 5 give 8 bytes even when the middle pointer is null.
bool JoinContent(DWORD count, const BYTE* parts[], DWORD sizes[], Content& content) {
    if (count && (!parts || !sizes)) return false;
    if (count == 1) {
        content.data = parts[0];
        content.size = sizes[0];
        return parts[0] || !sizes[0];
    }
    for (DWORD i = 0; i < count; ++i) {
        if (!parts[i] && sizes[i]) return false;
        if (sizes[i]) content.joined.insert(content.joined.end(), parts[i], parts[i] + sizes[i]);
    }
    content.data = content.joined.data();
    content.size = content.joined.size();
    return true;
}

BIO* ReadBio(const Content& content) {
    // BIO_new_mem_buf refuses a null buffer, so empty content borrows the address of this byte
    // with length 0.
    static const BYTE kEmpty = 0;
    return BIO_new_mem_buf(content.size ? content.data : &kEmpty, static_cast<int>(content.size));
}

// A signed message whose signatures were checked, kept from a size query for the call
// that takes the content, so that the message is not checked twice. Only the exact same
// bytes find it again.
struct CheckedMessage {
    std::vector<BYTE> bytes;
    DWORD signerIndex = 0;
    Cms cms;
    X509* signer = nullptr; // owned by cms
};
// One slot per thread, so no lock is needed.
thread_local std::unique_ptr<CheckedMessage> lastChecked;

// Translates the newest entry of OpenSSL's error queue, without removing it. Whatever has no code
// of its own here counts as a bad signature.
DWORD VerifyError() {
    unsigned long error = ERR_peek_last_error();
    if (ERR_GET_LIB(error) == ERR_LIB_CMS) {
        switch (ERR_GET_REASON(error)) {
        case CMS_R_SIGNER_CERTIFICATE_NOT_FOUND:
            return static_cast<DWORD>(CRYPT_E_SIGNER_NOT_FOUND);
        case CMS_R_UNKNOWN_DIGEST_ALGORITHM:
            return static_cast<DWORD>(NTE_BAD_ALGID);
        case CMS_R_NO_CONTENT:
            return static_cast<DWORD>(CRYPT_E_INVALID_MSG_TYPE);
        default:
            break;
        }
    }
    if (ERR_GET_LIB(error) == ERR_LIB_EVP && ERR_GET_REASON(error) == EVP_R_UNSUPPORTED_ALGORITHM)
        return static_cast<DWORD>(NTE_BAD_ALGID);
    return static_cast<DWORD>(NTE_BAD_SIGNATURE);
}

// Decodes and checks a signed message; the error code on failure.
DWORD Check(const BYTE* bytes, DWORD size, DWORD signerIndex, CheckedMessage& checked) {
    OSSL_LIB_CTX* library = CryptLibraryContext();
    // The object is created before decoding so that it carries the layer's library context, from
    // which the digests for the check are fetched.
    checked.cms.reset(CMS_ContentInfo_new_ex(library, nullptr));
    if (!checked.cms) return ERROR_NOT_ENOUGH_MEMORY;
    CMS_ContentInfo* cms = checked.cms.get();
    const unsigned char* in = bytes;
    if (!d2i_CMS_ContentInfo(&cms, &in, static_cast<long>(size))) {
        checked.cms.release(); // freed by the failed decoder
        return Asn1DecodeError(bytes, size);
    }
    if (OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed)
        return static_cast<DWORD>(CRYPT_E_UNEXPECTED_MSG_TYPE);
    // The content pointer is null in a detached signature, which is refused here.
    // CryptVerifyMessageSignature relies on that when it dereferences the content without a test.
    ASN1_OCTET_STRING** content = CMS_get0_content(cms);
    if (!content || !*content) return static_cast<DWORD>(CRYPT_E_INVALID_MSG_TYPE);
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    // With one signer, index 0 goes on and index 1 gives CRYPT_E_NO_SIGNER.
    if (static_cast<int>(signerIndex) >= sk_CMS_SignerInfo_num(signers))
        return static_cast<DWORD>(CRYPT_E_NO_SIGNER);
    // The signatures, not the signer's trust: callers build the chain when they need it.
    if (CMS_verify(cms, nullptr, nullptr, nullptr, nullptr,
                   CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1)
        return VerifyError();
    // This has to follow CMS_verify, which attaches to each signer its certificate from the
    // message. CMS_verify succeeds only when the signatures of all signers hold; the index merely
    // selects whose certificate is reported.
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, static_cast<int>(signerIndex)),
                             nullptr, &checked.signer, nullptr, nullptr);
    if (!checked.signer) return static_cast<DWORD>(CRYPT_E_SIGNER_NOT_FOUND);
    return ERROR_SUCCESS;
}

// Puts the content into a partial enveloped message. The encrypted content goes into a
// memory buffer made large enough at once (the cipher writes in small pieces, and a buffer
// that grows with them is copied again and again).
bool EncryptContent(CMS_ContentInfo* cms, const Content& content) {
    BUF_MEM* buffer = BUF_MEM_new();
    if (!buffer || !BUF_MEM_grow(buffer, content.size + 64)) {
        BUF_MEM_free(buffer);
        return false;
    }
    // BUF_MEM_grow also sets the length. Resetting it keeps the allocated room but makes the BIO
    // start empty; otherwise the encrypted bytes would come after that many filler bytes.
    buffer->length = 0;
    BIO* memory = BIO_new(BIO_s_mem());
    if (!memory) {
        BUF_MEM_free(buffer);
        return false;
    }
    // BIO_CLOSE gives the buffer to the BIO, so from here on freeing the BIO frees the buffer as
    // well.
    BIO_set_mem_buf(memory, buffer, BIO_CLOSE);
    // The message takes the encrypted bytes from this memory BIO when it is finished.
    BIO* sink = CMS_dataInit(cms, memory);
    // On failure CMS_dataInit leaves the caller's BIO to the caller. On success memory is the end
    // of the sink chain and goes with BIO_free_all.
    if (!sink) {
        BIO_free(memory);
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < content.size;) {
        // BIO_write takes an int length, so a piece is at most 1073741824 bytes. A content of
        // 2684354560 bytes goes in two such pieces and one of 536870912 when each write takes all
        // it is offered; a shorter write just moves done by less.
        int chunk = static_cast<int>(std::min<size_t>(content.size - done, 1u << 30));
        int written = BIO_write(sink, content.data + done, chunk);
        if (written <= 0)
            ok = false;
        else
            done += static_cast<size_t>(written);
    }
    // The order matters: the flush drives the last cipher output into the memory buffer,
    // CMS_dataFinal then hands the buffer's bytes to the message, and only after that may the
    // chain be freed.
    ok = ok && BIO_flush(sink) == 1 && CMS_dataFinal(cms, sink) == 1;
    BIO_free_all(sink);
    return ok;
}

// An enveloped message made for a size query, kept for the call that takes it, so that
// the content is not encrypted twice. Only the same algorithm, recipients and content
// bytes find it again; the kept copy of the content is wiped when it goes.
struct PendingEnvelope {
    std::string cipher;
    std::vector<X509*> recipients; // each with a reference
    std::vector<BYTE> content;
    Cms cms;
    ~PendingEnvelope() {
        for (X509* x509 : recipients)
            X509_free(x509);
        if (!content.empty()) OPENSSL_cleanse(content.data(), content.size());
    }
    // Compares the cheap things first and the content last. Recipients must come in the same
    // order: a query for A, B does not serve a call for B, A. Certificates are compared by
    // content, so another context of the same certificate still matches.
    bool Matches(const std::string& name, STACK_OF(X509) * others, const BYTE* data,
                 DWORD size) const {
        if (name != cipher || content.size() != size ||
            static_cast<int>(recipients.size()) != sk_X509_num(others))
            return false;
        for (size_t i = 0; i < recipients.size(); ++i)
            if (X509_cmp(recipients[i], sk_X509_value(others, static_cast<int>(i))) != 0)
                return false;
        // Empty content matches without memcmp, since either pointer may then be null.
        return !size || std::memcmp(content.data(), data, size) == 0;
    }
};
thread_local std::unique_ptr<PendingEnvelope> lastEnvelope;

// The signer's certificate as a context whose store holds all certificates of the message.
PCCERT_CONTEXT SignerContext(CMS_ContentInfo* cms, X509* signer) {
    // The list comes with a reference to each certificate. The contexts in the store take their
    // own, so these are dropped once the store is made.
    STACK_OF(X509)* certificates = CMS_get1_certs(cms);
    std::vector<X509*> list;
    for (int i = 0; i < sk_X509_num(certificates); ++i)
        list.push_back(sk_X509_value(certificates, i));
    Store* store = MakeMemoryStore(list);
    sk_X509_pop_free(certificates, X509_free);
    PCCERT_CONTEXT found = nullptr;
    // Takes the first certificate equal to the signer's. The duplicate must exist before the store
    // is released, because it is what keeps the store alive for the caller; when nothing matches,
    // the release drops the store and null is returned.
    for (auto& certificate : store->certificates)
        if (!found && X509_cmp(certificate->x509, signer) == 0)
            found = CertDuplicateCertificateContext(&certificate->context);
    ReleaseStore(store);
    return found;
}

} // namespace

OSSL_LIB_CTX* CryptLibraryContext() {
    // Built once, even when several threads arrive together. A failed attempt is remembered too:
    // null then stays for the life of the process, and signing and encrypting report
    // NTE_BAD_ALGID.
    static OSSL_LIB_CTX* library = [] {
        OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
        if (made && !OSSL_PROVIDER_load(made, "default")) {
            OSSL_LIB_CTX_free(made);
            return static_cast<OSSL_LIB_CTX*>(nullptr);
        }
        // Without the legacy provider RC4 is missing and refused as an unknown algorithm.
        if (made) OSSL_PROVIDER_load(made, "legacy");
        ERR_clear_error();
        return made;
    }();
    return library;
}

} // namespace platform_crypt

using namespace platform_crypt;

// Collects the signer, certificates and attributes in an unfinished message, then either estimates
// its size or finishes it. Nothing is kept between calls, so a buffer that proves too small means
// signing again.
BOOL CryptSignMessage(PCRYPT_SIGN_MESSAGE_PARA pSignPara, BOOL fDetachedSignature,
                      DWORD cToBeSigned, const BYTE* rgpbToBeSigned[], DWORD rgcbToBeSigned[],
                      BYTE* pbSignedBlob, DWORD* pcbSignedBlob) {
    if (!pSignPara || !pcbSignedBlob || !pSignPara->pSigningCert ||
        pSignPara->cbSize < sizeof(CRYPT_SIGN_MESSAGE_PARA) ||
        !(pSignPara->dwMsgEncodingType & PKCS_7_ASN_ENCODING) ||
        (pSignPara->cMsgCert && !pSignPara->rgpMsgCert) ||
        (pSignPara->cAuthAttr && !pSignPara->rgAuthAttr) ||
        (pSignPara->cUnauthAttr && !pSignPara->rgUnauthAttr))
        return Fail(ERROR_INVALID_PARAMETER);
    if (pSignPara->cMsgCrl) return Fail(ERROR_NOT_SUPPORTED);
    Content content;
    if (!JoinContent(cToBeSigned, rgpbToBeSigned, rgcbToBeSigned, content))
        return Fail(ERROR_INVALID_PARAMETER);
    OSSL_LIB_CTX* library = CryptLibraryContext();
    const char* digestName = AlgorithmName(kDigests, pSignPara->HashAlgorithm.pszObjId);
    EVP_MD* digest = digestName && library ? EVP_MD_fetch(library, digestName, nullptr) : nullptr;
    if (!digest) return Fail(static_cast<DWORD>(NTE_BAD_ALGID));
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> digestHolder(digest, &EVP_MD_free);

    SignerKey key;
    if (!key.Acquire(pSignPara->pSigningCert)) {
        // Read before Fail overwrites it. It is 0 when a handle was acquired but no key stands
        // behind it, and then the missing key is reported.
        DWORD error = GetLastError();
        return Fail(error ? error : static_cast<DWORD>(CRYPT_E_NO_KEY_PROPERTY));
    }
    bool attributes = pSignPara->cAuthAttr > 0;
    // CMS_PARTIAL leaves the message open for the additions below, until CMS_final. CMS_BINARY
    // keeps line ends as they are, so the signature covers the caller's exact bytes.
    unsigned int flags =
        CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP | (fDetachedSignature ? CMS_DETACHED : 0);
    Cms cms(CMS_sign_ex(nullptr, nullptr, nullptr, nullptr, flags, library, nullptr));
    if (!cms) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // The message carries exactly the certificates the caller lists.
    unsigned int signerFlags =
        CMS_PARTIAL | CMS_NOCERTS | CMS_NOSMIMECAP | (attributes ? 0 : CMS_NOATTR);
    // Because of CMS_NOCERTS the signer's own certificate travels only when rgpMsgCert lists it;
    // without it CryptVerifyMessageSignature cannot find the signer. With no authenticated
    // attributes given, CMS_NOATTR makes the signature cover the content directly.
    CMS_SignerInfo* signer = CMS_add1_signer(cms.get(), FromContext(pSignPara->pSigningCert)->x509,
                                             key.Key(), digest, signerFlags);
    if (!signer) return Fail(static_cast<DWORD>(NTE_BAD_ALGID));
    for (DWORD i = 0; i < pSignPara->cMsgCert; ++i) {
        if (!pSignPara->rgpMsgCert[i] ||
            !CMS_add1_cert(cms.get(), FromContext(pSignPara->rgpMsgCert[i])->x509))
            return Fail(ERROR_INVALID_PARAMETER);
    }
    // Added before the signature is made, since it covers the authenticated attributes.
    if (!AddAttributes(signer, pSignPara->cAuthAttr, pSignPara->rgAuthAttr, true) ||
        !AddAttributes(signer, pSignPara->cUnauthAttr, pSignPara->rgUnauthAttr, false))
        return Fail(static_cast<DWORD>(CRYPT_E_ASN1_CORRUPT));

    if (!pbSignedBlob) {
        // A size that is enough, without signing twice: the structure so far, the
        // signature, the content when it travels along, and the attributes signing adds.
        int sofar = i2d_CMS_ContentInfo(cms.get(), nullptr);
        if (sofar <= 0) return Fail(static_cast<DWORD>(CRYPT_E_STREAM_MSG_NOT_READY));
        // With 1500 bytes so far, a 2048-bit RSA key (256), 1000 bytes of attached content and
        // attributes, the answer is 1500 + 256 + 64 + 1032 + 256 = 3108. The signing call then
        // stores the real length in its place.
        size_t bound = static_cast<size_t>(sofar) + EVP_PKEY_get_size(key.Key()) + 64 +
                       (fDetachedSignature ? 0 : content.size + 32) + (attributes ? 256 : 0);
        if (bound > 0xFFFFFFFFu) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        *pcbSignedBlob = static_cast<DWORD>(bound);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    BIO* data = ReadBio(content);
    // Reads the content, computes the signature and, unless detached, places the content in the
    // message.
    int signedOk = data ? CMS_final(cms.get(), data, nullptr, flags) : 0;
    BIO_free(data);
    if (signedOk != 1) return Fail(static_cast<DWORD>(NTE_BAD_SIGNATURE));
    return Output(cms.get(), pbSignedBlob, pcbSignedBlob);
}

BOOL CryptVerifyMessageSignature(PCRYPT_VERIFY_MESSAGE_PARA pVerifyPara, DWORD dwSignerIndex,
                                 const BYTE* pbSignedBlob, DWORD cbSignedBlob, BYTE* pbDecoded,
                                 DWORD* pcbDecoded, PCCERT_CONTEXT* ppSignerCert) {
    // The capacity is read before the outputs are cleared, so that a failed call leaves size 0 and
    // no signer, except for the size reported with ERROR_MORE_DATA.
    DWORD given = pcbDecoded ? *pcbDecoded : 0;
    if (pcbDecoded) *pcbDecoded = 0;
    if (ppSignerCert) *ppSignerCert = nullptr;
    if (!pVerifyPara || pVerifyPara->cbSize < sizeof(CRYPT_VERIFY_MESSAGE_PARA) ||
        (!pbSignedBlob && cbSignedBlob) || (pbDecoded && !pcbDecoded))
        return Fail(ERROR_INVALID_PARAMETER);
    if (pVerifyPara->pfnGetSignerCertificate) return Fail(ERROR_NOT_SUPPORTED);

    std::unique_ptr<CheckedMessage> checked;
    if (lastChecked && lastChecked->bytes.size() == cbSignedBlob &&
        lastChecked->signerIndex == dwSignerIndex &&
        (!cbSignedBlob || std::memcmp(lastChecked->bytes.data(), pbSignedBlob, cbSignedBlob) == 0))
        checked = std::move(lastChecked);
    // The slot is emptied whether it matched or not, so a kept message serves at most one further
    // call.
    lastChecked.reset();
    if (!checked) {
        checked = std::make_unique<CheckedMessage>();
        DWORD error = Check(pbSignedBlob, cbSignedBlob, dwSignerIndex, *checked);
        if (error != ERROR_SUCCESS) return Fail(error);
        // Stored for the comparison above, in case this message is kept.
        checked->signerIndex = dwSignerIndex;
    }
    ASN1_OCTET_STRING* content = *CMS_get0_content(checked->cms.get());
    DWORD size = static_cast<DWORD>(ASN1_STRING_length(content));
    // A 100-byte buffer for 500 bytes of content gets 500 and ERROR_MORE_DATA. The checked message
    // is not kept on this path, so the next call checks again.
    if (pbDecoded && given < size) {
        *pcbDecoded = size;
        return Fail(ERROR_MORE_DATA);
    }
    PCCERT_CONTEXT signer = nullptr;
    if (ppSignerCert) {
        // Made before any output is written: if it fails, the caller's buffer is still untouched.
        signer = SignerContext(checked->cms.get(), checked->signer);
        if (!signer) return Fail(static_cast<DWORD>(CRYPT_E_SIGNER_NOT_FOUND));
    }
    if (pbDecoded && size) std::memcpy(pbDecoded, ASN1_STRING_get0_data(content), size);
    if (pcbDecoded) *pcbDecoded = size;
    if (ppSignerCert) *ppSignerCert = signer;
    // Kept only when neither content nor signer was asked for. The signed bytes are copied, since
    // the caller may change or free them before the next call.
    if (!pbDecoded && !ppSignerCert) {
        // A size query: the content is asked for next.
        checked->bytes.assign(pbSignedBlob, pbSignedBlob + cbSignedBlob);
        lastChecked = std::move(checked);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Encrypts on every size query and keeps the finished message, so the size reported is exact for
// the call that follows with the same input.
BOOL CryptEncryptMessage(PCRYPT_ENCRYPT_MESSAGE_PARA pEncryptPara, DWORD cRecipientCert,
                         PCCERT_CONTEXT rgpRecipientCert[], const BYTE* pbToBeEncrypted,
                         DWORD cbToBeEncrypted, BYTE* pbEncryptedBlob, DWORD* pcbEncryptedBlob) {
    if (!pEncryptPara || !pcbEncryptedBlob ||
        pEncryptPara->cbSize < sizeof(CRYPT_ENCRYPT_MESSAGE_PARA) ||
        !(pEncryptPara->dwMsgEncodingType & PKCS_7_ASN_ENCODING) || !cRecipientCert ||
        !rgpRecipientCert || (!pbToBeEncrypted && cbToBeEncrypted) ||
        pEncryptPara->pvEncryptionAuxInfo)
        return Fail(ERROR_INVALID_PARAMETER);
    // The provider may be zero. It is checked but not used further; OpenSSL does the encryption.
    if (pEncryptPara->hCryptProv && !IsProvider(pEncryptPara->hCryptProv))
        return Fail(ERROR_INVALID_HANDLE);
    OSSL_LIB_CTX* library = CryptLibraryContext();
    const char* cipherName =
        AlgorithmName(kCiphers, pEncryptPara->ContentEncryptionAlgorithm.pszObjId);
    EVP_CIPHER* cipher =
        cipherName && library ? EVP_CIPHER_fetch(library, cipherName, nullptr) : nullptr;
    if (!cipher) return Fail(static_cast<DWORD>(NTE_BAD_ALGID));
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipherHolder(cipher, &EVP_CIPHER_free);

    // This list borrows the certificates from the caller's contexts and frees only itself.
    std::unique_ptr<STACK_OF(X509), X509ListDeleter> recipients(sk_X509_new_null());
    for (DWORD i = 0; i < cRecipientCert; ++i) {
        if (!rgpRecipientCert[i]) return Fail(ERROR_INVALID_PARAMETER);
        X509* x509 = FromContext(rgpRecipientCert[i])->x509;
        // Only RSA recipients are accepted; one other key among them refuses the whole call.
        if (EVP_PKEY_get_base_id(X509_get0_pubkey(x509)) != EVP_PKEY_RSA)
            return Fail(static_cast<DWORD>(CRYPT_E_UNKNOWN_ALGO));
        sk_X509_push(recipients.get(), x509);
    }
    if (pbEncryptedBlob && lastEnvelope &&
        lastEnvelope->Matches(cipherName, recipients.get(), pbToBeEncrypted, cbToBeEncrypted)) {
        // The message of the size query: a buffer too small keeps it for the next call.
        BOOL written = Output(lastEnvelope->cms.get(), pbEncryptedBlob, pcbEncryptedBlob);
        // Handed out once: repeating the call afterwards encrypts anew, with a fresh content key.
        if (written) lastEnvelope.reset();
        return written;
    }
    lastEnvelope.reset();
    Content content;
    content.data = pbToBeEncrypted;
    content.size = cbToBeEncrypted;
    // CMS_PARTIAL sets up recipients and cipher but leaves the content to EncryptContent.
    Cms cms(CMS_encrypt_ex(recipients.get(), nullptr, cipher, CMS_BINARY | CMS_PARTIAL, library,
                           nullptr));
    if (!cms || !EncryptContent(cms.get(), content)) return Fail(static_cast<DWORD>(NTE_BAD_ALGID));
    if (!pbEncryptedBlob) {
        int length = i2d_CMS_ContentInfo(cms.get(), nullptr);
        if (length <= 0) return Fail(static_cast<DWORD>(CRYPT_E_STREAM_MSG_NOT_READY));
        auto pending = std::make_unique<PendingEnvelope>();
        pending->cipher = cipherName;
        for (int i = 0; i < sk_X509_num(recipients.get()); ++i) {
            X509* x509 = sk_X509_value(recipients.get(), i);
            // The caller may free its contexts between the two calls, so the kept envelope needs
            // references of its own; its destructor gives them back.
            X509_up_ref(x509);
            pending->recipients.push_back(x509);
        }
        if (cbToBeEncrypted)
            pending->content.assign(pbToBeEncrypted, pbToBeEncrypted + cbToBeEncrypted);
        pending->cms = std::move(cms);
        lastEnvelope = std::move(pending);
        *pcbEncryptedBlob = static_cast<DWORD>(length);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    // Reached when a buffer comes without a matching earlier query. This message is not kept, so a
    // buffer that is too small costs another encryption.
    return Output(cms.get(), pbEncryptedBlob, pcbEncryptedBlob);
}
