/*
 * Finds where a word may be broken at the end of a line. A context is set up for one language with
 * its character table and pattern trie; a search then checks the characters, codes the word
 * between two zero marks, lets the trie raise values between the letters and looks backwards from
 * the limit for an odd one. Setup has to succeed first, as the search answers 0 while the context
 * is closed.
 */
#include "lang/engine/hyphenation.h"

#include "lang/engine/data_file.h"

#include "platform/win32/nls.h"

#include <algorithm>
#include <cstring>

namespace lexmora {

bool HyphPatterns::load(const char* path) {
    clear();
    DataFile file;
    uint8_t header[kHeaderSize];
    if (!open_data_file(file, path, "WY", header)) return false;
    // Read as signed, so a stored count above 32767 turns negative and is refused below.
    int entries = int16_t(readU16(header + kHyphTrieCountOffset));
    int operations = int16_t(readU16(header + kHyphOperationCountOffset));
    // Counts the format cannot hold, or that the file is too short for, are damage.
    if (entries <= 0 || operations < 0 || operations > kHyphMaxOperations) return false;
    size_t trieBytes = size_t(entries) * 4, operationBytes = size_t(operations) * 3;
    int64_t size = file.size();
    if (size < 0 || uint64_t(size) < kHeaderSize + trieBytes + operationBytes) return false;

    std::vector<uint8_t> bytes(trieBytes + operationBytes);
    if (!file.readExact(kHeaderSize, bytes.data(), bytes.size())) return false;
    trie_.resize(size_t(entries));
    for (size_t i = 0; i < trie_.size(); ++i) {
        const uint8_t* p = bytes.data() + 4 * i;
        trie_[i] = {readU16(p), p[2], p[3]};
    }
    operations_.resize(size_t(operations));
    for (size_t i = 0; i < operations_.size(); ++i) {
        const uint8_t* p = bytes.data() + trieBytes + 3 * i;
        operations_[i] = {p[0], p[1], p[2]};
    }
    return true;
}

void HyphPatterns::clear() {
    trie_.clear();
    operations_.clear();
}

void HyphPatterns::match(const uint8_t* h, int length, uint8_t* v) const {
    const size_t entries = trie_.size();
    const int operationCount = int(operations_.size());
    for (int j = 0; j < length; ++j) {
        // A walk starts in the slot numbered by the code itself; from there link plus next code
        // gives the slot, and the stored code proves that the slot belongs to this path, since the
        // packed nodes share one table.
        size_t z = h[j];
        // The walk never passes the closing boundary h[length + 1] and never leaves the
        // tables, whatever links a damaged file holds.
        for (int l = j; l <= length + 1 && z < entries && trie_[z].code == h[l]; ++l) {
            int op = trie_[z].operation;
            for (int steps = 0; op != 0 && op <= operationCount && steps < operationCount;
                 ++steps) {
                const HyphOperation& o = operations_[size_t(op - 1)];
                // The cast turns a place before the word into a large number: l = 2 with distance
                // 3 gives 255, which the test against length drops.
                unsigned i = uint8_t(l - o.distance);
                if (i <= unsigned(length)) v[i] = std::max(v[i], o.value);
                op = o.next;
            }
            if (l == length + 1) break;
            z = size_t(trie_[z].link) + h[l + 1];
        }
    }
}

HyphContext* HyphContext::from(void* block) {
    auto* ctx = static_cast<HyphContext*>(block);
    return ctx && ctx->magic == kMagic ? ctx : nullptr;
}

int HyphContext::init(const char* path, int index) {
    // The path is not looked at when the language is already open.
    if (open && language == index) return 0;
    open = false;
    patterns.clear();
    const LanguageInfo* info = languageInfo(index);
    if (!info) return -1;
    language = index;
    // The character table depends on the language's locale, so it is built anew at the next
    // search.
    checkReady_ = false;
    tables.select_language(info->tableCode);
    leftMinimum = 2;
    rightMinimum = index == 0 || index == 1 ? 2 : 3;
    if (!path || !patterns.load(path)) {
        language = -1;
        return -1;
    }
    open = true;
    return 0;
}

void HyphContext::prepareCharacterCheck() {
    const LanguageInfo* info = languageInfo(language);
    LCID locale = LCID(info ? info->locale : LOCALE_USER_DEFAULT);
    char bytes[256];
    WORD types[256];
    for (int b = 0; b < 256; ++b)
        bytes[b] = char(b == 0 ? ' ' : b);
    // The locale's character types when it has them (anything whose masked type passes
    // 0x180 is refused), else the system's idea of a letter.
    bool typed = GetStringTypeExA(locale, CT_CTYPE1, bytes, 256, types);
    for (int b = 0; b < 256; ++b)
        acceptable_[b] = b == '-' || (typed ? (types[b] & 0x1F0) <= 0x180 : IsCharAlphaA(char(b)));
    checkReady_ = true;
}

int HyphContext::find(char* word, int limit, int length) {
    if (!open || !word || length < leftMinimum + rightMinimum || limit < leftMinimum ||
        length >= kHyphMaxLength)
        return 0;
    if (limit >= length) return length;
    // Writes behind the word, so the buffer needs room for length + 1 characters.
    word[length] = 0;
    if (!checkReady_) prepareCharacterCheck();
    for (int i = 0; i < length; ++i)
        if (!acceptable_[uint8_t(word[i])]) return 0;

    uint8_t h[kHyphMaxLength + 2];
    h[0] = 0;
    for (int i = 0; i < length; ++i)
        h[i + 1] = tables.code[uint8_t(word[i])];
    h[length + 1] = 0;
    uint8_t v[kHyphMaxLength + 3] = {};
    patterns.match(h, length, v);
    // No break after the first letter or before the last, whatever the patterns say.
    v[0] = v[1] = v[length - 1] = v[length] = 0;

    int k = limit - 1;
    // v[k + 1] odd allows a break after k + 1 characters. Going down finds the longest part within
    // the limit; with length 10 and right minimum 3, k is at most 6: 7 characters before, 3 after.
    for (; k >= 1; --k)
        if ((v[k + 1] & 1) && k + rightMinimum < length) break;
    if (k < 1) return 0;
    // A break right after an explicit hyphen moves before it.
    if (word[k] == '-') --k;
    if (k + 1 < leftMinimum) return 0;
    return k > 0 ? k + 1 : 0;
}

} // namespace lexmora
