// The spelling context: one main dictionary, the word lists, the user dictionary and
// the result lists, living inside the caller's block. Its character tables are its own,
// so contexts of different languages never disturb each other.
#pragma once

#include "lang/engine/forms.h"
#include "lang/engine/morph_dictionary.h"
#include "lang/engine/user_dictionary.h"
#include "lang/engine/word_lists.h"

namespace lexmora {

// DLL_spell_init codes.
constexpr int kInitDone = 0;
constexpr int kInitHeaderWriteFailed = 3;
constexpr int kInitBadReservedByte = 11;
constexpr int kInitBadHeader = 12;
constexpr int kInitOtherLanguage = 17;
constexpr int kInitTrieFailed = 18;
constexpr int kInitCannotOpen = 19;

// The longest word the lemmatiser takes is 50 characters.
constexpr size_t kLemmaWordLimit = 51;

class SpellContext {
public:
    static constexpr uint32_t kMagic = 0x4C58534Bu;

    SpellContext();
    ~SpellContext();
    SpellContext(const SpellContext&) = delete;
    SpellContext& operator=(const SpellContext&) = delete;

    // A prepared context (and not some other block).
    static SpellContext* from(void* block);

    int lemmInit(const char* path, int language, int pages);
    int spellInit(const char* userPath, int pages);
    int find(const char* word);
    int findExt(const char* word);
    char** similar(const char* word);
    int allword(const char* word, const char* pattern, int flags, char*** list);
    int allword2(const char* word, char*** list);
    int genWord(char* word, const char* pattern);
    int addMem(const char* word);
    int addUsr(const char* word, int keepCase);
    int usrPack();
    int usrUnpk(int (*callback)(const char*));
    void spellDone();
    int lemmFind(char* out, const char* word, int size);

    uint32_t magic = kMagic;
    MorphDictionary dictionary;
    bool dictionaryOpen = false;
    int language = 0;
    char word[256] = {};
    WordAnalysis record;
    WordList mainList, memoryList, pendingList;
    DataFile userFile;
    UserDictionary user;
    bool userOpen = false;
    StringList suggestions, forms;
    uint16_t enumerationCase = 0;

private:
    bool inLists(const char* text, size_t length, bool withMemory);
    bool copyWord(const char* text, size_t* length);
};

// Lemma of a word through a dictionary: the lemmatiser entries (0 refused, 1 found).
// lowerCase: the variant in lower case with room for 5 more bytes.
int findLemma(MorphDictionary& dictionary, WordAnalysis& record, char* out, const char* word,
              int size, bool lowerCase);

// The stand-alone lemmatiser's state, reached from the caller's bare block.
struct LemmatiserState {
    MorphDictionary dictionary;
    WordAnalysis record;
};
int lemmatiserInit(void* block, int language);
LemmatiserState* lemmatiserFrom(void* block);
void lemmatiserDone(void* block);

} // namespace lexmora
