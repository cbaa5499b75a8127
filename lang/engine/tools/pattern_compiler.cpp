/*
 * Turns a hyphenation pattern list into a packed trie that a matcher can walk by adding a letter's
 * code to a base. Parsing recodes each token into the language table's codes and merges tokens
 * that differ in their digits alone. Building strips redundant values, grows a tree of nodes,
 * turns each node's values into a chain of shared operations, and then fits the nodes into one
 * array. The limits on operations and trie entries are checked before the narrow fields are
 * written out, and the file is written after both steps have succeeded.
 */
#include "lang/engine/tools/pattern_compiler.h"

#include "lang/engine/coding.h"
#include "lang/engine/data_file.h"
#include "lang/engine/hyphenation.h"
#include "lang/engine/tools/dictionary_compiler.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <sstream>
#include <tuple>

namespace lexmora::compiler {
namespace {

// The 8-bit code page the language's table is written in.
const char* tableCodePage(const char* language) {
    return language && language[0] == 'f' && language[1] == 'r' ? "CP437" : "CP1250";
}

// Converts one token from the list's character set to the table's code page; false when
// a character has no place there.
bool convertToken(iconv_t converter, const std::string& token, std::string& out) {
    // Without a character set line there is no converter, and the bytes count as the table's code
    // page already.
    if (converter == iconv_t(-1)) {
        out = token;
        return true;
    }
    // Returns the converter to its initial state, so that a token that failed midway leaves
    // nothing behind for the next.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // The buffer is larger than an 8-bit result can need, so a failure below comes from the token
    // and not from lack of room.
    out.assign(token.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(token.data());
    size_t inLeft = token.size();
    char* to = out.data();
    size_t toLeft = out.size();
    if (iconv(converter, &in, &inLeft, &to, &toLeft) == size_t(-1)) return false;
    out.resize(out.size() - toLeft);
    return true;
}

bool isKeywordLine(const std::string& line) {
    static const char* const kKeywords[] = {
        "LEFTHYPHENMIN",          "RIGHTHYPHENMIN", "COMPOUNDLEFTHYPHENMIN",
        "COMPOUNDRIGHTHYPHENMIN", "NOHYPHEN",       "NEXTLEVEL"};
    for (const char* keyword : kKeywords)
        if (line.rfind(keyword, 0) == 0) return true;
    return false;
}

// One pattern in the table's code page: letters and digits; false when it is not one
// the format can hold.
bool codePattern(const std::string& text, const CharTables& tables, HyphPattern& pattern) {
    pattern = {};
    // A digit waits here until the next letter claims it. For "a1b" the letters take 0 and 1 and
    // the end takes 0, giving values {0, 1, 0}; of two digits in a row the later one counts.
    uint8_t pending = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t byte = uint8_t(text[i]);
        if (byte >= '0' && byte <= '9') {
            pending = uint8_t(byte - '0');
            continue;
        }
        uint8_t code;
        if (byte == '.') {
            // The boundary belongs at either end only.
            if (i != 0 && i + 1 != text.size()) return false;
            // The boundary is stored like a letter, so ".a2" becomes two codes with the values {0,
            // 0, 2}.
            code = 0;
        } else {
            code = tables.code[byte];
            bool letter = code >= 1 && code <= tables.letters;
            bool inWord = code == 49 || code == 52 || code == 56; // ' - and the sharp s
            if (!letter && !inWord) return false;
        }
        pattern.values.push_back(pending);
        pattern.codes.push_back(code);
        pending = 0;
    }
    // The value after the last letter keeps values one longer than codes, which the merging and
    // the trie building rely on. A token of digits alone has no codes and is refused.
    pattern.values.push_back(pending);
    return !pattern.codes.empty();
}

} // namespace

bool parsePatterns(const std::string& text, const char* language, PatternSet& set,
                   std::string& error) {
    set = {};
    CharTables tables;
    tables.select_language(language);
    std::istringstream lines(text);
    std::string line;
    iconv_t converter = iconv_t(-1);
    bool first = true;
    // Keyed by the codes without the digits, so repeated patterns meet in one entry; the map's
    // order also makes the result independent of the order of the list.
    std::map<std::vector<uint8_t>, std::vector<uint8_t>> merged;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first) {
            first = false;
            // A character set line is one upper-case name (patterns are lower case).
            std::string name = line;
            while (!name.empty() && std::isspace(uint8_t(name.back())))
                name.pop_back();
            bool charset = !name.empty() && std::isupper(uint8_t(name[0])) &&
                           std::all_of(name.begin(), name.end(), [](char c) {
                               return std::isupper(uint8_t(c)) || std::isdigit(uint8_t(c)) ||
                                      c == '-' || c == '_';
                           });
            if (charset) {
                // The target comes first in iconv_open: from the named set to the table's code
                // page. On failure nothing is open yet, so the early return has nothing to close.
                converter = iconv_open(tableCodePage(language), name.c_str());
                if (converter == iconv_t(-1)) {
                    error = "unknown character set " + name;
                    return false;
                }
                continue;
            }
        }
        // Comments go before the keyword and token checks, so a keyword or pattern after "%" has
        // no effect.
        if (size_t percent = line.find('%'); percent != std::string::npos) line.resize(percent);
        if (!line.empty() && line[0] == '#') continue;
        // Two-level lists: the first level marks compound boundaries; ordinary
        // hyphenation is the level after NEXTLEVEL.
        if (line.rfind("NEXTLEVEL", 0) == 0) {
            // Forgets the patterns of the first level, so the ones after this line are all that is
            // kept.
            merged.clear();
            continue;
        }
        if (isKeywordLine(line)) continue;
        std::istringstream tokens(line);
        std::string token, converted;
        while (tokens >> token) {
            // TeX markup such as "\patterns{" or a lone brace is passed over without counting as a
            // dropped pattern.
            if (token[0] == '\\' || token == "{" || token == "}") continue;
            HyphPattern pattern;
            if (token.find('/') != std::string::npos ||
                !convertToken(converter, token, converted) ||
                !codePattern(converted, tables, pattern)) {
                ++set.dropped;
                continue;
            }
            // emplace leaves an existing entry alone, so a repeat is merged by taking the higher
            // value at each place: "a1b" and "a2b" together act as "a2b". Equal codes mean equally
            // long values, which keeps the index k in range.
            auto [it, added] = merged.emplace(pattern.codes, pattern.values);
            if (!added)
                for (size_t k = 0; k < it->second.size(); ++k)
                    it->second[k] = std::max(it->second[k], pattern.values[k]);
        }
    }
    if (converter != iconv_t(-1)) iconv_close(converter);
    // A pattern whose values are all 0 could never influence a break, so it is left out without
    // being counted as dropped.
    for (auto& [codes, values] : merged)
        if (std::any_of(values.begin(), values.end(), [](uint8_t v) { return v != 0; }))
            set.patterns.push_back({codes, values});
    return true;
}

