// regsvr: registers or unregisters an in-process COM server in the registry store by
// calling its DllRegisterServer or DllUnregisterServer.
//
//   regsvr [/u] [/s] library
//
// /u unregisters, /s prints nothing. Exit status: 0 done, 1 wrong arguments, 3 the
// library cannot be loaded, 4 it lacks the entry, 5 the entry failed.
#include "platform/com.h"
#include "platform/win32/kernel.h"
#include "platform/win32/module.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::u16string Wide(const char* text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::u16string out(static_cast<size_t>(n > 0 ? n : 1), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}

bool IsOption(const char* arg, char letter) {
    return (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == letter - 'a' + 'A') &&
           !arg[2];
}

} // namespace

int main(int argc, char** argv) {
    bool unregister = false, silent = false;
    const char* library = nullptr;
    for (int k = 1; k < argc; ++k) {
        if (IsOption(argv[k], 'u'))
            unregister = true;
        else if (IsOption(argv[k], 's'))
            silent = true;
        else if (!library)
            library = argv[k];
        else
            library = nullptr, k = argc; // more than one library
    }
    if (!library) {
        std::fprintf(stderr, "usage: regsvr [/u] [/s] library\n");
        return 1;
    }
    std::u16string path = Wide(library);
    if (path.find(u'/') == std::u16string::npos)
        path = u"./" + path; // a name given alone means the file in the current folder
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        if (!silent)
            std::fprintf(stderr, "regsvr: cannot load %s (error %u)\n", library, GetLastError());
        return 3;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto call = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(module, entry));
    if (!call) {
        if (!silent) std::fprintf(stderr, "regsvr: %s has no entry %s\n", library, entry);
        FreeLibrary(module);
        return 4;
    }
    HRESULT hr = call();
    FreeLibrary(module);
    if (FAILED(hr)) {
        if (!silent)
            std::fprintf(stderr, "regsvr: %s of %s failed (0x%08X)\n", entry, library,
                         static_cast<unsigned>(hr));
        return 5;
    }
    if (!silent) std::printf("%s of %s succeeded.\n", entry, library);
    return 0;
}
