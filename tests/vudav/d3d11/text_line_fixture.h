// A line of text drawn white on black through the front end on the renderer
// of the choice, read back as 0x00RRGGBB pixels: the fixture of the tests
// that set the device's text beside the software renderer's.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "d3d11_fixture.h"
#include "host/d3d9/d3d9.h"
#include "texture_read_back.h"
#include "vudav/d3d11/d3d11_screen.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/font/font.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"

namespace d3d11_backend_test {

constexpr int kTextW = 160, kTextH = 40;

inline int g_textStarted = 0;

// Graphics hooks that count the library as started once graphics are (the
// draws wait for nothing then).
class TextLineTest : public D3D11BackendTest {
protected:
    void SetUp() override {
        D3D11BackendTest::SetUp();
        host::ResetD3d9HooksForTesting();
        VuDav::GRAPHICS_NEIGHBOUR_HOOKS graphics{};
        graphics.IsWindowMode = [] { return 1; };
        graphics.IsLibraryStarted = [] { return g_textStarted; };
        graphics.RestartInputSystem = [] { return 0; };
        VuDav::SetGraphicsNeighbourHooks(&graphics);
    }
    void TearDown() override {
        D3D11BackendTest::TearDown();
        host::ResetD3d9HooksForTesting();
    }
};

// The Direct3D 11 device's back screen (the sub back buffer where there is
// one) after the batch was drawn.
inline std::vector<std::uint32_t> D3D11TextScreen() {
    using namespace VuDav;
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    host::ID3D11Texture2D* texture =
        D3D11SubBackBuffer.Texture ? D3D11SubBackBuffer.Texture : D3D11OutputWindows[0].BackBuffer;
    host::D3D11_TEXTURE2D_DESC d{};
    const std::vector<std::uint32_t> texels = ReadBackTexels(texture, &d);
    std::vector<std::uint32_t> pixels;
    if (texels.empty()) return pixels;
    for (int y = 0; y < kTextH; ++y)
        for (int x = 0; x < kTextW; ++x) pixels.push_back(TexelRgb(texels[y * d.Width + x], d.Format));
    return pixels;
}

// The screen after `line` was drawn white on black at (4, 8) with a font of
// the type (negative: the default font) on the renderer of the choice (0
// software, 1 Direct3D 9, 3 Direct3D 11); turned: through the transformed
// form with angle 0 about its start; edge types draw their edge in
// edgeColor. The renderer that started lands in *apiType.
inline std::vector<std::uint32_t> DrawTextLine(int apiChoice, bool turned, int fontType, const char16_t* line,
                                               int* apiType, unsigned edgeColor = 0) {
    using namespace VuDav;
    std::vector<std::uint32_t> pixels;
    SetGraphicsApiChoice(apiChoice);
    SetGraphicsStartScreen(kTextW, kTextH, 32);
    if (InitializeGraphics() != 0) return pixels;
    g_textStarted = 1;
    *apiType = GetGraphicsApiType();
    if (InitializeFontSystem() == 0) {
        SetDrawTarget(DX_SCREEN_BACK);
        ClearDrawTarget();
        const int font = fontType < 0 ? GetDefaultFontHandle() : CreateFontHandle("", 16, 6, fontType, -1, -1, 0, -1);
        const int drawn = turned ? DrawTransformedStringWithFontW(4, 8, 1.0, 1.0, 0.0, 0.0, 0.0, 0xFFFFFF, font, edgeColor,
                                                                  0, line, -1)
                                 : DrawStringWithFontW(4, 8, line, -1, 0xFFFFFF, font, edgeColor, 0);
        EXPECT_EQ(drawn, 0);
        if (*apiType == GRAPHICS_API_TYPE_D3D11) {
            pixels = D3D11TextScreen();
        } else {
            for (int y = 0; y < kTextH; ++y)
                for (int x = 0; x < kTextW; ++x)
                    pixels.push_back(static_cast<std::uint32_t>(GetScreenPixel(x, y)) & 0xFFFFFFu);
        }
        TerminateFontSystem();
    }
    g_textStarted = 0;
    TerminateGraphics();
    SetGraphicsApiChoice(0);
    return pixels;
}

}  // namespace d3d11_backend_test
