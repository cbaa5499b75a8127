// The automation document's overhead on the main road and on events. Opening and saving a
// generated 500-page form through the documents collection (Open, SaveAs, release) beside
// DOC::LoadDocument and DOC::SaveDocument called directly on a document of the same
// application (same options, same layout work): the goal is within 1.1x. Firing event 114
// (six arguments) through the document's connection point to one sink beside that sink's
// Invoke called directly with the same arguments: the goal is within 3x.
#include "core/automation/appobject.h"
#include "core/automation/benchmarks/benchapplication.h"
#include "core/automation/document.h"
#include "core/automation/events.h"
#include "core/document/doc.h"
#include "core/document/tests/xmlfixture.h"
#include "core/layout/benchmarks/benchforms.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The 500-page form and where it is saved to.
struct FormFiles {
    std::u16string form, saved;
};

const FormFiles& Files() {
    static const FormFiles files{
        benchforms::Wide(benchforms::FormFile(500)),
        benchforms::Wide(
            (std::filesystem::temp_directory_path() / "document-bench-saved.fo").string())};
    return files;
}

using benchapp::Application;

Application& App() {
    static Application* app = new Application(0); // kept for the process
    return *app;
}

void OpenSaveThroughCollection(benchmark::State& state) {
    const FormFiles& files = Files();
    Application& app = App();
    if (!app.documents) return state.SkipWithError("no application");
    for (auto _ : state) {
        _XMLVrnDocument* document = nullptr;
        if (app.documents->Open(_variant_t(files.form.c_str()), &document) != S_OK)
            return state.SkipWithError("open failed");
        document->put_Saved(0);
        if (document->SaveAs(_bstr_t(files.saved.c_str())) != S_OK)
            state.SkipWithError("save failed");
        document->Release();
    }
}
BENCHMARK(OpenSaveThroughCollection)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same work on a DOC made and destroyed here (zero-filled memory, as the document
// object makes it) whose owner is a document of the same application, so the options
// and the layout done at load are the same.
void LoadSaveDirect(benchmark::State& state) {
    const FormFiles& files = Files();
    Application& app = App();
    if (!app.documents) return state.SkipWithError("no application");
    _XMLVrnDocument* document = nullptr;
    app.documents->Open(_variant_t(), &document);
    auto* owner = static_cast<_DocumentI*>(document);
    for (auto _ : state) {
        DOC* doc = new (ZeroAlloc(sizeof(DOC))) DOC(owner);
        if (!doc->LoadDocument(_variant_t(files.form.c_str())))
            return state.SkipWithError("load failed");
        doc->filePath = _variant_t(files.saved.c_str());
        doc->BumpChangeCount(false);
        if (doc->SaveDocument(false, false) != S_OK) state.SkipWithError("save failed");
        doc->~DOC();
        std::free(doc);
    }
    document->Release();
}
BENCHMARK(LoadSaveDirect)->Unit(benchmark::kMillisecond)->MinTime(3);

// A sink that only counts its calls.
class CountingSink final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != _XMLVrnDocumentEvents::iid) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        calls += params != nullptr ? params->cArgs : 0;
        return S_OK;
    }
    uint64_t calls = 0;
};

// Event 114 (key, two offsets, three texts) from the document to one sink.
void FireKeyDownThroughThePoint(benchmark::State& state) {
    Application& app = App();
    if (!app.documents) return state.SkipWithError("no application");
    _XMLVrnDocument* document = nullptr;
    app.documents->Open(_variant_t(u"<a>text</a>"), &document);
    CountingSink sink;
    IConnectionPointContainer* container = nullptr;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    document->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    container->FindConnectionPoint(_XMLVrnDocumentEvents::iid, &point);
    point->Advise(&sink, &cookie);
    DOC* doc = static_cast<_DocumentI*>(document)->Doc();
    for (auto _ : state) {
        EVENTARGS args;
        args.FromIntsAndTexts(13, 4, 4, u"x", u"value", u"string");
        benchmark::DoNotOptimize(doc->FireEventArgs(kEventFormFieldKeyDown, args));
    }
    state.counters["calls"] = double(sink.calls / 6);
    point->Unadvise(cookie);
    point->Release();
    container->Release();
    document->Release();
}
BENCHMARK(FireKeyDownThroughThePoint);

// The sink's Invoke called directly with the same six arguments.
void InvokeKeyDownDirect(benchmark::State& state) {
    CountingSink sink;
    for (auto _ : state) {
        EVENTARGS args;
        args.FromIntsAndTexts(13, 4, 4, u"x", u"value", u"string");
        VARIANT result;
        VariantInit(&result);
        benchmark::DoNotOptimize(sink.Invoke(kEventFormFieldKeyDown, IID_NULL, 0, DISPATCH_METHOD,
                                             &args.params, &result, nullptr, nullptr));
        VariantClear(&result);
    }
    state.counters["calls"] = double(sink.calls / 6);
}
BENCHMARK(InvokeKeyDownDirect);

} // namespace

int main(int argc, char** argv) {
    return benchforms::RunWithQt(argc, argv);
}
