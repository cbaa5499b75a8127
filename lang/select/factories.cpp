// The three factories that hand the core its language-tool adapters, their caches, and
// what this library frees when it unloads.
#include "lang/select/adapters.h"
#include "lang/select/glossan.h"
#include "lang/select/language_table.h"

#include "platform/win32/module.h"
#include "platform/win32/text_format.h"

#include <mutex>

namespace {

// Answers requests for a language tool from a cache of one adapter per kind and builds another
// when the language changes. For spelling, flags in the language row remember which engine worked,
// so later calls need not probe again. Spelling has its own lock; hyphenation and thesaurus share
// gToolsLock. A change of language deletes the cached adapter, unless it is a spelling adapter
// kept in its row, so pointers handed out earlier must not be used after it.
std::mutex& SpellLock() {
    static std::mutex lock;
    return lock;
}
C_SPELL* gSpell = nullptr;
DWORD gSpellLangId = 0;

std::mutex gToolsLock;
C_HYPHEN* gHyphen = nullptr;
WORD gHyphenLangId = 0;
C_THES* gThes = nullptr;
WORD gThesLangId = 0;

bool HasLexmoraTools(WORD langId) {
    for (WORD known : {1029, 1031, 1033, 1051, 2057, 3081})
        if (langId == known) return true;
    return false;
}

// Deletes a spelling adapter; one stored in a language row stays.
void DropCachedSpell() {
    // A C_SPELL_VBX belongs to its language row, so only a C_ISPELL is deleted here. Its
    // destructor may write the user dictionary to disk.
    if (gSpell && dynamic_cast<C_ISPELL*>(gSpell)) delete gSpell;
    gSpell = nullptr;
}

} // namespace

extern "C" {

DLLEXPORT C_LANGINTF* WINAPI getSpellIntf(DWORD langId) {
    std::lock_guard<std::mutex> hold(SpellLock());
    WORD lang = WORD(langId);
    if (gSpell && lang == gSpellLangId) return gSpell;
    gSpellLangId = lang;
    DropCachedSpell();
    LANGENTRY* row = FindLanguage(lang);
    try {
        if (row->flags & kLangLexmoraStored) {
            if (!row->lexmoraSpell) row->lexmoraSpell = new C_SPELL_VBX(lang);
            gSpell = row->lexmoraSpell;
        }
        if (row->flags & kLangIspellWorks) {
            gSpell = new C_ISPELL(lang);
            return gSpell;
        }
        // Already probed: gSpell is the row's adapter if one was stored above, else null because
        // neither engine worked for this language.
        if (row->flags & kLangProbed) return gSpell;

        C_SPELL* found = nullptr;
        if ((row->flags & kLangLexmoraData) && LoadLexmora()) {
            auto* lexmora = new C_SPELL_VBX(lang);
            if (lexmora->IsReady()) {
                // The row can still hold an older adapter, since StoreMainDictionary clears the
                // flags without deleting it.
                delete row->lexmoraSpell;
                row->lexmoraSpell = lexmora;
                row->flags |= kLangLexmoraStored;
                found = lexmora;
            } else {
                delete lexmora;
            }
        }
        if (!found) {
            auto* ispell = new C_ISPELL(lang);
            if (ispell->IsReady()) {
                row->flags |= kLangIspellWorks;
                found = ispell;
            } else {
                delete ispell;
            }
        }
        row->flags |= kLangProbed;
        gSpell = found;
    } catch (int) {
        OutputDebugStringA("\nException\n");
    }
    return gSpell;
}

DLLEXPORT C_LANGINTF* WINAPI getHyphIntf(DWORD langId) {
    if (!LoadLexmora()) return nullptr;
    std::lock_guard<std::mutex> hold(gToolsLock);
    WORD lang = WORD(langId);
    if (gHyphen && lang == gHyphenLangId) return gHyphen;
    delete gHyphen;
    gHyphen = nullptr;
    gHyphenLangId = lang;
    if (!HasLexmoraTools(lang)) return nullptr;
    gHyphen = new C_HYPHEN_VBX(lang);
    return gHyphen;
}

DLLEXPORT C_LANGINTF* WINAPI getThesIntf(DWORD langId) {
    if (!LoadLexmora()) return nullptr;
    std::lock_guard<std::mutex> hold(gToolsLock);
    WORD lang = WORD(langId);
    // Unlike the hyphenator, a cached thesaurus that is not ready is built again on the next
    // request for the same language.
    if (gThes && lang == gThesLangId && gThes->IsReady()) return gThes;
    delete gThes;
    gThes = nullptr;
    gThesLangId = lang;
    if (!HasLexmoraTools(lang)) return nullptr;
    gThes = new C_THES_VBX(lang);
    return gThes;
}

// Saves and frees what the process still holds when the library goes.
DLLEXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_DETACH) return TRUE;
    {
        std::lock_guard<std::mutex> hold(SpellLock());
        // This must come before the rows are freed: gSpell may point to a row's adapter, and the
        // dynamic_cast needs a live object.
        DropCachedSpell();
    }
    {
        std::lock_guard<std::mutex> hold(gToolsLock);
        delete gHyphen;
        gHyphen = nullptr;
        delete gThes;
        gThes = nullptr;
    }
    for (LANGENTRY* row = LanguageRows(); row->name; ++row) {
        delete row->lexmoraSpell;
        row->lexmoraSpell = nullptr;
        delete row->memoryWords;
        row->memoryWords = nullptr;
    }
    FreeLexmora();
    return TRUE;
}

} // extern "C"
