// PKCS#7 messages: signing (attached or detached), checking the signature of an attached
// signed message, and enveloping for RSA recipients. Algorithms are named by object
// identifier and used exactly as named: digests MD5, SHA-1 and SHA-256, content
// encryption RC4; any other identifier fails with NTE_BAD_ALGID. The results are DER
// (PKCS_7_ASN_ENCODING). There is no decryption here.
#pragma once

#include "platform/crypt/hash.h"
#include "platform/crypt/types.h"

#define szOID_RSA_MD5 "1.2.840.113549.2.5"
#define szOID_RSA_MD2 "1.2.840.113549.2.2"
#define szOID_OIWSEC_sha1 "1.3.14.3.2.26"
#define szOID_NIST_sha256 "2.16.840.1.101.3.4.2.1"
#define szOID_RSA_RC4 "1.2.840.113549.3.4"

// Message errors.
#define CRYPT_E_UNEXPECTED_MSG_TYPE 0x8009200AL
#define CRYPT_E_INVALID_MSG_TYPE 0x80091004L
#define CRYPT_E_SIGNER_NOT_FOUND 0x8009100EL
#define CRYPT_E_NO_SIGNER 0x8009200EL
#define CRYPT_E_UNKNOWN_ALGO 0x80091002L
#define CRYPT_E_STREAM_MSG_NOT_READY 0x80091010L

using CRYPT_ATTR_BLOB = CRYPT_INTEGER_BLOB;
using CRYPT_HASH_BLOB = CRYPT_INTEGER_BLOB;

// An attribute: its OID and its DER-encoded values.
struct CRYPT_ATTRIBUTE {
    LPSTR pszObjId;
    DWORD cValue;
    CRYPT_ATTR_BLOB* rgValue;
};
using PCRYPT_ATTRIBUTE = CRYPT_ATTRIBUTE*;

struct CRL_CONTEXT;
using PCCRL_CONTEXT = const CRL_CONTEXT*;

struct CRYPT_SIGN_MESSAGE_PARA {
    DWORD cbSize;
    DWORD dwMsgEncodingType;
    PCCERT_CONTEXT pSigningCert; // its private key comes through the store (password hook)
    CRYPT_ALGORITHM_IDENTIFIER HashAlgorithm;
    void* pvHashAuxInfo;
    DWORD cMsgCert; // the certificates the message carries (the signer's only when listed)
    PCCERT_CONTEXT* rgpMsgCert;
    DWORD cMsgCrl; // must be 0: there are no revocation lists here
    PCCRL_CONTEXT* rgpMsgCrl;
    DWORD cAuthAttr; // none: the signature is over the content alone
    PCRYPT_ATTRIBUTE rgAuthAttr;
    DWORD cUnauthAttr;
    PCRYPT_ATTRIBUTE rgUnauthAttr;
    DWORD dwFlags;
    DWORD dwInnerContentType;
};
using PCRYPT_SIGN_MESSAGE_PARA = CRYPT_SIGN_MESSAGE_PARA*;

// Signs the concatenation of the content parts with the signer's private key. Attached
// messages carry the content, detached ones only its signature. With pbSignedBlob null
// *pcbSignedBlob receives a size that is enough (possibly a few bytes more than the
// message); a smaller buffer gives ERROR_MORE_DATA. After signing *pcbSignedBlob holds
// the message's exact size. Errors: NTE_BAD_ALGID (digest), CRYPT_E_NO_KEY_PROPERTY (no
// private key), ERROR_CANCELLED or ERROR_INVALID_PASSWORD (the key's password), and
// ERROR_INVALID_PARAMETER.
BOOL CryptSignMessage(PCRYPT_SIGN_MESSAGE_PARA pSignPara, BOOL fDetachedSignature,
                      DWORD cToBeSigned, const BYTE* rgpbToBeSigned[], DWORD rgcbToBeSigned[],
                      BYTE* pbSignedBlob, DWORD* pcbSignedBlob);

// A callback that finds the signer's certificate; not offered here (the certificate is
// taken from the message): the field must be null.
using PFN_CRYPT_GET_SIGNER_CERTIFICATE = PCCERT_CONTEXT (*)(void* pvGetArg,
                                                            DWORD dwCertEncodingType,
                                                            PCERT_INFO pSignerId,
                                                            HCERTSTORE hMsgCertStore);

struct CRYPT_VERIFY_MESSAGE_PARA {
    DWORD cbSize;
    DWORD dwMsgAndCertEncodingType;
    HCRYPTPROV_LEGACY hCryptProv;
    PFN_CRYPT_GET_SIGNER_CERTIFICATE pfnGetSignerCertificate;
    void* pvGetArg;
};
using PCRYPT_VERIFY_MESSAGE_PARA = CRYPT_VERIFY_MESSAGE_PARA*;

// Checks the signature of signer dwSignerIndex (0 only) of an attached signed message with
// the signer's certificate from the message. This checks the signature, not whether the
// certificate is trusted (CertGetCertificateChain). Hands out the content (with
// pbDecoded null *pcbDecoded receives its size; a smaller buffer gives ERROR_MORE_DATA)
// and the signer's certificate, whose store holds the message's certificates. On
// failure nothing is written: *pcbDecoded becomes 0 and *ppSignerCert null. Errors:
// NTE_BAD_SIGNATURE, CRYPT_E_SIGNER_NOT_FOUND, CRYPT_E_UNEXPECTED_MSG_TYPE (not a signed
// message), CRYPT_E_ASN1_* (not a message), CRYPT_E_INVALID_MSG_TYPE (no content).
BOOL CryptVerifyMessageSignature(PCRYPT_VERIFY_MESSAGE_PARA pVerifyPara, DWORD dwSignerIndex,
                                 const BYTE* pbSignedBlob, DWORD cbSignedBlob, BYTE* pbDecoded,
                                 DWORD* pcbDecoded, PCCERT_CONTEXT* ppSignerCert);

struct CRYPT_ENCRYPT_MESSAGE_PARA {
    DWORD cbSize;
    DWORD dwMsgEncodingType;
    HCRYPTPROV_LEGACY hCryptProv; // a context of CryptAcquireContext, or 0
    CRYPT_ALGORITHM_IDENTIFIER ContentEncryptionAlgorithm;
    void* pvEncryptionAuxInfo; // must be null: the algorithm's default key length
    DWORD dwFlags;
    DWORD dwInnerContentType;
};
using PCRYPT_ENCRYPT_MESSAGE_PARA = CRYPT_ENCRYPT_MESSAGE_PARA*;

// Envelopes the content for the recipients (RSA keys, identified by issuer and serial
// number). With pbEncryptedBlob null *pcbEncryptedBlob receives the message's exact size;
// the message made for that query is kept (one per thread) for the next call with the
// same algorithm, recipients and content bytes, so that the content is encrypted once.
// A smaller buffer gives ERROR_MORE_DATA.
BOOL CryptEncryptMessage(PCRYPT_ENCRYPT_MESSAGE_PARA pEncryptPara, DWORD cRecipientCert,
                         PCCERT_CONTEXT rgpRecipientCert[], const BYTE* pbToBeEncrypted,
                         DWORD cbToBeEncrypted, BYTE* pbEncryptedBlob, DWORD* pcbEncryptedBlob);
