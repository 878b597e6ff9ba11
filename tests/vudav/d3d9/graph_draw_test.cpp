// Graph draws into the batch, checked in pixels: an unscaled draw at an
// integer position puts every texel on its pixel, clipped at the draw area
// with the texture coordinates moved along; stretched and mirrored draws.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vudav/graphics/draw_graph.h"

#include "d3d9_draw_fixture.h"
#include "vudav/d3d9/d3d9_graph_draw.h"
#include "vudav/d3d9/d3d9_graph_texture.h"
#include "vudav/d3d9/d3d9_sysmem_pool.h"
#include "vudav/d3d9/d3d9_targets.h"
#include "vudav/graphics/transform.h"
#include "vudav/image/base_image.h"
#include "vudav/soft/memimg.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

constexpr int kDrawArgbIndex = 4;

// Whether two 0x00RRGGBB pixels differ by more than 1 in any channel.
bool MoreThanOneApart(std::uint32_t a, std::uint32_t b) {
    for (int sh = 0; sh < 24; sh += 8) {
        const int x = static_cast<int>(a >> sh & 0xFF), y = static_cast<int>(b >> sh & 0xFF);
        if (x - y > 1 || y - x > 1) return true;
    }
    return false;
}

// A square ARGB graph of one tile, `size` pixels a side, with its textures.
void MakeOneTileGraph(GRAPH_SHARED_IMAGE& image, GRAPH_TEXTURE_TILE& tile, GRAPH_PLATFORM_TEXTURE& platform,
                      GRAPH_ENTRY& entry, int size) {
    image.Format.Hardware = 1;
    image.TextureFormatIndex = kDrawArgbIndex;
    image.Width = image.Height = size;
    image.MipCount = 1;
    image.TileCount = 1;
    image.Tiles = &tile;
    image.PlatformTextures = &platform;
    tile.PlatformTexture = &platform;
    tile.UsedWidth = tile.UsedHeight = size;
    tile.TextureWidth = tile.TextureHeight = size;
    entry.Image = &image;
    entry.Width = entry.Height = size;
    entry.WidthF = entry.HeightF = static_cast<float>(size);
    entry.DrawTileCount = 1;
    GRAPH_DRAW_TILE& d = entry.DrawTiles[0];
    d.Width = d.Height = size;
    d.WidthF = d.HeightF = static_cast<float>(size);
    d.Tile = &tile;
    const float f = static_cast<float>(size);
    const float corners[4][4] = {{0, 0, 0, 0}, {f, 0, 1, 0}, {0, f, 0, 1}, {f, f, 1, 1}};
    std::memcpy(d.Corners, corners, sizeof corners);
    ASSERT_EQ(Graphics_D3D9_CreateGraphTextures(&image, 0), 0);
}

