// A computed sum over 100 and over 1,000 fields of a laid-out form (each source field is
// computed in turn, its typed text written back first): the cost grows with the number of
// fields and no faster.
#include "core/document/domread.h"
#include "core/forms/computedfields.h"
#include "core/layout/benchmarks/benchforms.h"

namespace {

// `fields` amounts, twenty to a paragraph, and their sum at the end.
DOC* SumDocument(int fields) {
    return benchforms::LoadOnce(
               fields,
               [fields] {
                   std::string flow = "<fo:block>";
                   for (int i = 0; i < fields; ++i) {
                       flow += "<fo:inline formVrn='amount'>" + std::to_string(i % 97) +
                               ",25</fo:inline> ";
                       if (i % 20 == 19) flow += "</fo:block><fo:block>";
                   }
                   flow +=
                       "</fo:block><fo:block>Total: <fo:inline formVrn='total' formVrnextern='sum' "
                       "formVrnreference=\"//fo:inline[@formVrn='amount']\"/></fo:block>";
                   std::string text = benchforms::A4Form(flow, false);
                   return text.replace(text.find("<fo:root "), 9, "<fo:root xmlns:fm='{fm}' ");
               })
        .doc;
}

void SumOverFields(benchmark::State& state) {
    setenv("PENNET_USER_LOCALE", "cs_CZ", 1);
    const int fields = int(state.range(0));
    DOC* doc = SumDocument(fields);
    IXMLDOMNodePtr total = SelectSingle(doc->dom, u"//*[@formVrn='total']");
    if (!total || doc->ComputeField(total, nullptr).empty()) {
        state.SkipWithError("the sum was not computed");
        return;
    }
    for (auto _ : state) {
        bool placeholder = false;
        benchmark::DoNotOptimize(doc->ComputeField(total, &placeholder));
    }
    state.SetComplexityN(fields);
}
BENCHMARK(SumOverFields)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
