// The hot spot under the pointer, looked up on every mouse move: a view with 20,000
// registered hot spots must answer within 2x of one with 20 (the grid maps a point to its
// record with three table reads, whatever the count).
#include "core/interaction/hotspots.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// A view whose registry holds `count` hot spots tiling the top left of the screen.
std::unique_ptr<ViewWindow> ViewWithHotSpots(int count) {
    auto view = std::make_unique<ViewWindow>(nullptr, nullptr);
    const int columns = int(std::ceil(std::sqrt(double(count))));
    const int size = std::max(2, 800 / columns);
    for (int i = 0; i < count; ++i) {
        const int x = (i % columns) * size, y = (i / columns) * size;
        view->hotSpots.Register(RECT{x, y, x + size - 1, y + size - 1},
                                i % 2 == 0 ? ACTIVERECT(ACTRUN(nullptr))
                                           : ACTIVERECT(ACTFRAME(nullptr)));
    }
    return view;
}

void BM_FindActiveAreaAt(benchmark::State& state) {
    const int count = int(state.range(0));
    std::unique_ptr<ViewWindow> view = ViewWithHotSpots(count);
    uint32_t seed = 12345;
    int found = 0;
    for (auto _ : state) {
        seed = seed * 1664525u + 1013904223u;
        const POINT p{LONG(seed % 800), LONG((seed >> 12) % 800)};
        const ACTIVERECT spot = FindActiveAreaAt(view.get(), p);
        found += spot.kind != HotSpotKind::Outside;
        benchmark::DoNotOptimize(spot);
    }
    state.counters["records"] = double(view->hotSpots.spots.size());
    state.counters["hit_ratio"] = double(found) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_FindActiveAreaAt)->Arg(20)->Arg(20000);

} // namespace
