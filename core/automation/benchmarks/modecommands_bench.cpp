// The mode object's commands that grow with the form. ReplaceAll of a word that occurs
// 1,000 and 10,000 times (ten to a paragraph): the 10,000 figure within 12x of the 1,000
// one. CloneSection adding the N-th copy of a repeating section (N up to 500) in a form
// being filled in: the 500th within 2x of the first. Each timed command is one undo step,
// undone untimed before the next.
#include "core/automation/modecommands.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/nodeaddress.h"
#include "core/document/undolayout.h"
#include "core/layout/benchmarks/benchforms.h"
#include "core/layout/viewwindow.h"
#include "core/view/benchmarks/viewedform.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Paragraphs of ten matches each, `matches` in all.
std::string FormWithMatches(int matches) {
    std::string flow;
    for (int n = 0; n < matches / 10; ++n)
        flow += "<fo:block>Line " + std::to_string(n) +
                ": plum and plum, plum or plum; plum plum plum, plum plum plum.</fo:block>";
    return benchforms::A4Form(flow, false);
}

void ReplaceAllMatches(benchmark::State& state) {
    const int matches = int(state.range(0));
    viewbench::ViewedForm& s =
        viewbench::ViewedFormOnce("matches" + std::to_string(matches), FormWithMatches(matches));
    DOC* doc = s.doc;
    HWND window = s.view->hwnd;
    const _bstr_t find(u"plum"), replacement(u"pear");
    for (auto _ : state) {
        LONG count = 0;
        modecommands::ReplaceAll(doc, window, find, replacement, 0, &count);
        if (count != matches) {
            state.SkipWithError("not every match was replaced");
            break;
        }
        state.PauseTiming();
        doc->Undo();
        state.ResumeTiming();
    }
    doc->ClearUndoHistory();
}
BENCHMARK(ReplaceAllMatches)
    ->ArgName("matches")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

// A form being filled in whose rows are copies of one repeating section with a field.
std::string FormWithCopies(int copies) {
    std::string flow = "<fo:block>Stalls</fo:block>";
    for (int n = 1; n <= copies; ++n)
        flow += "<fo:block formVrnrepe='stall' formVrnmaxoccurs='2000'>Stall <fo:inline "
                "formVrn='stallname'>stall " +
                std::to_string(n) + "</fo:inline></fo:block>";
    std::string text = benchforms::A4Form(flow, false);
    text.replace(text.find("<fo:root "), 9, "<fo:root root='stalls' ");
    return text;
}

void CloneNthSection(benchmark::State& state) {
    const int copies = int(state.range(0));
    viewbench::ViewedForm& s =
        viewbench::ViewedFormOnce("copies" + std::to_string(copies), FormWithCopies(copies));
    DOC* doc = s.doc;
    HWND window = s.view->hwnd;
    const WCHAR* lastField = u"(//*[@formVrnrepe='stall'])[last()]/*[@formVrn='stallname']";
    for (auto _ : state) {
        state.PauseTiming();
        const STRHANDLE path = GetNodeXPath(SelectSingle(doc->dom, lastField));
        UndoLayout().placeActive(doc, MakePosition(path.Text(), 0, PositionRecord::kInside));
        state.ResumeTiming();
        modecommands::CloneSection(doc, window);
        state.PauseTiming();
        if (SelectAll(doc->dom, u"//*[@formVrnrepe='stall']").size() != size_t(copies) + 1) {
            state.SkipWithError("no copy was added");
            break;
        }
        doc->Undo();
        state.ResumeTiming();
    }
    doc->ClearUndoHistory();
}
BENCHMARK(CloneNthSection)->ArgName("copies")->Arg(1)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
