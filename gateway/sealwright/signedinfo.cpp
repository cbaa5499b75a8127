/*
 * Checks a signature value with OpenSSL directly, without running xmlsec's signature processing.
 * VerifySignedInfo decodes the value, canonicalises SignedInfo to bytes and collects the
 * certificates of KeyInfo, then tries their keys in document order. The first key that verifies
 * the value settles who signed, and that certificate's chain decides the result. The algorithm
 * table of the policy supplies the canonicalisation mode, digest and key type, so the element
 * names and URIs must have been accepted before this runs.
 */
#include "gateway/sealwright/signedinfo.h"

#include "gateway/sealwright/log.h"
#include "gateway/sealwright/policy.h"
#include "platform/crypt/trust.h"

#include <libxml/c14n.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <xmlsec/xmltree.h>

#include <memory>
#include <string>
#include <vector>

namespace sealwright {

namespace {

// Frees the certificates together with the stack, so a pointer taken from the stack is borrowed
// and ends with it.
struct X509StackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};
using X509Stack = std::unique_ptr<STACK_OF(X509), X509StackFree>;

// The bytes of a Base64 text (white space ignored); false when it is not Base64.
bool DecodeBase64(const xmlChar* text, std::vector<unsigned char>& out) {
    size_t length = text ? strlen(reinterpret_cast<const char*>(text)) : 0;
    // Four characters give at most three bytes, and the extra 4 cover a partial last group: 10
    // characters reserve 2 * 3 + 4 = 10 bytes. The buffer is cut to the real size at the end.
    out.resize(length / 4 * 3 + 4);
    EVP_ENCODE_CTX* context = EVP_ENCODE_CTX_new();
    int written = 0, last = 0;
    bool ok = context != nullptr;
    if (ok) {
        EVP_DecodeInit(context);
        // EVP_DecodeUpdate returns 0, not only 1, when it has reached the end of the data, so only
        // a negative result is an error. EVP_DecodeFinal then rejects an incomplete last group.
        ok = EVP_DecodeUpdate(context, out.data(), &written, text, static_cast<int>(length)) >= 0 &&
             EVP_DecodeFinal(context, out.data() + written, &last) == 1;
    }
    EVP_ENCODE_CTX_free(context);
    out.resize(ok ? written + last : 0);
    return ok;
}

// An empty element decodes successfully to no bytes, so a caller that needs content must test for
// empty as well as for ok.
std::vector<unsigned char> ElementBytes(xmlNodePtr node, bool* ok) {
    xmlChar* text = xmlNodeGetContent(node);
    std::vector<unsigned char> bytes;
    *ok = DecodeBase64(text, bytes);
    xmlFree(text);
    return bytes;
}

// The certificates of KeyInfo/X509Data/X509Certificate, at most kMaxCertificates.
X509Stack KeyInfoCertificates(xmlNodePtr signature) {
    X509Stack certificates(sk_X509_new_null());
    xmlNodePtr keyInfo = DsigChild(signature, xmlSecNodeKeyInfo);
    for (xmlNodePtr data = keyInfo ? keyInfo->children : nullptr; data; data = data->next) {
        if (!IsDsig(data, xmlSecNodeX509Data)) continue;
        for (xmlNodePtr node = data->children; node; node = node->next) {
            if (!IsDsig(node, xmlSecNodeX509Certificate)) continue;
            // At the limit the certificates gathered so far are returned; the later ones are
            // ignored and the signature is not refused for them.
            if (sk_X509_num(certificates.get()) == kMaxCertificates) return certificates;
            bool ok = false;
            std::vector<unsigned char> der = ElementBytes(node, &ok);
            // d2i_X509 advances the pointer it is given, so it gets a separate one. A certificate
            // that does not decode is skipped, and the others still count.
            const unsigned char* in = der.data();
            X509* x509 = ok ? d2i_X509(nullptr, &in, static_cast<long>(der.size())) : nullptr;
            if (x509 && !sk_X509_push(certificates.get(), x509)) X509_free(x509);
        }
    }
    return certificates;
}

// The visible part of the document while SignedInfo is canonicalised: SignedInfo's
// subtree with its attributes and namespace nodes.
int InSubtree(void* top, xmlNodePtr node, xmlNodePtr parent) {
    // libxml2 passes a namespace node as an xmlNs, which has no parent link, so the walk upwards
    // must start at the element given as parent. Elements, text and attributes start from
    // themselves.
    xmlNodePtr from = node && node->type != XML_NAMESPACE_DECL ? node : parent;
    for (xmlNodePtr at = from; at; at = at->parent) {
        if (at == top) return 1;
    }
    return 0;
}

// SignedInfo canonicalised by the method it names; false when that fails.
bool Canonical(xmlNodePtr signedInfo, std::string& out) {
    xmlNodePtr method = DsigChild(signedInfo, xmlSecNodeCanonicalizationMethod);
    xmlChar* uri = xmlGetNoNsProp(method, xmlSecAttrAlgorithm);
    const Algorithm* algorithm = FindAlgorithm(uri, Algorithm::Canonicalization);
    xmlFree(uri);
    if (!algorithm) return false;
    // Exclusive canonicalisation may name prefixes to treat inclusively.
    std::vector<std::string> prefixes;
    if (algorithm->c14nMode == XML_C14N_EXCLUSIVE_1_0) {
        for (xmlNodePtr child = method->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE || !child->ns ||
                !xmlStrEqual(child->name, xmlSecNodeInclusiveNamespaces) ||
                !xmlStrEqual(child->ns->href, xmlSecNsExcC14N))
                continue;
            xmlChar* list = xmlGetNoNsProp(child, xmlSecAttrPrefixList);
            std::string text = list ? reinterpret_cast<char*>(list) : "";
            xmlFree(list);
            size_t at = 0;
            // Splits the list at white space. For "ds xs" the first round takes "ds" and goes on
            // at 2; the second starts at 3, finds no end, takes the rest "xs" and sets the
            // position to npos, which ends the loop.
            while ((at = text.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
                size_t end = text.find_first_of(" \t\r\n", at);
                prefixes.push_back(text.substr(at, end - at));
                at = end;
            }
        }
    }
    int comments = algorithm->comments ? 1 : 0;
    xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
    if (!buffer) return false;
    int result = -1;
    if (algorithm->c14nMode == XML_C14N_EXCLUSIVE_1_0 && prefixes.empty()) {
        // Exclusive canonicalisation depends on SignedInfo alone and the namespaces it
        // uses, which a copy declares at its top: no walk over the whole document.
        xmlDocPtr copy = xmlNewDoc(BAD_CAST "1.0");
        xmlNodePtr top = copy ? xmlDocCopyNode(signedInfo, copy, 1) : nullptr;
        if (top) {
            xmlDocSetRootElement(copy, top);
            // With neither a callback nor a node set, the whole copy is canonicalised, and it
            // holds nothing but SignedInfo.
            result = xmlC14NExecute(copy, nullptr, nullptr, XML_C14N_EXCLUSIVE_1_0, nullptr,
                                    comments, buffer);
        }
        xmlFreeDoc(copy);
    } else {
        // Inclusive methods also render namespaces that ancestors declare, and so do listed
        // prefixes, so SignedInfo is canonicalised where it stands. The list borrows the strings
        // in prefixes, which must stay unchanged until the call returns, and libxml2 expects a
        // null at its end.
        std::vector<xmlChar*> prefixList;
        for (auto& prefix : prefixes)
            prefixList.push_back(BAD_CAST prefix.data());
        prefixList.push_back(nullptr);
        result = xmlC14NExecute(signedInfo->doc, InSubtree, signedInfo, algorithm->c14nMode,
                                prefixes.empty() ? nullptr : prefixList.data(), comments, buffer);
    }
    // The bytes are copied out before the buffer is closed, because closing it frees them.
    if (result >= 0)
        out.assign(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)),
                   xmlOutputBufferGetSize(buffer));
    xmlOutputBufferClose(buffer);
    return result >= 0;
}

