// The graph filters on Direct3D 11: every filter with a software body gives
// the software body's bytes (the same calls run with the device's shaders
// switched off are the oracle, as on Direct3D 9 with the same table), in
// place, into another graph, through a clipped rectangle and into the back
// screen; the scaling filters against their kernels; the pass chain's work
// textures and copies; what the bodies leave in the filter buffer; the
// float colour scale on a float graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_support/graph_filter_cases.h"
#include "text_line_fixture.h"
#include "vudav/base/handle.h"
#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_filter.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_ssao_reference.h"
#include "vudav/device_common/filter/graph_filter_shader_table.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using test_support::GraphFilterCase;

std::vector<std::uint8_t> Pixels(int graph) { return test_support::GraphFilterPixels(graph); }
std::string FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int w) {
    return test_support::GraphFilterFirstDifference(a, b, w);
}

const float* FilterFloats() { return static_cast<const float*>(ConstantBufferFilterPS->SysMemImage); }

class D3d11Filter : public TextLineTest {
protected:
    void SetUp() override {
        TextLineTest::SetUp();
        SetGraphicsApiChoice(3);
        SetGraphicsStartScreen(64, 48, 32);
        ASSERT_EQ(InitializeGraphics(), 0);
        g_textStarted = 1;
        ASSERT_EQ(GetGraphicsApiType(), GRAPHICS_API_TYPE_D3D11);
        // The device reports its programs: the filters run on it.
        ASSERT_EQ(GraphicsSystemState.GraphicsShadersAvailable, 1);
    }
    void TearDown() override {
        GraphicsSystemState.GraphicsShadersAvailable = 1;
        g_textStarted = 0;
        TerminateGraphics();
        SetGraphicsApiChoice(0);
        TextLineTest::TearDown();
    }

    enum Road { InPlace, IntoGraph, ClippedRect };

    // The filter on fresh graphs of the seed, on the device (shaders 1) or
    // in software (0); the destination's bytes.
    std::vector<std::uint8_t> Run(const GraphFilterCase& c, int w, int h, Road road, int shaders, int* result) {
        const int src = MakeDrawable(w, h, 7u + static_cast<std::uint32_t>(w), c.Palette);
        const int dest = road == InPlace ? src : MakeDrawable(w + 5, h + 3, 99u);
        const int map = MakeDrawable(100, 1, 3u);
        auto values = c.Values;
        for (GRAPHFILTER_ARG& v : values)
            if (v.ArgKind == GRAPHFILTER_ARG::Int && v.IntValue == test_support::kGraphFilterMapGraph) v.IntValue = map;
        EXPECT_GT(src, 0);
        EXPECT_GT(dest, 0);
        GraphicsSystemState.GraphicsShadersAvailable = shaders;
        D3D11FilterPassTrace.Passes = 0;
        before_ = Pixels(dest);
        const GRAPHFILTER_ARGS args{values.data(), static_cast<int>(values.size())};
        switch (road) {
            case InPlace: *result = ApplyGraphFilterArgs(src, c.Type, &args); break;
            case IntoGraph: *result = ApplyGraphFilterToDestArgs(src, dest, c.Type, &args); break;
            case ClippedRect:
                // Starts left of and above the source, ends past the
                // destination's right edge.
                *result = ApplyGraphFilterRectToDestArgs(src, dest, -3, -2, w - 4, h - 5, w - 20, 4, c.Type, &args);
                break;
        }
        passes_ = D3D11FilterPassTrace.Passes;
        GraphicsSystemState.GraphicsShadersAvailable = 1;
        std::vector<std::uint8_t> out = Pixels(dest);
        DeleteGraphHandle(src);
        DeleteGraphHandle(map);
        if (dest != src) DeleteGraphHandle(dest);
        return out;
    }
    static int MakeDrawable(int w, int h, std::uint32_t seed, bool palette = false) {
        const int g = CreateDrawableGraph(w, h, 1);
        std::vector<std::uint32_t> px = test_support::GraphFilterPicture(w, h, seed, palette);
        BASEIMAGE b{};
        InitARGB8ColorFormat(&b.ColorFormat);
        b.Width = w;
        b.Height = h;
        b.Pitch = w * 4;
        b.Pixels = px.data();
        EXPECT_EQ(TransferDIBOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &b, nullptr, 0, 0, g), 0);
        return g;
    }

    int passes_ = 0;
    std::vector<std::uint8_t> before_;
};

