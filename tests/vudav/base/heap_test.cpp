#include "vudav/base/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/kernel/memory.h"
#include "host/kernel/settings.h"
#include "vudav/base/log.h"
#include "host/testing.h"
#include "test_support/temp_dir.h"

#ifdef VD_HEAP_POISONS
#include <sanitizer/asan_interface.h>
#else
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace VuDav {
namespace {

constexpr std::size_t kUnit = 1024 * 1024;

// A heap of its own on the system's pages, as the memory front end makes them.
class Heap : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateHeap(&heap_, kHeapModeTlsf, 16, 1, kUnit, nullptr, &ReserveRegionPages, &GetRegionAddress,
                             &GetRegionSize, &ReleaseRegionPages),
                  0);
    }
    void TearDown() override { DestroyHeap(&heap_); }
    void* Alloc(std::size_t size, int line = 1) { return AllocHeapBlock(&heap_, size, 0, "heap_test.cpp", line, 0); }
    TLSF_HEAP heap_;
};

TEST_F(Heap, RandomAllocResizeFreeKeepsTheHeapConsistent) {
    std::mt19937 rng(12345);
    struct Live {
        std::uint8_t* p;
        std::size_t size;
        std::uint8_t fill;
    };
    std::vector<Live> live;
    auto check = [](const Live& b) {
        for (std::size_t i = 0; i < b.size; ++i)
            if (b.p[i] != b.fill) return false;
        return true;
    };
    for (int step = 0; step < 6000; ++step) {
        const int op = static_cast<int>(rng() % 10);
        if (op < 5 || live.empty()) {
            // Mostly small sizes, now and then large ones that need regions
            // of their own.
            const std::size_t size = rng() % 20 == 0 ? 1 + rng() % (3 * kUnit) : 1 + rng() % 5000;
            auto* p = static_cast<std::uint8_t*>(Alloc(size, step));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
            const auto fill = static_cast<std::uint8_t>(rng());
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        } else if (op < 7) {
            Live& b = live[rng() % live.size()];
            const std::size_t size = rng() % 8 == 0 ? 1 + rng() % (2 * kUnit) : 1 + rng() % 6000;
            auto* p = static_cast<std::uint8_t*>(ReallocMemory(b.p, size, 0, "heap_test.cpp", step));
            ASSERT_NE(p, nullptr);
            b.size = std::min(b.size, size);
            ASSERT_TRUE(check({p, b.size, b.fill}));
            b.p = p;
            std::memset(p, b.fill, size);
            b.size = size;
            EXPECT_EQ(GetAllocSize(p), size);
        } else {
            const std::size_t k = rng() % live.size();
            ASSERT_TRUE(check(live[k]));
            FreeMemory(live[k].p);
            live[k] = live.back();
            live.pop_back();
        }
        if (step % 97 == 0) HeapErrorCheck(&heap_);
    }
    HeapErrorCheck(&heap_);
    EXPECT_EQ(heap_.UseTagNum, static_cast<int>(live.size()));
    for (const Live& b : live) FreeMemory(b.p);
    HeapErrorCheck(&heap_);
    // Every region was wholly free and went back to the system.
    EXPECT_EQ(heap_.Regions, nullptr);
    EXPECT_EQ(heap_.TotalFreeSize, 0u);
}

TEST_F(Heap, SmallestBlocksShareOneSizeAndTheRestIsSplitOff) {
    void* keep = Alloc(4096);
    void* one = Alloc(1);
    void* sixteen = Alloc(16);
    void* seventeen = Alloc(17);
    const HEAP_MEMORY_TAG* t1 = HeapBlockTag(one);
    const std::size_t size1 = HeapTagCopy(t1).Size;
    EXPECT_EQ(size1, HeapTagCopy(HeapBlockTag(sixteen)).Size);
    EXPECT_EQ(HeapTagCopy(HeapBlockTag(seventeen)).Size, size1 + 16);
    EXPECT_EQ(size1 % 16, 0u);
    EXPECT_EQ(GetAllocSize(one), 1u);
    // The block holds its tag, the front guard, 16 user bytes and the rear guard.
    EXPECT_EQ(static_cast<std::uint8_t*>(one) + 16 + kHeapGuardSize,
              reinterpret_cast<const std::uint8_t*>(t1) + size1);
    HeapErrorCheck(&heap_);
    for (void* p : {one, sixteen, seventeen, keep}) FreeMemory(p);
}

