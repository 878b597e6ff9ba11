// Graph textures on the device: what creation makes for each kind of image
// and release gives back, transfers (render targets through a system-memory
// surface, whole tiles through a pooled texture, parts through a pooled
// surface), fills, copies, the read-back and the one-pixel read, the
// draw-target depth buffer and the shader constants with no shadow map.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "d3d9_fixture.h"
#include "test_support/one_tile_graph.h"
#include "vudav/d3d9/d3d9_format.h"
#include "vudav/d3d9/d3d9_graph_texture.h"
#include "vudav/d3d9/d3d9_sysmem_pool.h"
#include "vudav/d3d9/d3d9_targets.h"
#include "vudav/d3d9/d3d9_upload.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/image/base_image.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

constexpr int kGraphArgbIndex = 4;  // the table entry the tests point at A8R8G8B8

// A hardware graph image of one tile, with the graph entry that shows it whole.
struct OneTileGraph9 : test_support::OneTileGraph {
    OneTileGraph9(int width, int height, int texWidth, int texHeight, int target)
        : test_support::OneTileGraph(width, height, texWidth, texHeight, kGraphArgbIndex) {
        Image.Format.DrawTarget = static_cast<std::uint8_t>(target);
        AddWholeDrawTile();
    }
    D3D9_TILE_TEXTURES* Objects() { return D3D9_TileTextures(&Tile); }
};

