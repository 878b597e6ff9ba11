// The conventions every draw keeps, with clip control and with it hidden:
// top row first, pixel centres at +0.5, the top-left fill rule, diamond-exit
// lines, one-pixel points, depth 0..1 and clockwise front faces.
#include <map>
#include <set>
#include <utility>

#include "gl_fixture.h"

namespace gl_test {
namespace {

using gl::Status;
using Pixels = std::set<std::pair<int, int>>;

// Each test runs twice through the bool parameter: false leaves clip control as the context offers
// it, true hides it through the host hook, and both runs must meet the same expectations.
class GlConventions : public GlTest, public ::testing::WithParamInterface<bool> {
protected:
    // Replaces GlTest::SetUp: hooks are reset first, because a reset after setting the hidden flag
    // would clear it, and the flag is set before MakeContext so the context is created with clip
    // control already hidden.
    void SetUp() override {
        host::ResetGlHooksForTesting();
        host::SetGlClipControlHiddenForTesting(GetParam());
        MakeContext();
        // MakeContext's ASSERT only returns from MakeContext, so this check keeps SetUp from
        // reading gl::Info() when no context was made.
        if (!HasFatalFailure() && GetParam()) {
            // With the hook on, the context must report no clip control, or the Hidden run would
            // only repeat the Offered one.
            ASSERT_FALSE(gl::Info()->clipControl);
        }
    }

