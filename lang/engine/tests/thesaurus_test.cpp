// The thesaurus through the entries bound by ordinal, over files made by the thesaurus
// compiler and the mini dictionary; damaged files.
#include "lang/engine/tests/fixtures.h"
#include "lang/engine/tests/library.h"
#include "lang/engine/thesaurus.h"
#include "lang/engine/tools/thesaurus_compiler.h"

#include <random>

namespace lexmora::testing {
namespace {

using Strings = std::vector<std::string>;
using compiler::ThesMeaning;
using compiler::ThesSource;
using compiler::ThesSourceEntry;

// Builds thesaurus files with the compiler, opens them beside the mini dictionary and checks what
// lookups return. The same sample exists as structures and as source text, and one test requires
// both to compile to identical bytes, so they must be changed together. The fixture prepares a
// context and leaves the opening to the tests, since some need it to fail. Most tests go through
// the bound entries; the collation test searches the file object directly, and the last one feeds
// in altered bytes.
ThesSource SampleSource() {
    ThesSource source;
    source.digraphs = {{"ch", 'h'}};
    auto entry = [](std::string text) {
        ThesSourceEntry e;
        e.text = std::move(text);
        return e;
    };
    // Words used as synonyms or related words need entries of their own, or the build fails, so
    // the bare ones are created first and some receive meanings below.
    for (const char* word : {"pani", "dama", "chot", "manzelka", "muz", "hrad", "zamek", "tvrz",
                             "hrad stary", "mily", "laskavy", "kosta", "chata", "bouda"})
        source.entries.push_back(entry(word));
    // zena: two meanings, "dama" under both, a related word in the second group.
    ThesSourceEntry zena = entry("zena");
    zena.meanings = {ThesMeaning{{"pani", "dama"}, {"muz"}, 0},
                     ThesMeaning{{"manzelka", "dama", "chot"}, {}, 0}};
    source.entries.push_back(zena);
    for (auto& e : source.entries) {
        if (e.text == "hrad") e.meanings = {ThesMeaning{{"zamek", "tvrz"}, {}, 0}};
        if (e.text == "hrad stary") e.meanings = {ThesMeaning{{"tvrz"}, {}, 0}};
        if (e.text == "mily") e.meanings = {ThesMeaning{{"laskavy"}, {}, 0}};
        if (e.text == "chata") e.meanings = {ThesMeaning{{"bouda"}, {}, 0}};
        if (e.text == "kosta") {
            e.capitalised = true;
            e.style = 3;
            e.meanings = {ThesMeaning{{"bouda"}, {}, 0}};
        }
    }
    // tichy refers to mily for its meanings.
    ThesSourceEntry tichy = entry("tichy");
    tichy.refersTo = "mily";
    source.entries.push_back(tichy);
    // kos: a long header with the continuation bit, eight related words, then another.
    ThesSourceEntry kos = entry("kos");
    kos.meanings = {
        ThesMeaning{
            {"muz"}, {"pani", "dama", "chot", "manzelka", "hrad", "zamek", "tvrz", "bouda"}, 2},
        ThesMeaning{{"chata"}, {}, 0}};
    source.entries.push_back(kos);
    return source;
}

std::string BuildThesaurus(const TempFolder& folder, const ThesSource& source,
                           const std::string& name = "ths___cz.dat") {
    // The function returns a value, so it can use only the non-fatal EXPECT macros; after a failed
    // build it still writes the bytes it has.
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(compiler::buildThesaurus(source, bytes, error)) << error;
    std::string path = folder.file(name);
    writeBytes(path, bytes);
    return path;
}

// The same data as a source text for the compiler tool.
const char* kSampleSourceText = R"(
# collation and groups
language cz
group 4
digraph ch h
meaning zena ; pani, dama ; muz
meaning zena ; manzelka, dama, chot
meaning hrad ; zamek, tvrz
meaning hrad stary ; tvrz
meaning mily ; laskavy
meaning chata ; bouda
entry kosta ; style 3 ; cap
meaning kosta ; bouda
refer tichy ; mily
meaning kos ; muz ; pani, dama, chot, manzelka, hrad, zamek, tvrz, bouda ; 2
meaning kos ; chata
)";

// A context is prepared before each test and finished after it. Finishing must also work on a
// context that was never opened or is already finished, because some tests call thes_done
// themselves.
class Thesaurus : public ::testing::Test {
protected:
    void SetUp() override {
        dictionary = compile(folder, "spl___cz.dat", kMiniCzech);
        path = BuildThesaurus(folder, SampleSource());
        block.resize(size_t(lib.thes_sizeof()));
        lib.thes_prepare(ctx());
    }
    void TearDown() override { lib.thes_done(ctx()); }
    void* ctx() { return block.data(); }
    int Init(const std::string& file) {
        return lib.thes_init(ctx(), file.c_str(), dictionary.c_str(), 0, 0);
    }
    // lists[0] holds the headword and synonyms, lists[1] the related words. The outer array must
    // exist even for an unknown word, since it is read whatever the result.
    int Info(const char* word, Strings* first = nullptr, Strings* second = nullptr) {
        char*** lists = nullptr;
        int found = lib.thes_info(ctx(), word, &lists);
        EXPECT_NE(lists, nullptr);
        if (first) *first = Speller::strings(lists[0]);
        if (second) *second = Speller::strings(lists[1]);
        return found;
    }

