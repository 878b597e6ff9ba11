// The conversion check the front end asks before a transfer, and the
// single-level upload: edges, faces, staging and refusals.
#include <cstdint>
#include <vector>

#include "d3d9_fixture.h"
#include "vudav/d3d9/d3d9_sysmem_pool.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/d3d9/d3d9_upload.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

// Fixture for the upload tests. Each test calls StartDevice first, because it resets the pools,
// builds the device and fills argb_. It also puts the 32-bit format in the table slot kArgbIndex,
// which is the slot HardwareArgb names.
class D3d9Upload : public D3d9BackendTest {
protected:
    // Shared by StartDevice, which writes D3DFMT_A8R8G8B8 into TextureFormats at this slot, and
    // HardwareArgb, which sets it as TextureFormatIndex. If the two disagreed, the upload would
    // look up another format.
    static constexpr int kArgbIndex = 4;
    void StartDevice() {
        // Cleared before setup, so that pool counts asserted later (one surface in the staging
        // test) count only surfaces taken by this test.
        D3D9SysMemPools = D3D9_SYSMEM_POOLS{};
        ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
        // Written after setup succeeds, so this slot holds the 32-bit format whatever setup left
        // there.
        D3D9DeviceData.TextureFormats[kArgbIndex] = D3DFMT_A8R8G8B8;
        InitARGB8ColorFormat(&argb_);
    }
    // A 32-bit image view over `pixels` (faces stacked for a cube).
    BASEIMAGE View(std::vector<std::uint32_t>& pixels, int width, int height) {
        // argb_ is filled only by StartDevice, so View must be called after it.
        return ArgbImageView(argb_, pixels, width, height);
    }
    // The texels of level 0 (of a face), read by locking the texture.
    static std::vector<std::uint32_t> Read(IDirect3DBaseTexture9* t, int width, int height, int face = -1) {
        D3DLOCKED_RECT locked{};
        // A negative face locks level 0 of a plain texture. A face from 0 to 5 is cast to
        // D3DCUBEMAP_FACES and locks that face of a cube texture.
        const HRESULT hr =
            face < 0 ? static_cast<IDirect3DTexture9*>(t)->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)
                     : static_cast<IDirect3DCubeTexture9*>(t)->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0,
                                                                         &locked, nullptr, D3DLOCK_READONLY);
        // Sized width * height texels and zero-filled; for 128 x 128 that is 16384 texels.
        std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
        // On a failed lock the zero-filled vector comes back and no unlock is attempted, so the
        // test's comparisons fail on content instead of touching unlocked memory.
        if (hr < 0) return out;
        // Copied row by row because Pitch can exceed width * 4. Row y starts at pBits + y * Pitch,
        // and only width * 4 bytes of it are taken.
        for (int y = 0; y < height; ++y)
            std::memcpy(&out[static_cast<std::size_t>(y) * width],
                        static_cast<unsigned char*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch,
                        static_cast<std::size_t>(width) * 4);
        // The unlock has to match the kind of lock taken: a texture level, or a cube face level.
        if (face < 0)
            static_cast<IDirect3DTexture9*>(t)->UnlockRect(0);
        else
            static_cast<IDirect3DCubeTexture9*>(t)->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
        return out;
    }
    // A hardware graph's shared image in the 32-bit format.
    static GRAPH_SHARED_IMAGE HardwareArgb() {
        GRAPH_SHARED_IMAGE shared{};
        // Hardware is set so the upload takes the hardware path. The conversion check further down
        // answers differently with this flag off.
        shared.Format.Hardware = 1;
        shared.TextureFormatIndex = kArgbIndex;
        return shared;
    }
    COLOR_FORMAT argb_{};
};

