/*
 * Turns a line-based text description of a dictionary into the bytes of a "WS" file. parseSource
 * fills a Source from the text, and Builder encodes that Source into string pools, a run of 16-bit
 * tables and a packed trie of stems, then lays them out behind a 256-byte header. The tables refer
 * to one another by offsets and indexes in which 0 means "none" or "end of list", so they open
 * with spare zeros. The pools are filled before the tables that store their offsets, and the sizes
 * in the header must match the order in which the parts are appended. compileDictionary runs the
 * steps in turn and stops at the first failure.
 */
#include "lang/engine/tools/dictionary_compiler.h"

#include "lang/engine/coding.h"
#include "lang/engine/data_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace lexmora::compiler {

namespace {

std::vector<std::string> split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// Base 0 lets the source write decimal, 0x hexadecimal or octal with a leading zero, so "010"
// reads as 8. Empty text or trailing characters, as in "12x", clear ok.
long number(const std::string& text, bool* ok) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 0);
    *ok = !text.empty() && end && *end == 0;
    return value;
}

// A word from split cannot be empty, so the source writes "-" where it means an empty ending or
// group text.
std::string emptyDash(const std::string& text) {
    return text == "-" ? std::string() : text;
}

} // namespace

// Source is filled as the lines are read, so after a false return it still holds what the earlier
// lines gave.
bool parseSource(const std::string& text, Source& source, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    Paradigm* current = nullptr;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        // The cut comes before splitting, so a line with nothing but a remark yields no words and
        // is skipped, and no word can contain '#'.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::vector<std::string> w = split(line);
        if (w.empty()) continue;
        const std::string& key = w[0];
        bool ok = true;
        if (key == "language" && w.size() == 2) {
            source.language = w[1];
        } else if (key == "description") {
            // Taken from the line and not from the split words, to keep the spacing inside the
            // text; 11 is the length of the keyword.
            source.description = line.substr(line.find("description") + 11);
            // With nothing but spaces left, find_first_not_of gives npos and the erase empties the
            // text.
            source.description.erase(0, source.description.find_first_not_of(' '));
        } else if ((key == "inner" || key == "outer" || key == "altouter" || key == "affix1" ||
                    key == "affix2") &&
                   w.size() == 2) {
            std::string& target = key == "inner"      ? source.innerPrefix
                                  : key == "outer"    ? source.outerPrefix
                                  : key == "altouter" ? source.altOuterPrefix
                                  : key == "affix1"   ? source.affix1
                                                      : source.affix2;
            target = w[1];
        } else if (key == "units") {
            // A second units line replaces the first, while thresholds, sets, lists and word lists
            // grow with further lines.
            source.units.assign(w.begin() + 1, w.end());
        } else if (key == "thresholds") {
            for (size_t i = 1; i < w.size(); ++i)
                source.thresholds.push_back(uint16_t(number(w[i], &ok)));
        } else if (key == "set" && w.size() >= 2) {
            int set = int(number(w[1], &ok));
            // Zero is refused because it ends the lists of set numbers that build writes.
            if (!ok || set <= 0) return fail("bad set number");
            auto& endings = source.sets[set];
            for (size_t i = 2; i < w.size(); ++i) {
                Ending ending;
                // "ed=3,5" gives the text "ed" with tags 3 and 5, and "-=4" an empty ending with
                // tag 4. Without '=' eq is npos, and substr takes the whole word.
                size_t eq = w[i].find('=');
                ending.text = emptyDash(w[i].substr(0, eq));
                if (eq != std::string::npos) {
                    std::istringstream tags(w[i].substr(eq + 1));
                    std::string tag;
                    while (std::getline(tags, tag, ',')) {
                        ending.tags.push_back(uint16_t(number(tag, &ok)));
                        // A tag of 0 would end the ending's tag list early in tagValues.
                        if (!ok || ending.tags.back() == 0) return fail("bad tag " + tag);
                    }
                }
                endings.push_back(ending);
            }
        } else if (key == "paradigm" && w.size() >= 2) {
            int p = int(number(w[1], &ok));
            // The limit 0x7FF matches the 11 low bits that a stem's entry word keeps for this
            // number.
            if (!ok || p <= 0 || p > 0x7FF) return fail("bad paradigm number");
            // Group lines that follow are added to this paradigm until another paradigm line moves
            // the pointer.
            current = &source.paradigms[p];
            for (size_t i = 2; i < w.size(); ++i) {
                if (w[i] == "alt" && i + 1 < w.size())
                    current->altDistance = int(number(w[++i], &ok));
                else if (w[i] == "finals")
                    while (i + 1 < w.size())
                        current->finals.push_back(w[++i]);
                else
                    return fail("unknown paradigm word " + w[i]);
            }
        } else if (key == "group" && w.size() >= 2) {
            if (!current) return fail("group outside a paradigm");
            Group group;
            group.text = emptyDash(w[1]);
            std::string mode;
            // The words sets, tails and variant switch the mode for the words after them: "group -
            // sets 1 2 tails x" gives an empty text, sets 1 and 2 and one tail. Since the keywords
            // are tested first, a tail cannot be spelled like one of them, and a word before the
            // first keyword is an error.
            for (size_t i = 2; i < w.size(); ++i) {
                if (w[i] == "sets" || w[i] == "tails" || w[i] == "variant") {
                    mode = w[i];
                } else if (mode == "sets") {
                    group.sets.push_back(int(number(w[i], &ok)));
                } else if (mode == "tails") {
                    group.tails.push_back(w[i]);
                } else if (mode == "variant") {
                    group.variant = int(number(w[i], &ok));
                } else {
                    return fail("unknown group word " + w[i]);
                }
            }
            current->groups.push_back(group);
        } else if (key == "list" && w.size() >= 2) {
            // The list is created even when no numbers follow; build then gives it a position that
            // holds just the closing zero.
            auto& list = source.lists[w[1]];
            for (size_t i = 2; i < w.size(); ++i)
                list.push_back(int(number(w[i], &ok)));
        } else if (key == "stem" && w.size() >= 3) {
            StemEntry entry;
            entry.stem = w[1];
            // The entry word has 18 bits: the number in bits 0 to 10, flags in 11 to 15, units in
            // 16 and 17. "stem x 5 inner units=2" gives 5 + 0x800 + 0x20000 = 0x20805. The form
            // bits= can set any of the 18 directly.
            entry.entry = uint32_t(number(w[2], &ok)) & 0x7FF;
            for (size_t i = 3; i < w.size() && ok; ++i) {
                const std::string& bit = w[i];
                if (bit == "inner")
                    entry.entry |= 0x800;
                else if (bit == "b12")
                    entry.entry |= 0x1000;
                else if (bit == "b13")
                    entry.entry |= 0x2000;
                else if (bit == "cap")
                    entry.entry |= 0x4000;
                else if (bit == "compound")
                    entry.entry |= 0x8000;
                else if (bit.rfind("units=", 0) == 0)
                    entry.entry |= (uint32_t(number(bit.substr(6), &ok)) & 3) << 16;
                else if (bit.rfind("bits=", 0) == 0)
                    entry.entry |= uint32_t(number(bit.substr(5), &ok)) & 0x3FFFF;
                else
                    return fail("unknown entry bit " + bit);
            }
            source.stems.push_back(entry);
        } else if (key == "wordlist") {
            source.wordList.insert(source.wordList.end(), w.begin() + 1, w.end());
        } else {
            return fail("cannot read: " + line);
        }
        // Branches that do not test ok themselves rely on this check to report a number that could
        // not be read.
        if (!ok) return fail("bad number in: " + line);
    }
    return true;
}

