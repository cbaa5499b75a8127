// The registry store: setting many values and closing the key, querying one value of a
// large key, and reading a hive file of growing size (the time per value should stay
// flat). Each run works in a fresh temporary store.
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Points the store at a new temporary folder; removes the previous one.
class TemporaryStore {
public:
    TemporaryStore() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pennet-regbench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder_ = pattern;
        setenv(PLATFORM_ENV_REGISTRY_ROOT, folder_.c_str(), 1);
    }
    ~TemporaryStore() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string Hive(const char* name) const { return folder_ + "/" + name + ".reg"; }

private:
    std::string folder_;
};

std::u16string ValueName(int index) {
    char text[16];
    std::snprintf(text, sizeof text, "Value%05d", index);
    return std::u16string(text, text + std::string(text).size());
}

// A hive file with one key holding `count` REG_DWORD values, written directly in the
// store's text format.
std::string HiveText(int count) {
    std::string text = "pennet-registry 1\nkey\nkey SOFTWARE\nkey SOFTWARE\\Bench\n";
    char line[64];
    for (int k = 0; k < count; ++k) {
        unsigned v = static_cast<unsigned>(k);
        std::snprintf(line, sizeof line, "value Value%05d 4 %02x%02x%02x%02x\n", k, v & 0xFF,
                      (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
        text += line;
    }
    return text;
}

void Replace(const std::string& file, const std::string& text) {
    std::string temp = file + ".bench";
    std::ofstream(temp, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::rename(temp, file);
}

HKEY OpenBench(REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Bench", 0, access, &key) != ERROR_SUCCESS)
        std::abort();
    return key;
}

void SetValuesAndClose(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    std::vector<std::u16string> names;
    for (int k = 0; k < count; ++k)
        names.push_back(ValueName(k));
    for (auto _ : state) {
        state.PauseTiming();
        {
            TemporaryStore store;
            state.ResumeTiming();
            HKEY key = nullptr;
            RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Bench", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr);
            for (int k = 0; k < count; ++k) {
                DWORD value = static_cast<DWORD>(k);
                RegSetValueExW(key, names[k].c_str(), 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&value), sizeof value);
            }
            RegCloseKey(key);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void QueryOneValue(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    TemporaryStore store;
    Replace(store.Hive("HKEY_CURRENT_USER"), HiveText(count));
    HKEY key = OpenBench(KEY_READ);
    std::vector<std::u16string> names;
    for (int k = 0; k < count; ++k)
        names.push_back(ValueName((k * 7919) % count));
    size_t next = 0;
    for (auto _ : state) {
        DWORD value = 0, size = sizeof value, type = 0;
        LONG status = RegQueryValueExW(key, names[next].c_str(), nullptr, &type,
                                       reinterpret_cast<BYTE*>(&value), &size);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(value);
        if (++next == names.size()) next = 0;
    }
    RegCloseKey(key);
}

// Each iteration replaces the hive file outside the layer and waits until a read looks
// at the file again, so that the next call reads it.
void ReadHive(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    TemporaryStore store;
    std::string file = store.Hive("HKEY_CURRENT_USER");
    std::string text = HiveText(count);
    Replace(file, text);
    HKEY key = OpenBench(KEY_READ);
    for (auto _ : state) {
        state.PauseTiming();
        Replace(file, text);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        state.ResumeTiming();
        DWORD value = 0, size = sizeof value;
        LONG status = RegQueryValueExW(key, u"Value00000", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&value), &size);
        benchmark::DoNotOptimize(status);
    }
    RegCloseKey(key);
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(SetValuesAndClose)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(QueryOneValue)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadHive)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(20)->Unit(
    benchmark::kMillisecond);

BENCHMARK_MAIN();
