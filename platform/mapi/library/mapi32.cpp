// The Simple MAPI library, loaded by the programs as "MAPI32.DLL" (platform/mapi/mapi.h).
#include "platform/mapi/mapi.h"
#include "platform/win32/module.h"

extern "C" {

// Refuses to load when no mail can be handed over, so that the programs' availability
// test finds no mail client.
DLLEXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    return reason != DLL_PROCESS_ATTACH || PlatformMailHandOverAvailable();
}

DLLEXPORT ULONG WINAPI MAPISendMail(LHANDLE, ULONG_PTR, lpMapiMessage lpMessage, FLAGS, ULONG) {
    return PlatformSendMail(lpMessage);
}

} // extern "C"
