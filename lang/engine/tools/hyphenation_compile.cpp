// lexmora_hyphenate: the hyphenation converter.
//
//   lexmora_hyphenate <language> <patterns> <output>
//       converts a TeX-style pattern list into a hyphenation data file for the language's
//       character table ("cz", "sk", "us", "gr", ...);
//   lexmora_hyphenate --debian <pattern folder> <dictionary folder>
//       converts the Debian pattern lists of the engine's languages that are installed
//       into hyp___<code>.dat; a list beyond the format is reported and skipped;
//   lexmora_hyphenate --register <dictionary folder>
//       records the folder as the dictionary data folder of the current user.
#include "lang/engine/tools/pattern_compiler.h"

#include "platform/win32/registry.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

int convert(const std::string& language, const std::string& source, const std::string& output,
            bool required) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        if (required) std::cerr << "cannot read " << source << "\n";
        return required ? 1 : 0;
    }
    std::stringstream text;
    text << in.rdbuf();
    lexmora::compiler::PatternFileInfo info;
    int dropped = 0;
    std::string error;
    if (!lexmora::compiler::compilePatterns(text.str(), language.c_str(), output, info, dropped,
                                            error)) {
        std::cerr << source << ": " << error << "\n";
        return 1;
    }
    std::cout << output << ": " << info.trieEntries << " trie entries, " << info.operations
              << " operations, " << dropped << " patterns dropped\n";
    return 0;
}

int registerFolder(const std::string& folder) {
    std::u16string value(folder.begin(), folder.end());
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Velmaris\\Dicts", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        std::cerr << "cannot write the registry\n";
        return 1;
    }
    LONG status =
        RegSetValueExW(key, u"DataDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string first = argc > 1 ? argv[1] : "";
    if (first == "--register" && argc == 3) return registerFolder(argv[2]);
    if (first == "--debian" && argc == 4) {
        // Pattern list, table and file code; the U.K. uses the U.S. file.
        struct Job {
            const char* list;
            const char* table;
            const char* file;
        };
        static const Job kJobs[] = {{"hyph_en_US.dic", "us", "us"},
                                    {"hyph_cs_CZ.dic", "cz", "cz"},
                                    {"hyph_sk_SK.dic", "sk", "sl"},
                                    {"hyph_de_DE.dic", "gr", "gr"}};
        for (const Job& job : kJobs) {
            std::string output = std::string(argv[3]) + "/hyp___" + job.file + ".dat";
            // A list that does not fit leaves no file behind; the others still convert.
            if (convert(job.table, std::string(argv[2]) + "/" + job.list, output, false) != 0)
                std::filesystem::remove(output);
        }
        return 0;
    }
    if (argc != 4) {
        std::cerr << "usage: lexmora_hyphenate <language> <patterns> <output>\n"
                     "       lexmora_hyphenate --debian <pattern folder> <dictionary folder>\n"
                     "       lexmora_hyphenate --register <dictionary folder>\n";
        return 2;
    }
    return convert(argv[1], argv[2], argv[3], true);
}
