/*
 * Finds a word's entries in a thesaurus file and lists the words linked to them. ThesaurusFile
 * loads the sorting tables and the index when it opens, then decodes entries from disk as a binary
 * search asks for them. ThesContext pairs it with a spelling dictionary: init opens both, and info
 * reduces a word to its base forms, searches for them, follows their links and fills two lists.
 * The get methods read those lists, which last until the next info, a change of language or done.
 * Entry number 0 stands for "not found" throughout.
 */
#include "lang/engine/thesaurus.h"

#include "lang/engine/forms.h"

#include <algorithm>
#include <cstring>

namespace lexmora {

namespace {

uint32_t read24(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16);
}

} // namespace

int ThesaurusFile::open(const char* path) {
    close();
    uint8_t header[kHeaderSize];
    if (!open_data_file(file_, path, "WH", header)) return -1;
    // Every refusal after the file is open goes through here, so a failed open leaves nothing half
    // loaded.
    auto fail = [this] {
        close();
        return -1;
    };
    int64_t size = file_.size();
    if (size < 0) return fail();
    fileSize_ = uint64_t(size);
    uint64_t tables = readU32(header + kThesTablesOffset);
    entries_ = readU16(header + kThesEntryCountOffset);
    size_t groupIndexSize = readU16(header + kThesGroupIndexSizeOffset);
    groupSize_ = header[kThesGroupSizeOffset];
    codes_ = header[kThesCollationSizeOffset];
    int digraphBytes = header[kThesDigraphSizeOffset];
    separator_ = header[kThesSeparatorOffset];
    // Tables beyond the room in memory, or an index that does not cover every group,
    // make the file unusable.
    if (codes_ < 1 || codes_ > kThesMaxCodes || digraphBytes > kThesMaxDigraphBytes ||
        digraphBytes % 3 || groupSize_ < 1 || entries_ < 1 || tables < kHeaderSize)
        return fail();
    // Rounds up, as the last group may be short: 10 entries in groups of 4 make 3 groups, which
    // need 9 bytes of index.
    size_t groups = size_t(entries_ + groupSize_ - 1) / size_t(groupSize_);
    if (groupIndexSize < 3 * groups) return fail();
    // The tables lie back to back: one weight byte per code, the digraphs, two bytes per code for
    // the letter index, then the group index. Hence 3 bytes per code. The sum is made in 64 bits
    // and checked against the file size before memory is taken for it.
    dataStart_ = tables + 3 * uint64_t(codes_) + uint64_t(digraphBytes) + groupIndexSize;
    if (dataStart_ > fileSize_) return fail();
    std::vector<uint8_t> block(size_t(dataStart_ - tables));
    if (!file_.readExact(tables, block.data(), block.size())) return fail();
    std::memcpy(weights_, block.data(), size_t(codes_));
    std::memcpy(digraphs_, block.data() + codes_, size_t(digraphBytes));
    digraphCount_ = digraphBytes / 3;
    for (int w = 0; w < codes_; ++w)
        letterIndex_[w] = readU16(block.data() + codes_ + digraphBytes + 2 * w);
    groupIndex_.assign(block.begin() + 3 * codes_ + digraphBytes, block.end());
    lastNumber_ = 0;
    last_ = {};
    return 0;
}

// With the entry count at 0, entryOffset refuses every number, so nothing is read from a closed
// file.
void ThesaurusFile::close() {
    file_.close();
    entries_ = 0;
    groupIndex_.clear();
}

