// Builds hyphenation data files ("WY") from TeX-style pattern lists: one pattern a line or
// several separated by blanks, letters with the digits of Liang's values between them and
// "." for the word's boundary. The first line may name the list's character set (UTF-8,
// ISO8859-1, ISO8859-2, ...); "%" starts a comment, and the keyword lines of hyphenation
// pattern files (LEFTHYPHENMIN and the like) are skipped. Patterns with characters the
// language's table lacks, and non-standard ones ("/"), are dropped and counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lexmora::compiler {

struct HyphPattern {
    std::vector<uint8_t> codes;  // 0 for the boundary
    std::vector<uint8_t> values; // codes.size() + 1 digits; values[k] stands before codes[k]
};

struct PatternSet {
    std::vector<HyphPattern> patterns;
    int dropped = 0; // patterns the table cannot code, or not in Liang's form
};

struct PatternFileInfo {
    int trieEntries = 0;
    int operations = 0;
};

// Parses the list for a language's character table ("cz", "sk", "us", "uk", "gr", "fr").
// A list without a character set line is read as the table's own 8-bit code page. False
// with a message when the character set is unknown.
bool parsePatterns(const std::string& text, const char* language, PatternSet& set,
                   std::string& error);
// Packs the patterns into a "WY" file image; false with a message when they need more
// than 32,767 trie entries or 255 operations.
bool buildPatternFile(const PatternSet& set, const char* language, std::vector<uint8_t>& out,
                      PatternFileInfo& info, std::string& error);
// Both steps and the file.
bool compilePatterns(const std::string& text, const char* language, const std::string& path,
                     PatternFileInfo& info, int& dropped, std::string& error);

} // namespace lexmora::compiler
