// Data files built by the engine's compilers, which lie beside the test programs.
#pragma once

#include "lang/engine/tests/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace glossan_testing {

inline std::string RunCompiler(const char* tool, const lexmora::testing::TempFolder& folder,
                               const std::string& name, const char* text) {
    std::string source = folder.file(name + ".src"), out = folder.file(name);
    std::ofstream(source) << text;
    std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / tool).string();
    EXPECT_EQ(std::system((program + " " + source + " " + out).c_str()), 0);
    return out;
}

// A main dictionary of the engine's mini language under the given file name.
inline std::string CompileDictionary(const lexmora::testing::TempFolder& folder,
                                     const std::string& name) {
    return RunCompiler("lexmora_compile", folder, name, lexmora::testing::kMiniCzech);
}

} // namespace glossan_testing
