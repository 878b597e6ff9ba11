// The graph filters on Direct3D 9: every filter with a software body gives
// the software body's bytes (the same calls run with the device's shaders
// switched off are the oracle), in place, into another graph and through
// a clipped rectangle; the pass chain's work targets and copies; the
// shader table's handles made on first use, logged when missing, and let
// go at a screen-mode reset; the registers the bodies hand their programs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "d3d9_fixture.h"
#include "test_support/graph_filter_cases.h"
#include "vudav/base/handle.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_filter.h"
#include "vudav/d3d9/d3d9_graph_texture.h"
#include "vudav/d3d9/d3d9_shader_code.h"
#include "vudav/d3d9/d3d9_targets.h"
#include "vudav/device_common/filter/graph_filter_shader_table.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/shader_handle.h"
#include "vudav/graphics/shadow_map.h"

namespace d3d9_backend_test {
namespace {

using Args = std::vector<GRAPHFILTER_ARG>;

using FilterCase = test_support::GraphFilterCase;
constexpr int kMapGraph = test_support::kGraphFilterMapGraph;
std::vector<FilterCase> Cases() { return test_support::GraphFilterCases(); }

std::vector<std::uint8_t> Pixels(int graph) { return test_support::GraphFilterPixels(graph); }
std::string FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int w) {
    return test_support::GraphFilterFirstDifference(a, b, w);
}

}  // namespace
class D3d9Filter : public D3d9BackendTest {
protected:
    void SetUp() override {
        D3d9BackendTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(frontEnd_.StartOnD3D9());
        ASSERT_EQ(D3D9DeviceSettings.ProgrammableShaders, 1);
        // The device reports its programs: the filters run on it.
        ASSERT_EQ(GraphicsSystemState.GraphicsShadersAvailable, 1);
    }
    void TearDown() override {
        TerminateGraphics();
        D3d9BackendTest::TearDown();
    }

    enum Road { InPlace, IntoGraph, ClippedRect };

    // The filter on fresh graphs of the seed, on the device (shaders 1) or
    // in software (0); the destination's bytes.
    std::vector<std::uint8_t> Run(const FilterCase& c, int w, int h, Road road, int shaders, int* result) {
        std::vector<std::uint32_t> a, b;
        const int src = MakeDrawable(w, h, 7u + static_cast<std::uint32_t>(w), &a, c.Palette);
        const int dest = road == InPlace ? src : MakeDrawable(w + 5, h + 3, 99u, &b);
        std::vector<std::uint32_t> m;
        const int map = MakeDrawable(100, 1, 3u, &m);
        Args values = c.Values;
        for (GRAPHFILTER_ARG& v : values)
            if (v.ArgKind == GRAPHFILTER_ARG::Int && v.IntValue == kMapGraph) v.IntValue = map;
        EXPECT_GT(src, 0);
        EXPECT_GT(dest, 0);
        GraphicsSystemState.GraphicsShadersAvailable = shaders;
        D3D9FilterPassTrace.Passes = 0;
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
        passes_ = D3D9FilterPassTrace.Passes;
        GraphicsSystemState.GraphicsShadersAvailable = 1;
        std::vector<std::uint8_t> out = Pixels(dest);
        DeleteGraphHandle(src);
        DeleteGraphHandle(map);
        if (dest != src) DeleteGraphHandle(dest);
        return out;
    }
    // A drawable graph holding random pixels (a draw target is what reads
    // back on this device).
    static int MakeDrawable(int w, int h, std::uint32_t seed, std::vector<std::uint32_t>* keep,
                            bool palette = false) {
        const int g = CreateDrawableGraph(w, h, 1);
        *keep = test_support::GraphFilterPicture(w, h, seed, palette);
        BASEIMAGE b{};
        InitARGB8ColorFormat(&b.ColorFormat);
        b.Width = w;
        b.Height = h;
        b.Pitch = w * 4;
        b.Pixels = keep->data();
        EXPECT_EQ(TransferDIBOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &b, nullptr, 0, 0, g), 0);
        return g;
    }

    FrontEndOnD3D9ThenSoftware frontEnd_;
    int passes_ = 0;
    std::vector<std::uint8_t> before_;
};

