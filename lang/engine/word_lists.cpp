/*
 * Keeps words in two forms: WordList packs them one after another in a single block and searches
 * it from the front, while StringList owns separate copies and rebuilds a null-terminated pointer
 * array after each addition. A later addition can move that array, though the strings themselves
 * stay in place.
 */
#include "lang/engine/word_lists.h"

#include <cstring>

namespace lexmora {

void WordList::assign(std::vector<char> block) {
    bytes_ = std::move(block);
    room_ = bytes_.size();
    exists_ = true;
}

bool WordList::add(const char* word, size_t length) {
    size_t need = bytes_.size() + length + 1;
    // Room grows in whole steps: a new list needing 600 bytes goes from 512 to 768. An assigned
    // block starts from its own size.
    size_t room = exists_ ? room_ : kInitialRoom;
    while (room < need)
        room += kGrowth;
    if (room > kLimit) return false;
    try {
        bytes_.reserve(room);
        bytes_.insert(bytes_.end(), word, word + length);
        bytes_.push_back(0);
    } catch (const std::bad_alloc&) {
        bytes_.resize(need - length - 1);
        return false;
    }
    room_ = room;
    exists_ = true;
    return true;
}

bool WordList::word_list_contains(const char* word, size_t length) const {
    if (length == 0) return true;
    const char* p = bytes_.data();
    const char* end = p + bytes_.size();
    while (p < end) {
        // The bound lets the last entry end with the block when it has no zero.
        size_t entry = strnlen(p, size_t(end - p));
        if (entry == length && std::memcmp(p, word, length) == 0) return true;
        p += entry + 1;
    }
    return false;
}

void WordList::clear() {
    bytes_.clear();
    bytes_.shrink_to_fit();
    room_ = 0;
    exists_ = false;
}

std::vector<std::string> WordList::words() const {
    std::vector<std::string> out;
    const char* p = bytes_.data();
    const char* end = p + bytes_.size();
    while (p < end) {
        size_t entry = strnlen(p, size_t(end - p));
        out.emplace_back(p, entry);
        p += entry + 1;
    }
    return out;
}

void StringList::add(const char* text) {
    for (const auto& item : items_)
        if (std::strcmp(item.get(), text) == 0) return;
    try {
        size_t length = std::strlen(text);
        auto copy = std::make_unique<char[]>(length + 1);
        std::memcpy(copy.get(), text, length + 1);
        // Both reservations come before the first change, so running out of memory leaves the list
        // as it was and the text is silently left out.
        pointers_.reserve(items_.size() + 2);
        items_.reserve(items_.size() + 1);
        items_.push_back(std::move(copy));
        pointers_.assign(items_.size() + 1, nullptr);
        for (size_t i = 0; i < items_.size(); ++i)
            pointers_[i] = items_[i].get();
    } catch (const std::bad_alloc&) {
    }
}

void StringList::clear() {
    items_.clear();
    pointers_.clear();
    pointers_.shrink_to_fit();
}

} // namespace lexmora
