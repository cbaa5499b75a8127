// A whole layout (DOC::FormatAll, no pumping) of tables of 10,000 cells in three shapes:
// 1,000 rows of 10 cells, 100 rows of 100 and one row of 10,000, with the installed
// Liberation fonts. Placing a cell must not cost more in a wider table: the cost per cell
// of the widest shape within 2x of the narrowest.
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

std::string Form(int columns, int rows) {
    std::string cells;
    for (int c = 0; c < columns; ++c)
        cells += "<fo:table-cell><fo:block>c" + std::to_string(c) + "</fo:block></fo:table-cell>";
    std::string body;
    for (int r = 0; r < rows; ++r)
        body += "<fo:table-row>" + cells + "</fo:table-row>";
    return benchforms::A4Form("<fo:table><fo:table-body>" + body + "</fo:table-body></fo:table>",
                              false, " font-family='Liberation Sans' font-size='9pt'");
}

using benchforms::Loaded;

Loaded& LoadedForm(int columns) {
    return benchforms::LoadOnce(columns, [&] { return Form(columns, 10000 / columns); });
}

void LayOutTable(benchmark::State& state) {
    const int columns = int(state.range(0));
    Loaded& l = LoadedForm(columns);
    for (auto _ : state)
        l.doc->FormatAll();
    state.counters["pages"] = l.doc->PageCount();
    state.counters["us_per_cell"] =
        benchmark::Counter(10000.0 * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(LayOutTable)->Arg(10)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
