// A six-argument document event (the form-field key event: three numbers, three texts)
// fired by the stand-in core through its connection point into the sink of a panel's
// client and on into an empty handler, beside an IDispatch::Invoke of a six-argument
// method on the COM runtime's test server. Both servers are registered into a temporary
// store; both libraries lie beside this program.
#include "app/tests/fakecore/fakecore.h"
#include "app/xmlpanel.h"
#include "app/benchmarks/benchregistry.h"
#include "platform/com.h"
#include "platform/com/tests/testserver/testserver.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Gives the path of a file in the program's own folder. GetModuleFileNameW with a null module
// answers the program's path; the cut keeps its last slash, so "/b/event_bench" and "x.so" give
// "/b/x.so". Without a slash, npos + 1 wraps to 0 and the bare name is left.
std::u16string Beside(const char16_t* name) {
    WCHAR path[1024];
    DWORD n = GetModuleFileNameW(nullptr, path, 1024);
    std::u16string text(path, n);
    return text.substr(0, text.rfind(u'/') + 1) + name;
}

// The library stays loaded on success, because the caller may look up further exports through the
// returned handle. Null covers a failed load, a missing export and a registration that answers
// anything but S_OK.
HMODULE Register(const char16_t* name) {
    HMODULE library = LoadLibraryW(Beside(name).c_str());
    if (!library) return nullptr;
    auto enter = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(library, "DllRegisterServer"));
    return enter && enter() == S_OK ? library : nullptr;
}

// Filled by RegisterServers, which answers false if it would stay null; the benchmark reads it
// without a check of its own.
FakeCore* core = nullptr;

bool RegisterServers() {
    // This comes before both registrations, so that they are written to the temporary store.
    if (!benchregistry::UseTemporaryStore("pennet-eventbench")) return false;
    HMODULE fake = Register(u"libpennet_fakecore.so");
    if (!fake || !Register(u"libtestcomserver.so")) return false;
    auto control = reinterpret_cast<FakeCoreControlProc>(GetProcAddress(fake, "FakeCoreControl"));
    core = control ? control() : nullptr;
    return core != nullptr;
}

// The event's arguments as DISPPARAMS hold them (last first): key, offsets, texts.
struct SixArguments {
    // The texts fill places 0 to 2 and the numbers 3 to 5. Read from the end, as DISPPARAMS are,
    // the call is (56, 3, 4, "8", "2026-12-18", "date").
    SixArguments() {
        const char16_t* texts[] = {u"date", u"2026-12-18", u"8"};
        for (int k = 0; k < 3; ++k) {
            VariantInit(&values[k]);
            values[k].vt = VT_BSTR;
            values[k].bstrVal = SysAllocString(texts[k]);
        }
        const LONG numbers[] = {4, 3, 56};
        for (int k = 3; k < 6; ++k) {
            VariantInit(&values[k]);
            values[k].vt = VT_I4;
            values[k].lVal = numbers[k - 3];
        }
        // The pointer leads into this same object, so a copy would still refer to the first
        // object's values.
        params = DISPPARAMS{values, nullptr, 6, 0};
    }
    // Frees the three strings; for the numbers the call merely resets the type.
    ~SixArguments() {
        for (VARIANT& v : values)
            VariantClear(&v);
    }
    VARIANT values[6];
    DISPPARAMS params;
};

void DocumentEventThroughPanel(benchmark::State& state) {
    QWidget form;
    form.resize(400, 300);
    auto* panel = new TXMLPanel(&form);
    panel->resize(400, 300);
    panel->SetInitialDocument(QStringLiteral("/forms/sample.fo"));
    int handled = 0;
    panel->Client().DocSink().Set(
        &TXMLDocEventSink::Handlers::OnFormFieldKeyDown,
        TFormFieldKeyDown([&handled](TEventSender*, int, int, int, const std::u16string&,
                                     const std::u16string&, const std::u16string&) {
            ++handled;
            return VARIANT_TRUE;
        }));
    form.show();
    QElapsedTimer clock;
    clock.start();
    // The panel gets 300 ms of event handling to open its document and connect its sink before the
    // count is checked.
    while (clock.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (core->DocumentSinks(nullptr) != 1) return state.SkipWithError("the panel is not connected");
    SixArguments args;
    VARIANT result;
    VariantInit(&result);
    for (auto _ : state) {
        benchmark::DoNotOptimize(core->FireDocumentEvent(114, &args.params, &result));
        // Clearing is part of the timed work in both benchmarks, and the result is empty again for
        // the next call.
        VariantClear(&result);
    }
    // The counter starts at 0 in each run of this function, so 1000 iterations must leave exactly
    // 1000 here.
    if (handled != static_cast<int>(state.iterations()))
        state.SkipWithError("the handler was not reached on every firing");
}

void TestServerSixArgumentInvoke(benchmark::State& state) {
    CLSID clsid;
    ITestObject* object = nullptr;
    // The object is created only once the class id was found, since || stops at the first failure.
    if (FAILED(CLSIDFromProgID(TESTSERVER_PROGID, &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ITestObject::iid,
                                reinterpret_cast<void**>(&object))))
        return state.SkipWithError("the test server is not registered");
    SixArguments args;
    VARIANT result;
    VariantInit(&result);
    for (auto _ : state) {
        benchmark::DoNotOptimize(object->Invoke(16, IID_NULL, 0, DISPATCH_METHOD, &args.params,
                                                &result, nullptr, nullptr));
        VariantClear(&result);
    }
    // Gives back the reference that CoCreateInstance handed out.
    object->Release();
}

} // namespace

BENCHMARK(DocumentEventThroughPanel);
BENCHMARK(TestServerSixArgumentInvoke);

int main(int argc, char** argv) {
    return benchregistry::RunWithQt(
        argc, argv, RegisterServers,
        "event_bench: the servers beside the program cannot be registered");
}