namespace {
TEST_F(D3d9Filter, EveryFilterWithASoftwareBodyGivesItsBytes) {
    const struct {
        int w, h;
    } sizes[] = {{37, 23}, {64, 64}};
    for (const FilterCase& c : Cases()) {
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

}  // namespace
}  // namespace d3d9_backend_test

namespace d3d9_backend_test {
namespace {

// The YUV conversion from a luma graph and a UV graph of each layout, into
// another graph and, with alpha from the right halves, from the left half.
TEST_F(D3d9Filter, TheYuvConversionGivesTheSoftwareBytes) {
    const struct {
        int uvW, uvH;
    } layouts[] = {{36, 22}, {18, 11}, {18, 22}, {36, 11}, {9, 22}};
    for (const auto& l : layouts) {
        for (int type : {14, 16}) {
            SCOPED_TRACE(std::to_string(l.uvW) + "x" + std::to_string(l.uvH) + " type " + std::to_string(type));
            std::vector<std::uint8_t> results[2];
            int codes[2] = {-9, -9};
            for (int shaders : {1, 0}) {
                std::vector<std::uint32_t> a, b, c;
                const int luma = MakeDrawable(36, 22, 11u, &a);
                const int uv = MakeDrawable(l.uvW, l.uvH, 12u, &b);
                const int dest = MakeDrawable(30, 25, 13u, &c);
                GraphicsSystemState.GraphicsShadersAvailable = shaders;
                D3D9FilterPassTrace.Passes = 0;
                codes[shaders] = type == 14 ? ApplyGraphFilterRectToDest(luma, dest, 3, 1, 36, 22, 2, 4, type, uv)
                                            : ApplyGraphFilterRectToDest(luma, dest, 0, 0, 18, 22, 5, 1, type, uv);
                if (shaders == 1) { EXPECT_GT(D3D9FilterPassTrace.Passes, 0); }
                GraphicsSystemState.GraphicsShadersAvailable = 1;
                results[shaders] = Pixels(dest);
                DeleteGraphHandle(luma);
                DeleteGraphHandle(uv);
                DeleteGraphHandle(dest);
            }
            EXPECT_EQ(codes[0], codes[1]);
            EXPECT_EQ(FirstDifference(results[1], results[0], 30), "");
        }
    }
}

}  // namespace
}  // namespace d3d9_backend_test

namespace d3d9_backend_test {
namespace {

// The empty filter archive the back end carried before it had programs.
char kEmptyFilterArchive[] =
    "QwAAAAtAAAAEMAAAACRFgIAHQAAABAAAIRAAIhBwwCGQdUAhkHpAMAAAMAAAD/AAJRAAEAAn"
    "EAEAACVQEA/wJZAAJhFwJhLw";

// The pass chain as the planner lays it out, the shader each pass takes and
// what the passes write.
TEST_F(D3d9Filter, ThePassChainTakesItsWorkTargetsAndFiles) {
    std::vector<std::uint32_t> a, b;
    const int g = MakeDrawable(100, 60, 1u, &a);
    const D3D9_FILTER_PASS_TRACE& t = D3D9FilterPassTrace;

    // Gauss in place: slot 0, then slot 1, then the copy into the graph.
    ASSERT_EQ(ApplyGraphFilter(g, 1, 16, 200), 0);
    ASSERT_EQ(t.Passes, 2);
    EXPECT_NE(t.Destinations[0], g);
    EXPECT_NE(t.Destinations[1], g);
    EXPECT_NE(t.Destinations[0], t.Destinations[1]);
    EXPECT_EQ(t.Entries[0], GaussShaderEntry(16));
    EXPECT_EQ(t.Entries[1], GaussShaderEntry(16));
    // Pass 1's offsets run down the texture: c6 and c20.
    int tw = 0, th = 0;
    QueryGraphTextureSize(t.Destinations[0], &tw, &th);
    ASSERT_EQ(t.RegisterCount, 21);
    EXPECT_FLOAT_EQ(t.Registers[6][0], 0.0f);
    EXPECT_FLOAT_EQ(t.Registers[6][1], 1.5f / static_cast<float>(th));
    EXPECT_FLOAT_EQ(t.Registers[20][1], 29.5f / static_cast<float>(th));
    const int slot0 = t.Destinations[0], slot1 = t.Destinations[1];
    // The same size class takes the same two work targets again.
    ASSERT_EQ(ApplyGraphFilter(g, 1, 8, 100), 0);
    EXPECT_EQ(t.Destinations[0], slot0);
    EXPECT_EQ(t.Destinations[1], slot1);

    // HSB: two passes and their files with hue type 0, one with type 1;
    // the premultiplied types take the "_PMA" files.
    ASSERT_EQ(ApplyGraphFilter(g, 5, 0, 30, 100, 0), 0);
    ASSERT_EQ(t.Passes, 2);
    EXPECT_EQ(t.Entries[0], HsbShaderEntry(0, 0));
    EXPECT_EQ(t.Entries[1], HsbShaderEntry(1, 0));
    EXPECT_STREQ(GraphFilterShaderFileName(1, t.Entries[0]), "Hsb_RGB_TO_HSB.pso");
    EXPECT_STREQ(GraphFilterShaderFileName(1, t.Entries[1]), "Hsb_HSB_TO_RGB.pso");
    ASSERT_EQ(ApplyGraphFilter(g, 5, 1, 30, 0, 0), 0);
    ASSERT_EQ(t.Passes, 1);
    EXPECT_STREQ(GraphFilterShaderFileName(1, t.Entries[0]), "Hsb_HSB_HLOCK.pso");
    ASSERT_EQ(ApplyGraphFilter(g, 23, 1, 30, 0, 0), 0);
    EXPECT_STREQ(GraphFilterShaderFileName(1, t.Entries[0]), "Hsb_HSB_HLOCK_PMA.pso");
    const struct {
        int type;
        const char* file;
    } pma[] = {{24, "Invert_PMA.pso"}, {22, "BrightnessScale_PMA.pso"}, {28, "Replacement_PMA.pso"}};
    ASSERT_EQ(ApplyGraphFilter(g, pma[0].type), 0);
    EXPECT_STREQ(GraphFilterShaderFileName(1, t.Entries[0]), pma[0].file);
    ASSERT_EQ(ApplyGraphFilter(g, pma[1].type, 10, 200), 0);
    EXPECT_STREQ(GraphFilterShaderFileName(1, t.Entries[0]), pma[1].file);
    ASSERT_EQ(ApplyGraphFilter(g, pma[2].type, 1, 2, 3, 4, 5, 6, 7, 8), 0);
    EXPECT_STREQ(GraphFilterShaderFileName(1, t.Entries[0]), pma[2].file);

    // A saturation of 0.4 reaches the program as 2.0, -0.4 as it is; the
    // three registers are the same in both passes.
    ASSERT_EQ(ApplyGraphFilter(g, 5, 0, 0, 102, 0), 0);
    ASSERT_EQ(t.RegisterCount, 3);
    EXPECT_FLOAT_EQ(t.Registers[0][1], 2.0f);
    EXPECT_FLOAT_EQ(t.Registers[1][0], 0.5f);
    EXPECT_FLOAT_EQ(t.Registers[2][3], 1.0f);
    ASSERT_EQ(ApplyGraphFilter(g, 5, 0, 0, -102, 0), 0);
    EXPECT_FLOAT_EQ(t.Registers[0][1], -0.4f);

    // Down-scale rectangles: 100 x 60 by 4 and by 8; one zero register by
    // 2, sixteen by 8.
    std::vector<std::uint32_t> c;
    const int dest = MakeDrawable(100, 60, 2u, &c);
    ASSERT_EQ(ApplyGraphFilterToDest(g, dest, 2, 4), 0);
    EXPECT_EQ(t.QuadWidth[0], 25);
    EXPECT_EQ(t.QuadHeight[0], 15);
    ASSERT_EQ(ApplyGraphFilterToDest(g, dest, 2, 8), 0);
    EXPECT_EQ(t.QuadWidth[0], 12);
    EXPECT_EQ(t.QuadHeight[0], 7);
    EXPECT_EQ(t.RegisterCount, 16);
    QueryGraphTextureSize(g, &tw, &th);
    EXPECT_FLOAT_EQ(t.Registers[0][0], -3.0f / static_cast<float>(tw));
    EXPECT_FLOAT_EQ(t.Registers[0][1], -3.0f / static_cast<float>(th));
    EXPECT_FLOAT_EQ(t.Registers[15][0], 3.0f / static_cast<float>(tw));
    EXPECT_FLOAT_EQ(t.Registers[15][1], 3.0f / static_cast<float>(th));
    ASSERT_EQ(ApplyGraphFilterToDest(g, dest, 2, 2), 0);
    EXPECT_EQ(t.RegisterCount, 1);
    EXPECT_FLOAT_EQ(t.Registers[0][0], 0.0f);
    EXPECT_FLOAT_EQ(t.Registers[0][1], 0.0f);
    // A filter from one graph into another drawable graph draws straight
    // into it.
    EXPECT_EQ(t.Destinations[0], dest);
    DeleteGraphHandle(dest);
    DeleteGraphHandle(g);
}

// A graph lying at an offset in its image is copied first, and filters as
// the software filter does; one at (0, 0) of its own texture is read in
// place.
TEST_F(D3d9Filter, AnOffsetGraphIsCopiedFirst) {
    std::vector<std::uint32_t> a, b, c;
    const int big = MakeDrawable(64, 64, 5u, &a);
    const int part = CreateDerivedGraph(8, 5, 37, 23, big);
    ASSERT_GT(part, 0);
    const int dest = MakeDrawable(40, 30, 6u, &b);
    ASSERT_EQ(ApplyGraphFilterToDest(part, dest, 1, 16, 150), 0);
    EXPECT_EQ(D3D9FilterPassTrace.SourceCopies, 1);
    const auto device = Pixels(dest);
    // The software filter of the same pixels in a graph of their own.
    std::vector<std::uint32_t> same(37 * 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) same[y * 37 + x] = a[(y + 5) * 64 + x + 8];
    const int alone = MakeDrawable(37, 23, 0u, &c);
    BASEIMAGE image{};
    InitARGB8ColorFormat(&image.ColorFormat);
    image.Width = 37;
    image.Height = 23;
    image.Pitch = 37 * 4;
    image.Pixels = same.data();
    ASSERT_EQ(TransferDIBOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, alone), 0);
    const int softDest = MakeDrawable(40, 30, 6u, &b);
    GraphicsSystemState.GraphicsShadersAvailable = 0;
    ASSERT_EQ(ApplyGraphFilterToDest(alone, softDest, 1, 16, 150), 0);
    GraphicsSystemState.GraphicsShadersAvailable = 1;
    EXPECT_EQ(FirstDifference(device, Pixels(softDest), 40), "");
    // A graph at (0, 0) of its own texture is read where it is.
    ASSERT_EQ(ApplyGraphFilterToDest(alone, dest, 6), 0);
    EXPECT_EQ(D3D9FilterPassTrace.SourceCopies, 0);
    for (int g : {part, big, dest, alone, softDest}) DeleteGraphHandle(g);
}

// Into the back screen the passes draw into the back buffer and give the
// software bytes.
TEST_F(D3d9Filter, IntoTheBackScreenTheBytesAreTheSoftwareBytes) {
    std::vector<std::uint32_t> a;
    std::vector<std::uint8_t> results[2];
    for (int shaders : {1, 0}) {
        const int src = MakeDrawable(37, 23, 8u, &a);
        SetDrawTarget(DX_SCREEN_BACK);
        ClearDrawTarget();
        GraphicsSystemState.GraphicsShadersAvailable = shaders;
        ASSERT_EQ(ApplyGraphFilterRectToDest(src, DX_SCREEN_BACK, 0, 0, 37, 23, 10, 20, 1, 16, 100), 0);
        GraphicsSystemState.GraphicsShadersAvailable = 1;
        BASEIMAGE read{};
        const host::RECT r{10, 20, 47, 43};
        ASSERT_EQ(ReadScreenRectToBaseImage(&r, &read, DX_SCREEN_BACK, 0, 0, 0, 0), 0);
        for (int y = 0; y < 23; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(read.Pixels) + static_cast<std::ptrdiff_t>(y) * read.Pitch;
            for (int x = 0; x < 37; ++x) results[shaders].insert(results[shaders].end(), row + 4 * x, row + 4 * x + 3);
        }
        FlushPendingPlatformState();
        DeleteGraphHandle(src);
    }
    EXPECT_EQ(FirstDifference(results[1], results[0], 37), "");
}

// SSAO and the float colour scale draw nothing on this device, in place
// too, and answer 0.
TEST_F(D3d9Filter, SsaoAndTheFloatColourScaleLeaveThePicture) {
    std::vector<std::uint32_t> a;
    const int g = MakeDrawable(37, 23, 9u, &a);
    const auto before = Pixels(g);
    EXPECT_EQ(ApplyGraphFilter(g, 19, g, 1.0, 1.0, 1.0, 1.0, 0, 1.0), 0);
    EXPECT_EQ(ApplyGraphFilter(g, 20, 1.0, 1.0, 1.0, 1.0, 0.5, 0.5, 0.5, 0.5), 0);
    EXPECT_EQ(D3D9FilterPassTrace.Passes, 0);
    EXPECT_EQ(Pixels(g), before);
    DeleteGraphHandle(g);
}

// A gradient map that is the draw target is resolved before it is read.
TEST_F(D3d9Filter, AGradientMapThatIsTheDrawTargetIsResolvedFirst) {
    std::vector<std::uint32_t> a, b;
    const int g = MakeDrawable(37, 23, 10u, &a);
    const int map = MakeDrawable(64, 1, 11u, &b);
    ASSERT_EQ(SetDrawTarget(map), 0);
    ASSERT_EQ(ApplyGraphFilter(g, 9, map, 0), 0);
    EXPECT_EQ(D3D9FilterPassTrace.Resolves, 1);
    SetDrawTarget(DX_SCREEN_BACK);
    ASSERT_EQ(ApplyGraphFilter(g, 9, map, 0), 0);
    EXPECT_EQ(D3D9FilterPassTrace.Resolves, 0);
    DeleteGraphHandle(g);
    DeleteGraphHandle(map);
}

// The level filter binds its lookup graph as texture 1 of its own pass:
// the user's shader texture 1 stays as it was.
TEST_F(D3d9Filter, TheLevelFilterLeavesUserTextureSlotOne) {
    std::vector<std::uint32_t> a, b;
    const int g = MakeDrawable(37, 23, 12u, &a);
    const int user = MakeDrawable(8, 8, 13u, &b);
    ASSERT_EQ(SetUseTextureToShader(1, user), 0);
    ASSERT_EQ(ApplyGraphFilter(g, 7, 10, 240, 120, 0, 255), 0);
    EXPECT_GT(D3D9FilterPassTrace.Passes, 0);
    EXPECT_EQ(ShaderSelection.Textures[1], user);
    SetUseTextureToShader(1, -1);
    DeleteGraphHandle(g);
    DeleteGraphHandle(user);
}

// A shader file the archive lacks: its line on every call, -1 from the
// body (the call itself goes on), the entry left to try again.
TEST_F(D3d9Filter, AMissingFileIsLoggedOnEveryCall) {
    TerminateGraphics();
    SetD3D9ShaderPackTextsForTesting(nullptr, nullptr, kEmptyFilterArchive);
    ASSERT_NO_FATAL_FAILURE(frontEnd_.StartOnD3D9());
    std::vector<std::uint32_t> a;
    const int g = MakeDrawable(37, 23, 14u, &a);
    const auto before = Pixels(g);
    for (int call = 0; call < 2; ++call) {
        const auto log = LogOf([&] { EXPECT_EQ(ApplyGraphFilter(g, 6), 0); });
        int lines = 0;
        for (const std::string& l : log) lines += l == "フィルター用シェーダーの作成に失敗しました Invert.pso" ? 1 : 0;
        std::string all;
        for (const std::string& l : log) all += l + "|";
        EXPECT_EQ(lines, 1) << call << " " << all;
        EXPECT_EQ(GRAPHFILTER_SHADER_TABLE[kFilterEntryInvert], -1);
    }
    EXPECT_EQ(D3D9FilterPassTrace.Passes, 0);
    // Nothing drawn, and no unwritten work target copied over the picture.
    EXPECT_EQ(Pixels(g), before);
    DeleteGraphHandle(g);
    TerminateGraphics();
    SetD3D9ShaderPackTextsForTesting(nullptr, nullptr, nullptr);
    ASSERT_NO_FATAL_FAILURE(frontEnd_.StartOnD3D9());
}

// After a screen-mode reset the filters work again: the shaders the table
// held are deleted, not left alive, and a later deletion of an old handle
// leaves the new entry alone.
TEST_F(D3d9Filter, AResetDeletesTheShadersItForgets) {
    std::vector<std::uint32_t> a;
    const int g = MakeDrawable(37, 23, 15u, &a);
    ASSERT_EQ(ApplyGraphFilter(g, 6), 0);
    const int old = GRAPHFILTER_SHADER_TABLE[kFilterEntryInvert];
    ASSERT_GE(old, 0);
    ASSERT_NE(GetHandleEntry(old), nullptr);
    ResetGraphFilterShaderTable();
    EXPECT_EQ(GetHandleEntry(old), nullptr);
    EXPECT_EQ(GRAPHFILTER_SHADER_TABLE[kFilterEntryInvert], -1);
    const auto before = Pixels(g);
    ASSERT_EQ(ApplyGraphFilter(g, 6), 0);
    const int renewed = GRAPHFILTER_SHADER_TABLE[kFilterEntryInvert];
    ASSERT_GE(renewed, 0);
    EXPECT_NE(Pixels(g), before);
    DeleteHandle(old);
    EXPECT_EQ(GRAPHFILTER_SHADER_TABLE[kFilterEntryInvert], renewed);
    // Deleting the live handle puts -1 back, and the next call makes it again.
    DeleteHandle(renewed);
    EXPECT_EQ(GRAPHFILTER_SHADER_TABLE[kFilterEntryInvert], -1);
    ASSERT_EQ(ApplyGraphFilter(g, 6), 0);
    EXPECT_GE(GRAPHFILTER_SHADER_TABLE[kFilterEntryInvert], 0);
    EXPECT_EQ(Pixels(g), before);
    DeleteGraphHandle(g);
}

}  // namespace
}  // namespace d3d9_backend_test

