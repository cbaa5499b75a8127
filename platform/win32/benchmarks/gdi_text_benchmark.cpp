// Measuring words through the layer (GetTextExtentExPointW on a twips context, with fit
// counting and per-character extents) against QFontMetricsF directly, in one run.
#include "platform/win32.h"

#include <QApplication>
#include <QFontMetricsF>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Times measuring a million words per iteration, once with GetTextExtentExPointW on a context
// scaled to twips and once with QFontMetricsF. Both sides go round the same list from Words and
// use Arial at a matching size. Contexts, fonts and converted strings are made before the timed
// loop, so only the measuring counts.
constexpr int kWords = 1000000;

const std::vector<std::u16string>& Words() {
    static const std::vector<std::u16string> words = [] {
        static const char16_t* base[] = {u"the",      u"quick",   u"brown",        u"fox",
                                         u"jumps",    u"over",    u"lazy",         u"dog",
                                         u"formulář", u"podpis",  u"elektronický", u"Příjmení",
                                         u"address",  u"2026-12", u"submission",   u"value"};
        std::vector<std::u16string> out;
        out.reserve(1000);
        // Every third word gets an "s", starting with "thes", so the 16 bases give 32 different
        // texts.
        for (int i = 0; i < 1000; ++i)
            out.push_back(std::u16string(base[i % 16]) + (i % 3 ? u"" : u"s"));
        return out;
    }();
    return words;
}

void ThroughTheLayer(benchmark::State& state) {
    HDC dc = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
    // The two extents below take effect only in a mode that lets the scale be set.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    // Maps 1440 units to one inch of device pixels, so a unit is a twip.
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
    // 240 twips are a sixth of an inch, or 16 pixels at 96 dpi, the size QtDirectly sets.
    HFONT font =
        CreateFontW(-240, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
    SelectObject(dc, font);
    const auto& words = Words();
    // Takes one extent per character; the longest word has 13.
    INT dx[64];
    for (auto _ : state) {
        long long total = 0;
        for (int i = 0; i < kWords; ++i) {
            const std::u16string& w = words[i % words.size()];
            SIZE size;
            INT fit = 0;
            // The limit of 100000 twips is far wider than any word, so every character fits and is
            // measured.
            GetTextExtentExPointW(dc, w.data(), static_cast<int>(w.size()), 100000, &fit, dx,
                                  &size);
            total += size.cx + fit;
        }
        benchmark::DoNotOptimize(total);
    }
    // The context goes first, because the font is still selected into it.
    DeleteDC(dc);
    DeleteObject(font);
}

void QtDirectly(benchmark::State& state) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    QFontMetricsF fm(font);
    std::vector<QString> words;
    for (const auto& w : Words())
        words.push_back(QString::fromStdU16String(w));
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < kWords; ++i)
            total += fm.horizontalAdvance(words[i % words.size()]);
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

BENCHMARK(ThroughTheLayer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QtDirectly)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
