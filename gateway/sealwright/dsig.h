// Signature contexts shared by signing and verification, restricted to what the policy
// (policy.h) accepts: same-document references, the system's own transforms, keys
// given by the caller (never looked up from KeyInfo by xmlsec).
#pragma once

#include <libxml/tree.h>
#include <openssl/types.h>
#include <xmlsec/keys.h>
#include <xmlsec/xmldsig.h>

namespace sealwright {

// The first XML-DSig Signature element at or below the node or its following siblings.
xmlNodePtr FindSignature(xmlNodePtr from);

// A signature context that signs or verifies with `key` (the context owns it, also on
// failure) and accepts only the policy's algorithms. Null on failure (logged).
xmlSecDSigCtxPtr CreateSignatureContext(xmlSecKeyPtr key);

// An xmlsec key holding the public or private key (a reference is taken). Null on failure.
xmlSecKeyPtr KeyFromEvp(EVP_PKEY* key);

enum class Verdict { Valid, Invalid, Error };

// Verifies one signature element: the policy, what a reader takes from the envelope,
// the signature value over SignedInfo with a trusted certificate, then the references.
// `idsUnique`: whether the document's Ids are unique (a document where one repeats has no
// valid signature).
Verdict VerifySignature(xmlNodePtr signature, bool idsUnique);

} // namespace sealwright
