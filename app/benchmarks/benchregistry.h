// What the program's benchmarks share: a registry store of their own in a temporary
// folder, removed when the benchmark ends, and a main that runs under offscreen Qt.
#pragma once

#include "platform/com.h"
#include "platform/win32.h"
#include "platform/win32/paths.h"

#include <QApplication>
#include <QString>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchregistry {

// Points the registry at a new temporary folder named after `prefix`; false if none.
inline bool UseTemporaryStore(const char* prefix) {
    static std::string folder;
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return false;
    folder = pattern;
    setenv(PLATFORM_ENV_REGISTRY_ROOT, folder.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return true;
}

// Registers the built core (TARVEX_LIBRARY) into a temporary store of its own.
inline bool RegisterBuiltCore(const char* prefix, const char* library) {
    if (!UseTemporaryStore(prefix)) return false;
    const std::u16string path = QString::fromUtf8(library).toStdU16String();
    HMODULE core = LoadLibraryW(path.c_str());
    if (!core) return false;
    auto enter = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(core, "DllRegisterServer"));
    return enter && enter() == S_OK;
}

// Runs the registered benchmarks once `prepare` has registered what they use.
inline int RunWithQt(int argc, char** argv, bool (*prepare)(), const char* failure) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    if (!prepare()) {
        std::fprintf(stderr, "%s\n", failure);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchregistry
