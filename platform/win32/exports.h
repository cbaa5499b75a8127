// Entry aliases of a shared library. ELF symbol names cannot carry every spelling that
// callers bind by (decorated standard-call names such as "_getString@8", export
// ordinals), so a library that is bound that way exports one table of aliases, and
// GetProcAddress consults it when the plain symbol lookup fails.
#pragma once

#include "platform/win32/types.h"

struct PLATFORM_EXPORT_ALIAS {
    const char* name; // the entry name as callers spell it; null for ordinal-only entries
    WORD ordinal;     // export ordinal; 0 when the entry has none
    void* proc;       // the entry itself
};

// The symbol name of the function that answers the table; the table ends with an entry
// whose proc is null. Every library exports a function of this one name; it is a function
// rather than an array so that two libraries of one process (a program linking a library's
// objects and another library with its own table) hold no two global objects of one name.
#define PLATFORM_EXPORT_ALIAS_TABLE_SYMBOL "PlatformExportAliasTable"
using PlatformExportAliasTableProc = const PLATFORM_EXPORT_ALIAS* (*)();

// Defines the table inside a library:
//   PLATFORM_EXPORT_ALIASES({"_getString@8", 1, (void*)&getString}, ...);
#define PLATFORM_EXPORT_ALIASES(...)                                                           \
    extern "C" DLLEXPORT const PLATFORM_EXPORT_ALIAS* PlatformExportAliasTable() {             \
        static const PLATFORM_EXPORT_ALIAS table[] = {__VA_ARGS__, {nullptr, 0, nullptr}};    \
        return table;                                                                          \
    }                                                                                          \
    static_assert(true, "")