class D3d9GraphTexture : public D3d9BackendTest {
protected:
    void SetUp() override {
        D3d9BackendTest::SetUp();
        keptDraw_ = GraphicsDrawState;
        D3D9SysMemPools = D3D9_SYSMEM_POOLS{};
        ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
        D3D9DeviceData.TextureFormats[kGraphArgbIndex] = D3DFMT_A8R8G8B8;
        InitARGB8ColorFormat(&argb_);
        baseLive_ = D3d9LiveObjectCountForTesting();
    }
    void TearDown() override {
        Graphics_D3D9_UnlockDrawTargetRect();
        GraphicsDrawState = keptDraw_;
        D3d9BackendTest::TearDown();
    }
    // A w x h picture whose every pixel differs: 0xFF, y, x, 0x5A.
    BASEIMAGE Picture(std::vector<std::uint32_t>& pixels, int width, int height) {
        pixels.resize(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<std::size_t>(y) * width + x] =
                    0xFF00005Au | static_cast<std::uint32_t>(y) << 16 | static_cast<std::uint32_t>(x) << 8;
        return ArgbImageView(argb_, pixels, width, height);
    }
    // The graph's pixels through the read-back (rectangle in the graph, of
    // mip level `level`).
    static std::vector<std::uint32_t> ReadBack(GRAPH_ENTRY* graph, const RECT& rect, int level = 0) {
        BASEIMAGE locked{};
        std::vector<std::uint32_t> out;
        if (Graphics_D3D9_LockDrawTargetRect(&rect, &locked, graph, 0, 1, level) != 0) return out;
        for (int y = 0; y < locked.Height; ++y)
            for (int x = 0; x < locked.Width; ++x) {
                std::uint32_t v = 0;
                std::memcpy(&v, static_cast<const std::uint8_t*>(locked.Pixels) + y * locked.Pitch + x * 4, 4);
                out.push_back(v);
            }
        Graphics_D3D9_UnlockDrawTargetRect();
        return out;
    }
    static int TraceCount(const std::vector<std::string>& trace, const std::string& prefix) {
        return static_cast<int>(std::count_if(trace.begin(), trace.end(),
                                              [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    COLOR_FORMAT argb_{};
    GRAPHICS_DRAW_STATE keptDraw_{};
    int baseLive_ = 0;
};

TEST_F(D3d9GraphTexture, EachKindOfImageGetsItsObjectsAndReleaseGivesThemBack) {
    const struct {
        const char* name;
        int target, cube, ownDepth, screenSamples;
        int surfaces;     // surfaces 0-5 made
        bool depth;       // an own depth surface
    } cases[] = {
        {"plain", 0, 0, 0, 0, 1, false},
        {"cube", 0, 1, 0, 0, 6, false},
        {"render target", 1, 0, 0, 0, 1, false},
        {"render target with its own depth buffer", 1, 0, 1, 0, 1, true},
        {"render target on a multisampled screen", 1, 0, 0, 4, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneTileGraph9 g(16, 16, 16, 16, c.target);
        g.Image.Format.CubeMap = static_cast<std::uint8_t>(c.cube);
        g.Image.OwnDepthBuffer = c.ownDepth;
        D3D9DeviceSettings.MultiSampleType = c.screenSamples;
        ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&g.Image, 0), 0);
        D3D9_TILE_TEXTURES* t = g.Objects();
        EXPECT_NE(t->Texture, nullptr);
        for (int s = 0; s < 6; ++s) EXPECT_EQ(t->Surfaces[s] != nullptr, s < c.surfaces) << s;
        EXPECT_EQ(t->DepthSurface != nullptr, c.depth);
        // A second call makes nothing more.
        const int live = D3d9LiveObjectCountForTesting();
        ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&g.Image, 0), 0);
        EXPECT_EQ(D3d9LiveObjectCountForTesting(), live);
        EXPECT_EQ(Graphics_D3D9_ReleaseGraphTextures(&g.Image), 0);
        EXPECT_EQ(t->Texture, nullptr);
        EXPECT_EQ(t->Surfaces[0], nullptr);
        EXPECT_EQ(t->DepthSurface, nullptr);
        EXPECT_EQ(D3d9LiveObjectCountForTesting(), baseLive_);
    }
    D3D9DeviceSettings.MultiSampleType = 0;

    // No device format for the index: its line, -1, nothing made; a
    // non-hardware image gets nothing and succeeds.
    OneTileGraph9 g(16, 16, 16, 16, 0);
    D3D9DeviceData.TextureFormats[kGraphArgbIndex] = 0;
    const auto lines = LogOf([&] { EXPECT_EQ(Graphics_D3D9_CreateGraphTextures(&g.Image, 0), -1); });
    EXPECT_TRUE(Has(lines, "指定のフォーマットで作成できるテクスチャフォーマットがありませんでした"));
    EXPECT_EQ(g.Objects()->Texture, nullptr);
    g.Image.Format.Hardware = 0;
    EXPECT_EQ(Graphics_D3D9_CreateGraphTextures(&g.Image, 0), 0);
    EXPECT_EQ(g.Objects()->Texture, nullptr);
}

TEST_F(D3d9GraphTexture, APictureTransferredIntoADrawableGraphReadsBackAsItWas) {
    OneTileGraph9 g(20, 10, 32, 16, 1);
    ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&g.Image, 0), 0);
    std::vector<std::uint32_t> pixels;
    BASEIMAGE picture = Picture(pixels, 20, 10);
    const RECT all{0, 0, 20, 10};
    ASSERT_EQ(Graphics_D3D9_TransferImageToGraph(&all, 0, 0, &g.Entry, &picture, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(ReadBack(&g.Entry, all), pixels);
    // A part: the rest stays.
    std::vector<std::uint32_t> other(20 * 10, 0xFF123456u);
    BASEIMAGE second = Picture(other, 20, 10);
    std::fill(other.begin(), other.end(), 0xFF123456u);
    const RECT part{2, 3, 6, 5};
    ASSERT_EQ(Graphics_D3D9_TransferImageToGraph(&part, 10, 4, &g.Entry, &second, nullptr, 0, 0, 0, 0), 0);
    std::vector<std::uint32_t> expected = pixels;
    for (int y = 4; y < 6; ++y)
        for (int x = 10; x < 14; ++x) expected[static_cast<std::size_t>(y) * 20 + x] = 0xFF123456u;
    EXPECT_EQ(ReadBack(&g.Entry, all), expected);
    // A rectangle of the graph reads its own pixels, and the staging
    // surface goes back to its pool.
    EXPECT_EQ(ReadBack(&g.Entry, RECT{19, 9, 20, 10}), std::vector<std::uint32_t>{expected.back()});
    for (int i = 0; i < kD3D9SysMemPoolSize; ++i) EXPECT_EQ(D3D9SysMemPools.Surfaces[i].InUse, 0) << i;
    // An empty source rectangle does nothing and succeeds.
    host::SetD3d9TraceForTesting(true);
    host::TakeD3d9TraceForTesting();
    const RECT empty{5, 5, 5, 9};
    EXPECT_EQ(Graphics_D3D9_TransferImageToGraph(&empty, 0, 0, &g.Entry, &picture, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(TraceCount(host::TakeD3d9TraceForTesting(), "IDirect3DDevice9::Create"), 0);
    host::SetD3d9TraceForTesting(false);
    Graphics_D3D9_ReleaseGraphTextures(&g.Image);
}

TEST_F(D3d9GraphTexture, AnExplicitFormatMakesTheTexturesAndCarriesTheirPixels) {
    auto levelFormat = [](OneTileGraph9& g) {
        D3DSURFACE_DESC desc{};
        static_cast<IDirect3DTexture9*>(g.Objects()->Texture)->GetLevelDesc(0, &desc);
        return desc.Format;
    };
    std::vector<std::uint32_t> pixels;
    BASEIMAGE picture = Picture(pixels, 8, 8);
    const RECT all{0, 0, 8, 8};
    for (int target : {1, 0}) {
        SCOPED_TRACE(target ? "drawable" : "plain");
        // 13: A8B8G8R8 in place of the table's A8R8G8B8; the read-back
        // describes it by its own layout, red and blue swapped in memory.
        OneTileGraph9 g(8, 8, 8, 8, target);
        g.Image.PlatformTextureFormat = 13;
        ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&g.Image, 0), 0);
        EXPECT_EQ(levelFormat(g), D3DFMT_A8B8G8R8);
        ASSERT_EQ(Graphics_D3D9_TransferImageToGraph(&all, 0, 0, &g.Entry, &picture, nullptr, 0, 0, 0, 0), 0);
        if (target) {
            BASEIMAGE locked{};
            ASSERT_EQ(Graphics_D3D9_LockDrawTargetRect(&all, &locked, &g.Entry, 0, 1), 0);
            EXPECT_EQ(locked.ColorFormat.RedMask, 0xFFu);
            std::uint32_t v = 0;
            std::memcpy(&v, static_cast<const std::uint8_t*>(locked.Pixels) + 5 * locked.Pitch + 3 * 4, 4);
            const std::uint32_t p = pixels[5 * 8 + 3];
            EXPECT_EQ(v, (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16);
            Graphics_D3D9_UnlockDrawTargetRect();
        }
        Graphics_D3D9_ReleaseGraphTextures(&g.Image);
    }
    // Outside 1-22 the table's format stands; a format the device does not
    // offer fails the creation with its line.
    OneTileGraph9 other(8, 8, 8, 8, 0);
    other.Image.PlatformTextureFormat = 23;
    ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&other.Image, 0), 0);
    EXPECT_EQ(levelFormat(other), D3DFMT_A8R8G8B8);
    Graphics_D3D9_ReleaseGraphTextures(&other.Image);
    other.Image.PlatformTextureFormat = 1;  // R8G8B8
    int r = 0;
    const auto log = LogOf([&] { r = Graphics_D3D9_CreateGraphTextures(&other.Image, 0); });
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(Has(log, "テクスチャの作成に失敗しました"));
    const D3DFORMAT table[] = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,      D3DFMT_R5G6B5,
                               D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,      D3DFMT_R3G3B2,
                               D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4, D3DFMT_A2B10G10R10,   D3DFMT_G16R16,
                               D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8, D3DFMT_A2R10G10B10,   D3DFMT_A16B16G16R16,
                               D3DFMT_R16F,     D3DFMT_G16R16F,  D3DFMT_A16B16G16R16F, D3DFMT_R32F,
                               D3DFMT_G32R32F,  D3DFMT_A32B32G32R32F};
    for (int i = 1; i <= 22; ++i) {
        EXPECT_EQ(Graphics_D3D9_ExplicitFormatOf(i), table[i - 1]) << i;
        EXPECT_NE(Graphics_D3D9_GetFormatColorFormat(table[i - 1]), nullptr) << "a descriptor for " << i;
    }
    for (int i : {0, -1, 23}) EXPECT_EQ(Graphics_D3D9_ExplicitFormatOf(i), 0) << i;
}