TEST_F(D3d11Filter, EveryFilterWithASoftwareBodyGivesItsBytes) {
    const struct {
        int w, h;
    } sizes[] = {{37, 23}, {64, 64}};
    for (const GraphFilterCase& c : test_support::GraphFilterCases()) {
        for (const auto& s : sizes) {
            for (Road road : {InPlace, IntoGraph, ClippedRect}) {
                SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(s.w) + "x" + std::to_string(s.h) + " road " +
                             std::to_string(road));
                int deviceResult = -9, softResult = -9;
                const auto device = Run(c, s.w, s.h, road, 1, &deviceResult);
                // The device drew the passes and changed the picture (but
                // where a bright clip without a fill keeps every pixel).
                EXPECT_GT(passes_, 0);
                const bool keeps = (c.Type == 3 || c.Type == 21) && c.Values[2].IntValue == 0 && road == InPlace;
                if (!keeps) { EXPECT_NE(device, before_); }
                const auto soft = Run(c, s.w, s.h, road, 0, &softResult);
                EXPECT_EQ(deviceResult, softResult);
                ASSERT_FALSE(device.empty());
                const int w = road == InPlace ? s.w : s.w + 5;
                EXPECT_EQ(FirstDifference(device, soft, w), "");
            }
        }
    }
}

// The YUV conversion from a luma graph and a UV graph of each layout, into
// another graph and, with alpha from the right halves, from the left half.
TEST_F(D3d11Filter, TheYuvConversionGivesTheSoftwareBytes) {
    const struct {
        int uvW, uvH;
    } layouts[] = {{36, 22}, {18, 11}, {18, 22}, {36, 11}, {9, 22}};
    for (const auto& l : layouts) {
        for (int type : {14, 16}) {
            SCOPED_TRACE(std::to_string(l.uvW) + "x" + std::to_string(l.uvH) + " type " + std::to_string(type));
            std::vector<std::uint8_t> results[2];
            int codes[2] = {-9, -9};
            for (int shaders : {1, 0}) {
                const int luma = MakeDrawable(36, 22, 11u);
                const int uv = MakeDrawable(l.uvW, l.uvH, 12u);
                const int dest = MakeDrawable(30, 25, 13u);
                GraphicsSystemState.GraphicsShadersAvailable = shaders;
                D3D11FilterPassTrace.Passes = 0;
                codes[shaders] = type == 14 ? ApplyGraphFilterRectToDest(luma, dest, 3, 1, 36, 22, 2, 4, type, uv)
                                            : ApplyGraphFilterRectToDest(luma, dest, 0, 0, 18, 22, 5, 1, type, uv);
                if (shaders == 1) { EXPECT_GT(D3D11FilterPassTrace.Passes, 0); }
                GraphicsSystemState.GraphicsShadersAvailable = 1;
                results[shaders] = Pixels(dest);
                for (int g : {luma, uv, dest}) DeleteGraphHandle(g);
            }
            EXPECT_EQ(codes[0], codes[1]);
            EXPECT_EQ(FirstDifference(results[1], results[0], 30), "");
        }
    }
}

// Every graph blend type but the channel mix, plain and premultiplied: the
// software blend's bytes (the soft light, whose curve is a power, within
// one step), each pass sampling linearly.
TEST_F(D3d11Filter, EveryBlendTypeGivesTheSoftwareBlendBytes) {
    for (int type = 0; type <= 33; ++type) {
        if (type == 1 || type == 18) continue;
        SCOPED_TRACE(type);
        std::vector<std::uint8_t> results[2];
        int codes[2] = {-9, -9};
        for (int shaders : {1, 0}) {
            const int src = MakeDrawable(37, 23, 21u);
            const int blend = MakeDrawable(37, 23, 22u);
            const int dest = MakeDrawable(40, 30, 23u);
            GraphicsSystemState.GraphicsShadersAvailable = shaders;
            const GRAPHFILTER_ARGS none{nullptr, 0};
            codes[shaders] =
                GraphFilter_Dispatch(1, src, blend, dest, 150, type, 2, 1, 35, 20, 0, 0, 0, 0, 0, 0, 3, 4, &none);
            if (shaders == 1) {
                EXPECT_EQ(D3D11FilterPassTrace.Passes, 1);
                EXPECT_EQ(D3D11FilterPassTrace.Linear[0], 1);
            }
            GraphicsSystemState.GraphicsShadersAvailable = 1;
            results[shaders] = Pixels(dest);
            for (int g : {src, blend, dest}) DeleteGraphHandle(g);
        }
        EXPECT_EQ(codes[0], codes[1]);
        ASSERT_EQ(results[0].size(), results[1].size());
        const bool softLight = type == 11 || type == 28;
        int worst = 0;
        for (std::size_t i = 0; i < results[0].size(); ++i)
            worst = std::max(worst, std::abs(results[0][i] - results[1][i]));
        EXPECT_LE(worst, softLight ? 1 : 0) << FirstDifference(results[1], results[0], 40);
    }
}