namespace {

// Keeps a reference to the Source, which must outlive the builder. The constructor selects the
// character tables first, because codes and buildTrie depend on them.
class Builder {
public:
    explicit Builder(const Source& source) : s_(source) {
        tables_.select_language(source.language.c_str());
    }
    bool build(std::vector<uint8_t>& out, std::string& error);

private:
    // Maps byte by byte, so the result is as long as the text.
    std::string codes(const std::string& text) const {
        std::string out;
        for (unsigned char c : text)
            out.push_back(char(tables_.code[c]));
        return out;
    }
    // Appends a zero-terminated code string at an offset whose low byte is not zero
    // (such offsets double as switches).
    uint16_t switchString(std::vector<uint8_t>& pool, const std::string& text) {
        // At a pool size of 256 one zero is added and the string starts at 257. A plain 0 thus
        // stays free to mean that the string is absent.
        while ((pool.size() & 0xFF) == 0)
            pool.push_back(0);
        uint16_t offset = uint16_t(pool.size());
        for (char c : codes(text))
            pool.push_back(uint8_t(c));
        pool.push_back(0);
        return offset;
    }
    bool buildTrie(std::vector<uint32_t>& cells, std::string& error);

    const Source& s_;
    CharTables tables_;
};

// A node of the trie while it is being built. Children are kept in code order, entries hold the
// words of stems that end here, and base is the cell index to which a child's code or an entry
// marker is added.
struct Node {
    std::map<uint8_t, int> children;
    std::vector<uint32_t> entries;
    uint32_t base = 0;
};

// Works in three passes: collect the stems in a linked trie, give each node below the root a base
// in one shared cell array, then write the cells. A cell has 24 bits, the code in the low 6 and a
// base or an entry word in the upper 18. The root has no base of its own: its children sit at the
// index equal to their code.
bool Builder::buildTrie(std::vector<uint32_t>& cells, std::string& error) {
    const int letters = tables_.letters;
    std::vector<Node> nodes(1);
    for (const StemEntry& stem : s_.stems) {
        std::string c = codes(stem.stem);
        if (c.empty()) {
            error = "empty stem";
            return false;
        }
        int node = 0;
        for (char ch : c) {
            uint8_t code = uint8_t(ch);
            // Code 0 ends strings and marks unused cells, so it cannot be a letter of a stem.
            if (code == 0 || code >= kCodeForeign) {
                error = "stem " + stem.stem + " holds a character outside the tables";
                return false;
            }
            auto it = nodes[size_t(node)].children.find(code);
            if (it == nodes[size_t(node)].children.end()) {
                // Growing the vector may move the nodes, so they are linked by index and looked up
                // again after the push.
                nodes.push_back(Node{});
                int created = int(nodes.size()) - 1;
                nodes[size_t(node)].children[code] = created;
                node = created;
            } else {
                node = it->second;
            }
        }
        auto& entries = nodes[size_t(node)].entries;
        // Entry markers use the codes just above the letters and must fit in 6 bits. With 60
        // letters just 61, 62 and 63 remain, so a fourth entry for the same stem fails; with fewer
        // letters the limit is 11.
        if (entries.size() >= 11 || letters + 1 + int(entries.size()) > 63) {
            error = "too many entries for stem " + stem.stem;
            return false;
        }
        entries.push_back(stem.entry);
    }

    // Bases by first fit, in depth-first order so that a word's path stays close. A
    // cell names only its code, not its parent, so no two nodes may share a base.
    std::vector<bool> used(64, true);
    // Marks bases already given to a node, apart from used, which marks filled cells: two nodes
    // may interleave their cells but not start from the same base.
    std::vector<bool> baseTaken;
    size_t firstFree = 64;
    // Cells beyond the end count as free, so a search finds room in the end and take enlarges the
    // array.
    auto isFree = [&](size_t i) { return i >= used.size() || !used[i]; };
    auto take = [&](size_t i) {
        if (i >= used.size()) used.resize(i + 1024, false);
        used[i] = true;
    };
    // The upper levels first, level by level, so that they share a few pages that every
    // lookup keeps in the cache; below them each subtree depth first, so that the rest
    // of a word's path lies close together.
    constexpr int kUpperLevels = 3;
    std::vector<int> order;
    std::vector<int> level;
    for (auto& [code, child] : nodes[0].children)
        level.push_back(child);
    std::vector<int> deep;
    for (int depth = 1; !level.empty(); ++depth) {
        std::vector<int> next;
        for (int index : level) {
            if (depth > kUpperLevels) {
                deep.push_back(index);
                continue;
            }
            order.push_back(index);
            for (auto& [code, child] : nodes[size_t(index)].children)
                next.push_back(child);
        }
        // next is moved only while another upper level follows. At the last upper level it stays
        // intact, and its nodes become the roots of the depth-first part.
        level = depth >= kUpperLevels ? std::vector<int>() : std::move(next);
        if (depth >= kUpperLevels)
            for (int index : next)
                deep.push_back(index);
    }
    // Reversed, so that the first subtree is popped first; the children below are pushed in
    // reverse for the same reason.
    std::vector<int> stack(deep.rbegin(), deep.rend());
    // Finds a base where the cells for all the node's child codes and entry markers are free, then
    // claims them.
    auto place = [&](int index) {
        Node& node = nodes[size_t(index)];
        std::vector<int> slots;
        for (auto& [code, child] : node.children)
            slots.push_back(code);
        for (size_t m = 0; m < node.entries.size(); ++m)
            slots.push_back(letters + 1 + int(m));
        if (slots.empty()) return true;
        int lowest = *std::min_element(slots.begin(), slots.end());
        // Cells are never released, so everything below firstFree stays filled and later searches
        // can start here.
        while (!isFree(firstFree))
            ++firstFree;
        size_t base = 0;
        // f is the cell tried for the lowest slot. With slots 3 and 7 and f at 70 the base would
        // be 67, and cells 70 and 74 must both be free.
        for (size_t f = firstFree;; ++f) {
            // Skipping f up to lowest keeps the unsigned subtraction below from wrapping.
            if (!isFree(f) || f <= size_t(lowest)) continue;
            size_t candidate = f - size_t(lowest);
            // Bases under 64 are left to the root, whose children are addressed by their bare
            // codes.
            if (candidate < 64 || (candidate < baseTaken.size() && baseTaken[candidate])) continue;
            bool fits = true;
            for (int code : slots)
                if (!isFree(candidate + size_t(code))) {
                    fits = false;
                    break;
                }
            if (fits) {
                base = candidate;
                break;
            }
        }
        // The base shares its 24-bit cell with a 6-bit code, which leaves values up to 262143.
        if (base >= (1u << 18)) {
            error = "the trie outgrows the 18-bit cell values";
            return false;
        }
        node.base = uint32_t(base);
        if (base >= baseTaken.size()) baseTaken.resize(base + 4096, false);
        baseTaken[base] = true;
        for (int code : slots)
            take(base + size_t(code));
        return true;
    };
    for (int index : order)
        if (!place(index)) return false;
    while (!stack.empty()) {
        int index = stack.back();
        stack.pop_back();
        if (!place(index)) return false;
        const Node& node = nodes[size_t(index)];
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
            stack.push_back(it->second);
    }
    // take enlarges the array 1024 cells at a time, so the unused tail is cut off, but never below
    // the root's 64 cells.
    size_t cellCount = used.size();
    while (cellCount > 64 && !used[cellCount - 1])
        --cellCount;
    // Cells no node claimed stay 0, and code 0 matches no letter.
    cells.assign(cellCount, 0);
    // Fill cells: every node's cell holds its code and base; markers hold entry words.
    std::vector<std::pair<int, uint32_t>> todo; // node, cell index
    // The root's children get their codes here; the loop below then adds each node's base and
    // writes the codes of its children.
    for (auto& [code, child] : nodes[0].children) {
        cells[code] = code;
        todo.push_back({child, code});
    }
    while (!todo.empty()) {
        auto [index, cell] = todo.back();
        todo.pop_back();
        // With code 3 and base 67 the cell becomes 67 * 64 + 3 = 4291.
        const Node& node = nodes[size_t(index)];
        // The cell's code was written by the parent.
        cells[cell] = (cells[cell] & 63u) | (node.base << 6);
        for (size_t m = 0; m < node.entries.size(); ++m) {
            uint32_t at = node.base + uint32_t(letters + 1 + int(m));
            // A marker cell carries the entry word where a letter cell has its base; the code
            // above the letters tells them apart.
            cells[at] = uint32_t(letters + 1 + int(m)) | ((node.entries[m] & 0x3FFFF) << 6);
        }
        for (auto& [childCode, child] : node.children) {
            uint32_t at = node.base + childCode;
            cells[at] = childCode;
            todo.push_back({child, at});
        }
    }
    return true;
}

// Fills the pools first, then the tables that point into them, then the trie, and appends
// everything to out last. A trie failure leaves out untouched, whereas a word list that is too
// long is noticed only after out has been filled.
bool Builder::build(std::vector<uint8_t>& out, std::string& error) {
    // Pools.
    std::vector<uint8_t> poolA{0};
    // Units are stored one after another, each closed by a zero, and one more zero after the last
    // ends the list.
    for (const std::string& unit : s_.units) {
        for (char c : codes(unit))
            poolA.push_back(uint8_t(c));
        poolA.push_back(0);
    }
    poolA.push_back(0);
    uint16_t inner = s_.innerPrefix.empty() ? 0 : switchString(poolA, s_.innerPrefix);
    uint16_t altOuter = s_.altOuterPrefix.empty() ? 0 : switchString(poolA, s_.altOuterPrefix);
    uint16_t outer = s_.outerPrefix.empty() ? 0 : switchString(poolA, s_.outerPrefix);
    uint16_t affix1 = s_.affix1.empty() ? 0 : switchString(poolA, s_.affix1);
    uint16_t affix2 = s_.affix2.empty() ? 0 : switchString(poolA, s_.affix2);

    std::vector<uint8_t> poolB{0, 0};
    // Keyed by codes, so endings with equal codes share one string. The empty ending is preset to
    // offset 1 because 0 is the terminator in endingStrings.
    std::map<std::string, uint16_t> endingOffsets{{"", 1}};
    auto endingOffset = [&](const std::string& text) {
        std::string c = codes(text);
        auto it = endingOffsets.find(c);
        if (it != endingOffsets.end()) return it->second;
        uint16_t offset = uint16_t(poolB.size());
        poolB.insert(poolB.end(), c.begin(), c.end());
        poolB.push_back(0);
        endingOffsets[c] = offset;
        return offset;
    };
    std::vector<uint8_t> poolC{0, 0};
    // Stores the text, its closing zero and one variant byte with bit 7 set: variant 3 becomes
    // 0x83, and no variant is 0.
    auto groupOffset = [&](const std::string& text, int variant) {
        uint16_t offset = uint16_t(poolC.size());
        for (char c : codes(text))
            poolC.push_back(uint8_t(c));
        poolC.push_back(0);
        poolC.push_back(variant ? uint8_t(0x80 | (variant & 0x7F)) : 0);
        return offset;
    };

    // u16 area.
    std::vector<uint16_t> thresholds{0};
    thresholds.insert(thresholds.end(), s_.thresholds.begin(), s_.thresholds.end());
    thresholds.push_back(0);
    // Indexed directly by paradigm number, so the table reaches to the highest one; slot 0 and
    // unused numbers stay 0.
    int paradigmCount = s_.paradigms.empty() ? 1 : s_.paradigms.rbegin()->first + 1;
    std::vector<uint16_t> paradigmTable(size_t(paradigmCount), 0);
    // groupStrings and groupSets are parallel: each push to one needs a push to the other, or the
    // rows after it no longer match.
    std::vector<uint16_t> groupStrings{0}, groupSets{0}, setLists{0};
    for (const auto& [number, paradigm] : s_.paradigms) {
        if (paradigm.groups.empty()) continue;
        paradigmTable[size_t(number)] = uint16_t(groupStrings.size());
        for (const Group& group : paradigm.groups) {
            groupStrings.push_back(groupOffset(group.text, group.variant));
            if (group.sets.empty()) {
                groupSets.push_back(0);
            } else {
                groupSets.push_back(uint16_t(setLists.size()));
                for (int set : group.sets)
                    setLists.push_back(uint16_t(set));
                setLists.push_back(0);
            }
            // Tails follow their group as rows of their own, marked by bit 15 and without sets.
            for (const std::string& tail : group.tails) {
                groupStrings.push_back(uint16_t(groupOffset(tail, 0) | 0x8000));
                groupSets.push_back(0);
            }
        }
        groupStrings.push_back(0);
        groupSets.push_back(0);
    }
    // Named lists are addressed from the start of the 16-bit area, not from setLists. With 4
    // thresholds, 3 paradigm slots and 10 group rows, set lists begin at 4 + 3 + 2 * 10 = 27. The
    // sum must follow the order of the put16 calls below.
    const size_t setListPos = thresholds.size() + paradigmTable.size() + 2 * groupStrings.size();
    std::map<std::string, uint16_t> listPositions;
    for (const auto& [name, sets] : s_.lists) {
        size_t position = setListPos + setLists.size();
        if (name == "L3C")
            while ((position & 0xFF) == 0) {
                // Padding moves this list on until the low byte of its position is not zero, as
                // switchString does for strings.
                setLists.push_back(0);
                position = setListPos + setLists.size();
            }
        listPositions[name] = uint16_t(position);
        for (int set : sets)
            setLists.push_back(uint16_t(set));
        setLists.push_back(0);
    }
    int setCount = s_.sets.empty() ? 1 : s_.sets.rbegin()->first + 1;
    // Like paradigmTable, indexed by number, with 0 for a set that has no line in the source.
    std::vector<uint16_t> setEndings(size_t(setCount), 0);
    std::vector<uint16_t> endingStrings{0}, endingTags{0}, tagValues{0};
    for (const auto& [number, endings] : s_.sets) {
        setEndings[size_t(number)] = uint16_t(endingStrings.size());
        // endingStrings and endingTags advance together. An ending without tags points at a lone
        // zero in tagValues.
        for (const Ending& ending : endings) {
            endingStrings.push_back(endingOffset(ending.text));
            endingTags.push_back(uint16_t(tagValues.size()));
            tagValues.insert(tagValues.end(), ending.tags.begin(), ending.tags.end());
            tagValues.push_back(0);
        }
        endingStrings.push_back(0);
        endingTags.push_back(0);
    }
    std::vector<uint16_t> alternations(size_t(paradigmCount), 0);
    std::vector<uint8_t> altStrings{0};
    for (const auto& [number, paradigm] : s_.paradigms) {
        uint16_t offset = 0;
        if (!paradigm.finals.empty()) {
            offset = uint16_t(altStrings.size());
            for (const std::string& f : paradigm.finals) {
                for (char c : codes(f))
                    altStrings.push_back(uint8_t(c));
                altStrings.push_back(0);
            }
            altStrings.push_back(0);
        }
        // The distance goes in the top 4 bits and the offset of the finals in the low 12: distance
        // 2 and offset 5 give 0x2005. Offset 0 means no finals, which is why altStrings starts
        // with a spare zero.
        alternations[size_t(number)] =
            uint16_t((paradigm.altDistance & 0xF) << 12 | (offset & 0xFFF));
    }

    std::vector<uint32_t> cells;
    if (!buildTrie(cells, error)) return false;

    // Assemble.
    out.assign(256, 0);
    // Offsets count from byte 128 of the header, so field 0x20 lands at byte 160.
    auto field = [&](int offset, size_t value) {
        writeU16(out.data() + 128 + offset, uint16_t(value));
    };
    // The tables follow one another without gaps, so their starts can be summed from these sizes.
    // groupSets, endingTags and alternations need no field, being as long as groupStrings,
    // endingStrings and paradigmTable.
    field(0x00, thresholds.size());
    field(0x02, poolA.size());
    field(0x04, poolB.size());
    field(0x06, poolC.size());
    field(0x08, paradigmTable.size());
    field(0x0A, setEndings.size());
    field(0x10, groupStrings.size());
    field(0x12, setLists.size());
    field(0x14, endingStrings.size());
    field(0x16, tagValues.size());
    field(0x18, altStrings.size());
    field(0x20, inner);
    field(0x22, altOuter);
    field(0x24, outer);
    field(0x26, affix1);
    field(0x28, affix2);
    const std::pair<const char*, int> lists[] = {{"L30", 0x30}, {"L32", 0x32}, {"L34", 0x34},
                                                 {"L38", 0x38}, {"L3A", 0x3A}, {"L3C", 0x3C},
                                                 {"L3E", 0x3E}, {"L40", 0x40}, {"L42", 0x42}};
    // A list that the source lacks leaves its field at the 0 from the initial fill.
    for (auto [name, offset] : lists)
        if (auto it = listPositions.find(name); it != listPositions.end())
            field(offset, it->second);
    out.insert(out.end(), poolA.begin(), poolA.end());
    out.insert(out.end(), poolB.begin(), poolB.end());
    out.insert(out.end(), poolC.begin(), poolC.end());
    // Writes the low byte first, whatever the byte order of the machine.
    auto put16 = [&out](const std::vector<uint16_t>& values) {
        for (uint16_t v : values) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        }
    };
    // This order is part of the format: changing it means changing setListPos as well.
    put16(thresholds);
    put16(paradigmTable);
    put16(groupStrings);
    put16(groupSets);
    put16(setLists);
    put16(setEndings);
    put16(endingStrings);
    put16(endingTags);
    put16(tagValues);
    put16(alternations);
    out.insert(out.end(), altStrings.begin(), altStrings.end());
    uint32_t trieOffset = uint32_t(out.size());
    // Three bytes hold a whole cell, since 6 bits of code and 18 of value leave the top byte
    // empty.
    for (uint32_t cell : cells) {
        out.push_back(uint8_t(cell));
        out.push_back(uint8_t(cell >> 8));
        out.push_back(uint8_t(cell >> 16));
    }
    uint32_t wordListOffset = uint32_t(out.size());
    // These words keep their source bytes; unlike the pools they are not turned into codes.
    for (const std::string& word : s_.wordList) {
        out.insert(out.end(), word.begin(), word.end());
        out.push_back(0);
    }
    uint32_t wordListLength = uint32_t(out.size()) - wordListOffset;
    if (wordListLength > 65535) {
        error = "the word list is too long";
        return false;
    }

    writeHeader(out.data(), s_.description.c_str(), "WS");
    out[74] = uint8_t(tables_.letters);
    writeU32(out.data() + 80, trieOffset);
    // Counts cells, not bytes; the trie takes three times as many bytes.
    writeU32(out.data() + 84, uint32_t(cells.size()));
    // An empty list gets offset 0 instead of pointing at the end of the file.
    writeU32(out.data() + 88, wordListLength ? wordListOffset : 0);
    writeU32(out.data() + 92, wordListLength);
    return true;
}

} // namespace

bool buildDictionary(const Source& source, std::vector<uint8_t>& out, std::string& error) {
    Builder builder(source);
    return builder.build(out, error);
}

// Replaces an existing file. If the file cannot be opened, the write does nothing and the result
// is false.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

// The file is not touched unless both parsing and building succeed. error then comes from the step
// that failed.
bool compileDictionary(const std::string& text, const std::string& path, std::string& error) {
    Source source;
    std::vector<uint8_t> bytes;
    if (!parseSource(text, source, error) || !buildDictionary(source, bytes, error)) return false;
    if (!writeFile(path, bytes)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace lexmora::compiler
