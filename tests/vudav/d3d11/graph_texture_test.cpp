// Graph textures on the facade: what creation makes for each kind of image,
// what release gives back, and the pixels and boxes a transfer uploads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "loading_thread_job.h"
#include "state_cache_fixture.h"
#include "test_support/one_tile_graph.h"
#include "vudav/base/async_load.h"
#include "vudav/base/thread.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/image/base_image.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using GraphTextureTest = D3D11StateCacheTest;

// SetUp points this entry at B8G8R8A8. Some tests then overwrite it with UNKNOWN or a format of
// their own.
constexpr int kArgbIndex = 3;  // the table entry the tests point at a format of their choice

// A hardware graph image of one tile, with the graph entry that shows it whole.
struct OneTileGraph : test_support::OneTileGraph {
    // The format index handed to the base is always kArgbIndex, so
    // D3D11TextureFormatTable.Format[kArgbIndex] decides the tile's format.
    OneTileGraph(int width, int height, int texWidth, int texHeight)
        : test_support::OneTileGraph(width, height, texWidth, texHeight, kArgbIndex) {}
    // The D3D11 objects of the graph's only tile.
    D3D11_GRAPH_TEXTURE* Objects() { return D3D11_TileTexture(&Tile); }
};

// The texels of one subresource of a texture, 0xAARRGGBB, row after row.
std::vector<std::uint32_t> ReadTexels(host::ID3D11Texture2D* texture, int width, int height) {
    // The texture's own description is copied and changed into a staging one, so CopyResource sees
    // matching sizes and formats. The copy is mapped and width × height texels of subresource 0
    // are read. When creation fails, or the map fails, the result is empty.
    host::D3D11_TEXTURE2D_DESC d{};
    D3D11_Texture2D_GetDesc(texture, &d);
    // A staging texture takes no bind or misc flags, and the CPU may read it.
    d.Usage = host::D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.MiscFlags = 0;
    d.CPUAccessFlags = host::D3D11_CPU_ACCESS_READ;
    host::ID3D11Texture2D* staging = nullptr;
    std::vector<std::uint32_t> texels;
    if (D3D11_CreateTexture2D(&d, nullptr, &staging) != host::S_OK) return texels;
    D3D11_CopyResource(staging, texture);
    host::D3D11_MAPPED_SUBRESOURCE m{};
    if (D3D11_Map(staging, 0, host::D3D11_MAP_READ, 0, &m) == host::S_OK) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint32_t v = 0;
                // Rows are stepped by RowPitch, which may exceed width × 4. The memcpy reads each
                // texel without any alignment demand.
                std::memcpy(&v, static_cast<const std::uint8_t*>(m.pData) + y * m.RowPitch + x * 4, 4);
                texels.push_back(v);
            }
        D3D11_Unmap_ASync(staging, 0, 0);
    }
    // Released on both outcomes of the map.
    D3D11_ReleaseTexture2D(staging);
    return texels;
}

// The lines that begin with prefix; rfind from position 0 matches only at the start.
std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// SetUp points the test format entry at B8G8R8A8. TearDown releases the shared upload buffer, so
// each test, the loading-thread one above all, starts with a buffer of size 0.
class GraphTextures : public GraphTextureTest {
protected:
    void SetUp() override {
        GraphTextureTest::SetUp();
        D3D11TextureFormatTable.Format[kArgbIndex] = host::DXGI_FORMAT_B8G8R8A8_UNORM;
    }
    void TearDown() override {
        Graphics_D3D11_ImageUploadBuffer_Release();
        GraphTextureTest::TearDown();
    }
};