    Library lib;
    TempFolder folder;
    std::string dictionary, path;
    std::vector<unsigned char> block;
};

TEST_F(Thesaurus, MeaningsWithTheirMarkers) {
    ASSERT_EQ(Init(path), 0);
    Strings first, second;
    ASSERT_EQ(Info("zeny", &first, &second), 1);
    // Before the tab, "#" marks the headword, a letter the first word of a meaning and a space the
    // words that follow it. "dama" belongs to both meanings but is listed once, under A.
    EXPECT_EQ(first, (Strings{"#\tzena", "A\tpani", " \tdama", "B\tmanzelka", " \tchot"}));
    // A related word carries the letter of its meaning, here the first.
    EXPECT_EQ(second, (Strings{"A\tmuz"}));
    EXPECT_STREQ(lib.thes_get_asked(ctx()), "zena");
    // The arguments are the list and the position in it. The first list has five items, 0 to 4, so
    // 5 gives 0, as does list 2, which does not exist.
    EXPECT_GT(lib.thes_get_num(ctx(), 0, 1), 0);
    EXPECT_EQ(lib.thes_get_num(ctx(), 0, 5), 0); // beyond the list
    EXPECT_EQ(lib.thes_get_num(ctx(), 2, 0), 0);
}

TEST_F(Thesaurus, LookupsAreExact) {
    ASSERT_EQ(Init(path), 0);
    Strings first;
    // A synonym that is not an entry of its own, a word the dictionary does not know.
    EXPECT_EQ(Info("xyzzy", &first), 0);
    // A miss also clears what the other entries report: no number and an empty asked word.
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(lib.thes_get_num(ctx(), 0, 0), 0);
    EXPECT_STREQ(lib.thes_get_asked(ctx()), "");
}

TEST_F(Thesaurus, ReferringEntriesAndStyles) {
    ASSERT_EQ(Init(path), 0);
    Strings first, second;
    ASSERT_EQ(Info("hradu", &first), 1);
    EXPECT_EQ(first, (Strings{"#\thrad", "A\tzamek", " \ttvrz"}));
    // kos: eight related words from a long header whose continuation bit is bit 3 of the
    // count, then the next meaning.
    ASSERT_EQ(Info("kos", &first, &second), 1);
    // "chata" is reached only if the eight related words before it are skipped correctly; a
    // miscount would lose the second meaning.
    EXPECT_EQ(first, (Strings{"#\tkos", "A\tmuz", "B\tchata"}));
    EXPECT_EQ(second.size(), 8u);
    EXPECT_EQ(second[0], "A\tpani");
    // tichy takes the meanings of mily; kosta is capitalised with style 3.
    ASSERT_EQ(Info("tichy", &first), 1);
    // The headword stays the word looked up, though the synonyms belong to the entry it refers to.
    EXPECT_EQ(first, (Strings{"#\ttichy", "A\tlaskavy"}));
    ASSERT_EQ(Info("kosty", &first), 1);
    EXPECT_EQ(first, (Strings{"#\tKosta", "A\tbouda"}));
    // The style belongs to the headword at position 0; its synonym at position 1 has none.
    EXPECT_EQ(lib.thes_get_style(ctx(), 0, 0), 3);
    EXPECT_EQ(lib.thes_get_style(ctx(), 0, 1), 0);
}

TEST_F(Thesaurus, EntriesContinueOthersAndCollateDigraphs) {
    ThesaurusFile file;
    ASSERT_EQ(file.open(path.c_str()), 0);
    CharTables tables;
    // Searches take collation codes, not characters, and the space becomes the separator defined
    // by the file. "ch" is passed as two codes, leaving the digraph to the search.
    auto codes = [&](const char* text) {
        std::vector<uint8_t> out;
        for (const char* p = text; *p; ++p)
            out.push_back(*p == ' ' ? file.separator() : tables.code[uint8_t(*p)]);
        return out;
    };
    int continued = file.thes_search(codes("hrad stary"), 0, true);
    ASSERT_GT(continued, 0);
    ThesEntry entry;
    ASSERT_TRUE(file.thes_entry_text(continued, entry));
    EXPECT_EQ(entry.codes, codes("hrad stary"));
    // "ch" sorts after "h": chata and chot come after hrad and before "i".
    int chata = file.thes_search(codes("chata"), 0, true),
        hrad = file.thes_search(codes("hrad"), 0, true);
    ASSERT_GT(chata, 0);
    // Results grow in file order, so they can be compared; by plain letters "chata" would come
    // before "hrad".
    EXPECT_GT(chata, hrad);
    EXPECT_EQ(file.thes_search(codes("dama"), 0, true), 0);  // not a main entry
    EXPECT_GT(file.thes_search(codes("chot"), 0, false), 0); // the nearest main entry before
}

TEST_F(Thesaurus, SourceTextsGiveTheSameFile) {
    ThesSource parsed;
    std::string error;
    ASSERT_TRUE(compiler::parseThesaurusSource(kSampleSourceText, parsed, error)) << error;
    std::vector<uint8_t> fromText, fromStructs;
    ASSERT_TRUE(compiler::buildThesaurus(parsed, fromText, error)) << error;
    ASSERT_TRUE(compiler::buildThesaurus(SampleSource(), fromStructs, error)) << error;
    EXPECT_EQ(fromText, fromStructs);
    for (const char* bad :
         {"frobnicate x", "entry kosta ; colour 3", "refer tichy", "group 0", "meaning ; a"}) {
        EXPECT_FALSE(compiler::parseThesaurusSource(bad, parsed, error)) << bad;
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
    ASSERT_TRUE(compiler::parseThesaurusSource("meaning a ; nowhere", parsed, error));
    parsed.entries.front().text = "renamed"; // the synonym's entry is gone
    EXPECT_FALSE(compiler::buildThesaurus(parsed, fromText, error));
}

TEST_F(Thesaurus, InitKeepsAnOpenLanguageAndRefusesBadFiles) {
    ASSERT_EQ(Init(path), 0);
    EXPECT_EQ(Init(folder.file("missing.dat")), 0); // same language: kept
    lib.thes_done(ctx());
    EXPECT_EQ(Init(folder.file("missing.dat")), -1);
    // The thesaurus itself is good here; the missing main dictionary alone makes the opening fail.
    EXPECT_EQ(lib.thes_init(ctx(), path.c_str(), folder.file("none.dat").c_str(), 0, 0), -1);
    EXPECT_EQ(Info("zeny"), 0);
}

TEST_F(Thesaurus, DamagedFilesNeverHang) {
    std::vector<uint8_t> good = readBytes(path);
    auto refused = [&](std::vector<uint8_t> bytes, const char* what) {
        std::string bad = folder.file("bad.dat");
        writeBytes(bad, bytes);
        // Without this, a context still open in the same language would return 0 and never read
        // the damaged file.
        lib.thes_done(ctx());
        EXPECT_EQ(Init(bad), -1) << what;
    };
    std::vector<uint8_t> d = good;
    d[kThesCollationSizeOffset] = 65;
    refused(d, "collation beyond 64 codes");
    d = good;
    d[kThesDigraphSizeOffset] = 15;
    refused(d, "digraphs beyond 12 bytes");
    d = good;
    writeU16(d.data() + kThesEntryCountOffset, 60000);
    refused(d, "groups beyond the index");
    refused(std::vector<uint8_t>(good.begin(), good.begin() + 200), "truncated");

    // Scrambled data: every lookup ends, whatever it finds.
    size_t data = size_t(readU32(good.data() + kThesTablesOffset)) + 64 * 3 + 3 +
                  readU16(good.data() + kThesGroupIndexSizeOffset);
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(17);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> noisy = good;
        for (int k = 0; k < 12; ++k) {
            size_t at = kHeaderSize + random() % (noisy.size() - kHeaderSize);
            // Odd rounds change only the entry data, so that files are more likely to open and
            // reach the lookups; even rounds change anything after the header.
            if (round % 2) at = data + random() % (noisy.size() - data);
            noisy[at] = uint8_t(random());
        }
        std::string bad = folder.file("noisy.dat");
        writeBytes(bad, noisy);
        lib.thes_done(ctx());
        // Refusing a scrambled file is an accepted outcome too.
        if (Init(bad) != 0) continue;
        for (const char* word : {"zeny", "hradu", "kos", "tichy", "kost"})
            Info(word);
    }
}

} // namespace
} // namespace lexmora::testing
