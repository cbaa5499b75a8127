// Opening a large form and building its whole character stream (every item made, every
// element's formats resolved, each run's display text built once) against plain libxml2
// parsing the same file, at 2 MB and 8 MB: the stream must cost a small multiple of the
// parse, and the same per megabyte at both sizes. The load alone of a 10 MB form, again
// and again in a loop of its own, within 1.2x of libxml2's loop over the same file.
#include "core/document/benchmarks/benchform.h"
#include "core/document/charstream.h"
#include "core/document/doc.h"
#include "core/document/laterparts.h"
#include "core/foundation/namespaces.h"
#include "core/layout/llitem.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>

namespace {

// A form of about the given size, written once per size into the temporary folder.
std::string FormFile(int megabytes) {
    static std::map<int, std::string> files;
    auto found = files.find(megabytes);
    if (found != files.end()) return found->second;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("stream-bench-" + std::to_string(megabytes) + "mb.fo"))
                                 .string();
    std::string xml =
        "<?xml version='1.0' encoding='UTF-8'?><fo:root xmlns:fo='" +
        std::string(kFoNamespace, kFoNamespace + std::char_traits<char16_t>::length(kFoNamespace)) +
        "' root='bench'><fo:layout-master-set><fo:simple-page-master "
        "master-name='p'><fo:region-body/></fo:simple-page-master>"
        "</fo:layout-master-set><fo:page-sequence master-reference='p'><fo:flow "
        "flow-name='xsl-region-body'>\n";
    for (int n = 0; xml.size() < size_t(megabytes) << 20; ++n)
        xml += Section(n);
    xml += "</fo:flow></fo:page-sequence></fo:root>\n";
    std::ofstream(path, std::ios::binary) << xml;
    files[megabytes] = path;
    return path;
}

void LoadAndBuildStream(benchmark::State& state) {
    const std::string path = FormFile(int(state.range(0)));
    const std::u16string widePath(path.begin(), path.end());
    size_t items = 0;
    for (auto _ : state) {
        void* memory = std::calloc(1, sizeof(DOC));
        DOC* doc = new (memory) DOC(nullptr);
        if (!doc->LoadDocument(_variant_t(widePath.c_str()))) state.SkipWithError("load failed");
        items = 0;
        for (CHAROVERIDE* item = static_cast<CHAROVERIDE*>(doc->BodyRoot()); item != nullptr;
             item = BuildCharStream(doc, item)) {
            if (item->IsTextItem()) benchmark::DoNotOptimize(item->DisplayText(doc));
            ++items;
        }
        doc->~DOC();
        std::free(memory);
    }
    state.counters["items"] = double(items);
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(path)));
}

// The load alone (the first items only), to show what the stream itself costs.
void LoadOnly(benchmark::State& state) {
    const std::string path = FormFile(int(state.range(0)));
    const std::u16string widePath(path.begin(), path.end());
    for (auto _ : state) {
        void* memory = std::calloc(1, sizeof(DOC));
        DOC* doc = new (memory) DOC(nullptr);
        if (!doc->LoadDocument(_variant_t(widePath.c_str()))) state.SkipWithError("load failed");
        doc->~DOC();
        std::free(memory);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(path)));
}

void Libxml2Parse(benchmark::State& state) {
    const std::string path = FormFile(int(state.range(0)));
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(path)));
}

BENCHMARK(LoadAndBuildStream)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadOnly)->Arg(2)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(Libxml2Parse)->Arg(2)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithoutLayout(argc, argv);
}