TEST_F(GraphTextures, ImagesWithoutTheTextureFlagOrAFormatGetNothing) {
    OneTileGraph g(16, 16, 16, 16);
    // Hardware 0: the image is not a texture image. Creation, transfer and release all give 0 and
    // make nothing.
    g.Image.Format.Hardware = 0;
    const host::RECT rect{0, 0, 16, 16};
    BASEIMAGE source{};
    ASSERT_EQ(CreateARGB8BaseImage(16, 16, &source), 0);
    EXPECT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    EXPECT_EQ(Graphics_D3D11_TransferImageToGraph(&rect, 0, 0, &g.Entry, &source, nullptr, 0, 0, 1, 0), 0);
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
    EXPECT_EQ(g.Objects()->Texture, nullptr);
    // No texture was created at all, not merely none kept.
    EXPECT_TRUE(Starting(Calls(), "CreateTexture2D").empty());

    // No device format for the index: the line, -1, nothing made.
    g.Image.Format.Hardware = 1;
    // With Hardware set again, the missing table format is the only reason creation refuses, with
    // -1 and the logged line.
    D3D11TextureFormatTable.Format[kArgbIndex] = host::DXGI_FORMAT_UNKNOWN;
    {
        LogLines log;
        EXPECT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), -1);
        const std::vector<std::string> lines = log.Take();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "指定のフォーマットで作成できるテクスチャフォーマットがありませんでした"),
                  lines.end());
    }
    EXPECT_EQ(g.Objects()->Texture, nullptr);
    // A transfer into a tile without a texture fails instead of writing.
    EXPECT_EQ(Graphics_D3D11_TransferImageToGraph(&rect, 0, 0, &g.Entry, &source, nullptr, 0, 0, 1, 0), -1);
    ReleaseBaseImage(&source);
}

TEST_F(GraphTextures, AnExternalTextureIsUsedAndKept) {
    OneTileGraph g(16, 16, 16, 16);
    // The count before the test's texture. The external texture adds one, and creation must add no
    // other texture.
    const int before = D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE2D];  // the device's own
    host::ID3D11Texture2D* external = Texture(16, 16, host::D3D11_BIND_SHADER_RESOURCE);
    // With an external texture no format is looked up, so the UNKNOWN entry does not stop
    // creation.
    D3D11TextureFormatTable.Format[kArgbIndex] = host::DXGI_FORMAT_UNKNOWN;  // not needed with one
    g.Image.ExternalTexture = external;
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    EXPECT_EQ(g.Objects()->Texture, external);
    // A shader resource view is still made over the external texture.
    EXPECT_NE(g.Objects()->ShaderResourceView, nullptr);
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE2D], before + 1);
    ASSERT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
    EXPECT_EQ(g.Objects()->Texture, nullptr);
    EXPECT_EQ(g.Objects()->ShaderResourceView, nullptr);
    // Release clears the tile's pointers but leaves the texture alive. It is released by the test
    // itself.
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE2D], before + 1);  // still the caller's
    D3D11_ReleaseTexture2D(external);
}

TEST_F(GraphTextures, WhatCreationMakesForEachKindOfImage) {
    struct Case {
        const char* name;
        // The Format fields to set, the own-depth flag and the mip count, then the objects
        // expected.
        int cube, drawTarget, samples, ownDepth, mips;
        bool msTexture, depth;
        // The number of render target views expected to be non-null: one per mip level, and six
        // for a cube. The cube case asks for 4 samples, yet expects neither a multisampled texture
        // nor depth.
        int renderTargetViews;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 0, 1, false, false, 0},
        {"draw target", 0, 1, 0, 0, 1, false, false, 1},
        {"draw target with two levels", 0, 1, 0, 0, 2, false, false, 2},
        {"cube draw target asking for samples", 1, 1, 4, 0, 1, false, false, 6},
        {"multisampled draw target", 0, 1, 4, 0, 1, true, true, 1},
        {"own depth", 0, 1, 0, 1, 1, false, true, 1},
    };
    // Snapshot of the device's own objects. After each case's release every kind must be back to
    // it, so each object created is also released.
    const D3D11_OBJECT_COUNTS before = D3D11ObjectCounts;  // the device's own objects
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneTileGraph g(32, 32, 32, 32);
        g.Image.Format.CubeMap = static_cast<std::uint8_t>(c.cube);
        g.Image.Format.DrawTarget = static_cast<std::uint8_t>(c.drawTarget);
        g.Image.Format.MultiSampleCount = static_cast<std::uint8_t>(c.samples);
        // Set to 1 to show that creation clears it.
        g.Image.Format.Managed = 1;
        g.Image.OwnDepthBuffer = c.ownDepth;
        g.Image.DepthBufferKind = 0;
        g.Image.MipCount = c.mips;
        ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
        D3D11_GRAPH_TEXTURE* t = g.Objects();
        EXPECT_EQ(g.Image.Format.Managed, 0);
        EXPECT_NE(t->Texture, nullptr);
        EXPECT_NE(t->ShaderResourceView, nullptr);
        EXPECT_EQ(t->MSTexture != nullptr, c.msTexture);
        EXPECT_EQ(t->DepthTexture != nullptr, c.depth);
        EXPECT_EQ(t->DepthStencilViews != nullptr, c.depth);
        EXPECT_EQ(t->RenderTargetViews != nullptr, c.renderTargetViews > 0);
        for (int v = 0; v < c.renderTargetViews; ++v) EXPECT_NE(t->RenderTargetViews[v], nullptr) << v;
        // The count after the first creation. The second call must not add textures for the colour
        // objects.
        const int textures = D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE2D];
        // A second call makes only the depth objects anew.
        ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
        EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE2D], textures);
        // Dropping the own-depth request releases the depth of a single-sampled target.
        if (c.ownDepth) {
            g.Image.OwnDepthBuffer = 0;
            ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
            EXPECT_EQ(t->DepthTexture, nullptr);
            EXPECT_EQ(t->DepthStencilViews, nullptr);
        }
        EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
        EXPECT_EQ(t->Texture, nullptr);
        EXPECT_EQ(t->RenderTargetViews, nullptr);
        // Every object kind returns to its count from before the cases.
        for (int k : {D3D11_OBJECT_TEXTURE2D, D3D11_OBJECT_SHADER_RESOURCE_VIEW, D3D11_OBJECT_RENDER_TARGET_VIEW,
                      D3D11_OBJECT_DEPTH_STENCIL_VIEW})
            EXPECT_EQ(D3D11ObjectCounts.Count[k], before.Count[k]) << "kind " << k;
    }
}