// The channel mix by selectors: compiled programs of the whole pack,
// pattern programs, the generic one and swapped graphs give the software
// bytes, sampling linearly on this device.
TEST_F(D3d11Filter, TheChannelMixGivesTheSoftwareBytes) {
    const struct {
        int r, g, b, a;
    } cases[] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {4, 5, 6, 7}, {5, 4, 7, 6}, {0, 0, 0, 5}, {6, 6, 6, 1}, {0, 1, 2, 7},
                 {4, 5, 6, 2}, {3, 3, 3, 4}, {0, 5, 2, 9}, {12, 1, 4, 7}, {2, 1, 0, 3}, {3, 3, 3, 3}};
    for (int type : {1, 18}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(type) + ": " + std::to_string(c.r) + " " + std::to_string(c.g) + " " +
                         std::to_string(c.b) + " " + std::to_string(c.a));
            std::vector<std::uint8_t> results[2];
            for (int shaders : {1, 0}) {
                const int src = MakeDrawable(37, 23, 31u);
                const int blend = MakeDrawable(37, 23, 32u);
                const int dest = MakeDrawable(40, 30, 33u);
                GraphicsSystemState.GraphicsShadersAvailable = shaders;
                const std::vector<GRAPHFILTER_ARG> values{c.r, c.g, c.b, c.a};
                const GRAPHFILTER_ARGS args{values.data(), 4};
                EXPECT_EQ(
                    GraphFilter_Dispatch(1, src, blend, dest, 255, type, 0, 0, 37, 23, 0, 0, 0, 0, 0, 0, 1, 2, &args),
                    0);
                if (shaders == 1) {
                    EXPECT_EQ(D3D11FilterPassTrace.Passes, 1);
                    EXPECT_EQ(D3D11FilterPassTrace.Linear[0], 1);
                }
                GraphicsSystemState.GraphicsShadersAvailable = 1;
                results[shaders] = Pixels(dest);
                for (int g : {src, blend, dest}) DeleteGraphHandle(g);
            }
            EXPECT_EQ(FirstDifference(results[1], results[0], 40), "");
        }
    }
}

// The pass chain and what the bodies leave in the filter buffer.
TEST_F(D3d11Filter, ThePassChainAndTheFilterBuffer) {
    const int g = MakeDrawable(100, 60, 1u);
    const D3D11_FILTER_PASS_TRACE& t = D3D11FilterPassTrace;

    // Gauss in place: slot 0, then slot 1, then the copy into the graph;
    // pass 1's offsets run down the texture.
    ASSERT_EQ(ApplyGraphFilter(g, 1, 16, 200), 0);
    ASSERT_EQ(t.Passes, 2);
    EXPECT_NE(t.Destinations[0], g);
    EXPECT_NE(t.Destinations[1], g);
    EXPECT_NE(t.Destinations[0], t.Destinations[1]);
    EXPECT_EQ(t.Entries[1], GaussShaderEntry(16));
    EXPECT_EQ(t.Linear[0], 1);
    int tw = 0, th = 0;
    QueryGraphTextureSize(t.Destinations[0], &tw, &th);
    const float* f = FilterFloats();
    EXPECT_FLOAT_EQ(f[18], 0.0f);
    EXPECT_FLOAT_EQ(f[19], 1.5f / static_cast<float>(th));
    EXPECT_FLOAT_EQ(f[46], 0.0f);
    EXPECT_FLOAT_EQ(f[47], 29.5f / static_cast<float>(th));
    // The 60 rows lie above the work texture's 64: pass 0 stretched the
    // last row below them. A 64 x 64 picture reaches the bottom: no row.
    EXPECT_EQ(t.EdgeRows, 1);
    const int full = MakeDrawable(64, 64, 2u);
    ASSERT_EQ(ApplyGraphFilter(full, 1, 8, 100), 0);
    EXPECT_EQ(t.Passes, 2);
    EXPECT_EQ(t.EdgeRows, 0);

    // HSB runs one pass whatever the hue type.
    ASSERT_EQ(ApplyGraphFilter(g, 5, 0, 30, 100, 0), 0);
    ASSERT_EQ(t.Passes, 1);
    EXPECT_STREQ(GraphFilterShaderFileName(2, t.Entries[0]), "Hsb_HSB_BASE.pso");
    ASSERT_EQ(ApplyGraphFilter(g, 5, 1, 30, 0, 0), 0);
    ASSERT_EQ(t.Passes, 1);
    EXPECT_STREQ(GraphFilterShaderFileName(2, t.Entries[0]), "Hsb_HSB_HLOCK.pso");
    ASSERT_EQ(ApplyGraphFilter(g, 23, 0, 30, 0, 0), 0);
    EXPECT_STREQ(GraphFilterShaderFileName(2, t.Entries[0]), "Hsb_HSB_BASE_PMA.pso");

    // Invert and the alpha conversions leave the buffer as the filter
    // before them left it, and upload nothing.
    ASSERT_EQ(ApplyGraphFilter(g, 0, 40, -90), 0);
    std::vector<float> kept(f, f + 320);
    for (int type : {6, 24, 11, 12}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(ApplyGraphFilter(g, type), 0);
        EXPECT_EQ(t.Passes, 1);
        EXPECT_EQ(t.Uploads, 0);
        EXPECT_EQ(std::memcmp(kept.data(), f, kept.size() * sizeof(float)), 0);
    }

    // The float colour scale hands its eight values on unchanged.
    ASSERT_EQ(ApplyGraphFilter(g, 20, 0.25, -1.5, 3.0, 1e-3, 0.125, 7.0, -0.5, 2.0), 0);
    const float eight[8] = {0.25f, -1.5f, 3.0f, 1e-3f, 0.125f, 7.0f, -0.5f, 2.0f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f[i], eight[i]) << i;

    // Down-scale by 4 and 8 from one graph into another: straight into it.
    const int dest = MakeDrawable(100, 60, 3u);
    ASSERT_EQ(ApplyGraphFilterToDest(g, dest, 2, 8), 0);
    EXPECT_EQ(t.Destinations[0], dest);
    EXPECT_EQ(t.Linear[0], 1);
    QueryGraphTextureSize(g, &tw, &th);
    EXPECT_FLOAT_EQ(f[0], -3.0f / static_cast<float>(tw));
    EXPECT_FLOAT_EQ(f[1], -3.0f / static_cast<float>(th));
    EXPECT_FLOAT_EQ(f[30], 3.0f / static_cast<float>(tw));
    EXPECT_FLOAT_EQ(f[31], 3.0f / static_cast<float>(th));
    for (int h : {g, full, dest}) DeleteGraphHandle(h);
}

