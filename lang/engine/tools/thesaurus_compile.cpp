// lexmora_thesaurus <source> <output>: builds a thesaurus file from its source.
#include "lang/engine/tools/dictionary_compiler.h"
#include "lang/engine/tools/thesaurus_compiler.h"

#include <fstream>
#include <iostream>
#include <sstream>

// Parses the source, builds the file in memory and writes it, each step running after the one
// before has succeeded. A source error therefore leaves an existing output file untouched. The
// exit code is 2 for wrong arguments and 1 when reading, parsing, building or writing fails.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: lexmora_thesaurus <source> <output>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    lexmora::compiler::ThesSource source;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!lexmora::compiler::parseThesaurusSource(text.str(), source, error) ||
        !lexmora::compiler::buildThesaurus(source, bytes, error)) {
        std::cerr << argv[1] << ": " << error << "\n";
        return 1;
    }
    if (!lexmora::compiler::writeFile(argv[2], bytes)) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
