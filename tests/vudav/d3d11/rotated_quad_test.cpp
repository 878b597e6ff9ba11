// Rotated graphs, tiles on four points, quad lists and one-colour
// quadrangles: the vertices they leave in the batch, the calls they make
// on the facade, and what bad input leaves untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "rotated_quad_fixture.h"

namespace d3d11_backend_test {
namespace rotated_quad_test {

using namespace VuDav;
using V = std::vector<float>;

constexpr double kQuarter = 1.5707963267948966;

// ---- rotated graphs ----

// Under the nearest filter at whole positions and scale 1 every corner of
// an unturned graph lands on whole coordinates: an odd-by-odd graph is
// placed from the position less one half, an even one from the position.
TEST_F(RotatedQuadTest, NearestPlacementPutsCornersOnWholePixels) {
    struct Case {
        int w, h;
        float xf, yf;
        V topLeft, bottomRight;
    };
    const Case cases[] = {
        {33, 17, 100, 50, {83, 41}, {116, 58}},
        {32, 16, 100, 50, {84, 42}, {116, 58}},
        // A fraction on either axis: both become the truncated value plus one half.
        {32, 16, 100.3f, 50, {84.5f, 42.5f}, {116.5f, 58.5f}},
        {32, 16, -3.7f, 50, {-18.5f, 42.5f}, {13.5f, 58.5f}},
        // One odd side: the pivot of that side moves half a pixel instead.
        {33, 16, 100, 50, {84, 42}, {117, 58}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.xf << ", " << c.yf);
        TestGraph g(c.w, c.h, 64, 32);
        ASSERT_TRUE(g.Create());
        const int x = static_cast<int>(c.xf), y = static_cast<int>(c.yf);
        ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(x, y, c.xf, c.yf, 1.0, 0.0, &g.Entry, nullptr, 0, 0, 0, 0), 0);
        const std::vector<V> v = PendingXY();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0], c.topLeft);
        EXPECT_EQ(v[3], c.bottomRight);
        d3d11_batch_support::FlushBatch();
    }
}

// The bilinear filter and the fast form use the float position as it is,
// about the exact centre.
TEST_F(RotatedQuadTest, TheBilinearFilterAndTheFastFormTakeTheExactCentre) {
    TestGraph g(32, 16, 32, 16);
    ASSERT_TRUE(g.Create());
    GraphicsDrawState.TextureFilter = 1;
    ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(100, 50, 100.3f, 50.7f, 1.0, 0.0, &g.Entry, nullptr, 0, 0, 0, 0), 0);
    std::vector<V> v = PendingXY();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0], (V{100.3f - 16, 50.7f - 8}));
    EXPECT_NEAR(v[3][0], 100.3f + 16, 1e-4);
    EXPECT_NEAR(v[3][1], 50.7f + 8, 1e-4);
    d3d11_batch_support::FlushBatch();
    GraphicsDrawState.TextureFilter = 0;
    ASSERT_EQ(Graphics_D3D11_DrawGraphRotatedFast(100, 50, 100.3f, 50.0f, 1.0f, 0.0f, &g.Entry, nullptr, 0, 0, 0, 0), 0);
    v = PendingXY();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0], (V{100.3f - 16, 42}));
    d3d11_batch_support::FlushBatch();
}

// Mirrored on both axes the exact placement gives the quad of a half turn.
TEST_F(RotatedQuadTest, BothTurnFlagsGiveTheHalfTurnsQuad) {
    TestGraph g(30, 20, 32, 32);
    ASSERT_TRUE(g.Create());
    GraphicsDrawState.TextureFilter = 1;
    ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(40, 30, 40.25f, 30.5f, 1.5, 0.3, &g.Entry, nullptr, 0, 1, 1, 0), 0);
    const std::vector<V> mirrored = PendingXY();
    d3d11_batch_support::FlushBatch();
    ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(40, 30, 40.25f, 30.5f, 1.5, 0.3 + 3.141592653589793, &g.Entry, nullptr,
                                              0, 0, 0, 0),
              0);
    const std::vector<V> turned = PendingXY();
    d3d11_batch_support::FlushBatch();
    ASSERT_EQ(mirrored.size(), 6u);
    ASSERT_EQ(turned.size(), 6u);
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 2; ++k) EXPECT_NEAR(mirrored[i][k], turned[i][k], 1e-4) << "vertex " << i;
}

