// Keys and trust from the platform's certificate stores: the signer's key and chain
// from "MY", the trust anchors from "ROOT" and the system's CA bundle, intermediate
// certificates from "CA".
#pragma once

#include <xmlsec/keysmngr.h>

#include <string>

namespace sealwright {

// A keys manager of the crypto engine whose certificate store trusts the anchors and
// knows the intermediates. Null on failure (logged).
xmlSecKeysMngrPtr CreateKeysManager();

// Finds the signer's certificate in "MY" by subject, checks that it is valid now and
// chains to a trust anchor, acquires its private key and adds the key (with the
// certificate and its chain, named by the subject) to the keys manager. False on
// failure (logged).
bool AddSignerKey(xmlSecKeysMngrPtr manager, const std::string& subject);

} // namespace sealwright
