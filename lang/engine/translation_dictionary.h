// Translation dictionaries ("WD" files): a headword trie on disk behind a small hash
// index, and per headword a record of texts (pronunciation, part of speech, notes, senses
// with translations and examples) in 6-bit codes of the dictionary's own four character
// sets.
#pragma once

#include "lang/engine/data_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lexmora {

// Header fields.
constexpr size_t kTrdCharCodesOffset = 72;   // A
constexpr size_t kTrdMarkerCodesOffset = 73; // B
constexpr size_t kTrdHashShiftOffset = 74;   // k
constexpr size_t kTrdEntryCountOffset = 80;  // E
constexpr size_t kTrdPageCountOffset = 88;   // P
constexpr size_t kTrdOffsetCountOffset = 92; // Q
constexpr size_t kTrdTrieOffset = 96;
constexpr size_t kTrdEntryAreaOffset = 100;
constexpr int kTrdMaxHashShift = 6;
constexpr int kTrdEntriesPerPage = 1024;
constexpr uint32_t kTrdFlaggedEntry = 1u << 18;
constexpr size_t kTrdMaxList1 = 32;
constexpr size_t kTrdMaxList2 = 4;

// Texts in the four character sets (8-bit, Central European code page) and back.
std::vector<uint8_t> encodeTranslationText(const std::string& text);
std::string decodeTranslationText(const std::vector<uint8_t>& codes);
// Packs codes six bits each, with the ending 0, to the next byte boundary.
void packTranslationText(const std::vector<uint8_t>& codes, std::vector<uint8_t>& out);

struct LexiconHeader {
    std::string text;      // the headword, or a sense's qualifier
    int partOfSpeech = -1; // -1 when absent
    std::string texts[4];  // texts 2 to 5
    std::string pronunciation;
};

struct LexiconSense {
    LexiconHeader header;
    std::string translation, alternative, textC, textD;
    std::vector<std::string> list1, list2;
};

struct LexiconEntry {
    LexiconHeader header;
    std::vector<LexiconSense> senses;
};

class TranslationDictionary {
public:
    int open(const char* path); // 0 or -1
    void close();
    bool isOpen() const { return file_.isOpen(); }
    uint32_t entryCount() const { return entries_; }

    // Entries whose headword is exactly the text.
    std::vector<uint32_t> findEntries(const std::string& text);
    // The first entry in trie order whose headword begins with the text; false for none.
    bool findFirstFrom(const std::string& text, uint32_t& entry);
    // The parsed entry; it becomes the entry shown last. False for none.
    bool loadEntry(uint32_t n, LexiconEntry& out);
    bool entryHeadword(uint32_t n, std::string& out);
    bool hasPrevious(const std::string& text);
    bool hasNext(const std::string& text);

    uint32_t options = 0; // kTrdFlaggedEntry lets flagged entries through
    uint32_t shownLast = 0;

private:
    bool cell(uint64_t index, uint32_t& value);
    bool entryBytes(uint32_t n, std::vector<uint8_t>& out);
    uint32_t hashBase(const std::vector<uint8_t>& codes) const;
    bool walk(const std::vector<uint8_t>& codes, uint32_t& node, size_t& matched);

    DataFile file_;
    uint64_t fileSize_ = 0;
    int charCodes_ = 0, markerCodes_ = 0, shift_ = 0;
    uint32_t entries_ = 0;
    uint64_t trieOffset_ = 0, entryArea_ = 0;
    std::vector<uint32_t> hash_, pages_;
    std::vector<uint16_t> offsets_;
};

} // namespace lexmora
