/*
 * Posts a request through the transfer library Hopwire and turns the bytes that come back into
 * text. PostToUrl tries the reply as UTF-8, and only bytes that fail this go to VerifySignedReply,
 * which recognises a signed message and reads its digests with OpenSSL, then checks signature and
 * signer with the Windows certificate functions. Error texts take another path: the library passes
 * them to CallBack, which appends them to a CallState on PostToUrl's stack, and they become the
 * reply when the send fails.
 */
#include "core/data/submission.h"

#include "core/data/certificates.h"
#include "core/data/sidelibrary.h"
#include "core/foundation/uitext.h"
#include "platform/win32.h"
#include "transfer/hopwire/hopwire.h"

#include <openssl/cms.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstring>
#include <new>

namespace {

// Shared by SetTransferLibraryFolder and each post; it also holds the kept mapping, so it has to
// outlive the single calls.
SideLibraryPlace& TransferLibraryPlace() {
    static SideLibraryPlace place;
    return place;
}

std::string ToAnsi(const std::u16string& text) {
    return TextInCodePage(CP_ACP, text);
}

// Strict UTF-8; false for any invalid sequence.
bool DecodeUtf8(const char* bytes, size_t size, std::u16string* out) {
    out->clear();
    if (size == 0) return true;
    // The conversion takes its length as an int; a larger size would turn negative in the cast.
    if (size > 0x7FFFFFFF) return false;
    // The first pass only measures and validates: the bytes C3 A9 count as one character, while a
    // lone E9 gives 0 and so false.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, int(size), nullptr, 0);
    if (n <= 0) return false;
    try {
        out->resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, int(size), out->data(), n);
    if (n <= 0) {
        out->clear();
        return false;
    }
    out->resize(size_t(n));
    return true;
}

// Text of bytes that are no UTF-8: each byte its Latin-1 character, so that nothing of
// the reply is lost or misread as markup of another encoding.
std::u16string Latin1(const char* bytes, size_t size) {
    std::u16string out;
    try {
        out.reserve(size);
    } catch (const std::bad_alloc&) {
        return {};
    }
    // The cast to unsigned char matters where char is signed: byte 0xE9 becomes U+00E9, whereas a
    // sign-extended one would become U+FFE9.
    for (size_t i = 0; i < size; ++i)
        out += char16_t(static_cast<unsigned char>(bytes[i]));
    return out;
}

std::u16string ReplyText(const char* bytes, size_t size) {
    std::u16string text;
    if (DecodeUtf8(bytes, size, &text)) return text;
    return Latin1(bytes, size);
}

// The error text of one call, filled by the callback.
struct CallState {
    std::u16string errors;
};

void DebugNote(const char* text) {
    OutputDebugStringA(text);
}

// Whether every signer of the message used a digest this side accepts.
bool DigestsAccepted(CMS_ContentInfo* cms) {
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    // A signed message may carry no signers at all. Without this check the loop would run zero
    // times and the message would pass with no digest looked at.
    if (sk_CMS_SignerInfo_num(signers) <= 0) return false;
    for (int i = 0; i < sk_CMS_SignerInfo_num(signers); ++i) {
        X509_ALGOR* digest = nullptr;
        CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, i), nullptr, nullptr, &digest,
                                 nullptr);
        if (!digest) return false;
        const ASN1_OBJECT* oid = nullptr;
        X509_ALGOR_get0(&oid, nullptr, nullptr, digest);
        const int nid = OBJ_obj2nid(oid);
        // One foreign digest refuses the whole message: signers with SHA-256 and SHA-512 together
        // give false.
        if (nid != NID_md5 && nid != NID_sha1 && nid != NID_sha256) return false;
    }
    return true;
}

// The signer chains to a trust anchor, through the message's certificates and "CA".
bool SignerTrusted(PCCERT_CONTEXT signer) {
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The null time means the chain is judged as of now. The certificate's own store is offered as
    // a further source of issuers.
    if (!CertGetCertificateChain(nullptr, signer, nullptr, signer->hCertStore, &para, 0, nullptr,
                                 &chain) ||
        !chain)
        return false;
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // The call's return value only says that the policy could be evaluated; the verdict on the
    // chain is in status.dwError, so both are needed.
    const bool trusted =
        CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_BASE, chain, &policy, &status) &&
        status.dwError == 0;
    CertFreeCertificateChain(chain);
    return trusted;
}

} // namespace

extern "C" DLLEXPORT void WINAPI CallBack(int code, const char* text, DWORD_PTR userData) {
    if ((code != HW_REQUEST_ERROR && code != HW_REQUEST_STATUS) || !text || !userData) return;
    // The user data is the address of a local of PostToUrl, so it is valid only while that call's
    // send is running.
    auto* state = reinterpret_cast<CallState*>(userData);
    std::u16string piece;
    const size_t size = std::strlen(text);
    // Each piece is decoded by itself, so one that is not UTF-8 does not change how the others are
    // read.
    if (!DecodeUtf8(text, size, &piece)) piece = Latin1(text, size);
    state->errors += piece;
}

void SetTransferLibraryFolder(const std::u16string& folder) {
    TransferLibraryPlace().Set(folder);
}

