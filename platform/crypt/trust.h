// Where trust in certificates comes from: the user's "ROOT" store and the configured CA
// bundle are the trust anchors, nothing else (neither OpenSSL's default locations nor
// its environment variables); "CA" holds intermediate certificates.
#pragma once

#include "platform/crypt/types.h"

#include <openssl/types.h>

#include <string>
#include <vector>

// The system's CA bundle file, or the empty text when the system has none. The
// environment variable PENNET_CA_BUNDLE moves it (an empty value means none).
#define PLATFORM_ENV_CA_BUNDLE "PENNET_CA_BUNDLE"
std::string PlatformSystemCaBundle();

// The trust anchors as a list for OpenSSL's verification (X509_STORE_CTX_set0_trusted_stack):
// the certificates of the "ROOT" store (read again only when its folder changed) and of
// the CA bundle. The references that keep the store's certificates alive are added to
// `held`; after use the caller frees them (X509_free) and the list (sk_X509_free), not
// its certificates.
STACK_OF(X509) * PlatformTrustAnchors(std::vector<X509*>& held);

// Whether the certificate chains, at this moment, to a trust anchor: a certificate of the
// "ROOT" store or of the CA bundle (read once per process for each bundle path). The
// certificates of `untrusted` (may be null) and of the "CA" store may serve as
// intermediates. On success `intermediates` (when not null) receives the chain between
// the certificate and its anchor, both excluded, nearest first, each with a reference
// that the caller frees (X509_free). On failure `reason` (when not null) says why.
bool PlatformVerifyCertificateChain(X509* certificate, STACK_OF(X509) * untrusted,
                                    std::vector<X509*>* intermediates, std::string* reason);