TEST_F(D3d9GraphTexture, LowerMipLevelsAreTransferredReadAndCopied) {
    OneTileGraph9 g(8, 8, 8, 8, 1);
    g.Image.MipCount = 2;
    ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&g.Image, 0), 0);
    // A picture that brings its second level (4 x 4, unpadded after the first).
    std::vector<std::uint32_t> pixels;
    BASEIMAGE picture = Picture(pixels, 8, 8);
    std::vector<std::uint32_t> second(16);
    for (int i = 0; i < 16; ++i) second[static_cast<std::size_t>(i)] = 0xFF800000u | static_cast<std::uint32_t>(i);
    pixels.insert(pixels.end(), second.begin(), second.end());
    picture.Pixels = pixels.data();
    picture.MipCount = 2;
    const RECT all{0, 0, 8, 8}, quarter{0, 0, 4, 4};
    ASSERT_EQ(Graphics_D3D9_TransferImageToGraph(&all, 0, 0, &g.Entry, &picture, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(ReadBack(&g.Entry, all), std::vector<std::uint32_t>(pixels.begin(), pixels.begin() + 64));
    EXPECT_EQ(ReadBack(&g.Entry, quarter, 1), second);
    EXPECT_EQ(ReadBack(&g.Entry, RECT{3, 2, 4, 3}, 1), std::vector<std::uint32_t>{second[2 * 4 + 3]});
    BASEIMAGE none{};
    EXPECT_EQ(Graphics_D3D9_LockDrawTargetRect(&quarter, &none, &g.Entry, 0, 1, 2), -1) << "no third level";
    // The second level copied into a drawable graph of its size.
    OneTileGraph9 d(4, 4, 4, 4, 1);
    ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&d.Image, 0), 0);
    ASSERT_EQ(Graphics_D3D9_CopyGraphRect(&g.Entry, 0, &quarter, &d.Entry, 0, 0, 1), 0);
    EXPECT_EQ(ReadBack(&d.Entry, quarter), second);
    // And into a plain one, through the read-back.
    OneTileGraph9 p(4, 4, 4, 4, 0);
    ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&p.Image, 0), 0);
    ASSERT_EQ(Graphics_D3D9_CopyGraphRect(&g.Entry, 0, &quarter, &p.Entry, 0, 0, 1), 0);
    Graphics_D3D9_ReleaseGraphTextures(&p.Image);
    Graphics_D3D9_ReleaseGraphTextures(&d.Image);
    Graphics_D3D9_ReleaseGraphTextures(&g.Image);
    Graphics_D3D9_ReleaseSysMemPools();
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), baseLive_) << "every temporary surface was let go";
}

