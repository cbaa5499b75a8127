// Digests of the form data: the key under which a picture carried inside a form is kept
// (its attributes `imghsh` and `imghshref` hold it, so the key is part of the form format).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The SHA-1 digest of the bytes (20 bytes); empty, after an error box, when it could not
// be made: a failed step never gives a half-made digest.
std::vector<uint8_t> Sha1OfBytes(const uint8_t* bytes, size_t size);
// The same digest in Base64 (28 characters); empty when it could not be made.
std::string Sha1Base64OfBytes(const uint8_t* bytes, size_t size);
