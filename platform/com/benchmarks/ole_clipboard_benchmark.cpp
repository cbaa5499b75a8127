// A 10 MB clipboard round trip through the OLE layer (OleSetClipboard from the editor's
// kind of data source, OleGetClipboard, GetData of the private format) against the same
// bytes through QClipboard and QMimeData directly, in one run.
#include "platform/com/tests/ole_sample/sample_source.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// 10 * 1,048,576 = 10,485,760 bytes.
constexpr size_t kBytes = 10u << 20;

std::vector<char> Payload() {
    std::vector<char> bytes(kBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

void ThroughTheLayer(benchmark::State& state) {
    CLIPFORMAT format = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(u"VrnXML"));
    // One source serves all iterations, so building its payload is not measured. The reference
    // held here is released after the loop.
    IDataObject* source = new olesample::SampleSource(format, Payload(), u"");
    // Asks for the full content, with -1 for no particular page, in a global memory block.
    FORMATETC asked{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    for (auto _ : state) {
        if (OleSetClipboard(source) != S_OK) state.SkipWithError("OleSetClipboard failed");
        IDataObject* clip = nullptr;
        OleGetClipboard(&clip);
        STGMEDIUM medium{};
        if (clip->GetData(&asked, &medium) != S_OK) state.SkipWithError("GetData failed");
        // The pointer holds until GlobalUnlock, so the last byte is read in between.
        const char* bytes = static_cast<const char*>(GlobalLock(medium.hGlobal));
        benchmark::DoNotOptimize(bytes[kBytes - 1]);
        GlobalUnlock(medium.hGlobal);
        // Gives back what GetData handed over; without it each iteration would keep its block.
        ReleaseStgMedium(&medium);
        clip->Release();
    }
    source->Release();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void QtDirectly(benchmark::State& state) {
    std::vector<char> payload = Payload();
    const QString type = QStringLiteral("application/x-pennet-format-vrnxml");
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (auto _ : state) {
        auto* mime = new QMimeData;
        // This QByteArray constructor copies the bytes, so an iteration pays for a full copy of
        // the payload.
        mime->setData(type, QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));
        // The clipboard takes ownership of the mime data, which is why it is not deleted here.
        clipboard->setMimeData(mime);
        QByteArray bytes = clipboard->mimeData()->data(type);
        benchmark::DoNotOptimize(bytes.constData()[kBytes - 1]);
    }
    // Counts the payload once per iteration, however often it is copied on the way, as the other
    // benchmark does.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

} // namespace

BENCHMARK(ThroughTheLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(QtDirectly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    // The final 0 keeps a platform the user has already chosen. QApplication reads the variable
    // when it is constructed, so this comes first.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
