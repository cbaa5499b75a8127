// The entries of the language engine, by name and, through the alias table, by the
// ordinals its callers bind.
#include "lang/engine/lexmora.h"
#include "lang/engine/dlgwindow.h"
#include "lang/engine/engine_strings.h"
#include "lang/engine/lexicon_doc.h"
#include "lang/engine/hyphenation.h"
#include "lang/engine/thesaurus.h"
#include "lang/engine/spell_context.h"

#include "platform/win32/exports.h"
#include "platform/win32/module.h"

#include <algorithm>
#include <cstring>
#include <new>

using lexmora::HyphContext;
using lexmora::SpellContext;
using lexmora::ThesContext;

extern "C" {

// Set by DllMain on every notification; the alias table also exports the variable itself.
DLLEXPORT HINSTANCE hInstance = nullptr;

// Thread notifications only store the same handle again; the closing work is limited to process
// detach.
DLLEXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    hInstance = instance;
    // The string-set library goes with the engine.
    if (reason == DLL_PROCESS_DETACH) {
        // The viewer's settings are written back and its dictionaries closed.
        ShutdownLexiconDoc();
        lexmora::ReleaseEngineStrings();
    }
    return TRUE;
}

// The number of bytes a caller must provide for the block given to DLL_spell_prepare. It is never
// below 1240, and grows if the class does: a class of 900 bytes would answer 1240, one of 1500
// would answer 1500.
DLLEXPORT int DLL_spell_sizeof() {
    return std::max<int>(sizeof(SpellContext), 1240);
}

// Builds the context inside the caller's block, which the caller goes on owning. No destructor
// runs for what the block held before, so this is meant for raw memory; a context in use goes
// through reprepare. Only the bytes of the class are cleared, not the rest of a larger block. A
// null block is ignored, and the answer is 0 either way.
DLLEXPORT int DLL_spell_prepare(void* ctx) {
    if (!ctx) return 0;
    std::memset(ctx, 0, sizeof(SpellContext));
    new (ctx) SpellContext();
    return 0;
}

// Forgets everything the context holds and prepares it again.
static SpellContext* reprepare(void* ctx) {
    // The destructor has to come before the preparation, which zeroes the memory: afterwards the
    // pointers to whatever the context owned would be gone.
    if (SpellContext* old = SpellContext::from(ctx)) old->~SpellContext();
    DLL_spell_prepare(ctx);
    return SpellContext::from(ctx);
}

// Starts from a newly built context, so it must come before DLL_spell_init; called later, it would
// discard the spelling state and the words already held there.
DLLEXPORT int DLL_lemm_init(void* ctx, const char* path, int language, int pages) {
    if (!ctx) return -1;
    return reprepare(ctx)->lemmInit(path, language, pages);
}

// Works on the context as it stands and so keeps what DLL_lemm_init set up. The third parameter is
// accepted for the callers' signature but ignored. Without a context the answer is -1.
DLLEXPORT int DLL_spell_init(void* ctx, const char* userPath, int, int pages) {
    SpellContext* c = SpellContext::from(ctx);
    return c ? c->spellInit(userPath, pages) : -1;
}

DLLEXPORT int DLL_spell_find(void* ctx, const char* word) {
    SpellContext* c = SpellContext::from(ctx);
    return c ? c->find(word) : 0;
}

DLLEXPORT int DLL_spell_find_ext(void* ctx, const char* word) {
    SpellContext* c = SpellContext::from(ctx);
    return c ? c->findExt(word) : 0;
}

// The list is written even when nothing was found, and is null without a context. The answer is 1
// only when the list has a first entry, so an empty list that is not null still counts as 0.
DLLEXPORT int DLL_spell_similar(void* ctx, const char* word, char*** list) {
    SpellContext* c = SpellContext::from(ctx);
    char** result = c ? c->similar(word) : nullptr;
    if (list) *list = result;
    return result && result[0] ? 1 : 0;
}

DLLEXPORT int DLL_spell_allword(void* ctx, const char* word, const char* pattern, int flags,
                                char*** list) {
    SpellContext* c = SpellContext::from(ctx);
    // Starts as null and is handed out whatever the outcome, so the caller's pointer is set even
    // without a context.
    char** result = nullptr;
    int found = c ? c->allword(word, pattern, flags, &result) : 0;
    if (list) *list = result;
    return found;
}

DLLEXPORT int DLL_spell_allword2(void* ctx, const char* word, char*** list) {
    SpellContext* c = SpellContext::from(ctx);
    char** result = nullptr;
    int found = c ? c->allword2(word, &result) : 0;
    if (list) *list = result;
    return found;
}

DLLEXPORT int DLL_spell_gen_word(void* ctx, char* word, const char* pattern) {
    SpellContext* c = SpellContext::from(ctx);
    return c ? c->genWord(word, pattern) : 0;
}