// The index gives only the start of each group. There stand groupSize_ - 1 length bytes, then the
// entries themselves; the last needs no length, as nothing follows it in the group. With groups of
// 4, entry 10 is number 2 of group 2, so its offset is start + 3 + lengths[0] + lengths[1].
bool ThesaurusFile::entryOffset(int n, uint64_t& offset) {
    if (n < 0 || n >= entries_) return false;
    size_t group = size_t(n / groupSize_);
    if (3 * group + 3 > groupIndex_.size()) return false;
    uint64_t start = dataStart_ + read24(groupIndex_.data() + 3 * group);
    int within = n % groupSize_;
    // The group size comes from one header byte, so at most 254 lengths are read into this array.
    uint8_t lengths[256] = {};
    if (groupSize_ > 1 && !file_.readExact(start, lengths, size_t(groupSize_ - 1))) return false;
    offset = start + uint64_t(groupSize_ - 1);
    for (int k = 0; k < within; ++k)
        offset += lengths[k];
    return offset < fileSize_;
}

// Rebuilds an entry's codes, which may begin with the text of an earlier entry. The depth limit
// bounds the recursion in a damaged file; in a sound one each level adds at least a separator, so
// a chain deeper than kMaxCodes could not fit anyway.
bool ThesaurusFile::decode(int n, ThesEntry& out, int depth) {
    uint64_t offset = 0;
    if (depth > kMaxCodes || !entryOffset(n, offset)) return false;
    // Room for the longest entry: 1 header byte, 2 extension bytes and 24 bytes for 31 codes make
    // 27. Bytes past the end of the file stay zero.
    uint8_t bytes[32] = {};
    if (file_.readAt(offset, bytes, sizeof bytes) < 1) return false;
    out = {};
    out.header = bytes[0];
    int count = bytes[0] & 0x1F;
    size_t at = 1;
    int distance = 0;
    if (bytes[0] & kThesExtension) {
        uint8_t f = bytes[at++];
        // With the top bit set the byte holds flags, and a distance may follow in a byte of its
        // own. Without it the byte itself is the distance, up to 127.
        if (f & 0x80) {
            out.flags = f;
            if (f & kThesClassMarker) out.wordClass = f & 0x0F;
            if (f & kThesSecondExtension) distance = bytes[at++];
        } else {
            distance = f;
        }
    }
    std::vector<uint8_t> own;
    for (int i = 0; i < count; ++i)
        own.push_back(unpackSixBit(bytes + at, sizeof bytes - at, size_t(i)));
    // Codes take six bits each and the next field starts on a whole byte: 5 codes are 30 bits, so
    // 4 bytes.
    at += size_t(count * 6 + 7) / 8;
    out.linkOffset = offset + at;
    if (distance) {
        // A continuation: the text of an earlier entry, the separator, its own codes.
        ThesEntry base;
        // The distance counts entries backwards: entry 20 with distance 3 continues entry 17. A
        // distance greater than n would point before the first entry.
        if (distance > n || !decode(n - distance, base, depth + 1)) return false;
        out.codes = base.codes;
        out.codes.push_back(separator_);
    }
    out.codes.insert(out.codes.end(), own.begin(), own.end());
    return out.codes.size() <= size_t(kMaxCodes);
}

bool ThesaurusFile::thes_entry_text(int n, ThesEntry& out) {
    return decode(n, out, 0);
}

// Succeeds only at a main entry; block and owner are to be used only then. Block is cut to the
// bytes really read, so callers can take its size as the limit.
bool ThesaurusFile::linkData(int n, std::vector<uint8_t>& block, int& owner) {
    // Referring entries name the entry whose meanings serve; a chain of them ends
    // within a few steps or is damage.
    for (int step = 0; step < 8; ++step) {
        ThesEntry e;
        if (!thes_entry_text(n, e)) return false;
        block.assign(kThesLinkBlock, 0);
        int64_t got = file_.readAt(e.linkOffset, block.data(), block.size());
        if (got <= 0) return false;
        block.resize(size_t(got));
        if (!(e.header & kThesReferring) || (e.header & kThesMain)) {
            owner = n;
            return (e.header & kThesMain) != 0;
        }
        if (block.size() < 2) return false;
        // A referring entry's link data begins with the number of the entry to go on with. Zero,
        // the entry itself and numbers past the end are refused here; longer circles end with the
        // step limit.
        int next = readU16(block.data());
        if (next == n || next <= 0 || next >= entries_) return false;
        n = next;
    }
    return false;
}

