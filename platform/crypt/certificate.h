// Certificates outside stores and their usages: a context made from DER bytes, the
// enhanced-key-usage search of CertFindCertificateInStore and the key-usage bits.
#pragma once

#include "platform/crypt/types.h"

// ASN.1 decoding errors.
#define CRYPT_E_ASN1_ERROR 0x80093100L
#define CRYPT_E_ASN1_CORRUPT 0x80093103L
#define CRYPT_E_ASN1_EOD 0x80093102L
#define CRYPT_E_ASN1_BADTAG 0x8009310BL

// Makes a context of a DER certificate. Up to three bytes may follow the certificate
// (what a Base64 decoder leaves after its last group); anything else fails with
// CRYPT_E_ASN1_EOD (cut short), CRYPT_E_ASN1_BADTAG (not a certificate) or
// CRYPT_E_ASN1_CORRUPT. Freed with CertFreeCertificateContext; it belongs to no store.
PCCERT_CONTEXT CertCreateCertificateContext(DWORD dwCertEncodingType, const BYTE* pbCertEncoded,
                                            DWORD cbCertEncoded);

// Enhanced key usages.
struct CERT_ENHKEY_USAGE {
    DWORD cUsageIdentifier;
    LPSTR* rgpszUsageIdentifier;
};
using CERT_USAGE_MATCH_USAGE = CERT_ENHKEY_USAGE;
using PCERT_ENHKEY_USAGE = CERT_ENHKEY_USAGE*;
#define szOID_PKIX_KP_SERVER_AUTH "1.3.6.1.5.5.7.3.1"
#define szOID_PKIX_KP_CLIENT_AUTH "1.3.6.1.5.5.7.3.2"
#define szOID_PKIX_KP_CODE_SIGNING "1.3.6.1.5.5.7.3.3"
#define szOID_PKIX_KP_EMAIL_PROTECTION "1.3.6.1.5.5.7.3.4"
#define szOID_KEY_USAGE "2.5.29.15"
#define szOID_ENHANCED_KEY_USAGE "2.5.29.37"
#define szOID_BASIC_CONSTRAINTS2 "2.5.29.19"

// CertFindCertificateInStore by enhanced key usage (pvFindPara: a CERT_ENHKEY_USAGE):
// certificates whose extension lists every usage asked for (any usage when none is
// asked). With CERT_FIND_OPTIONAL_ENHKEY_USAGE_FLAG certificates without the extension
// match too, as they may be used for anything.
#define CERT_COMPARE_ENHKEY_USAGE 10
#define CERT_FIND_ENHKEY_USAGE (CERT_COMPARE_ENHKEY_USAGE << 16)
#define CERT_FIND_OPTIONAL_ENHKEY_USAGE_FLAG 0x1

// Key-usage bits (first byte of the extension's bit string).
#define CERT_DIGITAL_SIGNATURE_KEY_USAGE 0x80
#define CERT_NON_REPUDIATION_KEY_USAGE 0x40
#define CERT_KEY_ENCIPHERMENT_KEY_USAGE 0x20
#define CERT_DATA_ENCIPHERMENT_KEY_USAGE 0x10
#define CERT_KEY_AGREEMENT_KEY_USAGE 0x08
#define CERT_KEY_CERT_SIGN_KEY_USAGE 0x04
#define CERT_CRL_SIGN_KEY_USAGE 0x02
#define CERT_ENCIPHER_ONLY_KEY_USAGE 0x01
#define CERT_DECIPHER_ONLY_KEY_USAGE 0x80 // second byte

// The key-usage bits of the certificate (pCertInfo of one of the layer's contexts) into
// cbKeyUsage bytes. FALSE with the bytes zeroed when it has no key-usage extension
// (last error 0): it may then be used for anything.
BOOL CertGetIntendedKeyUsage(DWORD dwCertEncodingType, PCERT_INFO pCertInfo, BYTE* pbKeyUsage,
                             DWORD cbKeyUsage);
