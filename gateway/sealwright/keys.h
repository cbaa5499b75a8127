// The signer's key from the platform's certificate stores: the key and chain of a
// certificate in "MY" that chains to a trust anchor (platform/crypt/trust.h).
#pragma once

#include <xmlsec/keys.h>

#include <string>

namespace sealwright {

// Finds the signer's certificate in "MY" by subject, checks that it is valid now and
// chains to a trust anchor, acquires its private key and makes an xmlsec key of it with
// the certificate and its chain (the certificate first), named by the subject. Null on
// failure (logged).
xmlSecKeyPtr SignerKey(const std::string& subject);

} // namespace sealwright