// A graph lying at an offset in its image is copied first, and filters as
// the software filter does; one at (0, 0) of its own texture is read in
// place.
TEST_F(D3d11Filter, AnOffsetGraphIsCopiedFirst) {
    const int big = MakeDrawable(64, 64, 5u);
    const int part = CreateDerivedGraph(8, 5, 37, 23, big);
    ASSERT_GT(part, 0);
    const int dest = MakeDrawable(40, 30, 6u);
    ASSERT_EQ(ApplyGraphFilterToDest(part, dest, 1, 16, 150), 0);
    EXPECT_EQ(D3D11FilterPassTrace.SourceCopies, 1);
    const auto device = Pixels(dest);
    const int softDest = MakeDrawable(40, 30, 6u);
    GraphicsSystemState.GraphicsShadersAvailable = 0;
    ASSERT_EQ(ApplyGraphFilterToDest(part, softDest, 1, 16, 150), 0);
    GraphicsSystemState.GraphicsShadersAvailable = 1;
    EXPECT_EQ(FirstDifference(device, Pixels(softDest), 40), "");
    ASSERT_EQ(ApplyGraphFilterToDest(big, dest, 6), 0);
    EXPECT_EQ(D3D11FilterPassTrace.SourceCopies, 0);
    for (int g : {part, big, dest, softDest}) DeleteGraphHandle(g);
}

// The runtime's screen filters (blur, HSB, invert, level) into the back
// screen leave the bytes the software filter writes into a graph of the
// screen's size at the same place.
TEST_F(D3d11Filter, TheScreenFiltersIntoTheBackScreenGiveTheSoftwareBytes) {
    const std::vector<GraphFilterCase> screen = {
        {"blur", 1, {16, 100}}, {"hsb", 5, {0, 75, 60, -40}}, {"invert", 6, {}}, {"level", 7, {30, 200, 150, 10, 240}}};
    for (const GraphFilterCase& c : screen) {
        SCOPED_TRACE(c.Name);
        const GRAPHFILTER_ARGS args{c.Values.data(), static_cast<int>(c.Values.size())};
        const int src = MakeDrawable(37, 23, 8u);
        SetDrawTarget(DX_SCREEN_BACK);
        ClearDrawTarget();
        ASSERT_EQ(ApplyGraphFilterRectToDestArgs(src, DX_SCREEN_BACK, 0, 0, 37, 23, 10, 20, c.Type, &args), 0);
        EXPECT_GT(D3D11FilterPassTrace.Passes, 0);
        std::vector<std::uint8_t> device;
        BASEIMAGE read{};
        const host::RECT r{10, 20, 47, 43};
        ASSERT_EQ(ReadScreenRectToBaseImage(&r, &read, DX_SCREEN_BACK, 0, 0, 0, 0), 0);
        // Both as red, green and blue, whatever the screen's byte order.
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                int cr = 0, cg = 0, cb = 0, ca = 0;
                GetBaseImagePixel(&read, x, y, &cr, &cg, &cb, &ca);
                device.insert(device.end(), {static_cast<std::uint8_t>(cr), static_cast<std::uint8_t>(cg),
                                             static_cast<std::uint8_t>(cb)});
            }
        FlushPendingPlatformState();
        const int soft = CreateDrawableGraph(64, 48, 0);
        GraphicsSystemState.GraphicsShadersAvailable = 0;
        ASSERT_EQ(ApplyGraphFilterRectToDestArgs(src, soft, 0, 0, 37, 23, 10, 20, c.Type, &args), 0);
        GraphicsSystemState.GraphicsShadersAvailable = 1;
        const std::vector<std::uint8_t> all = Pixels(soft);
        std::vector<std::uint8_t> expected;
        for (int y = 20; y < 43; ++y)
            for (int x = 10; x < 47; ++x) {
                // The graph's bytes lie blue, green, red, alpha.
                const std::size_t i = (static_cast<std::size_t>(y) * 64 + x) * 4;
                expected.insert(expected.end(), {all[i + 2], all[i + 1], all[i]});
            }
        EXPECT_EQ(FirstDifference(device, expected, 37), "");
        DeleteGraphHandle(src);
        DeleteGraphHandle(soft);
    }
}

