/*
 * Turns a list of entries into the bytes of a "WD" file held in memory. The headwords are encoded
 * and sorted, which fixes the entry numbers; those numbers feed the hash index and the trie's
 * entry markers, and the records are laid down in the same order. The trie first grows as linked
 * nodes and is then flattened into one array of 32-bit cells in which the nodes interleave. The
 * order of steps matters: markers hold distances from hash values, and cells need the finished
 * nodes.
 */
#include "lang/engine/tools/translation_compiler.h"

#include <algorithm>
#include <map>

namespace lexmora::compiler {
namespace {

// Entry markers are numbered right above this, from 64, so in a cell they can't be taken for a
// character.
constexpr int kCharCodes = 63; // codes 1-62 are characters and escapes

void putText(const std::string& text, std::vector<uint8_t>& out) {
    packTranslationText(encodeTranslationText(text), out);
}

// The flag byte tells the reader which fields follow, so the fields must be written in the order
// readHeader takes them. For an entry's own header the text bit is set even without a text,
// because entryHeadword expects the headword at a fixed place.
void putHeader(const LexiconHeader& h, bool headword, std::vector<uint8_t>& out) {
    uint8_t flags = 0;
    if (headword || !h.text.empty()) flags |= 0x01;
    if (h.partOfSpeech >= 0) flags |= 0x02;
    for (int t = 0; t < 4; ++t)
        if (!h.texts[t].empty()) flags |= uint8_t(0x04 << t);
    if (!h.pronunciation.empty()) flags |= 0x40;
    out.push_back(flags);
    if (flags & 0x01) putText(h.text, out);
    if (flags & 0x02) out.push_back(uint8_t(h.partOfSpeech));
    for (int t = 0; t < 4; ++t)
        if (flags & (0x04 << t)) putText(h.texts[t], out);
    if (flags & 0x40) putText(h.pronunciation, out);
}

std::vector<uint8_t> entryRecord(const LexiconEntry& e) {
    std::vector<uint8_t> out;
    out.push_back(uint8_t(e.senses.size()));
    putHeader(e.header, true, out);
    for (const LexiconSense& s : e.senses) {
        putHeader(s.header, false, out);
        uint8_t flags = (s.translation.empty() ? 0 : 0x01) | (s.alternative.empty() ? 0 : 0x02) |
                        (s.textC.empty() ? 0 : 0x04) | (s.textD.empty() ? 0 : 0x08) |
                        (s.list1.empty() ? 0 : 0x10) | (s.list2.empty() ? 0 : 0x20);
        out.push_back(flags);
        for (const std::string* t : {&s.translation, &s.alternative, &s.textC, &s.textD})
            if (!t->empty()) putText(*t, out);
        for (const auto* list : {&s.list1, &s.list2})
            if (!list->empty()) {
                out.push_back(uint8_t(list->size()));
                for (const std::string& t : *list)
                    putText(t, out);
            }
    }
    // Offsets count units of 4 bytes, so each record is filled up with zeros: 13 bytes become 16.
    while (out.size() % 4)
        out.push_back(0);
    return out;
}

struct Node {
    std::map<uint8_t, int> children; // characters and entry markers
    std::map<uint8_t, uint32_t> markers;
    uint8_t code = 0;
    int base = -1;
    size_t cell = 0;
};

} // namespace

bool buildTranslationDictionary(const std::vector<TrdSourceEntry>& source, int shift,
                                std::vector<uint8_t>& out, std::string& error) {
    struct Item {
        std::vector<uint8_t> codes;
        const TrdSourceEntry* entry;
    };
    std::vector<Item> items;
    for (const TrdSourceEntry& e : source) {
        std::vector<uint8_t> codes = encodeTranslationText(e.entry.header.text);
        if (codes.empty()) {
            error = "an entry without a headword";
            return false;
        }
        items.push_back({codes, &e});
    }
    // Sorting by codes, not by bytes, puts entries of one hash slot side by side and makes their
    // numbers follow the trie's order. The stable sort keeps equal headwords in source order.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.codes < b.codes; });
    // Entry 0 is never a headword's: 0 in the hash index means none.
    uint32_t entries = uint32_t(items.size()) + 1;

    size_t hashCount = size_t(64) << shift;
    std::vector<uint32_t> hash(hashCount, 0);
    // Must agree with hashBase in the reader, and needs a shift from 0 to 6. With shift 2, "ko"
    // has codes 11 and 15 and gives 44 + 0 = 44; "ku" has 11 and 21 and gives 44 + 1 = 45.
    auto hashIndex = [&](const std::vector<uint8_t>& codes) {
        uint32_t c1 = codes.size() > 1 ? codes[1] : 0;
        return (size_t(codes[0]) << shift) + (c1 >> (6 - shift));
    };
    std::vector<Node> nodes(1);
    int markerCodes = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        uint32_t number = uint32_t(i + 1);
        size_t h = hashIndex(items[i].codes);
        // Items come in sorted order, so the first number put in a slot is its smallest and the
        // distances taken from it below are not negative.
        if (!hash[h]) hash[h] = number;
        int node = 0;
        for (uint8_t code : items[i].codes) {
            auto it = nodes[size_t(node)].children.find(code);
            if (it == nodes[size_t(node)].children.end()) {
                nodes.emplace_back();
                nodes.back().code = code;
                it = nodes[size_t(node)].children.emplace(code, int(nodes.size() - 1)).first;
            }
            node = it->second;
        }
        Node& n = nodes[size_t(node)];
        // Equal headwords end at one node and take markers 64, 65 and so on without a gap. The
        // last one allowed is 254, which makes 191 entries for one headword.
        uint8_t marker = uint8_t(kCharCodes + 1 + n.markers.size());
        if (marker > 255 - 1) {
            error = "too many entries for one headword";
            return false;
        }
        // The low 18 bits hold the distance from the slot's first entry and bit 18 the flag: entry
        // 12 in a slot that starts at 10 stores 2.
        n.markers[marker] = (number - hash[h]) | (items[i].entry->flagged ? kTrdFlaggedEntry : 0);
        markerCodes = std::max(markerCodes, int(n.markers.size()));
    }

