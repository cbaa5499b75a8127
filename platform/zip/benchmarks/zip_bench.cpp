// Unpacking the entry of a 20 MB package through the zip library's entries (open, find,
// name, unpack to a file, close), next to libzip doing the same directly.
#include "platform/win32/module.h"
#include "platform/zip/vrnzip.h"

#include <zip.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Builds the package on disk when constructed and removes its folder when destroyed. The folder
// must be declared before the path, which is made from it, and the process id keeps two runs at
// once apart.
struct Package {
    fs::path folder = fs::temp_directory_path() / ("zip-bench-" + std::to_string(getpid()));
    fs::path path = folder / "big.zfo";
    Package() {
        fs::create_directories(folder);
        // A form-like text of 20 MB that deflates to a few MB.
        std::string text;
        text.reserve(20 << 20);
        // A fixed seed gives the same text on each run, so timings can be compared; the unsigned
        // arithmetic wraps by definition.
        unsigned state = 12345;
        while (text.size() < (20u << 20)) {
            state = state * 1103515245 + 12345;
            text += "<fo:block field=\"f" + std::to_string(state % 100000) + "\">" +
                    std::to_string(state) + "</fo:block>\n";
        }
        std::ofstream(folder / "form.fo", std::ios::binary) << text;
        // Changing into the folder first stores the entry as plain "form.fo", without any folder
        // in its name.
        std::string command = "cd '" + folder.string() + "' && zip -q big.zfo form.fo";
        if (std::system(command.c_str()) != 0) std::abort();
        fs::remove(folder / "form.fo");
    }
    ~Package() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// Built at the first call and shared by both benchmarks. They call it before their timed loops, so
// packing is not measured.
Package& ThePackage() {
    static Package package;
    return package;
}

void UnpackLayer(benchmark::State& state) {
    Package& package = ThePackage();
    HMODULE library = LoadLibraryW(u"Vrnzip.dll");
    auto open = reinterpret_cast<UNZIPOPEN>(GetProcAddress(library, "UnZipOpen"));
    auto first = reinterpret_cast<UNZIPFINDFIRST>(GetProcAddress(library, "UnZipFindFirst"));
    auto name = reinterpret_cast<UNZIPGETFILENAME>(GetProcAddress(library, "UnZipGetFileName"));
    auto unpack = reinterpret_cast<UNZIPFILE>(GetProcAddress(library, "UnZipFile"));
    auto close = reinterpret_cast<UNZIPCLOSE>(GetProcAddress(library, "UnZipClose"));
    std::u16string path = fs::path(package.path).u16string();
    std::u16string target = (package.folder / "layer.fo").u16string();
    for (auto _ : state) {
        // The handles start anew in each round, because closing the archive ends the find and
        // entry numbers with it.
        VRNZIP_HANDLE archive = 0, find = 0, entry = 0;
        WCHAR entryName[260];
        // Each entry returns 0 for success, so the chain stops at the first failure and aborts
        // instead of timing a broken run.
        if (open(path.c_str(), &archive) || first(archive, nullptr, 0, &find, &entry) ||
            name(archive, entry, entryName, 260) || unpack(archive, entry, target.c_str()))
            std::abort();
        close(archive);
    }
    FreeLibrary(library);
}
BENCHMARK(UnpackLayer)->Unit(benchmark::kMillisecond);

void UnpackLibzip(benchmark::State& state) {
    Package& package = ThePackage();
    std::string target = (package.folder / "direct.fo").string();
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    for (auto _ : state) {
        int error = 0;
        // The same open flags as UnZipOpen uses, so both sides pay for the consistency check.
        zip_t* archive = zip_open(package.path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        zip_file_t* file = zip_fopen_index(archive, 0, 0);
        int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        zip_int64_t n;
        // The same 64 KB step as the layer's copy loop, but without its size and ratio checks,
        // temporary file and rename.
        while ((n = zip_fread(file, buffer.get(), 1 << 16)) > 0)
            if (::write(out, buffer.get(), static_cast<size_t>(n)) != n) std::abort();
        ::close(out);
        zip_fclose(file);
        zip_discard(archive);
    }
}
BENCHMARK(UnpackLibzip)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