// The float colour scale on a 32-bit float graph: each channel exactly the
// source value times the first four plus the second four (a fused multiply
// and add counts too).
std::vector<float> FloatTexels(int graph, int* width) {
    GRAPH_ENTRY* e = GetGraphEntry(graph, 0);
    std::vector<float> out;
    if (!e) return out;
    D3D11_GRAPH_TEXTURE* t = D3D11_TileTexture(e->DrawTiles[0].Tile);
    host::D3D11_TEXTURE2D_DESC d{};
    D3D11_Texture2D_GetDesc(t->Texture, &d);
    *width = static_cast<int>(d.Width);
    d.Usage = host::D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.MiscFlags = 0;
    d.MipLevels = 1;
    d.CPUAccessFlags = host::D3D11_CPU_ACCESS_READ;
    host::ID3D11Texture2D* staging = nullptr;
    if (D3D11_CreateTexture2D(&d, nullptr, &staging) != host::S_OK) return out;
    D3D11_CopyResource(staging, t->Texture);
    host::D3D11_MAPPED_SUBRESOURCE m{};
    if (D3D11_Map(staging, 0, host::D3D11_MAP_READ, 0, &m) == host::S_OK) {
        for (unsigned y = 0; y < d.Height; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(m.pData) + y * m.RowPitch;
            for (unsigned x = 0; x < d.Width * 4; ++x) {
                float v = 0;
                std::memcpy(&v, row + x * 4, 4);
                out.push_back(v);
            }
        }
        D3D11_Unmap_ASync(staging, 0, 0);
    }
    D3D11_ReleaseTexture2D(staging);
    return out;
}

TEST_F(D3d11Filter, TheFloatColourScaleIsItsFormulaOnAFloatGraph) {
    const int src = CreateGraphFilterWorkGraph(1, 32, 32, 16);
    const int dest = CreateGraphFilterWorkGraph(1, 32, 32, 16);
    ASSERT_GT(src, 0);
    ASSERT_GT(dest, 0);
    std::vector<std::uint32_t> px = test_support::GraphFilterPicture(32, 16, 41u, false);
    BASEIMAGE b{};
    InitARGB8ColorFormat(&b.ColorFormat);
    b.Width = 32;
    b.Height = 16;
    b.Pitch = 32 * 4;
    b.Pixels = px.data();
    ASSERT_EQ(TransferDIBOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &b, nullptr, 0, 0, src), 0);
    int tw = 0;
    const std::vector<float> before = FloatTexels(src, &tw);
    ASSERT_FALSE(before.empty());
    const float a[4] = {1.75f, -0.5f, 3.0f, 0.3f}, k[4] = {0.125f, 2.0f, -1.0f, 0.01f};
    ASSERT_EQ(ApplyGraphFilterToDest(src, dest, 20, 1.75, -0.5, 3.0, 0.3, 0.125, 2.0, -1.0, 0.01), 0);
    EXPECT_EQ(D3D11FilterPassTrace.Passes, 1);
    int dw = 0;
    const std::vector<float> after = FloatTexels(dest, &dw);
    ASSERT_EQ(dw, tw);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                const std::size_t i = (static_cast<std::size_t>(y) * tw + x) * 4 + ch;
                const float c = before[i];
                const float product = c * a[ch];
                const float plain = product + k[ch], fused = std::fma(c, a[ch], k[ch]);
                if (after[i] != plain && after[i] != fused) ++wrong;
            }
    EXPECT_EQ(wrong, 0);
    DeleteGraphHandle(src);
    DeleteGraphHandle(dest);
}