// A quarter turn from a fractional position: the odd graph's corners fall
// on whole coordinates (top-left at (27, -6)) and move by -0.5; the even
// graph's fall on halves and stay.
TEST_F(RotatedQuadTest, AQuarterTurnSnapsOnlyCornersOnWholeCoordinates) {
    struct Case {
        int side;
        V topLeft;
    };
    for (const Case& c : {Case{33, {26.5f, -6.5f}}, Case{32, {26.5f, -5.5f}}}) {
        SCOPED_TRACE(c.side);
        TestGraph g(c.side, c.side, 64, 64);
        ASSERT_TRUE(g.Create());
        ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(10, 10, 10.3f, 10.3f, 1.0, kQuarter, &g.Entry, nullptr, 0, 0, 0, 0),
                  0);
        const std::vector<V> v = PendingXY();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_NEAR(v[0][0], c.topLeft[0], 1e-4);
        EXPECT_NEAR(v[0][1], c.topLeft[1], 1e-4);
        d3d11_batch_support::FlushBatch();
    }
}

// A negative scale mirrors on both axes; scale 0 and numbers that are no
// finite numbers draw nothing and touch nothing (-1 for scale 0, 0 for the
// others).
TEST_F(RotatedQuadTest, ScaleZeroNegativeScalesAndNonFiniteInput) {
    TestGraph g(32, 16, 32, 16);
    ASSERT_TRUE(g.Create());
    ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(100, 50, 100, 50, -1.0, 0.0, &g.Entry, nullptr, 0, 0, 0, 0), 0);
    std::vector<V> v = PendingXY();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0], (V{116, 58})) << "the top-left corner lands bottom right";
    EXPECT_EQ(v[3], (V{84, 42}));
    d3d11_batch_support::FlushBatch();
    Graphics_D3D11_StateCache_SetTexture(nullptr, nullptr);
    Calls();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        double scale, angle;
        float xf, yf;
        int result;
    };
    const Case cases[] = {
        {"scale 0", 0.0, 0.5, 10, 10, -1},  {"NaN angle", 1.0, nan, 10, 10, 0},
        {"infinite angle", 1.0, inf, 10, 10, 0}, {"NaN x", 1.0, 0.5, nan, 10, 0},
        {"infinite y", 1.0, 0.5, 10, -inf, 0},   {"NaN scale", nan, 0.5, 10, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t lastFlags = D3D11StateCache.LastDrawSetupFlags;
        EXPECT_EQ(Graphics_D3D11_DrawGraphRotated(10, 10, c.xf, c.yf, c.scale, c.angle, &g.Entry, nullptr, 0, 0, 0, 0),
                  c.result);
        EXPECT_EQ(Graphics_D3D11_DrawGraphRotatedFast(10, 10, c.xf, c.yf, static_cast<float>(c.scale),
                                                      static_cast<float>(c.angle), &g.Entry, nullptr, 0, 0, 0, 0),
                  c.result);
        EXPECT_EQ(D3D11VertexBatch.PendingCount, 0);
        EXPECT_EQ(D3D11StateCache.Texture, nullptr);
        EXPECT_EQ(D3D11StateCache.LastDrawSetupFlags, lastFlags);
        EXPECT_TRUE(Calls().empty());
    }
}

// A blend graph of another tile count lends every tile its first tile: the
// last tile's quad takes blend tile 0's texture, its blend coordinates from
// the corner's place in the graph (x 16 to 24 over an 8-texel tile).
TEST_F(RotatedQuadTest, ABlendGraphOfAnotherTileCountServesFromItsFirstTile) {
    StripGraph g(3);
    TestGraph blend(8, 8, 8, 8);
    ASSERT_TRUE(g.Create());
    ASSERT_TRUE(blend.Create());
    ASSERT_EQ(Graphics_D3D11_SetBlendGraph(&blend.Entry, 0, 0, 0), 0);
    ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(20, 20, 20, 20, 1.0, 0.0, &g.Entry, &blend.Entry, 0, 0, 0, 0), 0);
    EXPECT_EQ(D3D11StateCache.BatchTextureClass, 2);
    EXPECT_EQ(D3D11StateCache.BlendTexture, D3D11_TileTexture(&blend.Tile)->Texture);
    EXPECT_EQ(D3D11StateCache.Texture, D3D11_TileTexture(&g.Tiles[2])->Texture);
    EXPECT_EQ(PendingBlendU(), (V{2, 3, 2, 3, 2, 3}));
    d3d11_batch_support::FlushBatch();
    ASSERT_EQ(Graphics_D3D11_SetBlendGraph(nullptr, 0, 0, 0), 0);
}

