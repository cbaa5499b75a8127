// The spelling and lemmatisation entries of the language engine (liblexmora.so). Every
// entry works on a context block that the caller allocates with the size the sizeof
// entry answers; 8-bit text is in the language's code page. Callers bind the entries by
// ordinal (the numbers beside them).
#pragma once

#include "platform/win32/types.h"

extern "C" {

using LexmoraWordCallback = int (*)(const char* word);

DLLEXPORT int DLL_spell_sizeof();                                                      // 110
DLLEXPORT int DLL_spell_prepare(void* ctx);                                            // 111
DLLEXPORT int DLL_lemm_init(void* ctx, const char* path, int language, int pages);     // 42
DLLEXPORT int DLL_spell_init(void* ctx, const char* userPath, int ignored, int pages); // 12
DLLEXPORT int DLL_spell_find(void* ctx, const char* word);                             // 14
DLLEXPORT int DLL_spell_find_ext(void* ctx, const char* word);                         // 21
DLLEXPORT int DLL_spell_similar(void* ctx, const char* word, char*** list);            // 15
DLLEXPORT int DLL_spell_allword(void* ctx, const char* word, const char* pattern, int flags,
                                char*** list);                                 // 16
DLLEXPORT int DLL_spell_allword2(void* ctx, const char* word, char*** list);   // 22
DLLEXPORT int DLL_spell_gen_word(void* ctx, char* word, const char* pattern);  // 23
DLLEXPORT int DLL_spell_add_mem(void* ctx, const char* word);                  // 17
DLLEXPORT int DLL_spell_add_usr(void* ctx, const char* word, int keepCase);    // 18
DLLEXPORT int DLL_spell_usr_pack(void* ctx);                                   // 19
DLLEXPORT int DLL_spell_usr_unpk(void* ctx, LexmoraWordCallback callback);     // 20
DLLEXPORT int DLL_spell_done(void* ctx);                                       // 13
DLLEXPORT int DLL_lemm_find(void* ctx, char* out, const char* word, int size); // 44
DLLEXPORT int DLL_lemm_done(void* ctx);                                        // 48

// The stand-alone lemmatiser on a bare block of at most 172 bytes.
DLLEXPORT int DLL_lemm_init2(void* block, int language);                             // 43
DLLEXPORT int DLL_lemm_find2(void* block, char* out, const char* word, int size);    // 45
DLLEXPORT int DLL_lemm_findext2(void* block, char* out, const char* word, int size); // 47
DLLEXPORT int DLL_lemm_done2(void* block);                                           // 49

// Hyphenation.
DLLEXPORT int DLL_hyph_sizeof();                                           // 100
DLLEXPORT int DLL_hyph_prepare(void* ctx);                                 // 101
DLLEXPORT int DLL_hyph_init(void* ctx, const char* path, int language);    // 2
DLLEXPORT int DLL_hyph_find(void* ctx, char* word, int limit, int length); // 3
DLLEXPORT int DLL_hyph_done(void* ctx);                                    // 4

// Thesaurus.
DLLEXPORT int DLL_thes_sizeof();           // 130
DLLEXPORT int DLL_thes_prepare(void* ctx); // 131
DLLEXPORT int DLL_thes_init(void* ctx, const char* thesaurus, const char* dictionary, int pages,
                            int language);                                // 32
DLLEXPORT int DLL_thes_info(void* ctx, const char* word, char**** lists); // 33
DLLEXPORT int DLL_thes_get_num(void* ctx, int list, int position);        // 34
DLLEXPORT const char* DLL_thes_get_asked(void* ctx);                      // 35
DLLEXPORT int DLL_thes_get_style(void* ctx, int list, int position);      // 36
DLLEXPORT int DLL_thes_done(void* ctx);                                   // 37

} // extern "C"

// The size of the bare lemmatiser block callers allocate.
constexpr int kLexmoraLemmatiserBlockSize = 172;
