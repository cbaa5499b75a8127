/*
 * Holds independent helpers for XML names, typed numbers, file times, growing UTF-16 text, string
 * lists and UTF conversion. WideBuffer keeps one heap block whose text is zero-terminated after
 * each operation; its appends and inserts all go through Insert, which has Reserve enlarge the
 * block first. Pointers taken from the buffer are therefore good only until it next grows or is
 * cleared.
 */
#include "core/foundation/utilities.h"

#include "platform/win32.h"

#include <libxml/chvalid.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One code unit is tested at a time; the halves of a surrogate pair are in neither class, so names
// with characters beyond U+FFFF are refused.
bool IsLetter(WCHAR c) {
    return xmlIsBaseChar(c) || xmlIsIdeographic(c);
}

bool IsNameChar(WCHAR c) {
    return IsLetter(c) || xmlIsDigit(c) || xmlIsCombining(c) || xmlIsExtender(c) || c == u'-' ||
           c == u'.' || c == u'_';
}

size_t TextLength(const WCHAR* text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

} // namespace

bool IsXmlName(const WCHAR* text, size_t length) {
    if (text == nullptr || length == 0 || !(IsLetter(text[0]) || text[0] == u'_')) return false;
    for (size_t i = 1; i < length; ++i)
        if (!IsNameChar(text[i])) return false;
    return true;
}

bool IsXmlName(const WCHAR* text) {
    return text != nullptr && IsXmlName(text, TextLength(text));
}

bool IsXmlQName(const WCHAR* text) {
    if (text == nullptr) return false;
    size_t length = TextLength(text);
    // Splits at the first ":" only. A second one fails as a name character, so "a:b:c" is refused,
    // and so are ":a" and "a:" because an empty half is no name.
    for (size_t i = 0; i < length; ++i)
        if (text[i] == u':') return IsXmlName(text, i) && IsXmlName(text + i + 1, length - i - 1);
    return IsXmlName(text, length);
}

// "- 1 234.5kg" sets the sign, collects "1234.5", stops at "k" and gives -1234.5; "--5" gives 5.
// When nothing was collected, *value is not touched.
bool ParseNumberText(const WCHAR* text, double* value) {
    if (text == nullptr) return false;
    std::string collected;
    bool negative = false;
    for (const WCHAR* p = text; *p != 0; ++p) {
        WCHAR c = *p;
        if (c == u' ') continue;
        if ((c >= u'0' && c <= u'9') || c == u'.') {
            if (collected.size() == 200) break;
            collected.push_back(char(c));
        } else if (c == u'+' && collected.empty()) {
            continue;
        } else if (c == u'-' && collected.empty()) {
            negative = !negative;
        } else {
            break;
        }
    }
    if (collected.empty()) return false;
    // A second "." is collected too, but atof stops there: "1.2.3" gives 1.2, and a lone "." gives
    // 0 with a true result.
    double number = std::atof(collected.c_str());
    if (value != nullptr) *value = negative ? -number : number;
    return true;
}

bool FileTimeIsLater(const FILETIME& a, const FILETIME& b) {
    // The high halves decide unless they are equal; equal times answer false.
    if (a.dwHighDateTime != b.dwHighDateTime) return a.dwHighDateTime > b.dwHighDateTime;
    return a.dwLowDateTime > b.dwLowDateTime;
}

// Does not free the old block: the constructor has none, and Clear deletes it first.
void WideBuffer::Reset() {
    text_ = new WCHAR[kBlock];
    text_[0] = 0;
    length_ = 0;
    capacity_ = kBlock;
}

void WideBuffer::Clear() {
    delete[] text_;
    Reset();
}

void WideBuffer::Reserve(size_t characters) {
    if (characters + 1 <= capacity_) return;
    // Rounds up to whole blocks, terminator included. From 64, a request for 64 characters needs
    // 65 and gives 128; one for 200 needs 201 and gives 256, more than the doubled 128.
    size_t capacity = (characters + 1 + kBlock - 1) / kBlock * kBlock;
    if (capacity < capacity_ * 2) capacity = capacity_ * 2;
    WCHAR* grown = new WCHAR[capacity];
    std::memcpy(grown, text_, (length_ + 1) * sizeof(WCHAR));
    delete[] text_;
    text_ = grown;
    capacity_ = capacity;
}

void WideBuffer::Append(const WCHAR* text) {
    if (text == nullptr) return;
    Insert(text, TextLength(text), -1);
}

void WideBuffer::Insert(const WCHAR* text, size_t count, ptrdiff_t position) {
    if (text == nullptr || count == 0) return;
    // The position is settled before any growth, and a negative or too large one means the end.
    size_t at = position < 0 || size_t(position) > length_ ? length_ : size_t(position);
    if (text >= text_ && text < text_ + capacity_) {
        // Inserting a piece of the buffer itself: copy it first, the buffer may move.
        std::u16string copy(text, count);
        // The copy lies outside the buffer, so this second call takes the ordinary way and the
        // nesting ends there.
        Insert(copy.data(), count, ptrdiff_t(at));
        return;
    }
    Reserve(length_ + count);
    // Opens the gap from the back part, terminator included: "XY" put into "abcd" at 1 first moves
    // "bcd" to 3, then gives "aXYbcd".
    std::memmove(text_ + at + count, text_ + at, (length_ - at + 1) * sizeof(WCHAR));
    std::memcpy(text_ + at, text, count * sizeof(WCHAR));
    length_ += count;
}

void WideBuffer::InsertText(const WCHAR* text, ptrdiff_t position) {
    if (text != nullptr) Insert(text, TextLength(text), position);
}

std::u16string WideBuffer::Cut(size_t position, size_t count) {
    if (position >= length_) return std::u16string();
    // Compared by subtraction, since position + count could overflow for a huge count. Cutting 10
    // characters at 2 from "abcdef" returns "cdef" and leaves "ab".
    if (count > length_ - position) count = length_ - position;
    std::u16string removed(text_ + position, count);
    std::memmove(text_ + position, text_ + position + count,
                 (length_ - position - count + 1) * sizeof(WCHAR));
    length_ -= count;
    return removed;
}

bool WideBuffer::TabsToSpaces() {
    bool any = false;
    for (size_t i = 0; i < length_; ++i)
        if (text_[i] == u'\t') {
            text_[i] = u' ';
            any = true;
        }
    return any;
}

// The block keeps its capacity, so later appends can use the room again.
void WideBuffer::Truncate(size_t length) {
    if (length >= length_) return;
    length_ = length;
    text_[length_] = 0;
}

// The terminator ends the list and is never a member; a null list contains nothing.
bool CharSet::Contains(WCHAR ch) const {
    if (list_ == nullptr) return false;
    for (const WCHAR* p = list_; *p != 0; ++p)
        if (*p == ch) return true;
    return false;
}

StrListNode::~StrListNode() {
    // Unlinks the chain node by node, so that a long list does not recurse deeply.
    StrListNode* rest = next;
    next = nullptr;
    while (rest != nullptr) {
        StrListNode* following = rest->next;
        // Cut loose first, so that the destructor run by the delete finds no chain to walk. The
        // following nodes must come from new.
        rest->next = nullptr;
        delete rest;
        rest = following;
    }
}

// The first call measures, the second fills. The length is passed explicitly, so the view needs no
// terminator and none is counted in the result. An empty text returns early because the platform
// call treats length 0 as an error; a failed conversion also gives an empty string.
std::string Utf8Of(std::u16string_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

// Works in the same two steps as Utf8Of, with the same empty result on failure.
std::u16string Utf16Of(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}
