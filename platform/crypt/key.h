// Private keys of certificates. A certificate that came from a PKCS#12 file of a store
// has a private key; acquiring it decrypts the key (asking for the file's password
// through the password hook when the store does not hold the key yet).
#pragma once

#include "platform/crypt/types.h"

#define AT_KEYEXCHANGE 1
#define AT_SIGNATURE 2
#define CRYPT_ACQUIRE_CACHE_FLAG 0x00000001
#define CRYPT_ACQUIRE_SILENT_FLAG 0x00000040

// Gives a handle to the certificate's private key, to be released with
// CryptReleaseContext (*pfCallerFreeProv is always TRUE here). With
// CRYPT_ACQUIRE_SILENT_FLAG no password is asked. Fails with CRYPT_E_NO_KEY_PROPERTY
// (no private key), ERROR_CANCELLED (no password given), ERROR_INVALID_PASSWORD (three
// wrong passwords) or ERROR_BAD_FORMAT (unreadable file or a key that does not match
// the certificate).
BOOL CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT pCert, DWORD dwFlags, void* pvParameters,
                                       HCRYPTPROV_OR_NCRYPT_KEY_HANDLE* phCryptProvOrNCryptKey,
                                       DWORD* pdwKeySpec, BOOL* pfCallerFreeProv);

BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags);

// The layer's own access for libraries that do their cryptography with OpenSSL: the
// key behind a handle from CryptAcquireCertificatePrivateKey, borrowed (it lives as
// long as the handle). Null for a handle that is not a key.
struct evp_pkey_st;
evp_pkey_st* PlatformCryptKeyEvp(HCRYPTPROV hProv);
