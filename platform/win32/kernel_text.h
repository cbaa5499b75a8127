// Internal to the layer: text conversions and the buffer conventions the kernel, shell
// and locale functions share.
#pragma once

#include "platform/win32/types.h"

#include <string>

namespace platform_text {

// UTF-16 to UTF-8 and back (unpaired surrogates become U+FFFD).
std::string Utf8(const char16_t* text, size_t length);
std::string Utf8(LPCWSTR text);
std::u16string Wide(const std::string& text);
size_t WideLength(LPCWSTR text);

// A path as it enters the layer: `\` becomes "/".
std::string NativePath(LPCWSTR path);
std::string NativePath(std::string path);

// The usual answer of a function that fills a character buffer: the length written
// without the terminator when text and terminator fit; otherwise the size needed with
// the terminator, nothing written (a null buffer included).
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size);

// The Win32 error for an errno of a file operation on path (ENOENT becomes
// ERROR_PATH_NOT_FOUND when a folder on the way is missing).
DWORD ErrorFromErrno(int error, const std::string& path);

} // namespace platform_text
