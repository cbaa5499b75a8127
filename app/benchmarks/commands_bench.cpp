// The commands' state read from the real core and UpdateCommands applied to it, as after
// every update event of the core: on a generated form of 2,000 fields on 500 pages beside
// one of 20 fields on 5 pages. The core is registered into a temporary store.
#include "app/commands.h"
#include "app/commandstate.h"
#include "app/corecall.h"
#include "app/xmlobject.h"
#include "app/benchmarks/benchregistry.h"
#include "app/benchmarks/generatedform.h"
#include "platform/com.h"
#include "platform/win32.h"
#include "platform/win32/paths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

bool RegisterCore() {
    if (!benchregistry::UseTemporaryStore("pennet-commandsbench")) return false;
    const QString path = QString::fromUtf8(TARVEX_LIBRARY);
    HMODULE library = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.utf16()));
    if (!library) return false;
    auto enter = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(library, "DllRegisterServer"));
    return enter && enter() == S_OK;
}

void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A client of the core with the generated form open in a view.
struct OpenForm {
    explicit OpenForm(int fields) {
        host.resize(800, 600);
        host.show();
        client.CreateApplication();
        VARIANT form = TextVariant(FieldsForm(fields));
        opened = client.OpenDocument(form);
        VariantClear(&form);
        if (opened) view = client.CreateView(HwndFromWidget(&host));
        opened = opened && view;
        Pump(200);
    }
    QWidget host;
    TXMLObject client;
    _com_ptr_t<_XMLVrnView> view; // the view lives while someone holds it
    bool opened = false;
};

// The state the window fills: the core's part read anew, its own flags as on a form.
CommandState FormState() {
    CommandState state;
    state.panelVisible = state.isForm = state.viewFocused = true;
    state.helpState = 1;
    state.contextBits = 3;
    return state;
}

void ReadAndUpdateCommands(benchmark::State& run) {
    OpenForm form(static_cast<int>(run.range(0)));
    if (!form.opened) return run.SkipWithError("the generated form does not open");
    CommandState state = FormState();
    CommandsShown shown = InitialCommands();
    for (auto _ : run) {
        ReadCoreCommandState(form.client, state);
        UpdateCommands(state, shown);
        benchmark::DoNotOptimize(shown);
    }
    if (!state.documentOpen) run.SkipWithError("no document read");
    run.counters["mode"] = state.modeExists;
    LONG pages = 0;
    if (auto document = form.client.GetDocument()) document->get_PageCount(&pages);
    run.counters["pages"] = pages;
}

void UpdateCommandsOnly(benchmark::State& run) {
    OpenForm form(static_cast<int>(run.range(0)));
    if (!form.opened) return run.SkipWithError("the generated form does not open");
    CommandState state = FormState();
    ReadCoreCommandState(form.client, state);
    CommandsShown shown = InitialCommands();
    for (auto _ : run) {
        UpdateCommands(state, shown);
        benchmark::DoNotOptimize(shown);
    }
}

} // namespace

BENCHMARK(ReadAndUpdateCommands)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateCommandsOnly)->Arg(20)->Arg(2000);

int main(int argc, char** argv) {
    return benchregistry::RunWithQt(argc, argv, RegisterCore,
                                    "commands_bench: the core cannot be registered");
}
