// The entries of the UI string-set library Babelset (and of its 8-bit twin BabelsetA,
// whose getString answers UTF-8 texts). Callers load the library by file name and bind
// the entries by their decorated names ("_getString@8", ...); the types below are the
// signatures they bind to.
#pragma once

#include "platform/win32/types.h"

using HSTRINGSET = void*;

#ifdef BABELSET_ANSI
using BABELSET_TEXT = const char*;
#else
using BABELSET_TEXT = const WCHAR*;
#endif

// "_initStringSet@4": opens a compiled set file; the new set becomes the current one.
// A missing or damaged file still gives a handle, whose lookups all answer null.
using PFN_initStringSet = HSTRINGSET(WINAPI*)(const char* path);
// "_getString@8": the text of a key in the set (null: the current set), valid until
// the set is freed; null when the key is missing or the set is unusable.
using PFN_getStringW = const WCHAR*(WINAPI*)(HSTRINGSET set, const char* key);
using PFN_getStringA = const char*(WINAPI*)(HSTRINGSET set, const char* key);
// "_freeStringSet@4"
using PFN_freeStringSet = void(WINAPI*)(HSTRINGSET set);
// "_createHash@8": compiles a source table into a set file; 1 on success, 0 when the
// source cannot be read, the target cannot be written or the table is too large.
using PFN_createHash = int(WINAPI*)(const char* sourcePath, const char* targetPath);
// "_translateDlgText@8": replaces the texts of a window and its descendants (not combo
// boxes, edit controls or list boxes) by their entries, each text serving as the key.
using PFN_translateDlgText = BOOL(WINAPI*)(HSTRINGSET set, HWND window);
// "_getLangFileExtension@12": the extension of the application's chosen language's
// sets ("hsh" by default); returns its length.
using PFN_getLangFileExtension = DWORD(WINAPI*)(const char* application, char* out, DWORD size);
// "_getLangLCID@4": the chosen language's LCID (1033 by default).
using PFN_getLangLCID = LCID(WINAPI*)(const char* application);
// "_getLangCharset@4": the GDI character set of the chosen language.
using PFN_getLangCharset = int(WINAPI*)(const char* application);
