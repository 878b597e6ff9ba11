// Graph draws into the batch, checked in pixels: an unscaled draw at an
// integer position puts every texel on its pixel, clipped at the draw area
// with the texture coordinates moved along; stretched and mirrored draws.
#include <cstdint>
#include <string>
#include <vector>

#include "vudav/graphics/draw_graph.h"

#include "d3d9_draw_fixture.h"
#include "vudav/d3d9/d3d9_graph_draw.h"
#include "vudav/d3d9/d3d9_graph_texture.h"
#include "vudav/d3d9/d3d9_sysmem_pool.h"
#include "vudav/image/base_image.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

constexpr int kDrawArgbIndex = 4;

class D3d9GraphDraw : public D3d9DrawTest {
protected:
    void SetUp() override {
        D3d9DrawTest::SetUp();
        host::SetD3d9TraceForTesting(false);
        D3D9DeviceData.TextureFormats[kDrawArgbIndex] = D3DFMT_A8R8G8B8;
        image_.Format.Hardware = 1;
        image_.TextureFormatIndex = kDrawArgbIndex;
        image_.Width = image_.Height = 16;
        image_.MipCount = 1;
        image_.TileCount = 1;
        image_.Tiles = &tile_;
        image_.PlatformTextures = &platform_;
        tile_.PlatformTexture = &platform_;
        tile_.UsedWidth = tile_.UsedHeight = 16;
        tile_.TextureWidth = tile_.TextureHeight = 16;
        entry_.Image = &image_;
        entry_.Width = entry_.Height = 16;
        entry_.WidthF = entry_.HeightF = 16.0f;
        entry_.DrawTileCount = 1;
        GRAPH_DRAW_TILE& d = entry_.DrawTiles[0];
        d.Width = d.Height = 16;
        d.WidthF = d.HeightF = 16.0f;
        d.Tile = &tile_;
        const float corners[4][4] = {{0, 0, 0, 0}, {16, 0, 1, 0}, {0, 16, 0, 1}, {16, 16, 1, 1}};
        std::memcpy(d.Corners, corners, sizeof corners);
        ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&image_, 0), 0);
        pixels_.resize(256);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) pixels_[y * 16 + x] = 0xFF000000u | (y * 16 + 15) << 16 | (x * 16 + 15) << 8 | 0x80;
        BASEIMAGE b{};
        InitARGB8ColorFormat(&b.ColorFormat);
        b.Width = b.Height = 16;
        b.Pitch = 64;
        b.Pixels = pixels_.data();
        const RECT all{0, 0, 16, 16};
        ASSERT_EQ(Graphics_D3D9_TransferImageToGraph(&all, 0, 0, &entry_, &b, nullptr, 0, 0, 0, 0), 0);
    }
    void TearDown() override {
        Graphics_D3D9_ReleaseGraphTextures(&image_);
        Graphics_D3D9_ReleaseSysMemPools();
        D3d9DrawTest::TearDown();
    }
    // The target's pixels of [x0, x1) x [y0, y1), 0x00RRGGBB.
    static std::vector<std::uint32_t> Pixels(int x0, int y0, int x1, int y1) {
        Graphics_D3D9_FlushVertexBatch(0);
        Graphics_D3D9_EndScene();
        std::vector<std::uint32_t> out;
        IDirect3DSurface9* copy = nullptr;
        D3D9DeviceData.Device->CreateOffscreenPlainSurface(640, 480, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
        if (!copy) return out;
        D3D9DeviceData.Device->GetRenderTargetData(D3D9StateCache.RenderTargets[0], copy);
        D3DLOCKED_RECT locked{};
        copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                std::uint32_t v = 0;
                std::memcpy(&v, static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
                out.push_back(v & 0xFFFFFFu);
            }
        copy->UnlockRect();
        copy->Release();
        return out;
    }
    std::uint32_t Texel(int x, int y) const { return pixels_[y * 16 + x] & 0xFFFFFFu; }

    GRAPH_SHARED_IMAGE image_{};
    GRAPH_TEXTURE_TILE tile_{};
    GRAPH_PLATFORM_TEXTURE platform_{};
    GRAPH_ENTRY entry_{};
    std::vector<std::uint32_t> pixels_;
};