// The blend texture still bound while the front end has no blend graph to
// give (its handle no longer names one): the quads are drawn with the
// graph's texture alone, and nothing of the missing graph is read.
TEST_F(RotatedQuadTest, ABoundBlendTextureWithoutItsGraphIsDroppedForTheDraw) {
    TestGraph g(8, 8, 8, 8), blend(8, 8, 8, 8);
    ASSERT_TRUE(g.Create());
    ASSERT_TRUE(blend.Create());
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        ASSERT_EQ(Graphics_D3D11_SetBlendGraph(&blend.Entry, 0, 0, 0), 0);
        if (form == 0) {
            ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(20, 20, 20, 20, 1.0, 0.5, &g.Entry, nullptr, 0, 0, 0, 0), 0);
        } else if (form == 1) {
            ASSERT_EQ(Graphics_D3D11_DrawGraphRotatedFast(0, 0, 20, 20, 1.0f, 0.5f, &g.Entry, nullptr, 0, 0, 0, 0), 0);
        } else {
            const float q[16] = {0, 0, 0, 0, 8, 0, 1, 0, 0, 8, 0, 1, 8, 8, 1, 1};
            const GRAPH_QUAD_LIST list{1, q, 1, 0};
            ASSERT_EQ(Graphics_D3D11_DrawGraphQuadList(&list, &g.Entry, nullptr), 0);
        }
        EXPECT_EQ(D3D11StateCache.BlendTexture, nullptr);
        EXPECT_EQ(D3D11StateCache.BatchTextureClass, 1);
        EXPECT_EQ(D3D11VertexBatch.PendingCount, 6);
        d3d11_batch_support::FlushBatch();
    }
}

// Three tiles: three quads, the texture switched between them (each switch
// draws what the batch holds), the last quad waiting.
TEST_F(RotatedQuadTest, EveryTileIsOneQuadWithItsOwnTexture) {
    StripGraph g(3);
    ASSERT_TRUE(g.Create());
    Calls();
    ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(30, 20, 30, 20, 2.0, 0.25, &g.Entry, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(D3D11StateCache.Texture, D3D11_TileTexture(&g.Tiles[2])->Texture);
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 6);
    d3d11_batch_support::FlushBatch();
    EXPECT_EQ(CountStarting(Calls(), "Draw "), 3);
}

// ---- tiles on four points ----

// An axis-aligned rectangle (any parallelogram within a pixel) is two
// triangles with the texture coordinates pulled in by 1/16 texel; a
// mirrored one lists P1-P3-P2 and P4-P2-P3.
TEST_F(RotatedQuadTest, AParallelogramIsTwoTrianglesPulledInBySixteenthTexels) {
    TestGraph g(16, 8, 32, 16);
    ASSERT_TRUE(g.Create());
    const float uL = 0.0625f / 32, uR = 0.5f - 0.0625f / 32, vT = 0.0625f / 16, vB = 0.5f - 0.0625f / 16;
    struct Case {
        const char* name;
        float p[8];
        std::vector<V> want;
    };
    const Case cases[] = {
        {"rectangle", {10, 10, 26, 10, 10, 18, 26, 18},
         {{10, 10, uL, vT}, {26, 10, uR, vT}, {10, 18, uL, vB}, {26, 18, uR, vB}, {10, 18, uL, vB}, {26, 10, uR, vT}}},
        {"sheared within a pixel", {10, 10, 26, 10, 12, 18, 28.5f, 18},
         {{10, 10, uL, vT}, {26, 10, uR, vT}, {12, 18, uL, vB}, {28.5f, 18, uR, vB}, {12, 18, uL, vB}, {26, 10, uR, vT}}},
        {"mirrored", {26, 10, 10, 10, 26, 18, 10, 18},
         {{26, 10, uL, vT}, {26, 18, uL, vB}, {10, 10, uR, vT}, {10, 18, uR, vB}, {10, 10, uR, vT}, {26, 18, uL, vB}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Graphics_D3D11_DrawGraphQuadF(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], c.p[6], c.p[7], &g.Entry,
                                                nullptr, 0, 0),
                  0);
        EXPECT_EQ(Pending(), c.want);
        d3d11_batch_support::FlushBatch();
    }
}

