// Builds thesaurus files ("WH") for the tests from entries given in order-free form: the
// compiler sorts them under the collation, shares beginnings through back distances,
// packs the records in groups and writes the meanings.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lexmora::compiler {

struct ThesMeaning {
    std::vector<std::string> synonyms; // the first opens the meaning
    std::vector<std::string> related;  // the second group
    int style = 0;                     // 0-7
};

struct ThesSourceEntry {
    std::string text;  // 8-bit, the separator written as a blank
    int wordClass = 0; // 1-15, 0 for none
    int style = 0;     // 1-15, 0 for none (an entry has a class or a style)
    bool capitalised = false;
    std::string refersTo; // a referring entry: the entry whose meanings serve
    std::vector<ThesMeaning> meanings;
};

struct ThesSource {
    std::string language = "cz";
    int groupSize = 4;
    // Digraphs: two letters sorted as one letter right after another ({"ch", 'h'}).
    std::vector<std::pair<std::string, char>> digraphs;
    std::vector<ThesSourceEntry> entries;
};

// Parses a source text (8-bit; "#" starts a comment; fields after the first are set
// apart by ";"):
//
//   language cz                         the character tables
//   group 4                             entries per group
//   digraph ch h                        "ch" sorts as one letter right after "h"
//   entry kosta ; style 3 ; cap         an entry (class N, style N, cap)
//   refer tichy ; mily                  an entry that takes the meanings of another
//   meaning zena ; pani, dama ; muz ; 0 a meaning of an entry: synonyms, related words,
//                                       style (entries named here need no line of their own)
bool parseThesaurusSource(const std::string& text, ThesSource& source, std::string& error);
// The file image; false with a message when an entry or a reference is unknown or a
// record does not fit the format.
bool buildThesaurus(const ThesSource& source, std::vector<uint8_t>& out, std::string& error);

} // namespace lexmora::compiler
