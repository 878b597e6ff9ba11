#include "vudav/base/memory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/kernel/memory.h"
#include "host/kernel/settings.h"
#include "host/kernel/time.h"
#include "vudav/base/heap.h"
#include "vudav/base/log.h"
#include "host/testing.h"
#include "test_support/temp_dir.h"

namespace VuDav {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Points the log at a fresh folder `name` inside `temp`; returns the file's path.
std::string FreshLog(const test_support::TempDir& temp, const char* name) {
    const std::string dir = temp.Path() + "/" + name;
    std::filesystem::create_directories(dir);
    SetLogOutput(1);
    CloseLogFile();
    SetLogFolder(std::u16string(dir.begin(), dir.end()).c_str());
    OpenLogFile();
    return dir + "/Log.txt";
}

// The log without its byte-order mark and without the time prefixes, which
// depend on the clock.
std::string LogBody(const std::string& path) {
    const std::string raw = ReadFile(path);
    std::string out;
    std::size_t pos = 3;
    bool lineStart = true;
    while (pos < raw.size()) {
        if (lineStart) {
            const std::size_t colon = raw.find(':', pos);
            pos = colon + 1;
        }
        const std::size_t end = raw.find("\r\n", pos);
        const std::size_t stop = end == std::string::npos ? raw.size() : end + 2;
        out += raw.substr(pos, stop - pos);
        pos = stop;
        lineStart = true;
    }
    return out;
}

TEST(TrackedMemory, SizeZeroGivesOneCountedByte) {
    const int count = GetAllocationCount();
    const std::size_t total = GetAllocatedTotalSize();
    void* p = AllocMemoryTracked(0, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetAllocSize(p), 1u);
    EXPECT_EQ(GetAllocationCount(), count + 1);
    EXPECT_EQ(GetAllocatedTotalSize(), total + 1);
    FreeMemoryTracked(p);
    EXPECT_EQ(GetAllocationCount(), count);
    EXPECT_EQ(GetAllocatedTotalSize(), total);
    FreeMemoryTracked(nullptr);
}

TEST(TrackedMemory, ZeroedBlocksAreCleared) {
    // Leave a pattern behind so a reused block would show it.
    auto* dirty = static_cast<std::uint8_t*>(VD_ALLOC(300));
    std::memset(dirty, 0xEE, 300);
    VD_FREE(dirty);
    auto* p = static_cast<std::uint8_t*>(VD_ALLOC_ZEROED(300));
    for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0) << i;
    VD_FREE(p);
    void* none = VD_ALLOC_ZEROED(0);
    EXPECT_NE(none, nullptr);
    VD_FREE(none);
}

TEST(TrackedMemory, SizeDecidesTheHeapOnceAndForAll) {
    void* small = VD_ALLOC(16);
    void* limit = VD_ALLOC(kSmallBlockLimit);
    void* above = VD_ALLOC(kSmallBlockLimit + 1);
    EXPECT_EQ(GetBlockHeap(limit), GetBlockHeap(small));
    EXPECT_NE(GetBlockHeap(above), GetBlockHeap(small));
    // Grown to 1 MiB, a small block stays where it was made.
    void* grown = VD_REALLOC(small, 1024 * 1024);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(GetBlockHeap(grown), GetBlockHeap(limit));
    for (void* p : {grown, limit, above}) VD_FREE(p);
}

TEST(TrackedMemory, ResizeKeepsCountsAndContents) {
    const int count = GetAllocationCount();
    const std::size_t total = GetAllocatedTotalSize();
    // A null block is allocated.
    auto* p = static_cast<char*>(VD_REALLOC(nullptr, 10));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetAllocationCount(), count + 1);
    std::memcpy(p, "abcdefghi", 10);
    p = static_cast<char*>(VD_REALLOC(p, 5000));
    EXPECT_STREQ(p, "abcdefghi");
    EXPECT_EQ(GetAllocatedTotalSize(), total + 5000);
    EXPECT_EQ(GetAllocationCount(), count + 1);
    VD_FREE(p);
    EXPECT_EQ(GetAllocatedTotalSize(), total);
}