// A trapezoid is an 8 x 8 grid drawn at once: 7 strips of 16 indices, 6
// joins and 6 repeated ends, 124 indices in one indexed draw of 64
// vertices, after the batch was drawn.
TEST_F(RotatedQuadTest, ATrapezoidIsAGridOf124IndicesInOneDraw) {
    TestGraph g(16, 16, 16, 16);
    ASSERT_TRUE(g.Create());
    ASSERT_TRUE(d3d11_batch_support::WriteBatchQuad(0, 0, 4, 4));
    Calls();
    Graphics_D3D11_DrawTileQuadF(10, 10, 30, 10, 4, 40, 36, 40, &g.Entry.DrawTiles[0], 0);
    const std::vector<std::string> calls = Calls();
    EXPECT_TRUE(InOrder(calls, {"Draw 6 0", "IASetPrimitiveTopology 5", "DrawIndexed 124 0 0"})) << Joined(calls);
    EXPECT_EQ(CountStarting(calls, "DrawIndexed"), 1);
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 0);
    // The grid runs from P1 to P4 by sevenths, the texture from 0 to 1.
    const std::uint8_t* grid = D3D11_DeformedTileGridForTesting();
    const auto vertex = [grid](int i) {
        float p[2], uv[2];
        std::memcpy(p, grid + i * 28, sizeof p);
        std::memcpy(uv, grid + i * 28 + 20, sizeof uv);
        return V{p[0], p[1], uv[0], uv[1]};
    };
    EXPECT_EQ(vertex(0), (V{10, 10, 0, 0}));
    const V last = vertex(63);
    EXPECT_NEAR(last[0], 36, 1e-4);
    EXPECT_NEAR(last[1], 40, 1e-4);
    EXPECT_NEAR(last[2], 1, 1e-6);
    EXPECT_NEAR(last[3], 1, 1e-6);
    // A batch drawn after the grid takes the triangle list again.
    ASSERT_TRUE(d3d11_batch_support::WriteBatchQuad(0, 0, 4, 4));
    d3d11_batch_support::FlushBatch();
    EXPECT_TRUE(InOrder(Calls(), {"IASetPrimitiveTopology 4", "Draw 6 0"}));
}