TEST_F(D3d9GraphTexture, AMovieFrameIsStretchedOverTheGraph) {
    OneTileGraph9 g(8, 8, 8, 8, 1);
    ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&g.Image, 0), 0);
    std::vector<std::uint32_t> pixels;
    BASEIMAGE frame = Picture(pixels, 8, 8);
    const RECT all{0, 0, 8, 8};
    ASSERT_EQ(Graphics_D3D9_CopyMovieFrameToGraph(&g.Image, &frame), 0);
    EXPECT_EQ(ReadBack(&g.Entry, all), pixels);
    // A smaller frame of one colour covers the whole graph.
    std::vector<std::uint32_t> small(4 * 4, 0xFF336699u);
    BASEIMAGE smallFrame = ArgbImageView(argb_, small, 4, 4);
    ASSERT_EQ(Graphics_D3D9_CopyMovieFrameToGraph(&g.Image, &smallFrame), 0);
    EXPECT_EQ(ReadBack(&g.Entry, all), std::vector<std::uint32_t>(64, 0xFF336699u));
    BASEIMAGE empty{};
    EXPECT_EQ(Graphics_D3D9_CopyMovieFrameToGraph(&g.Image, &empty), -1);
    Graphics_D3D9_ReleaseGraphTextures(&g.Image);
    Graphics_D3D9_ReleaseSysMemPools();
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), baseLive_) << "every temporary surface was let go";
    Graphics_D3D9_Shutdown();
    EXPECT_EQ(Graphics_D3D9_CopyMovieFrameToGraph(&g.Image, &frame), -1) << "no device";
}

