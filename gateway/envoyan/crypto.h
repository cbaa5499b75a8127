// The cryptographic steps of a submission: a detached PKCS#7 signature with a
// certificate the user picks through the core, a PKCS#7 enveloped message for the
// service's certificate, and Base64 text. Result codes as the exports give them.
#pragma once

#include "platform/win32/types.h"

// DigitalSign: the core's certificate chooser could not be reached (its caller ends the
// send as an unexpected failure).
constexpr int kSignCoreUnavailable = -100;

// The hash a signature uses for the identifier a caller names: the identifier the
// gateway libraries pass for MD5 (and null) mean MD5; others stand as they are.
const char* SignatureHashOid(const char* hashOid);

// The Base64 text of the bytes (no line breaks), written into `out` (size 4*ceil(n/3)).
void EncodeBase64(const BYTE* data, size_t length, char* out);
