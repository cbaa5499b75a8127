#include "gateway/postvane/postvane.h"
#include "gateway/envoyan/stringclient.h"

extern "C" DLLEXPORT void WINAPI Set_CSSZ_Language(const char* code) {
    LibraryStrings().SetLanguage(code);
}