TEST_F(D3d9GraphTexture, WholeTilesGoThroughAPooledTextureAndPartsThroughAPooledSurface) {
    OneTileGraph9 g(16, 16, 16, 16, 0);
    ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&g.Image, 0), 0);
    std::vector<std::uint32_t> pixels;
    BASEIMAGE picture = Picture(pixels, 16, 16);
    const RECT whole{0, 0, 16, 16};
    ASSERT_EQ(Graphics_D3D9_TransferImageToGraph(&whole, 0, 0, &g.Entry, &picture, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(D3D9SysMemPools.TextureCount, 1);
    EXPECT_EQ(D3D9SysMemPools.SurfaceCount, 0);
    EXPECT_EQ(D3D9SysMemPools.Textures[0].InUse, 0);
    const RECT part{0, 0, 4, 4};
    ASSERT_EQ(Graphics_D3D9_TransferImageToGraph(&part, 3, 3, &g.Entry, &picture, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(D3D9SysMemPools.TextureCount, 1);
    EXPECT_EQ(D3D9SysMemPools.SurfaceCount, 1);
    EXPECT_EQ(D3D9SysMemPools.Surfaces[0].InUse, 0);
    Graphics_D3D9_ReleaseGraphTextures(&g.Image);
    Graphics_D3D9_ReleaseSysMemPools();

    // A managed image (a plain device has the pool) is written straight
    // into its texture, nothing pooled.
    Graphics_D3D9_Shutdown();
    GraphicsSystemState.NoDirect3D9ExRequest = 1;
    D3D9DeviceData = D3D9_DEVICE_DATA{};
    ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
    D3D9DeviceData.TextureFormats[kGraphArgbIndex] = D3DFMT_A8R8G8B8;
    OneTileGraph9 m(16, 16, 16, 16, 0);
    m.Image.Format.Managed = 1;
    ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&m.Image, 0), 0);
    ASSERT_EQ(Graphics_D3D9_TransferImageToGraph(&whole, 0, 0, &m.Entry, &picture, nullptr, 0, 0, 0, 0), 0);
    D3DLOCKED_RECT locked{};
    auto* texture = static_cast<IDirect3DTexture9*>(m.Objects()->Texture);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), 0);
    std::uint32_t corner = 0;
    std::memcpy(&corner, static_cast<const std::uint8_t*>(locked.pBits) + 15 * locked.Pitch + 15 * 4, 4);
    texture->UnlockRect(0);
    EXPECT_EQ(corner, pixels.back());
    EXPECT_EQ(D3D9SysMemPools.TextureCount + D3D9SysMemPools.SurfaceCount, 0);
    Graphics_D3D9_ReleaseGraphTextures(&m.Image);
    GraphicsSystemState.NoDirect3D9ExRequest = 0;
}