    // Cells: the root's children at their codes, every other node at a base of its own;
    // base 1 is never given, so a childless node links there and matches nothing.
    std::vector<uint32_t> cells(64, 0xFFFFFFFF);
    // No two placed nodes may share a base, since the code in a cell's low byte is the only sign
    // of whose cell it is. With bases 70 and 72, cell 75 is code 5 for the first and code 3 for
    // the second, and the stored code settles it.
    std::vector<bool> baseTaken(2, true);
    auto isFree = [&](size_t cell) { return cell >= cells.size() || cells[cell] == 0xFFFFFFFF; };
    auto reserve = [&](size_t cell) {
        if (cell >= cells.size()) cells.resize(cell + 1, 0xFFFFFFFF);
        cells[cell] = 0; // filled below
    };
    // Breadth first: a child gets its cell when its parent is placed, but its own base only at its
    // turn in the queue.
    std::vector<int> queue = {0};
    size_t firstFree = 64;
    for (size_t q = 0; q < queue.size(); ++q) {
        Node& n = nodes[size_t(queue[q])];
        std::vector<uint8_t> codes;
        for (auto [code, child] : n.children)
            codes.push_back(code);
        for (auto [code, value] : n.markers)
            codes.push_back(code);
        if (codes.empty()) {
            n.base = 1;
            continue;
        }
        size_t base = 0;
        if (queue[q] != 0) {
            // Reserved cells are not given back, so this mark only moves forward.
            while (!isFree(firstFree))
                ++firstFree;
            // Starts where the lowest code falls on the first free cell: with firstFree 100 and
            // code 11 the search begins at base 89.
            for (base = firstFree > size_t(codes[0]) + 2 ? firstFree - codes[0] : 2;; ++base) {
                if (base < baseTaken.size() && baseTaken[base]) continue;
                bool fits = std::all_of(codes.begin(), codes.end(),
                                        [&](uint8_t c) { return isFree(base + c); });
                if (fits) break;
            }
        }
        if (base >= baseTaken.size()) baseTaken.resize(base + 1, false);
        baseTaken[base] = true;
        n.base = int(base);
        for (auto [code, child] : n.children) {
            reserve(base + code);
            nodes[size_t(child)].cell = base + code;
            queue.push_back(child);
        }
        for (auto [code, value] : n.markers) {
            reserve(base + code);
            cells[base + code] = code | value << 8;
        }
    }
    // Only now does each node have its base, so the reserved cells can be filled. The root is left
    // out because it has no cell.
    for (size_t i = 1; i < nodes.size(); ++i)
        cells[nodes[i].cell] = nodes[i].code | uint32_t(nodes[i].base) << 8;

    // Entries, in pages of 1024, offsets in units of 4 bytes from their page.
    std::vector<uint8_t> area;
    // Rounds up and counts the closing offset too: 1024 entries need 1025 offsets and so 2 pages.
    uint32_t pageCount = (entries + 1 + kTrdEntriesPerPage - 1) / kTrdEntriesPerPage;
    std::vector<uint32_t> pages(pageCount, 0);
    std::vector<uint16_t> offsets(entries + 1, 0);
    area.resize(4, 0); // entry 0: four empty bytes
    for (uint32_t n = 1; n <= entries; ++n) {
        // The page start must be set before the offset is reckoned from it. The round at n ==
        // entries adds no record but stores where the last one ends.
        if (n % kTrdEntriesPerPage == 0) pages[n / kTrdEntriesPerPage] = uint32_t(area.size());
        offsets[n] = uint16_t((area.size() - pages[n / kTrdEntriesPerPage]) / 4);
        if (n < entries) {
            std::vector<uint8_t> record = entryRecord(items[n - 1].entry->entry);
            area.insert(area.end(), record.begin(), record.end());
        }
    }

    // The output is first touched here, so a failed call leaves it as it was.
    out.assign(kHeaderSize, 0);
    writeHeader(out.data(), "Translation dictionary", "WD");
    out[kTrdCharCodesOffset] = kCharCodes;
    out[kTrdMarkerCodesOffset] = uint8_t(markerCodes);
    out[kTrdHashShiftOffset] = uint8_t(shift);
    writeU32(out.data() + kTrdEntryCountOffset, entries);
    writeU32(out.data() + kTrdPageCountOffset, pageCount);
    writeU32(out.data() + kTrdOffsetCountOffset, entries + 1);
    auto put32 = [&](uint32_t v) {
        uint8_t b[4];
        writeU32(b, v);
        out.insert(out.end(), b, b + 4);
    };
    for (uint32_t h : hash)
        put32(h);
    for (uint32_t p : pages)
        put32(p);
    for (uint16_t o : offsets)
        out.insert(out.end(), {uint8_t(o), uint8_t(o >> 8)});
    // The position is known only once the tables are written. The header is reached through
    // out.data() afresh because the inserts may have moved the buffer.
    writeU32(out.data() + kTrdTrieOffset, uint32_t(out.size()));
    for (uint32_t c : cells)
        put32(c);
    writeU32(out.data() + kTrdEntryAreaOffset, uint32_t(out.size()));
    out.insert(out.end(), area.begin(), area.end());
    return true;
}

} // namespace lexmora::compiler
