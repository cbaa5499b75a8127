// The certificate viewer, loaded by the core as "cryptui.dll": a dialog showing a
// certificate's subject, issuer, validity, serial number, SHA-1 thumbprint, key usage and
// whether it is trusted (platform/crypt/chain.h). Its fields are read-only edit controls
// with the ids below, so that tests and hosts read them through the dialog hook.
#pragma once

#include "platform/crypt/types.h"

#define CRYPTUI_CONTEXT_CERTIFICATE 1

// Field ids of the viewer dialog.
#define CRYPTUI_VIEW_SUBJECT 1001
#define CRYPTUI_VIEW_ISSUER 1002
#define CRYPTUI_VIEW_VALID_FROM 1003
#define CRYPTUI_VIEW_VALID_TO 1004
#define CRYPTUI_VIEW_SERIAL 1005
#define CRYPTUI_VIEW_THUMBPRINT 1006
#define CRYPTUI_VIEW_KEY_USAGE 1007
#define CRYPTUI_VIEW_TRUST 1008

// Shows the certificate (dwContextType CRYPTUI_CONTEXT_CERTIFICATE, pvContext a
// PCCERT_CONTEXT) modally over hwnd with the title (a default when null) until the user
// closes it. FALSE with ERROR_INVALID_PARAMETER for another context type or no context.
using PFNCRYPTUIDLGVIEWCONTEXT = BOOL(WINAPI*)(DWORD dwContextType, const void* pvContext,
                                               HWND hwnd, LPCWSTR pwszTitle, DWORD dwFlags,
                                               void* pvReserved);
