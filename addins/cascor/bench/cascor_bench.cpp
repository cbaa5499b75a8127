// How long Cascor takes to parse and report style sheets, clean and with broken rule
// sets, beside MyCSS (Debian's libmodest) parsing the same text when the build found
// it. Both are measured warm: the parser of each is reused from one parse to the next.
// "memory/sheet" is the node storage Cascor held, over the sheet's size.
#include "addins/cascor/cssimporter.h"
#include "addins/cascor/tests/stylesheets.h"
#include "addins/cascor/tree.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#ifdef CASCOR_BENCH_MYCSS
#include <mycss/mycss.h>
#endif

namespace {

long reports = 0;
bool Count(const char*) {
    return ++reports;
}
bool CountValue(int, const char*) {
    return ++reports;
}

const std::string& Sheet(bool broken) {
    static const std::string clean = cascor_test::StyleSheet(5 << 20, false);
    static const std::string withErrors = cascor_test::StyleSheet(5 << 20, true);
    return broken ? withErrors : clean;
}

void Cascor(benchmark::State& state) {
    const std::string& text = Sheet(state.range(0) != 0);
    cssImportWithCallback(text.c_str(), Count, Count, CountValue); // warm up
    for (auto _ : state)
        cssImportWithCallback(text.c_str(), Count, Count, CountValue);
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
    state.counters["memory/sheet"] = double(cascor::NodeStorageBytes()) / double(text.size());
}
BENCHMARK(Cascor)->ArgName("broken")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef CASCOR_BENCH_MYCSS
void MyCss(benchmark::State& state) {
    const std::string& text = Sheet(state.range(0) != 0);
    mycss_t* mycss = mycss_create();
    mycss_init(mycss);
    mycss_entry_t* entry = mycss_entry_create();
    mycss_entry_init(mycss, entry);
    mycss_parse(entry, MyENCODING_UTF_8, text.data(), text.size()); // warm up
    mycss_entry_clean_all(entry);
    for (auto _ : state) {
        mycss_parse(entry, MyENCODING_UTF_8, text.data(), text.size());
        mycss_entry_clean_all(entry);
    }
    mycss_entry_destroy(entry, true);
    mycss_destroy(mycss, true);
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(MyCss)->ArgName("broken")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv) {
#ifndef CASCOR_BENCH_MYCSS
    std::fputs("MyCSS (libmodest-dev) was not found at build time: its figures are skipped.\n",
               stderr);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