// Gives the sorting weight of the letter at position and moves position past it. A pair from the
// digraph table counts as one letter with its own weight, so both its codes are consumed. Codes
// beyond the table weigh 0. The caller must pass a position inside codes.
int ThesaurusFile::weightAt(const std::vector<uint8_t>& codes, size_t& position) const {
    uint8_t code = codes[position];
    int weight = code < codes_ ? weights_[code] : 0;
    for (int d = 0; d < digraphCount_; ++d) {
        const uint8_t* entry = digraphs_ + 3 * d;
        if (position + 1 < codes.size() && codes[position] == entry[0] &&
            codes[position + 1] == entry[1]) {
            weight = entry[2];
            ++position;
        }
    }
    ++position;
    return weight;
}

// Weights decide first, then length, and at last the raw codes, so two spellings of equal weight
// still get a fixed order and 0 means identical. With prefix set, equal weights are enough, and b
// may go on with a separator.
int ThesaurusFile::thes_compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                bool prefix) const {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        int wa = weightAt(a, i), wb = weightAt(b, j);
        if (wa != wb) return wa - wb;
    }
    // When b has codes left, a is used up, so b is the asked text followed by a further part.
    if (prefix && j < b.size() && b[j] == separator_) return 0;
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    if (a == b) return 0;
    return a < b ? -1 : 1;
}