TEST_F(D3d9GraphTexture, FillsCopiesAndThePixelRead) {
    // A graph that is no render target is not filled: 2.
    OneTileGraph9 plain(8, 8, 8, 8, 0);
    ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&plain.Image, 0), 0);
    EXPECT_EQ(Graphics_D3D9_FillGraphColor(&plain.Entry, 1, 2, 3, 4), 2);

    OneTileGraph9 a(8, 8, 8, 8, 1), b(8, 8, 8, 8, 1);
    ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&a.Image, 0), 0);
    ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&b.Image, 0), 0);
    ASSERT_EQ(Graphics_D3D9_FillGraphColor(&a.Entry, 0x11, 0x22, 0x33, 0x44), 0);
    const RECT all{0, 0, 8, 8};
    EXPECT_EQ(ReadBack(&a.Entry, all), std::vector<std::uint32_t>(64, 0x44112233u));
    // Graph to graph: the 3 x 2 rectangle lands at (4, 5).
    const RECT part{1, 1, 4, 3};
    ASSERT_EQ(Graphics_D3D9_CopyGraphRect(&a.Entry, 0, &part, &b.Entry, 4, 5), 0);
    std::vector<std::uint32_t> expected(64, 0);
    for (int y = 5; y < 7; ++y)
        for (int x = 4; x < 7; ++x) expected[static_cast<std::size_t>(y) * 8 + x] = 0x44112233u;
    EXPECT_EQ(ReadBack(&b.Entry, all), expected);
    // Into a graph that is no render target: read back and transferred.
    ASSERT_EQ(Graphics_D3D9_CopyGraphRect(&a.Entry, 0, &all, &plain.Entry, 0, 0), 0);
    for (int i = 0; i < kD3D9SysMemPoolSize; ++i) ASSERT_EQ(D3D9SysMemPools.Surfaces[i].InUse, 0) << i;

    // The screen's pixel reads with alpha 255 whatever the target holds.
    GraphicsDrawState.RenderTarget[0] = DX_SCREEN_BACK;
    ASSERT_EQ(D3D9_ColorFill(D3D9DeviceData.BackBuffer, nullptr, 0x00A0B0C0u), 0);
    std::uint32_t color = 0;
    ASSERT_EQ(Graphics_D3D9_GetScreenPixel(5, 7, &color), 0);
    EXPECT_EQ(color, 0xFFA0B0C0u);
    Graphics_D3D9_ReleaseGraphTextures(&plain.Image);
    Graphics_D3D9_ReleaseGraphTextures(&a.Image);
    Graphics_D3D9_ReleaseGraphTextures(&b.Image);
    Graphics_D3D9_ReleaseSysMemPools();
}

TEST_F(D3d9GraphTexture, ShadowMapConstantsWithNoMapAndTheProjectionRegisters) {
    ASSERT_EQ(Graphics_D3D9_UpdateShadowMapParams(), 0);
    float c18[16];
    std::memcpy(c18, D3D9ShaderConstants.Areas[3][0].Values[18], sizeof c18);
    // Each slot: first parameter 1, second 0, its three light flags 1; the
    // last component 0.
    const float expected[16] = {1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c18[i], expected[i]) << i;
    ASSERT_EQ(Graphics_D3D9_UpdateShadowMapMatrices(), 0);
    for (int r = 44; r < 56; ++r) {
        float row[4];
        std::memcpy(row, D3D9ShaderConstants.Areas[0][0].Values[r], sizeof row);
        EXPECT_EQ(row[0], 0.0f) << r;
        EXPECT_EQ(row[3], -1.0f) << r;
    }
    // The projection goes to c2-c5 transposed (here the front end's own, with
    // an identity viewport and no draw area to bring it into).
    FLOAT4X4 m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<float>(r * 4 + c);
    const GRAPHICS_DRAW_STATE keptDrawState = GraphicsDrawState;
    GraphicsDrawState.ProjectionMatrix = m;
    CreateIdentityMatrix(&GraphicsDrawState.ViewportMatrix);
    GraphicsDrawState.DrawArea = host::RECT{};
    GraphicsDrawState.Matrices2DApplied = 0;
    ASSERT_EQ(Graphics_D3D9_ApplyProjectionMatrix(&m), 0);
    GraphicsDrawState = keptDrawState;
    for (int r = 0; r < 4; ++r) {
        float row[4];
        std::memcpy(row, D3D9ShaderConstants.Areas[0][0].Values[2 + r], sizeof row);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(row[c], m.m[c][r]) << r << c;
    }
    // The additive colour: (0, r, g, b) in c22.
    ASSERT_EQ(Graphics_D3D9_SetDrawAdditiveColor(255, 0, 51), 0);
    float c22[4];
    std::memcpy(c22, D3D9ShaderConstants.Areas[3][0].Values[22], sizeof c22);
    EXPECT_EQ(c22[0], 0.0f);
    EXPECT_EQ(c22[1], 1.0f);
    EXPECT_EQ(c22[3], 0.2f);
}

