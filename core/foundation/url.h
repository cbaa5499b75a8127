// URL helpers of the core: resolving the references of a form (pictures, style sheets,
// schemas, included documents) against the form's own location, escaping, and fetching
// remote content into memory through the transfer library Hopwire. Byte strings
// throughout.
#pragma once

#include "platform/win32/types.h"

#include <cstddef>

// Part flags of CombineUrl.
enum : int {
    URL_PART_ACCESS = 16,
    URL_PART_HOST = 8,
    URL_PART_PATH = 4,
    URL_PART_ANCHOR = 2,
    URL_PART_PUNCTUATION = 1,
    URL_PART_ALL = 31,
};

// Escaping modes of EscapeUrl.
enum : int {
    URL_ESCAPE_ALL = 1,    // everything but the characters allowed everywhere
    URL_ESCAPE_PARAMS = 2, // form parameters: a blank becomes "+"
    URL_ESCAPE_PATH = 4,   // a path: "/" and "+" stay
};

// The parts of name resolved against the related URL, as a new string of the C run
// time's heap (the caller frees it with free()). Null arguments count as "".
char* CombineUrl(const char* name, const char* related, int parts);
// In place: removes "." segments, and ".." segments together with the segment before.
void SimplifyUrlPath(char* path);
// A new string (free()) in which every byte not allowed in the mode is "%XX"; in mode
// URL_ESCAPE_PARAMS a blank becomes "+". Null for null text.
char* EscapeUrl(const char* text, int mode);
// In place: "%" and two hexadecimal digits become the byte they give. Returns the new
// length.
size_t UnescapeUrl(char* text);
// In place: "\" to "/" (toUrl) or "/" to "\".
void SwapSlashes(char* text, bool toUrl);

// The content of the URL as a new zero-terminated buffer (delete[]), its length in
// *length, or null when Hopwire is missing or the download failed. proxy is the
// document's proxy setting (empty: the system's settings).
char* DownloadUrl(HWND owner, const char* url, DWORD* length, const char* proxy);

// The no-op progress callback the core exports.
extern "C" DLLEXPORT void WINAPI statCallback(const char* text);
