#include "core/foundation/utilities.h"

#include <libxml/chvalid.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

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
    for (size_t i = 0; i < length; ++i)
        if (text[i] == u':') return IsXmlName(text, i) && IsXmlName(text + i + 1, length - i - 1);
    return IsXmlName(text, length);
}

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
    double number = std::atof(collected.c_str());
    if (value != nullptr) *value = negative ? -number : number;
    return true;
}

bool FileTimeIsLater(const FILETIME& a, const FILETIME& b) {
    if (a.dwHighDateTime != b.dwHighDateTime) return a.dwHighDateTime > b.dwHighDateTime;
    return a.dwLowDateTime > b.dwLowDateTime;
}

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

void WideBuffer::Append(const WCHAR* text) {
    if (text == nullptr) return;
    size_t added = TextLength(text);
    size_t total = length_ + added;
    if ((total + 1) / kBlock > (length_ + 1) / kBlock) {
        size_t capacity = ((total + 1) / kBlock + 1) * kBlock;
        WCHAR* grown = new WCHAR[capacity];
        std::memcpy(grown, text_, (length_ + 1) * sizeof(WCHAR));
        delete[] text_;
        text_ = grown;
        capacity_ = capacity;
    }
    std::memcpy(text_ + length_, text, added * sizeof(WCHAR));
    length_ = total;
    text_[length_] = 0;
}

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
        rest->next = nullptr;
        delete rest;
        rest = following;
    }
}
