// The front end's calls on Direct3D 9 against the software renderer and
// across a device reset: a blend graph placed at an offset, the 2-D
// transform (the vertex program, the scissor cut), the caller-vertex draw
// with a graph's coordinates, the draw settings a lost device leaves as they
// were, and a multisampled screen whose edges come out antialiased.
#include <cstdint>
#include <string>
#include <vector>

#include "d3d9_fixture.h"
#include "vudav/d3d9/d3d9_graph_draw.h"
#include "vudav/d3d9/d3d9_graph_texture.h"
#include "vudav/d3d9/d3d9_shader_code.h"
#include "vudav/d3d9/d3d9_shape.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/graphics/transform.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

constexpr int kW = 96, kH = 64;

// The draw target's [0, kW) x [0, kH) as 0x00RRGGBB.
std::vector<std::uint32_t> ReadScreen() {
    std::vector<std::uint32_t> pixels(kW * kH);
    BASEIMAGE image{};
    InitXRGB8ColorFormat(&image.ColorFormat);
    image.Width = kW;
    image.Height = kH;
    image.Pitch = kW * 4;
    image.Pixels = pixels.data();
    EXPECT_EQ(GetDrawTargetBaseImage(0, 0, kW, kH, &image), 0);
    for (std::uint32_t& p : pixels) p &= 0xFFFFFFu;
    return pixels;
}

