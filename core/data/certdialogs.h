// The certificate dialogs: 111 lists the certificates of the user's "MY" store that may
// authenticate a client (or carry no usage restriction) for choosing one; 118 adds the
// certificates of the document's signatures and lets several be chosen to sign with. Every
// row keeps its own certificate, so the dialogs hand back exactly the certificates chosen,
// never another one found again by a similar name.
#pragma once

#include "core/document/savingparts.h"
#include "platform/com.h"
#include "platform/crypt.h"

// Control ids of the dialogs.
constexpr int kCertificateList = 1004;         // certificates of the store
constexpr int kCertificateInfoButton = 1005;   // shows the selected certificate
constexpr int kDocumentCertificateList = 1006; // certificates of the document's signatures
constexpr int kAddSignatureCheck = 1025;       // keep the signatures and add the new ones
constexpr int kCertificateDialogTimer = 1000;

// Dialog 111 (list 1004, single selection).
INT_PTR CALLBACK CertificateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Dialogs 118 and 111 with the signing parameter block as the initial parameter.
INT_PTR CALLBACK AddSignatureDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The certificate the user chooses in dialog 111; null when cancelled. Release it with
// FreeCertificate.
PCCERT_CONTEXT ChooseCertificateContext(HWND owner);
// The whole subject name of the chosen certificate; empty when cancelled.
_bstr_t ChooseCertificate(HWND owner, HINSTANCE module);
// The same for the application object's certificate chooser.
_bstr_t ChooseCertificateForApp(HWND owner, HINSTANCE module);

// The signing dialog of a save (dialog 111, or 118 for a signed document) owned by the
// document's window: the number of certificates put into the block's slots, 0 when none.
int ChooseSigningCertificates(DOC* doc, int dialog, SIGNDIALOGPARAMS* params);
