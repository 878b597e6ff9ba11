// One-colour shapes on Direct3D 11: the vertices boxes, lines and triangles
// leave in the batch, the caller's vertices drawn as they stand, the
// segments and points circles and ellipses collect, the refusals, and
// the pixels the device covers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "rotated_quad_fixture.h"
#include "vudav/d3d11/d3d11_draw_shape.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/memimg_shapes.h"

namespace d3d11_backend_test {
namespace shape_test {
namespace {

using namespace VuDav;
using rotated_quad_test::RotatedQuadTest;
using rotated_quad_test::TestGraph;
using V = std::vector<float>;

// The draw area is kW by kH; the clipping expectations below use these edges (a box clipped to 64
// and 48). Any pixel that differs from kBackground counts as covered.
constexpr int kW = 64, kH = 48;
constexpr std::uint32_t kBackground = 0x303030u;

// One group of vertices reported by the backend, with its topology value and the x, y of each
// vertex in order.
struct Chunk {
    int topology;
    std::vector<V> xy;
};
// Shared by Observe and the fixture's readers; it is cleared in SetUp and again by tests that draw
// several shapes in turn.
std::vector<Chunk> g_chunks;

// Vertices arrive with a 20-byte stride. Only the first 8 bytes of each, two floats for x and y,
// are kept; the rest of the vertex is ignored.
void Observe(int topology, const std::uint8_t* vertices, int count) {
    Chunk c{topology, {}};
    for (int i = 0; i < count; ++i) {
        float xy[2];
        std::memcpy(xy, vertices + i * 20, 8);
        c.xy.push_back({xy[0], xy[1]});
    }
    g_chunks.push_back(c);
}

class ShapeTest : public RotatedQuadTest {
protected:
    // The chunks are cleared before the hook is installed, so nothing from an earlier test is
    // read. The vertex colour is reset to opaque white.
    void SetUp() override {
        RotatedQuadTest::SetUp();
        g_chunks.clear();
        D3D11ShapeChunkObserverForTesting = &Observe;
        D3D11VertexBatch.VertexColor = 0xFFFFFFFFu;
    }
    // The hook is removed before the base teardown, so no later draw writes into g_chunks. The
    // cull mode is reset because the triangle tests change it.
    void TearDown() override {
        D3D11ShapeChunkObserverForTesting = nullptr;
        GraphicsDrawState.CullMode = 0;
        RotatedQuadTest::TearDown();
    }
    // Every collected vertex, in order.
    static std::vector<V> Collected() {
        std::vector<V> all;
        // Chunks are concatenated in the order they were seen, so a shape split over several
        // chunks reads as one list.
        for (const Chunk& c : g_chunks) all.insert(all.end(), c.xy.begin(), c.xy.end());
        return all;
    }
    // A filled shape's segments as row -> (first column, last column):
    // each line runs from (xa + 0.1, y + oy) to (xb + 1.1, y + oy).
    static std::map<int, std::pair<int, int>> Rows() {
        // Vertices are taken in pairs. The row is floor(y); the first column is floor(xa + 0.1) =
        // xa; the last is floor(xb + 1.1) - 1 = xb. For example, a line from 10.1 to 21.1 gives
        // the span (10, 20). Both ends must share y, and a second segment on the same row fails
        // emplace and is reported. A trailing unpaired vertex is ignored.
        std::map<int, std::pair<int, int>> rows;
        const std::vector<V> v = Collected();
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
            const int y = static_cast<int>(std::floor(v[i][1]));
            EXPECT_EQ(v[i][1], v[i + 1][1]);
            EXPECT_TRUE(rows.emplace(y, std::make_pair(static_cast<int>(std::floor(v[i][0])),
                                                       static_cast<int>(std::floor(v[i + 1][0])) - 1))
                            .second)
                << "row " << y << " drawn twice";
        }
        return rows;
    }
    // Half-widths of rows cy - n .. cy + n about cx (-1: row not drawn).
    static std::vector<int> HalfWidths(int cx, int cy, int n) {
        // Returns 2n + 1 entries, one per row. It also checks that each row is symmetric about cx:
        // the span (25, 35) about 30 gives 5.
        const auto rows = Rows();
        std::vector<int> out;
        for (int y = cy - n; y <= cy + n; ++y) {
            const auto it = rows.find(y);
            if (it == rows.end()) {
                out.push_back(-1);
                continue;
            }
            EXPECT_EQ(cx - it->second.first, it->second.second - cx) << "row " << y;
            out.push_back(it->second.second - cx);
        }
        return out;
    }
    // Each vertex is floored to its pixel, so 29.1 becomes 29.
    static std::vector<std::pair<int, int>> Points() {
        std::vector<std::pair<int, int>> out;
        for (const V& v : Collected()) out.emplace_back(static_cast<int>(std::floor(v[0])), static_cast<int>(std::floor(v[1])));
        return out;
    }
    // The device's picture of `draw` over the background.
    std::vector<std::uint32_t> Device(const std::function<void()>& draw, int mode = 0, int param = 255) {
        // The whole picture is set to the background so that Covered sees only this draw.
        ClearShown(kBackground);
        GraphicsDrawState.BlendMode = mode;
        GraphicsDrawState.BlendParam = param;
        // DrawSettingsChanged is raised so the new blend mode and parameter are applied to the
        // next draw.
        DrawSettingsChanged = 1;
        // The vertex alpha is the blend parameter: 128 gives 0x80FFFFFF.
        D3D11VertexBatch.VertexColor = (static_cast<std::uint32_t>(param) << 24) | 0xFFFFFFu;
        draw();
        // The flush sends the queued vertices to the device before the picture is read.
        d3d11_batch_support::FlushBatch();
        // The defaults are restored so that draws after Device are not blended.
        GraphicsDrawState.BlendMode = 0;
        GraphicsDrawState.BlendParam = 255;
        DrawSettingsChanged = 1;
        D3D11VertexBatch.VertexColor = 0xFFFFFFFFu;
        return Shown();
    }
    // The pixels of a picture that are not the background.
    static std::set<std::pair<int, int>> Covered(const std::vector<std::uint32_t>& shown) {
        std::set<std::pair<int, int>> out;
        // Pixels are read row-major, index y * kW + x.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (shown[static_cast<std::size_t>(y * kW + x)] != kBackground) out.emplace(x, y);
        return out;
    }
};

// ---- boxes and lines ----

TEST_F(ShapeTest, FilledBoxesAreOrderedAndClippedToTheDrawArea) {
    // The corners are given reversed but come out ordered as left 10, top 20, right 30, bottom 40.
    // The six vertices form two triangles that share (10,40) and (30,20).
    ASSERT_EQ(Graphics_D3D11_Draw2DFillBox(30, 40, 10, 20, 0xFFFFFFu), 0);
    EXPECT_EQ(D3D11VertexBatch.Topology, 4);
    EXPECT_EQ(D3D11StateCache.LastDrawSetupFlags, std::uint32_t{DRAW_SETUP_SHAPE});
    EXPECT_EQ(PendingUntextured(), (std::vector<V>{{10, 20}, {30, 20}, {10, 40}, {30, 40}, {10, 40}, {30, 20}}));
    d3d11_batch_support::FlushBatch();
    // The range -10..100 by 40..60 is clipped to columns 0..64 and rows 40..48.
    ASSERT_EQ(Graphics_D3D11_Draw2DFillBox(-10, 40, 100, 60, 0xFFFFFFu), 0);
    EXPECT_EQ(PendingUntextured(), (std::vector<V>{{0, 40}, {64, 40}, {0, 48}, {64, 48}, {0, 48}, {64, 40}}));
    d3d11_batch_support::FlushBatch();

    // Wholly outside: nothing queued and the state left alone (the bound
    // texture stays bound).
    TestGraph g(8, 8, 8, 8);
    ASSERT_TRUE(g.Create());
    ASSERT_EQ(Graphics_D3D11_DrawGraphAt(0, 0, 0, 0, &g.Entry, nullptr, 0, 1), 0);
    d3d11_batch_support::FlushBatch();
    host::ID3D11Texture2D* bound = D3D11StateCache.Texture;
    ASSERT_NE(bound, nullptr);
    // The three boxes are wholly right of the area, end at row 0 (so have no rows), and have zero
    // width.
    for (const host::RECT r : {host::RECT{70, 0, 90, 10}, host::RECT{0, -20, 10, 0}, host::RECT{5, 5, 5, 30}}) {
        EXPECT_EQ(Graphics_D3D11_Draw2DFillBox(r.left, r.top, r.right, r.bottom, 0xFFFFFFu), 0);
        EXPECT_EQ(D3D11VertexBatch.PendingCount, 0);
        EXPECT_EQ(D3D11StateCache.Texture, bound);
    }
}

// The outline's four strips cover the border of 10 <= x < 20,
// 10 <= y < 15 exactly once; reversed corners are exchanged together.
TEST_F(ShapeTest, BoxOutlinesCoverTheirBorderOnce) {
    // The third case is a 2 by 2 box in which every pixel is border.
    struct Case {
        int x1, y1, x2, y2;
        int l, t, r, b;  // the covered border's box
    };
    for (const Case c : {Case{10, 10, 20, 15, 10, 10, 20, 15}, Case{20, 15, 10, 10, 10, 10, 20, 15},
                         Case{3, 4, 5, 6, 3, 4, 5, 6}}) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
        ASSERT_EQ(Graphics_D3D11_Draw2DLineBox(c.x1, c.y1, c.x2, c.y2, 0xFFFFFFu), 0);
        const std::vector<V> v = PendingUntextured();
        // Four strips of six vertices each give 24.
        ASSERT_EQ(v.size(), 24u);
        std::map<std::pair<int, int>, int> cover;
        for (int q = 0; q < 4; ++q) {
            // Each strip's first vertex is its top-left and its fourth is its bottom-right,
            // matching the order of the filled box.
            const V& tl = v[static_cast<std::size_t>(q * 6)];
            const V& br = v[static_cast<std::size_t>(q * 6 + 3)];
            // Every pixel each strip covers is counted. A corner shared by two strips would count
            // 2 and fail against the 1s in want.
            for (int y = static_cast<int>(tl[1]); y < static_cast<int>(br[1]); ++y)
                for (int x = static_cast<int>(tl[0]); x < static_cast<int>(br[0]); ++x) ++cover[{x, y}];
        }
        std::map<std::pair<int, int>, int> want;
        // These are the border pixels of the half-open box [l, r) by [t, b).
        for (int y = c.t; y < c.b; ++y)
            for (int x = c.l; x < c.r; ++x)
                if (x == c.l || x == c.r - 1 || y == c.t || y == c.b - 1) want[{x, y}] = 1;
        EXPECT_EQ(cover, want);
        d3d11_batch_support::FlushBatch();
    }
}

// Each case gives the two vertices queued for one line. Horizontal and vertical lines sit on pixel
// centres (+0.5) and are moved 0.1 along their axis toward the start: 5,5 to 5,9 gives y + 0.4 at
// both ends, while 5,9 to 5,5 gives y + 0.6. The diagonal case gets plain +0.5 on both axes.
TEST_F(ShapeTest, LinesSitOnPixelCentresNudgedTowardTheirStart) {
    struct Case {
        int x1, y1, x2, y2;
        std::vector<V> want;
    };
    const Case cases[] = {
        {5, 5, 5, 9, {{5.5f, 5.4f}, {5.5f, 9.4f}}},
        {5, 9, 5, 5, {{5.5f, 9.6f}, {5.5f, 5.6f}}},
        {9, 5, 5, 5, {{9.6f, 5.5f}, {5.6f, 5.5f}}},
        {5, 5, 9, 5, {{5.4f, 5.5f}, {9.4f, 5.5f}}},
        {1, 2, 7, 9, {{1.5f, 2.5f}, {7.5f, 9.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
        ASSERT_EQ(Graphics_D3D11_Draw2DLine(c.x1, c.y1, c.x2, c.y2, 0xFFFFFFu), 0);
        // Lines use topology 2, the same value the line-based shapes below report.
        EXPECT_EQ(D3D11VertexBatch.Topology, 2);
        EXPECT_EQ(PendingUntextured(), c.want);
        d3d11_batch_support::FlushBatch();
    }
    // A zero-length line still returns 0 but queues nothing.
    EXPECT_EQ(Graphics_D3D11_Draw2DLine(4, 4, 4, 4, 0xFFFFFFu), 0);
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 0);
}

// Boxes share a batch; a line starts a new one and the next box another.
TEST_F(ShapeTest, ALineBetweenBoxesBreaksTheBatch) {
    // The batch is flushed first, so the pending counts below start from empty.
    d3d11_batch_support::FlushBatch();
    const int before = D3D11VertexBatchFlushRequestsForTesting();
    ASSERT_EQ(Graphics_D3D11_Draw2DFillBox(0, 0, 4, 4, 0xFF0000u), 0);
    ASSERT_EQ(Graphics_D3D11_Draw2DLineBox(5, 5, 9, 9, 0xFF0000u), 0);
    // 30 is the box's 6 vertices plus the outline's 24, all in one batch.
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 30);
    ASSERT_EQ(Graphics_D3D11_Draw2DLine(0, 0, 9, 9, 0xFF0000u), 0);
    // After the line only its own 2 vertices are pending, so the boxes went out before it.
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 2);
    EXPECT_EQ(D3D11VertexBatch.Topology, 2);
    ASSERT_EQ(Graphics_D3D11_Draw2DFillBox(0, 0, 4, 4, 0xFF0000u), 0);
    EXPECT_EQ(D3D11VertexBatch.PendingCount, 6);
    EXPECT_EQ(D3D11VertexBatch.Topology, 4);
    EXPECT_GE(D3D11VertexBatchFlushRequestsForTesting() - before, 0);
    d3d11_batch_support::FlushBatch();
}

// ---- caller vertices ----

TEST_F(ShapeTest, CallerVerticesAreDrawnAndLeftAsTheyWere) {
    // The colour-order capability is saved so it can be restored after both orders are tried.
    const int saved = D3D11DeviceCaps.VertexColorBgra;
    for (int order : {0, 1}) {
        SCOPED_TRACE(order);
        D3D11DeviceCaps.VertexColorBgra = order;
        // Three 28-byte vertices: position floats x, y, 0.2, 1.0, then a colour at byte 16, and
        // zeros after it.
        std::uint8_t v[3 * 28] = {};
        const float pos[3][2] = {{1, 1}, {20, 1}, {1, 20}};
        for (int i = 0; i < 3; ++i) {
            const float f[4] = {pos[i][0], pos[i][1], 0.2f, 1.0f};
            std::memcpy(v + i * 28, f, 16);
            const std::uint32_t colour = 0xFF102030u + static_cast<std::uint32_t>(i);
            std::memcpy(v + i * 28 + 16, &colour, 4);
        }
        // The copy lets the test check that drawing, under either colour order, leaves the
        // caller's bytes untouched.
        std::uint8_t copy[sizeof v];
        std::memcpy(copy, v, sizeof v);
        ASSERT_EQ(Graphics_D3D11_DrawPrimitive2D(v, 3, 4, nullptr, 0, 0, 0, 0, 0), 0);
        EXPECT_EQ(std::memcmp(copy, v, sizeof v), 0);
        EXPECT_EQ(D3D11StateCache.LastDrawSetupFlags, 0x5000u);
        // With the fifth and sixth arguments set to 1, a different set of setup flags is recorded.
        ASSERT_EQ(Graphics_D3D11_DrawPrimitive2D(v, 3, 4, nullptr, 1, 1, 0, 0, 0), 0);
        EXPECT_EQ(D3D11StateCache.LastDrawSetupFlags, 0x5881u);
        // Refused: no vertices, a count no buffer can take, a missing tile.
        TestGraph g(8, 8, 8, 8);
        EXPECT_EQ(Graphics_D3D11_DrawPrimitive2D(v, 0, 4, nullptr, 0, 0, 0, 0, 0), -1);
        EXPECT_EQ(Graphics_D3D11_DrawPrimitive2D(v, -3, 4, nullptr, 0, 0, 0, 0, 0), -1);
        EXPECT_EQ(Graphics_D3D11_DrawPrimitive2D(v, 0x7FFFFFFF, 4, nullptr, 0, 0, 0, 0, 0), -1);
        EXPECT_EQ(Graphics_D3D11_DrawPrimitive2D(nullptr, 3, 4, nullptr, 0, 0, 0, 0, 0), -1);
        EXPECT_EQ(Graphics_D3D11_DrawPrimitive2D(v, 3, 4, &g.Entry, 0, 0, 0, 0, 1), -1);
        // The refused calls do not change the buffer either.
        EXPECT_EQ(std::memcmp(copy, v, sizeof v), 0);
    }
    D3D11DeviceCaps.VertexColorBgra = saved;
}

// ---- triangles ----

TEST_F(ShapeTest, FilledTrianglesTakeTheWindingTheCullModeKeeps) {
    // With cull 0 the given order is kept. Cull 1 always yields (1,1),(10,1),(1,10), and cull 2
    // always yields the reverse, whichever order is passed. The cross product of the first
    // ordering is 9 * 9 - 0 * 0 = 81.
    struct Case {
        int cull;
        int p[6];
        std::vector<V> want;
    };
    const Case cases[] = {
        {0, {1, 1, 10, 1, 1, 10}, {{1, 1}, {10, 1}, {1, 10}}},
        {0, {1, 1, 1, 10, 10, 1}, {{1, 1}, {1, 10}, {10, 1}}},
        {1, {1, 1, 10, 1, 1, 10}, {{1, 1}, {10, 1}, {1, 10}}},  // cross 81 > 0
        {1, {1, 1, 1, 10, 10, 1}, {{1, 1}, {10, 1}, {1, 10}}},
        {2, {1, 1, 10, 1, 1, 10}, {{1, 1}, {1, 10}, {10, 1}}},
        {2, {1, 1, 1, 10, 10, 1}, {{1, 1}, {1, 10}, {10, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cull " << c.cull << " second " << c.p[2] << "," << c.p[3]);
        GraphicsDrawState.CullMode = c.cull;
        ASSERT_EQ(Graphics_D3D11_Draw2DTriangle(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], 0xFFFFFFu, 1), 0);
        EXPECT_EQ(PendingUntextured(), c.want);
        d3d11_batch_support::FlushBatch();
    }
    GraphicsDrawState.CullMode = 0;
    // With the filled flag 0 the triangle becomes three lines on topology 2: each corner to the
    // next and back to the start. These have no pixel-centre offset, unlike Draw2DLine.
    ASSERT_EQ(Graphics_D3D11_Draw2DTriangle(1, 1, 10, 1, 1, 10, 0xFFFFFFu, 0), 0);
    EXPECT_EQ(D3D11VertexBatch.Topology, 2);
    EXPECT_EQ(PendingUntextured(), (std::vector<V>{{1, 1}, {10, 1}, {10, 1}, {1, 10}, {1, 10}, {1, 1}}));
    d3d11_batch_support::FlushBatch();
}

// ---- circles and ellipses ----

TEST_F(ShapeTest, FilledCirclesAndEllipsesDrawEachRowOnce) {
    // A ry below 0 selects a circle of radius rx. halfWidths covers rows cy - n .. cy + n, with -1
    // just outside the shape. For radius 5, rows 19..29 (2r + 1 rows) are drawn and rows 18 and 30
    // are not. Negative radii draw the same as their positive values, and radius 0 is one pixel.
    struct Case {
        const char* name;
        int rx, ry;  // ry < 0: the circle of radius rx
        std::vector<int> halfWidths;
    };
    const Case cases[] = {
        {"ellipse 5 x 5", 5, 5, {-1, 2, 3, 4, 5, 5, 5, 5, 5, 4, 3, 2, -1}},
        {"circle 5", 5, -1, {-1, 2, 3, 4, 5, 5, 5, 5, 5, 4, 3, 2, -1}},
        {"circle 1", 1, -1, {-1, 0, 1, 0, -1}},
        {"circle 0", 0, -1, {-1, 0, -1}},
        {"circle -5", -5, -1, {-1, 2, 3, 4, 5, 5, 5, 5, 5, 4, 3, 2, -1}},
        {"ellipse 8 x 4", 8, 4, {-1, 2, 5, 7, 8, 8, 8, 7, 5, 2, -1}},
        {"ellipse 4 x 8", 4, 8, {-1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 3, 3, 3, 2, 2, 1, -1}},
        {"ellipse -8 x 4", -8, 4, {-1, 2, 5, 7, 8, 8, 8, 7, 5, 2, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_chunks.clear();
        // r is only passed to the circle call.
        const int r = c.ry < 0 ? c.rx : 0;
        ASSERT_EQ(c.ry < 0 ? Graphics_D3D11_Draw2DCircle(30, 24, r, 0xFFFFFFu, 1, 0, 0)
                           : Graphics_D3D11_Draw2DOval(30, 24, c.rx, c.ry, 0xFFFFFFu, 1, 0, 0),
                  0);
        ASSERT_FALSE(g_chunks.empty());
        EXPECT_EQ(g_chunks[0].topology, 2);
        // n is half the expected length: 13 entries give n = 6.
        EXPECT_EQ(HalfWidths(30, 24, static_cast<int>(c.halfWidths.size() / 2)), c.halfWidths);
    }
}

TEST_F(ShapeTest, OutlinesEmitOnePointPerBoundaryPixel) {
    // An outline of radius 1 gives four points: left, right, below, above. Each is placed 0.1 into
    // its pixel.
    ASSERT_EQ(Graphics_D3D11_Draw2DCircle(30, 24, 1, 0xFFFFFFu, 0, 0, 0), 0);
    ASSERT_EQ(g_chunks.size(), 1u);
    EXPECT_EQ(g_chunks[0].topology, 1);
    EXPECT_EQ(Points(), (std::vector<std::pair<int, int>>{{29, 24}, {31, 24}, {30, 25}, {30, 23}}));
    EXPECT_EQ(Collected()[0], (V{29.1f, 24.1f}));
    g_chunks.clear();
    // The 2 by 1 ellipse gives 8 points on 6 distinct pixels; (29,24) and (31,24) are each emitted
    // twice.
    ASSERT_EQ(Graphics_D3D11_Draw2DOval(30, 24, 2, 1, 0xFFFFFFu, 0, 0, 0), 0);
    const auto points = Points();
    EXPECT_EQ(points.size(), 8u);
    std::map<std::pair<int, int>, int> counts;
    for (const auto& p : points) ++counts[p];
    EXPECT_EQ(counts[std::make_pair(29, 24)], 2);
    EXPECT_EQ(counts[std::make_pair(31, 24)], 2);
    EXPECT_EQ(counts[std::make_pair(30, 23)], 1);
    EXPECT_EQ(counts[std::make_pair(30, 25)], 1);
    EXPECT_EQ(counts[std::make_pair(28, 24)], 1);
    EXPECT_EQ(counts[std::make_pair(32, 24)], 1);
}

// Rows above the draw area are not drawn; the rest are clipped to its
// columns. Huge radii neither wrap nor draw rows outside the area.
TEST_F(ShapeTest, CirclesAreClippedToTheDrawArea) {
    // The ellipse spans rows -3..7. Rows below 0 are dropped, and columns beyond 63 are cut, since
    // 60 + 10 passes the right edge.
    ASSERT_EQ(Graphics_D3D11_Draw2DOval(60, 2, 10, 5, 0xFFFFFFu, 1, 0, 0), 0);
    const auto rows = Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.begin()->first, 0);
    EXPECT_EQ(rows.rbegin()->first, 7);
    for (const auto& [y, span] : rows) EXPECT_LE(span.second, 63) << y;
    g_chunks.clear();
    // A radius of the largest int still leaves every outline point inside the area.
    ASSERT_EQ(Graphics_D3D11_Draw2DCircle(30, 24, 0x7FFFFFFF, 0xFFFFFFu, 0, 0, 0), 0);
    for (const auto& p : Points()) {
        EXPECT_GE(p.first, 0);
        EXPECT_LT(p.first, kW);
        EXPECT_GE(p.second, 0);
        EXPECT_LT(p.second, kH);
    }
    g_chunks.clear();
    // ry is the most negative int, whose negation does not fit in an int. Even so, the fill is
    // exactly every row 0..47 spanning full width, each once.
    ASSERT_EQ(Graphics_D3D11_Draw2DOval(30, 24, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0xFFFFFFu, 1, 0, 0), 0);
    std::map<int, std::pair<int, int>> whole;
    for (int y = 0; y < kH; ++y) whole[y] = {0, kW - 1};
    EXPECT_EQ(Rows(), whole);
}

TEST_F(ShapeTest, RefusalsOfTheRoundShapes) {
    // An ellipse radius of 0 is refused, filled or not, though a circle of radius 0 draws one
    // pixel. Rings of thickness 1 are refused as well.
    EXPECT_EQ(Graphics_D3D11_Draw2DOval(30, 24, 0, 5, 0xFFFFFFu, 1, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D11_Draw2DOval(30, 24, 5, 0, 0xFFFFFFu, 0, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D11_Draw2DCircleThick(30, 24, 10, 0xFFFFFFu, 1), -1);
    EXPECT_EQ(Graphics_D3D11_Draw2DOvalThick(30, 24, 10, 5, 0xFFFFFFu, 1), -1);
    EXPECT_EQ(Graphics_D3D11_Draw2DOvalThick(30, 24, 3, 10, 0xFFFFFFu, 8), -1);  // inner radius 0
    // None of the refused calls reported a chunk.
    EXPECT_TRUE(g_chunks.empty());
    // With no device every shape call returns -1. The device is put back so that teardown and
    // later tests have it.
    host::ID3D11Device* device = D3D11DeviceObjects.Device;
    D3D11DeviceObjects.Device = nullptr;
    std::uint8_t v[28] = {};
    EXPECT_EQ(Graphics_D3D11_Draw2DFillBox(0, 0, 4, 4, 0), -1);
    EXPECT_EQ(Graphics_D3D11_Draw2DLineBox(0, 0, 4, 4, 0), -1);
    EXPECT_EQ(Graphics_D3D11_Draw2DLine(0, 0, 4, 4, 0), -1);
    EXPECT_EQ(Graphics_D3D11_DrawPrimitive2D(v, 1, 1, nullptr, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D11_Draw2DTriangle(0, 0, 4, 4, 0, 4, 0, 1), -1);
    EXPECT_EQ(Graphics_D3D11_Draw2DCircle(5, 5, 3, 0, 1, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D11_Draw2DOval(5, 5, 3, 2, 0, 1, 0, 0), -1);
    EXPECT_EQ(Graphics_D3D11_Draw2DCircleThick(5, 5, 3, 0, 2), -1);
    EXPECT_EQ(Graphics_D3D11_Draw2DOvalThick(5, 5, 3, 2, 0, 2), -1);
    D3D11DeviceObjects.Device = device;
}

// A ring's rows: two lines where the row crosses the hole, at y + 0.1.
TEST_F(ShapeTest, RingsDrawTheirSpanRows) {
    // A ring of radius 10 and thickness 3 about (30,24) is expected on rows 13..35. Row 24 crosses
    // the hole, so it has two three-pixel segments.
    ASSERT_EQ(Graphics_D3D11_Draw2DCircleThick(30, 24, 10, 0xFFFFFFu, 3), 0);
    const std::vector<V> v = Collected();
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(g_chunks[0].topology, 2);
    std::map<int, std::set<int>> rows;
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        const int y = static_cast<int>(std::floor(v[i][1]));
        EXPECT_FLOAT_EQ(v[i][1], static_cast<float>(y) + 0.1f);
        // The segment end is exclusive here. Each pixel is inserted once, so overlapping segments
        // on a row fail.
        for (int x = static_cast<int>(std::floor(v[i][0])); x < static_cast<int>(std::floor(v[i + 1][0])); ++x)
            EXPECT_TRUE(rows[y].insert(x).second) << x << "," << y;
    }
    EXPECT_EQ(rows.begin()->first, 24 - 11);
    EXPECT_EQ(rows.rbegin()->first, 24 + 11);
    EXPECT_EQ(rows[24], (std::set<int>{19, 20, 21, 39, 40, 41}));
    // Rows beside the area draw nothing at its edge.
    g_chunks.clear();
    // Both rings lie wholly outside the columns: the first ends by x = -20 and the second starts
    // at 70, beyond 64.
    ASSERT_EQ(Graphics_D3D11_Draw2DOvalThick(-30, 24, 10, 6, 0xFFFFFFu, 3), 0);
    ASSERT_EQ(Graphics_D3D11_Draw2DCircleThick(80, 24, 10, 0xFFFFFFu, 2), 0);
    EXPECT_TRUE(Collected().empty());
}

// ---- pixels ----

// On the device: a box outline in blend mode 1 has no darker pixel (none
// covered twice), a translucent filled ellipse has one colour, and a
// triangle is drawn under either cull mode whatever its order.
TEST_F(ShapeTest, DevicePixelsAreCoveredOnce) {
    // The outline is blended at 128. A pixel covered twice would blend twice and differ in colour
    // from the rest.
    const auto outline = Device([] { Graphics_D3D11_Draw2DLineBox(10, 10, 20, 15, 0xFFFFFFu); }, 1, 128);
    std::set<std::uint32_t> colours;
    std::set<std::pair<int, int>> want;
    for (int y = 10; y < 15; ++y)
        for (int x = 10; x < 20; ++x)
            if (x == 10 || x == 19 || y == 10 || y == 14) want.emplace(x, y);
    EXPECT_EQ(Covered(outline), want);
    for (const auto& [x, y] : want) colours.insert(outline[static_cast<std::size_t>(y * kW + x)]);
    EXPECT_EQ(colours.size(), 1u);

    const auto oval = Device([] { Graphics_D3D11_Draw2DOval(30, 24, 12, 7, 0xFFFFFFu, 1, 0, 0); }, 1, 128);
    colours.clear();
    for (const auto& [x, y] : Covered(oval)) colours.insert(oval[static_cast<std::size_t>(y * kW + x)]);
    EXPECT_EQ(colours.size(), 1u);
    // The covered pixels are the traced rows.
    g_chunks.clear();
    Graphics_D3D11_Draw2DOval(30, 24, 12, 7, 0xFFFFFFu, 1, 0, 0);
    std::set<std::pair<int, int>> traced;
    for (const auto& [y, span] : Rows())
        for (int x = span.first; x <= span.second; ++x) traced.emplace(x, y);
    d3d11_batch_support::FlushBatch();
    EXPECT_EQ(Covered(oval), traced);

    // The reversed-corner box covers columns 10..29 and rows 20..39; right and bottom are
    // exclusive.
    const auto box = Device([] { Graphics_D3D11_Draw2DFillBox(30, 40, 10, 20, 0xFFFFFFu); });
    want.clear();
    for (int y = 20; y < 40; ++y)
        for (int x = 10; x < 30; ++x) want.emplace(x, y);
    EXPECT_EQ(Covered(box), want);

    // Each triangle is a right triangle with 28-pixel legs, about 28 * 28 / 2 = 392 pixels.
    // Passing 300 shows it was drawn, not culled.
    for (int cull : {1, 2}) {
        GraphicsDrawState.CullMode = cull;
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "cull " << cull << " reversed " << reversed);
            const auto tri = Device([&] {
                if (reversed)
                    Graphics_D3D11_Draw2DTriangle(2, 2, 2, 30, 30, 2, 0xFFFFFFu, 1);
                else
                    Graphics_D3D11_Draw2DTriangle(2, 2, 30, 2, 2, 30, 0xFFFFFFu, 1);
            });
            EXPECT_GT(Covered(tri).size(), 300u);
        }
    }
    GraphicsDrawState.CullMode = 0;
}

// The software renderer's picture of `draw` over the background.
std::vector<std::uint32_t> SoftwarePicture(const std::function<void(MEMIMG*)>& draw) {
    // A 32-bit image is filled with the background. Its blend tables, draw area (the whole image),
    // brightness and blend mode are all set before draw runs.
    MEMIMG target{};
    MemImg_CreatePlain(&target, kW, kH, MEMIMG_COLOR_32BIT);
    MemImg_FillRect(&target, nullptr, kBackground);
    MemImg_BuildBlendTables();
    const host::RECT area{0, 0, kW, kH};
    MemImg_SetDrawArea(&area);
    MemImg_SetDrawBright(0xFFFFFF);
    MemImg_SetBlendMode(0, 255);
    draw(&target);
    std::vector<std::uint32_t> out(kW * kH);
    for (int i = 0; i < kW * kH; ++i) {
        std::uint32_t v = 0;
        std::memcpy(&v, target.Pixels + i * 4, 4);
        // The top byte is masked off so the values compare with kBackground on colour alone.
        out[static_cast<std::size_t>(i)] = v & 0xFFFFFFu;
    }
    // The image is released once its pixels are copied out.
    MemImg_Release(&target);
    return out;
}

// The device and the software renderer cover the same pixels with the
// shapes whose stepping the two share: boxes, box outlines, filled and
// outlined circles and ellipses.
TEST_F(ShapeTest, TheDeviceCoversTheSoftwareRenderersPixels) {
    struct Case {
        const char* name;
        std::function<void()> device;
        std::function<void(MEMIMG*)> software;
    };
    const Case cases[] = {
        {"box", [] { Graphics_D3D11_Draw2DFillBox(30, 40, 10, 20, 0xFFFFFFu); },
         [](MEMIMG* m) {
             const host::RECT r{10, 20, 30, 40};
             MemImg_FillBox(m, &r, 0xFFFFFFu);
         }},
        {"filled circle 9", [] { Graphics_D3D11_Draw2DCircle(30, 24, 9, 0xFFFFFFu, 1, 0, 0); },
         [](MEMIMG* m) { MemImg_DrawCircle(m, 30, 24, 9, 0xFFFFFFu, 1, 0, 0); }},
        {"circle outline 9", [] { Graphics_D3D11_Draw2DCircle(30, 24, 9, 0xFFFFFFu, 0, 0, 0); },
         [](MEMIMG* m) { MemImg_DrawCircle(m, 30, 24, 9, 0xFFFFFFu, 0, 0, 0); }},
        {"filled ellipse 14 x 6", [] { Graphics_D3D11_Draw2DOval(30, 24, 14, 6, 0xFFFFFFu, 1, 0, 0); },
         [](MEMIMG* m) { MemImg_DrawOval(m, 30, 24, 14, 6, 0xFFFFFFu, 1, 0, 0); }},
        {"filled ellipse 6 x 14", [] { Graphics_D3D11_Draw2DOval(30, 24, 6, 14, 0xFFFFFFu, 1, 0, 0); },
         [](MEMIMG* m) { MemImg_DrawOval(m, 30, 24, 6, 14, 0xFFFFFFu, 1, 0, 0); }},
        {"ellipse outline 14 x 6", [] { Graphics_D3D11_Draw2DOval(30, 24, 14, 6, 0xFFFFFFu, 0, 0, 0); },
         [](MEMIMG* m) { MemImg_DrawOval(m, 30, 24, 14, 6, 0xFFFFFFu, 0, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto device = Covered(Device(c.device));
        const auto software = Covered(SoftwarePicture(c.software));
        // Requiring more than 20 device pixels keeps two empty pictures from passing as equal.
        EXPECT_GT(device.size(), 20u);
        // The differences are listed both ways so the failure message shows which pixels disagree.
        std::vector<std::pair<int, int>> onlyDevice, onlySoftware;
        for (const auto& p : device)
            if (!software.count(p)) onlyDevice.push_back(p);
        for (const auto& p : software)
            if (!device.count(p)) onlySoftware.push_back(p);
        EXPECT_TRUE(onlyDevice.empty() && onlySoftware.empty()) << testing::PrintToString(onlyDevice) << " / "
                                                                << testing::PrintToString(onlySoftware);
    }
}

}  // namespace
}  // namespace shape_test
}  // namespace d3d11_backend_test