// MipLevelRect halves each edge per level, with left and top rounded down and right and bottom
// rounded up. So {10,10,11,11} goes to {5,5,6,6}, then {2,2,3,3} (6/2 = 3), then {1,1,2,2} (3/2
// rounded up to 2). The rectangle never shrinks to nothing.
TEST(D3d9MipUpload, LevelRectanglesAndWorkHalves) {
    const RECT small{10, 10, 11, 11};
    const RECT expected[] = {{10, 10, 11, 11}, {5, 5, 6, 6}, {2, 2, 3, 3}, {1, 1, 2, 2}};
    for (int k = 0; k < 4; ++k) {
        const RECT r = Graphics_D3D9_MipLevelRect(small, k);
        EXPECT_EQ(r.left, expected[k].left) << k;
        EXPECT_EQ(r.top, expected[k].top) << k;
        EXPECT_EQ(r.right, expected[k].right) << k;
        EXPECT_EQ(r.bottom, expected[k].bottom) << k;
    }
    // MipWorkSide rounds a side up to a power of two: 100 gives 128, 60 gives 64, 3 gives 4, and
    // 64 stays 64. A side of 0 still gives 1.
    const struct {
        int side, half;
    } sides[] = {{100, 128}, {60, 64}, {64, 64}, {1, 1}, {0, 1}, {2, 2}, {3, 4}};
    for (const auto& c : sides) EXPECT_EQ(Graphics_D3D9_MipWorkSide(c.side), c.half) << c.side;
}

// A 100 x 100 image goes into a 128 x 128 texture. Column 100 must repeat column 99, row 100 must
// repeat row 99, and texel (100,100) must repeat (99,99). Column 101 and row 101 must stay 0, so
// the repeated border is exactly one texel wide.
TEST_F(D3d9Upload, TheLastColumnRowAndCornerAreRepeatedWhereTheImageEnds) {
    StartDevice();
    std::vector<std::uint32_t> pixels(100 * 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) pixels[y * 100 + x] = 0xFF000000u | static_cast<std::uint32_t>(y << 8 | x);
    BASEIMAGE image = View(pixels, 100, 100);
    GRAPH_SHARED_IMAGE shared = HardwareArgb();
    IDirect3DTexture9* texture = nullptr;
    // A system-memory texture lets Read lock it directly, with no staging and no readback copy.
    ASSERT_EQ(D3D9DeviceData.Device->CreateTexture(128, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &texture, nullptr),
              D3D_OK);
    const RECT rect{0, 0, 100, 100};
    // Staging flag 0, the same rectangle for source and destination, then the texture's 128 x 128
    // followed by the image's 100 x 100.
    ASSERT_EQ(Graphics_D3D9_UploadImageToTexture(&shared, &rect, &rect, 0, texture, 128, 128, 100, 100, &image,
                                                 nullptr, &argb_, 0, 0, 0),
              0);
    const auto t = Read(texture, 128, 128);
    auto at = [&](int x, int y) { return t[static_cast<std::size_t>(y) * 128 + x]; };
    const struct {
        int x, y, fromX, fromY;
    } cases[] = {{99, 99, 99, 99}, {100, 0, 99, 0}, {100, 57, 99, 57}, {0, 100, 0, 100 - 1},
                 {42, 100, 42, 99}, {100, 100, 99, 99}};
    for (const auto& c : cases)
        EXPECT_EQ(at(c.x, c.y), pixels[static_cast<std::size_t>(c.fromY) * 100 + c.fromX]) << c.x << "," << c.y;
    // Expected to stay 0 after the upload, which limits the repeat to a single column and a single
    // row.
    EXPECT_EQ(at(101, 5), 0u) << "one column only";
    EXPECT_EQ(at(5, 101), 0u) << "one row only";
    texture->Release();
}