// Below feature level 10_0 the device cannot resolve: a draw target asking
// for samples gets a single-sampled texture and no twin.
TEST_F(GraphTextures, ADeviceBelowLevel10GivesEveryGraphOneSample) {
    OneTileGraph g(32, 32, 32, 32);
    g.Image.Format.DrawTarget = 1;
    g.Image.Format.MultiSampleCount = 4;
    const host::D3D_FEATURE_LEVEL level = D3D11DeviceObjects.FeatureLevel;
    // A level under 10_0, as the comment above says. It is put back right after the call and
    // before the ASSERT, since a failing ASSERT would leave the test without restoring it.
    D3D11DeviceObjects.FeatureLevel = static_cast<host::D3D_FEATURE_LEVEL>(0x9300);
    const int made = Graphics_D3D11_CreateGraphTextures(&g.Image, 0);
    D3D11DeviceObjects.FeatureLevel = level;
    ASSERT_EQ(made, 0);
    EXPECT_NE(g.Objects()->Texture, nullptr);
    EXPECT_EQ(g.Objects()->MSTexture, nullptr);
    // Without a multisampled texture the single-sampled draw target gets no depth texture of its
    // own.
    EXPECT_EQ(g.Objects()->DepthTexture, nullptr) << "single-sampled on a single-sampled screen";
    EXPECT_EQ(Graphics_D3D11_ReleaseGraphTextures(&g.Image), 0);
}

TEST_F(GraphTextures, ResolvingATileTouchesOnlyAMultisampledOne) {
    OneTileGraph plain(16, 16, 16, 16), sampled(16, 16, 16, 16);
    plain.Image.Format.DrawTarget = 1;
    sampled.Image.Format.DrawTarget = 1;
    sampled.Image.Format.MultiSampleCount = 4;
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&plain.Image, 0), 0);
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&sampled.Image, 0), 0);
    ASSERT_NE(sampled.Objects()->MSTexture, nullptr);
    // The calls recorded during creation are dropped, so the checks below see only those of the
    // resolves.
    Calls();
    const auto format = host::DXGI_FORMAT_B8G8R8A8_UNORM;
    // A null tile is accepted and gives 0.
    EXPECT_EQ(Graphics_D3D11_Texture_ResolveTile(nullptr, 0, format), 0);
    EXPECT_EQ(Graphics_D3D11_Texture_ResolveTile(&plain.Tile, 0, format), 0);
    EXPECT_TRUE(Starting(Calls(), "ResolveSubresource").empty());
    EXPECT_EQ(Graphics_D3D11_Texture_ResolveTile(&sampled.Tile, 0, format), 0);
    // One resolve only, for the multisampled tile: subresources 0 and 0, with the format given to
    // the call as a number.
    EXPECT_EQ(Starting(Calls(), "ResolveSubresource"),
              std::vector<std::string>{"ResolveSubresource 0 0 " + std::to_string(static_cast<int>(format))});
    Graphics_D3D11_ReleaseGraphTextures(&plain.Image);
    Graphics_D3D11_ReleaseGraphTextures(&sampled.Image);
}