class D3d9GraphDraw : public D3d9DrawTest {
protected:
    void SetUp() override {
        D3d9DrawTest::SetUp();
        host::SetD3d9TraceForTesting(false);
        D3D9DeviceData.TextureFormats[kDrawArgbIndex] = D3DFMT_A8R8G8B8;
        MakeOneTileGraph(image_, tile_, platform_, entry_, 16);
        if (HasFatalFailure()) return;
        pixels_.resize(256);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) pixels_[y * 16 + x] = 0xFF000000u | (y * 16 + 15) << 16 | (x * 16 + 15) << 8 | 0x80;
        COLOR_FORMAT argb{};
        InitARGB8ColorFormat(&argb);
        BASEIMAGE b = ArgbImageView(argb, pixels_, 16, 16);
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

// A 64 x 64 blend graph over the 16 x 16 graph: a checker of 4 x 4 cells,
// fully on (255) or off (0), so that a blend laid one pixel wrong shows at
// every cell edge.
class D3d9BlendGraphDraw : public D3d9GraphDraw {
protected:
    void SetUp() override {
        D3d9GraphDraw::SetUp();
        if (HasFatalFailure()) return;
        MakeOneTileGraph(blendImage_, blendTile_, blendPlatform_, blend_, 64);
        if (HasFatalFailure()) return;
        levels_.resize(64 * 64);
        std::vector<std::uint32_t> argb(64 * 64);
        for (int i = 0; i < 64 * 64; ++i) {
            levels_[i] = ((i % 64) / 4 + (i / 64) / 4) % 2 ? 255 : 0;
            argb[i] = static_cast<std::uint32_t>(levels_[i]) * 0x01010101u;
        }
        COLOR_FORMAT format{};
        InitARGB8ColorFormat(&format);
        BASEIMAGE b = ArgbImageView(format, argb, 64, 64);
        const RECT all{0, 0, 64, 64};
        ASSERT_EQ(Graphics_D3D9_TransferImageToGraph(&all, 0, 0, &blend_, &b, nullptr, 0, 0, 0, 0), 0);
        // Border 128 over the whole range: the blend graph's level is the
        // graph's weight, all or nothing on the checker.
        ASSERT_EQ(Graphics_D3D9_SetBlendGraph(&blend_, 1, 128, 255), 0);
    }
    void TearDown() override {
        Graphics_D3D9_SetBlendGraph(nullptr, 0, 0, 0);
        Graphics_D3D9_ReleaseGraphTextures(&blendImage_);
        D3d9GraphDraw::TearDown();
    }
    // The software renderer's picture of the graph at (x, y) over black with
    // the blend graph's view from (bx, by) laid over it: [0, 64) x [0, 64).
    std::vector<std::uint32_t> Software(int x, int y, int bx, int by) {
        MEMIMG dst{}, src{}, blend{}, view{};
        std::vector<std::uint32_t> out;
        EXPECT_EQ(MemImg_Create(&dst, 64, 64, -1, 0, MEMIMG_COLOR_32BIT, 0, 0, 0, nullptr), 0);
        EXPECT_EQ(MemImg_Create(&src, 16, 16, -1, 0, MEMIMG_COLOR_32BIT, 0, 0, 0, nullptr), 0);
        EXPECT_EQ(MemImg_Create(&blend, 64, 64, -1, 0, MEMIMG_COLOR_CHANNEL8, 0, 0, 0, nullptr), 0);
        for (int r = 0; r < 64; ++r) std::memset(dst.Pixels + r * dst.Base->Pitch, 0, 64 * 4);
        for (int r = 0; r < 16; ++r) std::memcpy(src.Pixels + r * src.Base->Pitch, &pixels_[r * 16], 64);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) blend.Pixels[r * blend.Base->Pitch + c] = static_cast<std::uint8_t>(levels_[r * 64 + c]);
        MemImg_Derive(&view, &blend, bx, by, 16, 16);
        MemImg_BuildBlendTables();
        const RECT area{0, 0, 64, 64};
        MemImg_SetDrawArea(&area);
        MemImg_SetBlendMode(0, 255);
        MemImg_SetDrawBright(0xFFFFFF);
        MemImg_SetBlendGraphParam(128, range_);
        MemImg_DrawImage(&dst, &src, x, y, 0, &view);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) {
                std::uint32_t v = 0;
                std::memcpy(&v, dst.Pixels + r * dst.Base->Pitch + c * 4, 4);
                out.push_back(v & 0xFFFFFFu);
            }
        MemImg_Release(&view);
        MemImg_Release(&blend);
        MemImg_Release(&src);
        MemImg_Release(&dst);
        return out;
    }
    // The blend coordinates of the batch's vertex `back` from its end, in
    // blend texels.
    static std::pair<float, float> BlendUV(int back) {
        const std::uint8_t* at = D3D9VertexBatch.WritePointer - back * 40;
        float u = 0, v = 0;
        std::memcpy(&u, at + 24, 4);
        std::memcpy(&v, at + 28, 4);
        return {u * 64, v * 64};
    }

    GRAPH_SHARED_IMAGE blendImage_{};
    GRAPH_TEXTURE_TILE blendTile_{};
    GRAPH_PLATFORM_TEXTURE blendPlatform_{};
    GRAPH_ENTRY blend_{};
    std::vector<int> levels_;
    int range_ = 255;
};

