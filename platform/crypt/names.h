// Names of certificates as texts: the encoded issuer and subject names written out in
// the forms CryptoAPI writes them, and the display names of a certificate.
#pragma once

#include "platform/crypt/types.h"

// CertNameToStr forms and flags.
#define CERT_SIMPLE_NAME_STR 1
#define CERT_OID_NAME_STR 2
#define CERT_X500_NAME_STR 3
#define CERT_NAME_STR_SEMICOLON_FLAG 0x40000000
#define CERT_NAME_STR_NO_PLUS_FLAG 0x20000000
#define CERT_NAME_STR_NO_QUOTING_FLAG 0x10000000
#define CERT_NAME_STR_CRLF_FLAG 0x08000000
#define CERT_NAME_STR_COMMA_FLAG 0x04000000
#define CERT_NAME_STR_REVERSE_FLAG 0x02000000

// CertGetNameString types and flags.
#define CERT_NAME_EMAIL_TYPE 1
#define CERT_NAME_RDN_TYPE 2
#define CERT_NAME_ATTR_TYPE 3
#define CERT_NAME_SIMPLE_DISPLAY_TYPE 4
#define CERT_NAME_FRIENDLY_DISPLAY_TYPE 5
#define CERT_NAME_ISSUER_FLAG 0x1

// Attribute OIDs commonly asked for.
#define szOID_COMMON_NAME "2.5.4.3"
#define szOID_COUNTRY_NAME "2.5.4.6"
#define szOID_LOCALITY_NAME "2.5.4.7"
#define szOID_STATE_OR_PROVINCE_NAME "2.5.4.8"
#define szOID_ORGANIZATION_NAME "2.5.4.10"
#define szOID_ORGANIZATIONAL_UNIT_NAME "2.5.4.11"
#define szOID_DESCRIPTION "2.5.4.13"
#define szOID_RSA_emailAddr "1.2.840.113549.1.9.1"

// Writes the encoded name in the asked form: CERT_SIMPLE_NAME_STR gives the values
// only, CERT_OID_NAME_STR "2.5.4.3=value" pairs, CERT_X500_NAME_STR "CN=value" pairs
// (the OID for attributes without a short key). Relative names are written in their
// encoded order (CERT_NAME_STR_REVERSE_FLAG reverses it), separated by ", " (or "; "
// with CERT_NAME_STR_SEMICOLON_FLAG, "," with CERT_NAME_STR_COMMA_FLAG, "\r\n" with
// CERT_NAME_STR_CRLF_FLAG); values holding separators or quotes are quoted unless
// CERT_NAME_STR_NO_QUOTING_FLAG. Returns the characters needed including the
// terminating zero; writes at most csz of them (always terminated) when psz is given.
// A name that cannot be decoded gives 1 and an empty text.
DWORD CertNameToStrW(DWORD dwCertEncodingType, PCERT_NAME_BLOB pName, DWORD dwStrType, LPWSTR psz,
                     DWORD csz);
DWORD CertNameToStrA(DWORD dwCertEncodingType, PCERT_NAME_BLOB pName, DWORD dwStrType, LPSTR psz,
                     DWORD csz);

// One name of the certificate's subject (or issuer with CERT_NAME_ISSUER_FLAG):
// CERT_NAME_SIMPLE_DISPLAY_TYPE and CERT_NAME_FRIENDLY_DISPLAY_TYPE the common name,
// else the first organisational unit, organisation or e-mail address;
// CERT_NAME_EMAIL_TYPE the e-mail address; CERT_NAME_RDN_TYPE the whole name
// (pvTypePara: pointer to the CertNameToStr form); CERT_NAME_ATTR_TYPE the value of
// the attribute whose OID pvTypePara names. Returns the characters needed including
// the terminating zero (1 and an empty text when there is no such name).
DWORD CertGetNameStringW(PCCERT_CONTEXT pCertContext, DWORD dwType, DWORD dwFlags, void* pvTypePara,
                         LPWSTR pszNameString, DWORD cchNameString);
DWORD CertGetNameStringA(PCCERT_CONTEXT pCertContext, DWORD dwType, DWORD dwFlags, void* pvTypePara,
                         LPSTR pszNameString, DWORD cchNameString);
