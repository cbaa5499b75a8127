/*
 * Each byte of a word becomes a code, and the cell at a node's base plus that code is its child
 * when the cell's check holds the same code. readCell and writeCell reach cells through a
 * least-recently-used page cache over the file. Cell 0 heads a doubly linked, ascending list of
 * free cells, which insertion takes from and grow extends. An open trie can be searched and listed
 * at once; insertion also needs the free and mark bitmaps, built by pack or the first user_insert.
 * Cached changes reach the file on eviction or user_flush.
 */
#include "lang/engine/user_dictionary.h"

#include <algorithm>
#include <cstring>

namespace lexmora {

// The word holds 18 bits of base, the two flags and the low 12 bits of link; the fifth byte holds
// the rest of link. A free cell gets 6 more link bits, enough for any cell index, while a used one
// gets 4 and leaves room for wordEnd. A free link of 0x12345 puts 0x345 in the word and 0x12 in
// the byte.
void UserDictionary::encode(const Cell& cell, uint8_t* out) {
    uint32_t word = (cell.base & 0x3FFFF) | (cell.baseMark ? 1u << 18 : 0) |
                    (cell.free ? 1u << 19 : 0) | ((cell.link & 0xFFF) << 20);
    uint8_t byte = cell.free ? uint8_t((cell.link >> 12) & 0x3F)
                             : uint8_t(((cell.link >> 12) & 0x0F) | (cell.wordEnd ? 0x10 : 0));
    writeU32(out, word);
    out[4] = byte;
}

UserDictionary::Cell UserDictionary::decode(const uint8_t* in) {
    uint32_t word = readU32(in);
    Cell cell;
    cell.base = word & 0x3FFFF;
    cell.baseMark = word & (1u << 18);
    cell.free = word & (1u << 19);
    if (cell.free) {
        cell.link = (word >> 20) | (uint32_t(in[4] & 0x3F) << 12);
    } else {
        cell.link = (word >> 20) | (uint32_t(in[4] & 0x0F) << 12);
        cell.wordEnd = in[4] & 0x10;
    }
    return cell;
}

bool UserDictionary::open_user_dictionary(DataFile* file, int pages) {
    close();
    file_ = file;
    int64_t size = file ? file->size() : -1;
    if (size < 0) return false;
    dataLength_ = size > int64_t(kDataStart) ? uint64_t(size) - kDataStart : 0;
    // Without a request there is one slot more than the full pages: 10,000 data bytes give 10,000
    // / 1,280 + 1 = 8. The cap of 32 also keeps slot * 2 + 1 within a uint8_t.
    slotCount_ = pages > 0 ? pages : int(dataLength_ / kPageBytes + 1);
    slotCount_ = std::clamp(slotCount_, 1, kMaxSlots);
    if (!dataLength_) return true;
    if (!allocateCache()) return false;
    uint8_t first[5];
    if (!file_->readExact(kDataStart, first, sizeof first)) return false;
    // Cell 0 is decoded straight from the file because readCell checks against last_, which this
    // cell supplies.
    Cell head = decode(first);
    last_ = head.link;
    // A trie always holds the K children of the root; S must fit the cell limit.
    if (!head.free || last_ < uint32_t(kCodes) || last_ >= kMaxCells) return false;
    return pageSlot(0) >= 0;
}

// Cached changes are dropped, not written, so user_flush has to come first if they are to be kept.
void UserDictionary::close() {
    file_ = nullptr;
    dataLength_ = 0;
    last_ = 0;
    slots_.clear();
    pageSlots_.clear();
    stampCounter_ = 1;
    freeBits_.clear();
    markBits_.clear();
}

bool UserDictionary::allocateCache() {
    if (!slots_.empty()) return true;
    try {
        slots_.resize(size_t(slotCount_));
        for (Slot& slot : slots_)
            slot.bytes.assign(kPageBytes, 0);
        pageSlots_.assign(kMaxPages, 0);
    } catch (const std::bad_alloc&) {
        slots_.clear();
        pageSlots_.clear();
        return false;
    }
    stampCounter_ = 1;
    return true;
}

void UserDictionary::forgetPages() {
    for (Slot& slot : slots_) {
        slot.inUse = slot.dirty = false;
        slot.stamp = 0;
    }
    std::fill(pageSlots_.begin(), pageSlots_.end(), uint8_t(0));
}

void UserDictionary::touch(int slot) {
    slots_[size_t(slot)].stamp = stampCounter_++;
    // After the counter wraps, old stamps would look newer than new ones, so all slots start again
    // from 0.
    if (stampCounter_ == 0) {
        for (Slot& s : slots_)
            s.stamp = 0;
        stampCounter_ = 1;
    }
}

bool UserDictionary::writeBack(int index) {
    Slot& slot = slots_[size_t(index)];
    if (!slot.inUse || !slot.dirty) return true;
    uint64_t pageStart = uint64_t(slot.page) * kPageCells;
    uint64_t end = (uint64_t(last_) + 1) * 5; // end of cell S, in full width
    uint64_t from = pageStart * 5;
    if (from >= end) return true;
    // The last page is cut off after cell S to keep its padding out of the file: with S = 224,
    // page 0 writes 225 * 5 = 1,125 bytes, not 1,280.
    size_t bytes = size_t(std::min<uint64_t>(kPageBytes, end - from));
    if (!file_->writeAt(kDataStart + from, slot.bytes.data(), bytes)) return false;
    slot.dirty = false;
    return true;
}

// Returns the slot holding the page, loading it if needed into an unused slot or else the least
// recently touched one; -1 on failure. The next call may evict that slot, so callers copy cells
// out and keep no pointers into it.
int UserDictionary::pageSlot(uint32_t page) {
    if (page >= kMaxPages || slots_.empty()) return -1;
    if (pageSlots_[page]) {
        int slot = (pageSlots_[page] - 1) / 2;
        touch(slot);
        return slot;
    }
    int chosen = -1;
    for (int i = 0; i < slotCount_ && chosen < 0; ++i)
        if (!slots_[size_t(i)].inUse) chosen = i;
    if (chosen < 0) {
        chosen = 0;
        for (int i = 1; i < slotCount_; ++i)
            if (slots_[size_t(i)].stamp < slots_[size_t(chosen)].stamp) chosen = i;
    }
    Slot& slot = slots_[size_t(chosen)];
    if (slot.inUse) {
        if (!writeBack(chosen)) return -1;
        pageSlots_[slot.page] = 0;
        slot.inUse = false;
    }
    int64_t got =
        file_->readAt(kDataStart + uint64_t(page) * kPageBytes, slot.bytes.data(), kPageBytes);
    if (got < 0) {
        // Nothing of another page may be taken for this one.
        std::fill(slot.bytes.begin(), slot.bytes.end(), uint8_t(0));
        return -1;
    }
    if (got < kPageBytes) std::fill(slot.bytes.begin() + got, slot.bytes.end(), uint8_t(0));
    slot.inUse = true;
    slot.dirty = false;
    slot.page = page;
    pageSlots_[page] = uint8_t(chosen * 2 + 1);
    touch(chosen);
    return chosen;
}

bool UserDictionary::readCell(uint32_t index, Cell& cell) {
    if (index > last_) return false;
    int slot = pageSlot(index / kPageCells);
    if (slot < 0) return false;
    cell = decode(&slots_[size_t(slot)].bytes[(index % kPageCells) * 5]);
    return true;
}

bool UserDictionary::writeCell(uint32_t index, const Cell& cell) {
    int slot = pageSlot(index / kPageCells);
    if (slot < 0) return false;
    uint8_t* bytes = &slots_[size_t(slot)].bytes[(index % kPageCells) * 5];
    encode(cell, bytes);
    indexCell(index, cell);
    // The tail of the file (from the page holding S) is written through.
    if (index >= (last_ / kPageCells) * kPageCells)
        return file_->writeAt(kDataStart + uint64_t(index) * 5, bytes, 5);
    // Earlier pages wait for eviction or user_flush. With S = 600 the last page starts at cell
    // 512, so a change to cell 500 only marks its page dirty.
    slots_[size_t(slot)].dirty = true;
    return true;
}

// Takes a free cell out of the free list.
bool UserDictionary::takeFree(uint32_t index) {
    Cell cell;
    if (!readCell(index, cell) || !cell.free) return false;
    // In a free cell base is the successor and link the predecessor. The predecessor may be cell
    // 0, whose link is S, so only its base is changed.
    uint32_t next = cell.base, previous = cell.link;
    Cell before;
    if (!readCell(previous, before) || (previous != 0 && !before.free)) return false;
    before.base = next;
    if (!writeCell(previous, before)) return false;
    if (next) {
        Cell after;
        if (!readCell(next, after) || !after.free) return false;
        after.link = previous;
        if (!writeCell(next, after)) return false;
    }
    Cell used;
    // The mark says that a node uses this position as its base, whatever the cell itself holds, so
    // it survives the change from free to used.
    used.baseMark = cell.baseMark;
    return writeCell(index, used);
}

// Puts a used cell into the free list at its place (ascending order).
bool UserDictionary::releaseCell(uint32_t index) {
    // The predecessor comes from the bitmap, so buildIndex must have run. Releasing 305 between
    // free cells 300 and 310 links it to both; with no free cell below, the result 0 is the list
    // head and the same steps apply.
    uint32_t previous = previousFree(index);
    Cell before;
    if (!readCell(previous, before)) return false;
    uint32_t next = before.base;
    Cell cell, old;
    if (!readCell(index, old)) return false;
    cell.free = true;
    cell.baseMark = old.baseMark;
    cell.base = next;
    cell.link = previous;
    before.base = index;
    if (!writeCell(previous, before) || !writeCell(index, cell)) return false;
    if (next) {
        Cell after;
        if (!readCell(next, after)) return false;
        after.link = index;
        if (!writeCell(next, after)) return false;
    }
    return true;
}

bool UserDictionary::grow() {
    if (2 * uint64_t(last_) + kCodes > kMaxCells) return false;
    // The last free cell below the new ones.
    uint32_t lastFree = previousFree(last_ + 1);
    const uint32_t first = last_ + 1, newLast = last_ + kCodes;
    // The new cells lie beyond the old S, so they are written through in one piece.
    std::vector<uint8_t> bytes(size_t(kCodes) * 5);
    for (uint32_t i = first; i <= newLast; ++i) {
        Cell free;
        free.free = true;
        free.base = i < newLast ? i + 1 : 0;
        free.link = i == first ? lastFree : i - 1;
        encode(free, &bytes[size_t(i - first) * 5]);
    }
    if (!file_->writeAt(kDataStart + uint64_t(first) * 5, bytes.data(), bytes.size())) return false;
    for (uint32_t i = first; i <= newLast && !freeBits_.empty(); ++i)
        freeBits_[i / 64] |= uint64_t(1) << (i % 64);
    // The page of the old S may be cached with padding where the new cells now lie, and a cached
    // page is not read again, so the new bytes are copied in.
    for (uint32_t page = first / kPageCells; page <= newLast / kPageCells; ++page)
        if (pageSlots_[page]) {
            Slot& slot = slots_[size_t((pageSlots_[page] - 1) / 2)];
            uint32_t from = std::max(first, page * kPageCells);
            uint32_t to = std::min(newLast, page * kPageCells + kPageCells - 1);
            std::memcpy(&slot.bytes[(from % kPageCells) * 5], &bytes[size_t(from - first) * 5],
                        size_t(to - from + 1) * 5);
        }
    last_ = newLast;
    Cell tail;
    if (!readCell(lastFree, tail)) return false;
    tail.base = first;
    if (!writeCell(lastFree, tail)) return false;
    // The head is read only after the tail is written: with no earlier free cell both are cell 0,
    // and an older copy would undo its new base.
    Cell head;
    if (!readCell(0, head)) return false;
    head.link = last_;
    return writeCell(0, head);
}

// Moves node on to its child for code, creating it if missing. A free cell at base plus code is
// simply taken; if the node has no base yet, or another node's child is there, all its children
// move to a new base.
bool UserDictionary::insertCode(uint32_t& node, int code) {
    Cell parent;
    if (node != 0 && !readCell(node, parent)) return false;
    // The root's base is fixed at 0; the base field of cell 0 holds the start of the free list
    // instead.
    const uint32_t parentBase = node == 0 ? 0 : parent.base;
    if (node == 0 || parentBase != 0) {
        uint32_t target = parentBase + uint32_t(code);
        if (target > kMaxCells) return false;
        while (target > last_)
            if (!grow()) return false;
        Cell cell;
        if (!readCell(target, cell)) return false;
        // The check is the code, not the parent's index. It is enough as long as no two nodes
        // share a base, which the marks are there to prevent: cell 305 is child 5 of base 300 or
        // child 4 of base 301.
        if (!cell.free && cell.link == uint32_t(code)) {
            node = target;
            return true;
        }
        if (cell.free) {
            if (!takeFree(target)) return false;
            Cell used;
            if (!readCell(target, used)) return false;
            used.link = uint32_t(code);
            if (!writeCell(target, used)) return false;
            node = target;
            return true;
        }
        if (node == 0) return false; // a root child that is not one: a damaged trie
    }

    // Relocate the node's children together with the new code.
    struct Child {
        int code;
        Cell cell;
    };
    std::vector<Child> children;
    if (parentBase) {
        for (int k = 1; k <= kCodes; ++k) {
            uint32_t index = parentBase + uint32_t(k);
            if (index > last_) break;
            Cell cell;
            if (!readCell(index, cell)) return false;
            if (!cell.free && cell.link == uint32_t(k)) children.push_back({k, cell});
        }
    }
    size_t released = 0;
    auto restore = [&] {
        for (size_t i = 0; i < released; ++i) {
            uint32_t index = parentBase + uint32_t(children[i].code);
            Cell now;
            if (readCell(index, now) && now.free) takeFree(index);
            Cell old = children[i].cell;
            if (readCell(index, now)) old.baseMark = now.baseMark;
            writeCell(index, old);
        }
        return false;
    };
    // The old cells are freed before the search so that the new place may overlap them.
    for (; released < children.size(); ++released)
        if (!releaseCell(parentBase + uint32_t(children[released].code))) return restore();

    int smallest = std::min(children.empty() ? code : children.front().code, code);
    uint32_t base = 0;
    if (uint64_t(last_) + kCodes > kMaxCells) return restore();
    // The free list runs in ascending order, so its walk is a walk over the free cells.
    for (uint32_t free = nextFree(0); free && !base; free = nextFree(free)) {
        // The smallest code is laid on each free cell in turn: code 66 on free cell 300 gives base
        // 234, and a child of code 68 then needs cell 302. The comparison keeps the base above 0,
        // which means no children.
        if (free > uint32_t(smallest)) {
            uint32_t candidate = free - uint32_t(smallest);
            bool fits = !bit(markBits_, candidate);
            bool beyond = false;
            auto check = [&](int k) {
                uint32_t index = candidate + uint32_t(k);
                // Cells past S count as available because grow creates them free before the base
                // is accepted.
                if (index > last_) {
                    beyond = true;
                    return true;
                }
                return isFree(index);
            };
            for (size_t i = 0; fits && i < children.size(); ++i)
                fits = check(children[i].code);
            if (fits) fits = check(code);
            if (fits) {
                if (beyond) {
                    uint32_t highest =
                        candidate +
                        uint32_t(std::max(children.empty() ? code : children.back().code, code));
                    while (highest > last_)
                        if (!grow()) return restore();
                }
                base = candidate;
            }
        }
    }
    if (!base) {
        // Codes run from 1 to 224, so with the old S as base the cells added by grow are exactly
        // this node's range, all free.
        base = last_;
        if (!grow()) return restore();
    }

    // A moved child keeps its own base, and its children carry only codes as checks, so the levels
    // below need no change.
    for (const Child& child : children) {
        uint32_t index = base + uint32_t(child.code);
        if (!takeFree(index)) return restore();
        Cell moved = child.cell;
        Cell now;
        if (!readCell(index, now)) return restore();
        moved.baseMark = now.baseMark;
        if (!writeCell(index, moved)) return restore();
    }
    Cell self;
    if (!readCell(node, self)) return false;
    self.base = base;
    if (!writeCell(node, self)) return false;
    // Read after the node is written, since the chosen base may be the node's own cell and an
    // older copy would lose its new base.
    Cell marked;
    if (!readCell(base, marked)) return false;
    marked.baseMark = true;
    if (!writeCell(base, marked)) return false;
    uint32_t target = base + uint32_t(code);
    if (!takeFree(target)) return false;
    Cell created;
    if (!readCell(target, created)) return false;
    created.link = uint32_t(code);
    if (!writeCell(target, created)) return false;
    node = target;
    return true;
}

// Reads each cell up to S once. The bitmaps are sized for the cell limit beforehand, so grow needs
// no resizing, and before the loop, because indexCell does nothing while they are empty.
bool UserDictionary::buildIndex() {
    const size_t words = (size_t(kMaxCells) + kCodes) / 64 + 2;
    freeBits_.assign(words, 0);
    markBits_.assign(words, 0);
    for (uint32_t i = 0; i <= last_; ++i) {
        Cell cell;
        if (!readCell(i, cell)) return false;
        indexCell(i, cell);
    }
    return true;
}

void UserDictionary::indexCell(uint32_t index, const Cell& cell) {
    if (index / 64 >= freeBits_.size()) return;
    uint64_t mask = uint64_t(1) << (index % 64);
    // Cell 0 heads the free list and is never one of its cells.
    if (cell.free && index != 0)
        freeBits_[index / 64] |= mask;
    else
        freeBits_[index / 64] &= ~mask;
    if (cell.baseMark)
        markBits_[index / 64] |= mask;
    else
        markBits_[index / 64] &= ~mask;
}

uint32_t UserDictionary::nextFree(uint32_t index) const {
    for (uint32_t i = index + 1; i <= last_;) {
        size_t word = i / 64;
        if (word >= freeBits_.size()) return 0;
        // The shift drops the bits below i. From index 69 the search starts at 70 with a shift of
        // 6; free cell 75 is then bit 5, giving 70 + 5.
        uint64_t bits = freeBits_[word] >> (i % 64);
        if (bits) {
            uint32_t found = i + uint32_t(__builtin_ctzll(bits));
            return found <= last_ ? found : 0;
        }
        i = uint32_t((word + 1) * 64);
    }
    return 0;
}

// Looks strictly below index. The 0 for none is also the list head's number, so releaseCell and
// grow can use the result as predecessor directly.
uint32_t UserDictionary::previousFree(uint32_t index) const {
    uint32_t i = std::min(index, last_ + 1);
    while (i > 1) {
        --i;
        size_t word = i / 64;
        if (word >= freeBits_.size()) return 0;
        uint64_t bits = freeBits_[word] & (~uint64_t(0) >> (63 - i % 64));
        if (bits) return uint32_t(word * 64 + 63 - uint32_t(__builtin_clzll(bits)));
        i = uint32_t(word * 64);
    }
    return 0;
}

// Follows or creates one child per byte, then flags the last cell. An empty word succeeds and
// stores nothing.
bool UserDictionary::user_insert(const char* word, size_t length) {
    if (!file_ || !dataLength_ || slots_.empty()) return false;
    if (length == 0) return true;
    if (freeBits_.empty() && !buildIndex()) return false;
    uint32_t node = 0;
    for (size_t i = 0; i < length; ++i) {
        uint8_t byte = uint8_t(word[i]);
        // Space becomes code 1 and byte 255 code 224; lower bytes have no code. Cells already made
        // for earlier bytes stay, but without wordEnd they are not a word.
        if (byte < 32) return false;
        if (!insertCode(node, byte - 31)) return false;
    }
    Cell cell;
    if (!readCell(node, cell)) return false;
    cell.wordEnd = true;
    return writeCell(node, cell);
}

// Each retry drops one final full stop, so "etc." is accepted when "etc" is stored. An empty rest
// counts as found, so with a trie loaded a text of full stops alone is accepted. A failed read is
// treated as no match.
bool UserDictionary::user_contains(const char* word, size_t length) {
    for (;;) {
        if (length == 0) return true;
        if (!dataLength_ || slots_.empty()) return false;
        Cell cell;
        size_t matched = 0;
        uint8_t first = uint8_t(word[0]);
        if (first >= 32 && readCell(first - 31u, cell) && !cell.free &&
            cell.link == uint32_t(first - 31)) {
            matched = 1;
            while (matched < length && cell.base) {
                uint8_t byte = uint8_t(word[matched]);
                if (byte < 32) break;
                uint32_t k = byte - 31u, target = cell.base + k;
                Cell child;
                if (target > last_ || !readCell(target, child) || child.free || child.link != k)
                    break;
                cell = child;
                ++matched;
            }
        }
        if (matched == length && cell.wordEnd) return true;
        if (word[length - 1] != '.') return false;
        --length; // retry without the full stop
    }
}

// Every slot is tried even after a failure, and the cache is emptied either way. The data length
// follows S only on success.
bool UserDictionary::user_flush() {
    bool ok = true;
    for (int i = 0; i < int(slots_.size()); ++i)
        if (!writeBack(i)) ok = false;
    forgetPages();
    if (ok) dataLength_ = (uint64_t(last_) + 1) * 5;
    return ok;
}

// Writes 225 cells: the head with an empty free list and S = 224, then all root children, in use
// before any word needs them, so the root never has to move its children. The cache must be
// allocated first, as the image also goes into slot 0.
bool UserDictionary::writeNewTrie() {
    std::vector<uint8_t> bytes(size_t(kCodes + 1) * 5);
    Cell head;
    head.free = true;
    head.baseMark = true;
    head.link = kCodes;
    encode(head, bytes.data());
    for (int k = 1; k <= kCodes; ++k) {
        Cell child;
        child.link = uint32_t(k);
        encode(child, &bytes[size_t(k) * 5]);
    }
    if (!file_->writeAt(kDataStart, bytes.data(), bytes.size())) return false;
    last_ = kCodes;
    dataLength_ = bytes.size();
    forgetPages();
    Slot& slot = slots_[0];
    std::fill(slot.bytes.begin(), slot.bytes.end(), uint8_t(0));
    std::memcpy(slot.bytes.data(), bytes.data(), bytes.size());
    slot.inUse = true;
    slot.dirty = false;
    slot.page = 0;
    slot.stamp = 1;
    pageSlots_[0] = 1;
    stampCounter_ = 2;
    return true;
}

int UserDictionary::pack(const std::vector<std::string>& words) {
    if (words.empty()) return kPackDone;
    if (!file_) return kPackNotOpen;
    if (!allocateCache()) return kPackFailed;
    if (!dataLength_) {
        if (!writeNewTrie()) return kPackFailed;
    } else {
        forgetPages();
    }
    if (!buildIndex()) return kPackInsertFailed;
    int result = kPackDone;
    for (const std::string& word : words)
        if (!user_insert(word.data(), word.size())) {
            result = kPackInsertFailed;
            break;
        }
    // Runs after a failed word too, so that the words inserted before it reach the file.
    if (!user_flush() && result == kPackDone) result = kPackInsertFailed;
    return result;
}

// Walks depth first without recursion: each level keeps its base and the last code tried, and
// returning to it goes on with the next code. Paths are followed to 255 bytes; anything deeper is
// not visited.
bool UserDictionary::user_enumerate(const std::function<int(const char*)>& callback) {
    if (!dataLength_) return true;
    if (slots_.empty()) return false;
    struct Level {
        uint32_t base;
        int code;
    };
    constexpr int kLevels = 256;
    Level levels[kLevels];
    char word[kLevels + 1];
    int depth = 0;
    levels[0] = {0, 0};
    // A sound trie enters every used cell once; more entries mean a damaged one.
    uint64_t entered = 0;
    while (depth >= 0) {
        Level& level = levels[depth];
        int code = ++level.code;
        uint32_t target = level.base + uint32_t(code);
        // Higher codes lie further out still, so the first target beyond S ends the level as well.
        if (code > kCodes || target > last_) {
            --depth;
            continue;
        }
        Cell cell;
        if (!readCell(target, cell)) {
            forgetPages();
            return false;
        }
        if (cell.free || cell.link != uint32_t(code)) continue;
        word[depth] = char(code + 31);
        if (cell.wordEnd) {
            word[depth + 1] = 0;
            if (callback(word) == -1) {
                forgetPages();
                return false;
            }
        }
        if (cell.base && depth + 1 < kLevels - 1) {
            if (++entered > last_) {
                forgetPages();
                return false;
            }
            levels[++depth] = {cell.base, 0};
        }
    }
    return true;
}

} // namespace lexmora
