// Operating-system version information. The layer reports itself as the NT family, the
// platform the system was made for; the numbers are those of the release it assumes.
#pragma once

#include "platform/win32/types.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize; // set by the caller to sizeof(OSVERSIONINFOW)
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

// Fills the record; FALSE with ERROR_INSUFFICIENT_BUFFER when its size field is not
// sizeof(OSVERSIONINFOW), FALSE with ERROR_INVALID_PARAMETER for a null record.
BOOL GetVersionExW(LPOSVERSIONINFOW info);