TEST_F(GraphTextures, AFailedTextureLeavesTheDeviceUsableAndTheNextCreationFillsIn) {
    OneTileGraph g(16, 16, 16, 16);
    // 1 << 20 = 1048576 texels wide, past the 16384 limit the caps test reports.
    g.Tile.TextureWidth = 1 << 20;  // beyond any device
    {
        LogLines log;
        EXPECT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), -1);
        const std::vector<std::string> lines = log.Take();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "テクスチャの作成に失敗しました"), lines.end());
    }
    EXPECT_EQ(g.Objects()->Texture, nullptr);
    // With the width back to 16 the same image is created, so the failure left nothing in the way.
    g.Tile.TextureWidth = 16;
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    EXPECT_NE(g.Objects()->Texture, nullptr);
    Graphics_D3D11_ReleaseGraphTextures(&g.Image);
}

TEST_F(GraphTextures, APartlyUsedTileRepeatsItsLastRowAndColumn) {
    // A 100 × 60 image in a 128 × 64 tile: only part of the tile is used.
    OneTileGraph g(100, 60, 128, 64);
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    BASEIMAGE source{};
    ASSERT_EQ(CreateARGB8BaseImage(100, 60, &source), 0);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            // Each texel holds x in the green byte and y in the blue byte. Worked: (99, 59) gives
            // 0x63 and 0x3B, so 0xFF00633B.
            const std::uint32_t v = 0xFF000000u | static_cast<std::uint32_t>(x) << 8 | static_cast<std::uint32_t>(y);
            std::memcpy(static_cast<std::uint8_t*>(source.Pixels) + y * source.Pitch + x * 4, &v, 4);
        }
    Calls();
    const host::RECT rect{0, 0, 100, 60};
    ASSERT_EQ(Graphics_D3D11_TransferImageToGraph(&rect, 0, 0, &g.Entry, &source, nullptr, 0, 0, 1, 0), 0);
    // The box is 101 × 61, one column and one row more than the image, for the repeated edge.
    // Worked: the row pitch is 101 × 4 = 404.
    EXPECT_EQ(Starting(Calls(), "UpdateSubresource"),
              std::vector<std::string>{"UpdateSubresource 0 0 0 0 101 61 1 404 0"});
    const std::vector<std::uint32_t> t = ReadTexels(g.Objects()->Texture, 128, 64);
    ASSERT_EQ(t.size(), 128u * 64u);
    auto at = [&](int x, int y) { return t[y * 128 + x]; };
    struct Probe {
        int x, y;
        std::uint32_t expected;
    };
    // (100, 10) repeats column 99, giving 0xFF00630A. (10, 60) repeats row 59, giving 0xFF000A3B.
    // (100, 60) repeats the corner (99, 59). Texels past 101 × 61 are not checked.
    for (const Probe& p : {Probe{0, 0, 0xFF000000u}, Probe{99, 59, 0xFF00633Bu}, Probe{100, 10, 0xFF00630Au},
                           Probe{10, 60, 0xFF000A3Bu}, Probe{100, 60, 0xFF00633Bu}})
        EXPECT_EQ(at(p.x, p.y), p.expected) << p.x << "," << p.y;

    // An empty rectangle uploads nothing and succeeds.
    for (const host::RECT& empty : {host::RECT{5, 5, 5, 20}, host::RECT{5, 20, 30, 10}}) {
        EXPECT_EQ(Graphics_D3D11_TransferImageToGraph(&empty, 0, 0, &g.Entry, &source, nullptr, 0, 0, 1, 0), 0);
        EXPECT_TRUE(Starting(Calls(), "UpdateSubresource").empty());
    }
    // A rectangle reaching outside the source is refused by the conversion
    // and writes nothing of the source's neighbours.
    const host::RECT outside{90, 50, 400, 300};
    // The call still gives 0 for a rectangle reaching past the source.
    EXPECT_EQ(Graphics_D3D11_TransferImageToGraph(&outside, 0, 0, &g.Entry, &source, nullptr, 0, 0, 1, 0), 0);
    ReleaseBaseImage(&source);
    Graphics_D3D11_ReleaseGraphTextures(&g.Image);
}

