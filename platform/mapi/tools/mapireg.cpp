// mapireg: registers the Simple MAPI library as the machine's mail client in the registry
// store, as the programs look for it: the default value of HKEY_LOCAL_MACHINE
// "Software\Clients\Mail" names the client, whose key holds "DLLPath".
//
//   mapireg library
//
// The library is not loaded (it refuses to load where no mail can be handed over).
// Exit status: 0 done, 1 wrong arguments, 2 the registry store could not be written.
#include "platform/win32/kernel.h"
#include "platform/win32/registry.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr char16_t kClient[] = u"Pennet Mail";

std::u16string Wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::u16string out(static_cast<size_t>(n > 0 ? n : 1), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}

bool SetText(const char16_t* key, const char16_t* name, const std::u16string& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        return false;
    LONG result =
        RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mapireg library\n");
        return 1;
    }
    std::error_code error;
    std::string path = std::filesystem::absolute(argv[1], error).string();
    std::u16string clientKey = std::u16string(u"Software\\Clients\\Mail\\") + kClient;
    if (error || !SetText(u"Software\\Clients\\Mail", nullptr, kClient) ||
        !SetText(clientKey.c_str(), u"DLLPath", Wide(path))) {
        std::fprintf(stderr, "mapireg: cannot register %s\n", argv[1]);
        return 2;
    }
    return 0;
}
