// One-character edits in a paragraph on the page the view shows, each followed by the
// relayout from its mark, on a generated 500-page form and on a 1-page form: an edit that
// keeps the paragraph's line count and one that adds a line, on the first page and on a
// middle page. Relayout must not grow with the document: every 500-page figure within 2x
// of the 1-page figure.
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/tests/fakeowner.h"
#include "core/document/tests/xmlfixture.h"
#include "core/document/undoaction.h"
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/pagination.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

// About 12 blocks of six lines fill an A4 page at 10pt. Sectioned: each page's worth of
// blocks stands in a section block of its own (as forms group their fields); flat: all
// blocks are children of the flow.
std::string Form(int pages, bool sectioned) {
    std::string flow;
    const int blocks = pages * 12;
    for (int i = 0; i < blocks; ++i) {
        if (sectioned && i % 12 == 0) flow += i == 0 ? "<fo:block>" : "</fo:block><fo:block>";
        flow += "<fo:block font-family='Liberation Sans' font-size='10pt' space-after='2pt'" +
                std::string(i % 7 == 0 ? " border='0.5pt solid black' padding='2pt'" : "") +
                ">Item " + std::to_string(i) + ": ";
        for (int w = 0; w < 60; ++w)
            flow += (w % 9 == 0 ? "field " : w % 4 == 0 ? "application " : "of the ");
        flow += "</fo:block>";
    }
    if (sectioned) flow += "</fo:block>";
    return "<fo:root xmlns:fo='{fo}'><fo:layout-master-set><fo:simple-page-master master-name='p' "
           "page-width='210mm' page-height='297mm' margin-left='20mm' margin-right='20mm' "
           "margin-top='20mm' margin-bottom='20mm'><fo:region-body/><fo:region-before "
           "extent='10mm'/>"
           "</fo:simple-page-master></fo:layout-master-set><fo:page-sequence master-reference='p'>"
           "<fo:static-content flow-name='xsl-region-before'><fo:block>Page "
           "<fo:page-number/></fo:block>"
           "</fo:static-content><fo:flow flow-name='xsl-region-body'>" +
           flow + "</fo:flow></fo:page-sequence></fo:root>";
}

struct Loaded {
    FakeOwner owner;
    DOC* doc = nullptr;
};

Loaded& LoadedForm(int pages, bool sectioned) {
    static std::map<std::pair<int, bool>, Loaded*> forms;
    Loaded*& l = forms[{pages, sectioned}];
    if (l != nullptr) return *l;
    l = new Loaded();
    l->owner.application.Put(27, 1);
    l->doc = l->owner.Make();
    l->doc->LoadDocument(_variant_t(Expand(Form(pages, sectioned)).c_str()));
    return *l;
}

// The third paragraph that begins on the page (the page's middle for a 1-page form).
IXMLDOMNodePtr ParagraphOnPage(DOC* doc, int page) {
    int seen = 0;
    for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, u"//fo:flow//fo:block[not(fo:block)]")) {
        CHELEMENT* element = NodeLayoutElement(doc, node);
        BLOCK* box = element != nullptr ? element->Box() : nullptr;
        if (box != nullptr && box->PageNumber() == page && ++seen == 3) return node;
    }
    return nullptr;
}

CHTEXT* TextOf(DOC* doc, IXMLDOMNode* node) {
    CHELEMENT* element = NodeLayoutElement(doc, node);
    for (CHAROVERIDE* at = element->Next(); at != element->EndItem(); at = at->Next())
        if (at->IsTextItem()) return static_cast<CHTEXT*>(at);
    return nullptr;
}

// Types (or takes back) text at the place and relays out from the typing mark (the
// typing record keeps its place, with the element's XPath, across the keystrokes of a
// word).
void Edit(DOC* doc, const PositionRecord& place, CHTEXT* text, const char16_t* typed, int32_t length) {
    if (typed != nullptr)
        text->InsertText(typed, place.count);
    else
        text->DeleteRange(place.count, place.count + length);
    doc->MarkRelayout(place, 1, 1);
    doc->RelayoutFromMarks();
}

// Arguments: pages of the form, 0 first page / 1 middle page, 0 keeps the line count / 1
// adds a line, 0 flat / 1 sectioned.
void TypeAndRelayout(benchmark::State& state) {
    Loaded& l = LoadedForm(int(state.range(0)), state.range(3) != 0);
    DOC* doc = l.doc;
    const int page = state.range(1) == 0 ? 0 : doc->PageCount() / 2;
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
// the middle page; and one Undo plus one Redo of a typed character. Arguments: pages of
// the form, 0 flat / 1 sectioned.
struct TypingPlace {
    DOC* doc = nullptr;
    PositionRecord place;
};

TypingPlace PrepareTyping(benchmark::State& state) {
    Loaded& l = LoadedForm(int(state.range(0)), state.range(1) != 0);
    DOC* doc = l.doc;
    doc->FormatAll();
    doc->ClearUndoHistory();
    IXMLDOMNodePtr node = ParagraphOnPage(doc, doc->PageCount() / 2);
    if (!node) return {};
    return {doc, PositionRecord{GetNodeXPath(node), 12, 1}};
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

} // namespace

// Fonts need a (headless) Qt application.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
