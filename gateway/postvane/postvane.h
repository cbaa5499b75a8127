// Postvane, the social-security messages library. Callers load the library by file name
// and bind the entries by name.
#pragma once

#include "platform/win32/types.h"

extern "C" {
// Chooses the language of the library's messages ("cz" until called), passed on to
// Envoyan before each exchange; a code longer than 11 characters is refused.
DLLEXPORT void WINAPI Set_CSSZ_Language(const char* code);
}
