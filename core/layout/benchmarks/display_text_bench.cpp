// The display text of a text node of 1 MB and of 4 MB (words, blanks, tabs and line
// feeds under the default treatments, with double spaces collapsed): building it must be
// linear, so the 4 MB text takes at most about four times the 1 MB one.
#include "core/document/doc.h"
#include "core/document/separatedom.h"
#include "core/automation/tests/documenthost.h"
#include "core/foundation/namespaces.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

struct Run {
    DocumentHost owner;
    DOC* doc = nullptr;
    CHTEXT* run = nullptr;
};

Run& RunOf(size_t bytes) {
    static std::map<size_t, Run*> runs;
    Run*& r = runs[bytes];
    if (r != nullptr) return *r;
    r = new Run();
    r->doc = r->owner.Make();
    std::u16string text;
    text.reserve(bytes / 2);
    static const char16_t* const kPieces[] = {u"word ", u"  two\tblanks ", u"line\n", u" \n\t "};
    for (size_t i = 0; text.size() * 2 < bytes; ++i)
        text += kPieces[i % 4];
    r->doc->dom = NewSeparateDom();
    LoadSeparateDom(r->doc->dom, (u"<fo:block xmlns:fo='" + std::u16string(kFoNamespace) +
                                  u"'>x</fo:block>")
                                     .c_str());
    IXMLDOMElementPtr root;
    r->doc->dom->get_documentElement(&root);
    IXMLDOMNodePtr node;
    root->get_firstChild(&node);
    node->put_text(_bstr_t(text.c_str()));
    CHELEMENT* block = MakeElementPair<CHELEMENT>(r->doc, root, nullptr);
    r->doc->itemChains[0] = block;
    r->run = new (AllocItem<CHTEXT>(r->doc)) CHTEXT(node, block, block);
    return *r;
}

void DisplayTextOfATextNode(benchmark::State& state) {
    Run& r = RunOf(size_t(state.range(0)));
    int32_t length = 0;
    for (auto _ : state) {
        r.run->EmptyBuffer();
        length = r.run->DisplayLength(r.doc);
        benchmark::DoNotOptimize(length);
    }
    state.counters["shown"] = length;
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DisplayTextOfATextNode)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

} // namespace