// Regions given back are held here, still mapped, until the test is done.
std::vector<HEAP_PAGE_RECORD> g_givenBack;
void HoldGivenBack(void*, HEAP_PAGE_RECORD* page) { g_givenBack.push_back(*page); }

// A region given back, cleared only where it was written, is zero
// throughout, as a plain clearing of every byte leaves it: after random
// blocks written over, grown, shrunk and freed, and after a block that
// fills the region to its very end.
TEST(HeapRegions, ClearingWhatWasWrittenLeavesTheWholeRegionZero) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        TLSF_HEAP heap;
        ASSERT_EQ(CreateHeap(&heap, kHeapModeTlsf, 16, 1, kUnit, nullptr, &ReserveRegionPages, &GetRegionAddress,
                             &GetRegionSize, &HoldGivenBack),
                  0);
        std::vector<void*> live;
        for (int step = 0; step < 1500; ++step) {
            const int op = static_cast<int>(rng() % 4);
            const std::size_t size = rng() % 10 == 0 ? 1 + rng() % (2 * kUnit) : 1 + rng() % 9000;
            if (op < 2 || live.empty()) {
                void* p = AllocHeapBlock(&heap, size, std::size_t{16} << (rng() % 5), "heap_test.cpp", step, 0);
                ASSERT_NE(p, nullptr);
                std::memset(p, 0xFF, size);
                live.push_back(p);
            } else if (op == 2) {
                void*& b = live[rng() % live.size()];
                b = ReallocMemory(b, size, 0, "heap_test.cpp", step);
                ASSERT_NE(b, nullptr);
                std::memset(b, 0xEE, size);
            } else {
                const std::size_t k = rng() % live.size();
                FreeMemory(live[k]);
                live[k] = live.back();
                live.pop_back();
            }
        }
        for (void* p : live) FreeMemory(p);
        // A region filled to its very end: a block grown in place over all
        // the free room behind it.
        void* rest = AllocHeapBlock(&heap, 100, 0, "heap_test.cpp", 1, 0);
        ASSERT_NE(rest, nullptr);
        const HEAP_MEMORY_TAG* tag = HeapBlockTag(rest);
        const std::size_t room = reinterpret_cast<std::uintptr_t>(tag) + HeapTagCopy(tag).Size - kHeapGuardSize -
                                 reinterpret_cast<std::uintptr_t>(rest);
        EXPECT_EQ(ReallocMemory(rest, room + heap.TotalFreeSize, 0, "heap_test.cpp", 2), rest);
        EXPECT_EQ(heap.TotalFreeSize, 0u);
        std::memset(rest, 0xDD, GetAllocSize(rest));
        FreeMemory(rest);
        DestroyHeap(&heap);
        ASSERT_FALSE(g_givenBack.empty());
        for (const HEAP_PAGE_RECORD& page : g_givenBack) {
            ZeroWrittenRegionBytes(&page);
            const auto* bytes = static_cast<const std::uint8_t*>(page.Address);
            EXPECT_TRUE(std::all_of(bytes, bytes + page.Size, [](std::uint8_t v) { return v == 0; }));
            HEAP_PAGE_RECORD copy = page;
            ReleaseRegionPages(nullptr, &copy);
        }
        g_givenBack.clear();
    }
}

TEST_F(Heap, AnEmptyRegionGoesBackAtOnce) {
    const int before = host::VirtualRegionCount();
    void* p = Alloc(100);
    EXPECT_EQ(host::VirtualRegionCount(), before + 1);
    FreeMemory(p);
    EXPECT_EQ(host::VirtualRegionCount(), before);
    EXPECT_EQ(heap_.Regions, nullptr);
    p = Alloc(100);
    EXPECT_EQ(host::VirtualRegionCount(), before + 1);
    FreeMemory(p);
}