namespace {

// A node of the pattern tree. Its values belong to the pattern ending there; base and slot stay -1
// until packing gives its children and itself a place. The root keeps slot -1, and a leaf keeps
// base -1.
struct Node {
    std::map<uint8_t, int> children;
    std::vector<std::pair<uint8_t, uint8_t>> values; // distance, value
    uint8_t code = 0;
    int base = -1;
    int slot = -1;
};

// Drops the values a pattern shares with its own substrings: wherever a pattern matches,
// each of its substrings matches too, so a value no higher than one a substring puts at
// the same place never decides anything. Lists made for automata (every pattern carrying
// the values of its substrings) shrink back to what Liang's matching needs.
std::vector<HyphPattern> withoutImpliedValues(const std::vector<HyphPattern>& patterns) {
    // Points into the input, which stays unchanged, so each comparison below uses the full values
    // and not ones already stripped. The result therefore doesn't depend on the order of the
    // patterns.
    std::map<std::vector<uint8_t>, const HyphPattern*> byCodes;
    for (const HyphPattern& pattern : patterns)
        byCodes[pattern.codes] = &pattern;
    std::vector<HyphPattern> out;
    for (const HyphPattern& pattern : patterns) {
        size_t m = pattern.codes.size();
        // The highest value that shorter patterns put at each place. With "a1b" in the list,
        // "xa1b" gets implied {0, 0, 1, 0}, equal to its own values, and disappears altogether.
        std::vector<uint8_t> implied(m + 1, 0);
        for (size_t from = 0; from < m; ++from)
            for (size_t to = from + 1; to <= m; ++to) {
                // The pattern itself is left out, as it would otherwise cancel all its own values.
                if (from == 0 && to == m) continue;
                auto it = byCodes.find(std::vector<uint8_t>(pattern.codes.begin() + long(from),
                                                            pattern.codes.begin() + long(to)));
                if (it == byCodes.end()) continue;
                // A piece of to - from codes has one more value than codes, hence the inclusive
                // end.
                for (size_t k = 0; k <= to - from; ++k)
                    implied[from + k] = std::max(implied[from + k], it->second->values[k]);
            }
        HyphPattern kept = pattern;
        bool any = false;
        for (size_t k = 0; k <= m; ++k) {
            if (kept.values[k] <= implied[k]) kept.values[k] = 0;
            any = any || kept.values[k];
        }
        if (any) out.push_back(std::move(kept));
    }
    return out;
}

} // namespace

