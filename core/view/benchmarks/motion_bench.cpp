// Caret motion through the view command entry on page 250 of a generated 500-page form
// and on a 1-page form, each flat (all paragraphs under the flow) and sectioned (a
// section block per page): Down and back Up, Page Down from the view showing the page,
// and the next form field and back; and a character typed into a field. Each paragraph
// ends with a field. A keystroke must cost the same in the middle of a long form as in a
// short one: every 500-page figure within 2x of the 1-page figure.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/layout/benchmarks/benchforms.h"
#include "core/layout/chelement.h"
#include "core/layout/paintctx.h"
#include "core/layout/viewwindow.h"
#include "core/view/benchmarks/viewedform.h"
#include "core/view/commands.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

// The forms of the relayout benchmark with a field closing each paragraph.
std::string FieldForm(int pages, bool sectioned) {
    std::string flow = benchforms::Paragraphs(pages, sectioned, true);
    const std::string bold = "<fo:inline font-weight='bold'>end</fo:inline>";
    const std::string field = "<fo:inline formVrn='f'>end</fo:inline>";
    for (size_t at = flow.find(bold); at != std::string::npos; at = flow.find(bold, at))
        flow.replace(at, bold.size(), field);
    return benchforms::A4Form(flow, true);
}

using Shown = viewbench::ViewedForm;

// The form laid out with a view window of 1280 x 1024 pixels, once per shape.
Shown& FormWithView(int pages, bool sectioned) {
    return viewbench::ViewedFormOnce(std::to_string(pages) + (sectioned ? "s" : "f"),
                                     FieldForm(pages, sectioned));
}

int MiddlePage(DOC* doc) {
    return std::min<int>(doc->PageCount(), 250) - 1;
}

// The caret on the third paragraph that begins on the page, a few words in; the view
// shows the page from its top.
bool PlaceCaret(Shown& s) {
    DOC* doc = s.doc;
    const int page = MiddlePage(doc);
    s.view->SetTopPage(page, 0);
    int seen = 0;
    for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, u"//fo:flow//fo:block[not(fo:block)]")) {
        CHELEMENT* element = NodeLayoutElement(doc, node);
        BLOCK* box = element != nullptr ? element->Box() : nullptr;
        if (box == nullptr || box->PageNumber() != page || ++seen != 3) continue;
        ItemPlace place{element->FirstTextInElement(), 12};
        MoveCaret(doc, VCMD_GOTOITEM, reinterpret_cast<LPARAM>(&place), 0, false);
        return doc->ActivePos().placed != 0;
    }
    return false;
}

// One command and the one that goes back, from the caret's place on the page.
// Arguments: pages of the form, 0 flat / 1 sectioned.
void ThereAndBack(benchmark::State& state, int there, int back) {
    Shown& s = FormWithView(int(state.range(0)), state.range(1) != 0);
    if (!PlaceCaret(s)) {
        state.SkipWithError("no paragraph on the page");
        return;
    }
    for (auto _ : state) {
        ExecuteViewCommand(s.doc, there, 0);
        ExecuteViewCommand(s.doc, back, 0);
    }
    state.counters["page"] = s.doc->ActivePos().pageIndex;
}

void DownAndUp(benchmark::State& state) {
    ThereAndBack(state, VCMD_DOWN, VCMD_UP);
}
void PageDown(benchmark::State& state) {
    ThereAndBack(state, VCMD_PAGEDOWN, VCMD_PAGEUP);
}
void NextFieldAndBack(benchmark::State& state) {
    ThereAndBack(state, VCMD_NEXTFIELDTEXT, VCMD_PREVFIELDTEXT);
}

// A character typed into the field that closes the caret's paragraph, through the command
// entry: its undo group, the relayout, the caret and the deferred view update. Every eighth
// character the word typed so far is undone (untimed) so the field keeps its size.
void TypeInField(benchmark::State& state) {
    Shown& s = FormWithView(int(state.range(0)), state.range(1) != 0);
    const auto intoField = [&] {
        return PlaceCaret(s) && ExecuteViewCommand(s.doc, VCMD_NEXTFIELDTEXT, 0);
    };
    if (!intoField()) {
        state.SkipWithError("no field on the page");
        return;
    }
    s.doc->ClearUndoHistory();
    int typed = 0;
    for (auto _ : state) {
        ExecuteViewCommand(s.doc, VCMD_TYPECHAR, LPARAM(u'x'));
        if (++typed % 8 == 0) {
            state.PauseTiming();
            s.doc->Undo();
            intoField();
            state.ResumeTiming();
        }
    }
    if (typed % 8 != 0) s.doc->Undo();
    state.counters["page"] = s.doc->ActivePos().pageIndex;
    s.doc->ClearUndoHistory();
    KillTimer(s.doc->window, s.doc->timerWord);
}

BENCHMARK(TypeInField)
    ->ArgNames({"pages", "sections"})
    ->ArgsProduct({{1, 500}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(DownAndUp)
    ->ArgNames({"pages", "sections"})
    ->ArgsProduct({{1, 500}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(PageDown)
    ->ArgNames({"pages", "sections"})
    ->ArgsProduct({{1, 500}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(NextFieldAndBack)
    ->ArgNames({"pages", "sections"})
    ->ArgsProduct({{1, 500}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