TEST_F(Heap, NoPagesFromTheSystemGivesNull) {
    host::SetVirtualAllocFailing(true);
    EXPECT_EQ(Alloc(100), nullptr);
    host::SetVirtualAllocFailing(false);
    EXPECT_EQ(Alloc(0), nullptr);
}

TEST_F(Heap, ResizeInPlace) {
    void* keep = Alloc(64);
    void* a = Alloc(100);
    void* b = Alloc(100);
    const std::uint32_t id = HeapTagId(HeapBlockTag(a));
    // Same size: same pointer, a fresh id.
    EXPECT_EQ(ReallocMemory(a, 100, 0, "x.cpp", 7), a);
    EXPECT_NE(HeapTagId(HeapBlockTag(a)), id);
    EXPECT_STREQ(HeapTagCopy(HeapBlockTag(a)).File, "x.cpp");
    // Growing into a free neighbour keeps the pointer.
    FreeMemory(b);
    std::memset(a, 0x5A, 100);
    void* grown = ReallocMemory(a, 1000, 0, "x.cpp", 8);
    EXPECT_EQ(grown, a);
    EXPECT_EQ(static_cast<std::uint8_t*>(grown)[99], 0x5A);
    EXPECT_EQ(GetAllocSize(grown), 1000u);
    // Shrinking keeps it too, and the rest becomes free again.
    EXPECT_EQ(ReallocMemory(grown, 10, 0, "x.cpp", 9), a);
    // Resize to 0 fails and leaves the block alone.
    EXPECT_EQ(ReallocMemory(a, 0, 0, "x.cpp", 10), nullptr);
    EXPECT_EQ(GetAllocSize(a), 10u);
    HeapErrorCheck(&heap_);
    FreeMemory(a);
    FreeMemory(keep);
}