TEST(TrackedMemory, ResizeToZeroFailsWritesTheDumpAndKeepsTheBlock) {
    const test_support::TempDir temp("memory_resize_zero");
    const std::string path = FreshLog(temp, "log");
    void* p = AllocMemoryTracked(40, "resize.cpp", 77);
    const int count = GetAllocationCount();
    EXPECT_EQ(ReallocMemoryTracked(p, 0, "resize.cpp", 78), nullptr);
    EXPECT_EQ(GetAllocationCount(), count);
    EXPECT_EQ(GetAllocSize(p), 40u);
    const std::string body = LogBody(path);
    EXPECT_NE(body.find("Alloc memory dump\r\n"), std::string::npos);
    EXPECT_NE(body.find("file:resize.cpp" + std::string(16 + 2, ' ') + "line:77 "), std::string::npos) << body;
    FreeMemoryTracked(p);
}

TEST(TrackedMemory, OperationLogAndFreeOfNullWritesNothing) {
    const test_support::TempDir temp("memory_oplog");
    const std::string path = FreshLog(temp, "log");
    FreeMemoryTracked(nullptr);
    EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF");
    SetMemoryLogOptions(0, 123, 0, 1);
    void* quiet = AllocMemoryTracked(5, "oplog.cpp", 1);
    void* p = AllocMemoryTracked(123, "oplog.cpp", 2);
    FreeMemoryTracked(p);
    FreeMemoryTracked(quiet);
    SetMemoryLogOptions(0, 0, 0, 0);
    const std::string body = LogBody(path);
    EXPECT_EQ(body.find("oplog.cpp                 line:1 "), std::string::npos);
    EXPECT_EQ(body.rfind("mem alloc  \tsize:", 0), 0u) << body;
    EXPECT_NE(body.find("\r\nmem free  \tsize:"), std::string::npos) << body;
}

TEST(TrackedMemory, RandomUseOfBothHeapsPassesEveryCheck) {
    // Checking both heaps on every operation.
    SetMemoryLogOptions(0, 0, 0, 1);
    std::mt19937 rng(77);
    std::vector<std::pair<std::uint8_t*, std::size_t>> live;
    const std::size_t total = GetAllocatedTotalSize();
    for (int step = 0; step < 1500; ++step) {
        const int op = static_cast<int>(rng() % 3);
        // Sizes on both sides of the boundary between the heaps.
        // One draw a statement: the draws' order is the same with every compiler.
        const std::size_t near = kSmallBlockLimit - 200 + rng() % 400;
        const std::size_t size = near + (rng() % 4 == 0 ? rng() % 200000 : 0);
        if (op == 0 || live.empty()) {
            auto* p = static_cast<std::uint8_t*>(VD_ALLOC(size));
            ASSERT_NE(p, nullptr);
            p[0] = p[size - 1] = 0x3C;
            live.push_back({p, size});
        } else if (op == 1) {
            auto& b = live[rng() % live.size()];
            auto* p = static_cast<std::uint8_t*>(VD_REALLOC(b.first, size));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p[0], 0x3C);
            p[size - 1] = 0x3C;
            b = {p, size};
        } else {
            const std::size_t k = rng() % live.size();
            ASSERT_EQ(live[k].first[live[k].second - 1], 0x3C);
            VD_FREE(live[k].first);
            live[k] = live.back();
            live.pop_back();
        }
    }
    std::size_t sum = 0;
    for (auto& b : live) sum += b.second;
    EXPECT_EQ(GetAllocatedTotalSize(), total + sum);
    for (auto& b : live) VD_FREE(b.first);
    SetMemoryLogOptions(0, 0, 0, 0);
    CheckTrackedAllocations();
    EXPECT_EQ(GetAllocatedTotalSize(), total);
}

TEST(TrackedMemory, ThreadsShareTheAllocator) {
    const int count = GetAllocationCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            std::mt19937 rng(t);
            std::vector<void*> mine;
            for (int i = 0; i < 3000; ++i) {
                if (mine.size() < 50 && rng() % 2) {
                    mine.push_back(VD_ALLOC(1 + rng() % 100000));
                } else if (!mine.empty()) {
                    VD_FREE(mine.back());
                    mine.pop_back();
                }
            }
            for (void* p : mine) VD_FREE(p);
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(GetAllocationCount(), count);
    CheckTrackedAllocations();
}

