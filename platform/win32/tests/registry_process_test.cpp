// The registry store shared by processes: writers at once lose nothing, a killed
// process keeps what it flushed, and an exiting process writes its changes back. The
// other processes are this test program again, running the disabled writer test below
// with what to do in its environment.
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kRootVariable = "REGISTRY_CHILD_ROOT";
constexpr const char* kModeVariable = "REGISTRY_CHILD_MODE";
constexpr const char* kPrefixVariable = "REGISTRY_CHILD_PREFIX";
constexpr const char* kCountVariable = "REGISTRY_CHILD_COUNT";
constexpr const char* kGoVariable = "REGISTRY_CHILD_GO";

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::u16string ValueName(const std::string& prefix, int index) {
    return Wide(prefix + std::to_string(index));
}

// Starts this program as a writer; answers its process id.
pid_t StartWriter(const std::string& mode, const std::string& prefix, int count,
                  const std::string& go = "") {
    std::vector<std::string> variables = {std::string(kRootVariable) + "=" + PlatformRegistryRoot(),
                                          std::string(kModeVariable) + "=" + mode,
                                          std::string(kPrefixVariable) + "=" + prefix,
                                          std::string(kCountVariable) + "=" + std::to_string(count),
                                          std::string(kGoVariable) + "=" + go};
    std::vector<char*> env;
    for (std::string& v : variables)
        env.push_back(v.data());
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=RegistryChild.DISABLED_Writer";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0) return -1;
    return pid;
}

// How the writer ended: its exit status, or 128 + the signal that killed it.
int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// How many of the values prefix0 .. prefix<count-1> of HKCU\Software\Shared hold their
// index.
int Count(const std::string& prefix, int count) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    int found = 0;
    for (int k = 0; k < count; ++k) {
        DWORD value = 0, size = sizeof value;
        if (RegQueryValueExW(key, ValueName(prefix, k).c_str(), nullptr, nullptr,
                             reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
            value == static_cast<DWORD>(k))
            ++found;
    }
    RegCloseKey(key);
    return found;
}

TEST(RegistryProcesses, TwoWritersAtOnceLoseNothing) {
    constexpr int kCount = 1500;
    std::string go = PlatformRegistryRoot() + "/go";
    pid_t a = StartWriter("flushing", "A", kCount, go);
    pid_t b = StartWriter("flushing", "B", kCount, go);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    std::ofstream(go) << "go"; // both start writing at the same moment
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);
    EXPECT_EQ(Count("A", kCount), kCount);
    EXPECT_EQ(Count("B", kCount), kCount);
}

TEST(RegistryProcesses, AKilledWriterKeepsWhatItFlushed) {
    constexpr int kCount = 300;
    pid_t pid = StartWriter("killed", "K", kCount);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid), 128 + SIGKILL);
    EXPECT_EQ(Count("K", kCount), kCount);
}

TEST(RegistryProcesses, AnExitingWriterWritesItsChangesBack) {
    constexpr int kCount = 50;
    pid_t pid = StartWriter("exiting", "E", kCount);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid), 0);
    EXPECT_EQ(Count("E", kCount), kCount);
}

// The writer, run only as another process of the tests above.
//   flushing: sets the values through one open key, flushing every 50, then closes it;
//   killed:   sets and flushes them, sets more without flushing, and is killed;
//   exiting:  sets them through a key it leaves open, and returns (the process exits).
TEST(RegistryChild, DISABLED_Writer) {
    const char* root = std::getenv(kRootVariable);
    const char* mode = std::getenv(kModeVariable);
    if (!root || !mode) GTEST_SKIP() << "run only by the registry's process tests";
    setenv(PLATFORM_ENV_REGISTRY_ROOT, root, 1);
    std::string prefix = std::getenv(kPrefixVariable);
    int count = std::atoi(std::getenv(kCountVariable));
    std::string go = std::getenv(kGoVariable);
    while (!go.empty() && !std::filesystem::exists(go))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::string how = mode;
    for (int k = 0; k < count; ++k) {
        DWORD value = static_cast<DWORD>(k);
        ASSERT_EQ(RegSetValueExW(key, ValueName(prefix, k).c_str(), 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&value), sizeof value),
                  ERROR_SUCCESS);
        if (how == "flushing" && k % 50 == 49) {
            ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
        }
    }
    if (how == "flushing") {
        ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    } else if (how == "killed") {
        ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
        DWORD value = 1;
        RegSetValueExW(key, u"Unflushed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
        kill(getpid(), SIGKILL);
    }
}

} // namespace
