// Surfaces and textures in their pools: lock rules, copies, fills and
// read-backs, and presentation into the window.
#include <thread>

#include "d3d9_fixture.h"

namespace d3d9_test {
namespace {

class D3d9Resources : public D3d9Test {
protected:
    // The base setup runs first. If it failed fatally, MakeDevice is skipped rather than run
    // against an object that was never made.
    void SetUp() override {
        D3d9Test::SetUp();
        if (HasFatalFailure()) return;
        MakeDevice(TRUE);
    }
};

TEST_F(D3d9Resources, LockRulesByPoolAndUsage) {
    struct Case {
        const char* name;
        DWORD usage;
        D3DPOOL pool;
        HRESULT lock;
    } cases[] = {
        {"default static", 0, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {"default dynamic", D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, D3D_OK},
        {"managed", 0, D3DPOOL_MANAGED, D3D_OK},
        {"system memory", 0, D3DPOOL_SYSTEMMEM, D3D_OK},
        {"render target", D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* t = nullptr;
        // Asking for levels 0 gives the full chain for 16 x 8, which is 16x8, 8x4, 4x2, 2x1 and
        // 1x1, so both branches of the check expect five levels.
        ASSERT_EQ(device->CreateTexture(16, 8, 0, c.usage, D3DFMT_A8R8G8B8, c.pool, &t, nullptr), D3D_OK) << c.name;
        EXPECT_EQ(t->GetLevelCount(), c.usage & D3DUSAGE_RENDERTARGET ? 5u : 5u) << c.name;
        D3DLOCKED_RECT l{};
        // Static default-pool and render-target textures refuse the lock; dynamic, managed and
        // system-memory ones accept it.
        EXPECT_EQ(t->LockRect(0, &l, nullptr, 0), c.lock) << c.name;
        if (c.lock == D3D_OK) {
            // The pitch is 16 pixels times 4 bytes, which is 64.
            EXPECT_EQ(l.Pitch, 64) << c.name;
            EXPECT_EQ(t->LockRect(0, &l, nullptr, 0), D3DERR_INVALIDCALL) << c.name << ": locked twice";
            EXPECT_EQ(t->UnlockRect(0), D3D_OK) << c.name;
            // The right edge 17 is past the width of 16, and {3,3,3,4} is zero pixels wide; both
            // are refused.
            const RECT outside{8, 4, 17, 8};
            EXPECT_EQ(t->LockRect(0, &l, &outside, 0), D3DERR_INVALIDCALL) << c.name;
            const RECT empty{3, 3, 3, 4};
            EXPECT_EQ(t->LockRect(0, &l, &empty, 0), D3DERR_INVALIDCALL) << c.name;
            // Level 4 is the last, 1 x 1, so level 5 is out of range.
            EXPECT_EQ(t->LockRect(4, &l, nullptr, 0), D3D_OK) << c.name << ": the 1x1 level";
            EXPECT_EQ(t->UnlockRect(4), D3D_OK);
            EXPECT_EQ(t->LockRect(5, &l, nullptr, 0), D3DERR_INVALIDCALL) << c.name;
            // While the lock hook is set, even a valid whole-level lock fails.
            SetD3d9LockFailingForTesting(true);
            EXPECT_EQ(t->LockRect(0, &l, nullptr, 0), D3DERR_INVALIDCALL) << c.name;
            SetD3d9LockFailingForTesting(false);
        }
        // Unlocking a level that is not locked is refused, both when it was never locked and when
        // it was already unlocked.
        EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL) << c.name << ": not locked";
        t->Release();
    }
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr), D3D_OK);
    D3DLOCKED_RECT l{};
    // A render target made with Lockable FALSE refuses the lock; the same call with TRUE allows
    // it.
    EXPECT_EQ(s->LockRect(&l, nullptr, 0), D3DERR_INVALIDCALL);
    s->Release();
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr), D3D_OK);
    EXPECT_EQ(s->LockRect(&l, nullptr, 0), D3D_OK);
    EXPECT_EQ(s->UnlockRect(), D3D_OK);
    s->Release();
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(back->LockRect(&l, nullptr, 0), D3DERR_INVALIDCALL);  // not asked for a lockable back buffer
    back->Release();
}

