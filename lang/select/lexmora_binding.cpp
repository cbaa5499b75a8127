/*
 * Loads Lexmora.dll on first demand and hands out one shared table of its entry points, looked up
 * by ordinal. Later calls return the same table, while a failed load is not remembered and is
 * tried again on the next call. FreeLexmora clears the table in place, so it may run only once the
 * adapters are gone, since their destructors still call through it. One lock covers loading and
 * freeing, but not the calls made through the table.
 */
#include "lang/select/lexmora_binding.h"

#include "platform/win32/module.h"
#include "platform/win32/maker_folder.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex gLoadLock;
HMODULE gLexmora = nullptr;
LexmoraEntries gEntries = {};

template <typename F> void Bind(HMODULE module, F*& entry, int ordinal) {
    // GetProcAddress takes an ordinal in the low word of the name pointer, the rest being zero. An
    // ordinal the module does not export leaves the entry null.
    entry = reinterpret_cast<F*>(
        GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal))));
}

} // namespace

HMODULE LoadBesideOrShared(const char16_t* fileName) {
    // A bare name is looked for beside this library first.
    if (HMODULE module = LoadLibraryW(fileName)) return module;
    std::u16string shared;
    if (PlatformMakerSharedFolder(shared, true, MakerFolderFallback::SystemCommonFiles) !=
        ERROR_SUCCESS)
        return nullptr;
    // No separator is added here, so the shared folder has to end in one.
    std::u16string path = shared + fileName;
    if (HMODULE module = LoadLibraryW(path.c_str())) return module;
    // With this flag the library's own dependencies are looked for in its folder.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

const LexmoraEntries* LoadLexmora() {
    std::lock_guard<std::mutex> hold(gLoadLock);
    if (gLexmora) return &gEntries;
    HMODULE module = LoadBesideOrShared(u"Lexmora.dll");
    if (!module) return nullptr;
    LexmoraEntries e = {};
    Bind(module, e.hyph_sizeof, 100);
    Bind(module, e.hyph_prepare, 101);
    Bind(module, e.hyph_init, 2);
    Bind(module, e.hyph_find, 3);
    Bind(module, e.hyph_done, 4);
    Bind(module, e.spell_sizeof, 110);
    Bind(module, e.spell_prepare, 111);
    Bind(module, e.spell_init, 12);
    Bind(module, e.spell_done, 13);
    Bind(module, e.spell_find, 14);
    Bind(module, e.spell_similar, 15);
    Bind(module, e.spell_allword, 16);
    Bind(module, e.spell_allword2, 22);
    Bind(module, e.spell_gen_word, 23);
    Bind(module, e.spell_add_mem, 17);
    Bind(module, e.spell_add_usr, 18);
    Bind(module, e.spell_usr_pack, 19);
    Bind(module, e.spell_find_ext, 21);
    Bind(module, e.lemm_init, 42);
    Bind(module, e.lemm_find, 44);
    Bind(module, e.lemm_done, 48);
    Bind(module, e.thes_sizeof, 130);
    Bind(module, e.thes_prepare, 131);
    Bind(module, e.thes_init, 32);
    Bind(module, e.thes_info, 33);
    Bind(module, e.thes_get_num, 34);
    Bind(module, e.thes_get_asked, 35);
    Bind(module, e.thes_get_style, 36);
    Bind(module, e.thes_done, 37);
    gEntries = e;
    gLexmora = module;
    return &gEntries;
}

void FreeLexmora() {
    std::lock_guard<std::mutex> hold(gLoadLock);
    if (gLexmora) FreeLibrary(gLexmora);
    gLexmora = nullptr;
    gEntries = {};
}