TEST_F(GraphTextures, MipLevelsGetHalvedBoxesAndCubeFacesTheirSubresources) {
    struct Case {
        const char* name;
        int cube, mips;
        host::RECT rect;
        // Each upload line reads: subresource, then the box as left, top, front, right, bottom and
        // back, then the row and depth pitch.
        std::vector<std::string> uploads;
    };
    // The row pitch stays that of level 0's box (64 × 4 = 256, or 1 × 4 = 4). Worked for the
    // one-texel column: the left edge halves down 5, 2, 1 and the right edge halves up 6, 3, 2, so
    // no level's box is empty.
    const Case cases[] = {
        {"three levels",
         0,
         3,
         {0, 0, 64, 64},
         {"UpdateSubresource 0 0 0 0 64 64 1 256 0", "UpdateSubresource 1 0 0 0 32 32 1 256 0",
          "UpdateSubresource 2 0 0 0 16 16 1 256 0"}},
        {"one texel wide",
         0,
         3,
         {5, 0, 6, 8},
         {"UpdateSubresource 0 5 0 0 6 8 1 4 0", "UpdateSubresource 1 2 0 0 3 4 1 4 0",
          "UpdateSubresource 2 1 0 0 2 2 1 4 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneTileGraph g(128, 128, 128, 128);
        g.Image.MipCount = c.mips;
        g.Image.Format.CubeMap = static_cast<std::uint8_t>(c.cube);
        ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
        BASEIMAGE source{};
        ASSERT_EQ(CreateARGB8BaseImage(128, 128, &source), 0);
        // Every byte is 0x40, so the pixel values play no part here: only the uploads are
        // compared.
        std::memset(source.Pixels, 0x40, static_cast<std::size_t>(source.Pitch) * 128);
        Calls();
        // The destination point is the rectangle's own corner, so the box lands where it was in
        // the source.
        ASSERT_EQ(Graphics_D3D11_TransferImageToGraph(&c.rect, c.rect.left, c.rect.top, &g.Entry, &source, nullptr,
                                                      0, 0, 1, 0),
                  0);
        EXPECT_EQ(Starting(Calls(), "UpdateSubresource"), c.uploads);
        ReleaseBaseImage(&source);
        Graphics_D3D11_ReleaseGraphTextures(&g.Image);
    }
    // A cube of two levels: face 2, level 1 is subresource 5.
    OneTileGraph cube(8, 8, 8, 8);
    cube.Image.Format.CubeMap = 1;
    cube.Image.MipCount = 2;
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&cube.Image, 0), 0);
    BASEIMAGE faces{};
    // One 8 × 48 image holds the six 8 × 8 faces one under another.
    ASSERT_EQ(CreateARGB8BaseImage(8, 8 * 6, &faces), 0);
    faces.Height = 8;  // six faces one after the other
    faces.CubeFlag = 6;
    Calls();
    const host::RECT whole{0, 0, 8, 8};
    ASSERT_EQ(Graphics_D3D11_TransferImageToGraph(&whole, 0, 0, &cube.Entry, &faces, nullptr, 0, 0, 1, 0), 0);
    const std::vector<std::string> uploads = Starting(Calls(), "UpdateSubresource");
    // Six faces times two levels gives 12 uploads.
    ASSERT_EQ(uploads.size(), 12u);
    // The upload at index 5 is subresource 5, worked as face 2 × 2 levels + level 1. Its level-1
    // box is 4 × 4 and its pitch 8 × 4 = 32.
    EXPECT_EQ(uploads[5], "UpdateSubresource 5 0 0 0 4 4 1 32 0");
    // The height is put back to 48 before release, so release sees the image as it was created.
    faces.Height = 48;
    ReleaseBaseImage(&faces);
    Graphics_D3D11_ReleaseGraphTextures(&cube.Image);
}