// SSAO in place on a small depth scene (a far floor, a nearer block and a
// ramp) against the CPU reference, through work slots 1, 0 and 1 and the
// copy back.
TEST_F(D3d11Filter, SsaoOnADepthSceneIsItsReference) {
    constexpr int kW = 40, kH = 24;
    GRAPH_SETUP_PARAM setup{};
    InitGraphSetupParamPlain(&setup, 32, 1);
    setup.DrawTargetDepthBuffer = 1;
    setup.DepthBufferBits = 32;
    const int g = CreateEmptyGraphWithParam(&setup, kW, kH, 0, 0, 0, 0, 0);
    ASSERT_GT(g, 0);
    std::vector<std::uint32_t> px = test_support::GraphFilterPicture(kW, kH, 51u, false);
    for (auto& p : px) p |= 0xFF000000u;
    BASEIMAGE b{};
    InitARGB8ColorFormat(&b.ColorFormat);
    b.Width = kW;
    b.Height = kH;
    b.Pitch = kW * 4;
    b.Pixels = px.data();
    ASSERT_EQ(TransferDIBOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &b, nullptr, 0, 0, g), 0);
    // The depth written into the graph's depth texture through a copy of a
    // texture of its format.
    D3D11_GRAPH_TEXTURE* t = D3D11_TileTexture(GetGraphEntry(g, 0)->DrawTiles[0].Tile);
    ASSERT_NE(t->DepthTexture, nullptr);
    ASSERT_NE(t->DepthShaderResourceView, nullptr);
    host::D3D11_TEXTURE2D_DESC d{};
    D3D11_Texture2D_GetDesc(t->DepthTexture, &d);
    std::vector<float> depth(static_cast<std::size_t>(d.Width) * d.Height, 1.0f), scene(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float z = 0.9f;
            if (x >= 12 && x < 28 && y >= 6 && y < 18) z = 0.5f;
            else if (x >= 30) z = 0.9f - 0.03f * static_cast<float>(x - 30);
            scene[static_cast<std::size_t>(y) * kW + x] = z;
            depth[static_cast<std::size_t>(y) * d.Width + x] = z;
        }
    host::D3D11_TEXTURE2D_DESC plain = d;
    plain.BindFlags = host::D3D11_BIND_DEPTH_STENCIL;
    const host::D3D11_SUBRESOURCE_DATA data{depth.data(), d.Width * 4, 0};
    host::ID3D11Texture2D* source = nullptr;
    ASSERT_EQ(D3D11_CreateTexture2D(&plain, &data, &source), host::S_OK);
    D3D11_CopyResource(t->DepthTexture, source);
    D3D11_ReleaseTexture2D(source);

    const std::vector<std::uint8_t> colour = Pixels(g);
    // The random texture's red values as the device reads them (it keeps
    // the table's floats).
    int randomPitch = 0;
    const std::vector<float> randomTexels = FloatTexels(GetSSAORandomTextureGraph(), &randomPitch);
    ASSERT_GE(randomPitch, 4);
    ASSERT_GE(randomTexels.size(), static_cast<std::size_t>(randomPitch) * 4 * 4);
    float randomRed[16];
    for (int k = 0; k < 16; ++k) randomRed[k] = randomTexels[(static_cast<std::size_t>(k / 4) * randomPitch + k % 4) * 4];
    // Our reference takes red, green, blue, alpha bytes; the graphs give
    // blue, green, red, alpha.
    const auto rgba = [](std::vector<std::uint8_t> v) {
        for (std::size_t i = 0; i + 3 < v.size(); i += 4) std::swap(v[i], v[i + 2]);
        return v;
    };
    const std::vector<std::uint8_t> colourRgba = rgba(colour);

    SSAO_REFERENCE_INPUT in;
    in.Width = kW;
    in.Height = kH;
    in.Depth = scene.data();
    in.Colour = colourRgba.data();
    in.Random = randomRed;
    const float values[4] = {6.0f, 0.2f, 1.5f, 0.01f};
    std::copy(values, values + 4, in.Values);
    in.Shade[0] = 0x20 / 255.0f, in.Shade[1] = 0x10 / 255.0f, in.Shade[2] = 0x40 / 255.0f;
    in.Strength = 0.8f;
    const std::vector<std::uint8_t> expected = rgba(SsaoReference(in));

    ASSERT_EQ(ApplyGraphFilter(g, 19, g, 6.0, 0.2, 1.5, 0.01, 0x201040, 0.8), 0);
    const D3D11_FILTER_PASS_TRACE& trace = D3D11FilterPassTrace;
    ASSERT_EQ(trace.Passes, 3);
    EXPECT_EQ(trace.Entries[0], kFilterEntrySsao);
    EXPECT_EQ(trace.Entries[2], kFilterEntrySsao + 2);
    EXPECT_NE(trace.Destinations[0], g);
    EXPECT_NE(trace.Destinations[1], trace.Destinations[0]);
    EXPECT_EQ(trace.Destinations[2], trace.Destinations[0]);
    const std::vector<std::uint8_t> device = Pixels(g);
    ASSERT_EQ(device.size(), expected.size());
    int worst = 0, shaded = 0;
    for (std::size_t i = 0; i < device.size(); ++i) {
        worst = std::max(worst, std::abs(device[i] - expected[i]));
        shaded += expected[i] != colour[i];
    }
    EXPECT_LE(worst, 2) << FirstDifference(device, expected, kW);
    // The scene has occluded pixels: the reference is not the picture.
    EXPECT_GT(shaded, 100);
    // Into another drawable graph: passes 0 and 2 draw into it, pass 1 into
    // work slot 0, and the result is the same.
    const int other = MakeDrawable(kW, kH, 52u);
    ASSERT_EQ(ApplyGraphFilterToDest(g, other, 19, g, 6.0, 0.2, 1.5, 0.01, 0x201040, 0.8), 0);
    ASSERT_EQ(trace.Passes, 3);
    EXPECT_EQ(trace.Destinations[0], other);
    EXPECT_NE(trace.Destinations[1], other);
    EXPECT_EQ(trace.Destinations[2], other);
    DeleteGraphHandle(other);
    DeleteGraphHandle(g);
}