// Insets only on tile edges inside the texture: a tile whose texture runs
// from 0 to 1 has none; the right tile of a split graph (u from 0.5) moves
// its left edge in by a thousandth of a pixel's texels, the left tile its
// right edge.
TEST_F(RotatedQuadTest, InsetsOnlyOnInnerTileEdges) {
    TestGraph whole(16, 16, 16, 16);
    ASSERT_TRUE(whole.Create());
    GRAPH_DRAW_TILE left = whole.Entry.DrawTiles[0], right = left;
    const float leftCorners[4][4] = {{0, 0, 0, 0}, {8, 0, 0.5f, 0}, {0, 16, 0, 1}, {8, 16, 0.5f, 1}};
    const float rightCorners[4][4] = {{8, 0, 0.5f, 0}, {16, 0, 1, 0}, {8, 16, 0.5f, 1}, {16, 16, 1, 1}};
    std::memcpy(left.Corners, leftCorners, sizeof leftCorners);
    std::memcpy(right.Corners, rightCorners, sizeof rightCorners);
    const float du = 0.5f / 8 * 0.001f;
    struct Case {
        const char* name;
        GRAPH_DRAW_TILE* tile;
        float u0, u1;
    };
    const Case cases[] = {
        {"whole texture", &whole.Entry.DrawTiles[0], 0, 1},
        {"left tile", &left, 0, 0.5f - du},
        {"right tile", &right, 0.5f + du, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graphics_D3D11_DrawTileQuadF(0, 0, 20, 2, 0, 30, 40, 30, c.tile, 0);
        const std::uint8_t* grid = D3D11_DeformedTileGridForTesting();
        float first[2], last[2];
        std::memcpy(first, grid + 20, sizeof first);
        std::memcpy(last, grid + 63 * 28 + 20, sizeof last);
        EXPECT_FLOAT_EQ(first[0], c.u0);
        EXPECT_FLOAT_EQ(last[0], c.u1);
        EXPECT_FLOAT_EQ(first[1], 0);
        EXPECT_FLOAT_EQ(last[1], 1);
    }
}

// The strip lists: fewer than two columns or rows, or more columns than a
// list of 1,000 indices holds, are refused before anything is drawn; a grid
// too tall for one list is drawn in as many lists as it needs.
TEST_F(RotatedQuadTest, GridStripsRefuseBadGridsAndSplitLongOnes) {
    std::vector<std::uint8_t> vertices(500 * 4 * 28, 0);
    ASSERT_TRUE(d3d11_batch_support::WriteBatchQuad(0, 0, 4, 4));
    Calls();
    Flushes() = 0;
    struct Case {
        int columns, rows, result, draws;
    };
    const Case cases[] = {{1, 8, -1, 0}, {8, 1, -1, 0}, {500, 2, -1, 0}, {499, 2, 0, 1}, {300, 3, 0, 2}, {4, 4, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        const int pendingBefore = D3D11VertexBatch.PendingCount;
        EXPECT_EQ(Graphics_D3D11_DrawGridStrips(vertices.data(), c.columns, c.rows), c.result);
        const std::vector<std::string> calls = Calls();
        EXPECT_EQ(CountStarting(calls, "DrawIndexed"), c.draws) << Joined(calls);
        if (c.result < 0) { EXPECT_EQ(D3D11VertexBatch.PendingCount, pendingBefore) << "nothing flushed"; }
    }
    // 300 columns by 3 rows: one list of 601 (600 and a repeated end), then 600.
    Graphics_D3D11_DrawGridStrips(vertices.data(), 300, 3);
    EXPECT_TRUE(InOrder(Calls(), {"DrawIndexed 601 0 0", "DrawIndexed 600 0 0"}));
}

// Degenerate and far-away quadrangles and points that are no numbers: no
// crash, nothing drawn for the latter.
TEST_F(RotatedQuadTest, DegenerateAndFarQuadranglesAreSurvived) {
    TestGraph g(16, 16, 16, 16);
    ASSERT_TRUE(g.Create());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float p[8];
        int pending;
    };
    const Case cases[] = {
        {"all four equal", {5, 5, 5, 5, 5, 5, 5, 5}, 6},
        {"three on a line", {0, 0, 10, 0, 20, 0, 5, 9}, 0},
        {"far outside", {-1e30f, -1e30f, 1e30f, -1e30f, -1e30f, 1e30f, 3e30f, 1e30f}, 0},
        {"a point no number", {0, 0, 10, 0, 0, nan, 10, 10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graphics_D3D11_DrawTileQuadF(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], c.p[6], c.p[7],
                                     &g.Entry.DrawTiles[0], 0);
        EXPECT_EQ(D3D11VertexBatch.PendingCount, c.pending);
        EXPECT_EQ(Graphics_D3D11_Draw2DQuadF(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], c.p[6], c.p[7], 0xFFFFFF,
                                             1),
                  0);
        d3d11_batch_support::FlushBatch();
    }
}

// ---- quad lists ----

// Each quad of the list is six vertices with its own corners; a blend
// graph of the graph's own size gives every vertex blend coordinates
// (0, 0); a graph of more than one tile is refused with nothing touched;
// an empty list touches nothing.
TEST_F(RotatedQuadTest, QuadListsWriteEachQuadAndRefuseSplitGraphs) {
    TestGraph g(16, 16, 16, 16), blend(16, 16, 16, 16);
    ASSERT_TRUE(g.Create());
    ASSERT_TRUE(blend.Create());
    const float q[32] = {0, 0, 0, 0, 8, 0, 0.5f, 0, 0, 8, 0, 0.5f, 8, 8, 0.5f, 0.5f,
                         20, 4, 0.5f, 0.5f, 28, 4, 1, 0.5f, 20, 12, 0.5f, 1, 28, 12, 1, 1};
    const GRAPH_QUAD_LIST list{2, q, 1, 1};
    ASSERT_EQ(Graphics_D3D11_DrawGraphQuadList(&list, &g.Entry, nullptr), 0);
    EXPECT_EQ(Pending(), (std::vector<V>{{0, 0, 0, 0},
                                         {8, 0, 0.5f, 0},
                                         {0, 8, 0, 0.5f},
                                         {8, 8, 0.5f, 0.5f},
                                         {0, 8, 0, 0.5f},
                                         {8, 0, 0.5f, 0},
                                         {20, 4, 0.5f, 0.5f},
                                         {28, 4, 1, 0.5f},
                                         {20, 12, 0.5f, 1},
                                         {28, 12, 1, 1},
                                         {20, 12, 0.5f, 1},
                                         {28, 4, 1, 0.5f}}));
    EXPECT_EQ(D3D11StateCache.LastDrawSetupFlags & (DRAW_SETUP_TRANSPARENT | DRAW_SETUP_GRAPH),
              DRAW_SETUP_TRANSPARENT | DRAW_SETUP_GRAPH);
    d3d11_batch_support::FlushBatch();

    ASSERT_EQ(Graphics_D3D11_SetBlendGraph(&blend.Entry, 0, 0, 0), 0);
    ASSERT_EQ(Graphics_D3D11_DrawGraphQuadList(&list, &g.Entry, &blend.Entry), 0);
    ASSERT_EQ(D3D11StateCache.BatchTextureClass, 2);
    ASSERT_EQ(D3D11VertexBatch.PendingCount, 12);
    for (int i = 0; i < 12; ++i) {
        float b[2], uv[2];
        std::memcpy(b, D3D11VertexBatch.MappedStart + i * 40 + 24, sizeof b);
        std::memcpy(uv, D3D11VertexBatch.MappedStart + i * 40 + 32, sizeof uv);
        EXPECT_EQ(b[0], 0.0f) << i;
        EXPECT_EQ(b[1], 0.0f) << i;
        EXPECT_EQ(uv[0], q[(i < 6 ? 0 : 16) + 4 * (i % 6 < 4 ? i % 6 : i % 6 == 4 ? 2 : 1) + 2]) << i;
    }
    d3d11_batch_support::FlushBatch();
    ASSERT_EQ(Graphics_D3D11_SetBlendGraph(nullptr, 0, 0, 0), 0);

    StripGraph split(2);
    ASSERT_TRUE(split.Create());
    Graphics_D3D11_StateCache_SetTexture(nullptr, nullptr);
    Calls();
    const std::uint32_t lastFlags = D3D11StateCache.LastDrawSetupFlags;
    EXPECT_EQ(Graphics_D3D11_DrawGraphQuadList(&list, &split.Entry, nullptr), -1);
    const GRAPH_QUAD_LIST empty{0, q, 1, 0};
    EXPECT_EQ(Graphics_D3D11_DrawGraphQuadList(&empty, &g.Entry, nullptr), 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(D3D11StateCache.Texture, nullptr);
    EXPECT_EQ(D3D11StateCache.LastDrawSetupFlags, lastFlags);
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 0);
}

// ---- one-colour quadrangles ----

// Filled: the triangles P1-P2-P4 and P3-P4-P2 of untextured vertices after
// the main texture was unbound and the shape preparation ran; outlined:
// eight vertices as four line-list pairs.
TEST_F(RotatedQuadTest, FlatQuadranglesFilledAndOutlined) {
    TestGraph g(8, 8, 8, 8);
    ASSERT_TRUE(g.Create());
    ASSERT_EQ(Graphics_D3D11_DrawGraphAt(0, 0, 0, 0, &g.Entry, nullptr, 0, 1), 0);
    ASSERT_NE(D3D11StateCache.Texture, nullptr);
    D3D11VertexBatch.VertexColor = 0xFF808080u;
    ASSERT_EQ(Graphics_D3D11_Draw2DQuadF(1, 2, 11, 3, 12, 13, 2, 14, 0xFF8000u, 1), 0);
    EXPECT_EQ(D3D11StateCache.Texture, nullptr);
    EXPECT_EQ(D3D11StateCache.LastDrawSetupFlags, std::uint32_t{DRAW_SETUP_SHAPE});
    EXPECT_EQ(D3D11StateCache.BatchTextureClass, 0);
    EXPECT_EQ(D3D11VertexBatch.Topology, 4);
    EXPECT_EQ(PendingUntextured(), (std::vector<V>{{1, 2}, {11, 3}, {2, 14}, {12, 13}, {2, 14}, {11, 3}}));
    std::uint32_t colour = 0;
    std::memcpy(&colour, D3D11VertexBatch.MappedStart + 16, 4);
    EXPECT_EQ(colour, D3D11_ShapeColor(0xFF8000u));
    d3d11_batch_support::FlushBatch();
    ASSERT_EQ(Graphics_D3D11_Draw2DQuadF(1, 2, 11, 3, 12, 13, 2, 14, 0xFFFFFFu, 0), 0);
    EXPECT_EQ(D3D11VertexBatch.Topology, 2);
    EXPECT_EQ(PendingUntextured(), (std::vector<V>{{1, 2}, {11, 3}, {11, 3}, {12, 13}, {12, 13}, {2, 14}, {2, 14}, {1, 2}}));
    d3d11_batch_support::FlushBatch();
    D3D11VertexBatch.VertexColor = 0xFFFFFFFFu;
}

// The shape colour: each channel of the caller's colour times the batch
// colour's (the draw brightness) over 255, rounded down, with the batch's
// alpha; packed 0xAABBGGRR red and blue trade places.
TEST_F(RotatedQuadTest, TheShapeColourScalesByTheBrightnessAndKeepsTheAlpha) {
    struct Case {
        std::uint32_t batch, colour;
        int bgra;
        std::uint32_t want;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 0x123456u, 1, 0xFF123456u},
        {0x80FFFFFFu, 0x123456u, 1, 0x80123456u},
        {0xFF808080u, 0xFF8001u, 1, 0xFF804000u},  // 128 x 255 / 255, 128 x 128 / 255 = 64.25, 128 x 1 / 255 = 0.5
        {0x40FF8040u, 0xFFFFFFu, 1, 0x40FF8040u},
        {0xFF204080u, 0x0000FFu, 0, 0xFF000000u | (0x20u * 0xFF / 255) << 16},
        {0xFF204080u, 0xFF0000u, 0, 0xFF000000u | (0x80u * 0xFF / 255)},
    };
    const int saved = D3D11DeviceCaps.VertexColorBgra;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.batch << " " << c.colour << " " << c.bgra);
        D3D11VertexBatch.VertexColor = c.batch;
        D3D11DeviceCaps.VertexColorBgra = c.bgra;
        EXPECT_EQ(D3D11_ShapeColor(c.colour), c.want);
    }
    D3D11DeviceCaps.VertexColorBgra = saved;
    D3D11VertexBatch.VertexColor = 0xFFFFFFFFu;
}

