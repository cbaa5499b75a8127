// Spelling check and suggestion search over synthetic dictionaries: the check on a
// dictionary whose trie is far larger than the page cache against a small one, and the
// suggestion search for 10- and 20-letter words.
#include "lang/engine/lexmora.h"
#include "lang/engine/spell_context.h"
#include "lang/engine/lexicon_search.h"
#include "lang/engine/tools/dictionary_compiler.h"
#include "lang/engine/tools/thesaurus_compiler.h"
#include "lang/engine/tools/translation_compiler.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace lexmora::compiler;

// The large dictionary's stem count. The file's trie cells hold 18-bit values, so a trie
// has at most 262,144 cells, and the compiler gives every node a base of its own: each
// stem then takes its last letter's cell and its entry marker, 2.2 cells a stem here, and
// about 118,000 stems is the most it can lay out. 200,000 stems would need the compiler to
// let stem ends with the same entries share one base (the format allows it).
constexpr size_t kLargeStems = 115000;
// The letters stems are made of: 19 consonants and 6 vowels give 246,924 distinct stems
// of two syllables and a consonant, room for 200,000. No stem has a "q", the letter that
// makes a misspelling.
const std::string kConsonants = "bcdfghjklmnprstvwxz";
const std::string kVowels = "aeiouy";
const char* const kEndings[] = {"", "a", "y", "e", "ou", "em"};

char letter(std::mt19937& random, const std::string& letters) {
    return letters[random() % letters.size()];
}

std::string syllable(std::mt19937& random) {
    return {letter(random, kConsonants), letter(random, kVowels)};
}

// Stems of two syllables and a consonant, and a few long ones for the suggestion search.
Source makeSource(size_t stemCount, unsigned seed) {
    Source source;
    source.thresholds = {10, 20};
    for (int i = 0; i < 6; ++i)
        source.sets[1].push_back({kEndings[i], {uint16_t(0x100 + i)}});
    source.paradigms[11].groups.push_back(Group{"", 0, {1}, {}});
    std::mt19937 random(seed);
    std::set<std::string> stems;
    while (stems.size() < stemCount)
        stems.insert(syllable(random) + syllable(random) + letter(random, kConsonants));
    for (const char* longStem : {"kobaretil", "kobaretilosumavezil"})
        stems.insert(longStem);
    for (const std::string& stem : stems)
        source.stems.push_back({stem, 11});
    return source;
}

struct Dictionary {
    std::string folder;
    std::string path;
    std::vector<std::string> words; // the word mix: correct forms and misspellings
    std::vector<unsigned char> block;

    Dictionary(size_t stemCount) {
        folder = (std::filesystem::temp_directory_path() /
                  ("lexmora-bench-" + std::to_string(stemCount)))
                     .string();
        std::filesystem::create_directories(folder);
        path = folder + "/spl___cz.dat";
        Source source = makeSource(stemCount, 17);
        std::vector<uint8_t> bytes;
        std::string error;
        if (!buildDictionary(source, bytes, error) || !writeFile(path, bytes)) {
            fprintf(stderr, "cannot build the dictionary: %s\n", error.c_str());
            std::exit(1);
        }
        // Four in five words are correct forms, one in five has a wrong letter.
        std::mt19937 random(99);
        for (int i = 0; i < 4000; ++i) {
            const std::string& stem = source.stems[random() % source.stems.size()].stem;
            std::string word = stem + kEndings[random() % 6];
            if (i % 5 == 4) word[random() % word.size()] = 'q';
            words.push_back(word);
        }
        block.resize(size_t(DLL_spell_sizeof()));
        DLL_spell_prepare(block.data());
        if (DLL_lemm_init(block.data(), path.c_str(), 0, 32) != 0 ||
            DLL_spell_init(block.data(), (folder + "/user.dic").c_str(), 0, 8) != 0) {
            fprintf(stderr, "cannot open the dictionary\n");
            std::exit(1);
        }
    }
    ~Dictionary() {
        DLL_spell_done(block.data());
        DLL_lemm_done(block.data());
        std::filesystem::remove_all(folder);
    }
};

Dictionary& dictionary(size_t stems) {
    static std::unique_ptr<Dictionary> small, large;
    auto& slot = stems <= 2000 ? small : large;
    if (!slot) slot = std::make_unique<Dictionary>(stems);
    return *slot;
}

