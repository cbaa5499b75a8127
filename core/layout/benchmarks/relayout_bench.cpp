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
#include "core/layout/chelement.h"
#include "core/layout/chtext.h"
#include "core/layout/pagination.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

// About 12 blocks of six lines fill an A4 page at 10pt.
std::string Form(int pages) {
    std::string flow;
    const int blocks = pages * 12;
    for (int i = 0; i < blocks; ++i) {
        flow += "<fo:block font-family='Liberation Sans' font-size='10pt' space-after='2pt'" +
                std::string(i % 7 == 0 ? " border='0.5pt solid black' padding='2pt'" : "") +
                ">Item " + std::to_string(i) + ": ";
        for (int w = 0; w < 60; ++w)
            flow += (w % 9 == 0 ? "field " : w % 4 == 0 ? "application " : "of the ");
        flow += "</fo:block>";
    }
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

Loaded& LoadedForm(int pages) {
    static std::map<int, Loaded*> forms;
    Loaded*& l = forms[pages];
    if (l != nullptr) return *l;
    l = new Loaded();
    l->owner.application.Put(27, 1);
    l->doc = l->owner.Make();
    l->doc->LoadDocument(_variant_t(Expand(Form(pages)).c_str()));
    return *l;
}

// The third paragraph that begins on the page (the page's middle for a 1-page form).
IXMLDOMNodePtr ParagraphOnPage(DOC* doc, int page) {
    int seen = 0;
    for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, u"//fo:flow/fo:block")) {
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

// Types (or takes back) text at the place and relays out from the typing mark.
void Edit(DOC* doc, IXMLDOMNode* node, CHTEXT* text, int32_t offset, const char16_t* typed, int32_t length) {
    if (typed != nullptr)
        text->InsertText(typed, offset);
    else
        text->DeleteRange(offset, offset + length);
    doc->MarkRelayout(PositionRecord{GetNodeXPath(node), offset, 1}, 1, 1);
    doc->RelayoutFromMarks();
}

// Arguments: pages of the form, 0 first page / 1 middle page, 0 keeps the line count / 1
// adds a line.
void TypeAndRelayout(benchmark::State& state) {
    Loaded& l = LoadedForm(int(state.range(0)));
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
    for (auto _ : state) {
        Edit(doc, node, text, offset, typed.c_str(), 0);
        state.PauseTiming();
        Edit(doc, node, text, offset, nullptr, int32_t(typed.size()));
        state.ResumeTiming();
    }
    state.counters["pages"] = doc->PageCount();
    doc->FormatAll();
}
BENCHMARK(TypeAndRelayout)
    ->ArgNames({"pages", "middle", "adds_line"})
    ->ArgsProduct({{1, 500}, {0, 1}, {0, 1}})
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
