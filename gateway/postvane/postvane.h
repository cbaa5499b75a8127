// Postvane, the social-security messages library: submits form data to the service
// through the gateway (signed, encrypted, in the service's inner envelope) and asks for
// the state of earlier submissions. Callers load the library by file name and bind the
// entries by name.
#pragma once

#include "gateway/envoyan/records.h"
#include "platform/win32/types.h"

extern "C" {
// Chooses the language of the library's messages ("cz" until called), passed on to
// Envoyan before each exchange; a code longer than 11 characters is refused.
DLLEXPORT void WINAPI Set_CSSZ_Language(const char* code);
// A new submission of the form data; *report receives the HTML error report when there
// is one (the caller frees it). Results: 8 to 11, or a negative failure code.
DLLEXPORT LONG WINAPI Send_CSSZ(HWND owner, const WCHAR* proxy, const WCHAR* messageClass,
                                const WCHAR* formData, const WCHAR* user, const WCHAR* password,
                                const WCHAR* variableSymbol, ProgressCallback callback,
                                BSTR* report);
// Resumes the exchange of an earlier submission by its transaction id.
DLLEXPORT LONG WINAPI Poll_CSSZ(HWND owner, const WCHAR* proxy, const WCHAR* messageClass,
                                const WCHAR* transactionId, ProgressCallback callback,
                                BSTR* report);
DLLEXPORT void WINAPI Get_Version(int* major, int* minor);
}

using PFN_Send_CSSZ = LONG(WINAPI*)(HWND, const WCHAR*, const WCHAR*, const WCHAR*, const WCHAR*,
                                    const WCHAR*, const WCHAR*, ProgressCallback, BSTR*);
using PFN_Poll_CSSZ = LONG(WINAPI*)(HWND, const WCHAR*, const WCHAR*, const WCHAR*,
                                    ProgressCallback, BSTR*);