void BM_SpellFind(benchmark::State& state) {
    Dictionary& d = dictionary(size_t(state.range(0)));
    size_t i = 0;
    int found = 0;
    auto* context = lexmora::SpellContext::from(d.block.data());
    uint64_t readsBefore = context->dictionary.pageReads;
    for (auto _ : state) {
        found += DLL_spell_find(d.block.data(), d.words[i].c_str());
        i = (i + 1) % d.words.size();
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["page_reads_per_word"] =
        double(context->dictionary.pageReads - readsBefore) / double(state.iterations());
    state.counters["trie_pages"] = double(context->dictionary.cellCount + 2047) / 2048;
}
BENCHMARK(BM_SpellFind)->Arg(2000)->Arg(kLargeStems);

void BM_Suggest(benchmark::State& state) {
    Dictionary& d = dictionary(kLargeStems);
    // A wrong letter in the middle of a 10- or 20-letter word.
    std::string word = state.range(0) == 10 ? "kobaretila" : "kobaretilosumavezila";
    word[word.size() / 2] = 'q';
    size_t count = 0;
    for (auto _ : state) {
        char** list = nullptr;
        DLL_spell_similar(d.block.data(), word.c_str(), &list);
        for (; list && *list; ++list)
            ++count;
    }
    benchmark::DoNotOptimize(count);
}
BENCHMARK(BM_Suggest)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

} // namespace

// The translation viewer's search on a pair whose Czech dictionary has the given number of
// headwords (the main dictionary's stems, so that inflected forms find them through their
// lemmas): a mix of headwords, inflected forms and words found nowhere.
struct ViewerPair {
    std::string folder;
    lexmora::LexiconSearch search;
    std::vector<std::string> words;

    explicit ViewerPair(size_t headwords) {
        folder = (std::filesystem::temp_directory_path() /
                  ("lexmora-viewer-bench-" + std::to_string(headwords)))
                     .string();
        std::filesystem::create_directories(folder);
        Source source = makeSource(headwords, 23);
        std::vector<uint8_t> bytes;
        std::string error;
        std::vector<TrdSourceEntry> entries;
        for (const StemEntry& stem : source.stems) {
            TrdSourceEntry e;
            e.entry.header.text = stem.stem;
            lexmora::LexiconSense sense;
            sense.translation = "meaning of " + stem.stem;
            e.entry.senses.push_back(sense);
            entries.push_back(e);
        }
        ThesSource thesaurus;
        std::string thesaurusText = "language cz\ngroup 4\nmeaning " + source.stems[0].stem +
                                    " ; " + source.stems[1].stem + "\n";
        bool built =
            buildDictionary(source, bytes, error) && writeFile(folder + "/spl___cz.dat", bytes) &&
            writeFile(folder + "/spl___us.dat", bytes) &&
            buildTranslationDictionary(entries, 6, bytes, error) &&
            writeFile(folder + "/cz-us.trd", bytes) && writeFile(folder + "/us-cz.trd", bytes) &&
            parseThesaurusSource(thesaurusText, thesaurus, error) &&
            buildThesaurus(thesaurus, bytes, error) && writeFile(folder + "/ths___cz.dat", bytes) &&
            writeFile(folder + "/ths___us.dat", bytes);
        std::string failed;
        if (!built || !search.Open(folder, lexmora::kPairEnglish, failed)) {
            fprintf(stderr, "cannot build the viewer's pair: %s%s\n", error.c_str(),
                    failed.c_str());
            std::exit(1);
        }
        std::mt19937 random(7);
        for (int i = 0; i < 300; ++i) {
            const std::string& stem = source.stems[random() % source.stems.size()].stem;
            words.push_back(i % 3 == 0 ? stem : i % 3 == 1 ? stem + "y" : stem + "q");
        }
    }
    ~ViewerPair() {
        search.Close();
        std::filesystem::remove_all(folder);
    }
};

void BM_ViewerSearch(benchmark::State& state) {
    static std::unique_ptr<ViewerPair> small, large;
    auto& slot = state.range(0) <= 500 ? small : large;
    if (!slot) slot = std::make_unique<ViewerPair>(size_t(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const std::string& word = slot->words[i++ % slot->words.size()];
        lexmora::LexiconResult result = slot->search.Search(word);
        benchmark::DoNotOptimize(slot->search.HeadwordList(result));
    }
}
BENCHMARK(BM_ViewerSearch)->Arg(500)->Arg(50000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
