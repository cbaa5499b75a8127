// Interning character formats: a million look-ups over a few hundred distinct formats,
// the way format resolution re-interns the formats of every element on every pass.
#include "core/foundation/formats.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kLookups = 1000000;

// `count` distinct formats. With `lateSlotsOnly` they differ only in the help-text
// handle, a slot in the second half of the record (form fields with their own help).
std::vector<CharProps> MakeFormats(int count, bool lateSlotsOnly) {
    std::vector<CharProps> formats(count);
    for (int i = 0; i < count; ++i) {
        formats[i].SetDefaults();
        if (lateSlotsOnly) {
            formats[i].Put(kCharHelpText, 1000 + 4 * i);
        } else {
            formats[i].Put(kCharFontSize, 160 + 20 * (i % 20));
            formats[i].Put(kCharBold, (i / 20) % 2);
            formats[i].Put(kCharColour, 0x10101 * (i / 40));
        }
    }
    return formats;
}

void Intern(benchmark::State& state, bool lateSlotsOnly) {
    const std::vector<CharProps> formats = MakeFormats(int(state.range(0)), lateSlotsOnly);
    CharPropRef ref;
    for (const CharProps& format : formats)
        ref.SetRecord(format); // stored once before timing
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i)
            ref.SetRecord(formats[i % formats.size()]);
        benchmark::DoNotOptimize(ref.Handle());
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_InternFormats(benchmark::State& state) {
    Intern(state, false);
}
void BM_InternFormatsDifferingLate(benchmark::State& state) {
    Intern(state, true);
}

BENCHMARK(BM_InternFormats)->Arg(1)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InternFormatsDifferingLate)->Arg(1)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace
