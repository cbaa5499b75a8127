/*
 * Turns a line-based thesaurus source into a file of compact, numbered records. Parsing collects
 * entries by name and creates one for each word that a meaning or reference mentions, so links
 * have a target. Building derives sort weights from the language's codes and the digraphs, sorts
 * the entries and numbers them from 1. The numbering must be complete before the records are
 * encoded, because links are stored as numbers and may point forward. The records are then joined
 * in groups, with indexes in front for finding them.
 */
#include "lang/engine/tools/thesaurus_compiler.h"

#include "lang/engine/coding.h"
#include "lang/engine/data_file.h"
#include "lang/engine/thesaurus.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace lexmora::compiler {
namespace {

constexpr uint8_t kSeparator = 50; // the blank's code
// One weight for each six-bit code.
constexpr int kCollationSize = 64;

// The sort order of the file: a weight for each code, and digraphs that sort as one letter. The
// same weights order the entries, fill the letter index and are written out, so the three agree.
struct Collation {
    uint8_t weights[kCollationSize] = {};
    std::vector<uint8_t> digraphs; // first, second, weight

    // Translates codes into weights. When a pair matches a digraph, its single weight replaces
    // that of the first letter and the second is skipped, so two codes add one element to the
    // result.
    std::vector<int> sequence(const std::vector<uint8_t>& codes) const {
        std::vector<int> out;
        for (size_t i = 0; i < codes.size();) {
            int weight = weights[codes[i] & 0x3F];
            for (size_t d = 0; d + 2 < digraphs.size(); d += 3)
                if (i + 1 < codes.size() && codes[i] == digraphs[d] &&
                    codes[i + 1] == digraphs[d + 1]) {
                    weight = digraphs[d + 2];
                    ++i;
                }
            out.push_back(weight);
            ++i;
        }
        return out;
    }
    // Weights decide first, and a sequence that is the start of another comes before it. Codes
    // settle the rest, so texts with equal weights but different codes still have a fixed order.
    bool less(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
        std::vector<int> wa = sequence(a), wb = sequence(b);
        if (wa != wb) return wa < wb;
        return a < b;
    }
};

// Removing the carriage return as well lets sources with Windows line ends parse alike.
std::string trim(const std::string& text) {
    size_t from = text.find_first_not_of(" \t\r"), to = text.find_last_not_of(" \t\r");
    return from == std::string::npos ? std::string() : text.substr(from, to - from + 1);
}

// Returns at least one part, even for empty text, so callers may read the first without a check.
// Empty parts are kept: "a ; ; 2" split at ";" gives "a", "" and "2".
std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(trim(text.substr(start, at - start)));
    parts.push_back(trim(text.substr(start)));
    return parts;
}

} // namespace

bool parseThesaurusSource(const std::string& text, ThesSource& source, std::string& error) {
    source = {};
    // Maps names to positions and not to pointers, since the entries move when their vector grows.
    std::map<std::string, size_t> index;
    // Finds or creates an entry. The reference holds until the next call that adds one, so callers
    // finish with it before asking for another name.
    auto entryNamed = [&](const std::string& name) -> ThesSourceEntry& {
        auto it = index.find(name);
        if (it == index.end()) {
            it = index.emplace(name, source.entries.size()).first;
            source.entries.emplace_back();
            source.entries.back().text = name;
        }
        return source.entries[it->second];
    };
    size_t number = 0;
    size_t start = 0;
    // The inclusive end handles a last line without a line break; after a final break it costs one
    // empty pass.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        line = trim(line);
        if (line.empty()) continue;
        size_t space = line.find(' ');
        std::string keyword = line.substr(0, space);
        // A keyword standing alone yields one empty field, which the check below reports as a
        // missing name.
        std::vector<std::string> fields =
            splitOn(space == std::string::npos ? "" : line.substr(space + 1), ';');
        auto fail = [&](const char* what) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        if (fields[0].empty()) return fail("a name is missing");
        if (keyword == "language") {
            source.language = fields[0];
        } else if (keyword == "group") {
            // Text that isn't a number gives 0 and fails the range check too.
            source.groupSize = std::atoi(fields[0].c_str());
            if (source.groupSize < 1 || source.groupSize > 64) return fail("groups of 1 to 64");
        } else if (keyword == "digraph") {
            std::vector<std::string> parts = splitOn(fields[0], ' ');
            if (parts.size() != 2 || parts[1].size() != 1)
                return fail("digraph <two letters> <letter>");
            source.digraphs.push_back({parts[0], parts[1][0]});
        } else if (keyword == "entry") {
            // A repeated entry line adds its attributes to the same entry.
            ThesSourceEntry& e = entryNamed(fields[0]);
            for (size_t f = 1; f < fields.size(); ++f) {
                std::vector<std::string> parts = splitOn(fields[f], ' ');
                if (parts[0] == "cap")
                    e.capitalised = true;
                else if (parts[0] == "class" && parts.size() == 2)
                    e.wordClass = std::atoi(parts[1].c_str());
                else if (parts[0] == "style" && parts.size() == 2)
                    e.style = std::atoi(parts[1].c_str());
                else
                    return fail("entry attributes are class N, style N and cap");
            }
        } else if (keyword == "refer") {
            if (fields.size() != 2 || fields[1].empty()) return fail("refer <entry> ; <entry>");
            entryNamed(fields[0]).refersTo = fields[1];
            // Creates the target if it has no line of its own, so that building can find its
            // number.
            entryNamed(fields[1]);
        } else if (keyword == "meaning") {
            if (fields.size() < 2 || fields.size() > 4)
                return fail("meaning <entry> ; <synonyms> ; <related> ; <style>");
            // Collected in a local first, because naming the words may move the entries; the owner
            // is looked up last.
            ThesMeaning meaning;
            for (size_t list = 1; list <= 2 && list < fields.size(); ++list)
                for (const std::string& word : splitOn(fields[list], ','))
                    if (!word.empty()) {
                        (list == 1 ? meaning.synonyms : meaning.related).push_back(word);
                        entryNamed(word);
                    }
            // The style is the fourth field, so a meaning with a style but no related words leaves
            // the third empty.
            if (fields.size() == 4) meaning.style = std::atoi(fields[3].c_str());
            entryNamed(fields[0]).meanings.push_back(meaning);
        } else {
            return fail("unknown keyword");
        }
    }
    return true;
}