// DSA and ECDSA values in XML-DSig are r and s side by side; OpenSSL checks their DER
// form, a sequence of the two integers, which is the same for both.
bool PairToDer(std::vector<unsigned char>& value) {
    // Both halves have the same width, so an odd length cannot be a pair. A value of 64 bytes
    // gives r from bytes 0 to 31 and s from bytes 32 to 63; leading zeros disappear in the DER
    // integers.
    if (value.empty() || value.size() % 2) return false;
    size_t half = value.size() / 2;
    ECDSA_SIG* signature = ECDSA_SIG_new();
    BIGNUM* r = BN_bin2bn(value.data(), static_cast<int>(half), nullptr);
    BIGNUM* s = BN_bin2bn(value.data() + half, static_cast<int>(half), nullptr);
    // ECDSA_SIG_set0 takes over r and s only when it succeeds. On failure they are freed
    // separately here; after success, freeing the signature frees them too.
    if (!signature || !r || !s || ECDSA_SIG_set0(signature, r, s) != 1) {
        BN_free(r);
        BN_free(s);
        ECDSA_SIG_free(signature);
        return false;
    }
    unsigned char* der = nullptr;
    int length = i2d_ECDSA_SIG(signature, &der);
    ECDSA_SIG_free(signature);
    if (length <= 0) return false;
    value.assign(der, der + length);
    OPENSSL_free(der);
    return true;
}

