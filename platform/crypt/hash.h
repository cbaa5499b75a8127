// Cryptographic contexts and hashes: the provider contexts that CryptoAPI callers acquire
// before hashing or encrypting, and SHA-1 hashes. Contexts carry no keys here (keys of
// certificates come through CryptAcquireCertificatePrivateKey); named key containers
// exist in memory for the life of the process.
#pragma once

#include "platform/crypt/types.h"

using ALG_ID = unsigned int;
using HCRYPTHASH = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;

#define PROV_RSA_FULL 1

// CryptAcquireContext flags.
#define CRYPT_VERIFYCONTEXT 0xF0000000
#define CRYPT_NEWKEYSET 0x00000008
#define CRYPT_DELETEKEYSET 0x00000010
#define CRYPT_MACHINE_KEYSET 0x00000020
#define CRYPT_SILENT 0x00000040

// Hash algorithms and hash parameters.
#define CALG_MD5 0x00008003
#define CALG_SHA1 0x00008004
#define HP_ALGID 0x0001
#define HP_HASHVAL 0x0002
#define HP_HASHSIZE 0x0004

// Error codes of providers and hashes.
#define NTE_BAD_HASH 0x80090002L
#define NTE_BAD_SIGNATURE 0x80090006L
#define NTE_BAD_ALGID 0x80090008L
#define NTE_BAD_FLAGS 0x80090009L
#define NTE_BAD_TYPE 0x8009000AL
#define NTE_BAD_HASH_STATE 0x8009000CL
#define NTE_EXISTS 0x8009000FL
#define NTE_BAD_PROV_TYPE 0x80090014L

// Acquires a context of the PROV_RSA_FULL type. The default container (no name) and
// CRYPT_VERIFYCONTEXT always open; a named container opens when this process made it
// with CRYPT_NEWKEYSET (NTE_EXISTS when it already exists, NTE_BAD_KEYSET when it is
// asked for without the flag). The provider name must be null. Released with
// CryptReleaseContext.
BOOL CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider,
                          DWORD dwProvType, DWORD dwFlags);
BOOL CryptAcquireContextA(HCRYPTPROV* phProv, LPCSTR szContainer, LPCSTR szProvider,
                          DWORD dwProvType, DWORD dwFlags);

// A hash of a context: CALG_SHA1 only (other algorithms NTE_BAD_ALGID); no key.
BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags,
                     HCRYPTHASH* phHash);
// Adds bytes; after the value was read the hash takes no more (NTE_BAD_HASH_STATE).
BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags);
// HP_HASHSIZE and HP_ALGID (a DWORD each) or HP_HASHVAL (the digest, which finishes the
// hash). With pbData null *pdwDataLen receives the size; a smaller buffer gives
// ERROR_MORE_DATA with the size in *pdwDataLen.
BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                       DWORD dwFlags);
BOOL CryptDestroyHash(HCRYPTHASH hHash);
