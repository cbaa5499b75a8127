// Envoyan, the gateway envelope client. Callers load the library by file name and bind
// the entries by name.
#pragma once

#include "platform/win32/types.h"

extern "C" {
// Chooses the language of the library's messages ("cz" until called); a code equal to
// the current one, case ignored, keeps the open string set. A code longer than 11
// characters is refused.
DLLEXPORT void WINAPI SetLanguage(const char* code);
}
