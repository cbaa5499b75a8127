// The automation document's printing and undo overhead. PrintOut of a generated 50-page
// form to the PDF printer beside DOC::PrintToPrinter called directly on the same form: the
// goal is within 1.1x. Undo plus Redo of one typed character through the document's slots
// in the middle of page 250 of the sectioned 500-page form beside the same on a 1-page
// form: the goal is within 2x.
#include "core/automation/appobject.h"
#include "core/automation/benchmarks/benchapplication.h"
#include "core/automation/document.h"
#include "core/document/doc.h"
#include "core/document/nodeaddress.h"
#include "core/document/position.h"
#include "core/document/undoaction.h"
#include "core/layout/benchmarks/benchforms.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

using benchapp::Application;

Application& App() {
    static Application* app = new Application(1); // kept for the process
    return *app;
}

// A document of the collection opened from the text once and kept for the process.
_XMLVrnDocument* OpenOnce(const std::string& key, const std::string& text) {
    static std::map<std::string, _XMLVrnDocument*> open;
    _XMLVrnDocument*& document = open[key];
    if (document == nullptr && App().documents != nullptr)
        App().documents->Open(_variant_t(Expand(text).c_str()), &document);
    return document;
}

_XMLVrnDocument* FiftyPages() {
    return OpenOnce("print50", benchforms::A4Form(benchforms::Paragraphs(50, false, true), true));
}

const std::u16string& PdfOutput() {
    static const std::u16string path = benchforms::Wide(
        (std::filesystem::temp_directory_path() / "documentprint-bench.pdf").string());
    return path;
}

void PrintOutThroughAutomation(benchmark::State& state) {
    _XMLVrnDocument* document = FiftyPages();
    if (document == nullptr) return state.SkipWithError("no document");
    PlatformSetPdfPrinterOutput(PdfOutput().c_str());
    for (auto _ : state)
        if (document->PrintOut(_bstr_t(u"WINSPOOL"), _bstr_t(PLATFORM_PDF_PRINTER_NAME), 1, 50,
                               1) != S_OK)
            state.SkipWithError("print failed");
}
BENCHMARK(PrintOutThroughAutomation)->Unit(benchmark::kMillisecond)->MinTime(3);

void PrintToPrinterDirect(benchmark::State& state) {
    _XMLVrnDocument* document = FiftyPages();
    if (document == nullptr) return state.SkipWithError("no document");
    DOC* doc = static_cast<_DocumentI*>(document)->Doc();
    PlatformSetPdfPrinterOutput(PdfOutput().c_str());
    for (auto _ : state)
        if (!doc->PrintToPrinter(u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 1, 50, 1))
            state.SkipWithError("print failed");
}
BENCHMARK(PrintToPrinterDirect)->Unit(benchmark::kMillisecond)->MinTime(3);

// One typed character in the middle of page 250 (the only page of a 1-page form) of the
// sectioned form, undone and redone through the document's slots.
void UndoRedoThroughAutomation(benchmark::State& state) {
    const int pages = int(state.range(0));
    _XMLVrnDocument* document =
        OpenOnce("sectioned" + std::to_string(pages),
                 benchforms::A4Form(benchforms::Paragraphs(pages, true, false), true));
    if (document == nullptr) return state.SkipWithError("no document");
    DOC* doc = static_cast<_DocumentI*>(document)->Doc();
    doc->FormatAll();
    doc->ClearUndoHistory();
    IXMLDOMNodePtr node = benchforms::ParagraphOnPage(doc, benchforms::MiddlePage(doc));
    if (!node) return state.SkipWithError("no paragraph on the page");
    DocPosition& active = doc->ActivePos();
    active.record = PositionRecord{GetNodeXPath(node), 12, 1};
    active.hasRecord = 1;
    {
        UndoGroupScope group(doc, STRHANDLE(u"Typing"), false);
        doc->InsertTypedChar(u'x');
    }
    for (auto _ : state) {
        document->Undo(1);
        document->Redo(1);
    }
    document->Undo(1);
    doc->ClearUndoHistory();
    doc->FormatAll();
}
BENCHMARK(UndoRedoThroughAutomation)
    ->ArgName("pages")
    ->Arg(1)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