// The filter archive the back end carried before it had programs.
char kEmptyFilterArchive[] =
    "QwAAAAtAAAAEMAAAACRFgIAHQAAABAAAIRAAIhBwwCGQdUAhkHpAMAAAMAAAD/AAJRAAEAAn"
    "EAEAACVQEA/wJZAAJhFwJhLw";

// A program the archive lacks: its line on every call, -1 from the body
// (the call itself goes on), the entry left to try again, nothing drawn and
// the filter buffer as it was.
TEST_F(D3d11Filter, AMissingProgramIsLoggedOnEveryCallAndTheBufferIsLeftAlone) {
    TerminateGraphics();
    Graphics_D3D11_BaseShaderPacks_Release();
    SetD3D11ShaderPackTextsForTesting(nullptr, nullptr, kEmptyFilterArchive, nullptr, nullptr);
    ASSERT_EQ(InitializeGraphics(), 0);
    ASSERT_EQ(GraphicsSystemState.GraphicsShadersAvailable, 1);
    const int g = MakeDrawable(37, 23, 14u);
    const auto before = Pixels(g);
    auto* floats = static_cast<float*>(ConstantBufferFilterPS->SysMemImage);
    for (int i = 0; i < 320; ++i) floats[i] = 7.0f;
    for (int call = 0; call < 2; ++call) {
        LogLines log;
        EXPECT_EQ(ApplyGraphFilter(g, 0, 40, -90), 0);
        int lines = 0;
        for (const std::string& l : log.Take()) lines += l == "フィルター用シェーダーの作成に失敗しました Mono.pso" ? 1 : 0;
        EXPECT_EQ(lines, 1) << call;
        EXPECT_EQ(GRAPHFILTER_SHADER_TABLE[kFilterEntryMono], -1);
        EXPECT_EQ(D3D11FilterPassTrace.Passes, 0);
        EXPECT_EQ(D3D11FilterPassTrace.Uploads, 0);
    }
    for (int i = 0; i < 320; ++i) EXPECT_EQ(floats[i], 7.0f) << i;
    EXPECT_EQ(Pixels(g), before);
    DeleteGraphHandle(g);
    TerminateGraphics();
    Graphics_D3D11_BaseShaderPacks_Release();
    SetD3D11ShaderPackTextsForTesting(nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(InitializeGraphics(), 0);
}

// Bicubic and Lanczos scaling of the whole source texture, up and down,
// within one step of the kernels in double precision, as on Direct3D 9;
// the buffer holds (texture width, height, the step to the next tap
// columns); the quad lies at the pass target's corner without a half-pixel
// shift whatever the destination position, the cubic's at depth 0.2; the
// software renderer leaves the destination alone.
TEST_F(D3d11Filter, TheScalingFiltersFollowTheirKernels) {
    const struct {
        int w, h, width, height;
    } sizes[] = {{64, 64, 100, 37}, {32, 16, 13, 40}};
    const D3D11_FILTER_PASS_TRACE& t = D3D11FilterPassTrace;
    for (const int type : {17, 18}) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::to_string(type) + ": " + std::to_string(s.w) + "x" + std::to_string(s.h) + " to " +
                         std::to_string(s.width) + "x" + std::to_string(s.height));
            const std::uint32_t seed = 41u + static_cast<std::uint32_t>(s.w);
            const int src = MakeDrawable(s.w, s.h, seed);
            int tw = 0, th = 0;
            ASSERT_EQ(QueryGraphTextureSize(src, &tw, &th), 0);
            ASSERT_EQ(tw, s.w);
            ASSERT_EQ(th, s.h);
            const int dest = MakeDrawable(s.width, s.height, 43u);
            ASSERT_EQ(ApplyGraphFilterToDest(src, dest, type, s.width, s.height), 0);
            ASSERT_EQ(t.Passes, 1);
            EXPECT_EQ(t.Destinations[0], dest);
            EXPECT_EQ(t.Linear[0], 0);
            EXPECT_STREQ(GraphFilterShaderFileName(2, t.Entries[0]), type == 17 ? "Bicubic.pso" : "Lanczos3.pso");
            const float* f = FilterFloats();
            EXPECT_FLOAT_EQ(f[0], static_cast<float>(tw));
            EXPECT_FLOAT_EQ(f[1], static_cast<float>(th));
            EXPECT_FLOAT_EQ(f[2], (type == 17 ? 2.0f : 1.0f) / static_cast<float>(tw));
            EXPECT_FLOAT_EQ(f[3], 0.0f);
            const auto device = Pixels(dest);
            const auto reference = test_support::GraphFilterScaledReference(
                test_support::GraphFilterPicture(s.w, s.h, seed, false), s.w, s.h, s.width, s.height, type == 17);
            ASSERT_EQ(device.size(), reference.size());
            int worst = 0;
            for (std::size_t i = 0; i < device.size(); ++i)
                worst = std::max(worst, std::abs(device[i] - reference[i]));
            EXPECT_LE(worst, 1) << FirstDifference(device, reference, s.width);

            // On the software renderer the scalings draw nothing.
            GraphicsSystemState.GraphicsShadersAvailable = 0;
            EXPECT_EQ(ApplyGraphFilterToDest(src, dest, type, s.width, s.height), 0);
            GraphicsSystemState.GraphicsShadersAvailable = 1;
            EXPECT_EQ(Pixels(dest), device);
            DeleteGraphHandle(src);
            DeleteGraphHandle(dest);
        }
    }
    // Into a graph of 200 x 100 at (30, 20): the quad covers the pass target
    // from its corner.
    const int src = MakeDrawable(64, 64, 45u);
    const int dest = MakeDrawable(240, 130, 46u);
    for (const int type : {17, 18}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(ApplyGraphFilterRectToDest(src, dest, 0, 0, 64, 64, 30, 20, type, 200, 100), 0);
        ASSERT_EQ(t.Passes, 1);
        EXPECT_EQ(t.Destinations[0], dest);
        EXPECT_FLOAT_EQ(t.Quad[0], 0.0f);
        EXPECT_FLOAT_EQ(t.Quad[1], 0.0f);
        EXPECT_FLOAT_EQ(t.Quad[2], 200.0f);
        EXPECT_FLOAT_EQ(t.Quad[3], 100.0f);
        EXPECT_FLOAT_EQ(t.QuadZ, type == 17 ? 0.2f : 0.0f);
    }
    DeleteGraphHandle(src);
    DeleteGraphHandle(dest);
}

