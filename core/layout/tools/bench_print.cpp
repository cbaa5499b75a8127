// bench_print FORM OUT.pdf [REPEAT]: loads a form and prints it to the PDF printer through
// the core's print entry point (which lays out what the load left), REPEAT times in one
// process (1 by default), and prints for each run the document's page count, the pages the
// printer received and the times of the load, the print and the whole run. Exit 0 when every
// run printed as many pages as the document has; a clear message on standard error and a
// non-zero status when the form cannot be loaded or printed. Nobody sits at the machine:
// every message box the system raises is answered here, its text written to standard error,
// and makes the run fail.
#include "core/automation/printentry.h"
#include "core/document/doc.h"
#include "platform/testing/unattended.h"

#include <QApplication>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

int messageBoxes = 0;
int printedPages = 0;

std::string Utf8(LPCWSTR text) {
    return text != nullptr ? QString::fromUtf16(text).toStdString() : std::string();
}

int AnswerBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    ++messageBoxes;
    std::fprintf(stderr, "bench_print: %s: %s\n", Utf8(caption).c_str(), Utf8(text).c_str());
    return testing_support::ClosedBoxAnswer(type);
}

BOOL CountPage(HDC, int, BOOL endPage) {
    if (endPage) ++printedPages;
    return TRUE;
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_print FORM OUT.pdf [REPEAT]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The layout's warnings (features of the form it leaves out) go to standard error.
    if (!qEnvironmentVariableIsSet("PENNET_DEBUG_OUTPUT")) qputenv("PENNET_DEBUG_OUTPUT", "-");
    QApplication app(argc, argv);
    PlatformSetMessageBoxHook(&AnswerBox);
    PlatformSetPrintPageHook(&CountPage);
    const QString form = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const std::u16string out =
        QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath().toStdU16String();
    const int repeat = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    if (!QFileInfo::exists(form)) {
        std::fprintf(stderr, "bench_print: no such form: %s\n", argv[1]);
        return 1;
    }
    PlatformSetPdfPrinterOutput(out.c_str());
    for (int run = 0; run < repeat; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // A document lives in zero-filled memory, as its automation owner makes it.
        DOC* doc = new (std::calloc(1, sizeof(DOC))) DOC(nullptr);
        auto drop = [&] {
            doc->~DOC();
            std::free(doc);
        };
        if (!doc->LoadDocument(_variant_t(form.toStdU16String().c_str())) || messageBoxes > 0 ||
            doc->PageCount() == 0) {
            std::fprintf(stderr, "bench_print: the form cannot be loaded: %s\n", argv[1]);
            drop();
            return 1;
        }
        const double loaded = MsSince(start);
        printedPages = 0;
        const auto printStart = std::chrono::steady_clock::now();
        const bool printed =
            PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 1, -1, 1);
        const double printing = MsSince(printStart);
        const int pages = doc->PageCount();
        drop();
        if (!printed || messageBoxes > 0) {
            std::fprintf(stderr, "bench_print: printing failed: %s\n", argv[2]);
            return 1;
        }
        std::printf("pages %d ms %.1f printed %d load-ms %.1f print-ms %.1f\n", pages,
                    MsSince(start), printedPages, loaded, printing);
        if (printedPages != pages) {
            std::fprintf(stderr, "bench_print: the document has %d pages, the printer got %d\n",
                         pages, printedPages);
            return 1;
        }
    }
    return 0;
}
