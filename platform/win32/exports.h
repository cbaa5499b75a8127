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

// The symbol name of the table; the table ends with an entry whose proc is null.
#define PLATFORM_EXPORT_ALIAS_TABLE_SYMBOL "PlatformExportAliases"

// Defines the table inside a library:
//   PLATFORM_EXPORT_ALIASES({"_getString@8", 1, (void*)&getString}, ...);
#define PLATFORM_EXPORT_ALIASES(...)                                                           \
    extern "C" DLLEXPORT const PLATFORM_EXPORT_ALIAS PlatformExportAliases[] = {               \
        __VA_ARGS__, {nullptr, 0, nullptr}}
