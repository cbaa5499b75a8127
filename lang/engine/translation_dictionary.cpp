/*
 * Reads "WD" files: open checks the header and loads the hash index, pages and offsets, while trie
 * cells and entry records are read from the file when asked for. A search encodes the text into
 * 6-bit codes, takes a base entry number from the hash index, walks the trie and adds the distance
 * found in a marker cell to that base. The number then leads through pages and offsets to a
 * record, which is parsed in the order the compiler wrote it. loadEntry also records the number in
 * shownLast, from which hasPrevious and hasNext look at the neighbours. The text coding here
 * serves the compiler as well.
 */
#include "lang/engine/translation_dictionary.h"

#include <algorithm>
#include <cstring>

namespace lexmora {
namespace {

// The four character sets; index = code (0 unused).
const std::vector<uint8_t>& characterSet(int set) {
    // Built once, on the first call. Each set starts with a 0 so that a code is directly its
    // index: "a" is code 1 in set 0 and "A" is code 1 in set 1.
    static const std::vector<uint8_t> sets[4] = {
        [] {
            std::vector<uint8_t> s = {0};
            for (int c = 'a'; c <= 'z'; ++c)
                s.push_back(uint8_t(c));
            for (int c : {0xE1, 0xE4, 0xE8, 0xEF, 0xE9, 0xEC, 0xED, 0xE5, 0xBE, 0xF2, 0xF3,
                          0xF6, 0xE0, 0xF8, 0x9A, 0x9D, 0xFA, 0xF9, 0xFC, 0xFD, 0x9E, 0xDF,
                          0x20, 0x2E, 0x2C, 0x2D, 0x27, 0x28, 0x29, 0x04, 0x16})
                s.push_back(uint8_t(c));
            return s;
        }(),
        [] {
            std::vector<uint8_t> s = {0};
            for (int c = 'A'; c <= 'Z'; ++c)
                s.push_back(uint8_t(c));
            for (int c : {0xC1, 0xC4, 0xC8, 0xCF, 0xC9, 0xCC, 0xCD, 0xC5, 0xBC, 0xD2, 0xD3,
                          0xD6, 0xC0, 0xD8, 0x8A, 0x8D, 0xDA, 0xD9, 0xDC, 0xDD, 0x8E})
                s.push_back(uint8_t(c));
            return s;
        }(),
        {0,   'a', 'a', 'a', 'a', 'c', 'e',  'e',  'e', 'i', 'i', 'i',
         'n', 'o', 'o', 'o', 'u', 'u', 0x7F, 0x7F, 'S', 'D', 'R'},
        [] {
            std::vector<uint8_t> s = {0};
            for (const char* p = "!\"#$%&'()*+,-./0123456789:;<=>?@[\\]^_`{|}~o"; *p; ++p)
                s.push_back(uint8_t(*p));
            return s;
        }(),
    };
    return sets[set];
}

// Set 0 ends at code 57, so the escape codes can't clash with its characters.
constexpr uint8_t kEscapeBase = 59; // escapes 60, 61, 62 name sets 1, 2, 3

// Where each byte is written: set and code (set 0 first, else the highest set and code).
struct Placement {
    uint8_t set = 0, code = 0;
};
const Placement* placements() {
    static Placement table[256];
    // Later writes win, so the order of the loops sets the preference. "S" stands in set 1 as code
    // 19 and in set 2 as code 20, and is written as 61, 20. Set 0 comes last because its
    // characters need no escape.
    static bool built = [] {
        for (int set = 1; set <= 3; ++set) {
            const auto& s = characterSet(set);
            for (size_t code = 1; code < s.size(); ++code)
                table[s[code]] = {uint8_t(set), uint8_t(code)};
        }
        const auto& s0 = characterSet(0);
        for (size_t code = 1; code < s0.size(); ++code)
            table[s0[code]] = {0, uint8_t(code)};
        // A zero byte has no code, so it ends a text in encodeTranslationText.
        table[0] = {};
        return true;
    }();
    (void)built;
    return table;
}

// Reads one packed text at *at, leaving *at at the next text; false past the end.
bool readText(const std::vector<uint8_t>& bytes, size_t& at, std::string& out) {
    if (at >= bytes.size()) return false;
    std::vector<uint8_t> codes;
    const uint8_t* base = bytes.data() + at;
    size_t size = bytes.size() - at;
    size_t index = 0;
    for (;; ++index) {
        // Tests the byte in which the code begins, so a text without its ending 0 fails instead of
        // running on.
        if (index * 6 / 8 >= size) return false;
        uint8_t code = unpackSixBit(base, size, index);
        if (code == 0) break;
        codes.push_back(code);
    }
    // Counts the ending 0 and rounds up to whole bytes: 3 codes and the ending take 24 bits or 3
    // bytes, 4 codes and the ending take 30 bits or 4 bytes.
    at += (index + 1) * 6 / 8 + ((index + 1) * 6 % 8 ? 1 : 0);
    out = decodeTranslationText(codes);
    return true;
}

} // namespace

// The result has no ending 0; packTranslationText adds it. It is empty when the text is empty or
// its first character is in no set, which the compiler refuses and the searches answer with
// nothing.
std::vector<uint8_t> encodeTranslationText(const std::string& text) {
    const Placement* table = placements();
    std::vector<uint8_t> codes;
    for (char c : text) {
        Placement p = table[uint8_t(c)];
        if (p.code == 0) break; // a character in no set ends the text
        // The escape holds for one character only, so "AB" becomes 60, 1, 60, 2.
        if (p.set) codes.push_back(uint8_t(kEscapeBase + p.set));
        codes.push_back(p.code);
    }
    return codes;
}

std::string decodeTranslationText(const std::vector<uint8_t>& codes) {
    std::string out;
    for (size_t i = 0; i < codes.size(); ++i) {
        int set = 0;
        uint8_t code = codes[i];
        if (code > kEscapeBase && code <= kEscapeBase + 3) {
            set = code - kEscapeBase;
            // An escape with nothing after it is dropped.
            if (++i == codes.size()) break;
            code = codes[i];
        }
        const auto& s = characterSet(set);
        // Codes past the end of their set are left out without an error.
        if (code < s.size()) out.push_back(char(s[code]));
    }
    return out;
}

void packTranslationText(const std::vector<uint8_t>& codes, std::vector<uint8_t>& out) {
    std::vector<uint8_t> ended = codes;
    ended.push_back(0);
    packSixBit(ended, out);
}

// Closes the file that was open before, so after a failure neither the old nor the new dictionary
// can be used. Options are kept from one file to the next.
int TranslationDictionary::open(const char* path) {
    close();
    uint8_t header[kHeaderSize];
    if (!open_data_file(file_, path, "WD", header)) return -1;
    auto fail = [this] {
        close();
        return -1;
    };
    int64_t size = file_.size();
    charCodes_ = header[kTrdCharCodesOffset];
    markerCodes_ = header[kTrdMarkerCodesOffset];
    shift_ = header[kTrdHashShiftOffset];
    // Counts the empty entry 0 as well, so the highest number in use is one less.
    entries_ = readU32(header + kTrdEntryCountOffset);
    uint64_t pages = readU32(header + kTrdPageCountOffset);
    uint64_t offsets = readU32(header + kTrdOffsetCountOffset);
    trieOffset_ = readU32(header + kTrdTrieOffset);
    entryArea_ = readU32(header + kTrdEntryAreaOffset);
    if (size < 0) return fail();
    fileSize_ = uint64_t(size);
    // Counts the arrays or the file cannot hold are damage.
    uint64_t hashCount = uint64_t(64) << (shift_ <= kTrdMaxHashShift ? shift_ : 0);
    // Added up in 64 bits from 32-bit counts, so the sum can't wrap. The shift was replaced by 0
    // above if out of range, only to keep the shift operation defined; such a file is refused just
    // below.
    uint64_t tables = kHeaderSize + 4 * hashCount + 4 * pages + 2 * offsets;
    // These checks carry the later lookups: character and marker codes must fit a cell's low byte,
    // each entry needs the offset after its own to find its end, and the pages must cover all
    // offsets. Holding the tables to the file size also bounds the memory taken next.
    if (shift_ > kTrdMaxHashShift || charCodes_ < 1 || charCodes_ + markerCodes_ > 255 ||
        offsets != uint64_t(entries_) + 1 || pages * kTrdEntriesPerPage < offsets ||
        tables > fileSize_ || trieOffset_ > fileSize_ || entryArea_ > fileSize_)
        return fail();
    // The three tables lie one after another behind the header, so one read fetches them and p
    // then passes through them in file order.
    std::vector<uint8_t> bytes(size_t(tables - kHeaderSize));
    if (!file_.readExact(kHeaderSize, bytes.data(), bytes.size())) return fail();
    const uint8_t* p = bytes.data();
    hash_.resize(size_t(hashCount));
    for (uint32_t& h : hash_) {
        h = readU32(p);
        p += 4;
    }
    pages_.resize(size_t(pages));
    for (uint32_t& page : pages_) {
        page = readU32(p);
        p += 4;
    }
    offsets_.resize(size_t(offsets));
    for (uint16_t& offset : offsets_) {
        offset = readU16(p);
        p += 2;
    }
    shownLast = 0;
    return 0;
}

// With the hash empty and the entry count 0, searches find nothing and entryBytes refuses any
// number.
void TranslationDictionary::close() {
    file_.close();
    hash_.clear();
    pages_.clear();
    offsets_.clear();
    entries_ = 0;
}

// Reads one 32-bit cell from the file: the code in the low byte, and above it a node's base or a
// marker's value. An index past the end of the file counts as a failed read, which the callers
// treat as no match.
bool TranslationDictionary::cell(uint64_t index, uint32_t& value) {
    uint64_t at = trieOffset_ + 4 * index;
    uint8_t bytes[4];
    if (at + 4 > fileSize_ || !file_.readExact(at, bytes, 4)) return false;
    value = readU32(bytes);
    return true;
}

// The number of the first entry in the slot of the first two codes, from which markers count; 0
// means there is none. The formula must stay the same as the compiler's hashIndex.
uint32_t TranslationDictionary::hashBase(const std::vector<uint8_t>& codes) const {
    if (codes.empty() || hash_.empty()) return 0;
    uint32_t c1 = codes.size() > 1 ? codes[1] : 0;
    size_t index = (size_t(codes[0]) << shift_) + (c1 >> (6 - shift_));
    return index < hash_.size() ? hash_[index] : 0;
}

// Follows the codes as far as the trie goes. True means that at least the first code matched, so
// callers that need the whole text must compare matched with the length. The codes must not be
// empty; callers make sure by testing hashBase first, which gives 0 for them.
bool TranslationDictionary::walk(const std::vector<uint8_t>& codes, uint32_t& node,
                                 size_t& matched) {
    uint32_t value = 0;
    matched = 0;
    // The root's base is 0, so its children lie at their own codes. A free cell is all ones and
    // shows as negative; a cell of another node differs in its low byte.
    if (!cell(codes[0], value) || int32_t(value) < 0 || (value & 0xFF) != codes[0]) return false;
    node = value;
    matched = 1;
    while (matched < codes.size()) {
        uint32_t child = 0;
        if (!cell(uint64_t(node >> 8) + codes[matched], child) || int32_t(child) < 0 ||
            (child & 0xFF) != codes[matched])
            break;
        node = child;
        ++matched;
    }
    return true;
}

std::vector<uint32_t> TranslationDictionary::findEntries(const std::string& text) {
    std::vector<uint32_t> found;
    std::vector<uint8_t> codes = encodeTranslationText(text);
    uint32_t base = hashBase(codes);
    uint32_t node = 0;
    size_t matched = 0;
    if (!base || !walk(codes, node, matched) || matched < codes.size()) return found;
    // Markers were given without gaps, so the first one missing ends the list.
    for (int m = 1; m <= markerCodes_; ++m) {
        uint32_t marker = 0;
        uint32_t code = uint32_t(charCodes_ + m);
        if (!cell(uint64_t(node >> 8) + code, marker) || int32_t(marker) < 0 ||
            (marker & 0xFF) != code)
            break;
        uint32_t value = marker >> 8;
        // Goes on instead of stopping, since an entry without the flag may follow under the same
        // headword.
        if ((value & kTrdFlaggedEntry) && !(options & kTrdFlaggedEntry)) continue;
        // The mask removes the flag bit: value 0x40003 is flagged and 3 past the base, so with
        // base 10 it means entry 13.
        uint64_t n = uint64_t(base) + (value & 0x3FFFF);
        if (n < entries_) found.push_back(uint32_t(n));
    }
    return found;
}

bool TranslationDictionary::findFirstFrom(const std::string& text, uint32_t& entry) {
    std::vector<uint8_t> codes = encodeTranslationText(text);
    uint32_t base = hashBase(codes);
    uint32_t node = 0;
    size_t matched = 0;
    if (!base || !walk(codes, node, matched)) return false;
    // Down the first branch until a node carries an entry; every step descends, so the
    // walk ends within the depth of the trie (bounded for damaged files too).
    for (int depth = 0; depth < 256; ++depth) {
        bool descended = false;
        // Tries the codes upwards, so the lowest one present is taken. Each try reads a cell, up
        // to 62 a level when charCodes_ is 63.
        for (int c = 1; c < charCodes_; ++c) {
            uint32_t child = 0;
            if (cell(uint64_t(node >> 8) + uint32_t(c), child) && int32_t(child) >= 0 &&
                (child & 0xFF) == uint32_t(c)) {
                node = child;
                descended = true;
                break;
            }
        }
        for (int m = 1; m <= markerCodes_; ++m) {
            uint32_t marker = 0, code = uint32_t(charCodes_ + m);
            if (!cell(uint64_t(node >> 8) + code, marker) || int32_t(marker) < 0 ||
                (marker & 0xFF) != code)
                continue;
            uint32_t value = marker >> 8;
            // Flagged entries are passed over here whatever the options say.
            if (value & kTrdFlaggedEntry) continue;
            uint64_t n = uint64_t(base) + (value & 0x3FFFF);
            if (n >= entries_) return false;
            entry = uint32_t(n);
            return true;
        }
        if (!descended) return false;
    }
    return false;
}

bool TranslationDictionary::entryBytes(uint32_t n, std::vector<uint8_t>& out) {
    // Numbers outside the arrays are "no entry".
    if (n >= entries_ || size_t(n) + 1 >= offsets_.size() ||
        (n + 1) / kTrdEntriesPerPage >= pages_.size())
        return false;
    // The end comes from the next entry's offset, which may lie in the next page: entry 1023
    // starts in page 0 and ends at page 1 plus offset 0. Offsets count units of 4 bytes.
    uint64_t start = entryArea_ + pages_[n / kTrdEntriesPerPage] + uint64_t(offsets_[n]) * 4;
    uint64_t end =
        entryArea_ + pages_[(n + 1) / kTrdEntriesPerPage] + uint64_t(offsets_[n + 1]) * 4;
    // Offsets out of order, an end past the file or a record over 1 MiB count as no entry, which
    // also limits the buffer.
    if (end <= start || end > fileSize_ || end - start > 1 << 20) return false;
    out.resize(size_t(end - start));
    return file_.readExact(start, out.data(), out.size());
}

namespace {

// The counterpart of the compiler's putHeader. Fields without their bit keep the defaults, so
// partOfSpeech stays -1.
bool readHeader(const std::vector<uint8_t>& bytes, size_t& at, LexiconHeader& header) {
    if (at >= bytes.size()) return false;
    uint8_t flags = bytes[at++];
    if ((flags & 0x01) && !readText(bytes, at, header.text)) return false;
    if (flags & 0x02) {
        if (at >= bytes.size()) return false;
        header.partOfSpeech = bytes[at++];
    }
    for (int t = 0; t < 4; ++t)
        if ((flags & (0x04 << t)) && !readText(bytes, at, header.texts[t])) return false;
    if ((flags & 0x40) && !readText(bytes, at, header.pronunciation)) return false;
    return true;
}

// A counted list; texts beyond the room are read past and dropped.
bool readList(const std::vector<uint8_t>& bytes, size_t& at, size_t room,
              std::vector<std::string>& list) {
    if (at >= bytes.size()) return false;
    int count = bytes[at++];
    for (int i = 0; i < count; ++i) {
        std::string text;
        if (!readText(bytes, at, text)) return false;
        // All texts are read even when the list is full, because the next field starts behind the
        // last one: of 6 texts with room for 4, the first 4 are kept.
        if (list.size() < room) list.push_back(text);
    }
    return true;
}

} // namespace

// A record is the number of senses, the entry's header and then the senses, each with its own
// header, a flag byte and the texts it announces. The zeros that fill up the record are not looked
// at.
bool TranslationDictionary::loadEntry(uint32_t n, LexiconEntry& out) {
    std::vector<uint8_t> bytes;
    if (!entryBytes(n, bytes) || bytes.empty()) return false;
    // From here on a damaged record can leave the output partly filled, so it counts only when the
    // result is true.
    out = {};
    size_t at = 0;
    int senses = bytes[at++];
    if (!readHeader(bytes, at, out.header)) return false;
    for (int s = 0; s < senses; ++s) {
        LexiconSense sense;
        if (!readHeader(bytes, at, sense.header) || at >= bytes.size()) return false;
        uint8_t flags = bytes[at++];
        if ((flags & 0x01) && !readText(bytes, at, sense.translation)) return false;
        if ((flags & 0x02) && !readText(bytes, at, sense.alternative)) return false;
        if ((flags & 0x04) && !readText(bytes, at, sense.textC)) return false;
        if ((flags & 0x08) && !readText(bytes, at, sense.textD)) return false;
        if ((flags & 0x10) && !readList(bytes, at, kTrdMaxList1, sense.list1)) return false;
        if ((flags & 0x20) && !readList(bytes, at, kTrdMaxList2, sense.list2)) return false;
        out.senses.push_back(std::move(sense));
    }
    // Set only after the whole record was read, so a failed load leaves the neighbours of the
    // former entry in place.
    shownLast = n;
    return true;
}

// Gets the headword without parsing the record and without changing shownLast.
bool TranslationDictionary::entryHeadword(uint32_t n, std::string& out) {
    std::vector<uint8_t> bytes;
    if (!entryBytes(n, bytes) || bytes.size() < 3) return false;
    // Only the first 64 bytes are decoded; a headword whose ending 0 begins beyond them gives
    // false.
    bytes.resize(std::min<size_t>(bytes.size(), 64));
    // Skips the number of senses and the header's flag byte, behind which the headword comes
    // first.
    size_t at = 2;
    return readText(bytes, at, out);
}

// True when the entry before the one shown last shares its first two bytes with the text. For
// "kost" a neighbour "kolo" passes and "kult" does not.
bool TranslationDictionary::hasPrevious(const std::string& text) {
    std::string headword;
    // Entry 0 is no headword, so entry 1 has nothing before it.
    if (shownLast < 2 || !entryHeadword(shownLast - 1, headword)) return false;
    // The length tests are needed because compare cuts both sides to what is there, so "k" and "k"
    // would pass as equal.
    return headword.compare(0, 2, text, 0, 2) == 0 && headword.size() >= 2 && text.size() >= 2;
}

bool TranslationDictionary::hasNext(const std::string& text) {
    std::string headword;
    // Right after open shownLast is 0, so this looks at entry 1.
    if (shownLast + 1 >= entries_ || !entryHeadword(shownLast + 1, headword)) return false;
    return headword.compare(0, 2, text, 0, 2) == 0 && headword.size() >= 2 && text.size() >= 2;
}

} // namespace lexmora