namespace d3d9_backend_test {
namespace {

// Every graph blend type but the channel mix, plain and premultiplied,
// through the dispatcher's blend pass: the software blend's bytes (the
// soft light, whose curve is a power, within one step).
TEST_F(D3d9Filter, EveryBlendTypeGivesTheSoftwareBlendBytes) {
    for (int type = 0; type <= 33; ++type) {
        if (type == 1 || type == 18) continue;
        SCOPED_TRACE(type);
        std::vector<std::uint8_t> results[2];
        int codes[2] = {-9, -9};
        for (int shaders : {1, 0}) {
            std::vector<std::uint32_t> a, b, c;
            const int src = MakeDrawable(37, 23, 21u, &a);
            const int blend = MakeDrawable(37, 23, 22u, &b);
            const int dest = MakeDrawable(40, 30, 23u, &c);
            GraphicsSystemState.GraphicsShadersAvailable = shaders;
            const GRAPHFILTER_ARGS none{nullptr, 0};
            codes[shaders] =
                GraphFilter_Dispatch(1, src, blend, dest, 150, type, 2, 1, 35, 20, 0, 0, 0, 0, 0, 0, 3, 4, &none);
            if (shaders == 1) { EXPECT_EQ(D3D9FilterPassTrace.Passes, 1); }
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

}  // namespace
}  // namespace d3d9_backend_test

namespace d3d9_backend_test {
namespace {

// The channel mix by selectors: compiled programs (red selector 0 or 1),
// pattern programs, the generic one and swapped graphs give the software
// bytes; compiled entries past the code table write their line and draw
// nothing.
TEST_F(D3d9Filter, TheChannelMixGivesTheSoftwareBytes) {
    const struct {
        int r, g, b, a;
        bool drawn;
    } cases[] = {{0, 1, 2, 3, true},  {1, 0, 3, 2, true},  {4, 5, 6, 7, true},   {5, 4, 7, 6, true},
                 {0, 0, 0, 5, true},  {6, 6, 6, 1, true},  {0, 1, 2, 7, true},   {4, 5, 6, 2, true},
                 {3, 3, 3, 4, true},  {0, 5, 2, 9, true},  {12, 1, 4, 7, true},  {2, 1, 0, 3, false},
                 {3, 3, 3, 3, false}};
    for (int type : {1, 18}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(type) + ": " + std::to_string(c.r) + " " + std::to_string(c.g) + " " +
                         std::to_string(c.b) + " " + std::to_string(c.a));
            std::vector<std::uint8_t> results[2];
            std::vector<std::string> log;
            for (int shaders : {1, 0}) {
                std::vector<std::uint32_t> a, b, d;
                const int src = MakeDrawable(37, 23, 31u, &a);
                const int blend = MakeDrawable(37, 23, 32u, &b);
                const int dest = MakeDrawable(40, 30, 33u, &d);
                GraphicsSystemState.GraphicsShadersAvailable = shaders;
                const std::vector<GRAPHFILTER_ARG> values{c.r, c.g, c.b, c.a};
                const GRAPHFILTER_ARGS args{values.data(), 4};
                const auto run = [&] {
                    EXPECT_EQ(GraphFilter_Dispatch(1, src, blend, dest, 255, type, 0, 0, 37, 23, 0, 0, 0, 0, 0, 0,
                                                   1, 2, &args),
                              0);
                };
                if (shaders == 1) log = LogOf(run);
                else run();
                if (shaders == 1) { EXPECT_EQ(D3D9FilterPassTrace.Passes, c.drawn ? 1 : 0); }
                GraphicsSystemState.GraphicsShadersAvailable = 1;
                results[shaders] = Pixels(dest);
                // Nothing drawn: the destination keeps its pixels.
                if (!c.drawn && shaders == 1) {
                    EXPECT_EQ(std::memcmp(results[1].data(), d.data(), results[1].size()), 0);
                }
                for (int g : {src, blend, dest}) DeleteGraphHandle(g);
            }
            if (c.drawn) {
                EXPECT_EQ(FirstDifference(results[1], results[0], 40), "");
            } else {
                int lines = 0;
                for (const std::string& l : log) lines += l == "RGBAMixS フィルター用シェーダーの作成に失敗しました" ? 1 : 0;
                EXPECT_EQ(lines, 1);
            }
        }
    }
}

}  // namespace
}  // namespace d3d9_backend_test

namespace d3d9_backend_test {
namespace {

// Bicubic and Lanczos scaling of the whole source texture, up and down,
// within one step of the kernels in double precision; the quad lies at the
// pass target's corner whatever the destination position; the software
// renderer leaves the destination alone.
TEST_F(D3d9Filter, TheScalingFiltersFollowTheirKernels) {
    const struct {
        int w, h, width, height;
    } sizes[] = {{64, 64, 100, 37}, {32, 16, 13, 40}};
    for (const int type : {17, 18}) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::to_string(type) + ": " + std::to_string(s.w) + "x" + std::to_string(s.h) + " to " +
                         std::to_string(s.width) + "x" + std::to_string(s.height));
            std::vector<std::uint32_t> a, b;
            const int src = MakeDrawable(s.w, s.h, 41u + static_cast<std::uint32_t>(s.w), &a);
            int tw = 0, th = 0;
            ASSERT_EQ(QueryGraphTextureSize(src, &tw, &th), 0);
            ASSERT_EQ(tw, s.w);
            ASSERT_EQ(th, s.h);
            const int dest = MakeDrawable(s.width, s.height, 43u, &b);
            ASSERT_EQ(ApplyGraphFilterToDest(src, dest, type, s.width, s.height), 0);
            const D3D9_FILTER_PASS_TRACE& t = D3D9FilterPassTrace;
            ASSERT_EQ(t.Passes, 1);
            EXPECT_STREQ(GraphFilterShaderFileName(1, t.Entries[0]), type == 17 ? "Bicubic.pso" : "Lanczos3.pso");
            ASSERT_EQ(t.RegisterCount, 2);
            EXPECT_FLOAT_EQ(t.Registers[0][0], static_cast<float>(tw));
            EXPECT_FLOAT_EQ(t.Registers[0][1], static_cast<float>(th));
            EXPECT_FLOAT_EQ(t.Registers[1][0], (type == 17 ? 2.0f : 1.0f) / static_cast<float>(tw));
            const auto device = Pixels(dest);
            const auto reference =
                test_support::GraphFilterScaledReference(a, s.w, s.h, s.width, s.height, type == 17);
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
    std::vector<std::uint32_t> a, b;
    const int src = MakeDrawable(64, 64, 45u, &a);
    const int dest = MakeDrawable(240, 130, 46u, &b);
    ASSERT_EQ(ApplyGraphFilterRectToDest(src, dest, 0, 0, 64, 64, 30, 20, 17, 200, 100), 0);
    const D3D9_FILTER_PASS_TRACE& t = D3D9FilterPassTrace;
    ASSERT_EQ(t.Passes, 1);
    EXPECT_EQ(t.Destinations[0], dest);
    EXPECT_FLOAT_EQ(t.Quad[0][0], -0.5f);
    EXPECT_FLOAT_EQ(t.Quad[0][1], -0.5f);
    EXPECT_FLOAT_EQ(t.Quad[0][2], 199.5f);
    EXPECT_FLOAT_EQ(t.Quad[0][3], 99.5f);
    DeleteGraphHandle(src);
    DeleteGraphHandle(dest);
}

}  // namespace
}  // namespace d3d9_backend_test

