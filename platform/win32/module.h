// Modules: shared libraries loaded by name at run time, their entries, and the file
// names of loaded modules.
//
// A module handle (HMODULE, HINSTANCE) is the address at which the module is mapped,
// as on Windows. A name "X.dll" stands for the file "libx.so" (lower case); a bare
// name is looked for in the folder of the module that calls LoadLibraryW, then through
// the system's search path (except for the stand-ins the layer provides beside the
// programs: "cryptui.dll", "MAPI32.DLL", "Vrnzip.dll"). A library may export
// `DllMain`: it is called with DLL_PROCESS_ATTACH when the library is first loaded
// through this layer (FALSE refuses the load) and with DLL_PROCESS_DETACH before it is
// unloaded; thread notifications are not delivered. Entries are found by their plain
// symbol names, and by decorated names and ordinals through the library's alias table
// (platform/win32/exports.h).
#pragma once

#include "platform/win32/exports.h"
#include "platform/win32/lasterror.h"
#include "platform/win32/types.h"

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif
#ifndef ERROR_DLL_INIT_FAILED
#define ERROR_DLL_INIT_FAILED 1114L
#endif

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// LoadLibraryExW flags: the library's own folder is searched for the libraries it
// depends on.
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// The generic entry type. It returns nothing (not INT_PTR) so that callers cast it to
// the entry's real type without a cast-function-type warning.
using FARPROC = void (*)();
using DLLMAIN = BOOL (*)(HINSTANCE instance, DWORD reason, LPVOID reserved);

// Loads a library (or adds a reference to a loaded one). Null on failure, with
// ERROR_MOD_NOT_FOUND (no such file, or a library it needs is missing),
// ERROR_BAD_EXE_FORMAT (not a loadable library) or ERROR_DLL_INIT_FAILED (its DllMain
// refused).
HMODULE LoadLibraryW(LPCWSTR name);
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags);
// Drops one reference; the library is unloaded with the last one.
BOOL FreeLibrary(HMODULE module);
// An entry by name or, when the value of name is at most 0xFFFF, by ordinal. Null with
// ERROR_PROC_NOT_FOUND when the module has no such entry.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// The full path of a loaded module (null: the program). Answers the characters
// written; a buffer that is too small receives the truncated path and
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// A loaded module by file name (null: the program), without adding a reference.
HMODULE GetModuleHandleW(LPCWSTR name);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, name is an address inside the module.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);
// Thread notifications are never delivered; kept for libraries that switch them off.
BOOL DisableThreadLibraryCalls(HMODULE module);

// The module that the calling code belongs to (a library asks for its own handle).
static inline HMODULE PlatformCurrentModule() {
    static const char anchor = 0;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&anchor), &module);
    return module;
}