// The blend position and its mode on the vertices that leave: anchored to
// the graph the blend graph moves with the position; anchored to the
// target it starts at the position, whatever the graph's place. In pixels
// each equals the software renderer with the blend graph's matching view.
TEST_F(D3d9BlendGraphDraw, BlendCoordinatesFollowThePositionAndItsMode) {
    const struct {
        const char* name;
        int mode, px, py;
        float u0, v0;  // top-left corner, in blend texels; bottom-right is 16 more
        int viewX, viewY;
    } cases[] = {
        {"graph-anchored at 0", 0, 0, 0, 0, 0, 0, 0},
        {"graph-anchored moved", 0, 5, 3, 5, 3, 5, 3},
        {"target-anchored at 0", 1, 0, 0, 10, 20, 10, 20},
        {"target-anchored moved", 1, 5, 17, 5, 3, 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsDrawState.BlendGraphPositionMode = c.mode;
        GraphicsDrawState.BlendGraphX = c.px;
        GraphicsDrawState.BlendGraphY = c.py;
        ClearTarget();
        SetD3d9TraceForTesting(true);
        Trace();
        ASSERT_EQ(Graphics_D3D9_DrawGraphAt(10, 20, 10.0f, 20.0f, &entry_, &blend_, 0, 1), 0);
        ASSERT_EQ(D3D9VertexBatch.StageCount, 2);
        const auto tl = BlendUV(6), br = BlendUV(3);
        EXPECT_FLOAT_EQ(tl.first, c.u0);
        EXPECT_FLOAT_EQ(tl.second, c.v0);
        EXPECT_FLOAT_EQ(br.first, c.u0 + 16);
        EXPECT_FLOAT_EQ(br.second, c.v0 + 16);
        Graphics_D3D9_FlushVertexBatch(0);
        EXPECT_EQ(Draws(Trace()), std::vector<std::string>{"4 2 40"});
        SetD3d9TraceForTesting(false);
        const std::vector<std::uint32_t> got = Pixels(0, 0, 64, 64);
        const std::vector<std::uint32_t> soft = Software(10, 20, c.viewX, c.viewY);
        ASSERT_EQ(got.size(), soft.size());
        int off = 0, shown = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            shown += got[i] != 0 ? 1 : 0;
            off += MoreThanOneApart(got[i], soft[i]) ? 1 : 0;
        }
        EXPECT_EQ(off, 0);
        EXPECT_EQ(shown, 128) << "half the graph's pixels pass the checker";
    }
}

// A border with a range of 1 or less is a plain alpha test on the blend
// graph: an opaque graph with no vertex colour still shows where the blend
// graph reaches the border, as on the software renderer (within 1).
TEST_F(D3d9BlendGraphDraw, ABorderWithoutARangeTestsTheBlendGraphAgainstIt) {
    range_ = 1;
    ASSERT_EQ(Graphics_D3D9_SetBlendGraph(&blend_, 1, 128, 1), 0);
    ClearTarget();
    ASSERT_EQ(Graphics_D3D9_DrawGraphAt(10, 20, 10.0f, 20.0f, &entry_, &blend_, 0, 1), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    const std::vector<std::uint32_t> got = Pixels(0, 0, 64, 64);
    const std::vector<std::uint32_t> soft = Software(10, 20, 0, 0);
    ASSERT_EQ(got.size(), soft.size());
    int shown = 0, off = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        shown += got[i] != 0 ? 1 : 0;
        off += MoreThanOneApart(got[i], soft[i]) ? 1 : 0;
    }
    EXPECT_EQ(shown, 128) << "half the graph's pixels pass the checker";
    EXPECT_EQ(off, 0);
}

// Cut by the draw area, a corner's blend coordinate moves with it at the
// rate the quad carries it: a stretched graph keeps its blend graph laid
// over it, and a target-anchored one stays on the target.
TEST_F(D3d9BlendGraphDraw, ClippingMovesTheBlendCoordinatesAlong) {
    GraphicsDrawState.DrawArea = {20, 0, 640, 480};
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        GraphicsDrawState.BlendGraphPositionMode = mode;
        ClearTarget();
        // Twice the size from x = 10: 10 pixels (5 graph pixels) are cut.
        ASSERT_EQ(Graphics_D3D9_DrawGraphStretched(10, 0, 42, 32, 10, 0, 42, 32, &entry_, &blend_, 0, 1), 0);
        EXPECT_FLOAT_EQ(BlendUV(6).first, mode == 0 ? 5.0f : 20.0f);
        EXPECT_FLOAT_EQ(BlendUV(3).first, mode == 0 ? 16.0f : 42.0f);
    }
}

// The caller's quads anchored to the graph show the blend graph over the
// graph's own corners wherever they lie; anchored to the target, over their
// own places.
TEST_F(D3d9BlendGraphDraw, QuadListBlendCoordinates) {
    const float quad[16] = {99.5f, 49.5f, 0, 0, 115.5f, 49.5f, 1, 0, 99.5f, 65.5f, 0, 1, 115.5f, 65.5f, 1, 1};
    const GRAPH_QUAD_LIST list{1, quad, 0, 0};
    GraphicsDrawState.BlendGraphX = 2;
    GraphicsDrawState.BlendGraphY = 1;
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        GraphicsDrawState.BlendGraphPositionMode = mode;
        ASSERT_EQ(Graphics_D3D9_DrawGraphQuadList(&list, &entry_, &blend_), 0);
        ASSERT_EQ(D3D9VertexBatch.StageCount, 2);
        const auto tl = BlendUV(6), br = BlendUV(3);
        EXPECT_FLOAT_EQ(tl.first, mode == 0 ? 2.0f : 98.0f);
        EXPECT_FLOAT_EQ(tl.second, mode == 0 ? 1.0f : 49.0f);
        EXPECT_FLOAT_EQ(br.first, mode == 0 ? 18.0f : 114.0f);
        EXPECT_FLOAT_EQ(br.second, mode == 0 ? 17.0f : 65.0f);
        Graphics_D3D9_FlushVertexBatch(0);
    }
}

// Four points with a blend graph: truncated to whole pixels and mapped by
// the two triangles, the blend texture laid over the graph's own corners.
TEST_F(D3d9BlendGraphDraw, AQuadCarriesTheBlendGraphOverTheGraph) {
    GraphicsDrawState.BlendGraphX = 4;
    // The upper-left triangle's corners, as the graph's tiling marks them.
    const std::uint8_t upperLeft[4] = {1, 1, 1, 0};
    std::memcpy(entry_.DrawTiles[0].CornerFlags, upperLeft, 4);
    ASSERT_EQ(Graphics_D3D9_DrawGraphQuadF(14.7f, 20, 30, 20, 10, 36, 34, 36, &entry_, &blend_, 0, 0), 0);
    ASSERT_EQ(D3D9VertexBatch.StageCount, 2);
    const std::uint8_t* tl = D3D9VertexBatch.WritePointer - 6 * 40;
    const std::uint8_t* br = D3D9VertexBatch.WritePointer - 3 * 40;
    float v[4];
    std::memcpy(v, tl, 8);
    std::memcpy(v + 2, br, 8);
    EXPECT_FLOAT_EQ(v[0], 13.5f);
    EXPECT_FLOAT_EQ(v[1], 19.5f);
    EXPECT_FLOAT_EQ(v[2], 33.5f);
    EXPECT_FLOAT_EQ(v[3], 35.5f);
    EXPECT_FLOAT_EQ(BlendUV(6).first, 4.0f);
    EXPECT_FLOAT_EQ(BlendUV(6).second, 0.0f);
    EXPECT_FLOAT_EQ(BlendUV(3).first, 20.0f);
    EXPECT_FLOAT_EQ(BlendUV(3).second, 16.0f);
    Graphics_D3D9_FlushVertexBatch(0);
}

