// Small helpers of the foundation: XML name tests, number-text parsing, a growable UTF-16
// buffer, a character set, FILETIME comparison and a list of interned strings.
#pragma once

#include "core/foundation/strtable.h"

#include <cstddef>
#include <string>
#include <string_view>

// XML 1.0 (Second Edition) names, tested on single UTF-16 code units: the first
// character a letter or "_", the others letters, digits, combining characters,
// extenders, "-", "." or "_". No ":"; the empty text is not a name.
bool IsXmlName(const WCHAR* text);
bool IsXmlName(const WCHAR* text, size_t length);
// A name, or two names joined by the first ":".
bool IsXmlQName(const WCHAR* text);

// Reads a number typed by a person: digits and "." are collected, spaces (the group
// separator) are skipped anywhere, "+" is skipped and "-" toggles the sign before the
// first collected character; anything else, or a 201st collected character, ends the
// reading. True when at least one digit or decimal point was taken.
bool ParseNumberText(const WCHAR* text, double* value);

// True when a is later than b.
bool FileTimeIsLater(const FILETIME& a, const FILETIME& b);

// n, or 1024 (the default language of character formats) when n is 0.
inline WORD LengthOr1024(WORD n) {
    return n == 0 ? 1024 : n;
}

// A zero-terminated UTF-16 text that starts with a block of 64 characters and grows
// geometrically (at least doubling, in whole blocks), so that building a long text piece
// by piece is linear.
class WideBuffer {
public:
    static constexpr size_t kBlock = 64;

    WideBuffer() { Reset(); }
    ~WideBuffer() { delete[] text_; }
    WideBuffer(const WideBuffer&) = delete;
    WideBuffer& operator=(const WideBuffer&) = delete;

    void Append(const WCHAR* text);
    void Append(const WCHAR* text, size_t count) { Insert(text, count, -1); }
    void Append(WCHAR ch) { Insert(&ch, 1, -1); }
    // Inserts count characters at position (-1, or a position beyond the end, appends).
    void Insert(const WCHAR* text, size_t count, ptrdiff_t position);
    // Inserts a zero-terminated text at position.
    void InsertText(const WCHAR* text, ptrdiff_t position);
    // Removes count characters at position (clipped to the end) and answers them.
    std::u16string Cut(size_t position, size_t count);
    // Every tab becomes a space; true when any did.
    bool TabsToSpaces();
    // Drops the characters from length on (nothing when length is not shorter).
    void Truncate(size_t length);
    // Frees the text and starts again with an empty 64-character block.
    void Clear();
    const WCHAR* Text() const { return text_; }
    WCHAR* Data() { return text_; }
    size_t Length() const { return length_; }
    size_t Capacity() const { return capacity_; }
    bool IsEmpty() const { return length_ == 0; }
    // Room for at least `characters` characters and the terminator.
    void Reserve(size_t characters);

private:
    void Reset();

    WCHAR* text_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0; // characters, terminator included
};

// A set of characters given as a zero-terminated list.
class CharSet {
public:
    explicit CharSet(const WCHAR* characters) : list_(characters) {}
    bool Contains(WCHAR ch) const;

private:
    const WCHAR* list_;
};

// A node of a singly linked list of strings; destroying a node destroys the rest of its
// chain.
struct StrListNode {
    StrListNode* next = nullptr;
    STRHANDLE text;

    StrListNode() = default;
    explicit StrListNode(const WCHAR* value, StrListNode* following = nullptr)
        : next(following), text(value) {}
    ~StrListNode();
    StrListNode(const StrListNode&) = delete;
    StrListNode& operator=(const StrListNode&) = delete;
};

// The characters between two pointers into one text.
struct WideSpan {
    const WCHAR* start = nullptr;
    const WCHAR* end = nullptr;
    size_t Length() const { return start == nullptr ? 0 : size_t(end - start); }
};

// UTF-16 and UTF-8 (the platform's byte encoding of paths and URLs) into each other.
std::string Utf8Of(std::u16string_view text);
std::u16string Utf16Of(std::string_view text);