// A pass refuses what it cannot draw from or into: -1, nothing drawn; the
// bodies answer -1 at once without a device.
TEST_F(D3d11Filter, APassRefusesHandlesItCannotUse) {
    const int g = MakeDrawable(37, 23, 15u), dest = MakeDrawable(37, 23, 16u);
    ASSERT_EQ(ApplyGraphFilter(g, 6), 0);
    const int invert = GRAPHFILTER_SHADER_TABLE[kFilterEntryInvert];
    ASSERT_GE(invert, 0);
    GRAPHFILTER_INFO info{};
    info.SrcHandle = g;
    info.DestHandle = dest;
    info.SrcX2 = 37;
    info.SrcY2 = 23;
    info.BlendHandle = -1;
    D3D11FilterPassTrace = D3D11_FILTER_PASS_TRACE{};
    EXPECT_EQ(Graphics_D3D11_Filter_DrawPass(invert, &info, 0, 1, -1, 0, nullptr, -1, 0), 0);
    EXPECT_EQ(D3D11FilterPassTrace.Passes, 1);
    const struct {
        int src, dest, shader, texture1, texture2, blendPass;
    } refused[] = {{-1, dest, invert, -1, -1, 0},  {g, 12345, invert, -1, -1, 0}, {g, dest, g, -1, -1, 0},
                   {g, dest, invert, 999, -1, 0},   {g, dest, invert, -1, 999, 0}, {g, dest, invert, -1, -1, 1}};
    for (const auto& r : refused) {
        GRAPHFILTER_INFO bad = info;
        bad.SrcHandle = r.src;
        bad.DestHandle = r.dest;
        bad.PassMode = r.blendPass;
        EXPECT_EQ(Graphics_D3D11_Filter_DrawPass(r.shader, &bad, 0, 1, r.texture1, 0, nullptr, r.texture2, 0), -1);
    }
    EXPECT_EQ(D3D11FilterPassTrace.Passes, 1);
    DeleteGraphHandle(g);
    DeleteGraphHandle(dest);
    TerminateGraphics();
    EXPECT_EQ(Graphics_D3D11_Filter_Mono(&info, 0.0f, 0.0f), -1);
    EXPECT_EQ(Graphics_D3D11_Filter_Invert(&info, 0), -1);
    ASSERT_EQ(InitializeGraphics(), 0);
}

}  // namespace
}  // namespace d3d11_backend_test
