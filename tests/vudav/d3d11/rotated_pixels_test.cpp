// Rotated and four-point graph draws on the drawing service against the
// software renderer's draws of the same pixels: turns by quarters at scale
// 1 under the nearest filter exactly; other angles, scales and four points
// by the nearest-texel rule (at most 2% of the drawn pixels differ, each
// differing pixel equal to the software value of a pixel next to it); the
// bilinear filter within 3 per channel on a smooth picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "rotated_quad_fixture.h"
#include "vudav/soft/memimg.h"

namespace d3d11_backend_test {
namespace rotated_quad_test {
namespace {

using namespace VuDav;

constexpr int kW = 64, kH = 48;
constexpr std::uint32_t kBackground = 0x303030u;
constexpr double kPi = 3.141592653589793;

using Texel = std::function<std::uint32_t(int, int)>;

// A picture whose every texel differs from its neighbours.
std::uint32_t Mottled(int x, int y) {
    const std::uint32_t h = static_cast<std::uint32_t>(x * 73 + y * 151) * 2654435761u;
    return 0xFF000000u | ((h >> 8) & 0xFFFFFFu);
}

// A smooth picture: each channel moves by at most 2 a texel.
std::uint32_t Smooth(int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>(40 + 2 * x) << 16 | static_cast<std::uint32_t>(60 + 2 * y) << 8 |
           static_cast<std::uint32_t>(100 + x + y);
}

// The software renderer's picture: the graph's pixels drawn by `draw` into
// a 64 x 48 target of the background colour.
std::vector<std::uint32_t> Software(int w, int h, const Texel& texel,
                                    const std::function<void(MEMIMG*, const MEMIMG*)>& draw) {
    MEMIMG source{}, target{};
    EXPECT_EQ(MemImg_Create(&source, w, h, -1, 0, MEMIMG_COLOR_32BIT, 0, 0, 0, nullptr), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const host::RECT one{x, y, x + 1, y + 1};
            MemImg_FillRect(&source, &one, texel(x, y) & 0xFFFFFFu);
        }
    MemImg_CreatePlain(&target, kW, kH, MEMIMG_COLOR_32BIT);
    MemImg_FillRect(&target, nullptr, kBackground);
    MemImg_BuildBlendTables();
    const host::RECT area{0, 0, kW, kH};
    MemImg_SetDrawArea(&area);
    MemImg_SetDrawBright(0xFFFFFF);
    MemImg_SetBlendMode(0, 255);
    draw(&target, &source);
    std::vector<std::uint32_t> out(kW * kH);
    for (int i = 0; i < kW * kH; ++i) {
        std::uint32_t v = 0;
        std::memcpy(&v, target.Pixels + i * 4, 4);
        out[static_cast<std::size_t>(i)] = v & 0xFFFFFFu;
    }
    MemImg_Release(&source);
    MemImg_Release(&target);
    return out;
}

struct Comparison {
    int drawn = 0;      // pixels either picture changed
    int differing = 0;  // of those, pixels that differ
    int unexplained = 0;  // differing pixels no software neighbour explains
    int worstChannel = 0;
};

Comparison Compare(const std::vector<std::uint32_t>& device, const std::vector<std::uint32_t>& soft) {
    Comparison c;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::uint32_t d = device[static_cast<std::size_t>(y * kW + x)];
            const std::uint32_t s = soft[static_cast<std::size_t>(y * kW + x)];
            if (d == kBackground && s == kBackground) continue;
            ++c.drawn;
            for (int shift : {16, 8, 0})
                c.worstChannel = std::max(c.worstChannel, std::abs(static_cast<int>(d >> shift & 0xFF) -
                                                                   static_cast<int>(s >> shift & 0xFF)));
            if (d == s) continue;
            ++c.differing;
            bool explained = false;
            for (int dy = -1; dy <= 1 && !explained; ++dy)
                for (int dx = -1; dx <= 1 && !explained; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= kW || ny >= kH) continue;
                    explained = soft[static_cast<std::size_t>(ny * kW + nx)] == d;
                }
            if (!explained) ++c.unexplained;
        }
    return c;
}

class RotatedPixels : public RotatedQuadTest {
protected:
    // The device's picture of `draw` over the background, opaque, mode 0.
    std::vector<std::uint32_t> Device(const std::function<void()>& draw) {
        ClearShown(kBackground);
        GraphicsDrawState.BlendMode = 0;
        GraphicsDrawState.BlendParam = 255;
        DrawSettingsChanged = 1;
        D3D11VertexBatch.VertexColor = 0xFFFFFFFFu;
        draw();
        d3d11_batch_support::FlushBatch();
        return Shown();
    }
};

// Quarter turns at whole positions and scale 1 under the nearest filter
// show the software renderer's picture exactly, moved by a whole pixel
// where the two pivots differ. The device turns the graph about the pixel
// corner (x, y) (an odd-by-odd graph about (x - 0.5, y - 0.5), one odd side
// about its pivot moved half a pixel); the software blit samples each
// pixel at its corner, rotating about the pixel centre (x + 0.5, y + 0.5)
// with the graph's centre at (w div 2, h div 2). So the software picture
// lies at (x, y) + (0.5, 0.5) - R((0.5, 0.5) + (w div 2, h div 2) - pivot),
// R the turn, against the device's draw position.
TEST_F(RotatedPixels, QuarterTurnsShowTheSoftwarePictureMovedByThePivotsOffset) {
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{16, 10}, Size{15, 9}, Size{15, 10}, Size{16, 9}}) {
        TestGraph g(size.w, size.h, 16, 16);
        ASSERT_TRUE(g.Create());
        ASSERT_TRUE(g.Upload(Mottled));
        const bool oddW = size.w % 2 != 0, oddH = size.h % 2 != 0;
        // The device's draw position and pivot, less (x, y).
        const double px = oddW && oddH ? -0.5 : 0.0, py = px;
        const double cx = size.w / 2.0 - (oddW && !oddH ? 0.5 : 0.0), cy = size.h / 2.0 - (oddH && !oddW ? 0.5 : 0.0);
        for (int quarter = 0; quarter < 4; ++quarter) {
            SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << ", quarter " << quarter);
            const double angle = quarter * kPi / 2;
            const int c = static_cast<int>(std::lround(std::cos(angle))), s = static_cast<int>(std::lround(std::sin(angle)));
            const double dx = 0.5 + size.w / 2 - cx, dy = 0.5 + size.h / 2 - cy;
            const int shiftX = static_cast<int>(std::lround(0.5 - (dx * c - dy * s) - px));
            const int shiftY = static_cast<int>(std::lround(0.5 - (dx * s + dy * c) - py));
            const auto device = Device([&] {
                ASSERT_EQ(Graphics_D3D11_DrawGraphRotated(30, 22, 30, 22, 1.0, angle, &g.Entry, nullptr, 0, 0, 0, 0),
                          0);
            });
            const auto soft = Software(size.w, size.h, Mottled, [&](MEMIMG* t, const MEMIMG* m) {
                MemImg_DrawImageRotated(t, m, 30, 22, static_cast<float>(angle), 1.0f, 1.0f, 0, 0, 0, nullptr);
            });
            int deviceDrawn = 0, softDrawn = 0, same = 0;
            for (int y = 1; y < kH - 1; ++y)
                for (int x = 1; x < kW - 1; ++x) {
                    const std::uint32_t d = device[static_cast<std::size_t>(y * kW + x)];
                    deviceDrawn += d != kBackground;
                    softDrawn += soft[static_cast<std::size_t>(y * kW + x)] != kBackground;
                    same += d != kBackground && d == soft[static_cast<std::size_t>((y + shiftY) * kW + x + shiftX)];
                }
            EXPECT_EQ(deviceDrawn, size.w * size.h);
            EXPECT_EQ(softDrawn, size.w * size.h);
            EXPECT_EQ(same, size.w * size.h) << "moved by " << shiftX << ", " << shiftY;
        }
    }
}

// Releasing a graph whose texture the draw cache holds makes the cache
// forget it: a graph made later at the freed address (the allocator reuses
// it readily) is bound again rather than taken for the one already bound,
// and its draws show its own pixels.
TEST_F(RotatedPixels, AReleasedGraphLeavesNoTextureBehindInTheDrawCache) {
    {
        TestGraph old(16, 10, 16, 16);
        ASSERT_TRUE(old.Create());
        ASSERT_TRUE(old.Upload(Mottled));
        Device([&] { Graphics_D3D11_DrawGraphRotated(30, 22, 30, 22, 1.0, kPi / 2, &old.Entry, nullptr, 0, 0, 0, 0); });
        ASSERT_NE(D3D11StateCache.Texture, nullptr);
    }
    EXPECT_EQ(D3D11StateCache.Texture, nullptr);
    EXPECT_EQ(D3D11StateCache.TextureView, nullptr);
    TestGraph next(15, 10, 16, 16);
    ASSERT_TRUE(next.Create());
    ASSERT_TRUE(next.Upload(Mottled));
    const auto device = Device(
        [&] { Graphics_D3D11_DrawGraphRotated(30, 22, 30, 22, 1.0, kPi / 2, &next.Entry, nullptr, 0, 0, 0, 0); });
    EXPECT_EQ(D3D11StateCache.TextureView, D3D11_TileTexture(next.Entry.DrawTiles[0].Tile)->ShaderResourceView);
    EXPECT_EQ(std::count_if(device.begin(), device.end(), [](std::uint32_t v) { return v != kBackground; }), 15 * 10);
}

// Releasing a graph whose draws still wait in the vertex batch draws them
// first: they land with the graph's own texels, as when drawn before it goes.
TEST_F(RotatedPixels, AGraphReleasedWhileItsDrawsWaitInTheBatchIsDrawnFirst) {
    std::vector<std::uint32_t> drawn;
    const auto released = Device([&] {
        TestGraph waiting(16, 10, 16, 16);
        ASSERT_TRUE(waiting.Create());
        ASSERT_TRUE(waiting.Upload(Mottled));
        drawn = Device([&] {
            Graphics_D3D11_DrawGraphRotated(30, 22, 30, 22, 1.0, kPi / 2, &waiting.Entry, nullptr, 0, 0, 0, 0);
        });
        ClearShown(kBackground);
        Graphics_D3D11_DrawGraphRotated(30, 22, 30, 22, 1.0, kPi / 2, &waiting.Entry, nullptr, 0, 0, 0, 0);
        ASSERT_GT(D3D11VertexBatch.PendingCount, 0);
    });
    EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(), [](std::uint32_t v) { return v != kBackground; }), 16 * 10);
    EXPECT_TRUE(released == drawn);
}

// From a position between pixels the device places the graph from the
// truncated position plus one half, where the software renderer's corner
// sampling puts it: other angles and scales of an even-sized graph keep
// the nearest-texel rule; so does a rectangle of whole points twice the
// graph's size.
TEST_F(RotatedPixels, OtherTurnsScalesAndFourPointsKeepTheNearestTexelRule) {
    TestGraph g(20, 14, 32, 16);
    ASSERT_TRUE(g.Create());
    ASSERT_TRUE(g.Upload(Mottled));
    GRAPH_ENTRY* e = &g.Entry;
    struct Case {
        std::function<void()> device;
        std::function<void(MEMIMG*, const MEMIMG*)> soft;
    };
    const auto rotated = [e](double scale, double angle, float fraction) {
        return Case{[=] {
                        Graphics_D3D11_DrawGraphRotated(31, 23, 31 + fraction, 23 + fraction, scale, angle, e, nullptr,
                                                        0, 0, 0, 0);
                    },
                    [=](MEMIMG* t, const MEMIMG* s) {
                        MemImg_DrawImageRotated(t, s, 31, 23, static_cast<float>(angle), static_cast<float>(scale),
                                                static_cast<float>(scale), 0, 0, 0, nullptr);
                    }};
    };
    const auto quad = [e](std::array<int, 8> p, float in) {
        return Case{[=] {
                        const auto f = [in](int v) { return static_cast<float>(v) + in; };
                        Graphics_D3D11_DrawGraphQuadF(f(p[0]), f(p[1]), f(p[2]), f(p[3]), f(p[4]), f(p[5]), f(p[6]),
                                                      f(p[7]), e, nullptr, 0, 0);
                    },
                    [=](MEMIMG* t, const MEMIMG* s) {
                        const std::int32_t points[8] = {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
                        MemImg_DrawImageTransformed(t, s, points, 0, nullptr);
                    }};
    };
    const std::vector<std::pair<const char*, Case>> cases = {
        {"angle 0.3", rotated(1.0, 0.3, 0.25f)},
        {"angle 1", rotated(1.0, 1.0, 0.25f)},
        {"angle -2.5", rotated(1.0, -2.5, 0.25f)},
        {"scale 1.5 angle 0.5", rotated(1.5, 0.5, 0.25f)},
        {"scale 1.25 angle 2", rotated(1.25, 2.0, 0.25f)},
        {"scale 2 unturned, whole position", rotated(2.0, 0.0, 0.0f)},
        {"rectangle twice the size", quad({10, 8, 50, 8, 10, 36, 50, 36}, 0.0f)},
    };
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        const auto device = Device(c.device);
        const auto soft = Software(20, 14, Mottled, c.soft);
        const Comparison r = Compare(device, soft);
        EXPECT_GT(r.drawn, 100);
        EXPECT_LE(r.differing * 50, r.drawn) << r.differing << " of " << r.drawn;
        EXPECT_EQ(r.unexplained, 0) << r.differing << " of " << r.drawn;
    }
    // A sheared or turned parallelogram: the software renderer's triangle
    // pair steps its texels from the truncated points by its own rule, so
    // about one pixel in eight along the texel boundaries shows the texel
    // next to the software one; none shows a texel the software picture
    // has not got there or beside it.
    const Case parallelogram = quad({10, 8, 34, 12, 6, 24, 30, 28}, 0.5f);
    const Comparison r = Compare(Device(parallelogram.device), Software(20, 14, Mottled, parallelogram.soft));
    EXPECT_GT(r.drawn, 300);
    EXPECT_LE(r.differing * 5, r.drawn) << r.differing << " of " << r.drawn;
    EXPECT_EQ(r.unexplained, 0) << r.differing << " of " << r.drawn;
}

