#include "gateway/envoyan/envoyan.h"
#include "gateway/envoyan/stringclient.h"

extern "C" DLLEXPORT void WINAPI SetLanguage(const char* code) {
    LibraryStrings().SetLanguage(code);
}
