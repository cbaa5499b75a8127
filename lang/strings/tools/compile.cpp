// Build step: compiles a UI source table into its set file with Babelset's createHash.
//   babelset_compile <source table> <set file>
#include "lang/strings/stringset.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <source table> <set file>\n", argv[0]);
        return 2;
    }
    switch (babelset::CompileTable(argv[1], argv[2])) {
    case babelset::CompileResult::Ok:
        return 0;
    case babelset::CompileResult::SourceUnreadable:
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        break;
    case babelset::CompileResult::TargetUnwritable:
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        break;
    case babelset::CompileResult::TooLarge:
        std::fprintf(stderr, "%s: a text or a bucket is too large\n", argv[1]);
        break;
    }
    return 1;
}
