// Texts the system builds: system messages for error codes, wsprintfW, MulDiv, and the
// debug output channel.
#pragma once

#include "platform/win32/kernel_globalmem.h"

#include <cstdarg>
#include <functional>
#include <string>

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L
#define ERROR_MR_MID_NOT_FOUND 317L

// The text of a message: FROM_SYSTEM knows the Win32 codes and HRESULTs the layer gives
// (a FACILITY_WIN32 HRESULT has its code's text); FROM_HMODULE looks in the WinINet
// message table, the only module table of the layer, whatever module is named (the
// system looks that module up for codes 12000 to 12171); FROM_STRING takes source as the
// message. Every language gets the English text. Inserts (%1 .. %99, with a !printf!
// format, default !s!) come from arguments (a va_list*, or with ARGUMENT_ARRAY an array of
// DWORD_PTR) unless IGNORE_INSERTS keeps them as written; %n, %r, %t, %0, %%, %. and %!
// are the usual escapes. System texts end with "\r\n". With ALLOCATE_BUFFER, buffer is
// really an LPWSTR* that receives a LocalAlloc'ed text (freed with LocalFree) of at least
// size characters. Answers the characters written without the terminator; 0 with
// ERROR_MR_MID_NOT_FOUND for an unknown code, ERROR_INSUFFICIENT_BUFFER when size is too
// small (nothing written past it).
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list* arguments);
// The same in the ANSI code page (UTF-8); size and the answer count bytes.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, va_list* arguments);

// The Windows subset of printf: %c %C %d %i %u %x %X %s %S %p with the flags "-", "0",
// "#", a width and a precision, the size prefixes h, l (32 bits, as Windows' long) and I64,
// %ls/%hs and %lc/%hc. No floating point: an unknown conversion letter is written as the
// letter. The output is cut at 1,024 characters with the terminator; answers the
// characters written without it.
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list arguments);

// number × numerator / denominator in 64 bits, rounded to the nearest (halves away from
// zero); -1 for a zero denominator or a result outside 32 bits.
int MulDiv(int number, int numerator, int denominator);

// The debug output channel: every text goes to the sink. Without a sink of its own the
// layer writes the texts to the file the setting PENNET_DEBUG_OUTPUT names ("-" for the
// standard error), or nowhere.
void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);
using PlatformDebugSink = std::function<void(const std::u16string& text)>;
// Replaces the sink (an empty function: the default); answers the previous one.
PlatformDebugSink SetPlatformDebugSink(PlatformDebugSink sink);
