/*
 * Builds xmlsec signature contexts that accept only the policy's algorithms, and uses one to
 * verify a signature element. Verification runs in stages: the policy and coverage checks, then
 * the signature value over SignedInfo, which yields the signer's key, and last xmlsec's own pass
 * with that key, which also checks the reference digests. The policy's algorithm table feeds both
 * the checks on the XML and the lists enabled in the context, so the two agree. Keys are reference
 * counted, and ownership passes from the OpenSSL key to the xmlsec key and on to the context.
 */
#include "gateway/sealwright/dsig.h"

#include "gateway/sealwright/log.h"
#include "gateway/sealwright/policy.h"
#include "gateway/sealwright/signedinfo.h"

#include <openssl/evp.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/xmltree.h>

#include <cstdio>

namespace sealwright {

xmlNodePtr FindSignature(xmlNodePtr from) {
    return from ? xmlSecFindNode(from, xmlSecNodeSignature, xmlSecDSigNs) : nullptr;
}

xmlSecKeyPtr KeyFromEvp(EVP_PKEY* evp) {
    // The extra reference is for the adopting call below, which takes one over; the caller keeps
    // its own and must still free it.
    if (!evp || EVP_PKEY_up_ref(evp) != 1) return nullptr;
    xmlSecKeyDataPtr value = xmlSecOpenSSLEvpKeyAdopt(evp);
    if (!value) {
        EVP_PKEY_free(evp);
        return nullptr;
    }
    xmlSecKeyPtr key = xmlSecKeyCreate();
    // The key owns the value only after a successful set, so on failure the two are destroyed
    // separately.
    if (!key || xmlSecKeySetValue(key, value) < 0) {
        xmlSecKeyDataDestroy(value);
        if (key) xmlSecKeyDestroy(key);
        return nullptr;
    }
    return key;
}

xmlSecDSigCtxPtr CreateSignatureContext(xmlSecKeyPtr key) {
    // No keys manager: xmlsec never looks for keys or trust on its own.
    xmlSecDSigCtxPtr context = key ? xmlSecDSigCtxCreate(nullptr) : nullptr;
    if (!context) {
        // The context does not own the key yet, so it is destroyed here. Once signKey is set,
        // destroying the context destroys the key too.
        if (key) xmlSecKeyDestroy(key);
        LogLine("error: failed to create signature context");
        return nullptr;
    }
    context->signKey = key;
    context->enabledReferenceUris = static_cast<xmlSecTransformUriType>(
        xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument);
    // Level 0 stops xmlsec from following any RetrievalMethod in KeyInfo.
    context->keyInfoReadCtx.maxRetrievalMethodLevel = 0;
    // A single failed registration makes the whole context unusable, so a partly filled list is
    // never handed out. Canonicalizations go into both lists, as they can serve as a reference
    // transform and as the method for SignedInfo.
    bool ok = true;
    for (auto use : {Algorithm::Canonicalization, Algorithm::Transform, Algorithm::Digest})
        for (xmlSecTransformId id : AlgorithmTransforms(use))
            ok = ok && xmlSecDSigCtxEnableReferenceTransform(context, id) >= 0;
    for (auto use : {Algorithm::Canonicalization, Algorithm::SignatureMethod})
        for (xmlSecTransformId id : AlgorithmTransforms(use))
            ok = ok && xmlSecDSigCtxEnableSignatureTransform(context, id) >= 0;
    if (!ok) {
        xmlSecDSigCtxDestroy(context);
        LogLine("error: failed to create signature context");
        return nullptr;
    }
    return context;
}

Verdict VerifySignature(xmlNodePtr signature, bool idsUnique) {
    // The document's own claims are judged before any cryptography, and these checks must all pass
    // before a key is taken from the signature.
    if (!idsUnique || !SignatureAllowed(signature) || !CoversWhatIsRead(signature))
        return Verdict::Invalid;
    EVP_PKEY* signer = VerifySignedInfo(signature);
    if (!signer) return Verdict::Invalid;
    xmlSecDSigCtxPtr context = CreateSignatureContext(KeyFromEvp(signer));
    // The xmlsec key holds its own reference, so this one can go even when the context could not
    // be made.
    EVP_PKEY_free(signer);
    if (!context) {
        fputs("Error: failed to create signature context\n", stderr);
        return Verdict::Error;
    }
    // Keep the references and the signature for inspection; manifests are refused above.
    context->flags = XMLSEC_DSIG_FLAGS_STORE_SIGNEDINFO_REFERENCES |
                     XMLSEC_DSIG_FLAGS_STORE_MANIFEST_REFERENCES |
                     XMLSEC_DSIG_FLAGS_STORE_SIGNATURE | XMLSEC_DSIG_FLAGS_IGNORE_MANIFESTS;
    Verdict verdict;
    // A negative return means that processing broke down, which is Error; a completed check that
    // does not succeed is Invalid.
    if (xmlSecDSigCtxVerify(context, signature) < 0) {
        fputs("Error: signature verification failed\n", stderr);
        LogLine("error: signature verification failed");
        verdict = Verdict::Error;
    } else if (context->status == xmlSecDSigStatusSucceeded) {
        verdict = Verdict::Valid;
    } else {
        LogLine("error: a reference of the signature does not match its digest; not valid");
        verdict = Verdict::Invalid;
    }
    xmlSecDSigCtxDestroy(context);
    return verdict;
}

} // namespace sealwright
