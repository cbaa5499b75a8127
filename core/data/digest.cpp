#include "core/data/digest.h"

#include "core/foundation/base64.h"

#include <openssl/evp.h>

std::string Sha1Base64OfBytes(const uint8_t* bytes, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    static const uint8_t kNothing = 0;
    if (!EVP_Digest(bytes != nullptr ? bytes : &kNothing, bytes != nullptr ? size : 0, digest,
                    &length, EVP_sha1(), nullptr))
        return {};
    Base64Coder coder;
    coder.Encode(digest, length);
    return coder.Text() != nullptr ? std::string(coder.Text()) : std::string();
}
