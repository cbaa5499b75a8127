// Builds main dictionaries ("WS" files) from readable sources, for the tests and the
// benchmark. Source lines (8-bit text in the language's code page; "#" starts a comment):
//
//   language cz                      the character tables (and so the codes) to use
//   description Mini dictionary      the header's description text
//   inner ne | outer nej | altouter naj | affix1 e | affix2 o    prefix and affix strings
//   units b c d                      the unit list of the affix rules
//   thresholds 3 6 9                 class thresholds (entries 1, 2, ...)
//   set 1 a=0x101,0x102 o=0x103 -=0x100   an ending set: endings ("-" empty) with tags
//   paradigm 2 alt 1 finals k c      a paradigm, its alternation distance and stem finals
//   group ov sets 1 2 variant 3 tails ka ko   a group of the last paradigm
//   list L30 1 2                     a set list (L30 L32 L34 L38 L3A L3C L3E L40 L42)
//   stem praha 1 cap                 a stem with an entry: paradigm and entry bits
//                                    (inner b12 b13 cap compound units=N bits=0x..)
//   wordlist foo bar                 words of the main word list
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lexmora::compiler {

struct Ending {
    std::string text;
    std::vector<uint16_t> tags;
};

struct Group {
    std::string text;
    int variant = 0;
    std::vector<int> sets;
    std::vector<std::string> tails;
};

struct Paradigm {
    int altDistance = 0;
    std::vector<std::string> finals;
    std::vector<Group> groups;
};

struct StemEntry {
    std::string stem;
    uint32_t entry = 0;
};

struct Source {
    std::string language = "cz";
    std::string description = "Test dictionary";
    std::string innerPrefix, outerPrefix, altOuterPrefix, affix1, affix2;
    std::vector<std::string> units;
    std::vector<uint16_t> thresholds;
    std::map<int, std::vector<Ending>> sets;
    std::map<int, Paradigm> paradigms;
    std::map<std::string, std::vector<int>> lists;
    std::vector<StemEntry> stems;
    std::vector<std::string> wordList;
};

// Parses the source text; false with a message naming the line on an error.
bool parseSource(const std::string& text, Source& source, std::string& error);
// Builds the file's bytes; false when the data does not fit the format.
bool buildDictionary(const Source& source, std::vector<uint8_t>& out, std::string& error);
// Parses and builds in one step, writing the file.
bool compileDictionary(const std::string& text, const std::string& path, std::string& error);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace lexmora::compiler
