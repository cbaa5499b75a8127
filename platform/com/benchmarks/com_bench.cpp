// The COM runtime's hot paths on the runtime tests' in-process server
// (libtestcomserver.so beside this program, registered into a temporary store):
// a two-argument method called late bound through IDispatch::Invoke beside the same
// call through the vtable, and an object created by ProgID beside the bare
// IClassFactory::CreateInstance of the same class.
#include "platform/com.h"
#include "platform/com/tests/testserver/testserver.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Takes the folder from the program's own path. Without a slash rfind answers npos, and npos + 1
// wraps to 0, which leaves the bare file name.
std::u16string ServerPath() {
    WCHAR path[1024];
    DWORD n = GetModuleFileNameW(nullptr, path, 1024);
    std::u16string text(path, n);
    return text.substr(0, text.rfind(u'/') + 1) + u"libtestcomserver.so";
}

// Registers the server into a temporary store for the life of the program.
bool RegisterServer() {
    // Static so that the exit handler, which captures nothing, can still reach the name. It is
    // constructed before the handler is registered, so it is destroyed after the handler has run.
    static std::string folder;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pennet-combench-XXXXXX").string();
    // Replaces the X characters in place, so the pattern holds the real folder name from here on.
    if (!mkdtemp(pattern.data())) return false;
    folder = pattern;
    // Must be set before the server registers itself, or its entries would not go to the temporary
    // store.
    setenv(PLATFORM_ENV_REGISTRY_ROOT, folder.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    HMODULE server = LoadLibraryW(ServerPath().c_str());
    if (!server) return false;
    auto enter = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(server, "DllRegisterServer"));
    return enter && enter() == S_OK;
}

// Looks up the ProgID and then creates the object, which is the whole path that CreateByProgId
// measures. The caller owns the reference; null means that either step failed.
ITestObject* NewObject() {
    ITestObject* object = nullptr;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(TESTSERVER_PROGID, &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ITestObject::iid,
                                reinterpret_cast<void**>(&object))))
        return nullptr;
    return object;
}

void DirectVtableCall(benchmark::State& state) {
    ITestObject* object = NewObject();
    if (!object) return state.SkipWithError("the test server is not registered");
    LONG a = 40, b = 2, sum = 0;
    for (auto _ : state) {
        // Keeps the compiler from dropping a call whose result is otherwise unused.
        benchmark::DoNotOptimize(object->Add(a, b, &sum));
        benchmark::DoNotOptimize(sum);
    }
    object->Release();
}

void DispatchInvoke(benchmark::State& state) {
    ITestObject* object = NewObject();
    if (!object) return state.SkipWithError("the test server is not registered");
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_I4; // the last argument comes first
    args[0].lVal = 2;
    args[1].vt = VT_I4;
    args[1].lVal = 40;
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    for (auto _ : state) {
        // The member is given by its number, so no lookup of a name is part of the measured time.
        HRESULT hr =
            object->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(hr);
        benchmark::DoNotOptimize(result.lVal);
    }
    // Checked once after the loop, so that the comparison does not add to the time of a call. 40 +
    // 2 must give 42.
    if (result.lVal != 42) state.SkipWithError("wrong sum");
    object->Release();
}

void CreateByProgId(benchmark::State& state) {
    ITestObject* first = NewObject(); // the first creation loads the server
    if (!first) return state.SkipWithError("the test server is not registered");
    first->Release();
    for (auto _ : state) {
        ITestObject* object = NewObject();
        benchmark::DoNotOptimize(object);
        object->Release();
    }
}

void FactoryCreateInstance(benchmark::State& state) {
    IClassFactory* factory = nullptr;
    // The class object is fetched outside the loop. The loop therefore measures creation alone,
    // and the difference from CreateByProgId is the cost of the lookups.
    if (FAILED(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory))))
        return state.SkipWithError("the test server is not registered");
    for (auto _ : state) {
        ITestObject* object = nullptr;
        factory->CreateInstance(nullptr, ITestObject::iid, reinterpret_cast<void**>(&object));
        benchmark::DoNotOptimize(object);
        object->Release();
    }
    factory->Release();
}

} // namespace

BENCHMARK(DirectVtableCall);
BENCHMARK(DispatchInvoke);
BENCHMARK(FactoryCreateInstance)->Unit(benchmark::kMicrosecond);
BENCHMARK(CreateByProgId)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Registration comes before any benchmark runs, since the benchmarks find the class through
    // the store.
    if (!RegisterServer()) {
        std::fprintf(stderr, "cannot register libtestcomserver.so beside the program\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
