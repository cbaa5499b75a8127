// Structural edits through the editing and undo path: a copy of a top-level paragraph
// inserted after a paragraph on page 250 of a generated 500-page form and on a 1-page
// form, with the relayout it asks for, laid out up to the copy; and the N-th such insert
// at the same place (N up to 500). A structural edit must cost what its place costs: the
// 500-page figure within 1.5x of the 1-page one, the N-th insert within 1.5x of the first.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/undoaction.h"
#include "core/layout/benchmarks/benchforms.h"
#include "core/layout/chelement.h"
#include "core/layout/pagination.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using benchforms::Loaded;

Loaded& FlatForm(int pages) {
    return benchforms::LoadOnce(pages, [&] {
        return benchforms::A4Form(benchforms::Paragraphs(pages, false, false), true);
    });
}

// The paragraph copied and the place after it where copies go.
struct InsertPlace {
    DOC* doc = nullptr;
    IXMLDOMNodePtr paragraph;
    PositionRecord after;
    std::u16string copy;
};

InsertPlace PrepareInsert(benchmark::State& state, int pages) {
    DOC* doc = FlatForm(pages).doc;
    doc->FormatAll();
    doc->ClearUndoHistory();
    IXMLDOMNodePtr node = benchforms::ParagraphOnPage(doc, benchforms::MiddlePage(doc));
    if (!node) {
        state.SkipWithError("no paragraph on the page");
        return {};
    }
    IXMLDOMNodePtr clone;
    node->cloneNode(VARIANT_TRUE, &clone);
    for (const WCHAR* name : {u"di", u"reffl"})
        IXMLDOMElementPtr(clone)->removeAttribute(_bstr_t(name));
    // The record keeps its element beside the path, as the editor's records do.
    PositionRecord after;
    after.Name(node);
    after.kind = PositionRecord::kAfter;
    after.count = 0;
    return {doc, node, after, NodeXml(clone)};
}

// One insert as the element-insert command makes it (its group's end relays out from the
// marks), then layout on until the copy is laid out.
void InsertCopy(const InsertPlace& p) {
    DocPosition& active = p.doc->ActivePos();
    active.record = p.after;
    active.hasRecord = 1;
    p.doc->InsertElement(p.copy.c_str(), PositionRecord{});
    IXMLDOMNodePtr inserted;
    p.paragraph->get_nextSibling(&inserted);
    CHELEMENT* element = inserted ? NodeLayoutElement(p.doc, inserted) : nullptr;
    if (element != nullptr && element->EndItem() != nullptr) {
        DocPosition end;
        end.cursor = CharCursor{element->EndItem(), 0, p.doc};
        p.doc->FormatUntilItem(&end);
    }
}

// The document as it was loaded: every insert undone, laid out whole.
void TakeBack(DOC* doc, int inserts) {
    for (int i = 0; i < inserts; ++i)
        doc->Undo();
    doc->ClearUndoHistory();
    doc->FormatAll();
}

// Arguments: pages of the form.
void InsertTopLevelCopy(benchmark::State& state) {
    const InsertPlace p = PrepareInsert(state, int(state.range(0)));
    if (p.doc == nullptr) return;
    for (auto _ : state) {
        InsertCopy(p);
        state.PauseTiming();
        p.doc->Undo();
        state.ResumeTiming();
    }
    state.counters["pages"] = p.doc->PageCount();
    TakeBack(p.doc, 0);
}
BENCHMARK(InsertTopLevelCopy)->ArgName("pages")->Arg(1)->Arg(500)->Unit(benchmark::kMicrosecond);

// The N-th copy at the same place of the 500-page form: N-1 copies go in first.
void InsertNthCopy(benchmark::State& state) {
    const InsertPlace p = PrepareInsert(state, 500);
    if (p.doc == nullptr) return;
    const int before = int(state.range(0)) - 1;
    for (int i = 0; i < before; ++i)
        InsertCopy(p);
    for (auto _ : state) {
        InsertCopy(p);
        state.PauseTiming();
        p.doc->Undo();
        state.ResumeTiming();
    }
    TakeBack(p.doc, before);
}
BENCHMARK(InsertNthCopy)->ArgName("n")->Arg(1)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
