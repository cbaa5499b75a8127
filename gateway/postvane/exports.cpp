/*
 * Exposes the library's entry points with C linkage so that they can be bound by name. Sending and
 * polling each pack their arguments into a ServiceCall and leave the whole exchange to
 * RunServiceCall, whose result they return unchanged.
 */
#include "gateway/postvane/postvane.h"
#include "gateway/envoyan/stringclient.h"
#include "gateway/postvane/submission.h"

extern "C" {

DLLEXPORT void WINAPI Set_CSSZ_Language(const char* code) {
    LibraryStrings().SetLanguage(code);
}

DLLEXPORT LONG WINAPI Send_CSSZ(HWND owner, const WCHAR* proxy, const WCHAR* messageClass,
                                const WCHAR* formData, const WCHAR* user, const WCHAR* password,
                                const WCHAR* variableSymbol, ProgressCallback callback,
                                BSTR* report) {
    ServiceCall call{owner, proxy, messageClass, callback, report};
    call.formData = formData;
    call.user = user;
    call.password = password;
    call.variableSymbol = variableSymbol;
    return RunServiceCall(call);
}

DLLEXPORT LONG WINAPI Poll_CSSZ(HWND owner, const WCHAR* proxy, const WCHAR* messageClass,
                                const WCHAR* transactionId, ProgressCallback callback,
                                BSTR* report) {
    ServiceCall call{owner, proxy, messageClass, callback, report};
    call.transactionId = transactionId;
    // This flag marks the call as a poll; Send_CSSZ leaves it alone and fills in the form data and
    // credentials instead.
    call.poll = true;
    return RunServiceCall(call);
}

DLLEXPORT void WINAPI Get_Version(int* major, int* minor) {
    // Either pointer may be null when the caller wants just one number.
    if (major) *major = 1;
    if (minor) *minor = 0;
}

} // extern "C"
