// The user dictionary: the words a user added, kept from run to run in a double-array
// trie of 5-byte cells over the raw 8-bit characters, read and written in place through
// a small page cache so that a large dictionary is never loaded whole.
#pragma once

#include "lang/engine/data_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lexmora {

class UserDictionary {
public:
    static constexpr int kCodes = 224; // K: bytes 32-255
    static constexpr int kPageCells = 256;
    static constexpr int kPageBytes = kPageCells * 5;
    static constexpr int kMaxPages = 1024;
    static constexpr uint32_t kMaxCells = 262144;
    static constexpr int kMaxSlots = 32;
    static constexpr uint32_t kDataStart = 128;

    struct Cell {
        uint32_t base = 0; // used: base of the children; free: the next free cell
        bool baseMark = false;
        bool free = false;
        uint32_t link = 0; // free: the previous free cell (cell 0: S); used: the check
        bool wordEnd = false;
    };

    // Pack results.
    static constexpr int kPackDone = 0;
    static constexpr int kPackNotOpen = 5;
    static constexpr int kPackInsertFailed = 7;
    static constexpr int kPackFailed = -1;

    UserDictionary() = default;
    UserDictionary(const UserDictionary&) = delete;
    UserDictionary& operator=(const UserDictionary&) = delete;

    // Sets the trie up over an open file whose header was checked. pages: cache slots,
    // 0 for one per 1280 bytes of data (never more than 32). False on a read error or a
    // damaged first page.
    bool open_user_dictionary(DataFile* file, int pages);
    void close();

    bool user_contains(const char* word, size_t length);
    // Adds one word (bytes 32-255); false when the trie cannot take it.
    bool user_insert(const char* word, size_t length);
    // Writes back every dirty page; false when a write fails.
    bool user_flush();
    // Inserts the words in order and flushes (the pack codes).
    int pack(const std::vector<std::string>& words);
    // Every word in byte order; false when the callback returned -1 or the trie is
    // damaged.
    bool user_enumerate(const std::function<int(const char*)>& callback);

    uint32_t lastCell() const { return last_; }

    static void encode(const Cell& cell, uint8_t* out);
    static Cell decode(const uint8_t* in);

private:
    struct Slot {
        bool inUse = false;
        bool dirty = false;
        uint32_t page = 0;
        uint32_t stamp = 0;
        std::vector<uint8_t> bytes;
    };

    bool allocateCache();
    void forgetPages();
    int pageSlot(uint32_t page);
    void touch(int slot);
    bool writeBack(int slot);
    bool readCell(uint32_t index, Cell& cell);
    bool writeCell(uint32_t index, const Cell& cell);
    bool takeFree(uint32_t index);
    bool releaseCell(uint32_t index);
    bool grow();
    bool writeNewTrie();
    bool insertCode(uint32_t& node, int code);
    // In-memory index of the free and base-marked cells, built when a pack starts, so
    // that walking the free list and testing candidate bases need no page reads.
    bool buildIndex();
    void indexCell(uint32_t index, const Cell& cell);
    bool isFree(uint32_t index) const { return bit(freeBits_, index); }
    static bool bit(const std::vector<uint64_t>& bits, uint32_t index) {
        return index / 64 < bits.size() && (bits[index / 64] >> (index % 64) & 1);
    }
    // The next free cell after index (0 = none), the last free cell before it (0 = none).
    uint32_t nextFree(uint32_t index) const;
    uint32_t previousFree(uint32_t index) const;

    DataFile* file_ = nullptr;
    uint64_t dataLength_ = 0;
    uint32_t last_ = 0; // S
    int slotCount_ = 0;
    std::vector<Slot> slots_;
    std::vector<uint8_t> pageSlots_; // per page: 0, or slot * 2 + 1
    uint32_t stampCounter_ = 1;
    std::vector<uint64_t> freeBits_, markBits_;
};

} // namespace lexmora
