// A whole layout (DOC::FormatAll, no pumping) of generated forms of 50, 100 and 500 pages
// with the installed Liberation fonts on the reference device. Layout must grow
// linearly: the cost per page at 500 pages within 1.25x of that at 50.
#include "core/document/doc.h"
#include "core/document/tests/fakeowner.h"
#include "core/document/tests/xmlfixture.h"
#include "core/layout/boxes.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <map>
#include <string>

namespace {

// About 12 blocks of six lines fill an A4 page at 10pt.
std::string Form(int pages) {
    std::string flow;
    const int blocks = pages * 12;
    for (int i = 0; i < blocks; ++i) {
        flow += "<fo:block font-family='Liberation Sans' font-size='10pt' space-after='2pt'" +
                std::string(i % 7 == 0 ? " border='0.5pt solid black' padding='2pt'" : "") +
                ">Item " + std::to_string(i) + ": ";
        for (int w = 0; w < 60; ++w)
            flow += (w % 9 == 0 ? "field " : w % 4 == 0 ? "application " : "of the ");
        flow += "<fo:inline font-weight='bold'>end</fo:inline></fo:block>";
    }
    return "<fo:root xmlns:fo='{fo}'><fo:layout-master-set><fo:simple-page-master master-name='p' "
           "page-width='210mm' page-height='297mm' margin-left='20mm' margin-right='20mm' "
           "margin-top='20mm' margin-bottom='20mm'><fo:region-body/><fo:region-before "
           "extent='10mm'/>"
           "</fo:simple-page-master></fo:layout-master-set><fo:page-sequence master-reference='p'>"
           "<fo:static-content flow-name='xsl-region-before'><fo:block>Page "
           "<fo:page-number/></fo:block>"
           "</fo:static-content><fo:flow flow-name='xsl-region-body'>" +
           flow + "</fo:flow></fo:page-sequence></fo:root>";
}

struct Loaded {
    FakeOwner owner;
    DOC* doc = nullptr;
};

Loaded& LoadedForm(int pages) {
    static std::map<int, Loaded*> forms;
    Loaded*& l = forms[pages];
    if (l != nullptr) return *l;
    l = new Loaded();
    l->owner.application.Put(27, 1);
    l->doc = l->owner.Make();
    l->doc->LoadDocument(_variant_t(Expand(Form(pages)).c_str()));
    return *l;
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

// Fonts need a (headless) Qt application.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