// Six 8 x 8 faces are stacked in one buffer. Face f is filled with 0xFF000000 | (f+1) * 0x10, so
// face 0 holds 0x...10 and face 5 holds 0x...60. A face copied from the wrong slice shows the
// wrong colour.
TEST_F(D3d9Upload, ACubeImageIsWrittenFaceByFace) {
    StartDevice();
    std::vector<std::uint32_t> pixels(8 * 8 * 6);
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 64; ++i) pixels[static_cast<std::size_t>(f) * 64 + i] = 0xFF000000u | (f + 1) * 0x10u;
    // The view is given 8 x 8 only; the other five faces follow in the same buffer.
    BASEIMAGE image = View(pixels, 8, 8);
    GRAPH_SHARED_IMAGE shared = HardwareArgb();
    // CubeMap makes the upload write six faces from the stacked image instead of a single level.
    shared.Format.CubeMap = 1;
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3D9DeviceData.Device->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &cube, nullptr),
              D3D_OK);
    const RECT rect{0, 0, 8, 8};
    ASSERT_EQ(Graphics_D3D9_UploadImageToTexture(&shared, &rect, &rect, 0, cube, 8, 8, 8, 8, &image, nullptr, &argb_,
                                                 0, 0, 0),
              0);
    // Faces are read in D3DCUBEMAP_FACES order 0 to 5. Checking the first and last texel of each
    // face shows that the buffer slices land on matching faces.
    for (int f = 0; f < 6; ++f) {
        const auto t = Read(cube, 8, 8, f);
        EXPECT_EQ(t[0], 0xFF000000u | (f + 1) * 0x10u) << "face " << f;
        EXPECT_EQ(t[63], 0xFF000000u | (f + 1) * 0x10u) << "face " << f;
    }
    cube->Release();
}

// A default-pool texture with staging flag 1. The upload must take its surface from
// D3D9SysMemPools and give it back, leaving one pooled surface that is not in use.
TEST_F(D3d9Upload, StagingGoesThroughAPooledSurfaceThatIsHandedBack) {
    StartDevice();
    std::vector<std::uint32_t> pixels(16 * 16, 0xFF123456u);
    BASEIMAGE image = View(pixels, 16, 16);
    GRAPH_SHARED_IMAGE shared = HardwareArgb();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D9DeviceData.Device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    const RECT rect{0, 0, 16, 16};
    ASSERT_EQ(Graphics_D3D9_UploadImageToTexture(&shared, &rect, &rect, 1, texture, 16, 16, 16, 16, &image, nullptr,
                                                 &argb_, 0, 0, 0),
              0);
    EXPECT_EQ(D3D9SysMemPools.SurfaceCount, 1);
    EXPECT_EQ(D3D9SysMemPools.Surfaces[0].InUse, 0);
    // Read back through a system-memory copy of the level.
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(D3D9DeviceData.Device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                                 nullptr),
              D3D_OK);
    // The data is read back only when GetRenderTargetData succeeds; otherwise the content is left
    // unchecked. Every texel holds the same colour, so index 17 stands for any texel of the level.
    if (D3D9DeviceData.Device->GetRenderTargetData(level, copy) == D3D_OK) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(static_cast<std::uint32_t*>(locked.pBits)[17], 0xFF123456u);
        copy->UnlockRect();
    }
    copy->Release();
    level->Release();
    texture->Release();
}