bool buildPatternFile(const PatternSet& source, const char* language, std::vector<uint8_t>& out,
                      PatternFileInfo& info, std::string& error) {
    PatternSet set{withoutImpliedValues(source.patterns), source.dropped};
    // Node 0 is the root. Nodes refer to each other by index, because growing the vector may move
    // them.
    std::vector<Node> nodes(1);
    for (const HyphPattern& pattern : set.patterns) {
        int node = 0;
        for (uint8_t code : pattern.codes) {
            auto it = nodes[size_t(node)].children.find(code);
            if (it == nodes[size_t(node)].children.end()) {
                nodes.emplace_back();
                nodes.back().code = code;
                // The child is linked after emplace_back, looking its parent up again by index,
                // since the iterator and any reference from before may no longer hold.
                it = nodes[size_t(node)].children.emplace(code, int(nodes.size() - 1)).first;
            }
            node = it->second;
        }
        // Places are counted back from the pattern's end, where a match is noticed: in "a1b" the 1
        // has k = 1 and m = 2, so distance 1. This lets patterns of different lengths share an
        // operation.
        size_t m = pattern.codes.size();
        for (size_t k = 0; k <= m; ++k)
            if (pattern.values[k])
                nodes[size_t(node)].values.push_back({uint8_t(m - k), pattern.values[k]});
    }

    // Operations: one chain per pattern end, equal chains and equal tails shared. The
    // pairs most patterns carry go to the chains' ends, where they are shared most.
    std::map<std::pair<uint8_t, uint8_t>, int> frequency;
    for (const Node& node : nodes)
        for (auto pair : node.values)
            ++frequency[pair];
    std::vector<HyphOperation> operations;
    // Distance, value and following operation together identify an operation, so a tail is shared
    // only when all that follows is the same too. Operations are numbered from 1, and 0 ends a
    // chain.
    std::map<std::tuple<int, int, int>, int> known;
    std::vector<int> firstOperation(nodes.size(), 0);
    for (size_t n = 0; n < nodes.size(); ++n) {
        int next = 0;
        std::vector<std::pair<uint8_t, uint8_t>> chain = nodes[n].values;
        // The most frequent pair is handled first and so ends up last in the chain. Ties are
        // broken by the pair itself, so that equal sets of values give the same chain at every
        // node.
        std::sort(chain.begin(), chain.end(), [&](auto a, auto b) {
            int fa = frequency[a], fb = frequency[b];
            return fa != fb ? fa > fb : a < b;
        });
        // Built from the end backwards. If (1,1) is more frequent than (2,3), it becomes operation
        // 1 with next 0, and (2,3) becomes operation 2 with next 1; a node holding just (1,1) then
        // reuses operation 1.
        for (auto [distance, value] : chain) {
            auto key = std::make_tuple(int(distance), int(value), next);
            auto it = known.find(key);
            if (it == known.end()) {
                operations.push_back({distance, value, uint8_t(next)});
                it = known.emplace(key, int(operations.size())).first;
            }
            next = it->second;
        }
        firstOperation[n] = next;
    }
    // The chain links are single bytes. A larger number may have been cut short above, but the
    // keys used full integers, and this check stops such a table from being written.
    if (operations.size() > size_t(kHyphMaxOperations)) {
        error = "the patterns need " + std::to_string(operations.size()) +
                " operations, more than the format's 255";
        return false;
    }

    // Packing: the root's children sit at their codes; every other node gets a base of
    // its own so that no walk can land on a stranger's child. Base 1 is never given:
    // leaves link there, and no entry at 1 + code carries that code.
    constexpr uint8_t kEmpty = 0xFF;
    std::vector<HyphTrieEntry> trie(64, HyphTrieEntry{0, kEmpty, 0});
    // Bases 0 and 1 are reserved from the start: 0 belongs to the root, 1 to the leaves.
    std::vector<bool> baseTaken(2, true);
    // skip[s]: a slot at or after s that may be free (path-compressed), so that finding
    // the next free slot never walks the packed part again.
    std::vector<size_t> skip(64);
    for (size_t i = 0; i < skip.size(); ++i)
        skip[i] = i;
    // Follows the links to the first free slot, then points every slot on the way straight at it.
    // With 5, 6 and 7 taken, a search from 5 finds 8 and leaves all three pointing to 8. Slots
    // past the end are free.
    auto freeFrom = [&](size_t slot) {
        if (slot >= skip.size()) return slot;
        size_t root = slot;
        while (root < skip.size() && skip[root] != root)
            root = skip[root];
        while (slot < skip.size() && skip[slot] != slot) {
            size_t next = skip[slot];
            skip[slot] = root;
            slot = next;
        }
        return root;
    };
    auto isFree = [&](size_t slot) { return slot >= skip.size() || skip[slot] == slot; };
    // Claims the slots of all the node's children at base + code. The caller must have checked
    // that they are free, since nothing here looks for a previous owner.
    auto place = [&](int node, int base) {
        for (auto [code, child] : nodes[size_t(node)].children) {
            size_t slot = size_t(base) + code;
            if (slot >= trie.size()) trie.resize(slot + 1, HyphTrieEntry{0, kEmpty, 0});
            // Extended one past the claimed slot, so that the link set next has a valid target.
            while (skip.size() <= slot + 1)
                skip.push_back(skip.size());
            skip[slot] = slot + 1;
            nodes[size_t(child)].slot = int(slot);
        }
        nodes[size_t(node)].base = base;
    };
    place(0, 0);
    std::vector<int> queue;
    for (auto [code, child] : nodes[0].children)
        queue.push_back(child);
    // Breadth first, with children appended to the queue while it is read; the index stays valid
    // when the vector grows.
    for (size_t q = 0; q < queue.size(); ++q) {
        int node = queue[q];
        const auto& children = nodes[size_t(node)].children;
        if (children.empty()) continue;
        size_t lowest = children.begin()->first;
        // Candidates are free slots for the lowest child. Starting at lowest + 2 keeps the base at
        // 2 or more, so the subtraction cannot wrap. The search ends, because slots beyond the
        // packed part are free.
        for (size_t slot = freeFrom(lowest + 2);; slot = freeFrom(slot + 1)) {
            size_t base = slot - lowest;
            // Two nodes may interleave their children but not share a base. Bases 5 and 6 can both
            // reach slot 8, with codes 3 and 2, and the stored code tells them apart; with equal
            // bases it could not.
            if (base < baseTaken.size() && baseTaken[base]) continue;
            bool fits = true;
            for (auto [code, child] : children)
                if (!isFree(base + code)) {
                    fits = false;
                    break;
                }
            if (!fits) continue;
            if (base >= baseTaken.size()) baseTaken.resize(base + 1, false);
            baseTaken[base] = true;
            place(node, int(base));
            break;
        }
        for (auto [code, child] : children)
            queue.push_back(child);
    }
    if (trie.size() > size_t(kHyphMaxTrieEntries)) {
        error = "the patterns need " + std::to_string(trie.size()) +
                " trie entries, more than the format's 32767";
        return false;
    }
    // The root has no entry of its own; its children are found directly by their codes. Slots
    // nobody claimed keep the empty code.
    for (size_t n = 1; n < nodes.size(); ++n) {
        HyphTrieEntry& entry = trie[size_t(nodes[n].slot)];
        entry.code = nodes[n].code;
        entry.link = uint16_t(nodes[n].children.empty() ? 1 : nodes[n].base);
        entry.operation = uint8_t(firstOperation[n]);
    }

    // Four bytes for each trie entry and three for each operation follow the header in that order,
    // as the two loops below write them.
    out.assign(kHeaderSize + trie.size() * 4 + operations.size() * 3, 0);
    std::string description = std::string("Hyphenation patterns ") + (language ? language : "");
    writeHeader(out.data(), description.c_str(), "WY");
    writeU16(out.data() + kHyphTrieCountOffset, uint16_t(trie.size()));
    writeU16(out.data() + kHyphOperationCountOffset, uint16_t(operations.size()));
    uint8_t* p = out.data() + kHeaderSize;
    for (const HyphTrieEntry& entry : trie) {
        writeU16(p, entry.link);
        p[2] = entry.code;
        p[3] = entry.operation;
        p += 4;
    }
    for (const HyphOperation& operation : operations) {
        p[0] = operation.distance;
        p[1] = operation.value;
        p[2] = operation.next;
        p += 3;
    }
    info.trieEntries = int(trie.size());
    info.operations = int(operations.size());
    return true;
}

bool compilePatterns(const std::string& text, const char* language, const std::string& path,
                     PatternFileInfo& info, int& dropped, std::string& error) {
    PatternSet set;
    if (!parsePatterns(text, language, set, error)) return false;
    // Set before building, so the caller has the count even if the patterns turn out not to fit.
    dropped = set.dropped;
    std::vector<uint8_t> bytes;
    if (!buildPatternFile(set, language, bytes, info, error)) return false;
    if (!writeFile(path, bytes)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace lexmora::compiler
