// Hyphenation: Liang's patterns in a packed trie ("WY" files), matched against the coded
// word between two boundary marks; odd values mark the places where a word may break.
#pragma once

#include "lang/engine/coding.h"

#include <cstdint>
#include <vector>

namespace lexmora {

// Header fields of a "WY" file.
constexpr size_t kHyphTrieCountOffset = 74;      // signed 16-bit: trie entries
constexpr size_t kHyphOperationCountOffset = 76; // signed 16-bit: operations
constexpr int kHyphMaxTrieEntries = 32767;
constexpr int kHyphMaxOperations = 255;
// Words of this many characters or more are never hyphenated.
constexpr int kHyphMaxLength = 128;

struct HyphTrieEntry {
    uint16_t link;
    uint8_t code;
    uint8_t operation; // first operation of the chain, 1-based; 0 = none
};

struct HyphOperation {
    uint8_t distance;
    uint8_t value;
    uint8_t next; // 1-based; 0 ends the chain
};

class HyphPatterns {
public:
    // Reads a "WY" file; false (and empty) when it is missing, of another kind, or its
    // counts promise more than it holds.
    bool load(const char* path);
    void clear();
    bool empty() const { return trie_.empty(); }

    // The value array of the padded code string h[0..length+1] (h[0] and h[length+1]
    // are 0): v[i] is the highest value any matching pattern puts after i characters.
    // v holds at least length + 1 entries.
    void match(const uint8_t* h, int length, uint8_t* v) const;

    const std::vector<HyphTrieEntry>& trie() const { return trie_; }
    const std::vector<HyphOperation>& operations() const { return operations_; }

private:
    std::vector<HyphTrieEntry> trie_;
    std::vector<HyphOperation> operations_;
};

// The hyphenation context inside the caller's block.
class HyphContext {
public:
    static constexpr uint32_t kMagic = 0x4C585950u;

    static HyphContext* from(void* block);

    int init(const char* path, int language);
    int find(char* word, int limit, int length);

    uint32_t magic = kMagic;
    bool open = false;
    int language = -1;
    int leftMinimum = 2;
    int rightMinimum = 2;
    CharTables tables;
    HyphPatterns patterns;

private:
    // Per byte, whether the character check lets it through, for the locale of the
    // context's language: the character types of single bytes never change, so they are
    // asked once.
    void prepareCharacterCheck();
    bool checkReady_ = false;
    bool acceptable_[256] = {};
};

} // namespace lexmora
