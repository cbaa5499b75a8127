// The first step of verifying: the signature value over SignedInfo, checked with the
// certificate that KeyInfo carries, before any reference is dereferenced or transformed.
#pragma once

#include <libxml/tree.h>
#include <openssl/types.h>

namespace sealwright {

// The public key of the certificate in KeyInfo's X509Data that chains to a trust anchor
// and with which the signature value over the canonical SignedInfo verifies (the caller
// frees it with EVP_PKEY_free). Null, with the reason logged, when there is none. The
// signature must have passed SignatureAllowed.
EVP_PKEY* VerifySignedInfo(xmlNodePtr signature);

} // namespace sealwright
