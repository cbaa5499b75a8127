// The editing commands at scale. Copy, paste and undo of the paste of 10,000 paragraphs
// against 1,000 (the cost must grow with the content, within 12 times for ten times as
// much), and one set-attribute command (with its undo) on a field of page 250 of a
// generated 500-page form against the same on a one-page form (within 2 times: nothing
// of a command walks the whole document).
#include "core/document/benchmarks/benchform.h"
#include "core/document/doc.h"
#include "core/document/domread.h"
#include "core/document/editcommands.h"
#include "core/document/editservices.h"
#include "core/document/nodeaddress.h"
#include "core/document/separatedom.h"
#include "core/document/undoaction.h"
#include "core/foundation/namespaces.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

// Fields per page of the generated forms (a page holds about this many lines).
constexpr int kFieldsPerPage = 24;

std::u16string Paragraphs(int count) {
    std::u16string flow;
    for (int i = 0; i < count; ++i)
        flow += u"<fo:block font-size='10pt'>Paragraph of the copied range with <fo:inline "
                u"font-weight='bold'>bold</fo:inline> words.</fo:block>";
    return flow;
}

// The selection the copy takes: every paragraph of the flow (the selection fragment of a
// range over them).
IXMLDOMDocumentFragmentPtr WholeFlow(DOC* doc) {
    IXMLDOMDocumentFragmentPtr fragment = NewFragment(doc);
    for (const IXMLDOMNodePtr& block : SelectAll(doc->dom, u"//fo:flow/fo:block")) {
        IXMLDOMNodePtr copy;
        block->cloneNode(VARIANT_TRUE, &copy);
        AppendNode(fragment, copy);
    }
    return fragment;
}

void PlaceCaret(DOC* doc, const WCHAR* xpath, int kind) {
    DocPosition& active = doc->ActivePos();
    const STRHANDLE path = GetNodeXPath(SelectSingle(doc->dom, xpath));
    active.record.xpath = path;
    active.record.count = 0;
    active.record.kind = kind;
    active.hasRecord = 1;
}

void CopyPasteUndo(benchmark::State& state) {
    const int paragraphs = int(state.range(0));
    BenchDocPtr source = MakeFlowDoc(Paragraphs(paragraphs));
    BenchDocPtr target = MakeFlowDoc(u"<fo:block>target</fo:block>");
    PlaceCaret(target.get(), u"//fo:flow/fo:block", 0);
    source->SetRangeSelected(1);
    for (auto _ : state) {
        source->CopySelection();
        if (!target->PasteFromClipboard()) state.SkipWithError("paste failed");
        if (!target->Undo()) state.SkipWithError("undo failed");
    }
    state.counters["paragraphs"] = paragraphs;
}

// A form of pages: each page a block that starts a new page and holds its lines with one
// field each (sectioned), or every line straight in the flow (flat).
std::u16string Pages(int pages, bool sectioned) {
    std::u16string flow;
    for (int page = 0; page < pages; ++page) {
        if (sectioned) flow += u"<fo:block break-before='page'>";
        for (int line = 0; line < kFieldsPerPage; ++line) {
            const std::string id = std::to_string(page * kFieldsPerPage + line);
            flow += u"<fo:block>Field " + std::u16string(id.begin(), id.end()) +
                    u": <fo:inline formVrn='f" + std::u16string(id.begin(), id.end()) +
                    u"'>value</fo:inline></fo:block>";
        }
        if (sectioned) flow += u"</fo:block>";
    }
    return flow;
}

void SetAttributeOnAField(benchmark::State& state, bool sectioned) {
    const int pages = int(state.range(0));
    const int page = std::min(pages, 250) - 1; // page 250, 0-based; the only page of one
    BenchDocPtr doc = MakeFlowDoc(Pages(pages, sectioned));
    const std::string id = "f" + std::to_string(page * kFieldsPerPage + kFieldsPerPage / 2);
    IXMLDOMElementPtr field;
    for (const IXMLDOMNodePtr& node : SelectAll(doc->dom, u"//fo:inline"))
        if (AttributeText(node, u"formVrn") == std::u16string(id.begin(), id.end())) field = node;
    if (!field) state.SkipWithError("no field");
    for (auto _ : state) {
        if (!doc->SetAttribute(field, u"formVrnerror", _variant_t(u"too long")))
            state.SkipWithError("set failed");
        doc->Undo();
    }
    state.counters["pages"] = pages;
}

BENCHMARK(CopyPasteUndo)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SetAttributeOnAField, pages_as_sections, true)
    ->Arg(1)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SetAttributeOnAField, lines_in_the_flow, false)
    ->Arg(1)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    EDITSERVICES selection;
    selection.selectionToXml = WholeFlow;
    SetEditServices(selection);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
