// The language engine's files read from the fuzzer's bytes: the first byte picks a main
// dictionary (spelling, suggestions, word forms, lemmas), a hyphenation pattern file or a
// thesaurus (over a dictionary compiled from the tests' small source). With
// FUZZ_WRITE_SEEDS=<folder> the target writes one compiled file of each kind there (the
// seeds of the run script) and stops.
#include "fuzz/fuzzsupport.h"
#include "lang/engine/lexmora.h"
#include "lang/engine/tools/dictionary_compiler.h"
#include "lang/engine/tools/thesaurus_compiler.h"

#include <cstdlib>
#include <cstring>

namespace {

// The raw string `name = R"(...)"` of a test source, as the tests' compilers read it.
std::string RawString(const std::string& file, const std::string& name) {
    // Cuts the literal out of the source text without compiling it. A missing file, name or
    // closing mark gives an empty string.
    const std::string text = SourceFile(file);
    const size_t start = text.find(name + " = R\"(");
    if (start == std::string::npos) return {};
    // Skips the name and the six characters that open the literal: for kMiniCzech, ten letters
    // long, the text begins 16 past start.
    const size_t from = start + name.size() + 6;
    const size_t end = text.find(")\";", from);
    return end == std::string::npos ? std::string() : text.substr(from, end - from);
}

// Compiles on the first call and keeps the path for the rest of the process. A compile error ends
// the run, so a path that is returned names a compiled file.
const std::string& SmallDictionary() {
    static std::string path;
    if (path.empty()) {
        path = (FuzzFolder() / "spl___cz.dat").string();
        std::string error;
        if (!lexmora::compiler::compileDictionary(
                RawString("lang/engine/tests/fixtures.h", "kMiniCzech"), path, error))
            FuzzFailure("the small dictionary does not compile: " + error);
    }
    return path;
}

void WriteSeeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::string dictionary = ReadBytes(SmallDictionary());
    // The byte put in front is the selector that LLVMFuzzerTestOneInput takes off again: 0 leads
    // to MainDictionary, the 2 below to Thesaurus.
    WriteBytes(folder / "dictionary", std::string(1, '\0') + dictionary);
    lexmora::compiler::ThesSource source;
    std::vector<uint8_t> thesaurus;
    std::string error;
    // Parsing and building must both succeed, otherwise no thesaurus seed is written and the run
    // goes on.
    if (lexmora::compiler::parseThesaurusSource(
            RawString("lang/engine/tests/thesaurus_test.cpp", "kSampleSourceText"), source,
            error) &&
        lexmora::compiler::buildThesaurus(source, thesaurus, error))
        WriteBytes(folder / "thesaurus",
                   std::string(1, '\2') + std::string(thesaurus.begin(), thesaurus.end()));
}

// Besides plain words: a single letter, an abbreviation with its dot, and bytes outside printable
// ASCII.
const char* const kWords[] = {"zena",     "zenami",   "nejmilejsi",  "nemily",     "automat",
                              "hrad",     "kosta",    "Praha",       "etc.",       "q",
                              "\x01\x02", "\xFF\xFE", "hyphenation", "dictionary", "a"};

// The engine works in a block the caller owns, so it has to be sized, prepared, initialised and
// closed in that order. An init answering zero has succeeded; both closing calls run even when the
// file was refused.
void MainDictionary(const std::string& path) {
    std::vector<unsigned char> block(static_cast<size_t>(DLL_spell_sizeof()));
    DLL_spell_prepare(block.data());
    if (DLL_lemm_init(block.data(), path.c_str(), 0, 2) == 0) {
        DLL_spell_init(block.data(), (FuzzFolder() / "user.dic").c_str(), 0, 0);
        for (const char* word : kWords) {
            DLL_spell_find(block.data(), word);
            char** list = nullptr;
            DLL_spell_allword2(block.data(), word, &list);
            char buffer[256];
            std::snprintf(buffer, sizeof buffer, "%s", word);
            DLL_spell_gen_word(block.data(), buffer, "hradem");
            DLL_lemm_find(block.data(), buffer, word, sizeof buffer);
        }
        char** list = nullptr;
        DLL_spell_similar(block.data(), "zenx", &list);
    }
    DLL_spell_done(block.data());
    DLL_lemm_done(block.data());
}

// Tries the same bytes under three language numbers in one block. A refused language is skipped,
// and the block is closed once after the last.
void Hyphenation(const std::string& path) {
    std::vector<unsigned char> block(static_cast<size_t>(DLL_hyph_sizeof()));
    DLL_hyph_prepare(block.data());
    for (int language : {0, 1, 2})
        if (DLL_hyph_init(block.data(), path.c_str(), language) == 0)
            for (const char* word : kWords) {
                std::string buffer = word;
                buffer.push_back('#'); // the engine writes its terminator here
                // The length leaves out the added mark: hrad goes in as hrad# with length 4.
                DLL_hyph_find(block.data(), buffer.data(), 2, int(std::strlen(word)));
            }
    DLL_hyph_done(block.data());
}

void Thesaurus(const std::string& path) {
    std::vector<unsigned char> block(static_cast<size_t>(DLL_thes_sizeof()));
    DLL_thes_prepare(block.data());
    if (DLL_thes_init(block.data(), path.c_str(), SmallDictionary().c_str(), 0, 0) == 0)
        for (const char* word : kWords) {
            char*** lists = nullptr;
            const int n = DLL_thes_info(block.data(), word, &lists);
            DLL_thes_get_asked(block.data());
            // Positions are asked for without knowing how many a list holds, so ones past its end
            // can be tried too. The caps allow at most 64 pairs a word.
            for (int list = 0; list < n && list < 8; ++list)
                for (int position = 0; position < 8; ++position) {
                    DLL_thes_get_num(block.data(), list, position);
                    DLL_thes_get_style(block.data(), list, position);
                }
        }
    DLL_thes_done(block.data());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzEnvironment();
    if (const char* seeds = std::getenv("FUZZ_WRITE_SEEDS")) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    // Compiled before the first input, so a broken source stops the run at the start and not
    // inside a thesaurus input.
    SmallDictionary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte is needed as the selector; -1 tells libFuzzer to keep the input out of its
    // corpus.
    if (size < 1 || size > 1000000) return -1;
    const std::string path = (FuzzFolder() / "language.dat").string();
    WriteBytes(path, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    // MainDictionary opens this file as the user dictionary; removing it keeps one input from
    // influencing the next.
    std::filesystem::remove(FuzzFolder() / "user.dic");
    switch (data[0] % 3) {
    case 0:
        MainDictionary(path);
        break;
    case 1:
        Hyphenation(path);
        break;
    case 2:
        Thesaurus(path);
        break;
    }
    return 0;
}
