// Memory-mode eWrite in 100-byte pieces: 10 MB should cost about ten times 1 MB (the
// block grows amortised, not by one copy of everything per write).
#include "lang/select/filehelp.h"

#include "platform/win32/kernel_globalmem.h"

#include <benchmark/benchmark.h>

static void BM_MemoryWrite(benchmark::State& state) {
    const int total = int(state.range(0));
    char piece[100] = {};
    for (auto _ : state) {
        READWRITE rw{};
        rw.memoryMode = 1;
        rw.memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
        for (int written = 0; written < total; written += 100)
            eWrite(&rw, piece, 100);
        benchmark::DoNotOptimize(rw.position);
        GlobalFree(rw.memory);
    }
}
BENCHMARK(BM_MemoryWrite)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