// Works in two stages: parse to tell a plain reply from a signed one, then verify the original
// bytes. The outputs are emptied first and filled only at the very end, so no refusal hands out
// content or a certificate.
ReplySignature VerifySignedReply(const BYTE* bytes, DWORD length, std::string* content,
                                 PCCERT_CONTEXT* signer) {
    content->clear();
    *signer = nullptr;
    if (!bytes || length == 0) return ReplySignature::kNotSigned;
    // Is it a signed message at all? Anything else is a plain reply.
    const unsigned char* in = bytes;
    // The parser advances the pointer it is given, hence the separate variable: bytes must still
    // point at the start for the verification below.
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &in, long(length));
    if (!cms) return ReplySignature::kNotSigned;
    const bool isSigned = OBJ_obj2nid(CMS_get0_type(cms)) == NID_pkcs7_signed;
    // Read before the message is freed, since the signer entries belong to it, and only for a
    // signed message, as other types have none.
    const bool digestsAccepted = isSigned && DigestsAccepted(cms);
    CMS_ContentInfo_free(cms);
    if (!isSigned) return ReplySignature::kNotSigned;
    if (!digestsAccepted) {
        DebugNote("signed reply refused: digest not accepted\n");
        return ReplySignature::kRefused;
    }
    CRYPT_VERIFY_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgAndCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    DWORD size = 0;
    // With no output buffer this call serves to learn the size of the content; the second one
    // fills the buffer and yields the signer's certificate.
    if (!CryptVerifyMessageSignature(&para, 0, bytes, length, nullptr, &size, nullptr)) {
        DebugNote("signed reply refused: the signature does not verify\n");
        return ReplySignature::kRefused;
    }
    std::string decoded;
    try {
        decoded.resize(size);
    } catch (const std::bad_alloc&) {
        DebugNote("signed reply refused: no memory for its content\n");
        return ReplySignature::kRefused;
    }
    PCCERT_CONTEXT certificate = nullptr;
    if (!CryptVerifyMessageSignature(&para, 0, bytes, length,
                                     reinterpret_cast<BYTE*>(decoded.data()), &size,
                                     &certificate) ||
        !certificate) {
        DebugNote("signed reply refused: the signature does not verify\n");
        return ReplySignature::kRefused;
    }
    // The second call leaves the number of bytes actually written in size, which may be below the
    // measured one.
    decoded.resize(size);
    if (!SignerTrusted(certificate)) {
        // The caller owns the certificate only on kVerified, so a refusal from here on has to
        // release it.
        FreeCertificate(certificate);
        DebugNote("signed reply refused: its signer is not trusted\n");
        return ReplySignature::kRefused;
    }
    DebugNote("signed reply verified\n");
    *content = std::move(decoded);
    *signer = certificate;
    return ReplySignature::kVerified;
}

HRESULT PostToUrl(HWND owner, const std::u16string& url, const std::u16string& user,
                  const std::u16string& password, const std::u16string& proxyUrl,
                  const std::u16string& proxyUser, const std::u16string& proxyPassword,
                  const BYTE* body, DWORD bodyLength, std::u16string* reply, std::u16string* status,
                  const std::u16string& headers, BYTE* replySigned, BYTE* signatureValid) {
    // Declared before everything that uses it, so that the module is still bound when its FreeData
    // releases the reply buffer at the end.
    SideLibraryCall library(u"Hopwire.dll", TransferLibraryPlace(), true);
    auto send = library.Entry<PFN_Send2URL>("Send2URL");
    if (!send) return E_NOTIMPL;
    auto release = library.Entry<PFN_FreeData>("FreeData");
    const DWORD mode = proxyUrl.empty() ? HW_ACCESS_PRECONFIG : HW_ACCESS_PROXY;
    CallState state;
    void* data = nullptr;
    DWORD length = 0;
    // A null body is sent as a pointer to this byte with length 0, so the library gets a valid
    // pointer in each case.
    static const BYTE kNothing = 0;
    // The converted strings are temporaries that live until the end of this statement, hence just
    // as long as send runs.
    const BOOL sent =
        send(owner, ToAnsi(url).c_str(), ToAnsi(user).c_str(), ToAnsi(password).c_str(),
             ToAnsi(proxyUrl).c_str(), ToAnsi(proxyUser).c_str(), ToAnsi(proxyPassword).c_str(),
             body ? body : &kNothing, body ? bodyLength : 0, &data, &length,
             ToAnsi(headers).c_str(), mode, reinterpret_cast<DWORD_PTR>(&state), CallBack);
    const HRESULT result = sent ? S_OK : E_FAIL;
    if (reply) reply->clear();
    if (data) {
        const char* bytes = static_cast<const char*>(data);
        std::u16string text;
        // A DER message with a two-byte length starts 0x30 0x82. In UTF-8 0x82 cannot follow 0x30,
        // so such a reply fails here and reaches the signature check.
        if (DecodeUtf8(bytes, length, &text)) {
            if (reply) *reply = std::move(text);
        } else {
            std::string content;
            PCCERT_CONTEXT signer = nullptr;
            switch (VerifySignedReply(static_cast<const BYTE*>(data), length, &content, &signer)) {
            case ReplySignature::kVerified:
                if (reply) *reply = ReplyText(content.data(), content.size());
                if (status && signer)
                    *status = CertNameText(signer->pCertInfo->Subject, szOID_COMMON_NAME);
                if (replySigned) *replySigned = 1;
                if (signatureValid) *signatureValid = 1;
                break;
            // The reply was emptied above and stays so: content that did not verify is not shown.
            case ReplySignature::kRefused:
                if (replySigned) *replySigned = 1;
                if (signatureValid) *signatureValid = 0;
                break;
            case ReplySignature::kNotSigned:
                if (reply) *reply = Latin1(bytes, length);
                break;
            }
            FreeCertificate(signer);
        }
        if (release) release(data);
    }
    // Comes last so that on failure the collected error texts replace whatever was read from the
    // returned data.
    if (FAILED(result) && reply) *reply = state.errors;
    return result;
}
