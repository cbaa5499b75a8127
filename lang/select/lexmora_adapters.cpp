// The adapters over Lexmora. Each holds its base's critical section around every engine
// call: the core calls them from its own threads, and the engine takes no locks.
#include "lang/select/adapters.h"
#include "lang/select/language_table.h"

#include "platform/win32/kernel_heap.h"

#include <cstring>

namespace {

// Refused by the add operations: a word with characters the code page cannot hold would
// be stored with blanks in their place.
constexpr int kWordNotRepresentable = 2;

// A block of the engine's size, prepared; empty when the engine answers no size.
std::vector<unsigned char> MakeContext(int (*size)(), int (*prepare)(void*)) {
    // The engine names the size of its own context. Returning and assigning the vector moves it
    // without copying, so the context stays at the address that prepare was given.
    int bytes = size();
    if (bytes <= 0) return {};
    std::vector<unsigned char> block(size_t(bytes), 0);
    prepare(block.data());
    return block;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Spelling
// ---------------------------------------------------------------------------------------

C_SPELL_VBX::C_SPELL_VBX(WORD langId) {
    // The constructor stops at the first step that fails, and the methods later test how far it
    // came. The code page may come from a related row, while EngineIndex wants the exact LANGID:
    // 3081 gets its code page but opens no dictionary.
    codePage_ = FindLanguage(langId)->codePage;
    engine_ = LoadLexmora();
    if (!engine_ || !engine_->spelling()) return;
    context_ = MakeContext(engine_->spell_sizeof, engine_->spell_prepare);
    int index = EngineIndex(langId);
    if (context_.empty() || index < 0) return;
    Hold hold(this);
    std::string main = MainDictionaryPath(langId);
    // 0 means success here. The user dictionary is tried only once the main one is open, and each
    // has its own flag so that the destructor closes just what was opened.
    if (engine_->lemm_init(context_.data(), main.c_str(), index, 32) != 0) return;
    lemmOpen_ = true;
    std::string user = UserDictionaryPath(langId);
    spellOpen_ = engine_->spell_init(context_.data(), user.c_str(), index, 8) == 0;
}

C_SPELL_VBX::~C_SPELL_VBX() {
    if (context_.empty()) return;
    Hold hold(this);
    try {
        // spell_usr_pack has to run while the context is still open, so before spell_done. The
        // catch keeps an exception from leaving the destructor, which would end the process, and
        // lets lemm_done below still run.
        if (spellOpen_) {
            engine_->spell_usr_pack(context_.data());
            engine_->spell_done(context_.data());
        }
    } catch (...) {
    }
    // The main dictionary stays open after spell_done: close it too, or its file stays
    // open for the rest of the process.
    if (lemmOpen_) engine_->lemm_done(context_.data());
}

int C_SPELL_VBX::CheckWord(LPCWSTR word) {
    if (!spellOpen_ || !word) return 0;
    // Converted before the lock is taken, so the section is held for the engine call alone.
    // Characters the code page lacks reach the engine as blanks, since lost is not asked for here.
    std::string bytes = ToCodePage(word, codePage_);
    Hold hold(this);
    return engine_->spell_find(context_.data(), bytes.c_str());
}

int C_SPELL_VBX::CheckWordA(LPCSTR word) {
    if (!spellOpen_ || !word) return 0;
    Hold hold(this);
    return engine_->spell_find(context_.data(), word);
}

// Copies the engine's null-ended list into the caller's heap: one array, then one block per word.
// HEAP_NO_SERIALIZE switches off the heap's own locking, so no other thread may use that heap
// during the call.
int C_SPELL_VBX::Suggest(HANDLE heap, LPCWSTR word, LPWSTR** list) {
    if (!spellOpen_ || !word) return 0;
    std::string bytes = ToCodePage(word, codePage_);
    Hold hold(this);
    char** found = nullptr;
    engine_->spell_similar(context_.data(), bytes.c_str(), &found);
    if (!found) return 0;
    int count = 0;
    while (found[count])
        ++count;
    // One slot more than there are words, left zero by the allocation, ends the array: three
    // suggestions take four pointers.
    auto** out = static_cast<LPWSTR*>(
        HeapAlloc(heap, HEAP_ZERO_MEMORY | HEAP_NO_SERIALIZE, sizeof(LPWSTR) * size_t(count + 1)));
    if (!out) return 0;
    for (int i = 0; i < count; ++i) {
        std::u16string text = FromCodePage(found[i], codePage_);
        auto* entry = static_cast<LPWSTR>(HeapAlloc(heap, HEAP_ZERO_MEMORY | HEAP_NO_SERIALIZE,
                                                    (text.size() + 1) * sizeof(char16_t)));
        if (!entry) return 0;
        std::memcpy(entry, text.data(), text.size() * sizeof(char16_t));
        out[i] = entry;
    }
    if (list) *list = out;
    return count;
}

int C_SPELL_VBX::AddMemoryWordA(LPCSTR word) {
    if (context_.empty() || !word) return 1;
    Hold hold(this);
    return engine_->spell_add_mem(context_.data(), word);
}

// A word that does not fit the code page answers 2, a missing context or word 1; otherwise the
// engine's own answer is passed on.
int C_SPELL_VBX::AddMemoryWord(LPCWSTR word) {
    if (context_.empty() || !word) return 1;
    bool lost = false;
    std::string bytes = ToCodePage(word, codePage_, &lost);
    if (lost) return kWordNotRepresentable;
    Hold hold(this);
    return engine_->spell_add_mem(context_.data(), bytes.c_str());
}

int C_SPELL_VBX::AddUserWord(LPCWSTR word, int keepCase) {
    if (context_.empty() || !word) return 1;
    bool lost = false;
    std::string bytes = ToCodePage(word, codePage_, &lost);
    if (lost) return kWordNotRepresentable;
    Hold hold(this);
    return engine_->spell_add_usr(context_.data(), bytes.c_str(), keepCase);
}

int C_SPELL_VBX::AddUserWordA(LPCSTR word, int keepCase) {
    if (context_.empty() || !word) return 1;
    Hold hold(this);
    return engine_->spell_add_usr(context_.data(), word, keepCase);
}

int C_SPELL_VBX::CheckWordExA(LPCSTR word) {
    if (context_.empty() || !word) return 0;
    Hold hold(this);
    return engine_->spell_find_ext(context_.data(), word);
}

int C_SPELL_VBX::Lemmatize(LPCSTR word, LPSTR out, WORD size) {
    // Only the main dictionary is needed, so this works even when the user dictionary could not be
    // opened.
    if (!lemmOpen_ || !word || !out) return 0;
    Hold hold(this);
    return engine_->lemm_find(context_.data(), out, word, size);
}

// The pointer returned is the one passed in, whether or not the engine was called, so it does not
// tell whether a form was made.
LPSTR C_SPELL_VBX::GenerateWordForm(LPSTR word, LPCSTR pattern) {
    if (lemmOpen_ && word && pattern) {
        Hold hold(this);
        engine_->spell_gen_word(context_.data(), word, pattern);
    }
    return word;
}

// ---------------------------------------------------------------------------------------
// Hyphenation
// ---------------------------------------------------------------------------------------

C_HYPHEN_VBX::C_HYPHEN_VBX(WORD langId) {
    engine_ = LoadLexmora();
    if (!engine_ || !engine_->hyphenation()) return;
    context_ = MakeContext(engine_->hyph_sizeof, engine_->hyph_prepare);
    int index = EngineIndex(langId);
    if (context_.empty() || index < 0) return;
    // Without a known data folder the engine gets the bare file name.
    std::string path = InDataFolder(HyphenationFile(index));
    SectionHold hold(&lock_);
    ready_ = engine_->hyph_init(context_.data(), path.c_str(), index) == 0;
}

C_HYPHEN_VBX::~C_HYPHEN_VBX() {
    if (context_.empty()) return;
    SectionHold hold(&lock_);
    engine_->hyph_done(context_.data());
}

short C_HYPHEN_VBX::Hyphenate(LPSTR word, int limit, int length) {
    if (!ready_ || !word) return 0;
    SectionHold hold(&lock_);
    return short(engine_->hyph_find(context_.data(), word, limit, length));
}

// ---------------------------------------------------------------------------------------
// Thesaurus
// ---------------------------------------------------------------------------------------

C_THES_VBX::C_THES_VBX(WORD langId) {
    engine_ = LoadLexmora();
    if (!engine_ || !engine_->thesaurus()) return;
    context_ = MakeContext(engine_->thes_sizeof, engine_->thes_prepare);
    int index = EngineIndex(langId);
    if (context_.empty() || index < 0) return;
    std::string dictionary = MainDictionaryPath(langId);
    // MainDictionaryPath may answer a Hunspell file, but the thesaurus is to be opened with a
    // Lexmora one. For 1029 with cs_CZ.dic as its main dictionary, spl___cz.dat is passed instead.
    if (IsIspellDictionary(dictionary)) dictionary = InDataFolder(SpellingFile(index));
    std::string thesaurus = InDataFolder(ThesaurusFile(index));
    SectionHold hold(&lock_);
    ready_ =
        engine_->thes_init(context_.data(), thesaurus.c_str(), dictionary.c_str(), 16, index) == 0;
}

C_THES_VBX::~C_THES_VBX() {
    if (context_.empty()) return;
    SectionHold hold(&lock_);
    engine_->thes_done(context_.data());
}

int C_THES_VBX::LookUp(LPCSTR word, void* lists) {
    if (context_.empty()) return 0;
    SectionHold hold(&lock_);
    // The caller must pass the address of a char*** variable; the cast from void* cannot check it.
    return engine_->thes_info(context_.data(), word, static_cast<char****>(lists));
}

int C_THES_VBX::GetCount(int list, int position) {
    if (context_.empty()) return 0;
    SectionHold hold(&lock_);
    return engine_->thes_get_num(context_.data(), list, position);
}

LPCSTR C_THES_VBX::GetAskedWord() {
    if (context_.empty()) return "";
    SectionHold hold(&lock_);
    // The engine's pointer is handed on without a copy, and the lock is released on return.
    return engine_->thes_get_asked(context_.data());
}

int C_THES_VBX::GetStyle(int list, int position) {
    if (context_.empty()) return 0;
    SectionHold hold(&lock_);
    return engine_->thes_get_style(context_.data(), list, position);
}

BOOL C_THES_VBX::HasEntries(int list, int position) {
    // GetCount takes the lock itself, and its 0 for a missing context becomes FALSE.
    return GetCount(list, position) > 0;
}
