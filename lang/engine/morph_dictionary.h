// The main dictionary ("WS" files): a trie of stems whose entry words name inflection
// paradigms, the paradigms' groups of endings with their tags, and the prefix, insert
// and suffix rules. Small tables are read at open; the stem trie stays on disk behind a
// page cache. Analysis finds every way to split a coded word into prefixes, a stem and
// an ending that the data allows.
#pragma once

#include "lang/engine/coding.h"
#include "lang/engine/data_file.h"

#include "platform/win32/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lexmora {

// Open options.
constexpr unsigned kOptionAllAnalyses = 0x1;
constexpr unsigned kOptionTags = 0x2;

// Analysis flags.
constexpr uint32_t kFlagInnerPrefix = 0x800;
constexpr uint32_t kFlagOuterOrAffix1 = 0x1000;
constexpr uint32_t kFlagAffix2 = 0x2000;
constexpr uint32_t kFlagCompound = 0x8000;
constexpr uint32_t kFlagAltOuterPrefix = 0x40000;
constexpr uint32_t kFlagOuterPrefix = 0x80000;

// Entry-word bits.
constexpr uint32_t kEntryParadigm = 0x7FF;
constexpr uint32_t kEntryInner = 0x800;
constexpr uint32_t kEntryBit12 = 0x1000; // capitals only / outer prefix / affix 1
constexpr uint32_t kEntryBit13 = 0x2000; // needs its full stop / affix 2
constexpr uint32_t kEntryCapitalised = 0x4000;
constexpr uint32_t kEntryCompound = 0x8000;

constexpr int kMaxAnalyses = 6;
constexpr int kMaxTags = 20;
constexpr int kPageCells = 2048;
constexpr int kPageBytes = kPageCells * 3;
constexpr uint16_t kNoSlot = 9999;

struct Analysis {
    uint8_t stemStart = 0;
    uint8_t secondPosition = 0; // the compound position, else the affix position
    uint8_t affixLength = 0;
    uint8_t stemEnd = 0;
    uint8_t endingStart = 0;
    uint8_t endingEnd = 0;
    uint8_t variant = 0;
    uint32_t entry = 0;
    uint32_t flags = 0;
    int tagCount = 0;
    uint16_t tags[kMaxTags + 1] = {};
};

struct WordAnalysis {
    uint8_t codes[kCodeBufferSize + 1] = {};
    uint32_t flags = 0;
    uint16_t caseFlags = 0;
    int count = 0;
    int compoundPosition = 0;
    int compoundCandidate = 0; // the end of the first compound-initial stem met
    int affixPosition = 0;
    uint32_t caseRequirement = 0;
    int variant = 0;
    Analysis items[kMaxAnalyses];

    // Codes a word into the record; false when it is too long.
    bool setWord(const CharTables& tables, const char* word);
    int length() const;
};

// The capitalisation an entry asks for: bit 14 for inflected words, bits 12-14 (capitals
// only, full stop, capitalised) for words of paradigm 0.
inline uint32_t caseRequirementOf(uint32_t entry) {
    return (entry & kEntryParadigm) ? (entry & kEntryCapitalised) : (entry & 0x7000);
}

// Receives a candidate (suggestions) or a produced form (generation).
using WordCallback = void (*)(void* context, const uint8_t* codes, uint32_t caseRequirement,
                              uint16_t tag);

class MorphDictionary {
public:
    MorphDictionary();
    ~MorphDictionary();
    MorphDictionary(const MorphDictionary&) = delete;
    MorphDictionary& operator=(const MorphDictionary&) = delete;

    // 0 when open, -1 otherwise (the dictionary then stays closed). The tables of the
    // language must be selected before, since the file's strings are in their codes.
    int open_dictionary(const char* path, unsigned options, int cacheSlots);
    void close_dictionary();
    bool isOpen() const { return open_; }

    // A 24-bit cell through the page cache; -1 for an index outside the trie or a page
    // that cannot be read.
    int32_t trie_cell(uint32_t index);
    int analyse_word(WordAnalysis& record);
    int word_class(int paradigm, uint16_t tag) const;
    // The class of a paradigm by the thresholds alone.
    int thresholdClass(int paradigm) const;

    // Whether walking the trie with codes (as far as they match) reaches a node one of
    // whose entries has the paradigm.
    bool isStemOf(const uint8_t* codes, int length, int paradigm);

