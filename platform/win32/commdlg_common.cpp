// The common dialogs' hook and error code, and the help-file call.
#include "platform/win32/commdlg_internal.h"
#include "platform/win32/lasterror.h"

#include <utility>

namespace platform::user {

namespace {
PLATFORM_COMMDLG_HOOK hook = nullptr;
thread_local DWORD lastError = 0;
} // namespace

void SetCommDlgError(DWORD code) {
    lastError = code;
}

BOOL RunCommonDialog(PLATFORM_COMMDLG* dialog, BOOL (*qtDialog)(PLATFORM_COMMDLG*)) {
    SetCommDlgError(0);
    return hook ? hook(dialog) : qtDialog(dialog);
}

void TellCommonDialogHook(PLATFORM_COMMDLG* dialog) {
    if (hook) hook(dialog);
}

bool StructSizeOk(DWORD given, size_t native, std::initializer_list<DWORD> legacy) {
    if (given == native) return true;
    for (DWORD size : legacy)
        if (given == size) return true;
    SetCommDlgError(CDERR_STRUCTSIZE);
    return false;
}

} // namespace platform::user

DWORD CommDlgExtendedError() {
    return platform::user::lastError;
}

PLATFORM_COMMDLG_HOOK PlatformSetCommonDialogHook(PLATFORM_COMMDLG_HOOK newHook) {
    return std::exchange(platform::user::hook, newHook);
}

BOOL WinHelpW(HWND, LPCWSTR, UINT, ULONG_PTR) {
    // No help file is read here (windows have no caption help button either).
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
}
