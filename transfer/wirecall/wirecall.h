// Wirecall: posts one block of data to an http or https URL and hands the server's answer
// back as a BSTR, asking the user about an untrusted server certificate. Callers bind the
// one entry by its decorated name "_send2URL@56".
#pragma once

#include "platform/com/oleauto.h"
#include "platform/win32/lasterror.h"
#include "platform/win32/types.h"

// Progress: the caller's context, a key of the caller's string set (or the URL, a header
// line), and 0.
using WirecallProgress = void(WINAPI*)(DWORD_PTR context, const char* text, DWORD reserved);

// The answer is larger than the allowed bound (registry value "MaxAnswerBytes" under
// HKEY_CURRENT_USER "SOFTWARE\Velmaris\Wirecall", 16 MB unless set; never below 64 KB).
constexpr DWORD kWirecallAnswerTooLarge = ERROR_INSUFFICIENT_BUFFER;

extern "C" {
// 0 when the server answered 200 (the answer: its body); a WinINet or system error code
// when the send failed (the answer: that code's message); E_FAIL for any other status
// (the answer: the return-code line). *answer always receives a new string for
// SysFreeString.
DLLEXPORT DWORD WINAPI send2URL(HWND owner, void* stringSet, DWORD_PTR context,
                                WirecallProgress progress, const char* url, const char* user,
                                const char* password, const char* proxy, const char* proxyUser,
                                const char* proxyPassword, const void* data, DWORD dataLength,
                                BSTR* answer, const char* extraHeaders);
}
