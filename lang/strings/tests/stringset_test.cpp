/*
 * Compiles string tables into set files and reads them back through StringSet, checking both the
 * bytes on disk and the texts handed out. Most tests pass a table to Compiled, store the returned
 * bytes under a name of their own and open that file. The layout test fixes the format that the
 * alignment and damage tests rely on for their offsets. The last test opens the core's set file,
 * which the build has to produce beforehand.
 */
#include "lang/strings/stringset.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace babelset;

namespace {

std::filesystem::path TempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("babelset-" + std::to_string(::getpid()) + "-" + name);
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = TempFile(name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each call reuses the same two files, so the result is returned as bytes; a test that needs the
// file to stay must write it under another name.
std::string Compiled(const std::string& table) {
    std::string source = WriteFile("source", table);
    std::string target = TempFile("target.hsh").string();
    EXPECT_EQ(CompileTable(source.c_str(), target.c_str()), CompileResult::Ok);
    return ReadFile(target);
}

// Adding a zero high byte after each character is right for ASCII input only. The leading FF FE is
// the little-endian byte order mark.
std::string Utf16Table(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The marker tells a missing entry from an empty text, and keeps a null pointer out of the string
// constructor.
std::u16string Text(const StringSet& set, const char* key) {
    const char16_t* text = set.Text(key);
    return text ? std::u16string(text) : u"<null>";
}

} // namespace

// Buckets decide where records lie in the file, so changing the hash would make existing set files
// unreadable by key. The last case uses bytes above 0x7F, where signed and unsigned char could
// give different results.
TEST(StringSet, KeysHashToTheirBuckets) {
    EXPECT_EQ(KeyBucket("LM_OK", 5), 19u);
    EXPECT_EQ(KeyBucket("H_Connecting", 12), 140u);
    EXPECT_EQ(KeyBucket("LHCS_RetCode", 12), 12u);
    EXPECT_EQ(KeyBucket("\xE9\xE9", 2), 135u);
}

TEST(StringSet, CompilesTheExactFileLayout) {
    std::string file = Compiled("heading\r\n$$LM_OK=OK\r\n");
    std::string expected;
    auto put16 = [&](unsigned v) { expected += char(v & 255), expected += char(v >> 8); };
    auto put32 = [&](unsigned v) { put16(v & 0xFFFF), put16(v >> 16); };
    put16(1856);
    put16(40);
    expected += "string table - Velmaris        ";
    expected += '\0';
    put32(233);
    // One record: key length, 5 key bytes, a zero word, text length in UTF-16 units, 4 text bytes
    // and a zero word, 17 bytes in all.
    const unsigned recordSize = 2 + 5 + 2 + 2 + 4 + 2;
    // There are 234 offsets for 233 buckets, so that each bucket ends where the next begins. LM_OK
    // is in bucket 19: offset 19 is 0 and offset 20 is 17, while the other buckets are empty. The
    // 40-byte header and 234 * 4 bytes of offsets make 976.
    for (unsigned i = 0; i <= 233; ++i)
        put32(i <= 19 ? 0 : recordSize);
    put16(5);
    expected += "LM_OK";
    put16(0);
    put16(2);
    put16('O');
    put16('K');
    put16(0);
    EXPECT_EQ(file.size(), 976u + recordSize);
    EXPECT_EQ(file, expected);
}

TEST(StringSet, ScansEntriesAsTheTableSays) {
    // The cases: a one-character key gives no entry, line breaks inside a text stay but those at
    // its end go, the first of two equal keys wins, and a "$$" without "=" ends the text before it
    // without adding an entry.
    std::string table = "any heading $$\r\n$$A=single character key\r\n"
                        "$$AB=two\r\n$$multi=line one\r\nline two\r\n\r\n"
                        "$$dup=first\n$$dup=second\n$$empty=\n$$last=end $$no equals here";
    std::string path = WriteFile("scan.hsh", Compiled(table));
    StringSet set(path.c_str());
    ASSERT_TRUE(set.Usable());
    EXPECT_EQ(Text(set, "A"), u"<null>");
    EXPECT_EQ(Text(set, "AB"), u"two");
    EXPECT_EQ(Text(set, "multi"), u"line one\r\nline two");
    EXPECT_EQ(Text(set, "dup"), u"first");
    EXPECT_EQ(Text(set, "empty"), u"");
    EXPECT_EQ(Text(set, "last"), u"end ");
    EXPECT_EQ(Text(set, ""), u"<null>");
    EXPECT_EQ(Text(set, "missing"), u"<null>");
    EXPECT_EQ(set.Text(nullptr), nullptr);
}

TEST(StringSet, Utf16AndUtf8TablesCompileAlike) {
    std::string ascii = "$$LM_OK=OK\r\n$$H_Connecting=Connecting...\r\n$$xy=z";
    EXPECT_EQ(Compiled(ascii), Compiled(Utf16Table(ascii)));

    // The emoji takes four bytes in UTF-8 and a surrogate pair in UTF-16, so this covers both
    // conversions beyond the 16-bit range.
    std::string path =
        WriteFile("utf8.hsh",
                  Compiled("$$k\xC3\xA9y=\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD \xF0\x9F\x98\x80"));
    StringSet set(path.c_str());
    EXPECT_EQ(Text(set, "k\xC3\xA9y"), u"Žluťoučký 😀");
    EXPECT_STREQ(set.Text8("k\xC3\xA9y"), "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD \xF0\x9F\x98\x80");
}

TEST(StringSet, TextsAtOddOffsetsAreHandedOutAligned) {
    // A three-byte key puts its text at an odd offset of the file.
    std::string path = WriteFile("odd.hsh", Compiled("$$abc=odd\r\n$$abcd=even"));
    StringSet set(path.c_str());
    const char16_t* odd = set.Text("abc");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(odd) % alignof(char16_t), 0u);
    EXPECT_EQ(std::u16string(odd), u"odd");
    EXPECT_EQ(set.Text("abc"), odd) << "the same copy every time";
    EXPECT_EQ(Text(set, "abcd"), u"even");
}

TEST(StringSet, CompileFailuresAreReported) {
    std::string target = TempFile("never.hsh").string();
    std::filesystem::remove(target);
    EXPECT_EQ(CompileTable(TempFile("no-such-table").c_str(), target.c_str()),
              CompileResult::SourceUnreadable);
    EXPECT_FALSE(std::filesystem::exists(target));
    std::string source = WriteFile("ok-table", "$$key=text");
    EXPECT_EQ(CompileTable(source.c_str(), "/nonexistent-folder/x.hsh"),
              CompileResult::TargetUnwritable);
    // Text lengths are stored in 16 bits, so 70000 characters can't be represented. The target
    // must not appear after such a failure.
    std::string huge = "$$big=" + std::string(70000, 'x');
    std::string hugeSource = WriteFile("huge-table", huge);
    EXPECT_EQ(CompileTable(hugeSource.c_str(), target.c_str()), CompileResult::TooLarge);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(StringSet, DamagedFilesAnswerNoEntry) {
    std::string good = Compiled("$$LM_OK=OK\r\n$$LHCS_RetCode=Return code");
    std::string signature = good;
    signature[10] ^= 1;
    std::string truncatedHeader = good.substr(0, 500);
    std::string truncatedData = good.substr(0, good.size() - 3);
    std::string badOffsets = good;
    // Offset 100 lies past both keys' buckets (12 and 19) and holds the data size, 42 + 17 = 59.
    // Its low byte becomes 255, beyond the data. Both keys must then fail although their own
    // buckets are intact.
    badOffsets[40 + 4 * 100] = char(0xFF);
    std::string random(5000, '\0');
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 gen(7);
    for (auto& c : random)
        c = char(gen());
    // Valid header and offsets in front of random records, so the damage can't be noticed from the
    // header alone.
    std::string randomBody = good.substr(0, 976) + random;

    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {{"signature", signature},
                 {"header", truncatedHeader},
                 {"data", truncatedData},
                 {"offsets", badOffsets},
                 {"random", random},
                 {"randombody", randomBody},
                 {"empty", ""}};
    for (const auto& c : cases) {
        std::string path = WriteFile(std::string("damaged-") + c.name, c.bytes);
        StringSet set(path.c_str());
        EXPECT_EQ(set.Text("LM_OK"), nullptr) << c.name;
        EXPECT_EQ(set.Text8("LHCS_RetCode"), nullptr) << c.name;
    }
    StringSet missing(TempFile("missing.hsh").c_str());
    EXPECT_FALSE(missing.Usable());
    EXPECT_EQ(missing.Text("LM_OK"), nullptr);
}

TEST(StringSet, TheCoreTableIsBuiltWithWellFormedTexts) {
    StringSet set(BUILD_OUTPUT_DIR "/Tarvex.hsh");
    ASSERT_TRUE(set.Usable());
    const char16_t* document = set.Text("errordocument");
    ASSERT_NE(document, nullptr);
    // The text is markup, so it is parsed to the end; the reader also reports atEnd after an
    // error, which ends the loop.
    QXmlStreamReader reader(QString::fromUtf16(document));
    while (!reader.atEnd())
        reader.readNext();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(Text(set, "ErrorCode"), u"Error code: ");
}