#ifdef VD_HEAP_POISONS
// Under the address sanitizer exactly the bytes the callers hold are
// readable: the user bytes of every live block, nothing else of a region
// (tags, guards, free space, the rest cut off a free block, blocks held
// after their free), through allocations that split, resizes in place that
// grow and shrink, moves and frees that merge.
TEST_F(Heap, OnlyTheBytesCallersHoldAreReadable) {
    std::mt19937 rng(99);
    std::vector<std::pair<std::uint8_t*, std::size_t>> live;
    auto checkRegions = [&] {
        for (const HEAP_REGION_INFO* r = heap_.Regions; r; r = r->Next) {
            const std::uint8_t* first = r->FirstTagAddress;
            const std::uint8_t* end = first + r->UsableSize;
            std::vector<bool> held(r->UsableSize, false);
            for (const auto& [p, size] : live)
                if (p >= first && p < end)
                    std::fill_n(held.begin() + (p - first), size, true);
            for (std::size_t i = 0; i < r->UsableSize; ++i)
                if (__asan_address_is_poisoned(first + i) == held[i])
                    return ::testing::AssertionFailure()
                           << "byte " << i << " of a region is " << (held[i] ? "poisoned" : "readable");
        }
        return ::testing::AssertionSuccess();
    };
    for (int step = 0; step < 400; ++step) {
        const unsigned op = rng() % 8;
        if (op < 4 || live.empty()) {
            const std::size_t size = 1 + rng() % (op == 0 ? 60000 : 300);
            auto* p = static_cast<std::uint8_t*>(Alloc(size));
            ASSERT_NE(p, nullptr);
            live.push_back({p, size});
        } else if (op < 6) {
            auto& [p, size] = live[rng() % live.size()];
            const std::size_t to = 1 + rng() % (2 * size + 64);
            auto* q = static_cast<std::uint8_t*>(ReallocMemory(p, to, 0, "heap_test.cpp", 1));
            ASSERT_NE(q, nullptr);
            p = q;
            size = to;
        } else {
            const std::size_t i = rng() % live.size();
            FreeMemory(live[i].first);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (step % 100 == 99) { ASSERT_TRUE(checkRegions()) << "after step " << step; }
    }
    for (const auto& b : live) FreeMemory(b.first);
}
#endif

// A small block freed between blocks in use is held whole and handed out
// again for the same size; held blocks never show in the counts a check
// reads, and the free of a region's last block in use still gives the
// region back.
TEST_F(Heap, FreedSmallBlocksAreHeldUntilACheckOrTheRegionEmpties) {
    void* keep = Alloc(64);
    void* a = Alloc(100);
    void* b = Alloc(100);
    void* c = Alloc(4000);
    void* d = Alloc(10);
    const std::size_t freeSize = heap_.TotalFreeSize;
    FreeMemory(a);
    FreeMemory(c);
    EXPECT_EQ(heap_.QuickTotal, 2);
    EXPECT_EQ(heap_.TotalFreeSize, freeSize);
    // Same size class: the held block, as a fresh tag of its new caller.
    void* again = AllocHeapBlock(&heap_, 97, 0, "again.cpp", 5, 0);
    EXPECT_EQ(again, a);
    EXPECT_STREQ(HeapTagCopy(HeapBlockTag(again)).File, "again.cpp");
    EXPECT_EQ(GetAllocSize(again), 97u);
    // Growing into a held neighbour keeps the pointer, as into free space.
    void* grown = ReallocMemory(b, 3000, 0, "x.cpp", 6);
    EXPECT_EQ(grown, b);
    FreeMemory(again);
    EXPECT_EQ(heap_.QuickTotal, 1);
    HeapErrorCheck(&heap_);
    EXPECT_EQ(heap_.QuickTotal, 0);
    EXPECT_EQ(heap_.UseTagNum, 3);
    for (void* p : {grown, keep, d}) FreeMemory(p);
    EXPECT_EQ(heap_.Regions, nullptr);

    // Four blocks in a row in a fresh region: the first two are held, the
    // fourth merges with the free rest behind it, and the free of the
    // third, the last in use, takes the held ones along and the region
    // goes back.
    void* row[4];
    for (void*& p : row) p = Alloc(10);
    FreeMemory(row[1]);
    FreeMemory(row[0]);
    FreeMemory(row[3]);
    EXPECT_EQ(heap_.QuickTotal, 2);
    FreeMemory(row[2]);
    EXPECT_EQ(heap_.QuickTotal, 0);
    EXPECT_EQ(heap_.Regions, nullptr);
    EXPECT_EQ(heap_.TotalFreeSize, 0u);
}

TEST_F(Heap, TagRecordsTheCallerAndTheIdWrapsAfter24Bits) {
    struct Case {
        const char* file;
        int line;
        const char* stored;
        int storedLine;
    };
    const Case cases[] = {
        {"a.cpp", 5, "a.cpp", 5},
        {"/long/path/to/some/source_file.cpp", 70000, "e/source_file.cpp", 70000},
        {nullptr, 9, "NoName", 9},
        {"neg.cpp", -4, "neg.cpp", 0},
        {"big.cpp", 0x40001, "big.cpp", 1},  // 18 bits are kept
    };
    void* keep = Alloc(10);
    for (const Case& c : cases) {
        void* p = AllocHeapBlock(&heap_, 8, 0, c.file, c.line, 0);
        const HEAP_MEMORY_TAG t = HeapTagCopy(HeapBlockTag(p));
        EXPECT_STREQ(t.File, c.stored) << c.stored;
        EXPECT_EQ(static_cast<int>(t.LineLow | ((t.Flags & 3) << 16)), c.storedLine) << c.stored;
        FreeMemory(p);
    }
    heap_.NextId = 0xFFFFFF;
    void* a = Alloc(8);
    EXPECT_EQ(HeapTagId(HeapBlockTag(a)), 0xFFFFFFu);
    // The free rest split off behind it took the next id.
    EXPECT_EQ(HeapTagId(HeapTagCopy(HeapBlockTag(a)).Next), 0u);
    FreeMemory(a);
    FreeMemory(keep);
}

// Regions of 512 bytes cut from a pool, one per block, so that many regions are
// alive at once.
constexpr int kPoolRegions = 600;
constexpr std::size_t kPoolRegionBytes = 512;
alignas(16) std::uint8_t g_pool[kPoolRegions * kPoolRegionBytes];
int g_poolNext = 0;

int ReservePoolRegion(void*, HEAP_PAGE_RECORD* page, std::size_t) {
    if (g_poolNext == kPoolRegions) return -1;
    *page = HEAP_PAGE_RECORD{};
    page->Address = g_pool + kPoolRegionBytes * static_cast<std::size_t>(g_poolNext++);
    page->Size = kPoolRegionBytes;
    return 0;
}
void ReleasePoolRegion(void*, HEAP_PAGE_RECORD*) {}

TEST(HeapRegions, EveryLiveRegionIsFoundAndNoneAfterItIsGone) {
    TLSF_HEAP heap;
    ASSERT_EQ(CreateHeap(&heap, kHeapModeTlsf, 16, 1, kUnit, nullptr, &ReservePoolRegion, &GetRegionAddress,
                         &GetRegionSize, &ReleasePoolRegion),
              0);
    std::vector<void*> blocks;
    for (int i = 0; i < kPoolRegions; ++i) {
        void* p = AllocHeapBlock(&heap, 100 + i % 7, 0, "pool.cpp", i, 0);
        ASSERT_NE(p, nullptr) << i;
        blocks.push_back(p);
    }
    int regions = 0;
    for (const HEAP_REGION_INFO* r = heap.Regions; r; r = r->Next) ++regions;
    EXPECT_EQ(regions, kPoolRegions);
    for (int i = 0; i < kPoolRegions; ++i) {
        EXPECT_EQ(GetAllocSize(blocks[i]), 100u + i % 7) << i;
        EXPECT_EQ(GetBlockHeap(blocks[i]), &heap) << i;
    }
    // Freed from both ends towards the middle: every other block stays
    // found while the regions around it go.
    for (int i = 0; i < kPoolRegions / 2; i += 2) {
        FreeMemory(blocks[i]);
        FreeMemory(blocks[kPoolRegions - 1 - i]);
    }
    for (int i = 0; i < kPoolRegions / 2; ++i) {
        const bool freed = i % 2 == 0;
        EXPECT_EQ(HeapBlockTag(blocks[i]) == nullptr, freed) << i;
        EXPECT_EQ(HeapBlockTag(blocks[kPoolRegions - 1 - i]) == nullptr, freed) << i;
    }
    HeapErrorCheck(&heap);
    DestroyHeap(&heap);
    // Gone with the heap, including the blocks still allocated.
    for (void* p : blocks) EXPECT_EQ(HeapBlockTag(p), nullptr);
}

TEST_F(Heap, SizeClasses) {
    struct Case {
        std::size_t size;
        int fli, sli;
    };
    for (const Case& c : {Case{128, 7, 0}, Case{132, 7, 1}, Case{255, 7, 31}, Case{256, 8, 0}, Case{0x10000, 16, 0},
                          Case{0x10000 + 0x800 * 3, 16, 3}})
        EXPECT_EQ(std::make_pair(HeapFirstLevelIndex(c.size), HeapSecondLevelIndex(c.size)),
                  std::make_pair(c.fli, c.sli))
            << c.size;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(Heap, DumpWritesOneExactLinePerVisibleUsedBlock) {
    const test_support::TempDir temp("heap_dump");
    const std::string dir = temp.Path();
    SetLogOutput(1);
    SetLogFolder(std::u16string(dir.begin(), dir.end()).c_str());
    CloseLogFile();
    AddLogA("start\n");
    const std::string before = ReadFile(dir + "/Log.txt");

    void* keep = Alloc(8);
    FreeMemory(keep);
    DumpHeapBlocks(&heap_);  // no region at all
    EXPECT_EQ(ReadFile(dir + "/Log.txt"), before);

    SetHeapTime(&heap_, 0x10000 + 42);
    auto* p = static_cast<std::uint8_t*>(AllocHeapBlock(&heap_, 3, 0, "dump.cpp", 321, 0));
    AllocHeapBlock(&heap_, 5, 0, "hidden.cpp", 1, 1);
    p[0] = 0x01;
    p[1] = 0xAB;
    p[2] = 0xFF;
    const HEAP_MEMORY_TAG* t = HeapBlockTag(p);
    const std::size_t tagSize = HeapTagCopy(t).Size;
    DumpHeapBlocks(&heap_);
    CloseLogFile();

    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "\tsize:%10d(%10.3fkb)  user size:         3(     0.003kb)  time:00042  file:dump.cpp                  "
                  "  line:321     ID:%-5u  addr:%08llx  data:[01 ab ff]\r\n",
                  static_cast<int>(tagSize), static_cast<double>(static_cast<float>(tagSize) / 1024.0f),
                  HeapTagId(t), static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    const std::string log = ReadFile(dir + "/Log.txt");
    // The dump line follows the start line with its own time prefix.
    ASSERT_GT(log.size(), before.size());
    const std::string added = log.substr(before.size());
    EXPECT_EQ(added.substr(added.find(':') + 1), expected);
}

// The dump and the check put the used list in tag-list order (newest region
// first, by address within a region), whatever order the blocks were
// allocated, freed, held in quick lists or resized in.
TEST_F(Heap, DumpListsTheUsedBlocksInTagListOrder) {
    const test_support::TempDir temp("heap_dump_order");
    const std::string dir = temp.Path();
    SetLogOutput(1);
    SetLogFolder(std::u16string(dir.begin(), dir.end()).c_str());
    CloseLogFile();

    std::vector<void*> blocks;
    for (int i = 0; i < 12; ++i) blocks.push_back(Alloc(i % 3 == 0 ? 1500000 : 40 + 100 * i, i));  // regions of their own
    FreeMemory(blocks[4]);  // between used neighbours: held
    FreeMemory(blocks[7]);
    blocks[2] = ReallocMemory(blocks[2], 5000, 0, "heap_test.cpp", 50);
    blocks[4] = Alloc(41, 60);
    AllocHeapBlock(&heap_, 20, 0, "hidden.cpp", 1, 1);
    DumpHeapBlocks(&heap_);
    CloseLogFile();

    std::vector<std::string> expected;
    std::vector<const HEAP_MEMORY_TAG*> used;
    for (const HEAP_MEMORY_TAG* t = heap_.TagFirst; t; t = HeapTagCopy(t).Next) {
        const HEAP_MEMORY_TAG c = HeapTagCopy(t);
        if (!HeapTagInUse(&c)) continue;
        used.push_back(t);
        char addr[32];
        std::snprintf(addr, sizeof addr, "addr:%08llx",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(c.UserAddress)));
        if (!(c.Flags & kTagHidden)) expected.push_back(addr);
    }
    ASSERT_NE(heap_.Regions, nullptr);
    ASSERT_NE(heap_.Regions->Next, nullptr);
    std::vector<std::string> dumped;
    std::istringstream log(ReadFile(dir + "/Log.txt"));
    for (std::string line; std::getline(log, line);) {
        const std::size_t at = line.find("addr:");
        if (at != std::string::npos) dumped.push_back(line.substr(at, line.find(' ', at) - at));
    }
    EXPECT_EQ(dumped, expected);
    // The list itself, hidden blocks included, as the check reads it.
    std::vector<const HEAP_MEMORY_TAG*> listed;
    for (const HEAP_MEMORY_TAG* t = heap_.UseFirst; t; t = HeapTagCopy(t).ListNext) {
        EXPECT_EQ(HeapTagCopy(t).ListPrev, listed.empty() ? nullptr : listed.back());
        listed.push_back(t);
    }
    EXPECT_EQ(listed, used);
    EXPECT_EQ(heap_.UseLast, used.back());
    HeapErrorCheck(&heap_);
    SetLogFolder(u"");
}

class HeapDeath : public Heap {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        SetLogFolder(temp_.Path16().c_str());
        Heap::SetUp();
    }
    void TearDown() override {
        Heap::TearDown();
        CloseLogFile();
        SetLogFolder(u"");
    }
    test_support::DeathTestTempDir temp_{"heap_death"};
};

