// How long Cascor takes to parse and report style sheets of growing size; the time
// per byte stays flat (the parse is linear).
#include "addins/cascor/cssimporter.h"
#include "addins/cascor/tests/stylesheets.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

long reports = 0;
bool Count(const char*) {
    return ++reports;
}
bool CountValue(int, const char*) {
    return ++reports;
}

void ParseStyleSheet(benchmark::State& state) {
    std::string text = cascor_test::LargeStyleSheet(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        cssImportWithCallback(text.c_str(), Count, Count, CountValue);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}

BENCHMARK(ParseStyleSheet)
    ->RangeMultiplier(4)
    ->Range(64 << 10, 4 << 20)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