// Uploads a 6 x 6 single-colour image into a four-level 8 x 8 texture, first letting the levels be
// generated, then with levels the image supplies. The last part checks the refusal for a block
// format.
TEST_F(D3d9Upload, GeneratedLevelsKeepTheImagesEdgesAndCopiedLevelsArrive) {
    StartDevice();
    GRAPH_SHARED_IMAGE shared = HardwareArgb();
    shared.MipCount = 4;
    // A 6 x 6 image in an 8 x 8 texture: the halved levels hold only its colour.
    std::vector<std::uint32_t> solid(6 * 6, 0xFF4080C0u);
    BASEIMAGE image = View(solid, 6, 6);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D9DeviceData.Device->CreateTexture(8, 8, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &texture, nullptr),
              D3D_OK);
    const RECT rect{0, 0, 6, 6};
    ASSERT_EQ(Graphics_D3D9_UploadImageMipMapsToTexture(&shared, &rect, &rect, 0, texture, 8, 8, &image, nullptr,
                                                        &argb_, 0, 0, 0),
              0);
    // The square checked at each level: 6, 3, 1 and 1. Any mix of a single colour is that colour,
    // so these squares can only hold 0xFF4080C0 if nothing beyond the 6 x 6 image was mixed in.
    const int used[] = {6, 3, 1, 1};
    for (int k = 0; k < 4; ++k) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(static_cast<UINT>(k), &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < used[k]; ++y)
            for (int x = 0; x < used[k]; ++x)
                EXPECT_EQ(static_cast<std::uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x], 0xFF4080C0u)
                    << "level " << k << " at " << x << "," << y;
        texture->UnlockRect(static_cast<UINT>(k));
    }
    texture->Release();

    // An image that brings its two levels: copied as they are.
    shared.MipCount = 2;
    // 16 texels of level 0 followed by 4 texels of level 1. Level 1 is green while level 0 is
    // blue, so a green texel at level 1 shows the level was copied and not generated from level 0.
    std::vector<std::uint32_t> levels(4 * 4 + 2 * 2, 0xFF0000FFu);
    for (int i = 16; i < 20; ++i) levels[i] = 0xFF00FF00u;
    BASEIMAGE withLevels = View(levels, 4, 4);
    // MipCount on the image says that it carries its own levels, laid out after level 0 in the
    // same buffer.
    withLevels.MipCount = 2;
    ASSERT_EQ(D3D9DeviceData.Device->CreateTexture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &texture, nullptr),
              D3D_OK);
    const RECT whole{0, 0, 4, 4};
    ASSERT_EQ(Graphics_D3D9_UploadImageMipMapsToTexture(&shared, &whole, &whole, 0, texture, 4, 4, &withLevels,
                                                        nullptr, &argb_, 0, 0, 0),
              0);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<std::uint32_t*>(locked.pBits)[0], 0xFF00FF00u);
    texture->UnlockRect(1);

    // Plain data aimed at a block format is refused without a write.
    D3D9DeviceData.TextureFormats[5] = D3DFMT_DXT5;
    shared.TextureFormatIndex = 5;
    // Starts at -2 so the check proves the call ran and wrote 0.
    int r = -2;
    const auto log = LogOf([&] {
        r = Graphics_D3D9_UploadImageMipMapsToTexture(&shared, &whole, &whole, 0, texture, 4, 4, &withLevels, nullptr,
                                                      &argb_, 0, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(Has(log, "DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません"));
    texture->Release();
}

// DXT5 data into a DXT5 texture, once through the single-level upload and once through the
// all-levels upload. A partial rectangle must be refused, while the whole texture takes the blocks
// byte for byte.
TEST_F(D3d9Upload, BlockDataIntoItsBlockFormatIsCopiedWholeAndPartsAreRefused) {
    StartDevice();
    D3D9DeviceData.TextureFormats[5] = D3DFMT_DXT5;
    GRAPH_SHARED_IMAGE shared = HardwareArgb();
    shared.TextureFormatIndex = 5;
    shared.MipCount = 4;
    // An 8 x 8 DXT5 image with its four levels: 4, 1, 1 and 1 blocks of 16 bytes.
    std::vector<std::uint8_t> blocks(16 * (4 + 1 + 1 + 1));
    // A byte pattern (i * 7 + 3, wrapped to 8 bits) that differs between neighbouring bytes, so a
    // shifted or misplaced block fails the comparison.
    for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<std::uint8_t>(i * 7 + 3);
    BASEIMAGE image{};
    image.ColorFormat.Kind = COLOR_FORMAT_KIND_DXT5;
    image.Width = image.Height = 8;
    image.Pixels = blocks.data();
    image.MipCount = 4;
    auto readLevel = [](IDirect3DTexture9* t, UINT level) {
        D3DLOCKED_RECT locked{};
        std::vector<std::uint8_t> out;
        if (t->LockRect(level, &locked, nullptr, D3DLOCK_READONLY) < 0) return out;
        // Level 0 has two rows of two blocks, 32 bytes per row. Every smaller level is a single
        // row of one 16-byte block.
        const int rows = level == 0 ? 2 : 1, row = level == 0 ? 32 : 16;
        EXPECT_EQ(locked.Pitch, row) << "a block texture's pitch counts blocks";
        for (int y = 0; y < rows; ++y) {
            const auto* from = static_cast<const std::uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
            out.insert(out.end(), from, from + row);
        }
        t->UnlockRect(level);
        return out;
    };
    const RECT whole{0, 0, 8, 8}, part{0, 0, 4, 4};
    // mips 0 uses the single-level upload and mips 1 the all-levels upload, each on a fresh
    // texture.
    for (int mips : {0, 1}) {
        SCOPED_TRACE(mips ? "every level" : "level 0");
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3D9DeviceData.Device->CreateTexture(8, 8, 4, 0, D3DFMT_DXT5, D3DPOOL_SYSTEMMEM, &texture, nullptr),
                  D3D_OK);
        auto upload = [&](const RECT& r) {
            return mips ? Graphics_D3D9_UploadImageMipMapsToTexture(&shared, &r, &r, 0, texture, 8, 8, &image, nullptr,
                                                                    &argb_, 0, 0, 0)
                        : Graphics_D3D9_UploadImageToTexture(&shared, &r, &r, 0, texture, 8, 8, 8, 8, &image, nullptr,
                                                             &argb_, 0, 0, 0);
        };
        // A part of a block texture is refused: the line, result 0, nothing written.
        int r = -2;
        auto log = LogOf([&] { r = upload(part); });
        EXPECT_EQ(r, 0);
        EXPECT_TRUE(Has(log, "DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません"));
        // After the refusal level 0 still holds 64 zero bytes, so nothing was written.
        EXPECT_EQ(readLevel(texture, 0), std::vector<std::uint8_t>(64, 0));
        // The whole texture takes the blocks as they are, level after level.
        log = LogOf([&] { r = upload(whole); });
        EXPECT_EQ(r, 0);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(readLevel(texture, 0), std::vector<std::uint8_t>(blocks.begin(), blocks.begin() + 64));
        // Level k must hold block bytes from 64 + 16 * (k - 1): offset 64 for level 1, 80 for
        // level 2 and 96 for level 3. The single-level upload must leave these levels zero.
        for (UINT k = 1; k < 4; ++k) {
            const auto at = blocks.begin() + 64 + 16 * (k - 1);
            EXPECT_EQ(readLevel(texture, k),
                      mips ? std::vector<std::uint8_t>(at, at + 16) : std::vector<std::uint8_t>(16, 0))
                << "level " << k;
        }
        texture->Release();
    }
    // The facade keeps block formats in system memory only.
    IDirect3DTexture9* none = nullptr;
    // Creating DXT5 in the default pool fails with a negative result and leaves the out pointer
    // null.
    EXPECT_LT(D3D9DeviceData.Device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT5, D3DPOOL_DEFAULT, &none, nullptr), 0);
    EXPECT_EQ(none, nullptr);
}