bool buildThesaurus(const ThesSource& source, std::vector<uint8_t>& out, std::string& error) {
    CharTables tables;
    tables.select_language(source.language.c_str());
    // One code for each byte, with the blank mapped to the separator's code.
    auto codeText = [&](const std::string& text) {
        std::vector<uint8_t> codes;
        for (char c : text)
            codes.push_back(c == ' ' ? kSeparator : tables.code[uint8_t(c)]);
        return codes;
    };

    // Weights: codes in order, each digraph right after the letter it follows.
    Collation collation;
    struct Digraph {
        uint8_t first, second, after;
    };
    std::vector<Digraph> digraphs;
    for (const auto& [letters, after] : source.digraphs) {
        std::vector<uint8_t> codes = codeText(letters);
        if (codes.size() != 2) {
            error = "a digraph has two letters: " + letters;
            return false;
        }
        digraphs.push_back({codes[0], codes[1], tables.code[uint8_t(after)]});
    }
    // Checked before the weights are assigned, as each digraph takes up a weight of its own.
    if (digraphs.size() > 4) {
        error = "at most four digraphs";
        return false;
    }
    // A digraph uses up a weight, so later codes move up by one. With a digraph after code 3,
    // codes 0 to 3 keep their numbers, the digraph gets 4 and code 4 gets 5. Weights stop at 63,
    // so codes at the top may share the last one.
    int weight = 0;
    for (int code = 0; code < kCollationSize; ++code) {
        collation.weights[code] = uint8_t(std::min(weight++, kCollationSize - 1));
        for (const Digraph& d : digraphs)
            if (d.after == code)
                collation.digraphs.insert(
                    collation.digraphs.end(),
                    {d.first, d.second, uint8_t(std::min(weight++, kCollationSize - 1))});
    }

    struct Item {
        std::vector<uint8_t> codes;
        const ThesSourceEntry* source;
    };
    std::vector<Item> items;
    for (const ThesSourceEntry& entry : source.entries)
        items.push_back({codeText(entry.text), &entry});
    // Stable, so entries with identical codes stay in source order.
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        return collation.less(a.codes, b.codes);
    });
    // Entry 0 stands for "none".
    items.insert(items.begin(), Item{{}, nullptr});
    std::map<std::string, int> numbers;
    for (size_t n = 1; n < items.size(); ++n)
        numbers[items[n].source->text] = int(n);
    auto numberOf = [&](const std::string& text, int& number) {
        auto it = numbers.find(text);
        if (it == numbers.end()) {
            error = "no entry " + text;
            return false;
        }
        number = it->second;
        return true;
    };

    // Entry 0: an empty record.
    std::vector<std::vector<uint8_t>> records(items.size());
    // A single header byte with length 0 and no flags.
    records[0] = {0};
    for (size_t n = 1; n < items.size(); ++n) {
        const ThesSourceEntry& e = *items[n].source;
        std::vector<uint8_t> own = items[n].codes;
        // How many entries back the base phrase lies, or 0 for none. If "auto" is entry 10 and
        // "auto park" entry 12, the latter stores distance 2 and just "park". The base must come
        // earlier and within 255 entries, as the distance is one byte.
        int distance = 0;
        size_t cut = e.text.rfind(' ');
        if (cut != std::string::npos) {
            auto base = numbers.find(e.text.substr(0, cut));
            if (base != numbers.end() && base->second < int(n) && int(n) - base->second < 256) {
                distance = int(n) - base->second;
                own = codeText(e.text.substr(cut + 1));
            }
        }
        // The length shares the header byte with the flags, which leaves it 31 at most. With a
        // base phrase, just the last word counts towards it.
        if (own.size() > 31) {
            error = "entry too long: " + e.text;
            return false;
        }
        std::vector<uint8_t>& r = records[n];
        uint8_t header = uint8_t(own.size());
        // A distance of 128 or more needs the flags byte even without attributes: that byte has
        // its top bit set, so a bare distance must stay below 128 to be told apart. A distance of
        // 5 alone takes one byte, 200 takes the flags byte and then 200.
        bool flags = e.wordClass || e.style || e.capitalised || distance >= 128;
        if (flags || distance) header |= kThesExtension;
        if (!e.refersTo.empty()) header |= kThesReferring;
        if (!e.meanings.empty()) header |= kThesMain;
        r.push_back(header);
        if (flags) {
            uint8_t f = 0x80;
            // Class and style share the low four bits, so the style is written when there is no
            // class.
            if (e.wordClass)
                f |= uint8_t(kThesClassMarker | (e.wordClass & 0x0F));
            else
                f |= uint8_t(e.style & 0x0F);
            if (e.capitalised) f |= kThesCapitalised;
            if (distance) f |= kThesSecondExtension;
            r.push_back(f);
            if (distance) r.push_back(uint8_t(distance));
        } else if (distance) {
            r.push_back(uint8_t(distance));
        }
        packSixBit(own, r);
        if (!e.refersTo.empty()) {
            int target = 0;
            if (!numberOf(e.refersTo, target)) return false;
            // Entry numbers are stored low byte first: 300 becomes 2C 01 in hexadecimal.
            r.push_back(uint8_t(target));
            r.push_back(uint8_t(target >> 8));
        }
        // Taken after the text and the reference, so the link limit below measures the meanings
        // alone.
        size_t linkStart = r.size();
        for (size_t m = 0; m < e.meanings.size(); ++m) {
            const ThesMeaning& meaning = e.meanings[m];
            bool more = m + 1 < e.meanings.size();
            size_t first = meaning.synonyms.size(), second = meaning.related.size();
            // The short form fits one byte: top bit set, a bit for "another follows", four bits of
            // synonym count and two of related count. Three synonyms and one related word give
            // 0x8D for the last meaning and 0xCD otherwise.
            if (meaning.style == 0 && first <= 15 && second <= 3) {
                r.push_back(uint8_t(0x80 | (more ? 0x40 : 0) | first << 2 | second));
            } else {
                // The continuation bit is bit 3 of the second count: a meaning that has
                // another after it needs 8 or more related words, the last fewer.
                if (first > 63 || second > 15 || more != (second >= 8) || meaning.style > 7) {
                    error = "a meaning of " + e.text + " does not fit a long header";
                    return false;
                }
                // With at most 15 related words and style 7 the byte reaches 0x7F, so its clear
                // top bit marks the long form. A count of 8 or more sets 0x40, the same bit that
                // means "another follows" in the short form.
                r.push_back(uint8_t(second << 3 | meaning.style));
                r.push_back(uint8_t(first));
            }
            // Synonyms come before related words; the two counts in the header are what separates
            // them.
            for (const auto* list : {&meaning.synonyms, &meaning.related})
                for (const std::string& word : *list) {
                    int number = 0;
                    if (!numberOf(word, number)) return false;
                    r.push_back(uint8_t(number));
                    r.push_back(uint8_t(number >> 8));
                }
        }
        // A record's size is stored in one byte of its group, hence 255 at most.
        if (r.size() > 255 || r.size() - linkStart > kThesLinkBlock) {
            error = "the record of " + e.text + " is too long";
            return false;
        }
    }

    int entries = int(items.size());
    int g = std::max(1, source.groupSize);
    // Rounded up so that a partly filled group counts: 10 entries in groups of 4 need 3 groups.
    int groups = (entries + g - 1) / g;
    std::vector<uint8_t> data, groupIndex;
    for (int group = 0; group < groups; ++group) {
        size_t offset = data.size();
        // The group's start within the record data, as three bytes, low byte first.
        groupIndex.insert(groupIndex.end(),
                          {uint8_t(offset), uint8_t(offset >> 8), uint8_t(offset >> 16)});
        // A group starts with the sizes of all its places but the last, whose size is not stored.
        // In groups of 4 three size bytes come first; places past the last entry get 0.
        for (int k = 0; k + 1 < g; ++k) {
            int n = group * g + k;
            data.push_back(n < entries ? uint8_t(records[size_t(n)].size()) : 0);
        }
        for (int k = 0; k < g; ++k) {
            int n = group * g + k;
            if (n < entries)
                data.insert(data.end(), records[size_t(n)].begin(), records[size_t(n)].end());
        }
    }
    // Letter index: the first entry whose first weight is w or more.
    std::vector<uint16_t> letterIndex(kCollationSize, uint16_t(entries));
    // Entries are tried from last to first, so the lowest matching number is the one that remains.
    // A weight that no entry reaches keeps the entry count, one past the last number.
    for (int w = kCollationSize - 1; w >= 0; --w)
        for (int n = entries - 1; n >= 1; --n) {
            std::vector<int> seq = collation.sequence(items[size_t(n)].codes);
            if (!seq.empty() && seq[0] >= w) letterIndex[size_t(w)] = uint16_t(n);
        }

    out.assign(kHeaderSize, 0);
    writeHeader(out.data(), ("Thesaurus " + source.language).c_str(), "WH");
    // The tables start right after the header and are appended below in a fixed order: weights,
    // digraphs, letter index, group index, records. The sizes set here describe the parts that
    // vary, so order and sizes must change together.
    writeU32(out.data() + kThesTablesOffset, uint32_t(kHeaderSize));
    writeU16(out.data() + kThesEntryCountOffset, uint16_t(entries));
    writeU16(out.data() + kThesGroupIndexSizeOffset, uint16_t(groupIndex.size()));
    out[kThesGroupSizeOffset] = uint8_t(g);
    out[kThesCollationSizeOffset] = kCollationSize;
    out[kThesDigraphSizeOffset] = uint8_t(collation.digraphs.size());
    out[kThesSeparatorOffset] = kSeparator;
    out.insert(out.end(), collation.weights, collation.weights + kCollationSize);
    out.insert(out.end(), collation.digraphs.begin(), collation.digraphs.end());
    for (uint16_t first : letterIndex)
        out.insert(out.end(), {uint8_t(first), uint8_t(first >> 8)});
    out.insert(out.end(), groupIndex.begin(), groupIndex.end());
    out.insert(out.end(), data.begin(), data.end());
    return true;
}

} // namespace lexmora::compiler