// Tries one key against the value. A key of another type than the method names is turned down
// before any computation, so an RSA certificate is never tried for an ECDSA method. RSA values are
// used as they are; only the pairs of DSA and ECDSA are converted, in a copy, so the next
// certificate sees the original value.
bool ValueVerifies(EVP_PKEY* key, const Algorithm& method, const std::string& data,
                   const std::vector<unsigned char>& value) {
    if (EVP_PKEY_get_base_id(key) != method.keyType) return false;
    std::vector<unsigned char> signature = value;
    if ((method.keyType == EVP_PKEY_EC || method.keyType == EVP_PKEY_DSA) && !PairToDer(signature))
        return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok =
        context && EVP_DigestVerifyInit(context, nullptr, method.digest(), nullptr, key) == 1 &&
        EVP_DigestVerify(context, signature.data(), signature.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(context);
    return ok;
}

} // namespace

EVP_PKEY* VerifySignedInfo(xmlNodePtr signature) {
    xmlNodePtr signedInfo = DsigChild(signature, xmlSecNodeSignedInfo);
    xmlNodePtr valueNode = DsigChild(signature, xmlSecNodeSignatureValue);
    xmlNodePtr methodNode = DsigChild(signedInfo, xmlSecNodeSignatureMethod);
    xmlChar* uri = xmlGetNoNsProp(methodNode, xmlSecAttrAlgorithm);
    const Algorithm* method = FindAlgorithm(uri, Algorithm::SignatureMethod);
    xmlFree(uri);
    bool ok = false;
    // A missing SignatureValue leaves ok false, so the check below handles it together with text
    // that does not decode.
    std::vector<unsigned char> value =
        valueNode ? ElementBytes(valueNode, &ok) : std::vector<unsigned char>();
    std::string canonical;
    if (!method || !ok || value.empty()) {
        LogLine("error: the signature has no readable SignatureValue; not valid");
        return nullptr;
    }
    if (!Canonical(signedInfo, canonical)) {
        LogLine("error: SignedInfo cannot be canonicalised; not valid");
        return nullptr;
    }
    X509Stack certificates = KeyInfoCertificates(signature);
    if (sk_X509_num(certificates.get()) == 0) {
        LogLine("error: the signature carries no certificate; not valid");
        return nullptr;
    }
    // The signer is the certificate whose key verifies the value; then it must chain.
    for (int i = 0; i < sk_X509_num(certificates.get()); ++i) {
        X509* certificate = sk_X509_value(certificates.get(), i);
        EVP_PKEY* key = X509_get0_pubkey(certificate);
        if (!key || !ValueVerifies(key, *method, canonical, value)) continue;
        std::string reason;
        // A certificate whose key does not fit is passed over, but once one has verified the
        // value, a failed chain ends the check: no later certificate is tried. The whole stack
        // goes along so that the others can serve as intermediates.
        if (!PlatformVerifyCertificateChain(certificate, certificates.get(), nullptr, &reason)) {
            LogLine("error: the signature's certificate does not chain to a trust anchor: " +
                    reason + "; not valid");
            return nullptr;
        }
        // The key belongs to the certificate, which is freed with the stack on return; the added
        // reference keeps it alive for the caller.
        EVP_PKEY_up_ref(key);
        return key;
    }
    LogLine("error: the signature value does not verify with the certificates it carries; "
            "not valid");
    return nullptr;
}

} // namespace sealwright
