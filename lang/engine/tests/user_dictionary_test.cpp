/*
 * Checks the trie of user words that is kept in a file as five-byte cells behind a 128-byte
 * header. Most tests pack words, open the file again and then look words up or enumerate them, so
 * the answers come from what was written and not only from memory. UserFile joins the file and the
 * dictionary working on it, which must be opened before use. The remaining tests compare exact
 * bytes, fill the trie to its limit, and make reads and writes fail to see what survives.
 */
#include "lang/engine/user_dictionary.h"
#include "lang/engine/tests/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <random>
#include <set>
#include <sys/resource.h>

namespace lexmora {
namespace {

using testing::TempFolder;

// A user dictionary file with its header, opened as the spelling context opens it.
class UserFile {
public:
    // The new file holds the header alone and not a single cell, so the first pack has to lay out
    // the trie itself.
    explicit UserFile(const TempFolder& folder, const char* name = "user.dic")
        : path(folder.file(name)) {
        std::vector<uint8_t> header(128, 0);
        std::memcpy(header.data(), "Spell: User Dictionary", 22);
        header[64] = 'W';
        header[65] = 'S';
        header[68] = 'C';
        header[69] = 'Z';
        testing::writeBytes(path, header);
    }
    // May be called repeatedly: the dictionary is closed before the file under it is opened anew,
    // so nothing it still holds belongs to the earlier opening.
    bool open(int pages = 0) {
        dictionary.close();
        EXPECT_TRUE(file.openReadWrite(path.c_str()));
        return dictionary.open_user_dictionary(&file, pages);
    }
    // Works on a copy, so the caller's string stays as it was whatever the lookup does with its
    // buffer.
    bool contains(const std::string& word) {
        std::string copy = word;
        return dictionary.user_contains(copy.data(), copy.size());
    }
    // The callback's -1 ends the enumeration. With the default stopAt it never does, because the
    // size is at least 1 after each push.
    std::vector<std::string> words(int stopAt = -1) {
        std::vector<std::string> out;
        dictionary.user_enumerate([&](const char* w) {
            out.push_back(w);
            return int(out.size()) == stopAt ? -1 : 0;
        });
        return out;
    }

