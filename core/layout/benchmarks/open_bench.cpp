// Opening generated A4 forms of 1, 20 and 500 pages from their files to the first laid-out
// page (load, stream, first page; the rest is left to the pump), beside what a plain
// parser pays: libxml2 reading the same file, and one page of layout on its own. The goal:
// the open within 2x of the parse plus one page. Also the memory of the 500-page form
// after its whole layout against libxml2's DOM of the same file (peak resident memory).
#include "core/document/doc.h"
#include "core/automation/tests/documenthost.h"
#include "core/document/tests/xmlfixture.h"
#include "core/layout/benchmarks/benchforms.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <malloc.h>

namespace {

using benchforms::FormFile;
using benchforms::Wide;

void OpenToFirstPage(benchmark::State& state) {
    const std::u16string path = Wide(FormFile(int(state.range(0))));
    int pages = 0;
    DocumentHost owner;
    owner.application.Put(27, 0); // the first page now, the rest by the pump
    for (auto _ : state) {
        DOC* doc = owner.Make();
        if (!doc->LoadDocument(_variant_t(path.c_str()))) state.SkipWithError("load failed");
        pages = doc->PageCount();
        DocumentHost::Destroy(doc);
    }
    state.counters["pages_laid_out"] = pages;
}

void Libxml2Parse(benchmark::State& state) {
    const std::string& path = FormFile(int(state.range(0)));
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
}

// One page of layout: the whole layout of the loaded 1-page form.
void OnePageLayout(benchmark::State& state) {
    benchforms::Loaded& l = benchforms::LoadOnce(
        1, [] { return benchforms::A4Form(benchforms::Paragraphs(1, false, true), true); });
    for (auto _ : state)
        l.doc->FormatAll();
    state.counters["pages"] = l.doc->PageCount();
}

// ----- memory

size_t StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stoul(line.substr(prefix.size()));
    return 0;
}

// The peak resident memory that `work` adds to the process, in bytes: freed memory goes
// back to the system first and the peak mark is reset to the current size.
template <class Work> double PeakGrowth(Work work) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const size_t before = StatusKilobytes("VmRSS");
    work();
    return double(StatusKilobytes("VmHWM") - before) * 1024.0;
}

void PeakMemoryAfterWholeLayout(benchmark::State& state) {
    const int pages = int(state.range(0));
    const std::u16string path = Wide(FormFile(pages));
    double ours = 0, dom = 0;
    int laidOut = 0;
    DocumentHost owner;
    owner.application.Put(27, 1); // the whole layout at load
    for (auto _ : state) {
        dom = PeakGrowth([&] {
            xmlDocPtr doc = xmlReadFile(FormFile(pages).c_str(), nullptr, XML_PARSE_NONET);
            xmlFreeDoc(doc);
        });
        ours = PeakGrowth([&] {
            DOC* doc = owner.Make();
            doc->LoadDocument(_variant_t(path.c_str()));
            laidOut = doc->PageCount();
            DocumentHost::Destroy(doc);
        });
    }
    state.counters["pages"] = laidOut;
    state.counters["ours_MB"] = ours / 1048576.0;
    state.counters["libxml2_dom_MB"] = dom / 1048576.0;
    state.counters["ours_KB_per_page"] = ours / 1024.0 / std::max(1, laidOut);
    state.counters["ratio"] = dom > 0 ? ours / dom : 0;
}

BENCHMARK(OnePageLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenToFirstPage)->Arg(1)->Arg(20)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(Libxml2Parse)->Arg(1)->Arg(20)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(PeakMemoryAfterWholeLayout)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