// Threads allocating in bursts long enough to earn the allocator's bias and
// in short ones that take it back at once, each filling its blocks with its
// own byte: no block is handed to two threads, no byte is changed under its
// owner, and the heaps and counts come out whole.
TEST(TrackedMemoryStress, BurstsMoveTheBiasBetweenThreads) {
    const int count = GetAllocationCount();
    std::atomic<int> damaged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &damaged] {
            std::mt19937 rng(100 + t);
            const auto mark = static_cast<std::uint8_t>(0x40 + t);
            std::vector<std::pair<std::uint8_t*, std::size_t>> mine;
            for (int round = 0; round < 300; ++round) {
                const int burst = (round + t) % 3 == 0 ? 400 : 1 + round % 5;
                for (int i = 0; i < burst; ++i) {
                    if (mine.size() < 40 && rng() % 2) {
                        const std::size_t limit = rng() % 8 == 0 ? 80000 : 300;
                        const std::size_t size = 1 + rng() % limit;
                        auto* p = static_cast<std::uint8_t*>(VD_ALLOC(size));
                        std::memset(p, mark, size);
                        mine.push_back({p, size});
                    } else if (!mine.empty()) {
                        auto [p, size] = mine.back();
                        mine.pop_back();
                        for (std::size_t k = 0; k < size; k += 37)
                            if (p[k] != mark) ++damaged;
                        if (p[size - 1] != mark) ++damaged;
                        VD_FREE(p);
                    }
                }
                if (round % 4 == 0) std::this_thread::yield();
            }
            for (auto& b : mine) VD_FREE(b.first);
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(damaged.load(), 0);
    EXPECT_EQ(GetAllocationCount(), count);
    CheckTrackedAllocations();
}

std::atomic<std::int64_t> g_clockNs{0};
std::int64_t ClockNs() { return g_clockNs; }

TEST(TrackedMemory, TagsCarryTheSecondsOfTheLastFrame) {
    host::SetVirtualClock(&ClockNs);
    VD_FREE(VD_ALLOC(8));  // the heaps exist once something was allocated
    g_clockNs = std::int64_t{70000} * 1'000'000'000 + 123'000'000;  // 70000.123 s
    ProcessMemorySystem();
    void* p = VD_ALLOC(8);
    EXPECT_EQ(HeapTagCopy(HeapBlockTag(p)).Time, 70000 - 65536);  // low 16 bits of the seconds
    VD_FREE(p);
    g_clockNs = 0;
    ProcessMemorySystem();
    host::SetVirtualClock(nullptr);
}

// These run in a fresh process each, where no other block is alive.
class TrackedMemoryFresh : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        SetLogFolder(temp_.Path16().c_str());
    }
    void TearDown() override {
        CloseLogFile();
        SetLogFolder(u"");
    }
    test_support::DeathTestTempDir temp_{"memory_fresh"};
};

void TotalsLineOfThreeBlocks(const std::string& path) {
    void* a = VD_ALLOC(512);
    void* b = VD_ALLOC(512);
    void* c = VD_ALLOC(512);
    LogTrackedTotals();
    const bool ok = LogBody(path) == "\tTotal size:1536(1.500kb)  Alloc num:3\r\n";
    VD_FREE(a);
    VD_FREE(b);
    VD_FREE(c);
    std::exit(ok ? 0 : 1);
}

