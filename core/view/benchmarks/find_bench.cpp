// Find next from the first page to the only match, on the last page of generated 50- and
// 500-page forms (shown in a view of 1280 x 1024 pixels). The search walks the text run by
// run: its cost per page must not grow with the form, the 500-page figure per page within
// 1.25x of the 50-page one (the counter "per_page" in microseconds).
#include "core/document/doc.h"
#include "core/layout/benchmarks/benchforms.h"
#include "core/view/commands.h"
#include "core/view/find.h"
#include "core/view/benchmarks/viewedform.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The generated form with the word searched for at the end of its last paragraph.
std::string FormWithNeedle(int pages) {
    std::string form = benchforms::A4Form(benchforms::Paragraphs(pages, false, false), false);
    const size_t last = form.rfind("</fo:block>");
    form.insert(last, " zebrafinch");
    return form;
}

viewbench::ViewedForm& FormWithView(int pages) {
    return viewbench::ViewedFormOnce(std::to_string(pages), FormWithNeedle(pages));
}

void FindOnLastPage(benchmark::State& state) {
    viewbench::ViewedForm& s = FormWithView(int(state.range(0)));
    const int pages = s.doc->PageCount();
    for (auto _ : state) {
        state.PauseTiming();
        ExecuteViewCommand(s.doc, VCMD_DOCSTART, 0);
        state.ResumeTiming();
        if (!FindText(s.doc, u"zebrafinch", 0)) {
            state.SkipWithError("not found");
            return;
        }
    }
    state.counters["pages"] = pages;
    state.counters["page"] = s.doc->ActivePos().pageIndex + 1;
    state.counters["per_page"] =
        benchmark::Counter(double(state.iterations()) * pages,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(FindOnLastPage)->ArgName("pages")->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
