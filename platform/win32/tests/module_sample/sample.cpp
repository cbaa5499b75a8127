// A library that the module loader's tests load by name: plain entries, entries reached
// only through the alias table (a decorated name, ordinals), and a DllMain that counts
// its attachments and refuses to load when MODULE_SAMPLE_REFUSE is set.
#include "platform/win32/module.h"

#include <cstdlib>

namespace {

int attachments = 0;

int getString(int a, int b) {
    return a * 100 + b;
}
int byOrdinalOnly() {
    return 77;
}

} // namespace

extern "C" DLLEXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (std::getenv("MODULE_SAMPLE_REFUSE")) return FALSE;
        ++attachments;
    }
    return TRUE;
}

extern "C" DLLEXPORT int ModuleSampleAdd(int a, int b) {
    return a + b;
}
extern "C" DLLEXPORT int ModuleSampleAttachments() {
    return attachments;
}
extern "C" DLLEXPORT DWORD ModuleSampleOwnPath(WCHAR* buffer, DWORD size) {
    return GetModuleFileNameW(PlatformCurrentModule(), buffer, size);
}

PLATFORM_EXPORT_ALIASES({"_getString@8", 2, reinterpret_cast<void*>(&getString)},
                        {nullptr, 5, reinterpret_cast<void*>(&byOrdinalOnly)});