// A trapezoid is drawn as a 7 x 7 grid approximating the bilinear
// deformation the software renderer's two triangles do not make; the grid
// keeps the texels in order: the four corners show the picture's corner
// texels and each row's texels run left to right.
TEST_F(RotatedPixels, ATrapezoidShowsItsCornersAndRunsInOrder) {
    TestGraph g(16, 16, 16, 16);
    ASSERT_TRUE(g.Create());
    ASSERT_TRUE(g.Upload([](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 16) << 16 |
                                                   static_cast<std::uint32_t>(y * 16) << 8; }));
    const auto device = Device([&] { Graphics_D3D11_DrawGraphQuadF(20, 4, 44, 4, 4, 44, 60, 44, &g.Entry, nullptr, 0, 0); });
    const auto at = [&](int x, int y) { return device[static_cast<std::size_t>(y * kW + x)]; };
    EXPECT_EQ(at(20, 4), 0x000000u);
    EXPECT_EQ(at(43, 4) >> 16, 15u * 16);
    EXPECT_EQ(at(5, 43) & 0xFF00u, 15u * 16 << 8);
    EXPECT_EQ(at(58, 43), (15u * 16) << 16 | (15u * 16) << 8);
    for (int y = 6; y < 42; y += 5) {
        std::uint32_t last = 0;
        for (int x = 0; x < kW; ++x) {
            const std::uint32_t v = at(x, y);
            if (v == kBackground) continue;
            EXPECT_GE(v >> 16, last) << x << ", " << y;
            last = v >> 16;
        }
    }
}

// The bilinear filter on a smooth picture stays within 3 per channel of
// the software renderer's draw.
TEST_F(RotatedPixels, TheBilinearFilterStaysWithinThreeOnASmoothPicture) {
    TestGraph g(24, 16, 32, 16);
    ASSERT_TRUE(g.Create());
    ASSERT_TRUE(g.Upload(Smooth));
    GraphicsDrawState.TextureFilter = 1;
    for (const double angle : {0.0, 0.4, kPi / 2}) {
        SCOPED_TRACE(angle);
        const auto device = Device([&] {
            Graphics_D3D11_DrawGraphRotated(31, 23, 31, 23, 1.0, angle, &g.Entry, nullptr, 0, 0, 0, 0);
        });
        const auto soft = Software(24, 16, Smooth, [&](MEMIMG* t, const MEMIMG* s) {
            MemImg_DrawImageRotated(t, s, 31, 23, static_cast<float>(angle), 1.0f, 1.0f, 0, 0, 0, nullptr);
        });
        // Only the pixels both pictures cover: the edges of a smoothed
        // picture blend with the background.
        int worst = 0, compared = 0;
        for (int i = 0; i < kW * kH; ++i) {
            const std::uint32_t d = device[static_cast<std::size_t>(i)], s = soft[static_cast<std::size_t>(i)];
            if (d == kBackground || s == kBackground) continue;
            const int x = i % kW, y = i / kW;
            bool inner = true;
            for (int n : {i - 1, i + 1, i - kW, i + kW})
                inner = inner && n >= 0 && n < kW * kH && soft[static_cast<std::size_t>(n)] != kBackground &&
                        device[static_cast<std::size_t>(n)] != kBackground;
            if (!inner || x == 0 || y == 0) continue;
            ++compared;
            for (int shift : {16, 8, 0})
                worst = std::max(worst, std::abs(static_cast<int>(d >> shift & 0xFF) - static_cast<int>(s >> shift & 0xFF)));
        }
        EXPECT_GT(compared, 200);
        EXPECT_LE(worst, 3);
    }
    GraphicsDrawState.TextureFilter = 0;
}

}  // namespace
}  // namespace rotated_quad_test
}  // namespace d3d11_backend_test