// A 16 x 16 picture of colour steps, and a 64 x 64 blend picture of 4 x 4
// cells fully on or off, the level in every channel (alpha too: a device
// reads it there).
std::vector<std::uint32_t> Picture() {
    std::vector<std::uint32_t> p(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            p[y * 16 + x] = 0xFF000000u | static_cast<std::uint32_t>(y * 16 + 15) << 16 |
                            static_cast<std::uint32_t>(x * 16 + 15) << 8 | 0x80;
    return p;
}
std::vector<std::uint32_t> Checker() {
    std::vector<std::uint32_t> p(64 * 64);
    for (int i = 0; i < 64 * 64; ++i) p[i] = ((i % 64) / 4 + (i / 64) / 4) % 2 ? 0xFFFFFFFFu : 0u;
    return p;
}

int GraphOf(std::vector<std::uint32_t>& pixels, int size, bool blend) {
    COLOR_FORMAT argb{};
    InitARGB8ColorFormat(&argb);
    const BASEIMAGE b = ArgbImageView(argb, pixels, size, size);
    const int kept = GraphCreateSettings.BlendGraph;
    GraphCreateSettings.BlendGraph = blend ? 1 : 0;
    const int graph = CreateGraphFromBaseImage(&b, nullptr, 0, 0);
    GraphCreateSettings.BlendGraph = kept;
    return graph;
}

class D3d9FrontEndDraw : public D3d9BackendTest {
protected:
    void SetUp() override {
        D3d9BackendTest::SetUp();
        ScreenSettings.Width = ScreenSettings.RequestedWidth = kW;
        ScreenSettings.Height = ScreenSettings.RequestedHeight = kH;
    }
    FrontEndOnD3D9ThenSoftware frontEnd_;
};

// One scene through a blend graph at each place (a border without a range:
// each pixel shown or not): the device shows exactly the pixels the
// software renderer shows, and a placed blend graph differs from one laid
// as it is.
//
// The colours of a shown pixel are not the same by design of the two
// renderers. A border of range 0 or 1 is, on the device, an alpha test on
// the blend texture with blending off: a passing texel lands unchanged. The
// software renderer weighs the pixel by the blend-graph factor G (255 for a
// passing pixel) and, for a source with alpha drawn without the transparent
// colour, by A as well, dividing by 256 per factor:
// D' = ((S - D) * G * A + (D << 16)) >> 16, so 255 over 0 becomes 253. The
// test holds each side to its own rule: the device pixel is the texel, and
// the software pixel is that rule applied to the device pixel.
TEST_F(D3d9FrontEndDraw, ABlendGraphAtAnOffsetDrawsAsTheSoftwareRendererDraws) {
    const struct {
        int mode, x, y;
    } places[] = {{0, 0, 0}, {0, 5, 3}, {0, 40, 44}, {1, 12, 6}, {1, 20, 10}};
    auto scene = [&] {
        std::vector<std::vector<std::uint32_t>> frames;
        std::vector<std::uint32_t> picture = Picture(), checker = Checker();
        const int graph = GraphOf(picture, 16, false), blend = GraphOf(checker, 64, true);
        EXPECT_GT(graph, 0);
        EXPECT_GT(blend, 0);
        SetDrawTarget(DX_SCREEN_BACK);
        for (const auto& p : places) {
            Draw2DBox(0, 0, kW, kH, 0, 1);
            SetBlendGraphPlace(0, 0, p.mode);
            EXPECT_EQ(DrawGraphWithBlendGraphAt(20, 10, graph, 0, p.x, p.y, blend, 128, 0), 0);
            // The place goes back to what it was.
            int x = -1, y = -1, mode = -1;
            GetBlendGraphPlace(&x, &y, &mode);
            EXPECT_EQ(x, 0);
            EXPECT_EQ(y, 0);
            EXPECT_EQ(mode, p.mode);
            frames.push_back(ReadScreen());
        }
        SetBlendGraphPlace(0, 0, 0);
        DeleteGraphHandle(graph);
        DeleteGraphHandle(blend);
        return frames;
    };
    ASSERT_NO_FATAL_FAILURE(frontEnd_.StartOnD3D9());
    const auto device = scene();
    ASSERT_NO_FATAL_FAILURE(frontEnd_.SwitchToSoftware());
    const auto software = scene();
    TerminateGraphics();
    ASSERT_EQ(device.size(), std::size(places));
    ASSERT_EQ(software.size(), device.size());
    for (std::size_t i = 0; i < device.size(); ++i) {
        SCOPED_TRACE(i);
        // Exactly the same pixels shown; each software channel is the
        // device channel (the texel, over a black destination) weighed by
        // G = A = 255.
        int shown = 0, placedApart = 0, notTexel = 0, colourApart = 0;
        for (int k = 0; k < kW * kH; ++k) {
            const std::uint32_t a = device[i][k], b = software[i][k];
            shown += a != 0 ? 1 : 0;
            placedApart += (a != 0) != (b != 0) ? 1 : 0;
            // Every texel of the picture has blue 0x80 and red, green of
            // the form 16n + 15.
            if (a != 0) notTexel += (a & 0xFF) != 0x80 || (a >> 8 & 0xF) != 0xF || (a >> 16 & 0xF) != 0xF ? 1 : 0;
            for (int sh = 0; sh < 24; sh += 8) {
                const std::uint32_t s = a >> sh & 0xFF;
                colourApart += (s * 255 * 255) >> 16 != (b >> sh & 0xFF) ? 1 : 0;
            }
        }
        EXPECT_EQ(notTexel, 0);
        EXPECT_EQ(placedApart, 0);
        EXPECT_EQ(colourApart, 0);
        EXPECT_EQ(shown, 128) << "half the graph's pixels pass the checker";
    }
    EXPECT_NE(device[1], device[0]);
    EXPECT_NE(device[3], device[0]);
    // Anchored to the target at the graph's own place: as laid over it.
    EXPECT_EQ(device[4], device[0]);
}

// Under the 2-D transform the draws go through the library's 2-D vertex
// program and move with the matrix; the draw area cuts them on the device
// (the scissor), not in the batch. Switched off, draws are cut in the
// batch again and land where they did.
TEST_F(D3d9FrontEndDraw, TheTwoDimensionalTransformMovesDrawsAndLeavesTheCutToTheScissor) {
    ASSERT_NO_FATAL_FAILURE(frontEnd_.StartOnD3D9());
    ASSERT_EQ(D3D9DeviceSettings.ProgrammableShaders, 1);
    SetDrawTarget(DX_SCREEN_BACK);
    auto covered = [](const std::vector<std::uint32_t>& f, int x0, int y0, int x1, int y1) {
        int inside = 0, outside = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (f[y * kW + x] != 0) (x >= x0 && x < x1 && y >= y0 && y < y1 ? inside : outside)++;
        return std::pair{inside, outside};
    };
    FLOAT4X4 move{};
    CreateIdentityMatrix(&move);
    move.m[3][0] = 10.0f;
    move.m[3][1] = 5.0f;
    const struct {
        const char* name;
        bool transform;
        int x0, y0, x1, y1;  // where the box lands
    } cases[] = {{"off", false, 0, 0, 8, 8}, {"moved", true, 10, 5, 18, 13}, {"off again", false, 0, 0, 8, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetTransform2D();
        SetDrawClipArea(0, 0, kW, kH);
        Draw2DBox(0, 0, kW, kH, 0, 1);
        if (c.transform) { EXPECT_EQ(SetTransform2D(&move), 0); }
        Draw2DBox(0, 0, 8, 8, 0xFFFFFF, 1);
        FlushDrawBatch();
        EXPECT_EQ(GraphicsDrawState.Use2DTransform, c.transform ? 1 : 0);
        EXPECT_EQ(D3D9StateCache.VertexShader, c.transform ? D3D9BaseShaders.Vertex2D : nullptr);
        EXPECT_EQ(D3D9StateCache.ScissorTest, c.transform ? 1 : 0);
        const auto [inside, outside] = covered(ReadScreen(), c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(inside, 64);
        EXPECT_EQ(outside, 0);
    }

    // A box and a graph reaching out of the draw area: with the switch on the
    // batch holds them whole, and the device cuts them at the area.
    std::vector<std::uint32_t> picture = Picture();
    const int graph = GraphOf(picture, 16, false);
    ASSERT_GT(graph, 0);
    FLOAT4X4 identity{};
    CreateIdentityMatrix(&identity);
    for (const bool transform : {true, false}) {
        SCOPED_TRACE(transform ? "transform on" : "transform off");
        ResetTransform2D();
        SetDrawClipArea(0, 0, kW, kH);
        Draw2DBox(0, 0, kW, kH, 0, 1);
        if (transform) SetTransform2D(&identity);
        SetDrawClipArea(10, 10, 50, 40);
        ApplyDraw2DMatrices();
        ASSERT_EQ(Graphics_D3D9_Draw2DFillBox(0, 0, 30, 30, 0xFFFFFFFFu), 0);
        float x = -1, y = -1;
        std::memcpy(&x, D3D9VertexBatch.WritePointer - 6 * 20, 4);
        std::memcpy(&y, D3D9VertexBatch.WritePointer - 6 * 20 + 4, 4);
        EXPECT_EQ(x, transform ? 0.0f : 10.0f);
        EXPECT_EQ(y, transform ? 0.0f : 10.0f);
        DrawGraphAt(42, 30, graph, 0);
        FlushDrawBatch();
        SetDrawClipArea(0, 0, kW, kH);
        const std::vector<std::uint32_t> f = ReadScreen();
        const auto [inside, outside] = covered(f, 10, 10, 50, 40);
        EXPECT_EQ(inside, 20 * 20 + 8 * 10);
        EXPECT_EQ(outside, 0);
        // The graph's texel (0, 0) at (42, 30): the cut keeps its texels in place.
        EXPECT_EQ(f[30 * kW + 42], picture[0] & 0xFFFFFFu);
        EXPECT_EQ(f[39 * kW + 49], picture[9 * 16 + 7] & 0xFFFFFFu);
    }
    ResetTransform2D();
    DeleteGraphHandle(graph);
    TerminateGraphics();
}

// The caller's vertices with a graph's first-tile coordinates, each flip
// swapping its axis, and the set-up bits each switch leaves; a ShadowMap
// handle that is no valid map binds and prepares nothing.
TEST_F(D3d9FrontEndDraw, CallerVerticesTakeTheGraphsCoordinatesAndItsFlips) {
    ASSERT_NO_FATAL_FAILURE(frontEnd_.StartOnD3D9());
    std::vector<std::uint32_t> picture = Picture();
    const int graph = GraphOf(picture, 16, false);
    ASSERT_GT(graph, 0);
    const float u1 = GetGraphEntry(graph, 0)->DrawTiles[0].Corners[1][2];
    const float v1 = GetGraphEntry(graph, 0)->DrawTiles[0].Corners[2][3];
    const GRAPH_FORMAT_DESC& format = GetGraphEntry(graph, 0)->Image->Format;
    const int formatBits = (format.AlphaChannel ? 0x10000 : 0) | (format.AlphaTest ? 0x20000 : 0);
    struct Vertex {
        float x, y, z, rhw;
        std::uint32_t color;
        float u, v;
    };
    const struct {
        int fillUV, depth3D, flipX, flipY;
        int extra;  // set-up bits added to the caller's
        float u[6], v[6];
    } cases[] = {
        {1, 0, 0, 0, 0x1000, {0, u1, 0, u1, 0, u1}, {0, 0, v1, v1, v1, 0}},
        {1, 0, 1, 0, 0x1000, {u1, 0, u1, 0, u1, 0}, {0, 0, v1, v1, v1, 0}},
        {1, 0, 0, 1, 0x1000, {0, u1, 0, u1, 0, u1}, {v1, v1, 0, 0, 0, v1}},
        {1, 1, 1, 1, 0x1880, {u1, 0, u1, 0, u1, 0}, {v1, v1, 0, 0, 0, v1}},
        {0, 0, 0, 0, 0x5078, {9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9}},
        {0, 1, 0, 0, 0x58F8, {9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fillUV) + std::to_string(c.depth3D) + std::to_string(c.flipX) +
                     std::to_string(c.flipY));
        Vertex v[6];
        for (int i = 0; i < 6; ++i) v[i] = Vertex{static_cast<float>(i), 0, 0, 1, 0xFFFFFFFFu, 9, 9};
        const std::uint32_t calls = ScreenSettings.DrawCallCount;
        ASSERT_EQ(Graphics_D3D9_DrawPrimitiveWithGraph(v, 6, 4, graph, 0x2, c.fillUV, c.depth3D, c.flipX, c.flipY, 0,
                                                       0),
                  0);
        EXPECT_EQ(ScreenSettings.DrawCallCount, calls + 1);
        EXPECT_EQ(D3D9DrawParams.LastSetupFlags, 0x2 | c.extra | 0x8000 | formatBits);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(v[i].u, c.u[i]) << i;
            EXPECT_EQ(v[i].v, c.v[i]) << i;
        }
    }
    // Counts of nothing draw nothing; an unknown type is refused.
    Vertex none[1]{};
    const std::uint32_t calls = ScreenSettings.DrawCallCount;
    EXPECT_EQ(Graphics_D3D9_DrawPrimitiveWithGraph(none, 0, 4, graph, 0, 1, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(Graphics_D3D9_DrawPrimitiveWithGraph(none, -3, 4, graph, 0, 1, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(Graphics_D3D9_DrawPrimitiveWithGraph(none, 1, 9, graph, 0, 1, 0, 0, 0, 0, 0), -1);
    // More vertices than the batch holds go out at once all the same.
    std::vector<Vertex> many(3000, Vertex{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0});
    EXPECT_EQ(Graphics_D3D9_DrawPrimitiveWithGraph(many.data(), 3000, 4, graph, 0, 1, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(ScreenSettings.DrawCallCount, calls + 1);
    // An invalid ShadowMap handle: no texture bound, no preparation, no draw.
    const int prepared = D3D9PrepareDrawCallsForTesting();
    Vertex six[6]{};
    EXPECT_EQ(Graphics_D3D9_DrawPrimitiveWithGraph(six, 6, 4, 0x48000001, 0, 1, 0, 0, 0, 0, 1), 0);
    EXPECT_EQ(D3D9PrepareDrawCallsForTesting(), prepared);
    EXPECT_EQ(ScreenSettings.DrawCallCount, calls + 1);
    DeleteGraphHandle(graph);
    TerminateGraphics();
}

// A lost device in the middle of drawing: the reset leaves the blend mode,
// filter, brightness, draw area, matrices and draw target as they were, and
// the same scene drawn again gives the same pixels.
std::vector<std::uint32_t> g_resetPicture;
int g_resetGraph = -1;

TEST_F(D3d9FrontEndDraw, AResetLeavesTheDrawSettingsAsTheyWere) {
    ASSERT_NO_FATAL_FAILURE(frontEnd_.StartOnD3D9());
    g_resetPicture = Picture();
    g_resetGraph = GraphOf(g_resetPicture, 16, false);
    ASSERT_GT(g_resetGraph, 0);
    // The picture came from memory the library does not keep: put it back.
    SetRestoreGraphCallback([] {
        COLOR_FORMAT argb{};
        InitARGB8ColorFormat(&argb);
        const BASEIMAGE b = ArgbImageView(argb, g_resetPicture, 16, 16);
        const host::RECT all{0, 0, 16, 16};
        TransferBaseImageToGraph(&all, 0, 0, g_resetGraph, &b, nullptr, 0, 0, 0);
    });
    SetDrawTarget(DX_SCREEN_BACK);
    SetDrawClipArea(0, 0, kW, kH);
    Draw2DBox(0, 0, kW, kH, 0x203040, 1);
    SetBlendMode(1, 160);
    SetDrawTextureFilter(1);
    SetDrawBrightness(255, 200, 128);
    SetDrawClipArea(4, 2, 90, 60);
    DOUBLE4X4 view{};
    CreateIdentityMatrixDouble(&view);
    view.m[3][0] = 3.0;
    SetViewMatrix(&view);
    const int projectionKind = TransformState.ProjectionKind;
    auto scene = [] {
        DrawGraphAt(10, 8, g_resetGraph, 0);
        DrawGraphStretched(30, 6, 70, 50, g_resetGraph, 0);
        Draw2DBox(60, 40, 100, 70, 0xFFFFFF, 1);
        FlushDrawBatch();
        return ReadScreen();
    };
    const std::vector<std::uint32_t> before = scene();
    const GRAPHICS_DRAW_STATE settings = GraphicsDrawState;
    const TRANSFORM_STATE transforms = TransformState;

    RestoreGraphicsSystem();
    ASSERT_EQ(GRAPHICS_API_TYPE, GRAPHICS_API_TYPE_D3D9);
    int mode = 0, param = 0;
    GetBlendMode(&mode, &param);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(param, 160);
    const GRAPHICS_DRAW_STATE& now = GraphicsDrawState;
    EXPECT_EQ(now.TextureFilter, 1);
    EXPECT_EQ(now.DrawBright, settings.DrawBright);
    EXPECT_EQ(now.RenderTarget[0], DX_SCREEN_BACK);
    EXPECT_EQ(now.DrawArea.left, 4);
    EXPECT_EQ(now.DrawArea.top, 2);
    EXPECT_EQ(now.DrawArea.right, 90);
    EXPECT_EQ(now.DrawArea.bottom, 60);
    EXPECT_EQ(std::memcmp(&TransformState.View, &transforms.View, sizeof transforms.View), 0);
    EXPECT_EQ(std::memcmp(&TransformState.Projection, &transforms.Projection, sizeof transforms.Projection), 0);
    EXPECT_EQ(std::memcmp(&TransformState.Viewport, &transforms.Viewport, sizeof transforms.Viewport), 0);
    EXPECT_EQ(TransformState.ProjectionKind, projectionKind);

    // The back buffer is a new one: the frame starts over as the first did.
    SetDrawClipArea(0, 0, kW, kH);
    SetBlendMode(0, 255);
    SetDrawBrightness(255, 255, 255);
    Draw2DBox(0, 0, kW, kH, 0x203040, 1);
    SetDrawBrightness(255, 200, 128);
    SetBlendMode(1, 160);
    SetDrawClipArea(4, 2, 90, 60);
    EXPECT_EQ(scene(), before);
    SetRestoreGraphCallback(nullptr);
    ClearRestoreGraphCallback();
    DeleteGraphHandle(g_resetGraph);
    TerminateGraphics();
}

// A screen asked for with four samples starts on the device with them; a
// white triangle's slanted edges on black read back with pixels strictly
// between the two. A count the GL cannot give falls to the next lower one
// it can.
class D3d9MultiSample : public D3d9BackendTest {
protected:
    void SetUp() override {
        D3d9BackendTest::SetUp();
        kept_ = GraphicsDrawState;
        GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
        s.DrawArea = {0, 0, 640, 480};
        s.DrawBright = 0xFFFFFF;
        s.BlendMode = 0;
        s.BlendParam = 255;
        s.AlphaTestMode = -1;
        s.FillMode = 3;
        s.Depth2D = 0.0f;
        s.Use2DTransform = 0;
    }
    void TearDown() override {
        GraphicsDrawState = kept_;
        D3d9BackendTest::TearDown();
    }
    GRAPHICS_DRAW_STATE kept_{};
};

TEST_F(D3d9MultiSample, AFourSampleScreenStartsAndItsEdgesAreAntialiased) {
    D3D9DeviceSettings.MultiSampleType = 4;
    std::vector<std::string> log;
    log = LogOf([] { EXPECT_EQ(Graphics_D3D9_TrySetupDevice(), 0); });
    ASSERT_NE(D3D9DeviceData.Device, nullptr);
    EXPECT_EQ(D3D9DeviceSettings.MultiSampleType, 4);
    EXPECT_EQ(D3D9DeviceData.BackBufferLock, 0);
    EXPECT_TRUE(Has(log, "フルシーンアンチエイリアスを使用する場合はバックバッファはロックできません"));
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(D3D9DeviceData.BackBuffer->GetDesc(&desc), 0);
    EXPECT_EQ(desc.MultiSampleType, 4u);

    ASSERT_EQ(Graphics_D3D9_StateCache_Initialize(), 0);
    D3D9DeviceData.Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(Graphics_D3D9_Draw2DTriangle(10, 10, 120, 30, 40, 100, 0xFFFFFFFFu, 1), 0);
    Graphics_D3D9_FlushVertexBatch(0);
    const host::RECT rect{0, 0, 128, 128};
    BASEIMAGE image{};
    ASSERT_EQ(Graphics_D3D9_LockDrawTargetRect(&rect, &image, nullptr, 0, 1), 0);
    int white = 0, between = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            std::uint32_t p = 0;
            std::memcpy(&p, static_cast<const std::uint8_t*>(image.Pixels) + y * image.Pitch + x * 4, 4);
            const int g = static_cast<int>(p >> 8 & 0xFF);
            if (g == 255) ++white;
            else if (g > 0) ++between;
        }
    Graphics_D3D9_UnlockDrawTargetRect();
    EXPECT_GT(white, 3000);
    EXPECT_GT(between, 40);
}

TEST_F(D3d9MultiSample, ACountTheGlCannotGiveFallsToALowerOne) {
    D3D9DeviceSettings.MultiSampleType = 16;
    D3D9DeviceSettings.MultiSampleQuality = 5;
    const std::vector<std::string> log = LogOf([] { EXPECT_EQ(Graphics_D3D9_TrySetupDevice(), 0); });
    ASSERT_NE(D3D9DeviceData.Device, nullptr);
    const int type = D3D9DeviceSettings.MultiSampleType;
    EXPECT_GE(type, 2);
    EXPECT_LT(type, 16);
    EXPECT_TRUE(Has(log, "マルチサンプル数 16 は使えません。" + std::to_string(type) + " を使用します"));
    EXPECT_EQ(D3D9DeviceSettings.MultiSampleQuality, 0);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(D3D9DeviceData.BackBuffer->GetDesc(&desc), 0);
    EXPECT_EQ(desc.MultiSampleType, static_cast<D3DMULTISAMPLE_TYPE>(type));
}

}  // namespace
}  // namespace d3d9_backend_test
