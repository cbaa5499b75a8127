// Background spelling of the generated 500-page form (English, language "us"): every run
// of the form queued as a view's creation queues it, and the time until the spelling
// thread has checked the last one; against Hunspell's own spell on the same words in the
// same run, through the same dictionary. Target: the thread checks at least half as many
// words per second as Hunspell alone.
#include "core/layout/benchmarks/benchforms.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/llitem.h"
#include "core/layout/viewwindow.h"
#include "core/view/spelling.h"
#include "core/view/windowclasses.h"

#include <hunspell/hunspell.hxx>

#include <chrono>

namespace {

struct Shown {
    benchforms::Loaded form;
    std::vector<std::u16string> words; // what the scan checks: words of 2 letters or more
};

// Words as the spelling thread's scan cuts them.
void CollectWords(const std::u16string& text, std::vector<std::u16string>& words) {
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        while (i < text.size() && IsSpellWordCharacter(text[i]))
            ++i;
        if (i - start >= 2) words.push_back(text.substr(start, i - start));
        while (i < text.size() && !IsSpellWordCharacter(text[i]))
            ++i;
    }
}

Shown& ShowForm(int pages) {
    static Shown s;
    if (s.form.doc != nullptr) return s;
    s.form.owner.application.Put(27, 1);
    s.form.owner.application.Put(4, 1);
    s.form.doc = s.form.owner.Make();
    DOC* doc = s.form.doc;
    doc->LoadDocument(
        _variant_t(Expand(benchforms::A4Form(benchforms::Paragraphs(pages, true, false), true,
                                             " language='us'"))
                       .c_str()));
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"SpellBenchFrame";
    RegisterClassW(&wc);
    HWND frame = CreateWindowExW(0, u"SpellBenchFrame", u"", WS_POPUP, 0, 0, 1024, 768, nullptr,
                                 nullptr, nullptr, nullptr);
    RegisterCoreWindowClasses(CoreModule());
    HWND hwnd = CreateWindowExW(0, kViewClassName, u"", WS_CHILD, 0, 0, 1024, 768, frame, nullptr,
                                CoreModule(), doc);
    doc->SetView(reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
    doc->window = frame;
    // The runs that checking every run again queues.
    for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, u"//fo:static-content|//fo:flow")) {
        CHELEMENT* element = NodeLayoutElement(doc, node);
        if (element == nullptr) continue;
        CHAROVERIDE* end = element->EndItem();
        for (LLITEM* at = element; at != nullptr; at = at->Next()) {
            auto* item = static_cast<CHAROVERIDE*>(at);
            if (item->IsTextItem()) CollectWords(std::u16string(item->DisplayText(doc)), s.words);
            if (item == end) break;
        }
    }
    return s;
}

// Waits until the thread has handled everything posted before now.
void WaitForTheThread() {
    auto marker = std::make_shared<SpellResults>();
    auto* request = new SpellRequest;
    request->language = 1024;
    request->results = marker;
    SpellThread().Post(request);
    while (marker->IsEmpty())
        Sleep(1);
}

void BackgroundSpelling(benchmark::State& state) {
    Shown& s = ShowForm(int(state.range(0)));
    DOC* doc = s.form.doc;

    Hunspell hunspell("/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic");
    std::vector<std::string> utf8;
    for (const std::u16string& word : s.words)
        utf8.push_back(benchforms::Ascii(word));

    double threadSeconds = 0, hunspellSeconds = 0;
    size_t known = 0;
    for (auto _ : state) {
        WaitForTheThread();
        auto start = std::chrono::steady_clock::now();
        doc->RecheckAllSpelling();
        WaitForTheThread();
        threadSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        start = std::chrono::steady_clock::now();
        for (const std::string& word : utf8)
            known += hunspell.spell(word) ? 1 : 0;
        hunspellSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(known);
    const double words = double(s.words.size()) * double(state.iterations());
    state.counters["pages"] = double(doc->PageCount());
    state.counters["words"] = double(s.words.size());
    state.counters["thread_words_per_s"] = words / threadSeconds;
    state.counters["hunspell_words_per_s"] = words / hunspellSeconds;
    state.counters["ratio"] = hunspellSeconds / threadSeconds;
}
BENCHMARK(BackgroundSpelling)->Arg(500)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
