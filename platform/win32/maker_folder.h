// The shared folder of the maker's components: the folder from which the system's
// libraries load each other's helpers when they are not installed side by side.
#pragma once

#include "platform/win32/types.h"

#include <string>

enum class MakerFolderFallback {
    None,
    // When the maker's own value is missing or empty: the system's common files folder
    // (value "CommonFilesDir" under HKEY_LOCAL_MACHINE
    // "SOFTWARE\Microsoft\Windows\CurrentVersion") followed by "Velmar".
    SystemCommonFiles,
};

// The string value "CommonFilesDir" under HKEY_LOCAL_MACHINE "SOFTWARE\Velmaris" into
// folder, its "\" turned into "/", with one closing "/" when slash is asked for.
// ERROR_SUCCESS when a folder was found; otherwise folder is empty and the answer is the
// registry's status when the key cannot be opened, ERROR_FILE_NOT_FOUND when the value
// is missing, empty or not a string.
LONG PlatformMakerSharedFolder(std::u16string& folder, bool slash,
                               MakerFolderFallback fallback = MakerFolderFallback::None);