    std::string path;
    // The dictionary is given a pointer to this file, so the file is declared first and therefore
    // destroyed last.
    DataFile file;
    UserDictionary dictionary;
};

// The expected bytes of one cell, written out from the file format.
void putCell(std::vector<uint8_t>& bytes, uint32_t index, uint32_t base, bool mark, bool free,
             uint32_t link, bool end = false) {
    // Bits 0 to 17 hold the base, 18 the mark, 19 the free flag and 20 to 31 the low 12 bits of
    // the link; the rest of the link goes to the fifth byte. For 'c' below, with link 68 and a
    // word end, w is 0x04400000 and the bytes are 00 00 40 04 10.
    uint32_t w = base | (mark ? 1u << 18 : 0) | (free ? 1u << 19 : 0) | ((link & 0xFFF) << 20);
    uint8_t* p = &bytes[128 + index * 5];
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
    p[3] = uint8_t(w >> 24);
    p[4] = uint8_t((link >> 12) | (end ? 0x10 : 0));
}

TEST(UserDictionary, PackingAbcWritesTheseBytes) {
    TempFolder folder;
    UserFile user(folder);
    ASSERT_TRUE(user.open(8));
    ASSERT_EQ(user.dictionary.pack({"abc"}), 0);

    // The cells 0 to 448 take 449 * 5 = 2245 bytes, which makes 2373 with the header.
    std::vector<uint8_t> expected(128 + 449 * 5, 0);
    std::memcpy(expected.data(), "Spell: User Dictionary", 22);
    expected[64] = 'W';
    expected[65] = 'S';
    expected[68] = 'C';
    expected[69] = 'Z';
    putCell(expected, 0, 226, true, true, 448); // free-list head: first free 226, S 448
    // A character's code is its byte minus 31, so bytes 32 to 255 give codes 1 to 224 and 'a' (97)
    // gives 66. A child lies at its parent's base plus its code, and its link repeats the code.
    for (uint32_t k = 1; k <= 224; ++k)
        putCell(expected, k, 0, false, false, k);      // the root's children
    putCell(expected, 66, 224, false, false, 66);      // 'a' with its children at 224
    // This cell plays two parts: it is still the root's child for code 157, and its mark shows
    // that 157 is taken as a base. 'c' has code 68 and so lies at 157 + 68 = 225.
    putCell(expected, 157, 0, true, false, 157);       // base of 'b'
    putCell(expected, 224, 0, true, false, 224);       // base of 'a'
    putCell(expected, 225, 0, false, false, 68, true); // 'c', a word ends
    putCell(expected, 291, 157, false, false, 67);     // 'b' at 224 + 67
    // The free cells form a chain in both directions, the next one in the base and the previous
    // one in the link, with 0 at either end. Cell 291 is in use, so 290 and 292 point at each
    // other.
    for (uint32_t i = 226; i <= 448; ++i) {
        if (i == 291) continue;
        uint32_t next = i == 448 ? 0 : (i + 1 == 291 ? 292 : i + 1);
        uint32_t previous = i == 226 ? 0 : (i - 1 == 291 ? 290 : i - 1);
        putCell(expected, i, next, false, true, previous);
    }
    EXPECT_EQ(testing::readBytes(user.path), expected);

    ASSERT_TRUE(user.open());
    EXPECT_TRUE(user.contains("abc"));
    EXPECT_TRUE(user.contains("abc."));
    EXPECT_FALSE(user.contains("ab"));
    EXPECT_FALSE(user.contains("abd"));
    EXPECT_FALSE(user.contains("abcd"));
    EXPECT_TRUE(user.contains(""));
}

TEST(UserDictionary, EnumeratesInByteOrderAndStopsOnRequest) {
    TempFolder folder;
    UserFile user(folder);
    ASSERT_TRUE(user.open());
    EXPECT_TRUE(user.words().empty());
    // A space (32) sorts before 'b' (98), so "a b" precedes "ab". The byte 0xE1 comes last only
    // when bytes are compared as unsigned.
    ASSERT_EQ(user.dictionary.pack({"ab", "b", "a", "\xE1", "a b"}), 0);
    ASSERT_TRUE(user.open());
    EXPECT_EQ(user.words(), (std::vector<std::string>{"a", "a b", "ab", "b", "\xE1"}));
    EXPECT_EQ(user.words(1), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(user.contains("ab"));
    // A complete enumeration keeps the trie: lookups work and a pack adds to it.
    user.words();
    EXPECT_TRUE(user.contains("ab"));
    ASSERT_EQ(user.dictionary.pack({"c"}), 0);
    EXPECT_EQ(user.words(), (std::vector<std::string>{"a", "a b", "ab", "b", "c", "\xE1"}));
}

// A cell records the code that led to it, not its parent. Parents with different bases reach the
// same cell by different codes: cell 291 is code 67 from base 224 but would be code 134 from base
// 157. Comparing the code therefore rejects another parent's child.
TEST(UserDictionary, ABranchOfAnotherCodeIsNotAMatch) {
    TempFolder folder;
    UserFile user(folder);
    ASSERT_TRUE(user.open());
    ASSERT_EQ(user.dictionary.pack({"ax", "by"}), 0);
    EXPECT_FALSE(user.contains("ay"));
    EXPECT_FALSE(user.contains("bx"));
    EXPECT_TRUE(user.contains("by"));
}

// Lengths run from 1 to maxLength, so no word is empty. Bytes are drawn as int because the
// standard distribution is not defined for char.
std::string randomWord(std::mt19937& random, size_t maxLength, int low = 'a', int high = 'z') {
    std::uniform_int_distribution<size_t> length(1, maxLength);
    std::uniform_int_distribution<int> byte(low, high);
    std::string word(length(random), ' ');
    for (char& c : word)
        c = char(byte(random));
    return word;
}

TEST(UserDictionary, TwentyThousandWordsInBatches) {
    TempFolder folder;
    UserFile user(folder);
    std::mt19937 random(28);
    std::set<std::string> all;
    std::vector<std::string> batch;
    // 20000 words make exactly 8 batches of 2500, so none is left over at the end. Short words
    // repeat often, which also makes pack accept words it already has.
    for (int i = 0; i < 20000; ++i) {
        std::string word = randomWord(random, 8, 'a', 'z');
        all.insert(word);
        batch.push_back(word);
        if (batch.size() == 2500) {
            // Each batch opens the file again, so it extends the trie that the previous batch left
            // on disk.
            ASSERT_TRUE(user.open(8));
            ASSERT_EQ(user.dictionary.pack(batch), 0);
            batch.clear();
        }
    }
    ASSERT_TRUE(user.open(8));
    for (const std::string& word : all)
        ASSERT_TRUE(user.contains(word)) << word;
    std::vector<std::string> expected(all.begin(), all.end());
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return uint8_t(x) < uint8_t(y); });
    });
    EXPECT_EQ(user.words(), expected);
}

