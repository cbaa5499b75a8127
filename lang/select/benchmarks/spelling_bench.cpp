// The spelling path of the core: CheckWord of the Hunspell-backed C_ISPELL (handed out by
// _getSpellIntf@4, UTF-16 words in) against plain Hunspell spell on the same dictionary
// and words: the U.S. word list with one misspelt variant for every ten words. Beside it
// the hyphenation figure: DLL_hyph_find per word against libhyphen on the same patterns.
#include "lang/select/glossan.h"
#include "lang/engine/lexmora.h"

#include "platform/win32/module.h"

#include <benchmark/benchmark.h>
#include <hunspell/hunspell.hxx>
#ifdef HAVE_LIBHYPHEN
#include <hyphen.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Without extension: HunspellSpell appends ".aff" and ".dic".
const char* kDictionary = "/usr/share/hunspell/en_US";

// The two vectors run in parallel: utf16[i] is utf8[i] widened, so the benchmarks walk the same
// words in the same order.
struct Words {
    std::vector<std::string> utf8;
    std::vector<std::u16string> utf16;
};

// ASCII words of the list, and after every tenth a variant with two letters swapped.
const Words& TestWords() {
    // Built at the first call and kept for the run. The benchmarks call it ahead of their timed
    // loops, so reading the word list is not measured.
    static Words words = [] {
        Words w;
        std::ifstream in("/usr/share/dict/words");
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            // Words with a byte of 0x80 or above are dropped because the widening below turns each
            // byte into one UTF-16 unit, which is right for ASCII alone. Empty lines go too.
            bool ascii = !line.empty();
            for (char c : line)
                ascii = ascii && uint8_t(c) < 0x80;
            if (!ascii) continue;
            w.utf8.push_back(line);
            // n counts list words, not variants. If the tenth word is "about", "aobutq" follows
            // it. The added "q" changes the word even where the swapped letters are equal, as in
            // "keen", which gives "keenq". A tenth word of three letters or fewer gets no variant.
            if (++n % 10 == 0 && line.size() > 3) {
                std::string wrong = line;
                std::swap(wrong[1], wrong[2]);
                w.utf8.push_back(wrong + "q");
            }
        }
        for (const std::string& word : w.utf8)
            w.utf16.emplace_back(word.begin(), word.end());
        return w;
    }();
    return words;
}

// Looked up once and shared. The result is null when the export is not found, when it returns
// null, or when the object it returns is not a C_SPELL; callers have to test for that.
C_SPELL* Adapter() {
    static C_SPELL* adapter = [] {
        HMODULE glossan = LoadLibraryW(u"Glossan.dll");
        auto get =
            reinterpret_cast<C_LANGINTF* (*)(DWORD)>(GetProcAddress(glossan, "_getSpellIntf@4"));
        return get ? dynamic_cast<C_SPELL*>(get(1033)) : nullptr;
    }();
    return adapter;
}

void AdapterCheckWord(benchmark::State& state) {
    C_SPELL* spell = Adapter();
    if (!spell || !spell->IsReady()) {
        state.SkipWithError("no spelling adapter for 1033");
        return;
    }
    const Words& words = TestWords();
    size_t i = 0;
    int64_t correct = 0;
    for (auto _ : state) {
        // The sum of the answers goes to DoNotOptimize after the loop, so the calls cannot be
        // dropped as unused. The index wraps by comparison, which costs less than a division in
        // the timed path.
        correct += spell->CheckWord(words.utf16[i].c_str());
        if (++i == words.utf16.size()) i = 0;
    }
    benchmark::DoNotOptimize(correct);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AdapterCheckWord);

// The engine library alone, for the share of the adapter's own work.
void EngineCheckWord(benchmark::State& state) {
    // The result is not used: the call makes sure the adapter for 1033 has been requested before
    // the engine's export is called directly.
    Adapter();
    HMODULE kx = LoadLibraryW(u"Kx_spell.dll");
    auto check =
        reinterpret_cast<int (*)(const char16_t*, int)>(GetProcAddress(kx, "_CheckWord@8"));
    const Words& words = TestWords();
    size_t i = 0;
    int64_t correct = 0;
    for (auto _ : state) {
        correct += check(words.utf16[i].c_str(), int(words.utf16[i].size()));
        if (++i == words.utf16.size()) i = 0;
    }
    benchmark::DoNotOptimize(correct);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EngineCheckWord);

