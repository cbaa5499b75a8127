// What Sealwright accepts in a signature: the algorithms and forms that the system itself
// writes, checked before anything of the signature is processed. Everything else is
// refused (logged) and the signature counts as not valid.
#pragma once

#include <libxml/c14n.h>
#include <libxml/tree.h>
#include <openssl/types.h>
#include <xmlsec/transforms.h>

#include <string>
#include <vector>

namespace sealwright {

constexpr int kMaxReferences = 16;
constexpr int kMaxTransforms = 8;
constexpr int kMaxCertificates = 16; // X509Certificate elements read from one KeyInfo
constexpr int kMaxSignatures = 30;   // nesting levels that verifyAll walks

// One accepted algorithm: its URI, what it is used for, and how it is computed.
struct Algorithm {
    enum Use { Canonicalization, Transform, Digest, SignatureMethod };
    const char* uri;
    Use use;
    xmlSecTransformId (*transform)();    // the xmlsec transform that computes it
    int c14nMode = XML_C14N_1_0;         // canonicalisations
    bool comments = false;               //
    const EVP_MD* (*digest)() = nullptr; // signature methods
    int keyType = 0; // signature methods: EVP_PKEY_RSA, EVP_PKEY_DSA or EVP_PKEY_EC
};

// The accepted algorithm with that URI and use; null when it is not accepted.
const Algorithm* FindAlgorithm(const xmlChar* uri, Algorithm::Use use);

// The xmlsec transforms of every accepted algorithm of that use.
std::vector<xmlSecTransformId> AlgorithmTransforms(Algorithm::Use use);

// The XML-DSig child of `parent` with that name, or null.
xmlNodePtr DsigChild(xmlNodePtr parent, const xmlChar* name);
bool IsDsig(xmlNodePtr node, const xmlChar* name);

// Checks the signature before it is processed (signing or verifying): SignedInfo with an
// accepted canonicalisation and signature method; at most kMaxReferences references,
// each to "" (the whole document) or "#id" (the element with that Id), none of the
// Manifest type, each with at most kMaxTransforms accepted transforms and an accepted
// digest method; no Manifest element in the signature (nested signatures aside); no
// RetrievalMethod in KeyInfo. False, with the reason logged, when anything else is there.
bool SignatureAllowed(xmlNodePtr signature);

// Whether every Id of the document (attributes Id, ID, id, xml:id and those a DTD
// declares as IDs) names one element only. Logged when not.
bool IdsUnique(xmlDocPtr document);

// Whether the signature covers what a reader of the envelope takes from it: its first
// Object element must be exactly the element that one of its references names ("#"
// and the Object's Id); a signature without Object must sign the whole document ("").
// Logged when not.
bool CoversWhatIsRead(xmlNodePtr signature);

} // namespace sealwright