// Without a device every body refuses (the grid draws nothing, 0).
TEST_F(RotatedQuadTest, WithoutADeviceTheBodiesRefuse) {
    TestGraph g(8, 8, 8, 8);
    host::ID3D11Device* device = D3D11DeviceObjects.Device;
    D3D11DeviceObjects.Device = nullptr;
    const float q[16] = {};
    const GRAPH_QUAD_LIST list{1, q, 1, 0};
    std::uint8_t grid[4 * 28] = {};
    EXPECT_EQ(Graphics_D3D11_DrawGraphRotated(0, 0, 0, 0, 1.0, 0.0, &g.Entry, nullptr, 0, 0, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D11_DrawGraphRotatedFast(0, 0, 0, 0, 1.0f, 0.0f, &g.Entry, nullptr, 0, 0, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D11_DrawGraphQuadList(&list, &g.Entry, nullptr), -1);
    EXPECT_EQ(Graphics_D3D11_Draw2DQuadF(0, 0, 1, 0, 1, 1, 0, 1, 0, 1), -1);
    EXPECT_EQ(Graphics_D3D11_DrawGridStrips(grid, 2, 2), 0);
    D3D11DeviceObjects.Device = device;
}

}  // namespace rotated_quad_test
}  // namespace d3d11_backend_test