TEST_F(GraphTextures, ATileUploadRefusesRectanglesOutsideItsBuffer) {
    OneTileGraph g(10, 10, 16, 16);
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&g.Image, 0), 0);
    BASEIMAGE source{};
    ASSERT_EQ(CreateARGB8BaseImage(32, 32, &source), 0);
    const COLOR_FORMAT* format = Graphics_D3D11_GetDXGIFormatColorFormat(host::DXGI_FORMAT_B8G8R8A8_UNORM);
    struct Case {
        host::RECT source, tile;
        int mips;
    };
    Calls();
    // Each case pairs a source rectangle with a tile rectangle that differs from it in size,
    // starts left of zero, or reaches past the used 10 × 10 area or the 16-wide texture. Cases run
    // on both blit paths.
    for (const Case& c : {Case{{0, 0, 20, 20}, {0, 0, 10, 10}, 1}, Case{{0, 0, 12, 10}, {0, 0, 12, 10}, 1},
                          Case{{0, 0, 4, 4}, {-2, 0, 2, 4}, 1}, Case{{0, 0, 20, 20}, {0, 0, 10, 10}, 2},
                          Case{{0, 0, 20, 4}, {0, 0, 20, 4}, 2}}) {
        // The single-level path is given the texture size 16 × 16 and the used size 10 × 10. The
        // mip path is given only the texture size.
        const int result =
            c.mips == 1 ? Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(&g.Image, &c.source, &c.tile,
                                                                               g.Objects()->Texture, 16, 16, 10, 10,
                                                                               &source, nullptr, format, 0, 0, 0)
                        : Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(&g.Image, &c.source, &c.tile,
                                                                             g.Objects()->Texture, 16, 16, &source,
                                                                             nullptr, format, 0, 0, 0);
        EXPECT_EQ(result, -1) << c.tile.left << " " << c.tile.right << " " << c.mips;
    }
    // No refused case reached an upload.
    EXPECT_TRUE(Starting(Calls(), "UpdateSubresource").empty());
    ReleaseBaseImage(&source);
    Graphics_D3D11_ReleaseGraphTextures(&g.Image);
}

TEST_F(GraphTextures, WhichImageKindsNeedConversion) {
    OneTileGraph g(16, 16, 16, 16);
    struct Case {
        int hardware;
        host::DXGI_FORMAT format;
        int kind, alphaKind;
        int needs, alphaNeeds;
    };
    // 71 is the BC1 format, as its name says.
    const auto bc1 = static_cast<host::DXGI_FORMAT>(71);
    // Each case gives the hardware flag, the table format, the two kinds and the two results
    // expected. The negative alpha kinds, -1 and -5, give 0.
    for (const Case& c : {Case{1, host::DXGI_FORMAT_B8G8R8A8_UNORM, 0, -1, 0, 0},
                          Case{1, host::DXGI_FORMAT_B8G8R8A8_UNORM, 1, 1, 1, 1},
                          Case{1, bc1, 1, 3, 0, 1}, Case{1, bc1, 2, 4, 1, 1},
                          Case{0, host::DXGI_FORMAT_B8G8R8A8_UNORM, 7, 0, 1, 0},
                          Case{1, host::DXGI_FORMAT_B8G8R8A8_UNORM, 9, -5, 0, 0}}) {
        g.Image.Format.Hardware = static_cast<std::uint8_t>(c.hardware);
        D3D11TextureFormatTable.Format[kArgbIndex] = c.format;
        // Both outputs start at -1, so the check shows they were written.
        int needs = -1, alphaNeeds = -1;
        EXPECT_EQ(Graphics_D3D11_CheckImageNeedsConversion(&g.Image, c.kind, &needs, c.alphaKind, &alphaNeeds), 0);
        EXPECT_EQ(needs, c.needs) << c.kind;
        EXPECT_EQ(alphaNeeds, c.alphaNeeds) << c.alphaKind;
        // Null outputs are accepted, and the call still gives 0.
        EXPECT_EQ(Graphics_D3D11_CheckImageNeedsConversion(&g.Image, c.kind, nullptr, c.alphaKind, nullptr), 0);
    }
}