TEST_F(D3d9Resources, CreationRefusesBadArguments) {
    struct Case {
        const char* name;
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
    } cases[] = {
        {"zero width", 0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"too many levels", 4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"block format", 4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED},
        {"managed target", 4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"dynamic managed", 4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"unknown pool", 4, 4, 1, 0, D3DFMT_A8R8G8B8, 7},
        {"too wide", 1u << 20, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"colour as depth", 4, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT},
    };
    for (const Case& c : cases) {
        // t is seeded with a non-null value so the later check proves each failure writes null
        // into the out pointer.
        IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(1);
        EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &t, nullptr),
                  D3DERR_INVALIDCALL)
            << c.name;
        EXPECT_EQ(t, nullptr) << c.name;
    }
    // With the hook set to 2, the first creation after it succeeds and the second fails with
    // OUTOFVIDEOMEMORY, leaving b null.
    SetD3d9OutOfMemoryAtCreateForTesting(2);
    IDirect3DTexture9* a = nullptr;
    IDirect3DTexture9* b = nullptr;
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a, nullptr), D3D_OK);
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &b, nullptr), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(b, nullptr);
    a->Release();
}

// Block formats live in system memory, locked on whole 4 x 4 blocks with a
// pitch of one row of blocks.
TEST_F(D3d9Resources, BlockTexturesLockByBlocks) {
    IDirect3DTexture9* t = nullptr;
    // 10 x 8 DXT1 with two levels. Ten pixels across round up to three 4-pixel blocks of 8 bytes
    // each, so the pitch is 24.
    ASSERT_EQ(device->CreateTexture(10, 8, 2, 0, D3DFMT_DXT1, D3DPOOL_SYSTEMMEM, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT whole{}, part{};
    ASSERT_EQ(t->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(whole.Pitch, 3 * 8) << "three blocks of 8 bytes across 10 pixels";
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    // {4,4,10,8} starts at block row 1 and block column 1, so the offset is 1 x 24 + 1 x 8 = 32.
    // Its right edge of 10 is accepted because it is the level's own edge, not a multiple of 4.
    const RECT blocks{4, 4, 10, 8};
    ASSERT_EQ(t->LockRect(0, &part, &blocks, 0), D3D_OK);
    EXPECT_EQ(static_cast<std::uint8_t*>(part.pBits) - static_cast<std::uint8_t*>(whole.pBits), 3 * 8 + 8);
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    // Each rectangle puts one edge off the block grid: left 1, top 2, or right 6, which is neither
    // a multiple of 4 nor the edge at 10.
    for (const RECT& bad : {RECT{1, 0, 4, 4}, RECT{0, 2, 4, 4}, RECT{0, 0, 6, 4}})
        EXPECT_EQ(t->LockRect(0, &part, &bad, 0), D3DERR_INVALIDCALL) << bad.left << bad.top << bad.right;
    t->Release();
    IDirect3DSurface9* s = nullptr;
    // A DXT5 plain surface is accepted in system memory, while DXT5 textures in the default and
    // managed pools are refused.
    EXPECT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_DXT5, D3DPOOL_SYSTEMMEM, &s, nullptr), D3D_OK);
    if (s) s->Release();
    for (D3DPOOL pool : {D3DPOOL_DEFAULT, D3DPOOL_MANAGED})
        EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT5, pool, &t, nullptr), D3DERR_INVALIDCALL) << pool;
}

