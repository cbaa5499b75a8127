// Digests of the form data: the key under which a picture carried inside a form is kept
// (its attributes `imghsh` and `imghshref` hold it, so the key is part of the form format).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The SHA-1 digest of the bytes, in Base64 (28 characters).
std::string Sha1Base64OfBytes(const uint8_t* bytes, size_t size);
