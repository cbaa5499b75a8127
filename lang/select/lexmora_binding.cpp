#include "lang/select/lexmora_binding.h"

#include "platform/win32/module.h"
#include "platform/win32/registry.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex gLoadLock;
HMODULE gLexmora = nullptr;
LexmoraEntries gEntries = {};

template <typename F> void Bind(HMODULE module, F*& entry, int ordinal) {
    entry = reinterpret_cast<F*>(
        GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal))));
}

std::u16string ReadMachineString(const char16_t* path, const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    std::vector<char16_t> value(1024, 0);
    DWORD type = 0, size = DWORD((value.size() - 1) * sizeof(char16_t));
    LONG status =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    return std::u16string(value.data());
}

} // namespace

HMODULE LoadBesideOrShared(const char16_t* fileName) {
    // A bare name is looked for beside this library first.
    if (HMODULE module = LoadLibraryW(fileName)) return module;
    std::u16string shared = ReadMachineString(u"SOFTWARE\\Velmaris", u"CommonFilesDir");
    if (shared.empty()) {
        shared =
            ReadMachineString(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", u"CommonFilesDir");
        if (shared.empty()) return nullptr;
        shared += u"/Velmar";
    }
    for (char16_t& c : shared)
        if (c == u'\\') c = u'/';
    std::u16string path = shared + u"/" + fileName;
    if (HMODULE module = LoadLibraryW(path.c_str())) return module;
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
