// One deferred plus one immediate view update (what a keystroke costs the view: the timer
// re-armed, then the refresh the timer runs) on page 250 of a 500-page form and on a
// one-page form, in a 1024 x 768 view at 100 percent. Target: the long form within 2x of
// the short one (nothing on that path walks the whole document).
#include "core/layout/benchmarks/benchforms.h"
#include "core/layout/paintctx.h"
#include "core/layout/viewwindow.h"
#include "core/view/windowclasses.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

struct Shown {
    benchforms::Loaded* form = nullptr;
    HWND frame = nullptr;
    ViewWindow* view = nullptr;
};

Shown& ShowForm(int pages) {
    static std::map<int, Shown> shown;
    Shown& s = shown[pages];
    if (s.view != nullptr) return s;
    s.form = &benchforms::LoadOnce(pages, [pages] {
        return benchforms::A4Form(benchforms::Paragraphs(pages, true, false), true);
    });
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"UpdateBenchFrame";
    RegisterClassW(&wc);
    s.frame = CreateWindowExW(0, u"UpdateBenchFrame", u"", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768,
                              nullptr, nullptr, nullptr, nullptr);
    DOC* doc = s.form->doc;
    RegisterCoreWindowClasses(CoreModule());
    HWND hwnd = CreateWindowExW(0, kViewClassName, u"", WS_CHILD | WS_VISIBLE, 0, 0, 1024, 768,
                                s.frame, nullptr, CoreModule(), doc);
    s.view = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    doc->SetView(s.view);
    doc->window = s.frame;
    s.view->SetTopPage(std::min(pages, 250) - 1, 0);
    return s;
}

void DeferredAndImmediateUpdate(benchmark::State& state) {
    const int pages = int(state.range(0));
    Shown& s = ShowForm(pages);
    DOC* doc = s.form->doc;
    for (auto _ : state) {
        doc->UpdateView(s.view, true, false);
        doc->UpdateView(s.view, true, true);
    }
    KillTimer(s.frame, doc->timerWord);
    state.counters["pages"] = double(doc->PageCount());
    state.counters["top_page"] = double(s.view->GetPageIndex() + 1);
}
BENCHMARK(DeferredAndImmediateUpdate)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
