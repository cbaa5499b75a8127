/*
 * Exercises Base64Coder from both sides: bytes to text through Encode and EncodeText, and text to
 * bytes through DecodeText. A coder owns one result at a time, read back through Text with
 * TextLength or Data with DataLength, so the tests convert first and read afterwards. Encoded
 * wraps the encoding half and supplies the input for the longer decoding tests. The later tests
 * reuse one coder for several conversions, because a result must not depend on what the coder held
 * before.
 */
#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Passes the size explicitly, so zero bytes inside the input are encoded too. The returned string
// is a copy, since the text belongs to the local coder.
std::string Encoded(const std::string& bytes) {
    Base64Coder coder;
    coder.Encode(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    return std::string(coder.Text(), coder.TextLength());
}

} // namespace

TEST(Base64, EncodesWithPadding) {
    // Three bytes make four characters. "abcd" is one full group, YWJj, and one byte over, which
    // takes two characters and two padding signs: ZA==.
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}, {"abcd", "YWJjZA=="}};
    for (const auto& c : cases)
        EXPECT_EQ(Encoded(c.bytes), c.text) << c.bytes;

    Base64Coder coder;
    coder.EncodeText("");
    // An empty result is still a readable string, not a null pointer.
    ASSERT_NE(coder.Text(), nullptr);
    EXPECT_STREQ(coder.Text(), "");
}

TEST(Base64, DecodesToTheExactLength) {
    // White space is skipped wherever it stands, and missing padding is accepted: "YWI" gives the
    // same two bytes as "YWI=". The last case needs an explicit length because its bytes begin
    // with a zero.
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {{"YWJj", "abc"},
                 {"YW Jj\r\n", "abc"},
                 {"YQ==", "a"},
                 {"YWI=", "ab"},
                 {"YWI", "ab"},
                 {"", ""},
                 {"AAEC\n/w==", std::string("\x00\x01\x02\xff", 4)}};
    for (const auto& c : cases) {
        Base64Coder coder;
        ASSERT_TRUE(coder.DecodeText(c.text)) << c.text;
        EXPECT_EQ(coder.DataLength(), c.bytes.size()) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(coder.Data()), coder.DataLength()),
                  c.bytes);
        EXPECT_EQ(coder.Data()[coder.DataLength()], 0) << "zero-terminated";
    }
}

TEST(Base64, RejectsForeignBytesAndMisplacedPadding) {
    // A single character left over carries six bits, too few for a byte, so "Y" and "YWJjZ" fail
    // while an unpadded "YWI" does not. Text after padding fails as well, and so does a byte above
    // 127.
    const char* bad[] = {"YW*j", "Y===", "YQ==YWJj", "Y", "YWJjZ", "\xd9WJj", "YQ=a"};
    for (const char* text : bad) {
        Base64Coder coder;
        EXPECT_FALSE(coder.DecodeText(text)) << text;
        EXPECT_EQ(coder.DataLength(), 0u) << text;
    }
    Base64Coder coder;
    EXPECT_FALSE(coder.DecodeText(nullptr));
}

TEST(Base64, RoundTripsEveryByteValue) {
    std::string all;
    // 7 and 256 have no common factor, so 256 steps meet each byte value once. The length of 769
    // leaves one byte after the last full group, so the text also ends in padding.
    for (int i = 0; i < 256 * 3 + 1; ++i)
        all += char(i * 7);
    std::string text = Encoded(all);
    Base64Coder coder;
    ASSERT_TRUE(coder.DecodeText(text.c_str()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(coder.Data()), coder.DataLength()), all);
}

TEST(Base64, BuffersGrowInWholeBlocks) {
    std::string text(3000, 'x');
    Base64Coder coder;
    coder.EncodeText(text.c_str());
    // 3000 bytes make 1000 groups of four characters. The length reports those 4000, while the
    // capacity is the larger size of the buffer.
    EXPECT_EQ(coder.TextCapacity(), 8192u);
    EXPECT_EQ(coder.TextLength(), 4000u);
}

TEST(Base64, ReusedCoderGivesEachResultAlone) {
    // A coder reused for a shorter conversion: nothing of the longer one shows through.
    Base64Coder coder;
    coder.EncodeText("a longer text to begin with");
    coder.EncodeText("ab");
    EXPECT_STREQ(coder.Text(), "YWI=");
    ASSERT_TRUE(coder.DecodeText("YWJjZGVmZ2hpamts"));
    ASSERT_TRUE(coder.DecodeText("YQ=="));
    EXPECT_EQ(coder.DataLength(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(coder.Data()), "a");
    EXPECT_FALSE(coder.DecodeText("YW*j"));
    // A failed decode also clears the old result: the "a" decoded before must not remain readable.
    EXPECT_EQ(coder.Data()[0], 0);
}

TEST(Base64, WhiteSpaceAndPaddingAnywhereInLongTexts) {
    // Long enough for the group-at-a-time path; line breaks every 76 characters, a blank
    // inside a group, and padding after trailing white space.
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += char(i * 13 + 5);
    std::string text = Encoded(bytes);
    std::string wrapped;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i && i % 76 == 0) wrapped += "\r\n";
        // 301 is 4 * 75 + 1, so the blank comes after the first character of a group.
        if (i == 301) wrapped += ' ';
        wrapped += text[i];
    }
    wrapped += "\n";
    Base64Coder coder;
    ASSERT_TRUE(coder.DecodeText(wrapped.c_str()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(coder.Data()), coder.DataLength()), bytes);

    // 400 characters are 100 complete groups, so each tail starts on a group boundary. The coder
    // is reused across the cases, so a valid text also has to decode after a rejected one.
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {{std::string(400, 'A') + "YQ= =\n", true},
                 {std::string(400, 'A') + "YQ==\nA", false},
                 {std::string(400, 'A') + "Y*==", false},
                 {std::string(400, 'A') + "=AAA", false},
                 {std::string(400, 'A') + " \t", true}};
    for (const auto& c : cases)
        EXPECT_EQ(coder.DecodeText(c.text.c_str()), c.valid) << c.text.substr(400);
}
