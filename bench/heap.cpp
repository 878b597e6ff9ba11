// The tracked allocator (two TLSF heaps with tags and guards) side by side
// with glibc malloc on one random pattern: a pool of live blocks, filled
// before timing, where each step frees a random block and puts a new one of
// 16 B to 64 KiB (log-uniform, so small blocks dominate as in the library)
// in its place, so the live set stays steady. Compare the rows'
// items_per_second (one item = one free plus one allocation); the figure is
// the ratio. Both run in a process that has threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "process_threads.h"
#include "vudav/base/heap.h"
#include "vudav/base/memory.h"

namespace {

constexpr int kSlots = 2048;
constexpr int kSteps = 1 << 16;

struct Step {
    std::uint32_t slot;
    std::uint32_t size;
};

const std::vector<Step>& Pattern() {
    static const std::vector<Step> steps = [] {
        std::mt19937 rng(20261212);
        std::uniform_real_distribution<double> logSize(std::log(16.0), std::log(65536.0));
        std::vector<Step> s(kSteps);
        for (Step& step : s) {
            step.slot = rng() % kSlots;
            step.size = static_cast<std::uint32_t>(std::exp(logSize(rng)));
        }
        return s;
    }();
    return steps;
}

template <typename Alloc, typename Free>
void Run(benchmark::State& state, Alloc alloc, Free release) {
    const std::vector<Step>& steps = Pattern();
    std::vector<void*> slots(kSlots, nullptr);
    for (int i = 0; i < kSlots; ++i) slots[i] = alloc(steps[i].size);
    for (auto _ : state) {
        for (const Step& s : steps) {
            void*& slot = slots[s.slot];
            release(slot);
            slot = alloc(s.size);
            static_cast<volatile char*>(slot)[0] = 1;
        }
    }
    for (void* slot : slots) release(slot);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSteps);
}

void TrackedHeap(benchmark::State& state) {
    Run(state, [](std::size_t n) { return VD_ALLOC(n); }, [](void* p) { VD_FREE(p); });
}

// One heap used directly, without the front end's lock and totals. It is
// made once for every run, as the library makes its heaps once: a heap made
// anew on each call would time the system's fresh pages as well. Its pages
// come as the library's heaps get theirs: a region the heap gives back is
// kept (a few of them) and handed out again for a request of about its size,
// where the bare system callbacks would unmap it and fault in fresh pages
// for the next, which glibc, keeping its freed memory, never pays either.
struct KeptPages {
    static constexpr int kMax = 4;
    VuDav::HEAP_PAGE_RECORD Page[kMax];
    int Count = 0;
};

int ReserveKeptPages(void* data, VuDav::HEAP_PAGE_RECORD* page, std::size_t size) {
    auto* kept = static_cast<KeptPages*>(data);
    for (int i = 0; i < kept->Count; ++i) {
        const std::size_t have = kept->Page[i].Size;
        if (have < size || have - size > size / 4) continue;
        *page = kept->Page[i];
        kept->Page[i] = kept->Page[--kept->Count];
        return 0;
    }
    return VuDav::ReserveRegionPages(nullptr, page, size);
}

void KeepPages(void* data, VuDav::HEAP_PAGE_RECORD* page) {
    auto* kept = static_cast<KeptPages*>(data);
    if (kept->Count == KeptPages::kMax) {
        VuDav::ReleaseRegionPages(nullptr, &kept->Page[0]);
        for (int i = 1; i < kept->Count; ++i) kept->Page[i - 1] = kept->Page[i];
        --kept->Count;
    }
    kept->Page[kept->Count++] = *page;
}

VuDav::TLSF_HEAP& OneHeap() {
    static VuDav::TLSF_HEAP* heap = [] {
        auto* h = new VuDav::TLSF_HEAP();
        VuDav::CreateHeap(h, VuDav::kHeapModeTlsf, 16, 1, 4 * 1024 * 1024, new KeptPages, &ReserveKeptPages,
                          &VuDav::GetRegionAddress, &VuDav::GetRegionSize, &KeepPages);
        return h;
    }();
    return *heap;
}

void TlsfHeapOnly(benchmark::State& state) {
    VuDav::TLSF_HEAP& heap = OneHeap();
    // A block kept alive for the process, so the heap's first region stays
    // between runs as the library's stay between loads.
    static void* keep = VuDav::AllocHeapBlock(&heap, 16, 0, __FILE__, __LINE__, 0);
    benchmark::DoNotOptimize(keep);
    Run(state, [&](std::size_t n) { return VuDav::AllocHeapBlock(&heap, n, 0, __FILE__, __LINE__, 0); },
        [](void* p) { VuDav::FreeMemory(p); });
}

void GlibcMalloc(benchmark::State& state) {
    Run(state, [](std::size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

BENCHMARK(TrackedHeap);
BENCHMARK(TlsfHeapOnly);
BENCHMARK(GlibcMalloc);

}  // namespace
