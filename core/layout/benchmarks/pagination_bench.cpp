// A whole layout (DOC::FormatAll, no pumping) of generated forms of 50, 100 and 500 pages
// with the installed Liberation fonts on the reference device. Layout must grow
// linearly: the cost per page at 500 pages within 1.25x of that at 50.
#include "core/document/doc.h"
#include "core/automation/tests/documenthost.h"
#include "core/document/tests/xmlfixture.h"
#include "core/layout/benchmarks/benchforms.h"
#include "core/layout/boxes.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <map>
#include <string>

namespace {

using benchforms::Loaded;

Loaded& LoadedForm(int pages) {
    return benchforms::LoadOnce(pages, [&] {
        return benchforms::A4Form(benchforms::Paragraphs(pages, false, true), true);
    });
}

void FormatAllPages(benchmark::State& state) {
    Loaded& l = LoadedForm(int(state.range(0)));
    for (auto _ : state)
        l.doc->FormatAll();
    const int pages = l.doc->PageCount();
    state.counters["pages"] = pages;
    state.counters["pages_per_second"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["us_per_page"] =
        benchmark::Counter(double(pages) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FormatAllPages)->Arg(50)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
