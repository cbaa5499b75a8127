// Certificates of the current user's "MY" store as the core uses them: their names, dates
// and properties for forms and automation clients, finding one again, their Base64 text,
// showing one, the check that one may sign and PKCS#7 signed messages.
// Whoever receives a certificate releases it with FreeCertificate.
#pragma once

#include "platform/com.h"
#include "platform/crypt.h"

#include <cstdint>
#include <string>
#include <vector>

// The name as text: without an OID the whole name in simple form ("CZ, Org, Name"); with
// one the value of that attribute (the last one when the name holds several), empty when
// the name has none.
std::u16string CertNameText(const CERT_NAME_BLOB& name, const char* oid = nullptr);
// The certificate's whole subject name in simple form ("CZ, Org, Name").
_bstr_t CertificateSubjectName(PCCERT_CONTEXT certificate);
// The local date of a certificate time (UTC) in the user's short date format, or in the
// picture when one is given.
std::u16string CertificateDateText(const FILETIME& time, const WCHAR* picture = nullptr);
// Subject and issuer common names and the validity dates, for a message box.
std::u16string CertificateSummary(PCCERT_CONTEXT certificate);

// The certificate of the "MY" store that the subject text names: one whose whole subject
// equals the text (in simple or X.500 form, ignoring case) before one whose subject only
// contains it, and among those one valid now that holds its private key. Null when the
// text is empty, the store cannot be opened or nothing matches.
PCCERT_CONTEXT FindCertificateBySubjectText(HWND owner, HINSTANCE module, const _bstr_t& subject);
// The same; an empty text lets the user choose first (ChooseCertificate).
PCCERT_CONTEXT FindCertificateBySubject(HWND owner, HINSTANCE module, const WCHAR* subject);

// The Base64 text of the certificate's DER encoding; empty for none.
_bstr_t CertificateToBase64(PCCERT_CONTEXT certificate);
// The certificate of a Base64 text (line breaks allowed); null for an empty text, and,
// after ReportCryptoError, for a text that gives no certificate.
PCCERT_CONTEXT CertificateFromBase64(const char* text);

// Shows the certificate with the viewer library ("cryptui.dll"), else its summary in a
// message box. Nothing for no certificate.
void ViewCertificate(HWND owner, const WCHAR* title, PCCERT_CONTEXT certificate);

// A property of the certificate of a Base64 text for automation clients: kind 0 subject,
// 1 issuer (attribute -1 the whole name, 0 the common name, n the attribute "2.5.4.n"),
// 2 and 3 start and end of validity (attribute 0 a date text, else a FILETIME-typed 0),
// 4 valid now (16-bit -1 or 0). False only for an unknown kind; true without writing when
// the text gives no certificate.
bool CertificateProperty(const char* text, int kind, int attribute, VARIANT* out);
// The same for the form functions: kind 0 and 1 with an attribute OID (empty: the common
// name, "all": the whole name), kind 2 and 3 with a date picture (empty: the short date).
bool CertificateInfo(const char* text, int kind, const std::u16string& attribute,
                     std::u16string* out);

// Now lies strictly between the start and the end of validity.
bool CertificateIsTimeValid(PCCERT_CONTEXT certificate);
// The encoded issuer differs from the encoded subject.
bool IssuerDiffersFromSubject(PCCERT_CONTEXT certificate);
// False, after telling the user, when the certificate is not valid now ("CertificateExpired")
// or is issued by its own holder ("NotUsableCertificate"); true otherwise.
bool CheckSigningCertificate(HWND owner, PCCERT_CONTEXT certificate);
// Releases the certificate; nothing for null.
void FreeCertificate(PCCERT_CONTEXT certificate);

// A PKCS#7 signed message over the UTF-8 bytes of the text, content attached, the signer's
// certificate included, digest MD5 (what the receiving servers check); empty on failure.
std::vector<uint8_t> SignTextPkcs7(PCCERT_CONTEXT certificate, const std::u16string& text);
std::vector<uint8_t> SignMessageMd5(PCCERT_CONTEXT certificate, const uint8_t* bytes, size_t size);
// An error box (no owner) with the caption and the thread's last error code.
void ReportCryptoError(const char* caption);
