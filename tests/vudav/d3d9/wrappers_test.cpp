// The call wrappers and their queued forms, and the format descriptors.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "d3d9_fixture.h"
#include "vudav/d3d9/d3d9_format.h"
#include "vudav/d3d9/d3d9_wrappers.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

// Fixture whose RunOnLoadingThread hands a job to the async loader, so wrapper calls can be made
// with the queued flag from a thread other than the main one.
class Wrappers : public D3d9BackendTest {
protected:
    void StartDevice() { ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0); }

    // Runs `job` on a loading thread; returns once it is parked waiting for
    // the main thread (its request queued) or done.
    template <typename F>
    void RunOnLoadingThread(F job) {
        // Run is a capture-free lambda, so the job is kept on the fixture and reached through
        // s_self. s_self is set before AddASyncLoadJob so the loading thread finds it.
        job_ = job;
        ASYNC_LOAD_JOB* j = AllocASyncLoadJob(0);
        ASSERT_NE(j, nullptr);
        j->Run = [](ASYNC_LOAD_JOB*) {
            s_self->job_();
            s_self->jobDone_ = true;
            return 0;
        };
        s_self = this;
        jobDone_ = false;
        ASSERT_EQ(AddASyncLoadJob(j), 0);
        // Wakes the loader and yields, up to 200000 times, until a main-thread request is queued
        // or the job has finished. If the limit runs out it returns without failing, leaving the
        // assertions that follow to catch it.
        for (int i = 0; i < 200000 && GetMainThreadRequestCount() == 0 && !jobDone_; ++i) {
            WakeASyncLoadThread(0);
            SleepMilliseconds(0);
        }
    }
    // Returns PumpUntil's result for "the job flag is set and no load job remains". Queued
    // requests only finish while this waits.
    bool Finish() { return PumpUntil([&] { return jobDone_.load() && GetASyncLoadJobCount() == 0; }); }

    // One fixture at a time: the loading thread reaches the running test only through this
    // pointer.
    static inline Wrappers* s_self = nullptr;
    std::function<void()> job_;
    // Atomic because the loading thread sets it while the main thread polls it.
    std::atomic<bool> jobDone_{false};
};

TEST_F(Wrappers, PlainWrappersReturnTheMethodsResultUnchanged) {
    StartDevice();
    // The wrapper passes the method's result through unchanged: D3D_OK, D3DERR_INVALIDCALL for an
    // unknown render state, and a negative result for DXT1.
    EXPECT_EQ(D3D9_SetRenderState(7, TRUE), D3D_OK);
    EXPECT_EQ(D3D9_SetRenderState(0xFFFF, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3D9_CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8), D3D_OK);
    EXPECT_LT(D3D9_CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1), 0);
    EXPECT_EQ(D3D9_TestCooperativeLevel(), 0);
    SetD3d9DeviceLostForTesting(true);
    // TestCooperativeLevel returns 1 while the device is lost. It stays 1 after the lost flag
    // clears, because no reset has taken place.
    EXPECT_EQ(D3D9_TestCooperativeLevel(), 1);
    SetD3d9DeviceLostForTesting(false);
    EXPECT_EQ(D3D9_TestCooperativeLevel(), 1) << "lost and not reset";
}

// With flag 0 every _ASync call runs on the calling thread at once. Release returns 0 because the
// test held the only reference.
TEST_F(Wrappers, FlagZeroCallsAtOnceOnTheCallersThread) {
    StartDevice();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D9_CreateTexture_ASync(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &texture, nullptr, 0), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(D3D9_LockTextureRect_ASync(texture, 0, &locked, nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(D3D9_UnlockTextureRect_ASync(texture, 0, 0), D3D_OK);
    EXPECT_EQ(D3D9_Release_ASync(texture, 0), 0u);
}

// Vertex and index buffers both pass through the same lock and unlock wrappers as
// IDirect3DResource9 pointers. Each locks 16 bytes at offset 0 and writes them.
TEST_F(Wrappers, VertexAndIndexBuffersShareTheLockWrappers) {
    StartDevice();
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    // The buffer creation wrappers return an int, 0 on success, not an HRESULT.
    ASSERT_EQ(D3D9_CreateVertexBuffer_ASync(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vertices, 0), 0);
    ASSERT_EQ(D3D9_CreateIndexBuffer_ASync(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, 0), 0);
    for (IDirect3DResource9* buffer : {static_cast<IDirect3DResource9*>(vertices), static_cast<IDirect3DResource9*>(indices)}) {
        void* data = nullptr;
        ASSERT_EQ(D3D9_LockBuffer(buffer, 0, 16, &data, 0), D3D_OK);
        ASSERT_NE(data, nullptr);
        std::memset(data, 0x5A, 16);
        EXPECT_EQ(D3D9_UnlockBuffer(buffer), D3D_OK);
    }
    D3D9_Release_ASync(vertices, 0);
    D3D9_Release_ASync(indices, 0);
}

// No device is set up: buffer creation returns -1 for flag 0 and flag 1 alike, leaves the out
// pointers null, and records no device call in the trace.
TEST_F(Wrappers, BufferCreationWithoutADeviceCallsNothing) {
    SetD3d9TraceForTesting(true);
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    EXPECT_EQ(D3D9_CreateVertexBuffer_ASync(64, 0, 0, D3DPOOL_DEFAULT, &vertices, 0), -1);
    EXPECT_EQ(D3D9_CreateIndexBuffer_ASync(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, 1), -1);
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(indices, nullptr);
    EXPECT_TRUE(TakeD3d9TraceForTesting().empty());
}

// The loading thread locks, fills and unlocks a 4 x 4 texture with flag 1. The lock is queued for
// the main thread, and Finish lets the job complete.
TEST_F(Wrappers, ALoadingThreadLocksWritesAndUnlocksATextureThroughTheMainThread) {
    StartDevice();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D9_CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &texture, nullptr), D3D_OK);
    StartLoading();
    HRESULT lockResult = 1, unlockResult = 1;
    RunOnLoadingThread([&] {
        D3DLOCKED_RECT locked{};
        lockResult = D3D9_LockTextureRect_ASync(texture, 0, &locked, nullptr, 0, 1);
        const std::uint32_t pixel = 0xFF102030u;
        if (lockResult == D3D_OK)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4,
                                &pixel, 4);
        unlockResult = D3D9_UnlockTextureRect_ASync(texture, 0, 1);
    });
    // The lock waits for the main thread: queued, not run.
    EXPECT_EQ(GetMainThreadRequestCount(), 1);
    EXPECT_FALSE(jobDone_.load());
    ASSERT_TRUE(Finish());
    EXPECT_EQ(lockResult, D3D_OK);
    EXPECT_EQ(unlockResult, D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::uint32_t corner = 0;
    // Offset 3 * Pitch + 12 is texel (3,3), the last one the job wrote.
    std::memcpy(&corner, static_cast<std::uint8_t*>(locked.pBits) + 3 * locked.Pitch + 12, 4);
    EXPECT_EQ(corner, 0xFF102030u);
    texture->UnlockRect(0);
    // Released from the loading thread too.
    host::ULONG count = 99;
    // A release queued from the loading thread also returns the final reference count, 0.
    RunOnLoadingThread([&] { count = D3D9_Release_ASync(texture, 1); });
    ASSERT_TRUE(Finish());
    EXPECT_EQ(count, 0u);
}

// A queued call finds the device of the moment it runs: gone, the buffer
// creation answers -1 and a device call is refused, nothing is called.
TEST_F(Wrappers, QueuedCallsAfterTheDeviceWentAreRefused) {
    StartDevice();
    StartLoading();
    int bufferResult = 0;
    HRESULT textureResult = D3D_OK;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DTexture9* texture = nullptr;
    RunOnLoadingThread([&] {
        bufferResult = D3D9_CreateVertexBuffer_ASync(64, 0, 0, D3DPOOL_DEFAULT, &vertices, 1);
        textureResult = D3D9_CreateTexture_ASync(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr, 1);
    });
    // The job blocks in the buffer creation, so the texture creation has not been queued yet.
    EXPECT_EQ(GetMainThreadRequestCount(), 1);
    // The device is shut down while the request is still queued. The queued calls then find no
    // device and are refused when they run.
    Graphics_D3D9_Shutdown();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(bufferResult, -1);
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(textureResult, D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
}

// A multisample check queued from the loading thread must give the same type and quality as a
// direct call on the main thread. The quality has been lowered from the 100 it started at.
TEST_F(Wrappers, MultisampleCheckRunsOnTheMainThreadWhenQueued) {
    StartDevice();
    StartLoading();
    D3DMULTISAMPLE_TYPE type = 4;
    DWORD quality = 100;
    int result = 1;
    RunOnLoadingThread(
        [&] { result = Graphics_D3D9_CheckMultiSampleSupport_ASync(D3DFMT_X8R8G8B8, &type, &quality, 0, 1); });
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, 0);
    D3DMULTISAMPLE_TYPE direct = 4;
    DWORD directQuality = 100;
    EXPECT_EQ(Graphics_D3D9_CheckMultiSampleSupport(D3DFMT_X8R8G8B8, &direct, &directQuality, 0), 0);
    EXPECT_EQ(type, direct);
    EXPECT_EQ(quality, directQuality);
    EXPECT_LT(quality, 100u);
}

