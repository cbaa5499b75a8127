// Certificate stores. A system store ("MY", "ROOT", "CA", "AddressBook") is a folder of
// that name under the certificate-store root (PlatformCertStoreRoot): each PKCS#12 file
// (.p12, .pfx) contributes the certificate that goes with its private key, each PEM or
// DER file (.pem, .crt, .cer, .der) the certificates it holds. Opening reads the
// folder; the store is a snapshot of it. A PKCS#12 file whose certificate is encrypted
// asks for its password through the password hook (platform/crypt/password.h) while
// the store opens; its key is then kept in memory with the store and the password is
// forgotten. Stores are read-only here.
#pragma once

#include "platform/crypt/types.h"

// The most key-derivation rounds (MAC and encryption iteration counts) that a PKCS#12
// file may ask for; a file that asks for more is skipped as unreadable. The environment
// variable moves the limit.
#define PLATFORM_ENV_PKCS12_MAX_ITERATIONS "PENNET_PKCS12_MAX_ITERATIONS"
constexpr long kDefaultPkcs12MaxIterations = 1000000;

// CertOpenStore providers and flags understood here.
#define CERT_STORE_PROV_SYSTEM_A ((LPCSTR)9)
#define CERT_STORE_PROV_SYSTEM_W ((LPCSTR)10)
#define CERT_STORE_PROV_SYSTEM CERT_STORE_PROV_SYSTEM_W
#define CERT_SYSTEM_STORE_CURRENT_USER 0x00010000
#define CERT_SYSTEM_STORE_LOCAL_MACHINE 0x00020000
#define CERT_STORE_READONLY_FLAG 0x00008000
#define CERT_STORE_OPEN_EXISTING_FLAG 0x00004000
#define CERT_CLOSE_STORE_FORCE_FLAG 0x00000001
#define CERT_CLOSE_STORE_CHECK_FLAG 0x00000002

// CertFindCertificateInStore search types.
#define CERT_COMPARE_SHIFT 16
#define CERT_COMPARE_ANY 0
#define CERT_COMPARE_NAME 2
#define CERT_COMPARE_NAME_STR_A 7
#define CERT_COMPARE_NAME_STR_W 8
#define CERT_INFO_ISSUER_FLAG 4
#define CERT_INFO_SUBJECT_FLAG 7
#define CERT_FIND_ANY (CERT_COMPARE_ANY << CERT_COMPARE_SHIFT)
#define CERT_FIND_SUBJECT_NAME ((CERT_COMPARE_NAME << CERT_COMPARE_SHIFT) | CERT_INFO_SUBJECT_FLAG)
#define CERT_FIND_ISSUER_NAME ((CERT_COMPARE_NAME << CERT_COMPARE_SHIFT) | CERT_INFO_ISSUER_FLAG)
#define CERT_FIND_SUBJECT_STR_A                                                                    \
    ((CERT_COMPARE_NAME_STR_A << CERT_COMPARE_SHIFT) | CERT_INFO_SUBJECT_FLAG)
#define CERT_FIND_SUBJECT_STR_W                                                                    \
    ((CERT_COMPARE_NAME_STR_W << CERT_COMPARE_SHIFT) | CERT_INFO_SUBJECT_FLAG)
#define CERT_FIND_SUBJECT_STR CERT_FIND_SUBJECT_STR_W
#define CERT_FIND_ISSUER_STR_A                                                                     \
    ((CERT_COMPARE_NAME_STR_A << CERT_COMPARE_SHIFT) | CERT_INFO_ISSUER_FLAG)
#define CERT_FIND_ISSUER_STR_W                                                                     \
    ((CERT_COMPARE_NAME_STR_W << CERT_COMPARE_SHIFT) | CERT_INFO_ISSUER_FLAG)
#define CERT_FIND_ISSUER_STR CERT_FIND_ISSUER_STR_W

// Opens the system store of that name for the current user (the provider handle is
// ignored). A store whose folder does not exist opens empty. Null with the last error
// set when the name is missing or not a plain folder name.
HCERTSTORE CertOpenSystemStoreW(HCRYPTPROV_LEGACY hProv, LPCWSTR szSubsystemProtocol);
HCERTSTORE CertOpenSystemStoreA(HCRYPTPROV_LEGACY hProv, LPCSTR szSubsystemProtocol);

// Opens a store through a provider. Only the system-store providers are offered
// (pvPara is the store name, wide or 8-bit as the provider says; the location flags
// are accepted and both mean the user's stores); others fail with
// ERROR_NOT_SUPPORTED.
HCERTSTORE CertOpenStore(LPCSTR lpszStoreProvider, DWORD dwEncodingType, HCRYPTPROV_LEGACY hProv,
                         DWORD dwFlags, const void* pvPara);

// Another reference to an open store.
HCERTSTORE CertDuplicateStore(HCERTSTORE hCertStore);

// Drops one reference to the store. The store's memory lives on while contexts taken
// from it are held; with CERT_CLOSE_STORE_CHECK_FLAG the result is FALSE (last error
// CRYPT_E_PENDING_CLOSE) when such contexts remain, as on Windows.
BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags);
#define CRYPT_E_PENDING_CLOSE 0x8009200FL

// The certificate after pPrevCertContext (the first when it is null); the previous
// context is freed. Null with CRYPT_E_NOT_FOUND at the end.
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pPrevCertContext);

// The next certificate after pPrevCertContext that matches: CERT_FIND_ANY;
// CERT_FIND_SUBJECT_NAME / CERT_FIND_ISSUER_NAME (pvFindPara: a CERT_NAME_BLOB equal to
// the encoded name); CERT_FIND_SUBJECT_STR_A/W / CERT_FIND_ISSUER_STR_A/W (pvFindPara:
// a text contained in the name in its X.500 or simple form, ignoring case);
// CERT_FIND_ENHKEY_USAGE (platform/crypt/certificate.h). The
// previous context is freed. Null with CRYPT_E_NOT_FOUND when none is left.
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                          DWORD dwFindFlags, DWORD dwFindType,
                                          const void* pvFindPara, PCCERT_CONTEXT pPrevCertContext);

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT pCertContext);

// Whether the time (now when null) lies within the certificate's validity: -1 before
// its start, 1 after its end, 0 within.
LONG CertVerifyTimeValidity(LPFILETIME pTimeToVerify, PCERT_INFO pCertInfo);
