// The staging pools: reuse by key, the per-key limit, eviction from a full
// pool, the idle release, the creation failure lines and the hand-back.
#include <cstdint>
#include <string>
#include <thread>

#include "d3d9_fixture.h"
#include "vudav/d3d9/d3d9_sysmem_pool.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

// Nanoseconds the test clock reports; PoolClock hands it to host::SetVirtualClock, so idle times
// follow AdvanceMs rather than real time.
std::int64_t g_poolClockNs = 0;
std::int64_t PoolClock() { return g_poolClockNs; }

class SysMemPool : public D3d9BackendTest {
protected:
    void SetUp() override {
        D3d9BackendTest::SetUp();
        // Each test starts from value-initialized pools: no entries allocated and both counts 0.
        D3D9SysMemPools = D3D9_SYSMEM_POOLS{};
    }
    // The test clock (only where no log line is read: the log's time stamps
    // follow it).
    static void UseTestClock() {
        // Starts at one second, 1'000'000'000 ns.
        g_poolClockNs = 1'000'000'000;
        host::SetVirtualClock(&PoolClock);
    }
    void TearDown() override {
        D3d9BackendTest::TearDown();
        // The base teardown runs first, then the real clock returns.
        host::SetVirtualClock(nullptr);
    }
    void StartDevice() { ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0); }
    // Widened to 64 bits before multiplying: 50000 ms is 5×10^10 ns, beyond a 32-bit int.
    static void AdvanceMs(int ms) { g_poolClockNs += static_cast<std::int64_t>(ms) * 1'000'000; }
    static D3D9_SYSMEM_SURFACE_ENTRY& Surface(int i) { return D3D9SysMemPools.Surfaces[i]; }
    // Allocated is 0 or 1 per entry, so the sum is the number of live entries, compared with
    // SurfaceCount.
    static int CountAllocatedSurfaces() {
        int n = 0;
        for (const auto& e : D3D9SysMemPools.Surfaces) n += e.Allocated;
        return n;
    }
    // Fills every surface entry with a distinct key, in use, without objects.
    static void FillSurfacePool() {
        for (int i = 0; i < kD3D9SysMemPoolSize; ++i) {
            D3D9_SYSMEM_SURFACE_ENTRY& e = Surface(i);
            e = D3D9_SYSMEM_SURFACE_ENTRY{};
            e.Allocated = e.InUse = 1;
            // Widths 1, 2, 3 … with height 1 give each entry its own key, and none matches the 8 ×
            // 8 requests below.
            e.Width = static_cast<std::int16_t>(1 + i);
            e.Height = 1;
            e.Format = D3DFMT_A8R8G8B8;
            // UseCount 5 is above the counts the eviction test gives the entries it frees, so
            // those become the least used.
            e.UseCount = 5;
        }
        D3D9SysMemPools.SurfaceCount = kD3D9SysMemPoolSize;
    }
};

TEST_F(SysMemPool, SixteenPerKeyThenTheReturnedEntryIsServedAgain) {
    StartDevice();
    for (int i = 0; i < kD3D9SysMemPerKey; ++i) {
        // The first kD3D9SysMemPerKey requests for one key get indices 0, 1, 2 … in turn, each
        // with its own surface.
        ASSERT_EQ(Graphics_D3D9_AcquireSysMemSurface(256, 256, D3DFMT_A8R8G8B8, 0), i);
        EXPECT_NE(Surface(i).Surface, nullptr);
    }
    // One more of the same key is refused with -1 although the pool has room; the count stays at
    // the limit.
    EXPECT_EQ(Graphics_D3D9_AcquireSysMemSurface(256, 256, D3DFMT_A8R8G8B8, 0), -1);
    EXPECT_EQ(D3D9SysMemPools.SurfaceCount, kD3D9SysMemPerKey);
    // Another key is not limited by the first one's.
    EXPECT_EQ(Graphics_D3D9_AcquireSysMemSurface(256, 128, D3DFMT_A8R8G8B8, 0), kD3D9SysMemPerKey);
    host::IDirect3DSurface9* kept = Surface(5).Surface;
    // Entry 5 handed back is a free match for that key, so the next request gets 5 again and its
    // use count goes from 1 to 2.
    ASSERT_EQ(Graphics_D3D9_ReturnSysMemSurface(5, 0), 0);
    EXPECT_EQ(Graphics_D3D9_AcquireSysMemSurface(256, 256, D3DFMT_A8R8G8B8, 0), 5);
    EXPECT_EQ(Surface(5).UseCount, 2u);
    EXPECT_EQ(Surface(5).Surface, kept) << "reused, not made again";
    EXPECT_EQ(D3D9SysMemPools.SurfaceCount, CountAllocatedSurfaces());
}

