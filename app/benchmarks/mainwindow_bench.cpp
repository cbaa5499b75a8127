// The main window's work after every update event of the core, with the real core: its
// commands' states and checks re-applied (UpdateCommands) and the status bar's page
// (UpdatePageStatus), on a generated form of 2,000 fields on 500 pages beside one of 20
// fields on 5 pages, each opened from the command line as the program opens it.
#include "app/benchmarks/benchregistry.h"
#include "app/benchmarks/generatedform.h"
#include "app/corecheck.h"
#include "app/mainwindow.h"
#include "app/xmlpanel.h"
#include "platform/com.h"
#include "platform/win32.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

bool RegisterCore() {
    if (!benchregistry::UseTemporaryStore("pennet-windowbench")) return false;
    const QString path = QString::fromUtf8(TARVEX_LIBRARY);
    HMODULE library = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.utf16()));
    if (!library) return false;
    auto enter = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(library, "DllRegisterServer"));
    return enter && enter() == S_OK;
}

// The window with the generated form opened from the command line, laid out to its last
// page.
struct OpenWindow {
    explicit OpenWindow(int fields) {
        const QString path = folder.filePath(QStringLiteral("fields.fo"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(FieldsForm(fields).toUtf8());
        file.close();
        SetProgramParameters({QStringLiteral("-s"), path});
        window = std::make_unique<TXMLPennet>();
        SetProgramParameters({});
        window->PostShow();
        const LONG wanted = (fields + 3) / 4;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 120000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            if (Pages() >= wanted) break;
        }
        opened = Pages() >= wanted;
        if (!opened)
            std::fprintf(stderr, "%ld of %ld pages, document %d\n", static_cast<long>(Pages()),
                         static_cast<long>(wanted), bool(window->Panel()->GetDocument()));
    }
    LONG Pages() const {
        LONG pages = 0;
        if (auto document = window->Panel()->GetDocument()) document->get_PageCount(&pages);
        return pages;
    }
    QTemporaryDir folder;
    std::unique_ptr<TXMLPennet> window;
    bool opened = false;
};

void UpdateCommandsAndPageStatus(benchmark::State& run) {
    OpenWindow form(static_cast<int>(run.range(0)));
    if (!form.opened) return run.SkipWithError("the generated form does not open");
    for (auto _ : run) {
        form.window->UpdateCommands();
        form.window->UpdatePageStatus();
    }
    run.counters["pages"] = static_cast<double>(form.Pages());
}

} // namespace

BENCHMARK(UpdateCommandsAndPageStatus)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return benchregistry::RunWithQt(argc, argv, RegisterCore,
                                    "mainwindow_bench: the core cannot be registered");
}