TEST_F(GraphTextures, TheUploadBufferOnlyGrows) {
    // The sizes asked for are 64, 16 and 256. The smaller request in the middle must not shrink
    // the buffer, so it ends at 256.
    for (std::size_t size : {std::size_t{64}, std::size_t{16}, std::size_t{256}}) {
        ASSERT_EQ(Graphics_D3D11_Texture_SetupCommonBuffer(size), 0);
    }
    EXPECT_EQ(D3D11_ImageUploadBufferSize(), 256u);
    Graphics_D3D11_ImageUploadBuffer_Release();
    EXPECT_EQ(D3D11_ImageUploadBufferSize(), 0u);
}

// ---- from a loading thread ----

struct LoadJobGraph {
    // Shared between the test and the job on the loading thread. The results are atomics, written
    // there and read on the main thread. They start at 1, so a job that never ran fails the checks
    // for 0.
    OneTileGraph* graph;
    BASEIMAGE* source;
    std::atomic<int> created{1}, transferred{1};
    std::atomic<bool> done{false};
};
// The job function is given only its ASYNC_LOAD_JOB, so the test's data reaches it through this
// pointer. It is set before the run and cleared after.
LoadJobGraph* g_loadJobGraph = nullptr;

// Runs on the loading thread and passes 1 as the last argument of both calls, where the other
// tests pass 0. Setting done last lets the waiting side stop only after both results are stored.
int RunGraphLoadJob(ASYNC_LOAD_JOB*) {
    LoadJobGraph& j = *g_loadJobGraph;
    j.created = Graphics_D3D11_CreateGraphTextures(&j.graph->Image, 1);
    const host::RECT rect{0, 0, 6, 5};
    j.transferred = Graphics_D3D11_TransferImageToGraph(&rect, 0, 0, &j.graph->Entry, j.source, nullptr, 0, 0, 1, 1);
    j.done = true;
    return 0;
}

TEST_F(GraphTextures, ALoadingThreadsTransferRunsItsDeviceCallsOnTheMainThread) {
    // The current thread is named as the main one, and one loading thread is started.
    ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
    ASSERT_EQ(CreateASyncLoadThreads(1), 0);
    OneTileGraph g(6, 5, 8, 8);
    BASEIMAGE source{};
    ASSERT_EQ(CreateARGB8BaseImage(6, 5, &source), 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // Worked: x × 16 + y in the blue byte, so (5, 4) gives 84 = 0x54.
            const std::uint32_t v = 0xFF000000u | static_cast<std::uint32_t>(x * 16 + y);
            std::memcpy(static_cast<std::uint8_t*>(source.Pixels) + y * source.Pitch + x * 4, &v, 4);
        }
    LoadJobGraph job{&g, &source};
    g_loadJobGraph = &job;
    // The lambda tells the wait when the job has finished.
    ASSERT_NO_FATAL_FAILURE(RunJobServingMainThread(RunGraphLoadJob, [&job] { return job.done.load(); }));
    // The loading threads end before the asynchronous loading does, and the global is cleared once
    // nothing can read it.
    EndASyncLoadThreads();
    EndASyncLoad();
    g_loadJobGraph = nullptr;
    ASSERT_TRUE(job.done.load());
    EXPECT_EQ(job.created.load(), 0);
    EXPECT_EQ(job.transferred.load(), 0);
    // The shared buffer stayed empty, since the loading thread used a buffer of its own.
    EXPECT_EQ(D3D11_ImageUploadBufferSize(), 0u);  // the loading thread kept to a buffer of its own
    const std::vector<std::uint32_t> t = ReadTexels(g.Objects()->Texture, 8, 8);
    ASSERT_EQ(t.size(), 64u);
    // Worked: index 4 × 8 + 5 = 37 is texel (5, 4), the image's last one. The next check reads (6,
    // 5), the repeated corner.
    EXPECT_EQ(t[4 * 8 + 5], 0xFF000054u);
    EXPECT_EQ(t[5 * 8 + 6], 0xFF000054u);  // the repeated corner
    ReleaseBaseImage(&source);
    Graphics_D3D11_ReleaseGraphTextures(&g.Image);
}

}  // namespace
}  // namespace d3d11_backend_test