TEST_F(SysMemPool, AFullPoolEvictsTheLaterOfTheLeastUsedFreeEntries) {
    StartDevice();
    // Every entry in use and without objects: the first request has nothing to evict and must fail
    // without releasing.
    FillSurfacePool();
    EXPECT_EQ(Graphics_D3D9_AcquireSysMemSurface(8, 8, D3DFMT_A8R8G8B8, 0), -1) << "nothing free";
    EXPECT_EQ(D3D9SysMemPools.SurfaceCount, kD3D9SysMemPoolSize);
    EXPECT_EQ(CountAllocatedSurfaces(), kD3D9SysMemPoolSize) << "nothing released";
    const struct {
        int index;
        unsigned useCount;
    } freed[] = {{10, 3}, {20, 1}, {30, 1}};
    // Three entries are freed: 10 with use count 3, 20 and 30 tied at 1.
    for (const auto& f : freed) {
        Surface(f.index).InUse = 0;
        Surface(f.index).UseCount = f.useCount;
    }
    // The least used free entries are 20 and 30; the tie goes to the later index, 30, rebuilt for
    // the 8 × 8 key with a new surface and use count 1.
    EXPECT_EQ(Graphics_D3D9_AcquireSysMemSurface(8, 8, D3DFMT_A8R8G8B8, 0), 30);
    EXPECT_EQ(Surface(30).Width, 8);
    EXPECT_EQ(Surface(30).UseCount, 1u);
    EXPECT_NE(Surface(30).Surface, nullptr);
    EXPECT_EQ(Surface(20).Allocated, 1) << "the earlier tie stays";
    EXPECT_EQ(D3D9SysMemPools.SurfaceCount, kD3D9SysMemPoolSize);
}

TEST_F(SysMemPool, IdleReleaseAfterTwoSecondsOnTheMainThreadOnly) {
    StartDevice();
    StartLoading();
    UseTestClock();
    const struct {
        int waitedMs;
        int released;
    } cases[] = {{1999, 0}, {2000, 1}, {50000, 1}};
    // Waits of 1999, 2000 and 50000 ms: 2000 is the first that releases, so two seconds is the
    // inclusive threshold.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waitedMs);
        // Fresh pools each pass make the returned surface and texture index 0 and the held surface
        // index 1.
        const int index = Graphics_D3D9_AcquireSysMemSurface(64, 64, D3DFMT_A8R8G8B8, 0);
        ASSERT_EQ(index, 0);
        const int texture = Graphics_D3D9_AcquireSysMemTexture(0, 64, 64, 1, D3DFMT_A8R8G8B8, 0);
        ASSERT_EQ(texture, 0);
        // One entry stays in use the whole time: never released.
        const int held = Graphics_D3D9_AcquireSysMemSurface(32, 32, D3DFMT_A8R8G8B8, 0);
        ASSERT_EQ(held, 1);
        ASSERT_EQ(Graphics_D3D9_ReturnSysMemSurface(index, 0), 0);
        ASSERT_EQ(Graphics_D3D9_ReturnSysMemTexture(texture, 0), 0);
        // The clock moves only after both entries are handed back, so their idle time is exactly
        // the case's wait.
        AdvanceMs(c.waitedMs);
        int offMain = 0;
        // On another thread the release answers -1 and leaves every entry.
        std::thread([&] { offMain = Graphics_D3D9_ReleaseIdleSysMemSurfaces(); }).join();
        EXPECT_EQ(offMain, -1);
        EXPECT_EQ(D3D9SysMemPools.SurfaceCount, 2) << "a loading thread changes nothing";
        EXPECT_EQ(Graphics_D3D9_ReleaseIdleSysMemTextures(), 0);
        EXPECT_EQ(Graphics_D3D9_ReleaseIdleSysMemSurfaces(), 0);
        EXPECT_EQ(D3D9SysMemPools.SurfaceCount, 2 - c.released);
        EXPECT_EQ(D3D9SysMemPools.TextureCount, 1 - c.released);
        EXPECT_EQ(Surface(index).Allocated, c.released ? 0 : 1);
        EXPECT_EQ(Surface(held).Allocated, 1);
        // Emptying both pools brings the counts to 0, so the next case again starts from index 0.
        Graphics_D3D9_ReleaseSysMemPools();
        EXPECT_EQ(D3D9SysMemPools.SurfaceCount, 0);
        EXPECT_EQ(D3D9SysMemPools.TextureCount, 0);
    }
}

