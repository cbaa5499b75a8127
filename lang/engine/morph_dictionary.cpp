/*
 * Loads the main dictionary and serves its tables. open_dictionary checks the header's sizes
 * against the file, reads the string pools and 16-bit tables into memory and prepares a page
 * cache; trie_cell then fetches 3-byte trie cells through that cache, from the mapped file or by
 * plain reads. The other lookups turn table values into strings, tags and classes, and the string
 * and tag readers answer empty or 0 outside the data. Two functions at the end find the dictionary
 * folder in the registry.
 */
#include "lang/engine/morph_dictionary.h"

#include "platform/win32/kernel.h"
#include "platform/win32/registry.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>

namespace lexmora {

namespace {

const uint8_t kEmpty[1] = {0};

// Directory fields (byte offsets).
enum : int {
    kDirThresholds = 0x00,
    kDirPoolA = 0x02,
    kDirPoolB = 0x04,
    kDirPoolC = 0x06,
    kDirParadigms = 0x08,
    kDirSets = 0x0A,
    kDirGroups = 0x10,
    kDirSetLists = 0x12,
    kDirEndings = 0x14,
    kDirTagValues = 0x16,
    kDirAltStrings = 0x18,
    kDirInnerPrefix = 0x20,
    kDirAltOuterPrefix = 0x22,
    kDirOuterPrefix = 0x24,
    kDirAffix1 = 0x26,
    kDirAffix2 = 0x28,
    kDirL30 = 0x30,
    kDirL32 = 0x32,
    kDirL34 = 0x34,
    kDirL38 = 0x38,
    kDirL3A = 0x3A,
    kDirL3C = 0x3C,
    kDirL3E = 0x3E,
    kDirL40 = 0x40,
    kDirL42 = 0x42,
};

bool readU16Array(const DataFile& file, uint64_t offset, size_t count, std::vector<uint16_t>& out) {
    std::vector<uint8_t> bytes(count * 2);
    if (count && !file.readExact(offset, bytes.data(), bytes.size())) return false;
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = readU16(&bytes[i * 2]);
    return true;
}

// A pool keeps one zero beyond its data, so that every string read from it ends inside.
bool readPool(const DataFile& file, uint64_t offset, size_t size, std::vector<uint8_t>& out) {
    out.assign(size + 1, 0);
    return size == 0 || file.readExact(offset, out.data(), size);
}

} // namespace

// Of the analysis results only count is reset, so items of the previous word remain in the record;
// read none at or beyond count.
bool WordAnalysis::setWord(const CharTables& tables, const char* word) {
    count = 0;
    return tables.code_word(word, codes, &caseFlags);
}

int WordAnalysis::length() const {
    return static_cast<int>(strnlen(reinterpret_cast<const char*>(codes), kCodeBufferSize));
}

MorphDictionary::MorphDictionary()
    : innerPrefix(kEmpty), outerPrefix(kEmpty), altOuterPrefix(kEmpty), affix1(kEmpty),
      affix2(kEmpty) {}

MorphDictionary::~MorphDictionary() {
    close_dictionary();
}

// Runs at the start of an open and from its failure path. Counts such as groupCount_ keep their
// old values, but at() also checks area_.size(), so its accessors answer 0 once area_ is empty.
// The language tables, the callbacks and pageReads survive.
void MorphDictionary::close_dictionary() {
    if (mapping_) munmap(const_cast<uint8_t*>(mapping_), mappingSize_);
    mapping_ = nullptr;
    mappingSize_ = 0;
    file_.close();
    open_ = false;
    poolA_.clear();
    poolB_.clear();
    poolC_.clear();
    altStrings_.clear();
    area_.clear();
    endingTags_.clear();
    tagValues_.clear();
    alternations_.clear();
    cache_.clear();
    cache_.shrink_to_fit();
    slotData_.clear();
    slotStamp.clear();
    slotPage.clear();
    pageSlot.clear();
    walkLines_.reset();
    // These point into poolA_, which is now cleared, so they go back to the shared empty string.
    innerPrefix = outerPrefix = altOuterPrefix = affix1 = affix2 = kEmpty;
    prefixRules = insertRules = suffixRules = false;
    l30 = l32 = l34 = l38 = l3a = l3c = l3e = l40 = l42 = -1;
    cellCount = trieOffset = wordListOffset = wordListLength = 0;
    stampCounter = 0;
    cacheSlots = 0;
}

// Each table starts where the one before it ends, so offset must advance by exactly what was read
// or the later tables are misplaced. open_ is set last; until then trie_cell answers -1.
int MorphDictionary::open_dictionary(const char* path, unsigned openOptions, int slots) {
    close_dictionary();
    options = openOptions;
    uint8_t header[kHeaderSize];
    if (!open_data_file(file_, path, "WS", header)) return -1;
    auto fail = [this] {
        close_dictionary();
        return -1;
    };
    int64_t fileSize = file_.size();
    letters = header[74];
    // The ranges are checked below in 64 bits: 0x60000000 cells take 0x120000000 bytes, which
    // would wrap in 32 bits.
    trieOffset = readU32(header + 80);
    cellCount = readU32(header + 84);
    wordListOffset = readU32(header + 88);
    wordListLength = readU32(header + 92);
    // Entry markers follow the letters and must stay within the 6-bit codes.
    if (fileSize < 0 || letters < 1 || letters > 62 || cellCount == 0 ||
        uint64_t(trieOffset) + uint64_t(cellCount) * 3 > uint64_t(fileSize) ||
        wordListLength > 65535 || uint64_t(wordListOffset) + wordListLength > uint64_t(fileSize))
        return fail();

    uint8_t dir[128];
    if (!file_.readExact(kHeaderSize, dir, sizeof dir)) return fail();
    auto field = [&dir](int offset) { return readU16(dir + offset); };

    // The pools lie back to back from byte 256: with sizes 10, 20 and 30, B starts at 266, C at
    // 286 and the 16-bit tables at 316.
    uint64_t offset = 256;
    size_t sizeA = field(kDirPoolA), sizeB = field(kDirPoolB), sizeC = field(kDirPoolC);
    if (!readPool(file_, offset, sizeA, poolA_) ||
        !readPool(file_, offset + sizeA, sizeB, poolB_) ||
        !readPool(file_, offset + sizeA + sizeB, sizeC, poolC_))
        return fail();
    offset += sizeA + sizeB + sizeC;

    thresholdCount_ = field(kDirThresholds);
    paradigmCount_ = field(kDirParadigms);
    groupCount_ = field(kDirGroups);
    setListLength_ = field(kDirSetLists);
    setCount_ = field(kDirSets);
    endingCount_ = field(kDirEndings);
    // Seven tables share area_, each beginning at its own index. With 4 thresholds, 10 paradigms
    // and 6 groups, the paradigms start at 4, the group strings at 14, the group set lists at 20
    // and the set lists at 26.
    thresholdPos_ = 0;
    paradigmPos_ = thresholdPos_ + thresholdCount_;
    groupStringPos_ = paradigmPos_ + paradigmCount_;
    groupSetPos_ = groupStringPos_ + groupCount_;
    setListPos_ = groupSetPos_ + groupCount_;
    setEndingPos_ = setListPos_ + setListLength_;
    endingStringPos_ = setEndingPos_ + setCount_;
    size_t areaCount = endingStringPos_ + endingCount_;
    if (!readU16Array(file_, offset, areaCount, area_)) return fail();
    offset += areaCount * 2;

    // Without this option the tag tables stay empty, and endingTagIndex, tagValue and alternation
    // answer 0.
    if (options & kOptionTags) {
        if (!readU16Array(file_, offset, endingCount_, endingTags_)) return fail();
        offset += endingCount_ * 2;
        size_t tagCount = field(kDirTagValues);
        if (!readU16Array(file_, offset, tagCount, tagValues_)) return fail();
        offset += tagCount * 2;
        if (!readU16Array(file_, offset, paradigmCount_, alternations_)) return fail();
        offset += paradigmCount_ * 2;
        if (!readPool(file_, offset, field(kDirAltStrings), altStrings_)) return fail();
    }

    // The page cache.
    cacheSlots = slots > 0 ? slots : 64;
    // Rounds up so that a partial last page counts: 5000 cells make 3 pages. Slots never outnumber
    // pages, so the default of 64 would shrink to 3.
    size_t pages = (size_t(cellCount) + kPageCells - 1) / kPageCells;
    cacheSlots = static_cast<int>(std::min<size_t>(cacheSlots, pages));
    try {
        // Stamp 0 marks a free slot, UINT32_MAX a slot without a page, and kNoSlot a page that is
        // not cached.
        slotStamp.assign(cacheSlots, 0);
        slotPage.assign(cacheSlots, UINT32_MAX);
        pageSlot.assign(pages, kNoSlot);
        cache_.assign(size_t(cacheSlots) * kPageBytes, 0);
        slotData_.assign(size_t(cacheSlots), nullptr);
        walkLines_ = std::make_unique<WalkLine[]>(kWalkLines);
    } catch (const std::bad_alloc&) {
        return fail();
    }
    stampCounter = 0;
    // A failed mapping is no error: mapping_ stays null and trie_cell reads pages through file_.
    if (void* map = mmap(nullptr, size_t(fileSize), PROT_READ, MAP_PRIVATE, file_.descriptor(), 0);
        map != MAP_FAILED) {
        mapping_ = static_cast<const uint8_t*>(map);
        mappingSize_ = size_t(fileSize);
    }

    // The rules that the data switches on.
    prefixRules = (field(kDirInnerPrefix) & 0xFF) != 0;
    bool affixes = (field(kDirAffix1) & 0xFF) != 0;
    suffixRules = (field(kDirL3C) & 0xFF) != 0;
    insertRules = affixes && !prefixRules;
    if (prefixRules) {
        innerPrefix = poolString(poolA_, field(kDirInnerPrefix));
        altOuterPrefix = poolString(poolA_, field(kDirAltOuterPrefix));
        outerPrefix = poolString(poolA_, field(kDirOuterPrefix));
        l30 = field(kDirL30);
        l32 = field(kDirL32);
        l38 = field(kDirL38);
        l3a = field(kDirL3A);
    }
    if (suffixRules) {
        l34 = field(kDirL34);
        l3c = field(kDirL3C);
        l3e = field(kDirL3E);
    }
    if (affixes) {
        affix1 = poolString(poolA_, field(kDirAffix1));
        affix2 = poolString(poolA_, field(kDirAffix2));
        l40 = field(kDirL40);
        l42 = field(kDirL42);
    }
    // A group value with bit 15 set counts as a tail, otherwise as a plain group. With longest
    // lengths of 3, 2 and 4 for group, tail and ending and an affix of 2, maxRemainder_ is 11.
    int longestGroup = 0, longestTail = 0, longestEnding = 0;
    for (size_t g = 0; g < groupCount_; ++g) {
        uint16_t value = groupValue(int(g));
        int length = codeLength(groupString(value));
        int& longest = (value & 0x8000) ? longestTail : longestGroup;
        longest = std::max(longest, length);
    }
    for (size_t e = 0; e < endingCount_; ++e)
        longestEnding = std::max(longestEnding, codeLength(endingString(endingOffset(int(e)))));
    maxRemainder_ = longestGroup + longestTail + longestEnding +
                    std::max(codeLength(affix1), codeLength(affix2));
    open_ = true;
    return 0;
}

// readPool ends each pool with a zero, so an offset past the data answers that last byte, an empty
// string.
const uint8_t* MorphDictionary::poolString(const std::vector<uint8_t>& pool, size_t offset) const {
    if (pool.empty()) return kEmpty;
    return offset < pool.size() ? &pool[offset] : &pool.back();
}

const uint8_t* MorphDictionary::groupString(uint16_t value) const {
    return poolString(poolC_, value & 0x7FFF);
}

// A group string can carry one more byte behind its terminator. With the top bit set, its low
// seven bits are the variant: 0x83 gives 3, 0x03 gives 0.
int MorphDictionary::groupVariant(uint16_t value) const {
    size_t offset = value & 0x7FFF;
    if (offset >= poolC_.size()) return 0;
    size_t end =
        offset + strnlen(reinterpret_cast<const char*>(&poolC_[offset]), poolC_.size() - offset);
    // The byte after the terminator, unless that is the pool's own guard.
    if (end + 1 >= poolC_.size() - 1) return 0;
    uint8_t byte = poolC_[end + 1];
    return (byte & 0x80) ? (byte & 0x7F) : 0;
}

uint16_t MorphDictionary::endingTagIndex(int ending) const {
    return ending >= 0 && size_t(ending) < endingTags_.size() ? endingTags_[ending] : 0;
}

uint16_t MorphDictionary::tagValue(int index) const {
    return index >= 0 && size_t(index) < tagValues_.size() ? tagValues_[index] : 0;
}

uint16_t MorphDictionary::alternation(int paradigm) const {
    return paradigm >= 0 && size_t(paradigm) < alternations_.size() ? alternations_[paradigm] : 0;
}

// The low 12 bits of the alternation word are the offset, and an empty string ends the list. The
// pointers refer into altStrings_, so they are valid only until the dictionary is closed or
// reopened.
std::vector<const uint8_t*> MorphDictionary::alternationList(int paradigm) const {
    std::vector<const uint8_t*> list;
    size_t offset = alternation(paradigm) & 0xFFF;
    while (offset + 1 < altStrings_.size() && altStrings_[offset]) {
        const uint8_t* s = &altStrings_[offset];
        list.push_back(s);
        offset += std::strlen(reinterpret_cast<const char*>(s)) + 1;
    }
    return list;
}

// The position counts from the start of area_, not of the set lists. A zero ends the list, so set
// 0 is never found.
bool MorphDictionary::setInList(int position, uint16_t set) const {
    if (position < 0) return false;
    for (size_t i = size_t(position); i < area_.size() && area_[i]; ++i)
        if (area_[i] == set) return true;
    return false;
}

// Units are the strings of pool A from offset 1 up to an empty one. The first match in list order
// wins, not the longest: with ab listed before a, two units of the codes aba take 2 + 1 = 3.
int MorphDictionary::unitsLength(const uint8_t* codes, int units) const {
    if (units < 0) return -1;
    int position = 0;
    for (int i = 0; i < units; ++i) {
        int matched = -1;
        size_t offset = 1;
        while (offset + 1 < poolA_.size() && poolA_[offset]) {
            const uint8_t* unit = &poolA_[offset];
            size_t length = std::strlen(reinterpret_cast<const char*>(unit));
            if (std::strncmp(reinterpret_cast<const char*>(codes + position),
                             reinterpret_cast<const char*>(unit), length) == 0) {
                matched = static_cast<int>(length);
                break;
            }
            offset += length + 1;
        }
        if (matched < 0) return -1;
        position += matched;
    }
    return position;
}

// Finds the page through pageSlot and loads it on a miss. Each successful access renews the slot's
// stamp, and a load without a free slot evicts the lowest stamp. Index 2050 is cell 2 of page 1,
// at byte 6 of that page.
int32_t MorphDictionary::trie_cell(uint32_t index) {
    if (!open_ || index >= cellCount) return -1;
    uint32_t page = index / kPageCells;
    uint16_t slot = pageSlot[page];
    if (slot == kNoSlot) {
        slot = 0;
        bool freeSlot = false;
        for (int s = 0; s < cacheSlots; ++s)
            if (slotStamp[s] == 0) {
                slot = static_cast<uint16_t>(s);
                freeSlot = true;
                break;
            }
        if (!freeSlot)
            for (int s = 1; s < cacheSlots; ++s)
                if (slotStamp[s] < slotStamp[slot]) slot = static_cast<uint16_t>(s);
        // The old page is unlinked before the read, so a failed read leaves no page pointing at
        // this slot.
        if (slotPage[slot] != UINT32_MAX) pageSlot[slotPage[slot]] = kNoSlot;
        slotPage[slot] = UINT32_MAX;
        uint8_t* bytes = &cache_[size_t(slot) * kPageBytes];
        uint64_t offset = uint64_t(trieOffset) + uint64_t(page) * kPageBytes;
        int64_t got;
        slotData_[slot] = bytes;
        if (mapping_ && offset + kPageBytes <= mappingSize_) {
            // A whole page of the mapped file serves in place.
            slotData_[slot] = mapping_ + offset;
            got = kPageBytes;
        } else if (mapping_) {
            // The last page may run past the end of the file: with 2856 bytes left, those are
            // copied and the other 3288 are zeroed below.
            got = offset < mappingSize_ ? int64_t(mappingSize_ - offset) : 0;
            std::memcpy(bytes, mapping_ + offset, size_t(got));
        } else {
            got = file_.readAt(offset, bytes, kPageBytes);
        }
        ++pageReads;
        if (got < 0) {
            // The slot holds nothing usable; it is taken again first.
            std::memset(bytes, 0, kPageBytes);
            slotStamp[slot] = 0;
            return -1;
        }
        if (got < kPageBytes) std::memset(bytes + got, 0, size_t(kPageBytes - got));
        slotPage[slot] = page;
        pageSlot[page] = slot;
    }
    // When the 16-bit counter wraps, the stamps restart at 1, since 0 would mark loaded slots as
    // free. The earlier order of use is lost then.
    if (++stampCounter == 0)
        std::fill(slotStamp.begin(), slotStamp.end(), uint16_t(1));
    else
        slotStamp[slot] = stampCounter;
    const uint8_t* cell = slotData_[slot] + (index % kPageCells) * 3;
    // Little-endian: bytes 01 02 03 give 0x030201. A 24-bit value can never equal the -1 of a
    // failure.
    return cell[0] | (cell[1] << 8) | (cell[2] << 16);
}

// Entry 0 is never read, and a zero entry ends the table. With 100 at index 1, 200 at index 2 and
// then 0, paradigm 50 is class 0, 100 and 150 are class 1, and 250 is class 2.
int MorphDictionary::thresholdClass(int paradigm) const {
    int i = 1;
    for (; size_t(i) < thresholdCount_; ++i) {
        uint16_t threshold = at(thresholdPos_, thresholdCount_, i);
        if (threshold == 0) break;
        if (threshold > paradigm) return i - 1;
    }
    // Beyond the last threshold: the class after it.
    return i - 1;
}

// For threshold classes 1, 2 and 5 bits 8 to 11 of the tag decide instead: tag 0x0312 gives 3.
// Other classes ignore the tag.
int MorphDictionary::word_class(int paradigm, uint16_t tag) const {
    int cls = thresholdClass(paradigm);
    if (cls == 1 || cls == 2 || cls == 5) return (tag >> 8) & 0xF;
    return cls;
}

// A closed dictionary or an absent list counts as success with an empty result; false means that
// the read failed.
bool MorphDictionary::readWordList(std::vector<char>& out) const {
    out.clear();
    if (!open_ || wordListLength == 0) return true;
    out.resize(wordListLength);
    if (!file_.readExact(wordListOffset, out.data(), wordListLength)) {
        out.clear();
        return false;
    }
    if (out.back() != 0) out.push_back(0);
    return true;
}

// The subkey whose name has the highest bytes in the ANSI code page wins, whatever order the
// registry lists them in: 8.1 beats 8.0. The answer is a path below root.
std::u16string product_key(HKEY root) {
    HKEY products = nullptr;
    if (RegOpenKeyExW(root, u"Software\\Velmaris\\Rozedari", 0, KEY_READ, &products) !=
        ERROR_SUCCESS)
        return {};
    std::u16string last;
    std::string lastBytes;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        // RegEnumKeyExW overwrites length with the length of the name, so it starts at 256 again
        // for each subkey.
        DWORD length = 256;
        if (RegEnumKeyExW(products, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        char bytes[1024];
        int n = WideCharToMultiByte(CP_ACP, 0, name, int(length), bytes, sizeof bytes, nullptr,
                                    nullptr);
        std::string candidate(bytes, n > 0 ? size_t(n) : 0);
        if (last.empty() || candidate > lastBytes) {
            last.assign(name, length);
            lastBytes = candidate;
        }
    }
    RegCloseKey(products);
    return last.empty() ? std::u16string() : u"Software\\Velmaris\\Rozedari\\" + last;
}

// A missing key or value, another value type, or a path of 260 bytes or more gives an empty
// string. No trailing slash is added; lemmatiserInit does that.
std::string dictionary_folder() {
    std::u16string product = product_key(HKEY_LOCAL_MACHINE);
    if (product.empty()) return {};
    std::u16string path = product + u"\\ProgramName";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char16_t value[1024];
    DWORD type = 0, size = sizeof value - sizeof(char16_t);
    LONG status =
        RegQueryValueExW(key, u"DataDir", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    size_t chars = size / sizeof(char16_t);
    // Registry strings may be stored with or without their terminating zero; this accepts both.
    while (chars > 0 && value[chars - 1] == 0)
        --chars;
    if (chars == 0) return {};
    char folder[1024];
    int n =
        WideCharToMultiByte(CP_ACP, 0, value, int(chars), folder, sizeof folder, nullptr, nullptr);
    // The value holds at most 260 bytes.
    if (n <= 0 || n >= 260) return {};
    std::string result(folder, size_t(n));
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

} // namespace lexmora
