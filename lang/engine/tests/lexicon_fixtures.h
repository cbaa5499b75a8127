// Dictionaries for the translation viewer's tests, made by the engine's compilers: the
// English pair's two translation dictionaries, main dictionaries and thesauri.
#pragma once

#include "lang/engine/tests/fixtures.h"
#include "lang/engine/tools/thesaurus_compiler.h"
#include "lang/engine/tools/translation_compiler.h"

namespace lexmora::testing {

// Builds the smallest useful source entry: a headword and one sense with a translation. The other
// fields keep their defaults.
inline compiler::TrdSourceEntry Headword(const std::string& headword,
                                         const std::string& translation) {
    compiler::TrdSourceEntry e;
    e.entry.header.text = headword;
    LexiconSense sense;
    sense.translation = translation;
    e.entry.senses.push_back(sense);
    return e;
}

// Compiles the entries and writes the image. A compile error fails the test with the compiler's
// message and leaves the file unwritten, as the ASSERT returns from this helper.
inline void WriteTranslations(const TempFolder& folder, const std::string& name,
                              const std::vector<compiler::TrdSourceEntry>& entries) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(compiler::buildTranslationDictionary(entries, 2, bytes, error)) << error;
    writeBytes(folder.file(name), bytes);
}

// Of the synonyms given for "zena", just "hrad" is also a headword of the Czech dictionary; the
// synonym tests rely on that, and on "hrad stary" having no meaning here.
inline void WriteThesaurus(const TempFolder& folder, const std::string& name) {
    compiler::ThesSource source;
    std::string error;
    ASSERT_TRUE(compiler::parseThesaurusSource(
        "language cz\ngroup 4\nmeaning zena ; pani, dama, hrad\nmeaning hradba ; zed\n", source,
        error))
        << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(compiler::buildThesaurus(source, bytes, error)) << error;
    writeBytes(folder.file(name), bytes);
}

// Czech-English and English-Czech over the mini language's main dictionary.
inline void WriteEnglishPair(const TempFolder& folder) {
    // "hrad stary" and "hrad-pan" continue "hrad" with a blank and a dash, while "hradba" merely
    // begins with the same letters.
    WriteTranslations(folder, "cz-us.trd",
                      {Headword("hrad", "castle, fortress"), Headword("hrad stary", "old castle"),
                       Headword("hrad-pan", "lord of the castle"), Headword("hradba", "wall"),
                       Headword("zena", "woman")});
    WriteTranslations(
        folder, "us-cz.trd",
        {Headword("castle", "hrad"), Headword("to go", "jit"), Headword("woman", "zena")});
    compile(folder, "spl___cz.dat", kMiniCzech);
    // The English side reuses the Czech word list and thesaurus: the file must exist for the pair
    // to open.
    compile(folder, "spl___us.dat", kMiniCzech);
    WriteThesaurus(folder, "ths___cz.dat");
    WriteThesaurus(folder, "ths___us.dat");
}

} // namespace lexmora::testing