TEST_F(D3d9GraphTexture, BufferDataStaysInsideTheBuffer) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(D3D9_CreateVertexBuffer_ASync(64, 0, 0, D3DPOOL_DEFAULT, &vb, 0), 0);
    BUFFER_HANDLE_ENTRY entry{};
    entry.UnitCount = 4;
    entry.UnitSize = 16;
    entry.DeviceObject = vb;
    std::uint8_t data[64];
    for (int i = 0; i < 64; ++i) data[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(Graphics_D3D9_SetVertexBufferData(&entry.Header, 1, data, 3), 0);
    // A range past the last unit, or a negative one, is refused.
    EXPECT_EQ(Graphics_D3D9_SetVertexBufferData(&entry.Header, 2, data, 3), -1);
    EXPECT_EQ(Graphics_D3D9_SetVertexBufferData(&entry.Header, -1, data, 1), -1);
    void* bits = nullptr;
    ASSERT_EQ(D3D9_LockBuffer(vb, 16, 48, &bits, 0), 0);
    EXPECT_EQ(std::memcmp(bits, data, 48), 0);
    D3D9_UnlockBuffer(vb);
    EXPECT_EQ(Graphics_D3D9_ReleaseHandleBuffer(&entry.Header), 0);
    EXPECT_EQ(entry.DeviceObject, nullptr);
    // No device buffer: nothing to write.
    EXPECT_EQ(Graphics_D3D9_SetIndexBufferData(&entry.Header, 0, data, 1), 0);
}

// Through the front end on the device: a picture transferred into a
// drawable graph reads back as it was, and after a lost device every graph
// has its textures again and the restore callback refills them.
std::vector<std::uint32_t>* g_restorePicture = nullptr;
int g_restoreGraph = -1;
int g_restores = 0;

