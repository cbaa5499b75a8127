// The language entries of Glossan that the core binds by their decorated names.
#pragma once

#include "platform/win32/types.h"

extern "C" {
// The Language Selection dialog: nonzero when OK was pressed, the LANGID (0xFFFF: none
// chosen yet) then updated. The explanation replaces the dialog's note about spelling
// dictionaries; the options (kOptionAddToTemplate, kOptionWholeDocument) come with the
// third form's template.
DLLEXPORT int WINAPI chooseLanguage(HWND owner, WORD* langId); // _chooseLanguage@8
DLLEXPORT int WINAPI chooseLanguageEx(HWND owner, WORD* langId,
                                      const char* explanation); // _chooseLanguageEx@12
DLLEXPORT int WINAPI chooseLanguageExEx(HWND owner, WORD* langId, const char* explanation,
                                        DWORD* options); // _chooseLanguageExEx@16
// The English name of a language (the low 16 bits count; null for one not in the table).
DLLEXPORT const char* WINAPI getLangName(DWORD langId); // _getLangName@4
// The language's code page, 0 for one not in the table.
DLLEXPORT UINT WINAPI getLangCP(DWORD langId); // _getLangCP@4
// Index -1: the name of *langId, answering the length of its main dictionary's path.
// Index 0-57: the index-th language offered for selection (0 is "No Proofing"): its
// LANGID and name, answering 1; 0 past the last.
DLLEXPORT int WINAPI getLangInfo(int index, WORD* langId, const char** name); // _getLangInfo@12
}
