// Certificates of the current user's "MY" store as the signing code of the core uses them:
// finding one by a text of its subject, its subject name, the check that it may sign, and
// releasing it. Whoever receives a certificate releases it with FreeCertificate.
#pragma once

#include "platform/com.h"
#include "platform/crypt.h"

// The first certificate of the "MY" store whose subject contains the text (ignoring case);
// null when the text is empty, the store cannot be opened or nothing matches.
PCCERT_CONTEXT FindCertificateBySubjectText(HWND owner, HINSTANCE module, const _bstr_t& subject);
// The certificate's whole subject name in simple form ("CZ, Org, Name").
_bstr_t CertificateSubjectName(PCCERT_CONTEXT certificate);
// False, after telling the user, when the certificate is not valid now ("CertificateExpired")
// or is issued by its own holder ("NotUsableCertificate"); true otherwise.
bool CheckSigningCertificate(HWND owner, PCCERT_CONTEXT certificate);
// Releases the certificate; nothing for null.
void FreeCertificate(PCCERT_CONTEXT certificate);