namespace d3d9_backend_test {
namespace {

// A shadow map as a filter's source and destination: read where it lies
// (a single texture at its corner, never copied), written through its own
// surface, and blurred in place in floats as the end of a shadow-map draw
// blurs it.
TEST_F(D3d9Filter, AShadowMapIsReadWhereItLies) {
    constexpr int kW = 37, kH = 23;
    const int map = CreateHandle(HANDLE_TYPE_SHADOWMAP, 0, -1);
    ASSERT_GT(map, 0);
    SHADOW_MAP_ENTRY* m = GetShadowMapEntry(map, 0);
    ASSERT_NE(m, nullptr);
    m->Width = kW;
    m->Height = kH;
    m->BitDepth = 32;
    m->FloatType = 1;
    ASSERT_EQ(Graphics_D3D9_CreateShadowMapObjects(m, 0), 0);
    std::vector<std::uint32_t> a, b, c;
    const int src = MakeDrawable(kW, kH, 51u, &a);
    const int dest = MakeDrawable(kW, kH, 52u, &b);
    const D3D9_FILTER_PASS_TRACE& t = D3D9FilterPassTrace;
    // The red channel, turned over, into the map (one channel), and back.
    ASSERT_EQ(ApplyGraphFilterToDest(src, map, 6), 0);
    ASSERT_EQ(t.Passes, 1);
    EXPECT_EQ(t.Destinations[0], map);
    ASSERT_EQ(ApplyGraphFilterToDest(map, dest, 6), 0);
    ASSERT_EQ(t.Passes, 1);
    EXPECT_EQ(t.SourceCopies, 0);
    EXPECT_EQ(t.Destinations[0], dest);
    auto red = [](const std::vector<std::uint8_t>& p, std::size_t i) { return static_cast<int>(p[4 * i + 2]); };
    std::vector<std::uint8_t> got = Pixels(dest);
    ASSERT_EQ(got.size(), a.size() * 4);
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(red(got, i), static_cast<int>((a[i] >> 16) & 255)) << i;
        ASSERT_EQ(got[4 * i], 255) << i;
        ASSERT_EQ(got[4 * i + 3], 255) << i;
    }

