// The plain lists of the spelling context: word lists (the main word list of the
// dictionary file, the memory words, the pending user words) and the result lists
// handed to callers (suggestions, word forms).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lexmora {

// Zero-terminated words in one byte block. Added lists start with room for 512 bytes
// and grow by 256 bytes up to 65,280; an addition beyond that fails and changes nothing.
class WordList {
public:
    static constexpr size_t kInitialRoom = 512;
    static constexpr size_t kGrowth = 256;
    static constexpr size_t kLimit = 65280;

    // Takes a block as read from a file (the main word list).
    void assign(std::vector<char> block);
    // False when the list would grow beyond its limit.
    bool add(const char* word, size_t length);
    bool word_list_contains(const char* word, size_t length) const;
    void clear();
    // The words in order of addition.
    std::vector<std::string> words() const;

private:
    std::vector<char> bytes_;
    size_t room_ = 0;
    bool exists_ = false;
};

// A null-terminated array of strings owned by the context, without duplicates.
class StringList {
public:
    // Adds a copy unless an equal string is present.
    void add(const char* text);
    void clear();
    // The array, ended by null (an empty list is an array holding only the null). An
    // empty list owns no memory, so that a prepared context holds nothing to release.
    char** array() { return pointers_.empty() ? emptyArray_ : pointers_.data(); }

private:
    std::vector<std::unique_ptr<char[]>> items_;
    std::vector<char*> pointers_;
    char* emptyArray_[1] = {nullptr};
};

} // namespace lexmora