TEST_F(SysMemPool, AFailedCreationLogsAndOnlyTheFirstListsThePool) {
    StartDevice();
    // Entry 0 stays in use and entry 1 is handed back free, so the listing shows both UseFlag
    // values.
    ASSERT_EQ(Graphics_D3D9_AcquireSysMemSurface(16, 16, D3DFMT_A8R8G8B8, 0), 0);
    ASSERT_EQ(Graphics_D3D9_AcquireSysMemSurface(32, 16, D3DFMT_A8R8G8B8, 0), 1);
    ASSERT_EQ(Graphics_D3D9_ReturnSysMemSurface(1, 0), 0);
    const std::string first = "メモリサーフェスの作成に失敗しました PosNo.1  エラーコード:0x8007000e SizeX:8 SizeY:4 Format:21";
    const std::string second = "メモリサーフェスの作成に失敗しました PosNo.2  エラーコード:0x8007000e SizeX:8 SizeY:4 Format:21";
    int index = -2;
    // The next creation is made to fail with an out-of-memory code.
    SetD3d9OutOfMemoryAtCreateForTesting(1);
    auto log = LogOf([&] { index = Graphics_D3D9_AcquireSysMemSurface(8, 4, D3DFMT_A8R8G8B8, 0); });
    // Two failure lines come first, then a header with the entry count and one line per entry;
    // Format 21 is D3DFMT_A8R8G8B8.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0].rfind(first, 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind(second, 0), 0u) << log[1];
    EXPECT_EQ(log[2], "非管理テクスチャへのデータ転送用システムメモリ配置サーフェスの数：2");
    EXPECT_EQ(log[3], "No0. UseFlag:1 UseCount:1 SizeX:16 SizeY:16 Format:21");
    EXPECT_EQ(log[4], "No1. UseFlag:0 UseCount:1 SizeX:32 SizeY:16 Format:21");
    // The retry after the free entries went succeeds.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(Surface(1).Allocated, 0) << "the free entry was released for the retry";
    EXPECT_EQ(D3D9SysMemPools.SurfaceCount, 2);

    // A second forced failure logs only the first failure line; the listing is not repeated, and
    // the request ends at index 1.
    SetD3d9OutOfMemoryAtCreateForTesting(1);
    log = LogOf([&] { index = Graphics_D3D9_AcquireSysMemSurface(8, 4, D3DFMT_A8R8G8B8, 0); });
    ASSERT_EQ(log.size(), 1u) << "the pool is listed once per run";
    EXPECT_EQ(log[0].rfind(first, 0), 0u);
    EXPECT_EQ(index, 1);
}

TEST_F(SysMemPool, TextureKeysTellCubesAndLevelsApart) {
    StartDevice();
    // Cube flag, width, height and level count all belong to the key: each differing case gets a
    // new index, and the repeated cube 64 × 64 case gets 4 because 1 is still in use.
    const struct {
        int cube, width, height, levels;
        int expected;
    } cases[] = {
        {0, 64, 64, 1, 0}, {1, 64, 64, 1, 1}, {0, 64, 64, 2, 2}, {0, 64, 32, 1, 3}, {1, 64, 64, 1, 4},
    };
    for (const auto& c : cases) {
        const int i = Graphics_D3D9_AcquireSysMemTexture(c.cube, c.width, c.height, c.levels, D3DFMT_A8R8G8B8, 0);
        EXPECT_EQ(i, c.expected);
        if (i < 0) continue;
        EXPECT_NE(D3D9SysMemPools.Textures[i].Texture, nullptr);
        EXPECT_EQ(D3D9SysMemPools.Textures[i].Cube, c.cube);
    }
    // Once 1 is handed back, the same key is served from it again.
    ASSERT_EQ(Graphics_D3D9_ReturnSysMemTexture(1, 0), 0);
    EXPECT_EQ(Graphics_D3D9_AcquireSysMemTexture(1, 64, 64, 1, D3DFMT_A8R8G8B8, 0), 1);
}

