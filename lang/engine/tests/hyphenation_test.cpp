// Hyphenation through the entries bound by ordinal: pattern files made by the converter,
// the break choice with its minima, damaged files, and agreement with libhyphen.
#include "lang/engine/data_file.h"
#include "lang/engine/hyphenation.h"
#include "lang/engine/tests/fixtures.h"
#include "lang/engine/tests/library.h"
#include "lang/engine/tools/pattern_compiler.h"

#include "platform/win32/kernel.h"

#include <QString>

#ifdef HAVE_LIBHYPHEN
#include <hyphen.h>
#endif

#include <iconv.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <random>
#include <set>

namespace lexmora::testing {
namespace {

constexpr int kEnglish = 3; // minima 2 and 3
// These numbers go to Hyphenator::init and decide the minima. They are separate from the
// converter's two-letter language: a file compiled as "us" is opened with kCzech in many tests
// below.
constexpr int kCzech = 0;   // minima 2 and 2

// Patterns that never contain one another, so that libhyphen needs no preprocessing.
const char* kSynthetic = "ISO8859-1\n"
                         "% a small set\n"
                         "LEFTHYPHENMIN 2\n"
                         "a1b\n"
                         "b2c3a\n"
                         ".c4\n"
                         "d1d\n"
                         "1ca.\n"
                         "cd5b\n"
                         "2ad\n"
                         "ac1c\n"
                         "b1b4\n";

// Compiles pattern text into a file inside the test's folder and returns its path. A failed
// compile is recorded but does not stop the caller, so the path comes back either way. Two files
// needed in one test must have different names.
std::string makePatterns(const TempFolder& folder, const std::string& name, const char* text,
                         const char* language = "us") {
    compiler::PatternFileInfo info;
    int dropped = 0;
    std::string error, path = folder.file(name);
    EXPECT_TRUE(compiler::compilePatterns(text, language, path, info, dropped, error)) << error;
    return path;
}

// The library and the folder are fixture members, while each test makes its own Hyphenator as a
// local. The Hyphenator is therefore destroyed before both, and no loaded patterns pass from one
// test to the next.
class Hyphenation : public ::testing::Test {
protected:
    Library lib;
    TempFolder folder;
};

// The value after each position as the plain definition of Liang's method gives it.
std::vector<int> liangValues(const std::string& word, const std::vector<std::string>& patterns) {
    std::string padded = "." + word + ".";
    std::vector<int> values(padded.size() + 1, 0);
    for (const std::string& pattern : patterns) {
        std::string letters;
        // There is one digit more than there are letters: digits[k] stands before letter k and the
        // last one follows the final letter. A letter without a written digit keeps 0.
        std::vector<int> digits(1, 0);
        for (char c : pattern)
            if (c >= '0' && c <= '9')
                digits.back() = c - '0';
            else {
                letters.push_back(c);
                digits.push_back(0);
            }
        // The search resumes one character further on, not after the match, so overlapping
        // occurrences count: "dd" is found twice in "ddd". The index at + k can reach
        // padded.size(), which is why values has one element more than padded.
        for (size_t at = padded.find(letters); at != std::string::npos;
             at = padded.find(letters, at + 1))
            for (size_t k = 0; k < digits.size(); ++k)
                values[at + k] = std::max(values[at + k], digits[k]);
    }
    return values; // values[i]: between padded[i-1] and padded[i], i.e. after i-1 letters
}

TEST_F(Hyphenation, BreaksWhereTheOddValuesAre) {
    Hyphenator h(lib);
    ASSERT_EQ(h.init(makePatterns(folder, "hyp.dat", kSynthetic), kEnglish), 0);
    // These must stay the same as the patterns in kSynthetic, since the engine reads that text and
    // the oracle reads this list.
    std::vector<std::string> patterns = {"a1b",  "b2c3a", ".c4",  "d1d", "1ca.",
                                         "cd5b", "2ad",   "ac1c", "b1b4"};
    // Every word over a, b, c, d up to seven letters, every limit.
    std::vector<std::string> words = {""};
    // The vector grows while it is walked, so the loop uses an index; an iterator would be
    // invalidated by push_back. Each word shorter than seven letters adds its four extensions,
    // which gives 21,845 words with the empty one.
    for (size_t start = 0; start < words.size(); ++start) {
        if (words[start].size() == 7) continue;
        for (char c : std::string("abcd"))
            words.push_back(words[start] + c);
    }
    for (const std::string& word : words) {
        int length = int(word.size());
        std::vector<int> values = liangValues(word, patterns);
        for (int limit = 0; limit <= length + 1; ++limit) {
            int expected = 0;
            // English needs two letters on the left and three on the right, so below five letters
            // the answer is 0 even when the limit covers the whole word. From five letters on, a
            // limit at or past the end answers the length.
            if (length < 5 || limit < 2)
                expected = 0;
            else if (limit >= length)
                expected = length;
            else
                for (int p = limit; p >= 2; --p)
                    if (values[size_t(p) + 1] % 2 && length - p >= 3 && p != length - 1) {
                        expected = p;
                        break;
                    }
            ASSERT_EQ(h.find(word, limit), expected) << word << " limit " << limit;
        }
    }
}

// One row of the table below. The name becomes part of the test's name, so it has to be unique and
// made of letters and digits. The language selects the minima for the row.
struct EdgeCase {
    const char* name;
    const char* patterns;
    int language;
    std::string word;
    int limit;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const EdgeCase& c, std::ostream* out) {
    *out << c.name;
}

class HyphenationEdges : public Hyphenation, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(HyphenationEdges, Answers) {
    const EdgeCase& c = GetParam();
    Hyphenator h(lib);
    ASSERT_EQ(h.init(makePatterns(folder, "hyp.dat", c.patterns), c.language), 0);
    EXPECT_EQ(h.find(c.word, c.limit), c.expected);
}

// Both words have an odd value after 100 letters under "a1a", so the length alone decides between
// an answer of 100 and 0.
const std::string kLong127 = std::string(125, 'a') + "bc";
const std::string kLong128 = std::string(126, 'a') + "bc";

// With "a1a", every gap between two neighbouring letters a is odd, so the minima decide: "aaaaaa"
// with limit 5 gives 3 in English, which keeps three on the right. In "aa7aaa" the right minimum
// of 2 turns limit 5 into 4. The pattern "-1" puts the odd value after three characters of
// "ab-cdef", yet the expected answer is 2, before the hyphen.
INSTANTIATE_TEST_SUITE_P(
    Table, HyphenationEdges,
    ::testing::Values(
        EdgeCase{"Length127IsProcessed", "a1a\n", kCzech, kLong127, 100, 100},
        EdgeCase{"Length128GivesNoBreak", "a1a\n", kCzech, kLong128, 100, 0},
        EdgeCase{"ShortestWordBreaksOnlyAtTheLeftMinimum", "a1a\n", kCzech, "aaaa", 3, 2},
        EdgeCase{"ShorterThanBothMinima", "a1a\n", kCzech, "aaa", 2, 0},
        EdgeCase{"LimitEqualToTheLengthFits", "a1a\n", kCzech, "aaaaaa", 6, 6},
        EdgeCase{"LimitBelowTheLeftMinimum", "a1a\n", kCzech, "aaaaaa", 1, 0},
        EdgeCase{"EnglishKeepsThreeOnTheRight", "a1a\n", kEnglish, "aaaaaa", 5, 3},
        EdgeCase{"BreakAfterAHyphenMovesLeft", "-1\n", kCzech, "ab-cdef", 5, 2},
        EdgeCase{"DigitsArePartOfTheWordForTheCharacterTypes", "a1a\n", kCzech, "aa7aaa", 5, 4},
        EdgeCase{"AWordWithoutOddValuesKeepsWhole", "a2a\n", kCzech, "aaaaaa", 4, 0}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST_F(Hyphenation, SecondInitForTheSameLanguageKeepsTheFirstPatterns) {
    Hyphenator h(lib);
    ASSERT_EQ(h.init(makePatterns(folder, "one.dat", "a1b\n"), kCzech), 0);
    std::string other = makePatterns(folder, "two.dat", "c1d\n");
    // Success here does not mean that the file was read. The next two checks tell the sets apart:
    // "a1b" still breaks "aabb" after two letters, and "c1d" has no effect on "ccdd".
    EXPECT_EQ(h.init(other, kCzech), 0);
    EXPECT_EQ(h.find("aabb", 3), 2);
    EXPECT_EQ(h.find("ccdd", 3), 0);
    // Another language loads the new file.
    EXPECT_EQ(h.init(other, kEnglish), 0);
    // Three letters on each side meet the English minima, so the break between c and d can show
    // that the second file is now in use.
    EXPECT_EQ(h.find("cccddd", 4), 3);
}

TEST_F(Hyphenation, ClosedContextAndMissingFileGiveNoBreak) {
    Hyphenator h(lib);
    EXPECT_EQ(h.find("aaaaaa", 4), 0);
    EXPECT_EQ(h.init(folder.file("missing.dat"), kCzech), -1);
    // A failed init leaves the context answering 0, just as it did before any init.
    EXPECT_EQ(h.find("aaaaaa", 4), 0);
    // The file is good this time, so the refusal comes from the language number.
    EXPECT_EQ(h.init(makePatterns(folder, "hyp.dat", "a1a\n"), 9), -1);
}

TEST_F(Hyphenation, ConverterRefusesWhatTheFormatCannotHold) {
    std::string error;
    std::vector<uint8_t> bytes;
    compiler::PatternFileInfo info;
    // Three values per pattern in hundreds of combinations: far more than 255 operations.
    compiler::PatternSet set;
    // 600 is below 26 × 26 and below 9 × 9 × 9, so neither the letters nor the rows of values
    // repeat. Each pattern has three codes and four values, one more than its codes, as in
    // liangValues.
    for (int i = 0; i < 600; ++i)
        set.patterns.push_back(
            {{uint8_t(1 + i % 26), uint8_t(1 + i / 26 % 26), uint8_t(1 + i / 676)},
             {uint8_t(1 + i % 9), uint8_t(1 + i / 9 % 9), 0, uint8_t(1 + i / 81 % 9)}});
    EXPECT_FALSE(compiler::buildPatternFile(set, "us", bytes, info, error));
    EXPECT_NE(error.find("more than the format's 255"), std::string::npos) << error;
    // Thousands of ten-letter patterns: beyond 32,767 trie entries.
    set = {};
    // The fixed seed makes the sequence the same on every run and platform, so the size of the
    // trie does not vary.
    std::mt19937 random(7);
    std::set<std::vector<uint8_t>> seen;
    // Random ten-letter patterns share few prefixes beyond the third letter. The last seven
    // letters alone need about 4,500 × 7 = 31,500 nodes, and the first three levels add over
    // 4,000, which passes the limit.
    while (seen.size() < 4500) {
        std::vector<uint8_t> codes;
        for (int k = 0; k < 10; ++k)
            codes.push_back(uint8_t(1 + random() % 26));
        std::vector<uint8_t> values(11, 0);
        // Every pattern has the same values, so the trie limit is reached and not the operation
        // limit checked above.
        values[0] = 1;
        if (seen.insert(codes).second) set.patterns.push_back({codes, values});
    }
    EXPECT_FALSE(compiler::buildPatternFile(set, "us", bytes, info, error));
    EXPECT_NE(error.find("32767"), std::string::npos) << error;

    // Characters the table lacks, and non-standard patterns, are dropped and counted.
    ASSERT_TRUE(compiler::parsePatterns("UTF-8\na1b\n\xD0\xB6"
                                        "1a\nf1f/f=f,1,2\nc1\xC3\xA9\n",
                                        "cz", set, error));
    // "a1b" and the pattern with é stay; the Cyrillic letter and the replacement pattern go. The
    // set held 4,500 patterns before the call, so the count also shows that parsing starts afresh.
    // The literal is split after \xB6 because a hex escape would otherwise take in the "1a" that
    // follows.
    EXPECT_EQ(set.patterns.size(), 2u);
    EXPECT_EQ(set.dropped, 2);
    EXPECT_FALSE(compiler::parsePatterns("NOSUCH-CHARSET\na1b\n", "cz", set, error));
}

// Damaged files: init refuses them or, where the header is sound, matching stays inside
// the tables and ends.
TEST_F(Hyphenation, DamagedFilesNeverReadOutsideTheTables) {
    std::string good = makePatterns(folder, "good.dat", kSynthetic);
    std::vector<uint8_t> bytes = readBytes(good);
    // The counts are signed 16-bit fields, so they are cast before widening; the negative count
    // written below relies on the same reading.
    int entries = int16_t(readU16(bytes.data() + kHyphTrieCountOffset));
    int operations = int16_t(readU16(bytes.data() + kHyphOperationCountOffset));

    // Takes its bytes by value and uses a new Hyphenator each time, so no case depends on an
    // earlier one.
    auto refused = [&](std::vector<uint8_t> damaged, const char* what) {
        std::string path = folder.file("bad.dat");
        writeBytes(path, damaged);
        Hyphenator h(lib);
        EXPECT_EQ(h.init(path, kCzech), -1) << what;
    };
    refused(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), "truncated");
    {
        std::vector<uint8_t> d = bytes;
        // Entries take four bytes, so this claims 400 bytes more than the table has.
        writeU16(d.data() + kHyphTrieCountOffset, uint16_t(entries + 100));
        refused(d, "trie count beyond the file");
        writeU16(d.data() + kHyphTrieCountOffset, uint16_t(-5));
        refused(d, "negative trie count");
    }
    {
        std::vector<uint8_t> d = bytes;
        writeU16(d.data() + kHyphOperationCountOffset, 300);
        refused(d, "operation count beyond the format");
    }

    // Links, codes and operations scrambled: every word still gets an answer.
    std::mt19937 random(29);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> d = bytes;
        // Four bytes per trie entry and three per operation give the end of the scrambled range.
        // The header before it stays intact, so init still accepts the file and the damage reaches
        // the matching.
        size_t body = kHeaderSize + size_t(entries) * 4 + size_t(operations) * 3;
        for (size_t i = kHeaderSize; i < body; ++i)
            if (random() % 3 == 0) d[i] = uint8_t(random());
        // Some chains point at themselves.
        if (operations > 0) d[kHeaderSize + size_t(entries) * 4 + 2] = 1;
        std::string path = folder.file("scrambled.dat");
        writeBytes(path, d);
        Hyphenator h(lib);
        // Init must succeed here, or find would answer 0 without walking the damaged tables. The
        // answers themselves are arbitrary; they only have to arrive and stay within 34.
        ASSERT_EQ(h.init(path, kCzech), 0);
        for (const char* word :
             {"abcabcabcd", "ddddd", "cabbage", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})
            EXPECT_LE(h.find(word, 8), 34);
    }
}

#ifdef HAVE_LIBHYPHEN

// The breaks libhyphen allows after p characters, p within the minima.
std::vector<int> libhyphenBreaks(HyphenDict* dict, const std::string& utf8, int characters,
                                 int left, int right) {
    // libhyphen requires a buffer five bytes longer than the word.
    std::vector<char> hyphens(utf8.size() + 5, 0);
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    hnj_hyphen_hyphenate2(dict, utf8.c_str(), int(utf8.size()), hyphens.data(), nullptr, &rep, &pos,
                          &cut);
    // libhyphen allocates these arrays only for replacement hyphenation and leaves them to the
    // caller, with one rep entry for each byte of the word.
    if (rep) {
        for (size_t i = 0; i < utf8.size(); ++i)
            free(rep[i]);
        free(rep);
        free(pos);
        free(cut);
    }
    std::vector<int> breaks;
    // hyphens[p - 1] belongs to the break after character p, and an odd value allows it. The
    // results come out in ascending order, which compareWords relies on.
    for (int p = left; p + right <= characters; ++p)
        if (hyphens[size_t(p - 1)] & 1) breaks.push_back(p);
    return breaks;
}

// A lower-case word in a character set (libhyphen reads words in its list's own set);
// false when a character has no place there.
bool inCharset(const QString& text, const char* charset, std::string& out) {
    QByteArray utf8 = text.toUtf8();
    if (std::string(charset) == "UTF-8") {
        out = utf8.toStdString();
        return true;
    }
    // Converters are kept for the whole run, since this is called for every word. A new map entry
    // is null and gets opened once; a failed open stays stored as -1, so later calls for that set
    // return false at once.
    static std::map<std::string, iconv_t> converters;
    iconv_t& converter = converters[charset];
    if (!converter) converter = iconv_open(charset, "UTF-8");
    if (converter == iconv_t(-1)) return false;
    // Puts the shared converter back in its initial state, so that a word which failed halfway
    // cannot affect this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    out.assign(size_t(utf8.size()) * 4 + 4, '\0');
    char* in = utf8.data();
    size_t inLeft = size_t(utf8.size()), outLeft = out.size();
    char* to = out.data();
    bool ok = iconv(converter, &in, &inLeft, &to, &outLeft) != size_t(-1);
    // Cuts the buffer to the bytes written. After a failure it holds only the converted beginning,
    // so the caller must check the result first.
    out.resize(out.size() - outLeft);
    return ok;
}

// Every limit of every word against libhyphen's points; answers the words compared.
int compareWords(Hyphenator& h, HyphenDict* dict, const std::vector<std::string>& words, int right,
                 std::vector<std::string>& differences) {
    int compared = 0;
    for (const std::string& word : words) {
        QString text = QString::fromUtf8(word).toLower();
        int length = int(text.size());
        // libhyphen never breaks beside an apostrophe, which the engine codes as a
        // letter, and reads a full stop as the word's end, which the engine codes as a
        // character of the word: such words are left out of the comparison.
        if (length > 127 || text.contains(u'-') || text.contains(u'\'') || text.contains(u'.'))
            continue;
        // The engine's words are in the Latin table's code page.
        std::u16string wide(reinterpret_cast<const char16_t*>(text.utf16()), size_t(length));
        // Code page 1250 has one byte per character, so byte positions in the engine's word equal
        // character positions in libhyphen's. A word with a character outside the page is skipped,
        // since a substitute would change the match.
        std::string bytes(size_t(length), '\0');
        BOOL lost = FALSE;
        if (length == 0 ||
            WideCharToMultiByte(1250, 0, wide.data(), length, bytes.data(), length, nullptr,
                                &lost) != length ||
            lost)
            continue;
        std::string theirs;
        // In a single-byte list the converted word must have as many bytes as characters, or the
        // two sets of positions would not line up.
        if (!inCharset(text, dict->cset, theirs) || (!dict->utf8 && int(theirs.size()) != length))
            continue;
        ++compared;
        std::vector<int> breaks = libhyphenBreaks(dict, theirs, length, 2, right);
        // Stops below the length, because a limit that covers the word answers the length and says
        // nothing about breaks.
        for (int limit = 2; limit < length; ++limit) {
            int expected = 0;
            // The last break within the limit wins. With breaks after 2 and 5, limit 4 expects 2
            // and limit 5 expects 5; with none in reach it stays 0.
            for (int p : breaks)
                if (p <= limit) expected = p;
            int got = h.find(bytes, limit);
            if (got != expected) {
                differences.push_back(word + " limit " + std::to_string(limit) + ": engine " +
                                      std::to_string(got) + ", libhyphen " +
                                      std::to_string(expected));
                // One difference per word is enough, so the list's size is the number of differing
                // words.
                break;
            }
        }
    }
    return compared;
}

// Takes one line in every given number, starting with the first. A missing file gives an empty
// list, which the callers notice by their minimum count of compared words.
std::vector<std::string> readWords(const char* path, size_t every) {
    std::vector<std::string> words;
    std::ifstream in(path);
    size_t n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        if (n % every) continue;
        // Cuts off the affix flags that follow a slash in a Hunspell dictionary, and fields after
        // a tab or space.
        line = line.substr(0, line.find_first_of("/\t "));
        // The first line of a Hunspell dictionary is its word count and is always sampled, so
        // entries that begin with a digit are dropped.
        if (!line.empty() && !std::isdigit(uint8_t(line[0]))) words.push_back(line);
    }
    return words;
}

TEST_F(Hyphenation, AgreesWithLibhyphenOnTheSyntheticSet) {
    std::string source = folder.file("synthetic.dic");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // libhyphen opens it.
    std::ofstream(source) << kSynthetic;
    HyphenDict* dict = hnj_hyphen_load(source.c_str());
    ASSERT_NE(dict, nullptr);
    Hyphenator h(lib);
    ASSERT_EQ(h.init(makePatterns(folder, "hyp.dat", kSynthetic), kEnglish), 0);
    std::vector<std::string> words = {""};
    for (size_t start = 0; start < words.size(); ++start) {
        if (words[start].size() == 7) continue;
        for (char c : std::string("abcd"))
            words.push_back(words[start] + c);
    }
    std::vector<std::string> differences;
    // All 21,844 non-empty words should be compared; the minimum keeps the test from passing when
    // most are skipped. The 3 is the English right minimum and must match kEnglish.
    EXPECT_GT(compareWords(h, dict, words, 3, differences), 20000);
    hnj_hyphen_free(dict);
    // The message is built only on failure, when there is a first element to show.
    EXPECT_TRUE(differences.empty()) << differences.size() << " differ, first " << differences[0];
}

// libhyphen walks an automaton that knows only its own states' values: a list is meant to
// be preprocessed so that every pattern, and every prefix of one, carries the values of
// all patterns inside it. The Debian Czech and Slovak lists are not, so the oracle gets
// a preprocessed copy (single-byte character sets only).
std::string closedForLibhyphen(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string charset, line;
    std::getline(in, charset);
    std::map<std::string, std::vector<int>> patterns;
    while (std::getline(in, line)) {
        // Comments and upper-case setting lines, such as the minima, are not copied to the result;
        // libhyphenBreaks applies the minima itself.
        if (line.empty() || line[0] == '%' || line[0] == '#' || std::isupper(uint8_t(line[0])))
            continue;
        std::istringstream tokens(line);
        for (std::string token; tokens >> token;) {
            std::string letters;
            std::vector<int> values(1, 0);
            for (char c : token)
                if (c >= '0' && c <= '9')
                    values.back() = c - '0';
                else {
                    letters.push_back(c);
                    values.push_back(0);
                }
            patterns[letters] = values;
        }
    }
    // The set merges prefixes shared by several patterns, so each state is written once.
    std::set<std::string> states;
    for (const auto& [letters, values] : patterns)
        for (size_t k = 1; k <= letters.size(); ++k)
            states.insert(letters.substr(0, k));
    std::string out = charset + "\n";
    for (const std::string& state : states) {
        std::vector<int> values(state.size() + 1, 0);
        for (size_t from = 0; from < state.size(); ++from)
            for (size_t to = from + 1; to <= state.size(); ++to) {
                auto it = patterns.find(state.substr(from, to - from));
                if (it == patterns.end()) continue;
                for (size_t k = 0; k < it->second.size(); ++k)
                    values[from + k] = std::max(values[from + k], it->second[k]);
            }
        for (size_t k = 0; k < state.size(); ++k) {
            // Zeros are left out, as in the source lists. A value is always one digit, because it
            // was read from one and merging only takes the larger.
            if (values[k]) out += char('0' + values[k]);
            out += state[k];
        }
        if (values.back()) out += char('0' + values.back());
        out += "\n";
    }
    return out;
}

// The Debian lists the build converted, over the U.S. word list and the words of the
// language's Hunspell dictionary.
struct DebianCase {
    const char* name;
    const char* patterns;
    const char* converted;
    int language;
    const char* hunspellWords;
};

void PrintTo(const DebianCase& c, std::ostream* out) {
    *out << c.name;
}

class HyphenationDebian : public Hyphenation, public ::testing::WithParamInterface<DebianCase> {};

TEST_P(HyphenationDebian, AgreesWithLibhyphen) {
    const DebianCase& c = GetParam();
    std::string converted = std::string(LEXMORA_DICTS) + "/" + c.converted;
    // Both the source list and the file converted from it are needed; without either one the case
    // is skipped and does not fail.
    if (!std::ifstream(c.patterns) || !std::ifstream(converted))
        GTEST_SKIP() << c.patterns << " is not installed";
    Hyphenator h(lib);
    ASSERT_EQ(h.init(converted, c.language), 0);
    std::string closed = folder.file("closed.dic");
    // Only libhyphen gets the closed list. The engine reads the file converted beforehand, so the
    // two sides meet only in their answers.
    std::ofstream(closed, std::ios::binary) << closedForLibhyphen(c.patterns);
    HyphenDict* dict = hnj_hyphen_load(closed.c_str());
    ASSERT_NE(dict, nullptr);
    std::vector<std::string> words = readWords("/usr/share/dict/words", 2);
    std::vector<std::string> more = readWords(c.hunspellWords, 8);
    words.insert(words.end(), more.begin(), more.end());
    std::vector<std::string> differences;
    // Guards against a pass with missing word lists or with nearly every word skipped. The right
    // minimum of 2 applies to both languages in the table.
    EXPECT_GT(compareWords(h, dict, words, 2, differences), 50000);
    hnj_hyphen_free(dict);
    // Shows at most twenty differences, so a broad mismatch does not flood the log; the check
    // after it gives the total.
    for (size_t i = 0; i < differences.size() && i < 20; ++i)
        ADD_FAILURE() << differences[i];
    EXPECT_TRUE(differences.empty()) << differences.size() << " words differ";
}

INSTANTIATE_TEST_SUITE_P(
    Lists, HyphenationDebian,
    ::testing::Values(DebianCase{"Czech", "/usr/share/hyphen/hyph_cs_CZ.dic", "hyp___cz.dat",
                                 kCzech, "/usr/share/hunspell/cs_CZ.dic"},
                      DebianCase{"Slovak", "/usr/share/hyphen/hyph_sk_SK.dic", "hyp___sl.dat", 1,
                                 "/usr/share/hunspell/sk_SK.dic"}),
    [](const ::testing::TestParamInfo<DebianCase>& info) { return std::string(info.param.name); });

// The U.S. and German lists need more operations than the format holds: the converter
// refuses them with the reason.
TEST_F(Hyphenation, ConverterRefusesTheListsBeyondTheFormat) {
    for (auto [list, language] : {std::pair{"/usr/share/hyphen/hyph_en_US.dic", "us"},
                                  std::pair{"/usr/share/hyphen/hyph_de_DE.dic", "gr"}}) {
        std::ifstream in(list, std::ios::binary);
        // A list that is not installed is passed over, so the test can succeed without having
        // checked it.
        if (!in) continue;
        std::stringstream text;
        text << in.rdbuf();
        compiler::PatternFileInfo info;
        int dropped = 0;
        std::string error;
        EXPECT_FALSE(compiler::compilePatterns(text.str(), language, folder.file("x.dat"), info,
                                               dropped, error));
        EXPECT_NE(error.find("more than the format's 255"), std::string::npos) << error;
    }
}

#endif

} // namespace
} // namespace lexmora::testing