void ToStderr() { host::Settings().debugOutputToStderr = true; }

// Damages a guard byte as a stray write would, but past the address
// sanitizer (which reports such a write itself), so that the heap's own
// check is what finds it.
void PlantPastTheSanitizer(std::uint8_t* at) {
    ASAN_UNPOISON_MEMORY_REGION(at, 1);
    *at = 0;
}

TEST_F(HeapDeath, DoubleFreeEndsTheProcess) {
    void* keep = Alloc(10);
    void* p = Alloc(10);
    FreeMemory(p);
    EXPECT_EXIT((ToStderr(), FreeMemory(p)), ::testing::ExitedWithCode(3),
                "FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました");
    FreeMemory(keep);
}

// Between blocks in use a freed small block is held in a quick list; it is
// free all the same for its caller.
TEST_F(HeapDeath, ABlockHeldAfterItsFreeIsFreedTwice) {
    void* keep = Alloc(10);
    void* p = Alloc(10);
    void* after = Alloc(10);
    FreeMemory(p);
    ASSERT_EQ(heap_.QuickTotal, 1);
    EXPECT_EXIT((ToStderr(), FreeMemory(p)), ::testing::ExitedWithCode(3),
                "FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました.*\tsize:");
    EXPECT_EXIT((ToStderr(), GetAllocSize(p)), ::testing::ExitedWithCode(3),
                "GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました");
    EXPECT_EXIT((ToStderr(), ReallocMemory(p, 20, 0, "x", 1)), ::testing::ExitedWithCode(3),
                "ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました");
    FreeMemory(after);
    FreeMemory(keep);
}

