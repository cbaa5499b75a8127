// Writes the program's installation data into the registry store (the one named by
// PENNET_REGISTRY_ROOT), as an installer would: the folder the program and its
// libraries live in. Run by the build for the store that ./run.sh uses.
#include "platform/win32.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <installation folder>\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::u16string value(folder.size(), u'\0');
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, folder.c_str(), static_cast<int>(folder.size()),
                            value.data(), static_cast<int>(value.size()));
    value.resize(static_cast<size_t>(length > 0 ? length : 0));
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Velmaris\\VrnXML Pennet", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        std::fprintf(stderr, "cannot open the installation key\n");
        return 1;
    }
    const LONG status =
        RegSetValueExW(key, u"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegFlushKey(key);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 0 : 1;
}
