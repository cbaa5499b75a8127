// bench_print FORM OUT.pdf [REPEAT]: loads a form, lays it out and prints it to the PDF
// printer through the core's print entry point, REPEAT times in one process (1 by default),
// and prints the page count and the time of each run. Exit 0 when every run printed; a clear
// message and a non-zero status when the form cannot be loaded or printed.
#include "core/automation/printentry.h"
#include "core/document/doc.h"

#include <QApplication>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_print FORM OUT.pdf [REPEAT]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The layout's warnings (features of the form it leaves out) go to standard error.
    if (!qEnvironmentVariableIsSet("PENNET_DEBUG_OUTPUT")) qputenv("PENNET_DEBUG_OUTPUT", "-");
    QApplication app(argc, argv);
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
        if (!doc->LoadDocument(_variant_t(form.toStdU16String().c_str())) ||
            doc->PageCount() == 0) {
            std::fprintf(stderr, "bench_print: the form cannot be loaded: %s\n", argv[1]);
            drop();
            return 1;
        }
        doc->FormatAll();
        const int pages = doc->PageCount();
        if (!PrintDocumentOut(doc, u"WINSPOOL", PLATFORM_PDF_PRINTER_NAME, 1, -1, 1)) {
            std::fprintf(stderr, "bench_print: printing failed: %s\n", argv[2]);
            drop();
            return 1;
        }
        drop();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::printf("pages %d ms %.1f\n", pages, ms);
    }
    return 0;
}
