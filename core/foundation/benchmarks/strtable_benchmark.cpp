// Interning and looking up strings in STRTABLE, beside the same work on a
// std::unordered_map<std::u16string, int> holding a count per string, and MHEAP
// allocation and freeing.
#include "core/foundation/mheap.h"
#include "core/foundation/strtable.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kOperations = 1000000;

// Names shaped like the ones the core interns: element and attribute names with numbers.
std::vector<std::u16string> MakeNames(int distinct) {
    std::vector<std::u16string> names;
    names.reserve(size_t(distinct));
    for (int i = 0; i < distinct; ++i) {
        std::string text = "field-" + std::to_string(i) + (i % 3 == 0 ? "-value" : "");
        names.emplace_back(text.begin(), text.end());
    }
    return names;
}

// kOperations indexes below `count` in a fixed random order.
std::vector<size_t> RandomOrder(size_t count) {
    std::mt19937 random(7);
    std::vector<size_t> order(kOperations);
    for (size_t& i : order)
        i = random() % count;
    return order;
}

// 1,000,000 interning calls over a set of distinct names, in a fresh table, then every
// reference released again.
void InternStrings(benchmark::State& state) {
    std::vector<std::u16string> names = MakeNames(int(state.range(0)));
    std::vector<HEAPHANDLE> handles(kOperations);
    for (auto _ : state) {
        STRTABLE table;
        for (int i = 0; i < kOperations; ++i)
            handles[size_t(i)] = table.Add(names[size_t(i) % names.size()].c_str());
        for (HEAPHANDLE h : handles)
            table.Release(h);
        benchmark::DoNotOptimize(table.StringCount());
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(InternStrings)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same on the standard map: a count per string, erased when it drops to 0.
void InternStringsStdMap(benchmark::State& state) {
    std::vector<std::u16string> names = MakeNames(int(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<std::u16string, int> map;
        for (int i = 0; i < kOperations; ++i)
            ++map[names[size_t(i) % names.size()]];
        for (int i = 0; i < kOperations; ++i) {
            auto it = map.find(names[size_t(i) % names.size()]);
            if (--it->second == 0) map.erase(it);
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(InternStringsStdMap)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 1,000,000 lookups of names already in the table (an interning call that finds the
// item, and the release of the reference it took).
void LookUpStrings(benchmark::State& state) {
    std::vector<std::u16string> names = MakeNames(int(state.range(0)));
    STRTABLE table;
    for (const std::u16string& name : names)
        table.Add(name.c_str());
    std::vector<size_t> order = RandomOrder(names.size());
    for (auto _ : state) {
        for (size_t i : order) {
            HEAPHANDLE h = table.Add(names[i].c_str());
            benchmark::DoNotOptimize(h);
            table.Release(h);
        }
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(LookUpStrings)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same on the standard map: find the string, take and drop a count.
void LookUpStringsStdMap(benchmark::State& state) {
    std::vector<std::u16string> names = MakeNames(int(state.range(0)));
    std::unordered_map<std::u16string, int> map;
    for (const std::u16string& name : names)
        map[name] = 1;
    std::vector<size_t> order = RandomOrder(names.size());
    for (auto _ : state) {
        for (size_t i : order) {
            auto it = map.find(names[i]);
            ++it->second;
            benchmark::DoNotOptimize(it);
            --it->second;
        }
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(LookUpStringsStdMap)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 1,000,000 allocations of mixed sizes with interleaved frees, as the string table and
// the maps use the heap.
void HeapAllocFree(benchmark::State& state) {
    std::mt19937 random(11);
    std::vector<DWORD> sizes(kOperations);
    for (DWORD& s : sizes)
        s = 20 + random() % 120;
    const size_t live = size_t(state.range(0));
    for (auto _ : state) {
        MHEAP heap;
        std::vector<HEAPITEM*> items(live, nullptr);
        for (int i = 0; i < kOperations; ++i) {
            HEAPITEM*& slot = items[size_t(i) % live];
            if (slot != nullptr) heap.Free(slot);
            slot = heap.Alloc(sizes[size_t(i)]);
        }
        for (HEAPITEM* item : items)
            heap.Free(item);
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(HeapAllocFree)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