TEST(UserDictionary, GrowthStopsAtTheCellLimitKeepingEveryWord) {
    TempFolder folder;
    UserFile user(folder);
    ASSERT_TRUE(user.open(32));
    std::mt19937 random(7);
    std::vector<std::string> kept;
    int result = 0;
    // Only a failing pack ends the loop. Long words over nearly the whole byte range share few
    // beginnings, so the cells run out quickly.
    while (result == 0) {
        std::vector<std::string> batch;
        for (int i = 0; i < 500; ++i)
            batch.push_back(randomWord(random, 40, 33, 255));
        result = user.dictionary.pack(batch);
        // A batch that fails may have been stored in part, so only the words of complete batches
        // are required later.
        if (result == 0) kept.insert(kept.end(), batch.begin(), batch.end());
        ASSERT_LE(user.dictionary.lastCell(), UserDictionary::kMaxCells);
    }
    EXPECT_EQ(result, UserDictionary::kPackInsertFailed);
    ASSERT_TRUE(user.open(8));
    for (const std::string& word : kept)
        ASSERT_TRUE(user.contains(word));
}

TEST(UserDictionary, WriteFailureFailsThePackAndKeepsEarlierWords) {
    TempFolder folder;
    UserFile user(folder);
    ASSERT_TRUE(user.open(4));
    ASSERT_EQ(user.dictionary.pack({"alpha", "beta"}), 0);
    std::vector<uint8_t> before = testing::readBytes(user.path);

    // A full disk: the file may not grow beyond its present size.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process; when it is ignored, a write beyond the limit fails with
    // an error that the dictionary can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Only the soft limit is lowered, since an ordinary process could not raise its hard limit
    // again.
    limit.rlim_cur = before.size();
    setrlimit(RLIMIT_FSIZE, &limit);
    ASSERT_TRUE(user.open(4));
    std::mt19937 random(3);
    std::vector<std::string> words;
    // About 3000 letters in all, nearly one new cell each, far more than the present file can
    // hold.
    for (int i = 0; i < 200; ++i)
        words.push_back(randomWord(random, 30));
    int result = user.dictionary.pack(words);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(result, UserDictionary::kPackInsertFailed);
    ASSERT_TRUE(user.open(4));
    EXPECT_TRUE(user.contains("alpha"));
    EXPECT_TRUE(user.contains("beta"));
}

TEST(UserDictionary, ReadErrorsFailWithoutWritingBack) {
    TempFolder folder;
    UserFile user(folder);
    ASSERT_TRUE(user.open(1));
    ASSERT_EQ(user.dictionary.pack({"alpha", "beta", "gamma"}), 0);
    std::vector<uint8_t> before = testing::readBytes(user.path);
    ASSERT_TRUE(user.open(1));
    EXPECT_TRUE(user.contains("gamma"));
    user.file.close(); // every read and write now fails
    // The word is in the file, so a false answer here comes from the failed read.
    EXPECT_FALSE(user.contains("alpha"));
    EXPECT_EQ(user.dictionary.pack({"delta"}), UserDictionary::kPackInsertFailed);
    user.words();
    EXPECT_EQ(testing::readBytes(user.path), before);
}

TEST(UserDictionary, RefusesControlCharacters) {
    TempFolder folder;
    UserFile user(folder);
    ASSERT_TRUE(user.open());
    // pack is not all or nothing: it fails on the word with the tab, whose byte 9 lies below the
    // first code, but "ok" before it stays stored.
    EXPECT_EQ(user.dictionary.pack({"ok", "tab\there"}), UserDictionary::kPackInsertFailed);
    EXPECT_TRUE(user.contains("ok"));
    EXPECT_FALSE(user.contains("tab\there"));
}

TEST(UserDictionary, CellCoding) {
    UserDictionary::Cell used;
    used.base = 0x3FFFF;
    // A used cell's link stays within 16 bits because the fifth byte also carries the word end:
    // here that byte is 0x0A for the link plus 0x10, which gives 0x1A.
    used.link = 0xABCD;
    used.wordEnd = true;
    used.baseMark = true;
    uint8_t bytes[5];
    UserDictionary::encode(used, bytes);
    UserDictionary::Cell back = UserDictionary::decode(bytes);
    EXPECT_EQ(back.base, 0x3FFFFu);
    EXPECT_EQ(back.link, 0xABCDu);
    EXPECT_TRUE(back.wordEnd && back.baseMark && !back.free);
    UserDictionary::Cell free;
    free.free = true;
    // A free cell has no word end, so its link may fill all 18 bits and reach any cell.
    free.link = 0x3FFFF;
    UserDictionary::encode(free, bytes);
    EXPECT_EQ(UserDictionary::decode(bytes).link, 0x3FFFFu);
}

} // namespace
} // namespace lexmora
