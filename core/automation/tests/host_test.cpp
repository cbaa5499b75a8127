// The core in a host process of its own: each scenario of core_automation_host runs
// against a copy of the core registered into the test's own registry store.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Runs a command; answers its exit status and appends what it printed to `output`.
int RunCommand(const std::string& command, std::string& output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AutomationHost : public ::testing::TestWithParam<const char*> {};

TEST_P(AutomationHost, Scenario) {
    // A copy of its own, so that the type-library file beside it is this test's.
    fs::path folder = fs::path(std::getenv("PENNET_REGISTRY_ROOT")).parent_path() / "core";
    fs::create_directories(folder);
    fs::path library = folder / "libtarvex.so";
    fs::copy_file(TARVEX_LIBRARY, library);
    std::string output;
    ASSERT_EQ(0, RunCommand(std::string(REGSVR_PROGRAM) + " /s " + library.string(), output))
        << output;
    EXPECT_EQ(0,
              RunCommand(std::string(AUTOMATION_HOST) + " " + GetParam() + " " + library.string(),
                         output))
        << output;
}

std::string ScenarioName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name;
    for (const char* c = info.param; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Core, AutomationHost,
                         ::testing::Values("progid", "lock", "refusals", "interfaces", "late",
                                           "typelib-damaged", "typelib-missing", "exit", "classes"),
                         ScenarioName);

} // namespace