    // In place: the pass reads a copy of the map, never the texture it draws.
    ASSERT_EQ(ApplyGraphFilter(map, 6), 0);
    // The Gauss blur in place: two passes, the second into the map itself.
    ASSERT_EQ(ApplyGraphFilter(map, 1, 8, 300), 0);
    ASSERT_EQ(t.Passes, 2);
    EXPECT_EQ(t.SourceCopies, 0);
    EXPECT_EQ(t.Destinations[1], map);
    ASSERT_EQ(ApplyGraphFilterToDest(map, dest, 6), 0);
    got = Pixels(dest);
    // The software blur of the same red channel, which drops the fraction
    // in each of its two passes: within two steps of the float blur.
    std::vector<std::uint32_t> grey(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) grey[i] = 0xFF000000u | (a[i] & 0x00FF0000u);
    std::vector<std::uint32_t> keep;
    const int soft = MakeDrawable(kW, kH, 0u, &keep);
    BASEIMAGE image{};
    InitARGB8ColorFormat(&image.ColorFormat);
    image.Width = kW;
    image.Height = kH;
    image.Pitch = kW * 4;
    image.Pixels = grey.data();
    ASSERT_EQ(TransferDIBOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, soft), 0);
    GraphicsSystemState.GraphicsShadersAvailable = 0;
    ASSERT_EQ(ApplyGraphFilter(soft, 1, 8, 300), 0);
    GraphicsSystemState.GraphicsShadersAvailable = 1;
    const std::vector<std::uint8_t> blurred = Pixels(soft);
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(255 - red(got, i) - red(blurred, i)));
    EXPECT_LE(worst, 2);

    Graphics_D3D9_ReleaseShadowMapObjects(&m->Header);
    DeleteHandle(map);
    for (int g : {src, dest, soft}) DeleteGraphHandle(g);
}

}  // namespace
}  // namespace d3d9_backend_test

