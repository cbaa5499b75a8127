// Export to PDF through the program's command (the driver's receiver registered, the job's
// options answered in the registry) beside the core's PrintOut to the same driver printer
// called directly, on a generated 50-page form: the goal is within 1.1x.
#include "app/benchmarks/benchregistry.h"
#include "app/corecall.h"
#include "app/pdfexport.h"
#include "app/xmlobject.h"
#include "platform/com.h"
#include "platform/com/comutil.h"
#include "platform/win32.h"

#include <QDir>
#include <QString>
#include <benchmark/benchmark.h>

#include <string>

namespace {

bool RegisterCore() {
    return benchregistry::RegisterBuiltCore("pennet-pdfexportbench", TARVEX_LIBRARY);
}

// Fifty A4 pages, each a heading, a few lines of text and two fields.
QString FiftyPageForm() {
    QString flow;
    // Pages count from 1 and the first has no break before it, so 50 sections need 49 breaks.
    for (int page = 1; page <= 50; ++page) {
        flow += QStringLiteral("<fo:block%1 font-size='14pt'>Section %2</fo:block>")
                    .arg(page > 1 ? QStringLiteral(" break-before='page'") : QString())
                    .arg(page);
        // The margins leave 297 - 2 * 20 = 257 mm, about 728 points, of height. Thirty lines of 10
        // points take 300 of them before line spacing, which leaves room for the heading and the
        // fields on the same page.
        for (int line = 0; line < 30; ++line)
            flow += QStringLiteral("<fo:block font-size='10pt'>Line %1 of section %2: the "
                                   "applicant states the stall, its size and its goods.</fo:block>")
                        .arg(line)
                        .arg(page);
        // One arg call replaces all four %1 marks: page 7 gets the fields n7 and p7 with the
        // values "Jana 7" and "Row 7", so field names differ from page to page.
        flow += QStringLiteral("<fo:block>Name: <fo:inline formVrn='n%1'>Jana %1</fo:inline> "
                               "Place: <fo:inline formVrn='p%1'>Row %1</fo:inline></fo:block>")
                    .arg(page);
    }
    return QStringLiteral(
               "<fo:root xmlns:fo='http://www.w3.org/1999/XSL/Format' "
               "xmlns:fm='http://www.velmaris.org/2004/forms' root='fifty'>"
               "<fo:layout-master-set><fo:simple-page-master master-name='p' page-width='210mm' "
               "page-height='297mm' margin='20mm'><fo:region-body/></fo:simple-page-master>"
               "</fo:layout-master-set><fo:page-sequence master-reference='p'>"
               "<fo:flow flow-name='xsl-region-body'>%1</fo:flow></fo:page-sequence></fo:root>")
        .arg(flow);
}

// The driver's messages are offered to the export code first, and whatever it takes is answered
// with 0. The rest gets the default handling.
LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (DispatchPdfDriverMessage(message, wParam, lParam)) return 0;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// What both benchmarks share: the open document and the window that receives the driver's
// messages. The document stays null when the form does not open, so each benchmark checks it
// before its loop.
struct Export {
    Export() {
        client.CreateApplication();
        VARIANT form = TextVariant(FiftyPageForm());
        if (client.OpenDocument(form)) document = client.GetDocument();
        VariantClear(&form);
        WNDCLASSW wc{};
        wc.lpfnWndProc = MainWindowProc;
        wc.lpszClassName = u"PdfExportBenchWindow";
        RegisterClassW(&wc);
        // The window is created without WS_VISIBLE and never shown; it serves as the target for
        // messages.
        window = CreateWindowExW(0, u"PdfExportBenchWindow", u"main", WS_OVERLAPPEDWINDOW, 0, 0,
                                 300, 200, nullptr, nullptr, nullptr, nullptr);
        DetectPdfDriver();
    }
    TXMLObject client;
    _com_ptr_t<_XMLVrnDocument> document;
    HWND window = nullptr;
};

// The first caller builds the object before its timed loop, so neither benchmark measures opening
// the form. As it is never deleted, its COM references are not released while the process shuts
// down.
Export& TheExport() {
    static Export* shared = new Export; // kept for the process
    return *shared;
}

QString OutputIn(const char* name) {
    return QDir::temp().filePath(QString::fromLatin1(name));
}

void ExportThroughCommand(benchmark::State& state) {
    Export& run = TheExport();
    if (!run.document || !run.window) return state.SkipWithError("no document");
    const QString output = OutputIn("pdfexport-bench-command.pdf");
    // Every iteration writes to the same output path, so the files do not pile up.
    for (auto _ : state)
        if (!PrintDocumentToPdf(run.window, run.document, output))
            state.SkipWithError("export failed");
    LONG pages = 0;
    run.document->get_PageCount(&pages);
    state.counters["pages"] = pages;
}
BENCHMARK(ExportThroughCommand)->Unit(benchmark::kMillisecond)->MinTime(3);

// Without a receiver the driver asks for the file with its save dialog: answered at once.
BOOL AnswerSaveDialog(PLATFORM_COMMDLG* dialog) {
    // The single name stands for the user's choice and TRUE for its confirmation, so the timed
    // loop waits for nobody.
    dialog->files = {OutputIn("pdfexport-bench-direct.pdf").toStdU16String()};
    return TRUE;
}

void PrintOutDirect(benchmark::State& state) {
    Export& run = TheExport();
    if (!run.document) return state.SkipWithError("no document");
    // The hook is set before the first print, as the dialog would otherwise come up within the
    // loop.
    PlatformSetCommonDialogHook(AnswerSaveDialog);
    const std::u16string printer = GetPdfPrinterName().toStdU16String();
    for (auto _ : state)
        if (run.document->PrintOut(_bstr_t(u"WINSPOOLER"), _bstr_t(printer.c_str()), -1, -1, 1) !=
            S_OK)
            state.SkipWithError("print failed");
    // A failed print only marks the run and does not return, so control still comes here to remove
    // the hook.
    PlatformSetCommonDialogHook(nullptr);
}
BENCHMARK(PrintOutDirect)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char** argv) {
    return benchregistry::RunWithQt(argc, argv, RegisterCore,
                                    "pdfexport_bench: the core cannot be registered");
}
