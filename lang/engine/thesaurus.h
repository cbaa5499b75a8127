// The thesaurus ("WH" files): a sorted list of entries in 6-bit codes with shared
// beginnings, found by a binary search under a collation with digraphs; main entries
// carry meanings that name synonyms and related words by entry number. Asked words are
// first reduced to their lemmas through the main dictionary.
#pragma once

#include "lang/engine/data_file.h"
#include "lang/engine/morph_dictionary.h"
#include "lang/engine/word_lists.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lexmora {

// Header fields.
constexpr size_t kThesTablesOffset = 96;          // u32: T
constexpr size_t kThesEntryCountOffset = 100;     // u16
constexpr size_t kThesGroupIndexSizeOffset = 102; // u16: I
constexpr size_t kThesGroupSizeOffset = 104;      // G
constexpr size_t kThesCollationSizeOffset = 105;  // C
constexpr size_t kThesDigraphSizeOffset = 106;    // D
constexpr size_t kThesSeparatorOffset = 107;
constexpr int kThesMaxCodes = 64;
constexpr int kThesMaxDigraphBytes = 12;
constexpr size_t kThesLinkBlock = 256;

// Record header bits.
constexpr uint8_t kThesExtension = 0x20;
constexpr uint8_t kThesReferring = 0x40;
constexpr uint8_t kThesMain = 0x80;
// Extension byte bits (with bit 7 set).
constexpr uint8_t kThesClassMarker = 0x40;
constexpr uint8_t kThesCapitalised = 0x10;
constexpr uint8_t kThesSecondExtension = 0x20;

struct ThesEntry {
    std::vector<uint8_t> codes; // the whole text, separator included
    uint8_t header = 0;
    uint8_t flags = 0;       // the extension byte with class or style (0 when none)
    int wordClass = 0;       // 0 when the entry has none
    uint64_t linkOffset = 0; // the file offset of the link data
};

class ThesaurusFile {
public:
    // 0, or -1 when the file is not an intact thesaurus (tables beyond the file or the
    // in-memory room, groups the index does not cover).
    int open(const char* path);
    void close();
    bool isOpen() const { return file_.isOpen(); }
    int entryCount() const { return entries_; }
    uint8_t separator() const { return separator_; }

    // The entry, its text followed back through its distances; false when the file is
    // damaged there.
    bool thes_entry_text(int n, ThesEntry& out);
    // The 256-byte link block of an entry (short at the end of the file), following a
    // referring entry to the entry it names.
    bool linkData(int n, std::vector<uint8_t>& block, int& owner);

    int weightAt(const std::vector<uint8_t>& codes, size_t& position) const;
    int thes_compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                     bool prefix) const;
    // The number of the entry for the codes, 0 for none.
    int thes_search(const std::vector<uint8_t>& codes, int wordClass, bool exact);

private:
    bool entryOffset(int n, uint64_t& offset);
    bool decode(int n, ThesEntry& out, int depth);

    DataFile file_;
    uint64_t fileSize_ = 0;
    int entries_ = 0;
    int groupSize_ = 1;
    int codes_ = 0;
    uint8_t separator_ = 0;
    uint8_t weights_[kThesMaxCodes] = {};
    uint8_t digraphs_[kThesMaxDigraphBytes] = {};
    int digraphCount_ = 0;
    uint16_t letterIndex_[kThesMaxCodes] = {};
    std::vector<uint8_t> groupIndex_;
    uint64_t dataStart_ = 0;
    ThesEntry last_;
    int lastNumber_ = 0;
};

// One reported item of a result list.
struct ThesItem {
    uint16_t number;
    uint8_t flags;
    uint8_t kind;
    std::string text;
};

// The thesaurus context inside the caller's block.
class ThesContext {
public:
    static constexpr uint32_t kMagic = 0x4C585448u;
    static ThesContext* from(void* block);

    int init(const char* thesaurusPath, const char* dictionaryPath, int pages, int language);
    int info(const char* word, char**** lists);
    int getNum(int list, int position) const;
    const char* getAsked() const;
    int getStyle(int list, int position) const;
    void done();

    uint32_t magic = kMagic;
    bool open = false;
    int language = -1;
    ThesaurusFile thesaurus;
    MorphDictionary dictionary;
    WordAnalysis record;
    std::vector<ThesItem> items[2];
    StringList lists[2];
    char** listPointers[2] = {};
    bool newMeaning[2] = {};
    char letter = '@';

private:
    void report(int number, const ThesEntry& entry, uint8_t kind);
    void reportNumber(int number, uint8_t kind);
    void clearLists();
};

} // namespace lexmora