TEST_F(D3d9Upload, BadRectanglesAndFailedLocksAreRefused) {
    StartDevice();
    std::vector<std::uint32_t> pixels(16 * 16, 0xFF00FF00u);
    BASEIMAGE image = View(pixels, 16, 16);
    GRAPH_SHARED_IMAGE shared = HardwareArgb();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D9DeviceData.Device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &texture, nullptr),
              D3D_OK);
    // Each source and destination pair must return -1: outside the image or texture, empty, or a
    // source larger than its destination.
    const struct {
        RECT src, dest;
    } cases[] = {
        {{0, 0, 17, 16}, {0, 0, 17, 16}},  // wider than the image and the texture
        {{-1, 0, 8, 8}, {0, 0, 9, 8}},     // before the image
        {{0, 0, 8, 8}, {10, 10, 18, 18}},  // past the texture
        {{4, 4, 4, 8}, {0, 0, 0, 4}},      // empty
        {{0, 0, 8, 8}, {0, 0, 4, 4}},      // larger than its destination
    };
    for (const auto& c : cases)
        EXPECT_EQ(Graphics_D3D9_UploadImageToTexture(&shared, &c.src, &c.dest, 0, texture, 16, 16, 16, 16, &image,
                                                     nullptr, &argb_, 0, 0, 0),
                  -1);
    const RECT rect{0, 0, 16, 16};
    // With locks made to fail, both the direct path (0) and the staging path (1) must return -1
    // and log the lock-failure line.
    SetD3d9LockFailingForTesting(true);
    for (int staging : {0, 1}) {
        std::vector<std::string> log;
        int r = 0;
        log = LogOf([&] {
            r = Graphics_D3D9_UploadImageToTexture(&shared, &rect, &rect, staging, texture, 16, 16, 16, 16, &image,
                                                   nullptr, &argb_, 0, 0, 0);
        });
        EXPECT_EQ(r, -1);
        EXPECT_TRUE(Has(log, "テクスチャのロックに失敗しました")) << staging;
    }
    SetD3d9LockFailingForTesting(false);
    // The staging run took a pooled surface; InUse being 0 shows that the failure path handed it
    // back.
    EXPECT_EQ(D3D9SysMemPools.Surfaces[0].InUse, 0) << "the pooled surface came back after the failed lock";
    texture->Release();
}