void HunspellSpell(benchmark::State& state) {
    std::string base = kDictionary;
    // Loaded before the timed loop, so the figure covers lookups and not the parsing of the
    // dictionary.
    Hunspell hunspell((base + ".aff").c_str(), (base + ".dic").c_str());
    const Words& words = TestWords();
    size_t i = 0;
    int64_t correct = 0;
    for (auto _ : state) {
        correct += hunspell.spell(words.utf8[i]);
        if (++i == words.utf8.size()) i = 0;
    }
    benchmark::DoNotOptimize(correct);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HunspellSpell);

#ifdef HAVE_LIBHYPHEN

// Lower-case words of at least five letters.
const std::vector<std::string>& HyphenationWords() {
    // Drawn from TestWords, so misspelt variants can be among them. A capital or an apostrophe
    // rules a word out. The limit of 99 letters keeps every word within the fixed buffers of the
    // two benchmarks below.
    static std::vector<std::string> words = [] {
        std::vector<std::string> out;
        for (const std::string& word : TestWords().utf8) {
            bool plain = word.size() >= 5 && word.size() < 100;
            for (char c : word)
                plain = plain && c >= 'a' && c <= 'z';
            if (plain) out.push_back(word);
        }
        return out;
    }();
    return words;
}

// The context is the caller's memory: the library tells its size, prepare and init set it up in
// that order, find works on it for each word, and done comes before the vector is released.
void EngineHyphenate(benchmark::State& state) {
    HMODULE lexmora = LoadLibraryW(u"Lexmora.dll");
    // The functions are fetched by ordinal: GetProcAddress takes a pointer value that fits in the
    // low 16 bits as a number, not as the address of a name.
    auto size = reinterpret_cast<decltype(&DLL_hyph_sizeof)>(
        GetProcAddress(lexmora, reinterpret_cast<LPCSTR>(uintptr_t(100))));
    auto prepare = reinterpret_cast<decltype(&DLL_hyph_prepare)>(
        GetProcAddress(lexmora, reinterpret_cast<LPCSTR>(uintptr_t(101))));
    auto init = reinterpret_cast<decltype(&DLL_hyph_init)>(
        GetProcAddress(lexmora, reinterpret_cast<LPCSTR>(uintptr_t(2))));
    auto find = reinterpret_cast<decltype(&DLL_hyph_find)>(
        GetProcAddress(lexmora, reinterpret_cast<LPCSTR>(uintptr_t(3))));
    auto done = reinterpret_cast<decltype(&DLL_hyph_done)>(
        GetProcAddress(lexmora, reinterpret_cast<LPCSTR>(uintptr_t(4))));
    std::vector<unsigned char> context(static_cast<size_t>(size()));
    prepare(context.data());
    std::string file = std::string(LEXMORA_DICTS) + "/hyp___cz.dat";
    // A result other than zero means the pattern file could not be taken, and the benchmark ends
    // before find is called.
    if (init(context.data(), file.c_str(), 0) != 0) {
        state.SkipWithError("no converted Czech patterns");
        return;
    }
    const auto& words = HyphenationWords();
    char buffer[128];
    size_t i = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        const std::string& word = words[i];
        // Copied without a terminating zero, since the length is passed along. At most 99 bytes go
        // into the 128. The copy is part of the measured time.
        std::memcpy(buffer, word.data(), word.size());
        sum += find(context.data(), buffer, int(word.size()) - 1, int(word.size()));
        if (++i == words.size()) i = 0;
    }
    benchmark::DoNotOptimize(sum);
    done(context.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EngineHyphenate);

void LibhyphenHyphenate(benchmark::State& state) {
    HyphenDict* dict = hnj_hyphen_load("/usr/share/hyphen/hyph_cs_CZ.dic");
    if (!dict) {
        state.SkipWithError("no Czech patterns");
        return;
    }
    const auto& words = HyphenationWords();
    // libhyphen needs the word length plus 5 here: 104 for the longest word let through.
    char hyphens[140];
    size_t i = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        const std::string& word = words[i];
        char** rep = nullptr;
        int* pos = nullptr;
        int* cut = nullptr;
        hnj_hyphen_hyphenate2(dict, word.c_str(), int(word.size()), hyphens, nullptr, &rep, &pos,
                              &cut);
        sum += hyphens[0];
        if (++i == words.size()) i = 0;
    }
    benchmark::DoNotOptimize(sum);
    hnj_hyphen_free(dict);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LibhyphenHyphenate);

#endif

} // namespace

int main(int argc, char** argv) {
    // A registry store of the run's own, so that no setting of the user's is read.
    std::string root =
        (std::filesystem::temp_directory_path() / "spelling-bench-registry").string();
    // The final 1 overrides an inherited value. It is set before the benchmarks run, as the first
    // of them already asks for an adapter.
    setenv("PENNET_REGISTRY_ROOT", root.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