    // The pixels a draw of one colour with additive blending touched, and how
    // often each (the red channel counts 16 per cover).
    std::map<std::pair<int, int>, int> Covered(int size, const std::vector<Vertex>& vertices, gl::Topology topology) {
        // MakeTarget leaves the new RGBA8 target bound, so the clear and the draw below go to it.
        Target t = MakeTarget(size, size);
        const float clear[4] = {0, 0, 0, 0};
        EXPECT_EQ(gl::Clear(clear, nullptr, nullptr), Status::Ok);
        gl::BlendState add;
        add.enable = true;
        // Factors of One make each cover add its colour to what is there, so overlapping covers
        // sum instead of replacing each other.
        add.src = add.dst = add.srcAlpha = add.dstAlpha = gl::BlendFactor::One;
        EXPECT_EQ(gl::SetBlend(add), Status::Ok);
        gl::RasterState raster;
        // No culling, so the coverage checks hold whichever way the vertices wind.
        raster.cull = gl::CullMode::None;
        EXPECT_EQ(gl::SetRaster(raster), Status::Ok);
        // 16/255 stores as a red byte of 16 per cover; two covers give 32, read back as a count of
        // 2, and more than 15 covers would saturate at 255.
        const float step[4] = {16.0f / 255.0f, 0, 0, 1};
        EXPECT_EQ(DrawVertices(t, vertices, topology, SolidShader(), 0, step), Status::Ok) << LogText();
        // Restores default blending so later draws in the same test do not add up.
        EXPECT_EQ(gl::SetBlend(gl::BlendState{}), Status::Ok);
        std::map<std::pair<int, int>, int> out;
        const auto pixels = ReadRGBA8(t);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (const int r = pixels[y * size + x] & 0xFF) out[{x, y}] = r / 16;
        return out;
    }
    // Drops the counts and keeps only which pixels were touched.
    static Pixels Keys(const std::map<std::pair<int, int>, int>& m) {
        Pixels p;
        for (const auto& [k, v] : m) p.insert(k);
        return p;
    }
};

// Corners on integer pixels with a 32 x 32 quad over a 32 x 32 texture: pixel centre px + 0.5 maps
// to texel px - 5 exactly under the fixture's nearest sampler.
TEST_P(GlConventions, AnUnscaledTexturedQuadAtIntegerCornersCopiesItsTexels) {
    gl::TextureDesc d;
    d.width = d.height = 32;
    gl::Handle texture = 0;
    ASSERT_EQ(gl::CreateTexture(d, &texture), Status::Ok);
    std::vector<std::uint32_t> texels(32 * 32);
    std::uint32_t x = 12345;
    // A linear congruential sequence seeded with 12345 gives every texel a distinct, repeatable
    // value, so a shifted or flipped copy would not match.
    for (auto& t : texels) t = x = x * 1664525u + 1013904223u;
    // Pitch 128 is 32 texels of 4 bytes.
    ASSERT_EQ(gl::UploadTexture(texture, 0, 0, 0, 0, 32, 32, texels.data(), 128), Status::Ok);
    // The target is larger than the quad so the pixels around it must stay at the cleared zero.
    Target t = MakeTarget(48, 40, gl::Format::BGRA8);
    const float clear[4] = {0, 0, 0, 0};
    ASSERT_EQ(gl::Clear(clear, nullptr, nullptr), Status::Ok);
    ASSERT_EQ(DrawVertices(t, Quad(5, 3, 37, 35), gl::Topology::Triangles, SampleShader(), texture), Status::Ok);
    const auto back = ReadRGBA8(t);
    for (int py = 0; py < 40; ++py)
        for (int px = 0; px < 48; ++px) {
            const bool inside = px >= 5 && px < 37 && py >= 3 && py < 35;
            // Outside the quad the clear must survive; inside, pixel (px, py) holds texel (px - 5,
            // py - 3).
            const std::uint32_t want = inside ? texels[(py - 3) * 32 + (px - 5)] : 0u;
            ASSERT_EQ(back[py * 48 + px], want) << px << "," << py;
        }
}

TEST_P(GlConventions, TwoTrianglesSharingAnEdgeThroughPixelCentresCoverEachPixelOnce) {
    // Corners on pixel centres: the top-left rule takes the left and top
    // edges, leaves the right and bottom ones, and the diagonal once.
    const std::vector<Vertex> v = {{1.5f, 2.5f, 0, 0}, {9.5f, 2.5f, 0, 0}, {1.5f, 10.5f, 0, 0},
                                   {9.5f, 2.5f, 0, 0}, {9.5f, 10.5f, 0, 0}, {1.5f, 10.5f, 0, 0}};
    const auto covered = Covered(12, v, gl::Topology::Triangles);
    Pixels want;
    // Centres at 1.5 through 8.5 lie inside or on the left and top edges; column 9 and row 10 lie
    // on the right and bottom edges at 9.5 and 10.5, which the rule leaves out, giving 8 x 8
    // pixels.
    for (int y = 2; y < 10; ++y)
        for (int x = 1; x < 9; ++x) want.insert({x, y});
    EXPECT_EQ(Keys(covered), want);
    // A count of 1 on every pixel shows the shared diagonal was not drawn by both triangles.
    for (const auto& [p, n] : covered) EXPECT_EQ(n, 1) << p.first << "," << p.second;
}

// Each line takes the pixel of its first endpoint and leaves the pixel of its last, whichever way
// it runs: from x 2.5 to 7.5 it covers columns 2 to 6, from 7.5 to 2.5 columns 7 down to 3.
TEST_P(GlConventions, LinesCoverTheDiamondExitPixels) {
    struct Case {
        const char* name;
        Vertex from, to;
        Pixels want;
    };
    const Case cases[] = {
        {"left to right", {2.5f, 3.5f, 0, 0}, {7.5f, 3.5f, 0, 0}, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {"right to left", {7.5f, 3.5f, 0, 0}, {2.5f, 3.5f, 0, 0}, {{7, 3}, {6, 3}, {5, 3}, {4, 3}, {3, 3}}},
        {"top to bottom", {4.5f, 1.5f, 0, 0}, {4.5f, 6.5f, 0, 0}, {{4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}}},
        {"bottom to top", {4.5f, 6.5f, 0, 0}, {4.5f, 1.5f, 0, 0}, {{4, 6}, {4, 5}, {4, 4}, {4, 3}, {4, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Keys(Covered(10, {c.from, c.to}, gl::Topology::Lines)), c.want);
    }
}

TEST_P(GlConventions, APointCoversOnePixel) {
    // A point at the centre of pixel (5, 2) must touch only that pixel.
    EXPECT_EQ(Keys(Covered(8, {{5.5f, 2.5f, 0, 0}}, gl::Topology::Points)), (Pixels{{5, 2}}));
}

TEST_P(GlConventions, DepthRunsFromZeroToOne) {
    // A 4 x 4 colour target with a D32F depth texture, bound by MakeTarget.
    Target t = MakeTarget(4, 4, gl::Format::RGBA8, gl::Format::D32F);
    const float black[4] = {0, 0, 0, 1};
    const float far = 1.0f;
    // Depth starts at 1, the far end.
    ASSERT_EQ(gl::Clear(black, &far, nullptr), Status::Ok);
    gl::DepthState depth;
    depth.test = depth.write = true;
    // LessEqual lets the first quad at exactly 1.0 pass against the cleared 1.0; 0.75 then fails
    // against 0.5, while -0.01 would pass the compare and is kept out only by the 0..1 range.
    depth.compare = gl::Compare::LessEqual;
    ASSERT_EQ(gl::SetDepth(depth), Status::Ok);
    struct Step {
        float z;
        bool drawn;
    };
    // Each quad at its depth: drawn when in 0..1 and nearer than what is there.
    const Step steps[] = {{1.0f, true}, {0.5f, true}, {0.75f, false}, {0.25f, true}, {0.0f, true},
                          {-0.01f, false}, {1.01f, false}};
    const auto solid = SolidShader();
    // The depth the buffer should hold after each step: the z of the last quad that was drawn.
    float last = 1.0f;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.z);
        // Each step draws its own colour; the clear reset keeps depth.
        const float color[4] = {s.z < 0 ? 0.1f : s.z > 1 ? 0.9f : s.z, 0.5f, 0, 1};
        const float sentinel[4] = {0, 0, 1, 1};
        // Clears only colour to blue; depth is passed as null, so the depth test compares against
        // what earlier steps stored.
        ASSERT_EQ(gl::Clear(sentinel, nullptr, nullptr), Status::Ok);
        ASSERT_EQ(DrawVertices(t, Quad(0, 0, 4, 4), gl::Topology::Triangles, solid, 0, color, s.z), Status::Ok);
        const auto pixels = ReadRGBA8(t);
        // pixels[5] is pixel (1, 1); mask 0xFF0000 is the blue byte, full only when the sentinel
        // survived, that is when the quad was not drawn.
        EXPECT_EQ((pixels[5] & 0xFF0000u) == 0xFF0000u, !s.drawn) << std::hex << pixels[5];
        if (s.drawn) last = s.z;
        float stored[16];
        // Pitch 16 is one row of four 4-byte floats.
        ASSERT_EQ(gl::ReadTexture(t.depth, 0, 0, stored, 16), Status::Ok);
        EXPECT_FLOAT_EQ(stored[5], last);
    }
    // Restores the default depth state for whatever runs after.
    ASSERT_EQ(gl::SetDepth(gl::DepthState{}), Status::Ok);
}

TEST_P(GlConventions, TheFrontFaceIsClockwiseOnScreen) {
    // Clockwise on screen (y down): top-left, top-right, bottom-left.
    const std::vector<Vertex> clockwise = {{0, 0, 0, 0}, {8, 0, 0, 0}, {0, 8, 0, 0}};
    // The same triangle with its last two vertices swapped, counter-clockwise on screen.
    const std::vector<Vertex> counter = {{0, 0, 0, 0}, {0, 8, 0, 0}, {8, 0, 0, 0}};
    struct Case {
        gl::CullMode cull;
        bool clockwiseDrawn, counterDrawn;
    };
    // Back culling keeps only the clockwise triangle, Front only the counter-clockwise one, None
    // both.
    const Case cases[] = {{gl::CullMode::Back, true, false}, {gl::CullMode::Front, false, true},
                          {gl::CullMode::None, true, true}};
    const auto solid = SolidShader();
    const float white[4] = {1, 1, 1, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.cull));
        for (int which = 0; which < 2; ++which) {
            // A fresh cleared target per draw so one draw cannot leave colour for the next check.
            Target t = MakeTarget(8, 8);
            const float clear[4] = {0, 0, 0, 0};
            ASSERT_EQ(gl::Clear(clear, nullptr, nullptr), Status::Ok);
            gl::RasterState raster;
            raster.cull = c.cull;
            ASSERT_EQ(gl::SetRaster(raster), Status::Ok);
            ASSERT_EQ(DrawVertices(t, which == 0 ? clockwise : counter, gl::Topology::Triangles, solid, 0, white),
                      Status::Ok);
            // Pixel (1, 1), centre (1.5, 1.5), lies inside both triangles, so it is non-zero
            // exactly when the triangle survived culling.
            EXPECT_EQ(ReadRGBA8(t)[1 * 8 + 1] != 0, which == 0 ? c.clockwiseDrawn : c.counterDrawn) << which;
        }
    }
}

// The parameter is named in the test names: Offered for false, Hidden for true.
INSTANTIATE_TEST_SUITE_P(ClipControl, GlConventions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Hidden" : "Offered"; });

}  // namespace
}  // namespace gl_test
