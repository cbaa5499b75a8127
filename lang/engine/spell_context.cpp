/*
 * Implements the spelling context and the stand-alone lemmatiser on top of MorphDictionary. Words
 * are coded into a record and analysed, and an analysis then leads to inflected forms or a lemma;
 * word lists catch what the analysis does not know. lemmInit has to succeed before spellInit, and
 * new user words wait in pendingList until usrPack hands them to the user dictionary. Calls on one
 * context share its word buffer, record and result lists, so they overwrite each other's results.
 * The stand-alone lemmatiser keeps its state on the heap, reached through a small block that the
 * caller owns.
 */
#include "lang/engine/spell_context.h"

#include <cstring>
#include <mutex>
#include <set>
#include <unistd.h>

namespace lexmora {

namespace {

constexpr char kUserDescription[] = "Spell: User Dictionary";

size_t boundedLength(const char* text) {
    return strnlen(text, kCodeBufferSize);
}

void suggestionAdded(void* context, const uint8_t* codes, uint32_t requirement, uint16_t) {
    auto* ctx = static_cast<SpellContext*>(context);
    char text[256];
    if (ctx->dictionary.tables.decode_word(codes, uint16_t(requirement), text, sizeof text) > 0)
        ctx->suggestions.add(text);
}

// Bits 12 and 14 come from the word asked about, the rest from the entry: requirement 0x6000 with
// enumerationCase 0x1000 gives 0x3000.
void formAdded(void* context, const uint8_t* codes, uint32_t requirement, uint16_t) {
    auto* ctx = static_cast<SpellContext*>(context);
    uint16_t flags = uint16_t((requirement & ~0x5000u) | (ctx->enumerationCase & 0x5000u));
    char text[256];
    if (ctx->dictionary.tables.decode_word(codes, flags, text, sizeof text) > 0)
        ctx->forms.add(text);
}

} // namespace

SpellContext::SpellContext() = default;
SpellContext::~SpellContext() {
    magic = 0;
}

SpellContext* SpellContext::from(void* block) {
    auto* ctx = static_cast<SpellContext*>(block);
    return ctx && ctx->magic == kMagic ? ctx : nullptr;
}

// An unknown language returns before anything changes, so a dictionary already open stays in use.
// The dictionary keeps a pointer to this context for its callbacks, so the context must not move.
int SpellContext::lemmInit(const char* path, int index, int pages) {
    const LanguageInfo* info = languageInfo(index);
    if (!info) return -1;
    dictionary.tables.select_language(info->tableCode);
    language = index;
    dictionary.suggestionCallback = suggestionAdded;
    dictionary.formCallback = formAdded;
    dictionary.callbackContext = this;
    dictionaryOpen = dictionary.open_dictionary(path, kOptionAllAnalyses | kOptionTags, pages) == 0;
    return dictionaryOpen ? 0 : -1;
}

// Starts from empty lists, which also drops memory words and unpacked pending words of an earlier
// session. After a failure the main dictionary stays open, so find can still analyse words. An
// unreadable main list is not a failure; that list just stays empty.
int SpellContext::spellInit(const char* userPath, int pages) {
    if (!dictionaryOpen) return -1;
    spellDone();
    std::vector<char> block;
    if (dictionary.readWordList(block) && !block.empty()) mainList.assign(std::move(block));

    auto fail = [this](int code) {
        userFile.close();
        user.close();
        userOpen = false;
        mainList.clear();
        return code;
    };
    const LanguageInfo* info = languageInfo(language);
    if (userFile.openReadWrite(userPath)) {
        uint8_t header[kHeaderSize];
        // An existing file needs WS at bytes 64 and 65, zero at 66 and the language's user code at
        // 68 and 69, the same layout that is written for a new file below.
        if (!userFile.readExact(0, header, sizeof header) || header[64] != 'W' || header[65] != 'S')
            return fail(kInitBadHeader);
        if (header[66] != 0) return fail(kInitBadReservedByte);
        if (header[68] != uint8_t(info->userCode[0]) || header[69] != uint8_t(info->userCode[1]))
            return fail(kInitOtherLanguage);
    } else {
        if (userPath && *userPath && access(userPath, F_OK) == 0)
            return fail(kInitCannotOpen); // there, but only for reading
        if (!userFile.create(userPath)) return fail(kInitCannotOpen);
        uint8_t header[kHeaderSize] = {};
        std::memcpy(header, kUserDescription, sizeof kUserDescription - 1);
        header[64] = 'W';
        header[65] = 'S';
        header[68] = uint8_t(info->userCode[0]);
        header[69] = uint8_t(info->userCode[1]);
        if (!userFile.writeAt(0, header, sizeof header)) return fail(kInitHeaderWriteFailed);
    }
    if (!user.open_user_dictionary(&userFile, pages)) return fail(kInitTrieFailed);
    userOpen = true;
    return kInitDone;
}

// Reads at most kCodeBufferSize bytes of text. A text over kMaxCodes is refused and leaves word
// and length as they were; an empty one passes with length 0.
bool SpellContext::copyWord(const char* text, size_t* length) {
    if (!text) return false;
    size_t n = boundedLength(text);
    if (n > kMaxCodes) return false;
    std::memcpy(word, text, n + 1);
    *length = n;
    return true;
}

// Looks for the word as given and then, if it starts with a capital, for its lower-case form: Haus
// and HAUS are both tried as haus. The memory list is asked only for the given spelling.
bool SpellContext::inLists(const char* text, size_t length, bool withMemory) {
    if (withMemory && memoryList.word_list_contains(text, length)) return true;
    if (mainList.word_list_contains(text, length) || pendingList.word_list_contains(text, length))
        return true;
    if (userOpen) {
        char copy[kCodeBufferSize];
        std::memcpy(copy, text, length + 1);
        if (user.user_contains(copy, length)) return true;
    }
    if (length && dictionary.tables.isUpper(uint8_t(text[0]))) {
        char lower[kCodeBufferSize];
        for (size_t i = 0; i <= length; ++i)
            lower[i] = char(dictionary.tables.toLower(uint8_t(text[i])));
        if (mainList.word_list_contains(lower, length) ||
            pendingList.word_list_contains(lower, length))
            return true;
        if (userOpen && user.user_contains(lower, length)) return true;
    }
    return false;
}

// The lists are searched only when the analysis finds nothing. A word that cannot be coded answers
// 0 without reaching them, whereas findExt looks in the lists without coding it.
int SpellContext::find(const char* text) {
    size_t length;
    if (!copyWord(text, &length) || !record.setWord(dictionary.tables, word)) return 0;
    if (dictionaryOpen && dictionary.analyse_word(record) > 0) return 1;
    return inLists(word, length, true) ? 1 : 0;
}

int SpellContext::findExt(const char* text) {
    size_t length;
    if (!copyWord(text, &length)) return 0;
    return inLists(word, length, true) ? 1 : 0;
}

// The array belongs to suggestions and is valid only until the next similar or spellDone clears
// the list. A refused word gives the array of an empty list.
char** SpellContext::similar(const char* text) {
    suggestions.clear();
    size_t length;
    if (!dictionaryOpen || !copyWord(text, &length) || !record.setWord(dictionary.tables, word))
        return suggestions.array();
    uint8_t codes[kCodeBufferSize];
    std::memcpy(codes, record.codes, sizeof codes);
    suggest(dictionary, codes);
    return suggestions.array();
}

// Inflects text on the model of pattern. Only pattern is analysed, so text may be unknown to the
// dictionary. As many codes are cut from text as follow the pattern's stem: a pattern of 7 codes
// whose stem ends at 5 cuts 2, so a word of 6 keeps 4.
int SpellContext::allword(const char* text, const char* pattern, int flags, char*** list) {
    forms.clear();
    *list = nullptr;
    WordAnalysis patternRecord;
    WordAnalysis wordRecord;
    if (!dictionaryOpen || !text || !pattern ||
        !patternRecord.setWord(dictionary.tables, pattern) ||
        !wordRecord.setWord(dictionary.tables, text) || dictionary.analyse_word(patternRecord) == 0)
        return 0;
    const Analysis& a = patternRecord.items[0];
    int cut = patternRecord.length() - a.stemEnd;
    // A word shorter than the cut gives an empty stem; a negative length would become a huge size
    // in the memcpy.
    int stemLength = std::max(0, wordRecord.length() - cut);
    FormRequest request;
    std::memcpy(request.stem, wordRecord.codes, size_t(stemLength));
    // Only the paradigm is taken over, since the pattern's prefix, compound and capital bits say
    // nothing about this word.
    request.entry = a.entry & kEntryParadigm;
    request.variant = a.variant;
    std::memcpy(request.patternTags, a.tags, sizeof a.tags);
    request.wordClass = dictionary.word_class(int(request.entry), a.tags[0]);
    request.flags = unsigned(flags) & 0xFFFF;
    request.setEnumerationMasks();
    enumerationCase = wordRecord.caseFlags;
    generate_forms(dictionary, request);
    *list = forms.array();
    return 1;
}

// Works from the word's own first analysis. Codes before stemStart are left out, and those after
// the ending become the tail: with 9 codes, a stem from 2 to 6 and an ending up to 8, the stem has
// 4 codes and the tail 1.
int SpellContext::allword2(const char* text, char*** list) {
    forms.clear();
    *list = nullptr;
    size_t length;
    if (!dictionaryOpen || !copyWord(text, &length) || !record.setWord(dictionary.tables, word) ||
        dictionary.analyse_word(record) == 0)
        return 0;
    const Analysis& a = record.items[0];
    FormRequest request;
    if (a.stemEnd > a.stemStart)
        std::memcpy(request.stem, record.codes + a.stemStart, size_t(a.stemEnd - a.stemStart));
    int wordLength = record.length();
    if (a.endingEnd < wordLength)
        std::memcpy(request.tail, record.codes + a.endingEnd, size_t(wordLength - a.endingEnd));
    request.entry = a.entry;
    request.variant = a.variant;
    std::memcpy(request.patternTags, a.tags, sizeof a.tags);
    request.wordClass = dictionary.word_class(int(a.entry & kEntryParadigm), a.tags[0]);
    request.flags = 0xF04;
    request.setEnumerationMasks();
    enumerationCase = record.caseFlags;
    generate_forms(dictionary, request);
    *list = forms.array();
    return 1;
}

// Rewrites text in place in the form that pattern shows, taken from the first tag of its first
// analysis. Both words must be analysable. The stem runs from the start of the word, so prefix
// codes stay in it, unlike in allword2.
int SpellContext::genWord(char* text, const char* pattern) {
    WordAnalysis patternRecord;
    if (!dictionaryOpen || !text || !pattern ||
        !patternRecord.setWord(dictionary.tables, pattern) ||
        dictionary.analyse_word(patternRecord) == 0)
        return 0;
    const uint16_t tag = patternRecord.items[0].tags[0];
    if (!record.setWord(dictionary.tables, text) || dictionary.analyse_word(record) == 0) return 0;
    const Analysis& a = record.items[0];
    FormRequest request;
    std::memcpy(request.stem, record.codes, a.stemEnd);
    int wordLength = record.length();
    if (a.endingEnd < wordLength)
        std::memcpy(request.tail, record.codes + a.endingEnd, size_t(wordLength - a.endingEnd));
    request.entry = a.entry;
    request.variant = a.variant;
    request.patternTags[0] = tag;
    request.wordClass = dictionary.word_class(int(a.entry & kEntryParadigm), tag);
    request.flags =
        kGenFirstOnly | kGenAlternations | (((tag >> 8) & 0xF) == 1 ? kGenNoCompatibility : 0);
    request.maskGeneral = request.maskClass4 = 0xC7;
    request.maskClass5 = 0xFF;
    uint8_t output[kFormBufferSize] = {};
    std::memcpy(output, request.stem, kFormBufferSize);
    request.output = output;
    generate_forms(dictionary, request);
    // Callers give 256 bytes; a form that does not fit leaves the word as it was.
    char form[256];
    // The capitals follow the pattern, not the word being replaced.
    if (codeLength(output) > kMaxCodes ||
        dictionary.tables.decode_word(output, patternRecord.caseFlags, form, sizeof form) < 0)
        return 0;
    std::memcpy(text, form, std::strlen(form) + 1);
    return 1;
}

// A null, empty or too long word is ignored with 0, the same answer as success; -1 means that the
// list's add failed.
int SpellContext::addMem(const char* text) {
    size_t length;
    if (!copyWord(text, &length) || length == 0) return 0;
    return memoryList.add(text, length) ? 0 : -1;
}

int SpellContext::addUsr(const char* text, int keepCase) {
    size_t length;
    if (!copyWord(text, &length) || length == 0) return 0;
    for (size_t i = 0; i < length; ++i)
        if (uint8_t(word[i]) < 32) return 0;
    const CharTables& t = dictionary.tables;
    if (!keepCase && t.isUpper(uint8_t(word[0]))) {
        // Lowers the first letter only when it is the sole capital: Berlin becomes berlin and A
        // becomes a, while NATO stays. inLists still tries the lower-case form when asked for
        // Berlin.
        bool capitalised = true;
        for (size_t i = 1; i < length; ++i)
            if (t.isUpper(uint8_t(word[i]))) capitalised = false;
        if (capitalised) word[0] = char(t.toLower(uint8_t(word[0])));
    }
    return pendingList.add(word, length) ? 0 : -1;
}

// With nothing pending this succeeds even without an open user dictionary. The pending list is not
// emptied here, so its words can still be found there until spellDone.
int SpellContext::usrPack() {
    std::vector<std::string> words = pendingList.words();
    if (words.empty()) return UserDictionary::kPackDone;
    if (!userOpen) return UserDictionary::kPackNotOpen;
    return user.pack(words);
}

int SpellContext::usrUnpk(int (*callback)(const char*)) {
    if (!userOpen || !callback) return 0;
    return user.user_enumerate([callback](const char* w) { return callback(w); }) ? 1 : 0;
}

// Leaves the main dictionary open, so analysis and lemmas go on working and spellInit can follow
// again. Pending words not yet packed are lost.
void SpellContext::spellDone() {
    mainList.clear();
    memoryList.clear();
    pendingList.clear();
    user.close();
    userFile.close();
    userOpen = false;
    suggestions.clear();
    forms.clear();
}

int SpellContext::lemmFind(char* out, const char* text, int size) {
    if (!dictionaryOpen) return 0;
    return findLemma(dictionary, record, out, text, size, false);
}

// Uses the analysis that lemmaAnalysisIndex picks, not simply the first. With lowerCase the
// capitals of text are dropped and five more places must stay free: size 32 admits 26 codes
// instead of 31, and a size of 5 or less always fails.
int findLemma(MorphDictionary& dictionary, WordAnalysis& record, char* out, const char* text,
              int size, bool lowerCase) {
    if (!out || !text || size <= 0 || strnlen(text, kLemmaWordLimit) >= kLemmaWordLimit) return 0;
    if (!record.setWord(dictionary.tables, text) || dictionary.analyse_word(record) == 0) return 0;
    int index = lemmaAnalysisIndex(dictionary, record);
    uint8_t lemma[kFormBufferSize];
    lemma_of(dictionary, record, index, lemma, lowerCase ? 0x6 : 0x17);
    int length = codeLength(lemma);
    if (length >= (lowerCase ? size - 5 : size)) return 0;
    uint16_t flags = lowerCase ? 0 : record.caseFlags;
    if (dictionary.tables.decode_word(lemma, flags, out, size_t(size)) < 0) return 0;
    return 1;
}

// --- the stand-alone lemmatiser ------------------------------------------------------

namespace {

constexpr uint32_t kLemmatiserMagic = 0x4C584C32u;

// What the caller's block holds: a mark and a pointer to the state. The assert below keeps this
// within the 172 bytes that callers allocate.
struct LemmatiserBlock {
    uint32_t magic;
    LemmatiserState* state;
};
static_assert(sizeof(LemmatiserBlock) <= 172);

// The states handed out, so that a block is trusted only when it points at one.
std::mutex liveMutex;
std::set<LemmatiserState*> live;

} // namespace

// The block is copied out with memcpy, so it needs no particular alignment. Without the mark its
// pointer is not even looked up.
LemmatiserState* lemmatiserFrom(void* block) {
    if (!block) return nullptr;
    LemmatiserBlock b;
    std::memcpy(&b, block, sizeof b);
    if (b.magic != kLemmatiserMagic) return nullptr;
    std::lock_guard<std::mutex> lock(liveMutex);
    return live.count(b.state) ? b.state : nullptr;
}

void lemmatiserDone(void* block) {
    LemmatiserState* state = lemmatiserFrom(block);
    if (!state) return;
    {
        // The pointer leaves live before the delete, so the set never names a freed state.
        std::lock_guard<std::mutex> lock(liveMutex);
        live.erase(state);
    }
    delete state;
    std::memset(block, 0, sizeof(LemmatiserBlock));
}

// A used block may be passed again: its old state is released first. The block is then zeroed, so
// after a failure lemmatiserFrom answers null for it.
int lemmatiserInit(void* block, int language) {
    if (!block) return -1;
    lemmatiserDone(block);
    std::memset(block, 0, sizeof(LemmatiserBlock));
    const LanguageInfo* info = languageInfo(language);
    if (!info) return -1;
    std::string folder = dictionary_folder();
    if (folder.empty()) return -1;
    if (folder.back() != '/') folder += '/';
    std::string path = folder + "spl___" + info->fileCode + ".dat";
    auto state = std::make_unique<LemmatiserState>();
    state->dictionary.tables.select_language(info->tableCode);
    if (state->dictionary.open_dictionary(path.c_str(), kOptionAllAnalyses | kOptionTags, 32) != 0)
        return -1;
    // Up to here unique_ptr frees the state when the open fails; from here on lemmatiserDone has
    // to delete it.
    LemmatiserBlock b{kLemmatiserMagic, state.release()};
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        live.insert(b.state);
    }
    std::memcpy(block, &b, sizeof b);
    return 0;
}

} // namespace lexmora