TEST_F(HeapDeath, DamagedGuardsAreFoundByFreeResizeAndCheck) {
    void* keep = Alloc(10);
    auto* p = static_cast<std::uint8_t*>(Alloc(10));
    const HEAP_MEMORY_TAG* t = HeapBlockTag(p);
    std::uint8_t* rear = reinterpret_cast<std::uint8_t*>(const_cast<HEAP_MEMORY_TAG*>(t)) + HeapTagCopy(t).Size - 1;
    const char* guard = "デバッグ領域の破壊を確認しました";
    EXPECT_EXIT((ToStderr(), PlantPastTheSanitizer(rear), FreeMemory(p)), ::testing::ExitedWithCode(3),
                std::string("FreeMemory Error : ") + guard);
    EXPECT_EXIT((ToStderr(), PlantPastTheSanitizer(rear), ReallocMemory(p, 99, 0, "x", 1)),
                ::testing::ExitedWithCode(3), std::string("ReallocMemory Error : ") + guard);
    EXPECT_EXIT((ToStderr(), PlantPastTheSanitizer(p - 20), HeapErrorCheck(&heap_)), ::testing::ExitedWithCode(3),
                std::string("HeapErrorCheck Error : ") + guard + ".*\tsize:");
    FreeMemory(p);
    FreeMemory(keep);
}