// Fills a system-memory texture with a pattern and sends it to a target
// texture, read back through GetRenderTargetData.
TEST_F(D3d9Resources, UpdateTextureAndReadBackCarryTheBytes) {
    IDirect3DTexture9* source = nullptr;
    IDirect3DTexture9* target = nullptr;
    // A 5 x 3 system-memory source is copied into a default-pool render-target texture of the same
    // size.
    ASSERT_EQ(device->CreateTexture(5, 3, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &source, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(5, 3, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    D3DLOCKED_RECT l{};
    ASSERT_EQ(source->LockRect(0, &l, nullptr, 0), D3D_OK);
    std::vector<std::uint32_t> expected;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Every pixel is unique, with alpha 0x80: for x = 2 and y = 1 the value is 0x10000 +
            // 0x200 + 3, which gives 0x80010203.
            const std::uint32_t v = 0x80000000u | static_cast<std::uint32_t>(y * 0x10000 + x * 0x100 + x + y);
            // Rows are placed by l.Pitch, not by 5 x 4 bytes, because the lock's pitch is what
            // sets the row stride.
            std::memcpy(static_cast<std::uint8_t*>(l.pBits) + y * l.Pitch + x * 4, &v, 4);
            expected.push_back(v);
        }
    ASSERT_EQ(source->UnlockRect(0), D3D_OK);
    ASSERT_EQ(device->UpdateTexture(source, target), D3D_OK);
    // The reverse direction, from the default pool into system memory, is refused.
    EXPECT_EQ(device->UpdateTexture(target, source), D3DERR_INVALIDCALL);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_EQ(Read(level), expected);
    level->Release();
    source->Release();
    target->Release();
}

TEST_F(D3d9Resources, ColorFillAndClearFillTheirRectanglesOnly) {
    struct Case {
        D3DFORMAT format;
        D3DCOLOR color;
        // The stored value is the colour converted to the format. For R5G6B5, full red becomes
        // 0x1F << 11, which is 0xF800. For A1R5G5B5, full alpha and blue become 0x8000 | 0x1F,
        // which is 0x801F.
        std::uint32_t stored;  // the colour as the format keeps it
    } cases[] = {
        {D3DFMT_A8R8G8B8, 0x80402010u, 0x80402010u},
        {D3DFMT_X8R8G8B8, 0x80FF8000u, 0x00FF8000u},
        {D3DFMT_R5G6B5, 0xFFFF0000u, 0xF800u},
        {D3DFMT_A1R5G5B5, 0xFF0000FFu, 0x801Fu},
    };
    for (const Case& c : cases) {
        IDirect3DSurface9* s = nullptr;
        ASSERT_EQ(device->CreateRenderTarget(6, 4, c.format, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr), D3D_OK);
        // The whole 6 x 4 surface is first zeroed, so any pixel outside the 3 x 2 rectangle must
        // read 0.
        ASSERT_EQ(device->ColorFill(s, nullptr, 0), D3D_OK);
        const RECT r{1, 1, 4, 3};
        ASSERT_EQ(device->ColorFill(s, &r, c.color), D3D_OK);
        const auto pixels = Read(s);
        ASSERT_EQ(pixels.size(), 24u);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
                std::uint32_t got = pixels[y * 6 + x];
                // The X8 byte is masked off, so only the colour bits are compared.
                if (c.format == D3DFMT_X8R8G8B8) got &= 0xFFFFFFu;
                EXPECT_EQ(got, inside ? c.stored : 0u) << c.format << " at " << x << "," << y;
            }
        const RECT outside{4, 0, 7, 2};
        // A right edge of 7 is past the width of 6, so the fill is refused.
        EXPECT_EQ(device->ColorFill(s, &outside, c.color), D3DERR_INVALIDCALL);
        s->Release();
    }
    IDirect3DSurface9* sys = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    // ColorFill is refused on a system-memory surface and on a null surface.
    EXPECT_EQ(device->ColorFill(sys, nullptr, 0), D3DERR_INVALIDCALL);
    sys->Release();
    EXPECT_EQ(device->ColorFill(nullptr, nullptr, 0), D3DERR_INVALIDCALL);

    // Clear with rectangles, clipped to the target.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0),
              D3D_OK);
    // {60,40,80,60} is clipped to the 4 x 8 corner of the 64 x 48 back buffer, and {0,0,2,1}
    // covers the two top-left pixels.
    const RECT rects[2] = {{60, 40, 80, 60}, {0, 0, 2, 1}};
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00u, 0.5f, 0), D3D_OK);
    const auto pixels = Read(back);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = (x >= 60 && y >= 40) || (x < 2 && y < 1);
            ASSERT_EQ(pixels[y * 64 + x] & 0xFFFFFFu, inside ? 0x00FF00u : 0u) << x << "," << y;
        }
    // A count of 1 with null rectangles, a count of 0 with rectangles, and a flag value of 0x10
    // are all refused.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, rects, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, 0x10, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    back->Release();
}