// Returns an entry number, or 0 when there is none. The letter index narrows the range to entries
// starting with the same weight before the bisection begins. Unless exact is set, a miss falls
// back to the nearest main entry at or before the place where the search ended.
int ThesaurusFile::thes_search(const std::vector<uint8_t>& codes, int wordClass, bool exact) {
    if (codes.empty() || !isOpen()) return 0;
    size_t position = 0;
    int w = weightAt(codes, position);
    if (w < 0 || w >= codes_) return 0;
    int lo = letterIndex_[w];
    int hi = (w + 1 < codes_ ? int(letterIndex_[w + 1]) : entries_) - 1;
    // A letter without entries gives an empty range; widening it lets the loop decode a neighbour
    // from which the fallback can start.
    if (hi < lo) hi = lo + 1;
    // The range stays inside the entries whatever the index says.
    lo = std::max(lo, 0);
    hi = std::min(hi, entries_ - 1);
    ThesEntry current;
    int currentNumber = 0;
    bool decoded = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (!thes_entry_text(mid, current)) return 0;
        decoded = true;
        currentNumber = mid;
        int order = thes_compare(codes, current.codes, false);
        if (order < 0) {
            hi = mid - 1;
        } else if (order > 0) {
            lo = mid + 1;
        } else if (current.wordClass == 0 || current.wordClass == wordClass) {
            if (current.header & (kThesMain | kThesReferring)) return mid;
            // The text fits but the entry has neither meanings nor a reference, so bisecting
            // further would bring nothing.
            break;
        } else {
            // Same text but another word class: the range loses one entry from below, so the loop
            // still ends.
            lo = lo + 1;
        }
    }
    // The entry decoded last is also accepted when it begins with the asked text and a separator
    // follows. Word class is not compared here, so it can also be the same text in another class.
    if (decoded && thes_compare(codes, current.codes, true) == 0 &&
        (current.header & (kThesMain | kThesReferring)))
        return currentNumber;
    if (exact || !decoded) return 0;
    for (int n = currentNumber; n > 0; --n) {
        ThesEntry e;
        if (!thes_entry_text(n, e)) return 0;
        if (e.header & kThesMain) return n;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------

ThesContext* ThesContext::from(void* block) {
    // The magic number tells a context from other memory; null and a wrong number both give null.
    auto* ctx = static_cast<ThesContext*>(block);
    return ctx && ctx->magic == kMagic ? ctx : nullptr;
}

int ThesContext::init(const char* thesaurusPath, const char* dictionaryPath, int pages, int index) {
    // Paths are not compared: for an open context with the same language, new paths take effect
    // only after done.
    if (open && language == index) return 0;
    done();
    const LanguageInfo* info = languageInfo(index);
    if (!info || !thesaurusPath || !dictionaryPath) return -1;
    if (thesaurus.open(thesaurusPath) != 0) return -1;
    dictionary.tables.select_language(info->tableCode);
    // info walks through several analyses and reads their tags, so the dictionary must be opened
    // with both options.
    if (dictionary.open_dictionary(dictionaryPath, kOptionAllAnalyses | kOptionTags,
                                   pages ? pages : 64) != 0) {
        // Either both files are open or neither is, and open is set only after both succeeded.
        thesaurus.close();
        return -1;
    }
    language = index;
    open = true;
    return 0;
}

void ThesContext::clearLists() {
    for (int l = 0; l < 2; ++l) {
        items[l].clear();
        lists[l].clear();
        newMeaning[l] = false;
    }
    // '@' is the character before 'A', so the first meaning, which advances it, is marked 'A'.
    letter = '@';
}

void ThesContext::done() {
    clearLists();
    thesaurus.close();
    dictionary.close_dictionary();
    open = false;
    language = -1;
}

// The kind decides the place and marker of a word: 0x10 is the asked word, marked '#'; 0x20 to
// 0x3F is the first word of a meaning; 0x40 goes to the second list; 0 is a further word of the
// meaning.
void ThesContext::report(int number, const ThesEntry& entry, uint8_t kind) {
    char text[kFormBufferSize];
    std::vector<uint8_t> codes = entry.codes;
    codes.push_back(0);
    uint16_t caseFlags = (entry.flags & kThesCapitalised) ? kCaseInitial : 0;
    if (dictionary.tables.decode_word(codes.data(), caseFlags, text, sizeof text) < 0) return;
    int list = kind == 0x40 ? 1 : 0;
    // A word already in the list is dropped before the letter moves on, so a repeated word neither
    // adds a line nor starts a letter.
    for (const ThesItem& item : items[list])
        if (item.text == text) return;
    if (kind >= 0x20 && kind < 0x40) {
        // Both lists are armed, so the first word each of them receives for this meaning shows the
        // letter and the later ones a blank.
        newMeaning[0] = newMeaning[1] = true;
        ++letter;
    }
    char marker = ' ';
    if (kind == 0x10) {
        marker = '#';
    } else if (newMeaning[list]) {
        marker = letter;
        newMeaning[list] = false;
    }
    // The marker and the tab take two characters, and getAsked relies on the text starting right
    // after them.
    std::string line = std::string(1, marker) + "\t" + text;
    // items and lists grow together, so a position in one is the same position in the other.
    items[list].push_back({uint16_t(number), uint8_t(entry.flags & ~kThesClassMarker), kind, text});
    lists[list].add(line.c_str());
}

void ThesContext::reportNumber(int number, uint8_t kind) {
    ThesEntry entry;
    if (thesaurus.thes_entry_text(number, entry)) report(number, entry, kind);
}

int ThesContext::info(const char* word, char**** out) {
    clearLists();
    // Set before the early returns, so the caller gets two valid empty lists even when nothing is
    // found. They point into this context and change with the next call.
    listPointers[0] = lists[0].array();
    listPointers[1] = lists[1].array();
    if (out) *out = listPointers;
    if (!open || !word) return 0;
    if (!record.setWord(dictionary.tables, word) || dictionary.analyse_word(record) == 0) return 0;

    struct Found {
        int number;
        int wordClass;
        bool exact;
    };
    std::vector<Found> found;
    for (int a = 0; a < record.count && found.size() < 5; ++a) {
        const Analysis& analysis = record.items[a];
        int searchClass = (analysis.tags[0] >> 8) & 0x0F;
        static const unsigned kTries[] = {0x3, 0x6, 0x76};
        for (int t = 0; t < 3; ++t) {
            // The first try applies only to analyses carrying kEntryInner; the other two are made
            // for every analysis.
            if (t == 0 && !(analysis.entry & kEntryInner)) continue;
            uint8_t lemma[kFormBufferSize];
            lemma_of(dictionary, record, a, lemma, kTries[t]);
            std::vector<uint8_t> codes(lemma, lemma + codeLength(lemma));
            // The search is exact, so a base form without an entry is passed over instead of
            // bringing in a neighbour.
            int number = thesaurus.thes_search(codes, searchClass, true);
            if (number == 0) continue;
            bool known = std::any_of(found.begin(), found.end(),
                                     [&](const Found& f) { return f.number == number; });
            if (known) continue;
            found.push_back(
                {number,
                 dictionary.word_class(int(analysis.entry & kEntryParadigm), analysis.tags[0]),
                 true});
            // One new entry per analysis is enough; the remaining tries are skipped.
            break;
        }
    }

    for (const Found& f : found) {
        ThesEntry asked;
        if (!thesaurus.thes_entry_text(f.number, asked)) continue;
        report(f.number, asked, 0x10);
        std::vector<uint8_t> block;
        int owner = 0;
        if (!thesaurus.linkData(f.number, block, owner)) continue;
        // Meanings, read no further than the block.
        size_t at = 0;
        for (bool more = true; more && at < block.size();) {
            uint8_t b0 = block[at];
            int first = 0, second = 0, style = 0;
            if (b0 & 0x80) {
                // In the short form one byte holds everything: 0xC9 says that more meanings
                // follow, with 2 words for the first list and 1 for the second.
                more = b0 & 0x40;
                first = (b0 >> 2) & 0x0F;
                second = b0 & 0x03;
                at += 1;
            } else {
                if (at + 1 >= block.size()) break;
                // The first count has six bits here, so up to 63 words against 15 in the short
                // form, and the low bits of b0 leave room for a style.
                uint8_t b1 = block[at + 1];
                more = b0 & 0x40;
                first = b1 & 0x3F;
                second = (b0 >> 3) & 0x1F;
                style = b0 & 0x07;
                at += 2;
            }
            for (int k = 0; k < first + second; ++k) {
                if (at + 2 > block.size()) break;
                int number = readU16(block.data() + at);
                at += 2;
                // Position has already moved on, so a number that names no entry is skipped
                // without disturbing those after it.
                if (number <= 0 || number >= thesaurus.entryCount()) continue;
                // With 2 first words, 1 second word and style 0, the kinds are 0x20, 0 and 0x40.
                uint8_t kind = k >= first ? 0x40 : k == 0 ? uint8_t(0x20 + style) : 0;
                reportNumber(number, kind);
            }
        }
    }
    // Adding lines can move the arrays, so the pointers handed out earlier are taken anew.
    listPointers[0] = lists[0].array();
    listPointers[1] = lists[1].array();
    // This counts the thesaurus entries found, not the lines in the lists.
    return int(found.size());
}

int ThesContext::getNum(int list, int position) const {
    if (list < 0 || list > 1 || position < 0 || size_t(position) >= items[list].size()) return 0;
    return items[list][size_t(position)].number;
}

const char* ThesContext::getAsked() const {
    // Finds the item of the asked word, then returns the text inside the list's own string, so the
    // pointer is good only until the lists are cleared. Without such an item the answer is an
    // empty string, not null.
    for (const ThesItem& item : items[0])
        if (item.kind & 0x10) {
            // The list's string holds the marker and the tab before the text.
            for (char** p = const_cast<StringList&>(lists[0]).array(); *p; ++p)
                if (std::strcmp(*p + 2, item.text.c_str()) == 0) return *p + 2;
        }
    return "";
}

int ThesContext::getStyle(int list, int position) const {
    if (list < 0 || list > 1 || position < 0 || size_t(position) >= items[list].size()) return 0;
    return items[list][size_t(position)].flags & 0x0F;
}

} // namespace lexmora
