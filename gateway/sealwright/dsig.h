// Signature contexts shared by signing and verification: what a trusted verifier
// allows (same-document references only, a bounded number of references and
// transforms, no XSLT, certificates as the only key information).
#pragma once

#include <libxml/tree.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/xmldsig.h>

namespace sealwright {

constexpr int kMaxReferences = 16;
constexpr int kMaxTransforms = 8;
constexpr int kMaxSignatures = 30; // nesting levels that verifyAll walks

// The first XML-DSig Signature element at or below the node or its following siblings.
xmlNodePtr FindSignature(xmlNodePtr from);

// Checks the signature's references before any processing; false (logged) when it asks
// for what is refused.
bool ReferencesAllowed(xmlNodePtr signature);

// A signature context on the keys manager with the restrictions above. Null on failure.
xmlSecDSigCtxPtr CreateSignatureContext(xmlSecKeysMngrPtr manager);

enum class Verdict { Valid, Invalid, Error };

// Verifies one signature element.
Verdict VerifySignature(xmlSecKeysMngrPtr manager, xmlNodePtr signature);

} // namespace sealwright