TEST_F(D3d9Resources, StretchRectCopiesThePairsDirect3D9AllowsWithItsFilters) {
    IDirect3DSurface9* plain = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* big = nullptr;
    IDirect3DSurface9* sys = nullptr;
    // The four surfaces are a 2 x 2 default-pool plain surface, a 2 x 2 render target, a 4 x 4
    // render target and a 2 x 2 system-memory plain surface, all in A8R8G8B8.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateRenderTarget(2, 2, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &big, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    // A plain video-memory surface is written through its lock.
    D3DLOCKED_RECT l{};
    ASSERT_EQ(plain->LockRect(&l, nullptr, 0), D3D_OK);
    const std::uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<std::uint8_t*>(l.pBits) + y * l.Pitch, texels + y * 2, 8);
    ASSERT_EQ(plain->UnlockRect(), D3D_OK);
    ASSERT_EQ(plain->LockRect(&l, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Only the first row, 8 bytes, is compared, since later rows sit at l.Pitch and not directly
    // after it.
    EXPECT_EQ(std::memcmp(l.pBits, texels, 8), 0);
    plain->UnlockRect();

    ASSERT_EQ(device->StretchRect(plain, nullptr, target, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(Read(target), std::vector<std::uint32_t>(texels, texels + 4));
    // Point filtering doubles each texel into a 2 x 2 block: big pixel (3,1) takes texels[0 * 2 +
    // 1], the green one.
    ASSERT_EQ(device->StretchRect(target, nullptr, big, nullptr, D3DTEXF_POINT), D3D_OK);
    const auto doubled = Read(big);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(doubled[y * 4 + x], texels[y / 2 * 2 + x / 2]) << x << "," << y;
    // Linear filtering is accepted here; its output is not read back.
    ASSERT_EQ(device->StretchRect(target, nullptr, big, nullptr, D3DTEXF_LINEAR), D3D_OK);

    struct Refused {
        const char* name;
        IDirect3DSurface9 *from, *to;
        D3DTEXTUREFILTERTYPE filter;
    } refused[] = {
        {"system memory source", sys, target, D3DTEXF_NONE},
        {"system memory destination", target, sys, D3DTEXF_NONE},
        {"the same surface", target, target, D3DTEXF_NONE},
        {"anisotropic filter", plain, target, 3},
        {"scaled into a plain surface", big, plain, D3DTEXF_POINT},
        {"render target into a plain surface", target, plain, D3DTEXF_NONE},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(device->StretchRect(r.from, nullptr, r.to, nullptr, r.filter), D3DERR_INVALIDCALL) << r.name;
    const RECT outside{0, 0, 3, 2};
    // The source rectangle's right edge of 3 is past the width of 2.
    EXPECT_EQ(device->StretchRect(plain, &outside, target, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    // GetRenderTargetData wants a system-memory surface of the same size and format.
    EXPECT_EQ(device->GetRenderTargetData(big, sys), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderTargetData(plain, sys), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderTargetData(target, sys), D3D_OK);
    for (auto* s : {plain, target, big, sys}) s->Release();
}

TEST_F(D3d9Resources, ATextureLockedAndUnlockedByALoadingThreadsQueuedCallsShowsItsBytes) {
    IDirect3DTexture9* dynamic = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr),
              D3D_OK);
    IDirect3DTexture9* staging = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr), D3D_OK);
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    // The main thread locks (the queued call), the loading thread writes the
    // plain memory, the main thread unlocks.
    D3DLOCKED_RECT l{};
    // The lock is taken on the main thread, and the loader thread writes through the returned
    // pointer alone.
    ASSERT_EQ(staging->LockRect(0, &l, nullptr, 0), D3D_OK);
    std::thread loader([&] {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const std::uint32_t v = 0xFF000000u | static_cast<std::uint32_t>(x * 40 + y * 7);
                std::memcpy(static_cast<std::uint8_t*>(l.pBits) + y * l.Pitch + x * 4, &v, 4);
            }
    });
    // The join comes before UnlockRect, so every write has finished before the unlock.
    loader.join();
    ASSERT_EQ(staging->UnlockRect(0), D3D_OK);
    ASSERT_EQ(device->UpdateTexture(staging, target), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    const auto pixels = Read(level);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixels[y * 4 + x], 0xFF000000u | static_cast<std::uint32_t>(x * 40 + y * 7));
    // The dynamic texture keeps what was written into it between locks.
    ASSERT_EQ(dynamic->LockRect(0, &l, nullptr, 0), D3D_OK);
    // Byte 5 is the second byte of the second pixel; it must still be there when the texture is
    // locked again read-only.
    static_cast<std::uint8_t*>(l.pBits)[5] = 0x5A;
    ASSERT_EQ(dynamic->UnlockRect(0), D3D_OK);
    ASSERT_EQ(dynamic->LockRect(0, &l, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<std::uint8_t*>(l.pBits)[5], 0x5A);
    dynamic->UnlockRect(0);
    level->Release();
    for (auto* t : {dynamic, staging, target}) t->Release();
}

TEST_F(D3d9Resources, CubeAndVolumeTexturesLockTheirFacesAndBoxes) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    D3DLOCKED_RECT l{};
    // Faces are numbered 0 to 5, so face 6 is refused both for a lock and for a surface.
    EXPECT_EQ(cube->LockRect(5, 0, &l, nullptr, 0), D3D_OK);
    EXPECT_EQ(cube->UnlockRect(5, 0), D3D_OK);
    EXPECT_EQ(cube->LockRect(6, 0, &l, nullptr, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface9* face = nullptr;
    EXPECT_EQ(cube->GetCubeMapSurface(6, 0, &face), D3DERR_INVALIDCALL);
    ASSERT_EQ(cube->GetCubeMapSurface(2, 0, &face), D3D_OK);
    face->Release();
    cube->Release();
    // A face of a plain default-pool cube is a texture's image, not a plain surface.
    ASSERT_EQ(device->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr), D3D_OK);
    ASSERT_EQ(cube->GetCubeMapSurface(0, 0, &face), D3D_OK);
    // ColorFill refuses this face.
    EXPECT_EQ(device->ColorFill(face, nullptr, 0), D3DERR_INVALIDCALL);
    face->Release();
    cube->Release();

    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(8, 8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &volume, nullptr), D3D_OK);
    D3DLOCKED_BOX box{};
    // A default-pool volume texture without the dynamic usage cannot be locked.
    EXPECT_EQ(volume->LockBox(0, &box, nullptr, 0), D3DERR_INVALIDCALL);  // default pool, not dynamic
    volume->Release();
    ASSERT_EQ(device->CreateVolumeTexture(8, 4, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    // For 8 x 4 x 2 at 4 bytes per texel, a row is 8 x 4 = 32 bytes and a slice is 32 x 4 = 128
    // bytes.
    EXPECT_EQ(box.RowPitch, 32);
    EXPECT_EQ(box.SlicePitch, 128);
    EXPECT_EQ(volume->UnlockBox(0), D3D_OK);
    // Front 1 and back 3 reach past the depth of 2.
    const D3DBOX deep{0, 0, 1, 1, 1, 3};
    EXPECT_EQ(volume->LockBox(0, &box, &deep, 0), D3DERR_INVALIDCALL);
    volume->Release();
}

TEST_F(D3d9Resources, PresentPlacesTheBackBufferByItsRectanglesWithNearestScaling) {
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // The back buffer is filled blue, then its top-left 4 x 4 corner red, and presented with no
    // rectangles at the window's 64 x 48.
    ASSERT_EQ(device->ColorFill(back, nullptr, 0xFF0000FFu), D3D_OK);
    const RECT corner{0, 0, 4, 4};
    ASSERT_EQ(device->ColorFill(back, &corner, 0xFFFF0000u), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    int w = 0, h = 0;
    auto shown = PresentedWindowPixels(window, &w, &h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    EXPECT_EQ(shown[0], 0xFFFF0000u);
    EXPECT_EQ(shown[5 * 64 + 5], 0xFF0000FFu);
    // The corner, doubled, into a part of the window through the swap chain.
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device->GetSwapChain(0, &chain), D3D_OK);
    const RECT source{0, 0, 8, 8};
    const RECT dest{10, 10, 26, 26};
    // The 8 x 8 source goes to a 16 x 16 destination at (10,10), so each source pixel covers 2 x
    // 2. Window pixel (17,17) maps to source (3,3), which is red; (18,18) maps to source (4,4),
    // which is blue.
    ASSERT_EQ(chain->Present(&source, &dest, nullptr, nullptr, 0), D3D_OK);
    shown = PresentedWindowPixels(window, &w, &h);
    EXPECT_EQ(shown[10 * 64 + 10], 0xFFFF0000u);
    EXPECT_EQ(shown[17 * 64 + 17], 0xFFFF0000u);
    EXPECT_EQ(shown[18 * 64 + 18], 0xFF0000FFu);
    // A right edge of 65 is past the back buffer width of 64.
    const RECT outside{0, 0, 65, 8};
    EXPECT_EQ(chain->Present(&outside, nullptr, nullptr, nullptr, 0), D3DERR_INVALIDCALL);
    chain->Release();
    back->Release();
}

TEST_F(D3d9Resources, BufferLocksNestAndAreBoundedByTheBufferLength) {
    IDirect3DVertexBuffer9* vb = nullptr;
    // A 64-byte dynamic write-only vertex buffer; its size and the FVF value 0x144 are reported
    // back unchanged by GetDesc.
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    D3DVERTEXBUFFER_DESC vd{};
    ASSERT_EQ(vb->GetDesc(&vd), D3D_OK);
    EXPECT_EQ(vd.Size, 64u);
    EXPECT_EQ(vd.FVF, 0x144u);
    struct Case {
        UINT offset, size;
        HRESULT expected;
    } cases[] = {{0, 0, D3D_OK}, {0, 64, D3D_OK}, {60, 4, D3D_OK}, {64, 0, D3D_OK},
                 {60, 5, D3DERR_INVALIDCALL}, {65, 0, D3DERR_INVALIDCALL}, {4, 0xFFFFFFFFu, D3DERR_INVALIDCALL}};
    for (const Case& c : cases) {
        // data is seeded with a non-null value so a refused lock is shown to write null.
        void* data = reinterpret_cast<void*>(1);
        EXPECT_EQ(vb->Lock(c.offset, c.size, &data, 0), c.expected) << c.offset << "+" << c.size;
        if (c.expected == D3D_OK) {
            EXPECT_NE(data, nullptr);
            EXPECT_EQ(vb->Unlock(), D3D_OK);
        } else {
            EXPECT_EQ(data, nullptr);
        }
    }
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(vb->Lock(0, 16, &a, D3DLOCK_DISCARD), D3D_OK);
    ASSERT_EQ(vb->Lock(16, 16, &b, D3DLOCK_NOOVERWRITE), D3D_OK);
    // Two locks can be held at once on one buffer, and the second pointer sits 16 bytes past the
    // first. Each lock takes one Unlock, so a third Unlock is refused.
    EXPECT_EQ(static_cast<std::uint8_t*>(b) - static_cast<std::uint8_t*>(a), 16);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    vb->Release();

    IDirect3DIndexBuffer9* ib = nullptr;
    // A colour format and a zero length are refused for index buffers.
    EXPECT_EQ(device->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &ib, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateIndexBuffer(0, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
    D3DINDEXBUFFER_DESC id{};
    ASSERT_EQ(ib->GetDesc(&id), D3D_OK);
    EXPECT_EQ(id.Format, D3DFMT_INDEX32);
    // A size of 0 here is accepted as for the vertex buffer above.
    ASSERT_EQ(ib->Lock(0, 0, &a, 0), D3D_OK);
    EXPECT_EQ(ib->Unlock(), D3D_OK);
    ib->Release();
}

TEST_F(D3d9Resources, ClearsStayInsideTheViewport) {
    // Refused: zero width; X 60 + width 5 = 65 past the width of 64; MaxZ 2 above 1; X 64 + width
    // 1 = 65.
    const D3DVIEWPORT9 bad[] = {{0, 0, 0, 10, 0, 1}, {60, 0, 5, 10, 0, 1}, {0, 0, 64, 48, 0, 2}, {64, 0, 1, 1, 0, 1}};
    for (const auto& v : bad) EXPECT_EQ(device->SetViewport(&v), D3DERR_INVALIDCALL) << v.X << "," << v.Width;
    const D3DVIEWPORT9 v{8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&v), D3D_OK);
    D3DVIEWPORT9 got{};
    ASSERT_EQ(device->GetViewport(&got), D3D_OK);
    EXPECT_EQ(got.Width, 16u);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(device->ColorFill(back, nullptr, 0), D3D_OK);
    // Clear without rectangles is limited to the viewport, so only x 8 to 23 and y 4 to 11 turn
    // white.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    const auto pixels = Read(back);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 8 && x < 24 && y >= 4 && y < 12;
            ASSERT_EQ(pixels[y * 64 + x] & 0xFFFFFFu, inside ? 0xFFFFFFu : 0u) << x << "," << y;
        }
    // Setting the target again resets the viewport to the whole target.
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    ASSERT_EQ(device->GetViewport(&got), D3D_OK);
    EXPECT_EQ(got.Width, 64u);
    back->Release();
}

}  // namespace
}  // namespace d3d9_test