namespace d3d9_backend_test {
namespace {

// Graphs read back as they hold their pixels: one that is no draw target
// (its texture is drawn to be read), and graphs cut out of a larger one at
// an offset, drawable or not (read once at their place, not twice); the
// software filter of such a graph reads it right, and the device gives its
// bytes.
TEST_F(D3d9Filter, EveryGraphReadsBackItsOwnPixels) {
    constexpr int kW = 64, kH = 48;
    std::vector<std::uint32_t> a;
    const int drawable = MakeDrawable(kW, kH, 61u, &a);
    BASEIMAGE image{};
    InitARGB8ColorFormat(&image.ColorFormat);
    image.Width = kW;
    image.Height = kH;
    image.Pitch = kW * 4;
    image.Pixels = a.data();
    const int plain = CreateGraphFromBaseImage(&image, nullptr, 1, 0);
    ASSERT_GT(plain, 0);
    const auto expect = [&](int x, int y, int w, int h) {
        std::vector<std::uint8_t> bytes;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const std::uint32_t p = a[static_cast<std::size_t>(y + j) * kW + x + i];
                for (int c = 0; c < 4; ++c) bytes.push_back(static_cast<std::uint8_t>(p >> (8 * c)));
            }
        return bytes;
    };
    EXPECT_EQ(FirstDifference(Pixels(plain), expect(0, 0, kW, kH), kW), "");
    for (const int whole : {drawable, plain}) {
        SCOPED_TRACE(whole == plain ? "not drawable" : "drawable");
        const int part = CreateDerivedGraph(9, 5, 37, 23, whole);
        ASSERT_GT(part, 0);
        EXPECT_EQ(FirstDifference(Pixels(part), expect(9, 5, 37, 23), 37), "");
        DeleteGraphHandle(part);
    }
    // Such a graph filtered in place gets the software's bytes, as the
    // software filter reads it through the same read-back.
    const int other = CreateGraphFromBaseImage(&image, nullptr, 1, 0);
    ASSERT_GT(other, 0);
    ASSERT_EQ(ApplyGraphFilter(plain, 1, 8, 200), 0);
    EXPECT_GT(D3D9FilterPassTrace.Passes, 0);
    GraphicsSystemState.GraphicsShadersAvailable = 0;
    ASSERT_EQ(ApplyGraphFilter(other, 1, 8, 200), 0);
    GraphicsSystemState.GraphicsShadersAvailable = 1;
    const auto soft = Pixels(other);
    EXPECT_NE(soft, expect(0, 0, kW, kH));
    EXPECT_EQ(FirstDifference(Pixels(plain), soft, kW), "");
    DeleteGraphHandle(other);
    DeleteGraphHandle(plain);
    DeleteGraphHandle(drawable);
}

}  // namespace
}  // namespace d3d9_backend_test

