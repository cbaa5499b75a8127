// What happens when the core's shared library is loaded and unloaded, and the ordinals of
// its four server entries. Only the shared library has this file: programs that link the
// core's code directly (its tests) keep their own set-up.
#include "core/automation/base.h"
#include "core/automation/server.h"
#include "core/automation/typelibrary.h"
#include "core/data/submission.h"
#include "core/foundation/mheap.h"
#include "core/layout/imagecache.h"
#include "core/view/library.h"
#include "platform/win32/exports.h"
#include "platform/win32/module.h"

namespace {

bool oleReady = false;

// When the process exits (rather than unloading the library), the library's static
// objects are destroyed before its unload function runs: this one's destructor tells
// the unload function that there is nothing left to tidy, and nothing it may touch.
bool staticsDestroyed = false;
struct StaticsSentinel {
    ~StaticsSentinel() { staticsDestroyed = true; }
} sentinel;

// Loading: OLE for the process, and failed COM calls of the core report rather than
// throw.
__attribute__((constructor)) void CoreLibraryLoaded() {
    oleReady = SUCCEEDED(OleInitialize(nullptr));
    _set_com_error_handler(ReportComError);
}

// Unloading: nothing of the library may stay reachable from the process's tables (a
// window class whose procedure lives here, pictures the cache owns, type info).
__attribute__((destructor)) void CoreLibraryUnloading() {
    if (staticsDestroyed) return;
    CoreLibraryDetach();
    ImageCache::Destroy();
    ReleaseTypeInfos();
    ReleaseSpareHeaps();
    _set_com_error_handler(nullptr);
    if (oleReady) OleUninitialize();
}

} // namespace

// The library's entry: attached to the process, the core's window classes are registered
// for its module; a library whose classes could not be registered refuses to load (the
// unloading above undoes what was done).
extern "C" DLLEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    try {
        if (reason == DLL_PROCESS_ATTACH) return CoreLibraryAttach(instance) ? TRUE : FALSE;
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

PLATFORM_EXPORT_ALIASES({"DllCanUnloadNow", 1, reinterpret_cast<void*>(&DllCanUnloadNow)},
                        {"DllGetClassObject", 2, reinterpret_cast<void*>(&DllGetClassObject)},
                        {"DllRegisterServer", 3, reinterpret_cast<void*>(&DllRegisterServer)},
                        {"DllUnregisterServer", 4, reinterpret_cast<void*>(&DllUnregisterServer)},
                        // The transfer library's progress and error callback.
                        {"?CallBack@@YGXHPADH@Z", 0, reinterpret_cast<void*>(&CallBack)});