TEST_F(TrackedMemoryFresh, TotalsLine) {
    const std::string path = temp_.Path() + "/memory_totals/Log.txt";
    EXPECT_EXIT(TotalsLineOfThreeBlocks(FreshLog(temp_, "memory_totals")), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(LogBody(path), "\tTotal size:1536(1.500kb)  Alloc num:3\r\n");
}

void LeakReportWithNothingAlive(const std::string& path) {
    void* p = VD_ALLOC(99);
    VD_FREE(p);
    DumpTrackedAllocations();
    TerminateMemorySystem();
    std::exit(0);
}

TEST_F(TrackedMemoryFresh, LeakReportWithNothingAlive) {
    const std::string path = temp_.Path() + "/memory_leaks/Log.txt";
    EXPECT_EXIT(LeakReportWithNothingAlive(FreshLog(temp_, "memory_leaks")), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(LogBody(path), "\r\nAlloc memory dump\r\n\tTotal size:0(0.000kb)  Alloc num:0\r\n\r\n");
}

void LeakReportListsLiveBlocks(const std::string&) {
    void* p = AllocMemoryTracked(20, "leaky.cpp", 12);
    std::memset(p, 0x41, 20);
    DumpTrackedAllocations();
    std::exit(0);
}

TEST_F(TrackedMemoryFresh, LeakReportListsLiveBlocks) {
    const std::string path = temp_.Path() + "/memory_leak_list/Log.txt";
    EXPECT_EXIT(LeakReportListsLiveBlocks(FreshLog(temp_, "memory_leak_list")), ::testing::ExitedWithCode(0), "");
    const std::string body = LogBody(path);
    EXPECT_EQ(body.rfind("\r\nAlloc memory dump\r\n\tsize:", 0), 0u) << body;
    EXPECT_NE(body.find("  user size:        20(     0.020kb)  time:00000  file:leaky.cpp                   line:12"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("data:[41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41]\r\n\tTotal size:20(0.020kb)  "
                        "Alloc num:1\r\n\r\n"),
              std::string::npos)
        << body;
}

TEST_F(TrackedMemoryFresh, DoubleFreeEndsTheProcess) {
    void* keep = VD_ALLOC(10);
    void* p = VD_ALLOC(10);
    VD_FREE(p);
    EXPECT_EXIT((host::Settings().debugOutputToStderr = true, VD_FREE(p)), ::testing::ExitedWithCode(3),
                "FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました.*\tsize:");
    VD_FREE(keep);
}

// Alone in the large-block heap, the block's region goes back to the system
// when it is freed; using it again is still reported, not a crash.
TEST_F(TrackedMemoryFresh, FreeingTheOnlyBlockOfARegionTwiceEndsTheProcess) {
    void* p = VD_ALLOC(200000);
    VD_FREE(p);
    EXPECT_EXIT((host::Settings().debugOutputToStderr = true, VD_FREE(p)), ::testing::ExitedWithCode(3),
                "FreeMemory Error : メモリタグの MagicID が不正です");
    EXPECT_EXIT((host::Settings().debugOutputToStderr = true, VD_REALLOC(p, 10)), ::testing::ExitedWithCode(3),
                "ReallocMemory Error : メモリタグの MagicID が不正です");
}

// A region the heaps give back is kept a while: the next load of about its
// size gets the same pages and none from the system; a shortage of pages
// gives the kept ones back before it is reported, and so does the end of the
// memory system. Each step's failure has an exit code of its own.
void KeptRegionsServeTheNextLoad() {
    void* keep = VD_ALLOC(8);  // the small-block heap's region stays alive
    const int before = host::VirtualRegionCount();
    const int blocks = GetAllocationCount();
    const auto step = [](bool ok, int code) {
        if (!ok) std::exit(code);
    };
    void* a = VD_ALLOC(3 << 20);
    step(host::VirtualRegionCount() == before + 1, 10);
    std::memset(a, 7, 3 << 20);
    VD_FREE(a);
    step(host::VirtualRegionCount() == before + 1 && GetAllocationCount() == blocks, 11);
    void* b = VD_ALLOC(2 << 20);  // a smaller load: the kept region
    step(b == a && host::VirtualRegionCount() == before + 1, 12);
    // ... zeroed, as the system's pages are: the heaps and the images made
    // on them count on that.
    const auto* bytes = static_cast<const std::uint8_t*>(b);
    step(std::all_of(bytes, bytes + (2 << 20), [](std::uint8_t v) { return v == 0; }), 17);
    VD_FREE(b);
    host::SetVirtualAllocFailing(true);
    step(VD_ALLOC(200 << 20) == nullptr, 13);
    host::SetVirtualAllocFailing(false);
    step(host::VirtualRegionCount() == before, 14);
    VD_FREE(VD_ALLOC(3 << 20));
    step(host::VirtualRegionCount() == before + 1, 15);
    VD_FREE(keep);
    TerminateMemorySystem();
    step(host::VirtualRegionCount() == before - 1, 16);
    std::exit(0);
}

TEST_F(TrackedMemoryFresh, KeptRegionsServeTheNextLoadAndGoBackWhenPagesRunShort) {
    EXPECT_EXIT(KeptRegionsServeTheNextLoad(), ::testing::ExitedWithCode(0), "");
}

// A kept region comes back zeroed however its blocks were used: blocks of
// random sizes and alignments, grown and shrunk in place and moved, every
// byte written, all freed; the next load of about the region's size reads
// zeros throughout, as from fresh pages. Each seed runs in a fresh process.
void KeptRegionComesBackZeroedAfterChurn(unsigned seed) {
    void* keep = VD_ALLOC(8);  // the small-block heap's region stays alive
    std::mt19937 random(seed);
    constexpr std::size_t kRegion = 3 << 20;
    void* first = VD_ALLOC(kRegion);
    const int regions = host::VirtualRegionCount();
    VD_FREE(first);
    std::vector<void*> blocks;
    for (int step = 0; step < 400; ++step) {
        const unsigned what = random() % 4;
        if (what <= 1 || blocks.empty()) {
            const std::size_t size = kSmallBlockLimit + 1 + random() % (96 << 10);
            const std::size_t align = std::size_t{16} << (random() % 6);
            void* p = what == 0 ? VD_ALLOC(size) : AllocMemoryTrackedCore(size, align, __FILE__, __LINE__, 0);
            if (!p) std::exit(20);
            std::memset(p, 0xFF, size);
            blocks.push_back(p);
        } else {
            const std::size_t i = random() % blocks.size();
            if (what == 2) {
                VD_FREE(blocks[i]);
                blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                const std::size_t size = kSmallBlockLimit + 1 + random() % (160 << 10);
                void* p = VD_REALLOC(blocks[i], size);
                if (!p) std::exit(21);
                std::memset(p, 0xEE, size);
                blocks[i] = p;
            }
        }
    }
    for (void* p : blocks) VD_FREE(p);
    // Every region the churn used is kept; the one of the first load is
    // taken again for a load of its size, and the rest of it serves a
    // second load that reaches over what the churn wrote.
    void* again = VD_ALLOC(kRegion);
    void* rest = VD_ALLOC(10 * kRegion);
    if (again != first || host::VirtualRegionCount() < regions) std::exit(22);
    const auto zeroed = [](const void* p, std::size_t n) {
        const auto* bytes = static_cast<const std::uint8_t*>(p);
        return std::all_of(bytes, bytes + n, [](std::uint8_t v) { return v == 0; });
    };
    if (!zeroed(again, kRegion) || !zeroed(rest, 10 * kRegion)) std::exit(23);
    VD_FREE(rest);
    VD_FREE(again);
    VD_FREE(keep);
    std::exit(0);
}

TEST_F(TrackedMemoryFresh, KeptRegionComesBackZeroedAfterChurn) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        EXPECT_EXIT(KeptRegionComesBackZeroedAfterChurn(seed), ::testing::ExitedWithCode(0), "");
    }
}

// A zeroed block reads zero whatever the memory under it held: blocks of
// both heaps made, written over, freed, grown and shrunk at random, every
// region given back now and then (to be kept and taken again), and each
// zeroed block checked whole, as a plain clearing of every byte gives it.
TEST(TrackedMemory, ZeroedBlocksReadZeroAfterAnyUseOfTheirMemory) {
    for (unsigned seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<std::pair<void*, std::size_t>> blocks;
        int notZero = 0;
        for (int step = 0; step < 3000; ++step) {
            const unsigned what = random() % 8;
            const std::size_t size = random() % 3 == 0 ? kSmallBlockLimit + 1 + random() % (600 << 10)
                                                       : 1 + random() % kSmallBlockLimit;
            if (what <= 2) {
                auto* p = static_cast<std::uint8_t*>(VD_ALLOC_ZEROED(size));
                ASSERT_NE(p, nullptr);
                if (!std::all_of(p, p + size, [](std::uint8_t v) { return v == 0; })) ++notZero;
                std::memset(p, 0x5A, size);
                blocks.emplace_back(p, size);
            } else if (what <= 4 || blocks.empty()) {
                void* p = VD_ALLOC(size);
                ASSERT_NE(p, nullptr);
                std::memset(p, 0xFF, size);
                blocks.emplace_back(p, size);
            } else if (what <= 6) {
                const std::size_t i = random() % blocks.size();
                VD_FREE(blocks[i].first);
                blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                const std::size_t i = random() % blocks.size();
                void* p = VD_REALLOC(blocks[i].first, size);
                ASSERT_NE(p, nullptr);
                std::memset(p, 0xEE, size);
                blocks[i] = {p, size};
            }
            if (step % 700 == 699) {
                for (auto& b : blocks) VD_FREE(b.first);
                blocks.clear();
            }
        }
        for (auto& b : blocks) VD_FREE(b.first);
        EXPECT_EQ(notZero, 0);
    }
}

// Under the address sanitizer the heap poisons every byte of its regions
// its callers were not given: a stray access to tracked memory is reported
// where it happens, as for the C heap. Each case plants one in a fresh
// process; the blocks around it stay alive so that no region goes back.
struct StrayAccess {
    const char* name;
    std::size_t size;       // of the block touched
    std::ptrdiff_t offset;  // from its start
    enum { Live, Freed, HeldAfterFree, Shrunk, Moved } state;
};

void PlantStrayAccess(const StrayAccess& c) {
    // Neighbours from the same heap as the block.
    const std::size_t around = c.size > kSmallBlockLimit ? c.size : 64;
    void* before = VD_ALLOC(around);
    auto* p = static_cast<std::uint8_t*>(VD_ALLOC(c.size));
    void* after = VD_ALLOC(around);
    std::memset(p, 1, c.size);
    switch (c.state) {
    case StrayAccess::Live:
        break;
    case StrayAccess::Freed:
        VD_FREE(after);  // the block merges with the free space behind it
        after = nullptr;
        VD_FREE(p);
        break;
    case StrayAccess::HeldAfterFree:
        VD_FREE(p);  // between blocks in use: held whole in a quick list
        break;
    case StrayAccess::Shrunk:
        p = static_cast<std::uint8_t*>(VD_REALLOC(p, c.size / 2));
        break;
    case StrayAccess::Moved: {
        void* moved = VD_REALLOC(p, c.size * 100);
        if (moved == p) std::abort();  // the case needs a move
        break;
    }
    }
    volatile std::uint8_t* at = p + c.offset;
    *at = *at + 1;
    std::fprintf(stderr, "not caught\n");
    VD_FREE(before);
    VD_FREE(after);
}

TEST(TrackedMemorySanitizer, StrayAccessesToTrackedBlocksAreReported) {
    if (!kHeapPoisons) GTEST_SKIP() << "only the address sanitizer build poisons the heap";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const StrayAccess cases[] = {
        {"one past the end, inside a granule", 13, 13, StrayAccess::Live},
        {"one past the end, at a granule edge", 16, 16, StrayAccess::Live},
        {"one past a block filling its room, into the rear guard", 4096, 4096, StrayAccess::Live},
        {"one past a large block", 100000, 100000, StrayAccess::Live},
        {"one before the start", 40, -1, StrayAccess::Live},
        {"after free, merged into free space", 40, 0, StrayAccess::Freed},
        {"after free, held in a quick list", 40, 8, StrayAccess::HeldAfterFree},
        {"after free of a large block", 100000, 5000, StrayAccess::Freed},
        {"past the new end after shrinking in place", 200, 100, StrayAccess::Shrunk},
        {"the old place after a move", 200, 0, StrayAccess::Moved},
    };
    for (const StrayAccess& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(PlantStrayAccess(c), "AddressSanitizer: use-after-poison");
    }
}

}  // namespace
}  // namespace VuDav
