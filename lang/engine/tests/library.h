// The engine as its callers reach it: loaded by file name, entries bound by ordinal.
#pragma once

#include "lang/engine/lexmora.h"
#include "platform/win32/module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lexmora::testing {

// Loads Lexmora.dll, resolves its entries by ordinal into typed function pointers, and wraps two
// kinds of engine context for the tests. Hyphenator and Speller hold a reference to a Library,
// size a byte block with the engine's own sizeof entry, prepare it, and pass its address to the
// later calls. Their destructors call the done entries through the same pointers, so the Library
// must outlive them. Opening a dictionary is a separate step left to the caller.
struct Library {
    Library() {
        module = LoadLibraryW(u"Lexmora.dll");
        EXPECT_NE(module, nullptr);
        bind(spell_sizeof, 110);
        bind(spell_prepare, 111);
        bind(lemm_init, 42);
        bind(spell_init, 12);
        bind(spell_find, 14);
        bind(spell_find_ext, 21);
        bind(spell_similar, 15);
        bind(spell_allword, 16);
        bind(spell_allword2, 22);
        bind(spell_gen_word, 23);
        bind(spell_add_mem, 17);
        bind(spell_add_usr, 18);
        bind(spell_usr_pack, 19);
        bind(spell_usr_unpk, 20);
        bind(spell_done, 13);
        bind(lemm_find, 44);
        bind(lemm_done, 48);
        bind(lemm_init2, 43);
        bind(lemm_find2, 45);
        bind(lemm_findext2, 47);
        bind(lemm_done2, 49);
        bind(hyph_sizeof, 100);
        bind(hyph_prepare, 101);
        bind(hyph_init, 2);
        bind(hyph_find, 3);
        bind(hyph_done, 4);
        bind(thes_sizeof, 130);
        bind(thes_prepare, 131);
        bind(thes_init, 32);
        bind(thes_info, 33);
        bind(thes_get_num, 34);
        bind(thes_get_asked, 35);
        bind(thes_get_style, 36);
        bind(thes_done, 37);
    }
    // The bound pointers must not be used once the module is released, so contexts have to be
    // finished before this runs.
    ~Library() {
        if (module) FreeLibrary(module);
    }
    // GetProcAddress accepts an ordinal in the low word of its name pointer, hence the integer
    // cast to LPCSTR. F is deduced from the field, and an entry that is not found is recorded as a
    // failure and left null while the binding goes on.
    template <typename F> void bind(F*& entry, int ordinal) {
        entry = reinterpret_cast<F*>(
            GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal))));
        EXPECT_NE(entry, nullptr) << "ordinal " << ordinal;
    }

    HMODULE module = nullptr;
    // The types come from the declarations in lexmora.h, so a changed signature shows at compile
    // time; decltype does not evaluate its operand, so no import is needed. There is no
    // initialiser because the constructor binds every pointer.
    decltype(&DLL_spell_sizeof) spell_sizeof;
    decltype(&DLL_spell_prepare) spell_prepare;
    decltype(&DLL_lemm_init) lemm_init;
    decltype(&DLL_spell_init) spell_init;
    decltype(&DLL_spell_find) spell_find;
    decltype(&DLL_spell_find_ext) spell_find_ext;
    decltype(&DLL_spell_similar) spell_similar;
    decltype(&DLL_spell_allword) spell_allword;
    decltype(&DLL_spell_allword2) spell_allword2;
    decltype(&DLL_spell_gen_word) spell_gen_word;
    decltype(&DLL_spell_add_mem) spell_add_mem;
    decltype(&DLL_spell_add_usr) spell_add_usr;
    decltype(&DLL_spell_usr_pack) spell_usr_pack;
    decltype(&DLL_spell_usr_unpk) spell_usr_unpk;
    decltype(&DLL_spell_done) spell_done;
    decltype(&DLL_lemm_find) lemm_find;
    decltype(&DLL_lemm_done) lemm_done;
    decltype(&DLL_lemm_init2) lemm_init2;
    decltype(&DLL_lemm_find2) lemm_find2;
    decltype(&DLL_lemm_findext2) lemm_findext2;
    decltype(&DLL_lemm_done2) lemm_done2;
    decltype(&DLL_hyph_sizeof) hyph_sizeof;
    decltype(&DLL_hyph_prepare) hyph_prepare;
    decltype(&DLL_hyph_init) hyph_init;
    decltype(&DLL_hyph_find) hyph_find;
    decltype(&DLL_hyph_done) hyph_done;
    decltype(&DLL_thes_sizeof) thes_sizeof;
    decltype(&DLL_thes_prepare) thes_prepare;
    decltype(&DLL_thes_init) thes_init;
    decltype(&DLL_thes_info) thes_info;
    decltype(&DLL_thes_get_num) thes_get_num;
    decltype(&DLL_thes_get_asked) thes_get_asked;
    decltype(&DLL_thes_get_style) thes_get_style;
    decltype(&DLL_thes_done) thes_done;
};

// A hyphenation context in a caller's block.
class Hyphenator {
public:
    explicit Hyphenator(Library& library) : lib(library), block(size_t(library.hyph_sizeof())) {
        lib.hyph_prepare(ctx());
    }
    ~Hyphenator() { lib.hyph_done(ctx()); }
    void* ctx() { return block.data(); }
    int init(const std::string& path, int language) {
        return lib.hyph_init(ctx(), path.c_str(), language);
    }
    int find(const std::string& word, int limit) {
        // The length passed leaves out the extra character: a word of 5 gives a buffer of 6 and a
        // length of 5. The caller's string stays as it was.
        std::string buffer = word;
        buffer.push_back('#'); // the engine writes its terminator here
        return lib.hyph_find(ctx(), buffer.data(), limit, int(word.size()));
    }

    Library& lib;
    std::vector<unsigned char> block;
};

// A spelling context in a caller's block, as the adapters make one.
class Speller {
public:
    explicit Speller(Library& library) : lib(library), block(size_t(library.spell_sizeof())) {
        lib.spell_prepare(ctx());
    }
    // One block holds both the spelling and the lemmatiser state, so both are closed, in the
    // reverse of the order the tests open them.
    ~Speller() {
        lib.spell_done(ctx());
        lib.lemm_done(ctx());
    }
    void* ctx() { return block.data(); }
    int find(const std::string& word) { return lib.spell_find(ctx(), word.c_str()); }
    // Copies a null-terminated array of C strings; a null array gives an empty vector.
    static std::vector<std::string> strings(char** list) {
        std::vector<std::string> out;
        for (; list && *list; ++list)
            out.push_back(*list);
        return out;
    }
    std::vector<std::string> similar(const std::string& word) {
        // Starts as null so that a call which sets no list yields no suggestions.
        char** list = nullptr;
        lib.spell_similar(ctx(), word.c_str(), &list);
        return strings(list);
    }

    Library& lib;
    std::vector<unsigned char> block;
};

} // namespace lexmora::testing
