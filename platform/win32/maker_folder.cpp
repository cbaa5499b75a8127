/*
 * Looks up a shared folder in the machine part of the registry, first under one key and then, if
 * the caller allows it, under the system's key with a subfolder appended. Both lookups go through
 * one helper, which succeeds only with a non-empty path.
 */
#include "platform/win32/maker_folder.h"

#include "platform/win32/registry.h"

#include <algorithm>
#include <vector>

namespace {

LONG ReadMachineFolder(const char16_t* keyPath, std::u16string& folder) {
    folder.clear();
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) return status;
    std::vector<char16_t> value(1024, 0);
    // The size leaves out the last element, so its zero ends the text even if the stored value has
    // no terminator. Longer data fails the query and ends as ERROR_FILE_NOT_FOUND.
    DWORD type = 0, size = DWORD((value.size() - 1) * sizeof(char16_t));
    status = RegQueryValueExW(key, u"CommonFilesDir", nullptr, &type,
                              reinterpret_cast<BYTE*>(value.data()), &size);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) folder = value.data();
    if (folder.empty()) return ERROR_FILE_NOT_FOUND;
    std::replace(folder.begin(), folder.end(), u'\\', u'/');
    return ERROR_SUCCESS;
}

} // namespace

LONG PlatformMakerSharedFolder(std::u16string& folder, bool slash, MakerFolderFallback fallback) {
    LONG status = ReadMachineFolder(u"SOFTWARE\\Velmaris", folder);
    if (status != ERROR_SUCCESS && fallback == MakerFolderFallback::SystemCommonFiles) {
        std::u16string system;
        if (ReadMachineFolder(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", system) ==
            ERROR_SUCCESS) {
            // back() needs a non-empty string, which ERROR_SUCCESS guarantees here.
            if (system.back() != u'/') system += u'/';
            folder = system + u"Velmar";
            status = ERROR_SUCCESS;
        }
    }
    if (status == ERROR_SUCCESS && slash && folder.back() != u'/') folder += u'/';
    return status;
}
