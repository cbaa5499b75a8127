// One-character edits in a paragraph on the page the view shows, each followed by the
// relayout from its mark, on a generated 500-page form and on a 1-page form: an edit that
// keeps the paragraph's line count and one that adds a line, on the first page and on
// page 250; typing, Undo+Redo and a set-attribute command with its undo through the undo
// history on page 250. Each on the flat form (all paragraphs under the flow) and on the
// sectioned one. Editing must not grow with the document: every 500-page figure within 2x
// of the 1-page figure.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/automation/tests/documenthost.h"
#include "core/document/tests/xmlfixture.h"
#include "core/layout/benchmarks/benchforms.h"
#include "core/document/undoaction.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/pagination.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using benchforms::Loaded;

// Sectioned: each page's paragraphs stand in a section block; flat: all under the flow.
Loaded& LoadedForm(int pages, bool sectioned) {
    return benchforms::LoadOnce(std::make_pair(pages, sectioned), [&] {
        return benchforms::A4Form(benchforms::Paragraphs(pages, sectioned, false), true);
    });
}

using benchforms::MiddlePage;
using benchforms::ParagraphOnPage;

CHTEXT* TextOf(DOC* doc, IXMLDOMNode* node) {
    CHELEMENT* element = NodeLayoutElement(doc, node);
    for (CHAROVERIDE* at = element->Next(); at != element->EndItem(); at = at->Next())
        if (at->IsTextItem()) return static_cast<CHTEXT*>(at);
    return nullptr;
}

// Types (or takes back) text at the place and relays out from the typing mark (the
// typing record keeps its place, with the element's XPath, across the keystrokes of a
// word).
void Edit(DOC* doc, const PositionRecord& place, CHTEXT* text, const char16_t* typed,
          int32_t length) {
    if (typed != nullptr)
        text->InsertText(typed, place.count);
    else
        text->DeleteRange(place.count, place.count + length);
    doc->MarkRelayout(place, 1, 1);
    doc->RelayoutFromMarks();
}

// Arguments: pages of the form, 0 first page / 1 page 250, 0 keeps the line count / 1
// adds a line, 0 flat / 1 sectioned.
void TypeAndRelayout(benchmark::State& state) {
    Loaded& l = LoadedForm(int(state.range(0)), state.range(3) != 0);
    DOC* doc = l.doc;
    const int page = state.range(1) == 0 ? 0 : MiddlePage(doc);
    doc->FormatAll();
    IXMLDOMNodePtr node = ParagraphOnPage(doc, page);
    CHTEXT* text = node ? TextOf(doc, node) : nullptr;
    if (text == nullptr) {
        state.SkipWithError("no paragraph on the page");
        return;
    }
    const bool addsLine = state.range(1 + 1) != 0;
    // A short word keeps the line count; a long run of words adds a line.
    const std::u16string typed = addsLine ? u" " + std::u16string(110, u'x') + u" " : u"x";
    const int32_t offset = addsLine ? text->DisplayLength(doc) : 12;
    const PositionRecord place{GetNodeXPath(node), offset, 1};
    for (auto _ : state) {
        Edit(doc, place, text, typed.c_str(), 0);
        state.PauseTiming();
        Edit(doc, place, text, nullptr, int32_t(typed.size()));
        state.ResumeTiming();
    }
    state.counters["pages"] = doc->PageCount();
    doc->FormatAll();
}
BENCHMARK(TypeAndRelayout)
    ->ArgNames({"pages", "middle", "adds_line", "sections"})
    ->ArgsProduct({{1, 500}, {0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Typing through the undo history: one typed character with its group (merged into the
// record of the characters before it) and the relayout from its mark, in the middle of
// page 250; one Undo plus one Redo of a typed character; and one set-attribute command on
// the paragraph with its undo. Arguments: pages of the form, 0 flat / 1 sectioned.
struct TypingPlace {
    DOC* doc = nullptr;
    PositionRecord place;
    IXMLDOMNodePtr paragraph;
};

TypingPlace PrepareTyping(benchmark::State& state) {
    Loaded& l = LoadedForm(int(state.range(0)), state.range(1) != 0);
    DOC* doc = l.doc;
    doc->FormatAll();
    doc->ClearUndoHistory();
    IXMLDOMNodePtr node = ParagraphOnPage(doc, MiddlePage(doc));
    if (!node) return {};
    return {doc, PositionRecord{GetNodeXPath(node), 12, 1}, node};
}

void PlaceActiveEnd(DOC* doc, const PositionRecord& place) {
    DocPosition& active = doc->ActivePos();
    active.record = place;
    active.hasRecord = 1;
}

void TypeThroughUndo(benchmark::State& state) {
    TypingPlace t = PrepareTyping(state);
    if (t.doc == nullptr) {
        state.SkipWithError("no paragraph on the page");
        return;
    }
    PlaceActiveEnd(t.doc, t.place);
    int typed = 0;
    for (auto _ : state) {
        {
            UndoGroupScope group(t.doc, STRHANDLE(u"Typing"), false);
            t.doc->InsertTypedChar(u'x');
        }
        if (++typed % 8 == 0) {
            // The word typed so far goes again, so that the paragraph keeps its size.
            state.PauseTiming();
            t.doc->Undo();
            PlaceActiveEnd(t.doc, t.place);
            state.ResumeTiming();
        }
    }
    if (typed % 8 != 0) t.doc->Undo();
    t.doc->ClearUndoHistory();
    t.doc->FormatAll();
}
BENCHMARK(TypeThroughUndo)
    ->ArgNames({"pages", "sections"})
    ->ArgsProduct({{1, 500}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void UndoAndRedo(benchmark::State& state) {
    TypingPlace t = PrepareTyping(state);
    if (t.doc == nullptr) {
        state.SkipWithError("no paragraph on the page");
        return;
    }
    PlaceActiveEnd(t.doc, t.place);
    {
        UndoGroupScope group(t.doc, STRHANDLE(u"Typing"), false);
        t.doc->InsertTypedChar(u'x');
    }
    for (auto _ : state) {
        t.doc->Undo();
        t.doc->Redo();
    }
    t.doc->Undo();
    t.doc->ClearUndoHistory();
    t.doc->FormatAll();
}
BENCHMARK(UndoAndRedo)
    ->ArgNames({"pages", "sections"})
    ->ArgsProduct({{1, 500}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The command as a field's check sets it: an attribute that needs no relayout (the
// error text of a field), recorded in its own undo group, then taken back.
void SetAttributeWithUndo(benchmark::State& state) {
    TypingPlace t = PrepareTyping(state);
    IXMLDOMElementPtr paragraph(t.paragraph);
    if (t.doc == nullptr || !paragraph) {
        state.SkipWithError("no paragraph on the page");
        return;
    }
    for (auto _ : state) {
        if (!t.doc->SetAttribute(paragraph, u"formVrnerror", _variant_t(u"too long")))
            state.SkipWithError("set failed");
        t.doc->Undo();
    }
    t.doc->ClearUndoHistory();
    t.doc->FormatAll();
}
BENCHMARK(SetAttributeWithUndo)
    ->ArgNames({"pages", "sections"})
    ->ArgsProduct({{1, 500}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
