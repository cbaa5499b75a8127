// Glossan's factories: the language-tool adapters for a LANGID (the low 16 bits count).
// The adapters stay owned by this library; callers never delete them.
#pragma once

#include "lang/select/langintf.h"

extern "C" {
DLLEXPORT C_LANGINTF* WINAPI getSpellIntf(DWORD langId); // _getSpellIntf@4
DLLEXPORT C_LANGINTF* WINAPI getHyphIntf(DWORD langId);  // _getHyphIntf@4
DLLEXPORT C_LANGINTF* WINAPI getThesIntf(DWORD langId);  // _getThesIntf@4
}
