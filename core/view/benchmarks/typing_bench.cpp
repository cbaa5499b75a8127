// One typed character through the editing command (its undo group, the merge into the
// typing record and the relayout from its mark) in a paragraph on page 250 of a generated
// 500-page form and on a 1-page form, and Undo+Redo of it; each on the flat form (every
// paragraph under the flow) and on the sectioned one. A keystroke must cost the same deep in
// a long form as on a short one: every 500-page figure within 2x of the 1-page figure.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/layout/benchmarks/benchforms.h"
#include "core/layout/boxes.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/view/typing.h"

#include <algorithm>

namespace {

using benchforms::Loaded;

Loaded& LoadedForm(int pages, bool sectioned) {
    return benchforms::LoadOnce(std::make_pair(pages, sectioned), [&] {
        return benchforms::A4Form(benchforms::Paragraphs(pages, sectioned, false), true);
    });
}

// The third paragraph that begins on page 250 (the only page of a 1-page form).
CHTEXT* TextOnMiddlePage(DOC* doc) {
    const int page = std::min<int>(doc->PageCount(), 250) - 1;
    int seen = 0;
    for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, u"//fo:flow//fo:block[not(fo:block)]")) {
        CHELEMENT* element = NodeLayoutElement(doc, node);
        BLOCK* box = element != nullptr ? element->Box() : nullptr;
        if (box == nullptr || box->PageNumber() != page || ++seen != 3) continue;
        for (CHAROVERIDE* at = element->Next(); at != element->EndItem(); at = at->Next())
            if (at->IsTextItem()) return static_cast<CHTEXT*>(at);
    }
    return nullptr;
}

// Both ends at the place, nothing selected.
void PlaceCaret(DOC* doc, CHTEXT* text, int32_t offset) {
    for (DocPosition* end : {&doc->ActivePos(), &doc->OtherPos()}) {
        end->Set(text, offset);
        end->hasRecord = 0;
    }
    doc->SetRangeSelected(0);
}

struct TypingPlace {
    DOC* doc = nullptr;
    CHTEXT* text = nullptr;
};

TypingPlace Prepare(benchmark::State& state) {
    Loaded& l = LoadedForm(int(state.range(0)), state.range(1) != 0);
    DOC* doc = l.doc;
    doc->SetEditState(false);
    doc->FormatAll();
    doc->ClearUndoHistory();
    CHTEXT* text = TextOnMiddlePage(doc);
    if (text != nullptr) PlaceCaret(doc, text, 12);
    return {doc, text};
}

void Finish(DOC* doc) {
    doc->ClearUndoHistory();
    doc->FormatAll();
}

// Arguments: pages of the form, 0 flat / 1 sectioned.
void TypeCharacterCommand(benchmark::State& state) {
    TypingPlace t = Prepare(state);
    if (t.text == nullptr) {
        state.SkipWithError("no paragraph on the page");
        return;
    }
    int typed = 0;
    for (auto _ : state) {
        t.doc->ExecuteEditCommand(kEditTypeChar, LPARAM(u'x'), true);
        if (++typed % 8 == 0) {
            // The word typed so far goes again, so that the paragraph keeps its size.
            state.PauseTiming();
            t.doc->Undo();
            t.text = TextOnMiddlePage(t.doc);
            PlaceCaret(t.doc, t.text, 12);
            state.ResumeTiming();
        }
    }
    state.counters["pages"] = t.doc->PageCount();
    if (typed % 8 != 0) t.doc->Undo();
    Finish(t.doc);
}
BENCHMARK(TypeCharacterCommand)
    ->ArgNames({"pages", "sections"})
    ->ArgsProduct({{1, 500}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void TypedCharacterUndoRedo(benchmark::State& state) {
    TypingPlace t = Prepare(state);
    if (t.text == nullptr) {
        state.SkipWithError("no paragraph on the page");
        return;
    }
    t.doc->ExecuteEditCommand(kEditTypeChar, LPARAM(u'x'), true);
    for (auto _ : state) {
        t.doc->Undo();
        t.doc->Redo();
    }
    t.doc->Undo();
    Finish(t.doc);
}
BENCHMARK(TypedCharacterUndoRedo)
    ->ArgNames({"pages", "sections"})
    ->ArgsProduct({{1, 500}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