TEST_F(SysMemPool, HandingBackWhatIsNotHeldIsRefused) {
    StartDevice();
    ASSERT_EQ(Graphics_D3D9_AcquireSysMemSurface(8, 8, D3DFMT_A8R8G8B8, 0), 0);
    ASSERT_EQ(Graphics_D3D9_AcquireSysMemTexture(0, 8, 8, 1, D3DFMT_A8R8G8B8, 0), 0);
    // -1, the pool size and 1 << 30 lie outside the pool and 1 was never acquired: all refused for
    // both kinds.
    const int bad[] = {-1, 1, kD3D9SysMemPoolSize, 1 << 30};
    for (int index : bad) {
        EXPECT_EQ(Graphics_D3D9_ReturnSysMemSurface(index, 0), -1) << index;
        EXPECT_EQ(Graphics_D3D9_ReturnSysMemTexture(index, 0), -1) << index;
    }
    EXPECT_EQ(Graphics_D3D9_ReturnSysMemSurface(0, 0), 0);
    // After the first hand-back entry 0 is no longer held, so the second is refused.
    EXPECT_EQ(Graphics_D3D9_ReturnSysMemSurface(0, 0), -1) << "handed back twice";
}

TEST_F(SysMemPool, WithoutADeviceCreationFailsWithItsLineInsteadOfCrashing) {
    int index = 0;
    // No StartDevice here, so creation runs without a device; the failure line carries the error
    // code and the entry stays unallocated.
    const auto log = LogOf([&] { index = Graphics_D3D9_AcquireSysMemSurface(8, 8, D3DFMT_A8R8G8B8, 0); });
    EXPECT_EQ(index, -1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].rfind("メモリサーフェスの作成に失敗しました PosNo.1  エラーコード:0x8876086c", 0), 0u);
    EXPECT_EQ(D3D9SysMemPools.SurfaceCount, 0);
    EXPECT_EQ(Surface(0).Allocated, 0);
    EXPECT_EQ(Graphics_D3D9_AcquireSysMemTexture(1, 8, 8, 1, D3DFMT_A8R8G8B8, 0), -1);
}

TEST_F(SysMemPool, AResetKeepsTheEntriesAndMakesTheirObjectsAgain) {
    StartDevice();
    ASSERT_EQ(Graphics_D3D9_AcquireSysMemSurface(8, 8, D3DFMT_A8R8G8B8, 0), 0);
    ASSERT_EQ(Graphics_D3D9_AcquireSysMemTexture(1, 8, 8, 1, D3DFMT_A8R8G8B8, 0), 0);
    ASSERT_EQ(Graphics_D3D9_ReturnSysMemTexture(0, 0), 0);
    // Releasing the objects drops each surface and texture but keeps the entries and their count.
    Graphics_D3D9_ReleaseSysMemPoolObjects();
    EXPECT_EQ(Surface(0).Surface, nullptr);
    EXPECT_EQ(D3D9SysMemPools.Textures[0].Texture, nullptr);
    EXPECT_EQ(D3D9SysMemPools.SurfaceCount, 1);
    // Recreation makes objects for in-use and free entries alike, and the in-use flag survives.
    Graphics_D3D9_RecreateSysMemPoolObjects();
    EXPECT_NE(Surface(0).Surface, nullptr);
    EXPECT_NE(D3D9SysMemPools.Textures[0].Texture, nullptr) << "free entries too";
    EXPECT_EQ(Surface(0).InUse, 1);
}

TEST_F(SysMemPool, AWaitEndsWhenTheProgramEnds) {
    StartDevice();
    // Filling the 4 × 4 key to its limit makes a wait on that key block.
    for (int i = 0; i < kD3D9SysMemPerKey; ++i) ASSERT_GE(Graphics_D3D9_AcquireSysMemSurface(4, 4, D3DFMT_A8R8G8B8, 0), 0);
    // A static counter, since the hooks are lambdas without captures; it is zeroed each run.
    static int passes;
    passes = 0;
    SCREEN_NEIGHBOUR_HOOKS hooks = GetScreenNeighbourHooks();
    // The message pump answers -1 on its third pass, and the wait gives up with -1 after exactly
    // three passes.
    hooks.ProcessLibraryMessagesCore = [] { return ++passes >= 3 ? -1 : 0; };
    SetScreenNeighbourHooks(&hooks);
    EXPECT_EQ(Graphics_D3D9_WaitSysMemSurface(4, 4, D3DFMT_A8R8G8B8, 0), -1);
    EXPECT_EQ(passes, 3);
    // This pump hands entry 7 back on its first pass, so the wait's next try is served index 7.
    hooks.ProcessLibraryMessagesCore = [] {
        ++passes;
        return Graphics_D3D9_ReturnSysMemSurface(7, 0) == 0 ? 0 : 0;
    };
    SetScreenNeighbourHooks(&hooks);
    EXPECT_EQ(Graphics_D3D9_WaitSysMemSurface(4, 4, D3DFMT_A8R8G8B8, 0), 7) << "served once one comes back";
}

}  // namespace
}  // namespace d3d9_backend_test
