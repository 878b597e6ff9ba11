// A tracked critical section (which records file, line and thread on every
// entry) against std::recursive_mutex, uncontended and contended, in a
// process that has threads.
#include <benchmark/benchmark.h>

#include <mutex>

#include "process_threads.h"
#include "vudav/base/thread.h"
#include "vudav/base/win_api.h"

namespace {

VuDav::TRACKED_CRITICAL_SECTION g_section;
std::recursive_mutex g_mutex;
long g_counter = 0;

void BM_TrackedSection(benchmark::State& state) {
    if (state.thread_index() == 0) VuDav::InitializeTrackedCriticalSection(&g_section);
    for (auto _ : state) {
        VD_LOCK_TRACKED(&g_section);
        ++g_counter;
        VuDav::UnlockTrackedCriticalSection(&g_section);
    }
    benchmark::DoNotOptimize(g_counter);
}

void BM_RecursiveMutex(benchmark::State& state) {
    for (auto _ : state) {
        g_mutex.lock();
        ++g_counter;
        g_mutex.unlock();
    }
    benchmark::DoNotOptimize(g_counter);
}

BENCHMARK(BM_TrackedSection)->Threads(1)->Threads(4);
BENCHMARK(BM_RecursiveMutex)->Threads(1)->Threads(4);

}  // namespace
