/*
 * Checks the translation of words into letter codes and back, and the header that opens a data
 * file. The coding and decoding tables use the same three case bits: what code_word notes about
 * capitals and a final full stop, decode_word uses to rebuild the text. The header tests write a
 * header with writeHeader, damage single bytes or cut the file, and then look at the answer of
 * open_data_file and the error it leaves behind.
 */
#include "lang/engine/coding.h"
#include "lang/engine/data_file.h"
#include "lang/engine/tests/fixtures.h"
#include "platform/testing/case_name.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lexmora {
namespace {

// A zero ends the codes, so the string stops there; no letter can therefore have code 0.
std::string codesOf(const CharTables& t, const char* word, uint16_t* flags) {
    uint8_t out[kCodeBufferSize];
    EXPECT_TRUE(t.code_word(word, out, flags));
    return std::string(reinterpret_cast<char*>(out));
}

struct CodingCase {
    const char* name;
    const char* language;
    const char* word;
    std::vector<int> codes;
    uint16_t flags;
};
PRINT_CASE_BY_NAME(CodingCase)

class Coding : public ::testing::TestWithParam<CodingCase> {};

TEST_P(Coding, CodesAndCaseFlags) {
    CharTables t;
    t.select_language(GetParam().language);
    uint16_t flags = 0;
    std::string codes = codesOf(t, GetParam().word, &flags);
    // The expected codes go no higher than 63, so the step from char to int gives the same number
    // whether char is signed or not.
    std::vector<int> got(codes.begin(), codes.end());
    EXPECT_EQ(got, GetParam().codes);
    EXPECT_EQ(flags, GetParam().flags);
}

// The flags add up: 0x4000 initial capital, 0x1000 all capitals, 0x2000 final full stop, so USA.
// gives 0x7000 and the stop gets no code. The empty word has 0x1000 because no letter speaks
// against capitals. A digit is coded as 50 plus its value, so 2 shares code 52 with the hyphen. An
// unknown byte becomes 63 and coding goes on. In PathSelects the file name starts with spl, not
// fr, so \x82 gives 63 instead of the French 27.
INSTANTIATE_TEST_SUITE_P(
    Words, Coding,
    ::testing::Values(CodingCase{"Capitalised", "cz", "Praha", {16, 18, 1, 8, 1}, 0x4000},
                      CodingCase{"Capitals", "cz", "PRAHA", {16, 18, 1, 8, 1}, 0x5000},
                      CodingCase{"FullStop", "cz", "praha.", {16, 18, 1, 8, 1}, 0x2000},
                      CodingCase{"CapitalsWithStop", "cz", "USA.", {21, 19, 1}, 0x7000},
                      CodingCase{"Empty", "cz", "", {}, 0x1000},
                      CodingCase{"LatinLetters", "cz", "\xE8\xC8\x9E\xFC", {28, 28, 41, 48}, 0},
                      CodingCase{"Punctuation",
                                 "cz",
                                 "a'b c,d-e(f)\xDF",
                                 {1, 49, 2, 50, 3, 51, 4, 52, 5, 54, 6, 55, 56},
                                 0},
                      CodingCase{"Digits", "cz", "a2b9", {1, 52, 2, 59}, 0},
                      CodingCase{"ForeignByte", "cz", "a@b", {1, 63, 2}, 0},
                      CodingCase{"UndefinedByte", "cz", "a\x81", {1, 63}, 0},
                      CodingCase{"FrenchAccents", "fr", "\x82\x87", {27, 37}, 0},
                      CodingCase{"FrenchSharedCapitals", "fr", "AEI\x90", {33, 35, 36, 27}, 0x5000},
                      CodingCase{"UnknownCodeIsCzech", "xx", "\xE1", {27}, 0},
                      CodingCase{"PathSelects", "/data/fr/spl___fr.dat", "\x82", {63}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder cz must not win over the file name, and both kinds of slash separate components. The
// same tables are switched twice, so a new choice has to replace the old one.
TEST(Coding, PathsSelectByTheirLastComponent) {
    CharTables t;
    t.select_language("/data/cz/fr_words.dat");
    EXPECT_STREQ(t.language, "fr");
    t.select_language("C:\\dict\\sk.dat");
    EXPECT_STREQ(t.language, "sk");
    EXPECT_EQ(t.letters, 48);
}

TEST(Coding, WordsOf128CharactersAreRefused) {
    CharTables t;
    uint8_t out[kCodeBufferSize];
    uint16_t flags = 0;
    EXPECT_TRUE(t.code_word(std::string(127, 'a').c_str(), out, &flags));
    // With its closing zero a word of 127 characters takes 128 places, and one more is refused.
    // The call before left codes in out, so the zero checked next shows that a refusal empties the
    // buffer.
    EXPECT_FALSE(t.code_word(std::string(128, 'a').c_str(), out, &flags));
    EXPECT_EQ(out[0], 0);
}

struct DecodeCase {
    const char* name;
    std::vector<uint8_t> codes;
    uint16_t flags;
    const char* text;
};
PRINT_CASE_BY_NAME(DecodeCase)

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

// No language is selected here, so this works with the tables a new CharTables starts with.
TEST_P(Decoding, GivesTheText) {
    CharTables t;
    std::vector<uint8_t> codes = GetParam().codes;
    codes.push_back(0);
    char out[64];
    t.decode_word(codes.data(), GetParam().flags, out, sizeof out);
    EXPECT_STREQ(out, GetParam().text);
}

// Decoding does not undo coding in full: a2 is coded {1, 52} and comes back as a-. Codes 63 and 59
// end the text, so the b after them is lost, and in ForeignEndsTheText the full stop asked for by
// 0x2000 is not added either.
INSTANTIATE_TEST_SUITE_P(
    Codes, Decoding,
    ::testing::Values(DecodeCase{"Capitals", {1, 2, 3, 52, 4, 5, 6}, 0x1000, "ABC-DEF"},
                      DecodeCase{"Initial", {16, 18, 1, 8, 1}, 0x4000, "Praha"},
                      DecodeCase{"FullStop", {5, 20, 3}, 0x2000, "etc."},
                      DecodeCase{"ForeignEndsTheText", {1, 63, 2}, 0x2000, "a"},
                      DecodeCase{"DigitTwoIsAHyphen", {1, 52}, 0, "a-"},
                      DecodeCase{"DigitNineIsNothing", {1, 59, 2}, 0, "a"},
                      DecodeCase{"LatinCapital", {28}, 0x1000, "\xC8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decoding, RefusesABufferTooSmall) {
    CharTables t;
    const uint8_t codes[] = {1, 2, 3, 0};
    // Three letters and the closing zero need 4 bytes. The buffer starts filled so that the check
    // for an empty string proves something.
    char out[3] = "xx";
    EXPECT_EQ(t.decode_word(codes, 0, out, sizeof out), -1);
    EXPECT_STREQ(out, "");
}

TEST(DataFileHeader, BareHeaderBytes) {
    // Left uninitialised on purpose of the comparison below: writeHeader itself has to zero the
    // bytes it does not use. The check byte is the low byte of the sum, 416 - 256 = 160 = 0xA0.
    uint8_t header[kHeaderSize];
    writeHeader(header, "Test", "WS");
    std::vector<uint8_t> expected(128, 0);
    std::memcpy(expected.data(), "Test", 4);
    expected[64] = 'W';
    expected[65] = 'S';
    expected[67] = 0xA0; // 'T' + 'e' + 's' + 't' = 416
    EXPECT_EQ(std::vector<uint8_t>(header, header + 128), expected);
}

struct HeaderCase {
    const char* name;
    // The value -2 stands for overwriting the whole description instead of one byte.
    int offset; // byte to change, -1 none
    uint8_t value;
    size_t size;
    bool opens;
    int error;
};
PRINT_CASE_BY_NAME(HeaderCase)

class DataFileOpening : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(DataFileOpening, ChecksKindAndCheckByte) {
    testing::TempFolder folder;
    std::vector<uint8_t> bytes(200, 7);
    // The check byte is computed for the sound description; the damage comes afterwards, so it no
    // longer matches an edited one.
    writeHeader(bytes.data(), "Mini dictionary", "WS");
    if (GetParam().offset >= 0) bytes[size_t(GetParam().offset)] = GetParam().value;
    if (GetParam().offset == -2) // no zero anywhere in the description
        std::memset(bytes.data(), GetParam().value, kDescriptionSize);
    bytes.resize(GetParam().size);
    std::string path = folder.file("spl___cz.dat");
    testing::writeBytes(path, bytes);
    DataFile file;
    uint8_t header[kHeaderSize];
    EXPECT_EQ(open_data_file(file, path.c_str(), "WS", header), GetParam().opens);
    EXPECT_EQ(file.isOpen(), GetParam().opens);
    // After a successful opening the error is not looked at, so the 0 in those rows is only a
    // filler.
    if (!GetParam().opens) {
        EXPECT_EQ(lastDataFileError(), GetParam().error);
    }
}

// Changing M to m raises the sum of the description by 32, which the stored check byte reveals. A
// file of 127 bytes is one short of a whole header. Byte 66 may hold anything here.
INSTANTIATE_TEST_SUITE_P(
    Files, DataFileOpening,
    ::testing::Values(HeaderCase{"Sound", -1, 0, 200, true, 0},
                      HeaderCase{"EditedDescription", 0, 'm', 200, false, kDataFileBadCheckByte},
                      HeaderCase{"WrongKind", 65, 'Y', 200, false, kDataFileBadHeader},
                      HeaderCase{"ShortHeader", -1, 0, 127, false, kDataFileBadHeader},
                      HeaderCase{"DescriptionWithoutZero", -2, 'x', 200, false,
                                 kDataFileBadCheckByte},
                      HeaderCase{"ReservedByteIgnored", 66, 9, 200, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataFileOpening, MissingFile) {
    DataFile file;
    uint8_t header[kHeaderSize];
    EXPECT_FALSE(open_data_file(file, "/nonexistent/spl___cz.dat", "WS", header));
    EXPECT_EQ(lastDataFileError(), kDataFileCannotOpen);
    // A null path must be answered like a missing file, without a crash.
    EXPECT_FALSE(open_data_file(file, nullptr, "WS", header));
}

} // namespace
} // namespace lexmora