// The only block of a region takes the region with it when freed, so a
// second use finds no tag at all: a wrong magic number, not a crash.
TEST_F(HeapDeath, UsingTheOnlyBlockOfAGoneRegionEndsTheProcess) {
    void* p = Alloc(100);
    FreeMemory(p);
    ASSERT_EQ(heap_.Regions, nullptr);
    const char* bad = " Error : メモリタグの MagicID が不正です";
    EXPECT_EXIT((ToStderr(), FreeMemory(p)), ::testing::ExitedWithCode(3), std::string("FreeMemory") + bad);
    EXPECT_EXIT((ToStderr(), ReallocMemory(p, 50, 0, "x", 1)), ::testing::ExitedWithCode(3),
                std::string("ReallocMemory") + bad);
    EXPECT_EXIT((ToStderr(), GetAllocSize(p)), ::testing::ExitedWithCode(3), std::string("GetAllocSize") + bad);
    EXPECT_EQ(HeapBlockTag(p), nullptr);
}

TEST_F(HeapDeath, APointerTheHeapDidNotMakeEndsTheProcess) {
    alignas(16) static std::uint8_t bogus[256] = {};
    EXPECT_EXIT((ToStderr(), FreeMemory(bogus + 128)), ::testing::ExitedWithCode(3),
                "FreeMemory Error : メモリタグの MagicID が不正です");
}

}  // namespace
}  // namespace VuDav
