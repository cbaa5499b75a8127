/*
 * Hashes a byte range with OpenSSL's one-shot digest call and encodes the result in Base64; an
 * empty vector from the first step becomes an empty string in the second.
 */
#include "core/data/digest.h"

#include "core/data/certificates.h"
#include "core/foundation/base64.h"

#include <openssl/evp.h>

std::vector<uint8_t> Sha1OfBytes(const uint8_t* bytes, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    static const uint8_t kNothing = 0;
    // A null pointer is hashed as zero bytes, whatever size says, through a valid dummy address.
    if (!EVP_Digest(bytes != nullptr ? bytes : &kNothing, bytes != nullptr ? size : 0, digest,
                    &length, EVP_sha1(), nullptr)) {
        ReportCryptoError("Error during CryptHashData.");
        return {};
    }
    return std::vector<uint8_t>(digest, digest + length);
}

std::string Sha1Base64OfBytes(const uint8_t* bytes, size_t size) {
    const std::vector<uint8_t> digest = Sha1OfBytes(bytes, size);
    if (digest.empty()) return {};
    Base64Coder coder;
    coder.Encode(digest.data(), uint32_t(digest.size()));
    return coder.Text() != nullptr ? std::string(coder.Text()) : std::string();
}
