// Lexmora as Glossan binds it: loaded once by file name ("Lexmora.dll", from this
// library's folder or the shared folder), its language entries bound by ordinal.
#pragma once

#include "platform/win32/types.h"

struct LexmoraEntries {
    int (*hyph_sizeof)();
    int (*hyph_prepare)(void*);
    int (*hyph_init)(void*, const char*, int);
    int (*hyph_find)(void*, char*, int, int);
    int (*hyph_done)(void*);
    int (*spell_sizeof)();
    int (*spell_prepare)(void*);
    int (*spell_init)(void*, const char*, int, int);
    int (*spell_done)(void*);
    int (*spell_find)(void*, const char*);
    int (*spell_similar)(void*, const char*, char***);
    int (*spell_allword)(void*, const char*, const char*, int, char***);
    int (*spell_allword2)(void*, const char*, char***);
    int (*spell_gen_word)(void*, char*, const char*);
    int (*spell_add_mem)(void*, const char*);
    int (*spell_add_usr)(void*, const char*, int);
    int (*spell_usr_pack)(void*);
    int (*spell_find_ext)(void*, const char*);
    int (*lemm_init)(void*, const char*, int, int);
    int (*lemm_find)(void*, char*, const char*, int);
    int (*lemm_done)(void*);
    int (*thes_sizeof)();
    int (*thes_prepare)(void*);
    int (*thes_init)(void*, const char*, const char*, int, int);
    int (*thes_info)(void*, const char*, char****);
    int (*thes_get_num)(void*, int, int);
    const char* (*thes_get_asked)(void*);
    int (*thes_get_style)(void*, int, int);
    int (*thes_done)(void*);

    bool hyphenation() const {
        return hyph_sizeof && hyph_prepare && hyph_init && hyph_find && hyph_done;
    }
    bool spelling() const {
        return spell_sizeof && spell_prepare && spell_init && spell_done && spell_find &&
               spell_similar && spell_gen_word && spell_add_mem && spell_add_usr &&
               spell_usr_pack && spell_find_ext && lemm_init && lemm_find && lemm_done;
    }
    bool thesaurus() const {
        return thes_sizeof && thes_prepare && thes_init && thes_info && thes_get_num &&
               thes_get_asked && thes_get_style && thes_done;
    }
};

// The bound entries, loading the library on the first call; null when it cannot be
// loaded.
const LexmoraEntries* LoadLexmora();
// Frees the library (when this library unloads).
void FreeLexmora();
// Loads a library by file name from this library's folder, then from the shared folder.
HMODULE LoadBesideOrShared(const char16_t* fileName);