    // --- tables read at open (accessors answer 0 or "" outside the data) ---
    uint16_t paradigmFirstGroup(int paradigm) const {
        return at(paradigmPos_, paradigmCount_, paradigm);
    }
    uint16_t groupValue(int group) const { return at(groupStringPos_, groupCount_, group); }
    uint16_t groupSetList(int group) const { return at(groupSetPos_, groupCount_, group); }
    uint16_t setListItem(int index) const { return at(setListPos_, setListLength_, index); }
    uint16_t setFirstEnding(int set) const { return at(setEndingPos_, setCount_, set); }
    uint16_t endingOffset(int ending) const { return at(endingStringPos_, endingCount_, ending); }
    uint16_t endingTagIndex(int ending) const;
    uint16_t tagValue(int index) const;
    uint16_t alternation(int paradigm) const;
    int paradigmCount() const { return paradigmCount_; }
    // Group string, its variant (0 = none) and ending strings.
    const uint8_t* groupString(uint16_t groupValue) const;
    int groupVariant(uint16_t groupValue) const;
    const uint8_t* endingString(uint16_t offset) const { return poolString(poolB_, offset); }
    // The stem-final strings of a paradigm's alternation list, in order.
    std::vector<const uint8_t*> alternationList(int paradigm) const;
    bool setInList(int listPosition, uint16_t set) const;
    // The codes taken by the first units of the unit list, -1 when they do not cover.
    int unitsLength(const uint8_t* codes, int units) const;

    unsigned options = 0;
    int letters = 0;
    CharTables tables;
    bool prefixRules = false, insertRules = false, suffixRules = false;
    const uint8_t* innerPrefix;
    const uint8_t* outerPrefix;
    const uint8_t* altOuterPrefix;
    const uint8_t* affix1;
    const uint8_t* affix2;
    int l30 = -1, l32 = -1, l34 = -1, l38 = -1, l3a = -1, l3c = -1, l3e = -1, l40 = -1, l42 = -1;

    // The main word list's place in the file.
    uint32_t wordListOffset = 0, wordListLength = 0;
    bool readWordList(std::vector<char>& out) const;

    // Page cache, open for inspection by the tests.
    uint32_t cellCount = 0;
    uint32_t trieOffset = 0;
    int cacheSlots = 0;
    std::vector<uint16_t> slotStamp;
    std::vector<uint32_t> slotPage;
    std::vector<uint16_t> pageSlot;
    uint16_t stampCounter = 0;
    uint64_t pageReads = 0;

    // Callbacks installed by the spelling context.
    WordCallback suggestionCallback = nullptr;
    WordCallback formCallback = nullptr;
    void* callbackContext = nullptr;

private:
    // The nodes met by the last walks from one start position: a suggestion search
    // analyses thousands of candidates that share their beginnings.
    static constexpr int kWalkLines = 4;
    static constexpr int kMaxMarkers = 11;
    struct WalkLine {
        int start = -1;
        int valid = 0;
        unsigned used = 0;
        uint8_t code[kCodeBufferSize];
        int32_t value[kCodeBufferSize];
        uint8_t markerCount[kCodeBufferSize];
        uint32_t markers[kCodeBufferSize][kMaxMarkers];
    };
    struct Collected {
        uint32_t entry;
        uint8_t stemEnd;
    };

    uint16_t at(size_t pos, size_t count, int index) const {
        return index >= 0 && size_t(index) < count && pos + index < area_.size()
                   ? area_[pos + index]
                   : 0;
    }
    const uint8_t* poolString(const std::vector<uint8_t>& pool, size_t offset) const;
    int pass(WordAnalysis& record, int mode, bool* metCompound);
    int walk(const uint8_t* codes, int start, int length, WalkLine*& line);
    bool endingCheck(WordAnalysis& record, Analysis& analysis, int stemEnd, uint32_t entry,
                     int length);
    bool setCheck(WordAnalysis& record, Analysis& analysis, uint16_t set, int position, int end,
                  uint32_t entry, int variant);
    int readMarkers(uint32_t value, uint32_t* out);

    bool open_ = false;
    DataFile file_;
    // The file mapped for reading: a page read then refers to the mapped page instead of
    // making a system call.
    const uint8_t* mapping_ = nullptr;
    size_t mappingSize_ = 0;
    std::vector<uint8_t> poolA_, poolB_, poolC_, altStrings_;
    std::vector<uint16_t> area_;
    size_t thresholdPos_ = 0, thresholdCount_ = 0, paradigmPos_ = 0, paradigmCount_ = 0;
    size_t groupStringPos_ = 0, groupSetPos_ = 0, groupCount_ = 0, setListPos_ = 0,
           setListLength_ = 0, setEndingPos_ = 0, setCount_ = 0, endingStringPos_ = 0,
           endingCount_ = 0;
    std::vector<uint16_t> endingTags_, tagValues_, alternations_;
    std::vector<uint8_t> cache_;
    // Per slot, where its page's bytes are: its part of cache_, or the page in the mapping.
    std::vector<const uint8_t*> slotData_;
    std::unique_ptr<WalkLine[]> walkLines_;
    // The longest a group, a tail, an ending and a suffix affix together can be: a stem
    // followed by more codes than that cannot end a word.
    int maxRemainder_ = 0;
    unsigned walkClock_ = 0;
};

// The folder of the dictionaries from the registry store; empty when not registered.
std::string dictionary_folder();
// The key of the installed product under "Software\Velmaris\Rozedari" of a root (the last
// of its subkeys), empty when there is none.
std::u16string product_key(HKEY root);

} // namespace lexmora