namespace d3d9_backend_test {
namespace {

// Into a draw target of four samples a pass ends with the scene closed and
// the samples resolved into the texture, which the next filter then reads.
TEST_F(D3d9Filter, AFilterIntoADrawTargetResolvesItsSamples) {
    std::vector<std::uint32_t> a, b;
    const int src = MakeDrawable(37, 23, 71u, &a);
    GRAPH_SETUP_PARAM setup{};
    InitGraphSetupParam(&setup, 32, 1, 0);
    setup.DrawTarget = 1;
    setup.DrawTargetAlpha = 1;
    setup.MultiSampleCount = 4;
    const int sampled = CreateEmptyGraphWithParam(&setup, 37, 23, 0, 0, 0, 0, 0);
    ASSERT_GT(sampled, 0);
    const D3D9_TILE_TEXTURES* textures = D3D9_FirstTileOf(GetGraphEntry(sampled, 0));
    ASSERT_NE(textures, nullptr);
    ASSERT_NE(textures->MultiSampleSurface, nullptr);
    const int back = MakeDrawable(37, 23, 72u, &b);
    ASSERT_EQ(ApplyGraphFilterToDest(src, sampled, 6), 0);
    EXPECT_EQ(D3D9FilterPassTrace.Destinations[0], sampled);
    EXPECT_EQ(D3D9StateCache.SceneOpen, 0);
    ASSERT_EQ(ApplyGraphFilterToDest(sampled, back, 6), 0);
    EXPECT_EQ(FirstDifference(Pixels(back), Pixels(src), 37), "");
    for (int g : {src, sampled, back}) DeleteGraphHandle(g);
}

}  // namespace
}  // namespace d3d9_backend_test