// ---- format descriptors ----

TEST(FormatDescriptors, TheTableAndItsGaps) {
    // Masked formats give a depth and four masks with ChannelCount 0. Channel formats give Depth 0
    // with a channel count, channel bits and a float flag.
    Graphics_D3D9_BuildFormatColorFormats();
    struct Case {
        D3DFORMAT format;
        int depth, channels, channelBits, isFloat;
        std::uint32_t red, green, blue, alpha;
    };
    const Case cases[] = {
        {D3DFMT_R8G8B8, 24, 0, 0, 0, 0xFF0000, 0xFF00, 0xFF, 0},
        {D3DFMT_A8R8G8B8, 32, 0, 0, 0, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
        {D3DFMT_R5G6B5, 16, 0, 0, 0, 0xF800, 0x7E0, 0x1F, 0},
        {D3DFMT_A1R5G5B5, 16, 0, 0, 0, 0x7C00, 0x3E0, 0x1F, 0x8000},
        {D3DFMT_R3G3B2, 8, 0, 0, 0, 0xE0, 0x1C, 0x3, 0},
        {D3DFMT_A8R3G3B2, 16, 0, 0, 0, 0xE0, 0x1C, 0x3, 0xFF00},
        {D3DFMT_A2B10G10R10, 32, 0, 0, 0, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u},
        {D3DFMT_A2R10G10B10, 32, 0, 0, 0, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u},
        {D3DFMT_X8B8G8R8, 32, 0, 0, 0, 0xFF, 0xFF00, 0xFF0000, 0},
        {D3DFMT_G16R16, 0, 2, 16, 0, 0, 0, 0, 0},
        {D3DFMT_L8, 0, 1, 8, 0, 0, 0, 0, 0},
        {D3DFMT_L16, 0, 1, 16, 0, 0, 0, 0, 0},
        {D3DFMT_G16R16F, 0, 2, 16, 1, 0, 0, 0, 0},
        {D3DFMT_A32B32G32R32F, 0, 4, 32, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const COLOR_FORMAT* f = Graphics_D3D9_GetFormatColorFormat(c.format);
        ASSERT_NE(f, nullptr) << c.format;
        EXPECT_EQ(f->Depth, c.depth) << c.format;
        EXPECT_EQ(f->ChannelCount, c.channels) << c.format;
        EXPECT_EQ(f->ChannelBits, c.channelBits) << c.format;
        EXPECT_EQ(f->IsFloat, c.isFloat) << c.format;
        EXPECT_EQ(f->RedMask, c.red) << c.format;
        EXPECT_EQ(f->GreenMask, c.green) << c.format;
        EXPECT_EQ(f->BlueMask, c.blue) << c.format;
        EXPECT_EQ(f->AlphaMask, c.alpha) << c.format;
    }
    // The gaps in the table, including raw values and the depth and block formats, give null.
    for (D3DFORMAT none : {D3DFMT_UNKNOWN, D3DFMT_A8, 19u, 37u, 52u, 117u, D3DFMT_D16, D3DFMT_DXT1, 0xFFFFFFFFu})
        EXPECT_EQ(Graphics_D3D9_GetFormatColorFormat(none), nullptr) << none;
    // Value 60 resolves to the same record pointer as D3DFMT_A8L8.
    EXPECT_EQ(Graphics_D3D9_GetFormatColorFormat(60), Graphics_D3D9_GetFormatColorFormat(D3DFMT_A8L8));
    EXPECT_EQ(Graphics_D3D9_GetFormatColorFormat(D3DFMT_A8L8)->ChannelCount, 2);
}

// Two threads asking first both see whole records.
TEST(FormatDescriptors, FirstAskedFromTwoThreadsAtOnce) {
    // Two threads look up the same format at the same moment. Both must get one pointer whose
    // fields are already filled.
    const COLOR_FORMAT* seen[2] = {};
    std::thread other([&] { seen[0] = Graphics_D3D9_GetFormatColorFormat(D3DFMT_X1R5G5B5); });
    seen[1] = Graphics_D3D9_GetFormatColorFormat(D3DFMT_X1R5G5B5);
    other.join();
    ASSERT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0]->RedMask, 0x7C00u);
    EXPECT_EQ(seen[0]->BytesPerPixel, 2);
}

}  // namespace
}  // namespace d3d9_backend_test
