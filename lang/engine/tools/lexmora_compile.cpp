// lexmora_compile <source> <dictionary>: builds a main dictionary from its source.
#include "lang/engine/tools/dictionary_compiler.h"

#include <fstream>
#include <iostream>
#include <sstream>

// Reads the whole source in binary mode, so its 8-bit text reaches the compiler unchanged, and
// lets compileDictionary parse, build and write. Exit code 2 means wrong arguments, 1 a failed
// read or compile.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: lexmora_compile <source> <dictionary>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!lexmora::compiler::compileDictionary(text.str(), argv[2], error)) {
        std::cerr << argv[1] << ": " << error << "\n";
        return 1;
    }
    return 0;
}