// A draw area the device takes loads the projection for it, so the front
// end marks the projection applied; an empty one changes nothing.
TEST_F(D3d9DrawTest, ApplyingADrawAreaMarksTheProjectionApplied) {
    const int kept = TransformState.ProjectionApplied;
    TransformState.ProjectionApplied = 0;
    const RECT empty{8, 4, 8, 40}, area{8, 4, 40, 36};
    EXPECT_EQ(Graphics_D3D9_ApplyDrawArea(&empty), -1);
    EXPECT_EQ(TransformState.ProjectionApplied, 0);
    EXPECT_EQ(Graphics_D3D9_ApplyDrawArea(&area), 0);
    EXPECT_EQ(TransformState.ProjectionApplied, 1);
    TransformState.ProjectionApplied = kept;
}

}  // namespace
}  // namespace d3d9_backend_test

namespace d3d9_backend_test {
namespace {

// The indexed draws the trace holds: "type vertices primitives stride".
std::vector<std::string> IndexedDraws(const std::vector<std::string>& trace) {
    std::vector<std::string> out;
    const std::string head = "IDirect3DDevice9::DrawIndexedPrimitiveUP ";
    for (const std::string& l : trace)
        if (l.rfind(head, 0) == 0) out.push_back(l.substr(head.size()));
    return out;
}

// A grid leaves as triangle strips of row pairs joined by two repeated
// indices, a draw call before the next pair would pass 1,000 indices; a
// grid of fewer than two columns or rows is refused.
TEST_F(D3d9GraphDraw, VertexGridsLeaveInStripsOfAtMostAThousandIndices) {
    const struct {
        int columns, rows;
        int result;
        std::vector<std::string> draws;
    } cases[] = {
        // 7 pairs of 16 indices and 6 joins: 124 indices, 122 triangles.
        {8, 8, 0, {"5 64 122 28"}},
        {2, 2, 0, {"5 4 2 28"}},
        // Pairs of 200 (+2 joining): four fit in 806, the rest the same, the
        // last pair alone.
        {100, 10, 0, {"5 1000 804 28", "5 1000 804 28", "5 1000 198 28"}},
        // One pair longer than the limit goes alone.
        {600, 3, 0, {"5 1800 1198 28", "5 1800 1198 28"}},
        {1, 8, -1, {}},
        {8, 1, -1, {}},
        {0, 0, -1, {}},
    };
    std::vector<D3D9_GRID_VERTEX> vertices(1800);
    for (D3D9_GRID_VERTEX& v : vertices) v = D3D9_GRID_VERTEX{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        Graphics_D3D9_FlushVertexBatch(0);
        SetD3d9TraceForTesting(true);
        TakeD3d9TraceForTesting();
        const std::uint32_t calls = ScreenSettings.DrawCallCount;
        EXPECT_EQ(Graphics_D3D9_DrawVertexGrid(vertices.data(), c.columns, c.rows), c.result);
        EXPECT_EQ(IndexedDraws(Trace()), c.draws);
        EXPECT_EQ(ScreenSettings.DrawCallCount, calls + c.draws.size());
        SetD3d9TraceForTesting(false);
    }
    // 16-bit indices reach no further than 65,536 vertices.
    EXPECT_EQ(Graphics_D3D9_DrawVertexGrid(vertices.data(), 257, 256), -1);
}

// A trapezoid is one grid of 8 x 8 vertices drawn at once; a shape within a
// pixel of a parallelogram is one quad of the batch.
TEST_F(D3d9GraphDraw, ATrapezoidIsAGridAndANearParallelogramAQuad) {
    ClearTarget();
    SetD3d9TraceForTesting(true);
    TakeD3d9TraceForTesting();
    ASSERT_EQ(Graphics_D3D9_DrawGraphQuadF(14, 20, 22, 20, 10, 36, 26, 36, &entry_, nullptr, 0, 1), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    std::vector<std::string> trace = Trace();
    EXPECT_EQ(IndexedDraws(trace), std::vector<std::string>{"5 64 122 28"});
    EXPECT_TRUE(Draws(trace).empty());
    ASSERT_EQ(Graphics_D3D9_DrawGraphQuadF(10.5f, 20, 26, 20.5f, 10, 36, 26.4f, 36, &entry_, nullptr, 0, 0), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    trace = Trace();
    EXPECT_TRUE(IndexedDraws(trace).empty());
    EXPECT_EQ(Draws(trace), std::vector<std::string>{"4 2 28"});
    SetD3d9TraceForTesting(false);
}

// The grid's texture coordinates run along its edges; only an edge of the
// tile inside its texture is pulled in, by a thousandth of a texel.
TEST_F(D3d9GraphDraw, GridCoordinatesArePulledInOnlyAtInnerTileEdges) {
    GRAPH_TEXTURE_TILE texture{};
    texture.TextureWidth = 64;
    texture.TextureHeight = 32;
    const struct {
        const char* name;
        float u0, u1, v0, v1;  // the tile's coordinates
        float eu0, eu1, ev0, ev1;
    } cases[] = {
        {"the whole texture", 0, 1, 0, 1, 0, 1, 0, 1},
        {"left and top tile", 0, 0.5f, 0, 0.5f, 0, 0.5f - 0.001f / 64, 0, 0.5f - 0.001f / 32},
        {"right and bottom tile", 0.5f, 1, 0.5f, 1, 0.5f + 0.001f / 64, 1, 0.5f + 0.001f / 32, 1},
        {"inner tile", 0.25f, 0.75f, 0.25f, 0.75f, 0.25f + 0.001f / 64, 0.75f - 0.001f / 64, 0.25f + 0.001f / 32,
         0.75f - 0.001f / 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GRAPH_DRAW_TILE t{};
        t.Tile = &texture;
        const float corners[4][4] = {{0, 0, c.u0, c.v0}, {16, 0, c.u1, c.v0}, {0, 16, c.u0, c.v1}, {16, 16, c.u1, c.v1}};
        std::memcpy(t.Corners, corners, sizeof corners);
        const float px[4] = {4, 12, 0, 16}, py[4] = {0, 0, 14, 14};
        D3D9_GRID_VERTEX grid[64];
        Graphics_D3D9_BuildTileGrid(t, px, py, grid);
        EXPECT_FLOAT_EQ(grid[0].U, c.eu0);
        EXPECT_FLOAT_EQ(grid[7].U, c.eu1);
        EXPECT_FLOAT_EQ(grid[0].V, c.ev0);
        EXPECT_FLOAT_EQ(grid[56].V, c.ev1);
        // Positions: the top edge's ends, the bottom edge's ends, a middle row.
        EXPECT_FLOAT_EQ(grid[0].X, 4);
        EXPECT_FLOAT_EQ(grid[7].X, 12);
        EXPECT_FLOAT_EQ(grid[56].X, 0);
        EXPECT_FLOAT_EQ(grid[63].X, 16);
        EXPECT_FLOAT_EQ(grid[63].Y, 14);
        EXPECT_FLOAT_EQ(grid[32].Y, 8);
        EXPECT_FLOAT_EQ(grid[9].Rhw, 1);
    }
}

}  // namespace
}  // namespace d3d9_backend_test
