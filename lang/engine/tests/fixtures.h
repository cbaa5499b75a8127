// Small dictionaries for the tests, compiled from their sources into a temporary folder.
#pragma once

#include "lang/engine/tools/dictionary_compiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lexmora::testing {

// The "cz" mini-language: prefix and suffix rules, compounds, tails, variants,
// alternations, abbreviations, capitals-only and capitalised entries.
//   classes by paradigm: 1-9 -> 0, 10-19 -> 1 (from the tag), 20-29 -> 2 (from the tag),
//   30-39 -> 3, 40-49 -> 4, 50-59 -> 5 (from the tag)
inline const char* kMiniCzech = R"(
language cz
description Mini Czech
inner ne
outer nej
altouter naj
affix1 ej
affix2 ou
thresholds 10 20 30 40 50 60
# nouns: nominative (the base form), genitive, dative, instrumental
set 1 a=0x100 y=0x101 e=0x102 ou=0x103
set 2 -=0x100 u=0x101 e=0x102 em=0x103
set 7 ami=0x104
set 11 a=0x100 y=0x101
set 12 e=0x102
# adjectives: positive and superlative
set 3 y=0x200 a=0x201
set 4 ejsi=0x210
set 8 y=0x220
# pronoun
set 5 oho=0x301
paradigm 11
group - sets 1 variant 1
group - sets 7 variant 2
paradigm 12
group - sets 2
paradigm 13 finals k
group - sets 11
paradigm 14 alt 1 finals c
group - sets 12
paradigm 21
group - sets 3 4
paradigm 22
group - sets 8
paradigm 31
group - sets 5 tails si
list L30 4
list L32 4
list L3A 4
list L38 12
list L3C 5
list L40 8
stem zen 11
stem hrad 12
stem jed 12 inner
stem ruk 13
stem ruc 14
stem mil 21 b12 inner
stem nejak 0
stem auto 0 compound
stem mat 12 compound
stem etc 0 b13
stem nato 0 b12
stem prah 11 cap
stem k 31
stem dobr 22 units=3
stem zl 22
stem kos 12
stem tich 21
stem kost 11
wordlist Brno xyzzy
)";

// A dictionary with the insert rules: the affix "x" goes after the first unit.
inline const char* kMiniInsert = R"(
language cz
description Mini insert rules
affix1 x
affix2 y
units s p
thresholds 10 20
set 9 i=0x401
set 10 a=0x400
set 13 u=0x402
paradigm 41
group - sets 9 10
paradigm 42
group - sets 13 10
list L40 9
list L42 13
stem spat 41 b12 b13 units=1
stem spal 42 b13 units=2
)";

// Owns a new folder for as long as the object lives; paths from file() are useless afterwards.
// Pass it by reference, as compile does, because destroying a copy would remove the folder too.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the six X characters in place and creates the folder, so it needs this
        // writable string, and concurrent tests get different folders.
        std::string pattern = (std::filesystem::temp_directory_path() / "lexmora-XXXXXX").string();
        // If the folder cannot be made, path_ stays empty and the destructor finds nothing to
        // remove.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        // The overload with an error code reports a failed removal instead of throwing, since an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Returns the path even when the compilation fails: EXPECT_TRUE notes the failure with the
// compiler's message and lets the test run on.
inline std::string compile(const TempFolder& folder, const std::string& name, const char* source) {
    std::string path = folder.file(name);
    std::string error;
    EXPECT_TRUE(compiler::compileDictionary(source, path, error)) << error;
    return path;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    // Binary mode and the raw stream iterators keep every byte, white space included. A file that
    // cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The old content is dropped first, so a shorter vector leaves no tail of the previous file
    // behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace lexmora::testing