// Without a context this answers 1, not the 0 of the lookups; DLL_spell_add_usr does the same.
DLLEXPORT int DLL_spell_add_mem(void* ctx, const char* word) {
    SpellContext* c = SpellContext::from(ctx);
    return c ? c->addMem(word) : 1;
}

DLLEXPORT int DLL_spell_add_usr(void* ctx, const char* word, int keepCase) {
    SpellContext* c = SpellContext::from(ctx);
    return c ? c->addUsr(word, keepCase) : 1;
}

// A block without a context gets the same code as a user dictionary that is not open.
DLLEXPORT int DLL_spell_usr_pack(void* ctx) {
    SpellContext* c = SpellContext::from(ctx);
    return c ? c->usrPack() : lexmora::UserDictionary::kPackNotOpen;
}

DLLEXPORT int DLL_spell_usr_unpk(void* ctx, LexmoraWordCallback callback) {
    SpellContext* c = SpellContext::from(ctx);
    return c ? c->usrUnpk(callback) : 0;
}

// Ends the spelling part through the context's own method and leaves the object in place, whereas
// DLL_lemm_done destroys and rebuilds it.
DLLEXPORT int DLL_spell_done(void* ctx) {
    if (SpellContext* c = SpellContext::from(ctx)) c->spellDone();
    return 0;
}

DLLEXPORT int DLL_lemm_find(void* ctx, char* out, const char* word, int size) {
    SpellContext* c = SpellContext::from(ctx);
    return c ? c->lemmFind(out, word, size) : 0;
}

// Rebuilds the whole context, not just the lemmatiser's part, so spelling work must be finished
// before this call. The block can then be initialised again without another DLL_spell_prepare.
DLLEXPORT int DLL_lemm_done(void* ctx) {
    if (ctx) reprepare(ctx);
    return 0;
}

// The entries ending in 2 work on a lemmatiser state in a block of its own and need no
// SpellContext.
DLLEXPORT int DLL_lemm_init2(void* block, int language) {
    return lexmora::lemmatiserInit(block, language);
}

DLLEXPORT int DLL_lemm_find2(void* block, char* out, const char* word, int size) {
    lexmora::LemmatiserState* state = lexmora::lemmatiserFrom(block);
    return state ? lexmora::findLemma(state->dictionary, state->record, out, word, size, false) : 0;
}

// Differs from DLL_lemm_find2 only in the last argument of findLemma, so a change to one of them
// usually belongs in both.
DLLEXPORT int DLL_lemm_findext2(void* block, char* out, const char* word, int size) {
    lexmora::LemmatiserState* state = lexmora::lemmatiserFrom(block);
    return state ? lexmora::findLemma(state->dictionary, state->record, out, word, size, true) : 0;
}

DLLEXPORT int DLL_lemm_done2(void* block) {
    lexmora::lemmatiserDone(block);
    return 0;
}

// Same contract as DLL_spell_sizeof: the block for DLL_hyph_prepare needs this many bytes, at
// least 312.
DLLEXPORT int DLL_hyph_sizeof() {
    return std::max<int>(sizeof(HyphContext), 312);
}

// Like DLL_spell_prepare, constructs in the caller's memory without destroying an earlier context;
// DLL_hyph_done is the call that destroys one first.
DLLEXPORT int DLL_hyph_prepare(void* ctx) {
    if (!ctx) return 0;
    std::memset(ctx, 0, sizeof(HyphContext));
    new (ctx) HyphContext();
    return 0;
}

DLLEXPORT int DLL_hyph_init(void* ctx, const char* path, int language) {
    HyphContext* c = HyphContext::from(ctx);
    return c ? c->init(path, language) : -1;
}

DLLEXPORT int DLL_hyph_find(void* ctx, char* word, int limit, int length) {
    HyphContext* c = HyphContext::from(ctx);
    return c ? c->find(word, limit, length) : 0;
}

// Destroys the context, then builds an empty one in the same block, so that DLL_hyph_init can
// follow directly and a repeated call again finds a constructed object.
DLLEXPORT int DLL_hyph_done(void* ctx) {
    if (HyphContext* c = HyphContext::from(ctx)) {
        c->~HyphContext();
        DLL_hyph_prepare(ctx);
    }
    return 0;
}

DLLEXPORT int DLL_thes_sizeof() {
    return std::max<int>(sizeof(ThesContext), 732);
}

// Must precede the other calls on a thesaurus block, which DLL_thes_sizeof measures; it clears and
// constructs without releasing earlier contents.
DLLEXPORT int DLL_thes_prepare(void* ctx) {
    if (!ctx) return 0;
    std::memset(ctx, 0, sizeof(ThesContext));
    new (ctx) ThesContext();
    return 0;
}

DLLEXPORT int DLL_thes_init(void* ctx, const char* thesaurus, const char* dictionary, int pages,
                            int language) {
    ThesContext* c = ThesContext::from(ctx);
    return c ? c->init(thesaurus, dictionary, pages, language) : -1;
}

