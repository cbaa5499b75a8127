// The modal hook through which the certificate stores ask for the password of a
// PKCS#12 file. The default hook shows a password box when the calling thread runs
// the application's user interface on a real display, and declines otherwise (another
// thread, the offscreen platform); tests and hosts replace it. Passwords live only as
// long as one decryption and are wiped afterwards; they are never stored.
#pragma once

#include "platform/win32/types.h"

// Asked with the file's path and the attempt number (1 for the first ask, higher after
// a wrong password). Writes the zero-terminated password into buffer (bufferChars
// characters at most) and returns TRUE, or returns FALSE to cancel.
using PLATFORM_CERT_PASSWORD_HOOK = BOOL (*)(LPCWSTR fileName, DWORD attempt, LPWSTR buffer,
                                             DWORD bufferChars);

// Installs a hook (null restores the default) and returns the one it replaces.
PLATFORM_CERT_PASSWORD_HOOK PlatformSetCertPasswordHook(PLATFORM_CERT_PASSWORD_HOOK hook);