TEST_F(D3d9GraphTexture, ThroughTheFrontEndAndAcrossALostDevice) {
    Graphics_D3D9_Shutdown();
    const GRAPHICS_SYSTEM_STATE keptState = GraphicsSystemState;
    GRAPHICS_NEIGHBOUR_HOOKS hooks{};
    hooks.IsWindowMode = [] { return 1; };
    SetGraphicsNeighbourHooks(&hooks);
    ASSERT_EQ(SelectDirect3D9Backend(1), 0);
    ASSERT_EQ(InitializeGraphics(), 0);
    ASSERT_EQ(GRAPHICS_API_TYPE, GRAPHICS_API_TYPE_D3D9);
    D3D9DeviceData.TextureFormats[kGraphArgbIndex] = D3DFMT_A8R8G8B8;

    const int graph = CreateDrawableGraph(20, 10, 0);
    ASSERT_GE(graph, 0);
    std::vector<std::uint32_t> pixels;
    BASEIMAGE picture = Picture(pixels, 20, 10);
    const RECT all{0, 0, 20, 10};
    ASSERT_EQ(TransferBaseImageToGraph(&all, 0, 0, graph, &picture, nullptr, 0, 0, 0), 0);
    auto read = [&] {
        std::vector<std::uint32_t> out;
        BASEIMAGE image{};
        if (ReadScreenRectToBaseImage(&all, &image, graph, 0, 0, 0, -1) != 0) return out;
        for (int y = 0; y < image.Height; ++y)
            for (int x = 0; x < image.Width; ++x) {
                std::uint32_t v = 0;
                std::memcpy(&v, static_cast<const std::uint8_t*>(image.Pixels) + y * image.Pitch + x * 4, 4);
                out.push_back(v & 0xFFFFFFu);
            }
        FlushPendingPlatformState();
        return out;
    };
    std::vector<std::uint32_t> rgb(pixels.size());
    std::transform(pixels.begin(), pixels.end(), rgb.begin(), [](std::uint32_t v) { return v & 0xFFFFFFu; });
    EXPECT_EQ(read(), rgb);

    g_restorePicture = &pixels;
    g_restoreGraph = graph;
    g_restores = 0;
    SetRestoreGraphCallback([] {
        ++g_restores;
        BASEIMAGE b{};
        InitARGB8ColorFormat(&b.ColorFormat);
        b.Width = 20;
        b.Height = 10;
        b.Pitch = 80;
        b.Pixels = g_restorePicture->data();
        const RECT r{0, 0, 20, 10};
        TransferBaseImageToGraph(&r, 0, 0, g_restoreGraph, &b, nullptr, 0, 0, 0);
    });
    const int live = D3d9LiveObjectCountForTesting();
    SetD3d9DeviceLostForTesting(true);
    SetD3d9DeviceLostForTesting(false);
    CheckGraphicsDeviceLost();
    EXPECT_EQ(g_restores, 1);
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), live);
    EXPECT_EQ(read(), rgb);

    SetRestoreGraphCallback(nullptr);

    // A stage set-up given graph handles (the model renderer's) binds each
    // graph's texture, also after the device was lost; a handle that is no
    // graph binds none.
    D3D9_BLEND_INFO stages{};
    stages.StageCount = 2;
    stages.Stages[0].Texture = reinterpret_cast<void*>(static_cast<std::intptr_t>(graph));
    stages.Stages[1].Texture = reinterpret_cast<void*>(static_cast<std::intptr_t>(12345));
    for (D3D9_STAGE_INFO& st : stages.Stages) st.TexCoordIndex = st.ResultToTemp = -1;
    ASSERT_EQ(Graphics_D3D9_StateCache_SetUserBlend(&stages, 1, 1, 1), 0);
    const auto bound = [](DWORD stage) {
        IDirect3DBaseTexture9* t = nullptr;
        D3D9DeviceData.Device->GetTexture(stage, &t);
        if (t) t->Release();
        return t;
    };
    EXPECT_EQ(bound(0), D3D9_FirstTileOf(GetGraphEntry(graph, 0))->Texture);
    EXPECT_EQ(bound(1), nullptr);

    // Draw targets: a graph within the default depth buffer draws with it,
    // a larger one with none; its own depth surface when it asks for one.
    auto boundDepth = [] {
        IDirect3DSurface9* depth = nullptr;
        D3D9_GetDepthStencilSurface(&depth);
        if (depth) depth->Release();
        return depth;
    };
    const int large = CreateDrawableGraph(1024, 1024, 0);
    ASSERT_GE(large, 0);
    ASSERT_EQ(SetDrawTarget(graph), 0);
    const D3D9_TILE_TEXTURES* own = D3D9_FirstTileOf(GetGraphEntry(graph, 0));
    ASSERT_NE(own->DepthSurface, nullptr) << "drawable graphs ask for a depth buffer of their own";
    EXPECT_EQ(boundDepth(), own->DepthSurface);
    EXPECT_EQ(D3D9StateCache.RenderTargets[0], D3D9_GraphDrawSurface(GetGraphEntry(graph, 0), 0));
    // Without one (made again without the request, which lets it go).
    for (int g : {graph, large}) {
        GetGraphEntry(g, 0)->Image->OwnDepthBuffer = 0;
        ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(GetGraphEntry(g, 0)->Image, 0), 0);
        EXPECT_EQ(D3D9_FirstTileOf(GetGraphEntry(g, 0))->DepthSurface, nullptr);
    }
    ASSERT_EQ(SetDrawTarget(graph), 0);
    EXPECT_EQ(boundDepth(), D3D9DeviceData.DepthBuffer);
    ASSERT_EQ(SetDrawTarget(large), 0);
    EXPECT_EQ(boundDepth(), nullptr);
    // The target graph deleted: the cache keeps no pointer to its surface.
    IDirect3DSurface9* largeSurface = D3D9StateCache.RenderTargets[0];
    ASSERT_NE(largeSurface, nullptr);
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    EXPECT_EQ(boundDepth(), D3D9DeviceData.DepthBuffer);
    ASSERT_EQ(SetDrawTarget(large), 0);
    ASSERT_EQ(DeleteGraphHandle(large), 0);
    for (IDirect3DSurface9* bound : D3D9StateCache.RenderTargets) EXPECT_NE(bound, largeSurface);

    TerminateGraphics();
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), 0);
    GRAPHICS_API_TYPE = GRAPHICS_API_TYPE_SOFTWARE;
    SetGraphicsNeighbourHooks(nullptr);
    GraphicsSystemState = keptState;
}

}  // namespace
}  // namespace d3d9_backend_test
