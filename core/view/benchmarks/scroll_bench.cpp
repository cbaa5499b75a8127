// One line-down scroll step of the view, with the paint of the band it uncovers, on page
// 250 of a generated 500-page form against the same step on a 1-page form: a step touches
// the pages it shows, never the whole document.
#include "core/view/tests/view39fixture.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

struct Shown {
    DOC* doc = nullptr;
    view39::ViewHost* host = nullptr;
};

// The form of `pages` pages in a 1024 x 768 view, continuous or page display, scrolled to
// the middle of page `page`.
Shown& Show(int pages, bool pageDisplay) {
    static std::map<std::pair<int, bool>, Shown*> shown;
    Shown*& s = shown[{pages, pageDisplay}];
    if (s != nullptr) return *s;
    s = new Shown();
    benchforms::Loaded& form = benchforms::LoadOnce(pages, [pages] {
        return benchforms::A4Form(benchforms::Paragraphs(pages, false, true), true);
    });
    s->doc = form.doc;
    s->doc->displayKind = pageDisplay ? 1 : 2;
    s->host = new view39::ViewHost(s->doc, 1024, 768);
    s->host->view->ResetZoomAndLayout();
    return *s;
}

void LineDownStep(benchmark::State& state) {
    const int pages = int(state.range(0));
    const bool pageDisplay = state.range(1) != 0;
    Shown& s = Show(pages, pageDisplay);
    ViewWindow* v = s.host->view.get();
    s.doc->displayKind = pageDisplay ? 1 : 2;
    const int page = pages >= 500 ? 249 : 0; // page 250
    // Near the page's top: the view shows that page alone on both forms.
    v->ShowPagePosition(page, v->scrollX, v->PageHeight() / 8);
    UpdateWindow(s.host->window);
    for (auto _ : state) {
        // Down and back up: two steps, so that every iteration starts at the same place.
        v->ScrollCommand(kScrollLineDown, 0);
        UpdateWindow(s.host->window);
        v->ScrollCommand(kScrollLineUp, 0);
        UpdateWindow(s.host->window);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["page"] = v->pageIndex + 1;
    state.counters["pages"] = s.doc->PageCount();
}
BENCHMARK(LineDownStep)
    ->ArgNames({"pages", "page_display"})
    ->Args({1, 0})
    ->Args({500, 0})
    ->Args({1, 1})
    ->Args({500, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