TEST_F(D3d9GraphDraw, EveryTexelLandsOnItsPixelAndClippingMovesTheTextureAlong) {
    const struct {
        const char* name;
        int x, y;
        RECT area;
    } cases[] = {
        {"inside", 10, 20, {0, 0, 640, 480}},
        {"left and top clipped by the screen", -5, -3, {0, 0, 640, 480}},
        {"clipped by the draw area on every side", 100, 100, {104, 102, 110, 113}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTarget();
        GraphicsDrawState.DrawArea = c.area;
        ASSERT_EQ(Graphics_D3D9_DrawGraphAt(c.x, c.y, static_cast<float>(c.x), static_cast<float>(c.y), &entry_,
                                            nullptr, 0, 1),
                  0);
        const int x0 = std::max<int>(c.x, c.area.left), y0 = std::max<int>(c.y, c.area.top);
        const int x1 = std::min<int>(c.x + 16, c.area.right), y1 = std::min<int>(c.y + 16, c.area.bottom);
        // One pixel of margin shows nothing spilled outside.
        const std::vector<std::uint32_t> got = Pixels(std::max(0, x0 - 1), std::max(0, y0 - 1), x1 + 1, y1 + 1);
        std::vector<std::uint32_t> expected;
        for (int y = std::max(0, y0 - 1); y < y1 + 1; ++y)
            for (int x = std::max(0, x0 - 1); x < x1 + 1; ++x)
                expected.push_back(x >= x0 && x < x1 && y >= y0 && y < y1 ? Texel(x - c.x, y - c.y) : 0);
        EXPECT_EQ(got, expected);
    }
}

TEST_F(D3d9GraphDraw, StretchedDrawsDoubleAndMirror) {
    ClearTarget();
    // Twice the size: each texel covers 2 x 2 pixels.
    ASSERT_EQ(Graphics_D3D9_DrawGraphStretched(0, 0, 32, 32, 0, 0, 32, 32, &entry_, nullptr, 0, 1), 0);
    const std::vector<std::uint32_t> doubled = Pixels(0, 0, 32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(doubled[y * 32 + x], Texel(x / 2, y / 2)) << x << "," << y;
    // Reversed x: the graph mirrored.
    ClearTarget();
    ASSERT_EQ(Graphics_D3D9_DrawGraphStretched(66, 0, 50, 16, 66, 0, 50, 16, &entry_, nullptr, 0, 1), 0);
    const std::vector<std::uint32_t> mirrored = Pixels(50, 0, 66, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(mirrored[y * 16 + x], Texel(15 - x, y)) << x << "," << y;
    EXPECT_EQ(Graphics_D3D9_DrawGraphStretched(5, 5, 5, 9, 5, 5, 5, 9, &entry_, nullptr, 0, 1), -1);
}

TEST_F(D3d9GraphDraw, AQuarterTurnAtScaleOneKeepsEveryTexel) {
    ClearTarget();
    // An even-sized graph turned by a quarter about (100, 100): texel (u, v)
    // goes to (100 - 1 - (v - 8), 100 + (u - 8)) give or take the snapping.
    ASSERT_EQ(Graphics_D3D9_DrawGraphRotated(100, 100, 100.0f, 100.0f, 1.0, 3.14159265358979 / 2, &entry_, nullptr,
                                             0, 0, 0),
              0);
    const std::vector<std::uint32_t> got = Pixels(90, 90, 110, 110);
    int texels = 0;
    for (std::uint32_t v : got) texels += v != 0 ? 1 : 0;
    EXPECT_EQ(texels, 256) << "every texel on one pixel, none doubled or lost";
    EXPECT_EQ(Graphics_D3D9_DrawGraphRotated(0, 0, 0, 0, 0.0, 0.0, &entry_, nullptr, 0, 0, 0), -1);
}

TEST_F(D3d9GraphDraw, FourPointDrawsOfARectangleEqualThePlainDraw) {
    ClearTarget();
    ASSERT_EQ(Graphics_D3D9_DrawGraphAt(10, 20, 10.0f, 20.0f, &entry_, nullptr, 0, 1), 0);
    const std::vector<std::uint32_t> plain = Pixels(8, 18, 28, 38);
    // Float corners already on the pixel-centre grid (one quad), integer
    // corners (the stretched draw), and a turn that is a pure translation.
    const struct {
        const char* name;
        float x[4], y[4];
        int integer;
    } cases[] = {
        {"float corners", {9.5f, 25.5f, 9.5f, 25.5f}, {19.5f, 19.5f, 35.5f, 35.5f}, 0},
        {"integer corners", {10, 26, 10, 26}, {20, 20, 36, 36}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTarget();
        ASSERT_EQ(Graphics_D3D9_DrawGraphQuadF(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3], &entry_,
                                               nullptr, 0, c.integer),
                  0);
        EXPECT_EQ(Pixels(8, 18, 28, 38), plain);
    }
    ClearTarget();
    ASSERT_EQ(Graphics_D3D9_DrawGraphRotatedFast(18.0f, 28.0f, 1.0f, 0.0f, &entry_, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(Pixels(8, 18, 28, 38), plain);
    // A trapezoid is drawn as a grid: its pixels lie inside its bounds.
    ClearTarget();
    ASSERT_EQ(Graphics_D3D9_DrawGraphQuadF(14, 20, 22, 20, 10, 36, 26, 36, &entry_, nullptr, 0, 1), 0);
    const std::vector<std::uint32_t> trapezoid = Pixels(0, 0, 40, 50);
    int inside = 0, outside = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 40; ++x)
            if (trapezoid[y * 40 + x] != 0) (x >= 9 && x < 27 && y >= 19 && y < 37 ? inside : outside)++;
    EXPECT_GT(inside, 150);
    EXPECT_EQ(outside, 0);
}

// The caller's quads: positions as they come, the texture as addressed;
// a graph of two tiles is refused and draws nothing.
TEST_F(D3d9GraphDraw, QuadListsDrawTheCallersQuadsOfOneTile) {
    ClearTarget();
    ASSERT_EQ(Graphics_D3D9_DrawGraphAt(10, 20, 10.0f, 20.0f, &entry_, nullptr, 0, 1), 0);
    ASSERT_EQ(Graphics_D3D9_DrawGraphAt(40, 20, 40.0f, 20.0f, &entry_, nullptr, 0, 1), 0);
    const std::vector<std::uint32_t> plain = Pixels(8, 18, 60, 38);
    ClearTarget();
    const float quads[32] = {9.5f,  19.5f, 0, 0, 25.5f, 19.5f, 1, 0, 9.5f,  35.5f, 0, 1, 25.5f, 35.5f, 1, 1,
                             39.5f, 19.5f, 0, 0, 55.5f, 19.5f, 1, 0, 39.5f, 35.5f, 0, 1, 55.5f, 35.5f, 1, 1};
    const GRAPH_QUAD_LIST list{2, quads, 0, 0};
    ASSERT_EQ(Graphics_D3D9_DrawGraphQuadList(&list, &entry_, nullptr), 0);
    EXPECT_EQ(Pixels(8, 18, 60, 38), plain);
    // Half the texture over the same place: each texel twice as wide.
    ClearTarget();
    const float half[16] = {9.5f, 19.5f, 0, 0, 25.5f, 19.5f, 0.5f, 0, 9.5f, 35.5f, 0, 1, 25.5f, 35.5f, 0.5f, 1};
    const GRAPH_QUAD_LIST one{1, half, 0, 0};
    ASSERT_EQ(Graphics_D3D9_DrawGraphQuadList(&one, &entry_, nullptr), 0);
    const std::vector<std::uint32_t> wide = Pixels(10, 20, 26, 36);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(wide[5 * 16 + x], Texel(x / 2, 5)) << x;

    entry_.DrawTileCount = 2;
    entry_.DrawTiles[1] = entry_.DrawTiles[0];
    ClearTarget();
    SetD3d9TraceForTesting(true);
    TakeD3d9TraceForTesting();
    EXPECT_EQ(Graphics_D3D9_DrawGraphQuadList(&list, &entry_, nullptr), -1);
    Graphics_D3D9_FlushVertexBatch(0);
    EXPECT_TRUE(Draws(Trace()).empty());
    SetD3d9TraceForTesting(false);
    entry_.DrawTileCount = 1;
}

// The caller's vertices go out at once in one call of their own, textured
// by the graph's tile or plain.
TEST_F(D3d9GraphDraw, CallerVerticesAreDrawnAtOnce) {
    auto vertex = [](float x, float y, std::uint32_t bgra, float u, float v) {
        PRIMITIVE_VERTEX_2D p{};
        p.x = x, p.y = y, p.z = 0.0f, p.rhw = 1.0f;
        std::memcpy(&p.b, &bgra, 4);
        p.u = u, p.v = v;
        return p;
    };
    const PRIMITIVE_VERTEX_2D strip[4] = {vertex(9.5f, 19.5f, 0xFFFFFFFF, 0, 0), vertex(25.5f, 19.5f, 0xFFFFFFFF, 1, 0),
                                          vertex(9.5f, 35.5f, 0xFFFFFFFF, 0, 1),
                                          vertex(25.5f, 35.5f, 0xFFFFFFFF, 1, 1)};
    ClearTarget();
    ASSERT_EQ(Graphics_D3D9_DrawGraphAt(10, 20, 10.0f, 20.0f, &entry_, nullptr, 0, 1), 0);
    const std::vector<std::uint32_t> plain = Pixels(8, 18, 28, 38);
    ClearTarget();
    SetD3d9TraceForTesting(true);
    TakeD3d9TraceForTesting();
    const int calls = ScreenSettings.DrawCallCount;
    ASSERT_EQ(Graphics_D3D9_DrawPrimitive2D(const_cast<PRIMITIVE_VERTEX_2D*>(strip), 4, 5, &entry_, 0, 0, 0), 0);
    EXPECT_EQ(Draws(Trace()), std::vector<std::string>{"5 2 28"});
    EXPECT_EQ(ScreenSettings.DrawCallCount, calls + 1);
    SetD3d9TraceForTesting(false);
    EXPECT_EQ(Pixels(8, 18, 28, 38), plain);

    // Without a graph: the vertex colours.
    ClearTarget();
    PRIMITIVE_VERTEX_2D red[3] = {vertex(0, 0, 0xFFFF0000, 0, 0), vertex(8, 0, 0xFFFF0000, 0, 0),
                                  vertex(0, 8, 0xFFFF0000, 0, 0)};
    ASSERT_EQ(Graphics_D3D9_DrawPrimitive2D(red, 3, 4, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(Pixels(1, 1, 2, 2)[0], 0xFF0000u);
    // An unknown primitive type draws nothing.
    EXPECT_EQ(Graphics_D3D9_DrawPrimitive2D(red, 3, 9, nullptr, 0, 0, 0), -1);
}

}  // namespace
}  // namespace d3d9_backend_test
