// Damaged dictionaries and hostile words: init fails with its code or the word is simply
// not found; nothing crashes, hangs or writes outside the user dictionary.
#include "lang/engine/data_file.h"
#include "lang/engine/tests/fixtures.h"
#include "lang/engine/tests/library.h"
#include "platform/testing/case_name.h"

#include <gtest/gtest.h>

#include <random>

namespace lexmora {
namespace {

using testing::Library;
using testing::Speller;
using testing::TempFolder;

// Every entry that reads the dictionary, on words that reach every part of it.
void workout(Library& lib, Speller& speller) {
    // The first words take the routes through prefixes, compounds, tails, suffixes, alternants,
    // capitals and abbreviations; the last ones are unknown words and bytes that are not letters.
    // Results are ignored: on damaged data the answers may be anything, as long as the calls
    // return.
    static const char* const words[] = {
        "zena", "zenami", "nejmilejsi", "najmilejsi", "nemily", "automat", "kohosi",   "dobryej",
        "ruce", "NATO",   "etc.",       "Praha",      "xyzzy",  "q",       "\x01\x02", "\xFF\xFE"};
    for (const char* word : words) {
        speller.find(word);
        char** list = nullptr;
        lib.spell_allword2(speller.ctx(), word, &list);
        lib.spell_allword(speller.ctx(), "kosta", word, 0, &list);
        char buffer[256];
        // spell_gen_word takes a writable word, so it gets a copy and not the literal. The same
        // buffer then receives the lemma.
        std::snprintf(buffer, sizeof buffer, "%s", word);
        lib.spell_gen_word(speller.ctx(), buffer, "hradem");
        lib.lemm_find(speller.ctx(), buffer, word, sizeof buffer);
    }
    speller.similar("zenx");
}

struct Section {
    const char* name;
    size_t offset;
};

// SetUp compiles a sound dictionary afresh for each test; the tests damage copies of bytes and
// hand them to tryBytes, so the original stays available for comparison.
class DamagedMainDictionary : public ::testing::Test {
protected:
    void SetUp() override {
        std::string path = testing::compile(folder, "source.dat", testing::kMiniCzech);
        bytes = testing::readBytes(path);
        // The tests read the directory at 128 and take the pools to begin at 256, so a shorter
        // file would make those reads run past the vector.
        ASSERT_GT(bytes.size(), 256u);
    }
    // Opens the bytes as a main dictionary and works it; answers the init result.
    int tryBytes(const std::vector<uint8_t>& data) {
        // A different name from source.dat, which keeps the compiled source from being
        // overwritten.
        std::string path = folder.file("spl___cz.dat");
        testing::writeBytes(path, data);
        Speller speller(lib);
        int result = lib.lemm_init(speller.ctx(), path.c_str(), 0, 2);
        // This and the workout run even when lemm_init has failed, so the entries are also tried
        // on a context without a usable main dictionary.
        lib.spell_init(speller.ctx(), folder.file("user.dic").c_str(), 0, 0);
        workout(lib, speller);
        return result;
    }
    // Recomputes the check byte after a change, so that the damage has to be found by some other
    // check.
    void fixCheckByte(std::vector<uint8_t>& data) {
        data[67] = uint8_t(headerCheckByte(data.data()));
    }
    Library lib;
    TempFolder folder;
    std::vector<uint8_t> bytes;
};

TEST_F(DamagedMainDictionary, TruncatedAtEverySectionBoundary) {
    const uint8_t* dir = bytes.data() + 128;
    // The directory holds three 16-bit pool sizes at 2, 4 and 6, and the pools follow each other
    // from 256. Sizes of 10, 20 and 30 would put the end at 316, and the cuts below would fall at
    // 315, 316 and 318.
    size_t pools = 256 + readU16(dir + 2) + readU16(dir + 4) + readU16(dir + 6);
    uint32_t trie = readU32(bytes.data() + 80);
    uint32_t wordList = readU32(bytes.data() + 88);
    std::vector<size_t> cuts = {0,
                                64,
                                66,
                                100,
                                127,
                                128,
                                200,
                                255,
                                256,
                                257,
                                pools - 1,
                                pools,
                                pools + 2,
                                trie - 1,
                                trie,
                                trie + 3,
                                wordList - 1,
                                wordList,
                                bytes.size() - 1};
    // The cuts above sit on and beside the section boundaries; steps of 97 bytes add places inside
    // the sections.
    for (size_t cut = 0; cut < bytes.size(); cut += 97)
        cuts.push_back(cut);
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        // The cuts computed from header fields could lie past the end, and min keeps the iterator
        // within the vector.
        std::vector<uint8_t> data(bytes.begin(), bytes.begin() + long(std::min(cut, bytes.size())));
        EXPECT_EQ(tryBytes(data), -1);
    }
    // The whole file must open, which shows that the failures above come from the cutting and not
    // from the way the file is written.
    EXPECT_EQ(tryBytes(bytes), 0);
}

// The bytes of value replace those at offset and leave the file's length unchanged. Numbers in
// them are little-endian.
struct HeaderDamage {
    const char* name;
    size_t offset;
    std::vector<uint8_t> value;
    bool fixCheck;
};
PRINT_CASE_BY_NAME(HeaderDamage)

class DamagedHeader : public DamagedMainDictionary,
                      public ::testing::WithParamInterface<HeaderDamage> {};

TEST_P(DamagedHeader, InitFails) {
    std::vector<uint8_t> data = bytes;
    std::copy(GetParam().value.begin(), GetParam().value.end(),
              data.begin() + long(GetParam().offset));
    if (GetParam().fixCheck) fixCheckByte(data);
    EXPECT_EQ(tryBytes(data), -1);
}

// The sizes are chosen to overrun: 0x00FFFFFF cells of 3 bytes need 50,331,645 bytes, and with
// 0xFFFFFFFF cells the product no longer fits in 32 bits. The word list length 0x00010000 is
// 65536. Offset 130 is the first pool size, 128 + 2. From offset 74 on, the description and its
// check byte stay as they were, so the fields themselves have to be checked.
INSTANTIATE_TEST_SUITE_P(
    Fields, DamagedHeader,
    ::testing::Values(HeaderDamage{"WrongKind", 64, {'W', 'Y'}, false},
                      HeaderDamage{"WrongCheckByte", 67, {0x55}, false},
                      HeaderDamage{"DescriptionWithoutZero", 0, std::vector<uint8_t>(64, 'd'),
                                   false},
                      HeaderDamage{"NoLetters", 74, {0}, false},
                      HeaderDamage{"MarkersBeyondTheCodes", 74, {63}, false},
                      HeaderDamage{"TrieBeyondTheFile", 80, {0xFF, 0xFF, 0xFF, 0x7F}, false},
                      HeaderDamage{"CellCountBeyondTheFile", 84, {0xFF, 0xFF, 0xFF, 0x00}, false},
                      HeaderDamage{"HugeCellCount", 84, {0xFF, 0xFF, 0xFF, 0xFF}, false},
                      HeaderDamage{"WordListBeyondTheFile", 88, {0xFF, 0xFF, 0x0F, 0x00}, false},
                      HeaderDamage{"WordListTooLong", 92, {0x00, 0x00, 0x01, 0x00}, false},
                      HeaderDamage{"PoolABeyondTheFile", 130, {0xFF, 0xFF}, false},
                      HeaderDamage{"AreaBeyondTheFile", 128 + 0x14, {0xFF, 0xFF}, false},
                      HeaderDamage{"TagsBeyondTheFile", 128 + 0x16, {0xFF, 0xFF}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DamagedMainDictionary, TrieValuesPointingAnywhere) {
    uint32_t trie = readU32(bytes.data() + 80);
    uint32_t cells = readU32(bytes.data() + 84);
    // A fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> data = bytes;
        std::uniform_int_distribution<uint32_t> cell(0, cells - 1);
        std::uniform_int_distribution<int> byte(0, 255);
        // Twenty rounds with 5 changes leave most lookups working and send a few astray; the other
        // twenty draw as many changes as there are cells, though a cell may be drawn twice.
        int changes = round < 20 ? 5 : int(cells);
        for (int i = 0; i < changes; ++i) {
            size_t at = trie + size_t(cell(random)) * 3;
            // A cell takes 3 bytes. The first is left alone and the two after it, which hold the
            // value, are replaced.
            data[at + 1] = uint8_t(byte(random));
            data[at + 2] = uint8_t(byte(random));
        }
        // Opening does not look at the values in the trie, so it still succeeds; the lookups in
        // the workout have to cope with targets that lie anywhere.
        EXPECT_EQ(tryBytes(data), 0);
    }
}

TEST_F(DamagedMainDictionary, RandomTablesAndRandomFiles) {
    uint32_t trie = readU32(bytes.data() + 80);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 30; ++round) {
        std::vector<uint8_t> data = bytes;
        // The pools and tables, sizes kept.
        for (size_t i = 256; i < trie; ++i)
            if (byte(random) < 40) data[i] = uint8_t(byte(random));
        // The result is not checked, since random tables may or may not pass the opening. What
        // counts is that the calls come back.
        tryBytes(data);
        // Everything after a sound header.
        std::vector<uint8_t> noise(bytes.size());
        for (uint8_t& b : noise)
            b = uint8_t(byte(random));
        // The first 128 bytes are restored, so the noise gets past the header checks and the
        // directory at 128 is the first random part to be read.
        std::copy(bytes.begin(), bytes.begin() + 128, noise.begin());
        tryBytes(noise);
    }
}

class DamagedUserDictionary : public ::testing::Test {
protected:
    void SetUp() override {
        dictionary = testing::compile(folder, "spl___cz.dat", testing::kMiniCzech);
        user = folder.file("user.dic");
        Speller speller(lib);
        ASSERT_EQ(lib.lemm_init(speller.ctx(), dictionary.c_str(), 0, 0), 0);
        ASSERT_EQ(lib.spell_init(speller.ctx(), user.c_str(), 0, 0), 0);
        // alpha, alpine and al share their beginnings, so the stored trie has branches as well as
        // separate words.
        for (const char* word : {"alpha", "alpine", "beta", "gamma", "delta", "al"})
            lib.spell_add_usr(speller.ctx(), word, 1);
        ASSERT_EQ(lib.spell_usr_pack(speller.ctx()), 0);
        // Read while the context is still open, so this relies on spell_usr_pack having written
        // its changes to the file.
        sound = testing::readBytes(user);
    }
    // Opens the bytes as the user dictionary and works it.
    void tryBytes(const std::vector<uint8_t>& data) {
        testing::writeBytes(user, data);
        Speller speller(lib);
        ASSERT_EQ(lib.lemm_init(speller.ctx(), dictionary.c_str(), 0, 0), 0);
        int init = lib.spell_init(speller.ctx(), user.c_str(), 0, 4);
        // A damaged file is either accepted or refused with kInitTrieFailed, 18; the rest of the
        // function runs in both cases.
        EXPECT_TRUE(init == 0 || init == 18) << init;
        for (const char* word : {"alpha", "alp", "gamma", "zeta", "alpha.", "\xFF\xFF"})
            speller.find(word);
        lib.spell_usr_unpk(speller.ctx(), [](const char*) { return 0; });
        // New words make the pack that follows write into the damaged trie, where bad links could
        // send it anywhere.
        for (const char* word : {"omega", "alphabet", "a", "\xFF\xFE\xFD"})
            lib.spell_add_usr(speller.ctx(), word, 1);
        int pack = lib.spell_usr_pack(speller.ctx());
        EXPECT_TRUE(pack == 0 || pack == 7 || pack == 5 || pack == -1) << pack;
        lib.spell_usr_unpk(speller.ctx(), [](const char*) { return 0; });
        speller.find("omega");
        // Nothing lands beyond the trie's own cells.
        EXPECT_LE(testing::readBytes(user).size(), 128 + 5 * (size_t(262144) + 225));
    }
    // Writes the low four bytes of a 5-byte cell, lowest first. The fifth byte keeps its old value
    // and has to be set separately where it matters.
    static void putWord(std::vector<uint8_t>& data, uint32_t cell, uint32_t word) {
        for (int i = 0; i < 4; ++i)
            data[128 + cell * 5 + size_t(i)] = uint8_t(word >> (8 * i));
    }
    Library lib;
    TempFolder folder;
    std::string dictionary, user;
    std::vector<uint8_t> sound;
};

TEST_F(DamagedUserDictionary, FreeListCycles) {
    std::vector<uint8_t> data = sound;
    // Cells are numbered from 0, so a file of 1628 bytes would hold 300 cells and the last would
    // be 299.
    uint32_t last = (uint32_t(data.size()) - 128) / 5 - 1;
    // Every free cell points at the first one again.
    for (uint32_t cell = 225; cell <= last; ++cell) {
        // Puts together the 32 bits that putWord takes apart, so the cell can be tested and
        // changed as one number.
        uint32_t w = uint32_t(data[128 + cell * 5]) | uint32_t(data[128 + cell * 5 + 1]) << 8 |
                     uint32_t(data[128 + cell * 5 + 2]) << 16 |
                     uint32_t(data[128 + cell * 5 + 3]) << 24;
        // Bit 19 marks a free cell. Only the low 18 bits, the link, are replaced, so a walk along
        // the list keeps coming back to 225 and must stop by some other rule.
        if (w & (1u << 19)) putWord(data, cell, (w & ~0x3FFFFu) | 225);
    }
    tryBytes(data);
    // The head pointing at itself.
    data = sound;
    // The link in the low 18 bits is 0, the number of this very cell. The top 12 bits keep the low
    // part of the last cell's number, so the head still looks plausible.
    putWord(data, 0, (1u << 19) | (1u << 18) | (last & 0xFFF) << 20);
    tryBytes(data);
}

TEST_F(DamagedUserDictionary, BasesBeyondTheLastCell) {
    std::vector<uint8_t> data = sound;
    // The base 0x3FFFF is 262143, far past the end of this small file. Bits 18 and 19 stay clear,
    // so the cells do not count as free, and the top 12 bits hold the cell's own number.
    for (uint32_t cell = 1; cell <= 224; ++cell)
        putWord(data, cell, 0x3FFFF | (cell & 0xFFF) << 20);
    tryBytes(data);
}

TEST_F(DamagedUserDictionary, LastCellBeyondTheFile) {
    std::vector<uint8_t> data = sound;
    // S is split over the cell: its low 12 bits are the top bits of this word, and the next 6 sit
    // in the fifth byte, set below. 0x3F << 12 | 0xFFF makes 0x3FFFF.
    putWord(data, 0, (1u << 19) | (1u << 18) | (0xFFFu << 20));
    data[128 + 4] = 0x3F; // S = 0x3FFFF
    tryBytes(data);
}

TEST_F(DamagedUserDictionary, RandomBytes) {
    std::mt19937 random(9);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20; ++round) {
        std::vector<uint8_t> data = sound;
        // Starts after the header, which stays sound. In the first ten rounds about 20 bytes in
        // 256 are redrawn, in the last ten all of them.
        for (size_t i = 128; i < data.size(); ++i)
            if (round >= 10 || byte(random) < 20) data[i] = uint8_t(byte(random));
        tryBytes(data);
    }
    // Three bytes after the header are less than one 5-byte cell, so not even cell 0 can be read
    // whole.
    std::vector<uint8_t> truncated(sound.begin(), sound.begin() + 128 + 3);
    tryBytes(truncated);
}

} // namespace
} // namespace lexmora