// Needs no device, only the format table: slot 3 holds DXT5 and slot 4 holds 32-bit ARGB. Each row
// gives the hardware flag, the slot, the image and alpha kinds, and the two flags expected back.
TEST_F(D3d9Upload, ConversionIsAskedOnlyForBlockDataTheTextureCannotHold) {
    D3D9DeviceData.TextureFormats[3] = D3DFMT_DXT5;
    D3D9DeviceData.TextureFormats[4] = D3DFMT_A8R8G8B8;
    const struct {
        int hardware, formatIndex, kind, alphaKind;
        int imageFlag, alphaFlag;
    } cases[] = {
        {1, 3, 5, -1, 0, 0},   // DXT5 into DXT5: as is; no alpha image
        {1, 3, 1, 5, 1, 0},    // DXT1 into DXT5: decoded
        {1, 4, 5, 3, 1, 1},    // block data into a plain texture
        {1, 4, 0, 0, 0, 0},    // plain data
        {1, 4, 6, 7, 0, 0},    // the other compressed kinds are not this check's
        {1, 99, 5, -1, 1, 0},  // an index outside the table holds no block format
        {1, -1, 2, -1, 1, 0},
        {0, 3, 5, 0, 1, 0},  // off the hardware path every compressed kind is decoded
        {0, 3, 7, 6, 1, 1},
        {0, 3, 8, -5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hardware << " " << c.formatIndex << " " << c.kind);
        GRAPH_SHARED_IMAGE image{};
        image.Format.Hardware = static_cast<std::uint8_t>(c.hardware);
        image.TextureFormatIndex = c.formatIndex;
        // Both flags start at -1, so each check proves the call wrote the flag, 0 included.
        int imageFlag = -1, alphaFlag = -1;
        EXPECT_EQ(Graphics_D3D9_CheckImageNeedsConversion(&image, c.kind, &imageFlag, c.alphaKind, &alphaFlag), 0);
        EXPECT_EQ(imageFlag, c.imageFlag);
        EXPECT_EQ(alphaFlag, c.alphaFlag);
        // Null flag pointers are accepted and the call still returns 0.
        EXPECT_EQ(Graphics_D3D9_CheckImageNeedsConversion(&image, c.kind, nullptr, c.alphaKind, nullptr), 0);
    }
}

}  // namespace
}  // namespace d3d9_backend_test