DLLEXPORT int DLL_thes_info(void* ctx, const char* word, char**** lists) {
    ThesContext* c = ThesContext::from(ctx);
    return c ? c->info(word, lists) : 0;
}

DLLEXPORT int DLL_thes_get_num(void* ctx, int list, int position) {
    ThesContext* c = ThesContext::from(ctx);
    return c ? c->getNum(list, position) : 0;
}

// Gives an empty string, not null, without a context, so the caller can read the result unchecked
// in that case.
DLLEXPORT const char* DLL_thes_get_asked(void* ctx) {
    ThesContext* c = ThesContext::from(ctx);
    return c ? c->getAsked() : "";
}

DLLEXPORT int DLL_thes_get_style(void* ctx, int list, int position) {
    ThesContext* c = ThesContext::from(ctx);
    return c ? c->getStyle(list, position) : 0;
}

// Follows the pattern of DLL_hyph_done: destroy first, then prepare the same block for another
// DLL_thes_init.
DLLEXPORT int DLL_thes_done(void* ctx) {
    if (ThesContext* c = ThesContext::from(ctx)) {
        c->~ThesContext();
        DLL_thes_prepare(ctx);
    }
    return 0;
}

} // extern "C"

// Takes the exported name from the function's identifier, so renaming a function here also renames
// its export.
#define LEXMORA_ENTRY(name, ordinal)                                                               \
    { #name, ordinal, reinterpret_cast < void*>(&name) }

// Callers bind these numbers, so an ordinal must stay with its entry; the order of the rows
// follows the functions above, not the ordinals. The last rows are written out because some names
// carry the stdcall decoration, which the macro cannot produce: "_DllMain@12" stands for three
// arguments of 4 bytes. The row of hInstance gives the address of a variable, so whoever binds it
// gets a pointer to the handle and not the handle.
PLATFORM_EXPORT_ALIASES(LEXMORA_ENTRY(DLL_spell_sizeof, 110), LEXMORA_ENTRY(DLL_spell_prepare, 111),
                        LEXMORA_ENTRY(DLL_lemm_init, 42), LEXMORA_ENTRY(DLL_spell_init, 12),
                        LEXMORA_ENTRY(DLL_spell_find, 14), LEXMORA_ENTRY(DLL_spell_find_ext, 21),
                        LEXMORA_ENTRY(DLL_spell_similar, 15), LEXMORA_ENTRY(DLL_spell_allword, 16),
                        LEXMORA_ENTRY(DLL_spell_allword2, 22),
                        LEXMORA_ENTRY(DLL_spell_gen_word, 23), LEXMORA_ENTRY(DLL_spell_add_mem, 17),
                        LEXMORA_ENTRY(DLL_spell_add_usr, 18), LEXMORA_ENTRY(DLL_spell_usr_pack, 19),
                        LEXMORA_ENTRY(DLL_spell_usr_unpk, 20), LEXMORA_ENTRY(DLL_spell_done, 13),
                        LEXMORA_ENTRY(DLL_lemm_find, 44), LEXMORA_ENTRY(DLL_lemm_done, 48),
                        LEXMORA_ENTRY(DLL_lemm_init2, 43), LEXMORA_ENTRY(DLL_lemm_find2, 45),
                        LEXMORA_ENTRY(DLL_lemm_findext2, 47), LEXMORA_ENTRY(DLL_lemm_done2, 49),
                        LEXMORA_ENTRY(DLL_hyph_sizeof, 100), LEXMORA_ENTRY(DLL_hyph_prepare, 101),
                        LEXMORA_ENTRY(DLL_hyph_init, 2), LEXMORA_ENTRY(DLL_hyph_find, 3),
                        LEXMORA_ENTRY(DLL_hyph_done, 4), LEXMORA_ENTRY(DLL_thes_sizeof, 130),
                        LEXMORA_ENTRY(DLL_thes_prepare, 131), LEXMORA_ENTRY(DLL_thes_init, 32),
                        LEXMORA_ENTRY(DLL_thes_info, 33), LEXMORA_ENTRY(DLL_thes_get_num, 34),
                        LEXMORA_ENTRY(DLL_thes_get_asked, 35),
                        LEXMORA_ENTRY(DLL_thes_get_style, 36), LEXMORA_ENTRY(DLL_thes_done, 37),
                        {"_DllMain@12", 120, reinterpret_cast<void*>(&DllMain)},
                        {"_DlgReg@4", 119, reinterpret_cast<void*>(&DlgReg)},
                        {"_RegActive@8", 121, reinterpret_cast<void*>(&RegActive)},
                        {"fn_lg_translate", 200, reinterpret_cast<void*>(&fn_lg_translate)},
                        {"hInstance", 122, reinterpret_cast<void*>(&hInstance)});
