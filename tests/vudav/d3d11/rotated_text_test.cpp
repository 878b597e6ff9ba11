// A line of text through the front end: on Direct3D 11 drawn turned by
// angle 0, so each glyph goes through the quad-list draw, against the same
// line drawn plainly on the device and by the software renderer.
#include <gtest/gtest.h>

#include <vector>

#include "d3d11_fixture.h"
#include "vudav/d3d11/d3d11_screen.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/font/font.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"

namespace d3d11_backend_test {
namespace rotated_text_test {

using namespace VuDav;

constexpr int kW = 160, kH = 40;
constexpr const char16_t* kLine = u"Turned 0: AaWg 123";

inline int g_started = 0;

// Graphics hooks that count the library as started once graphics are (the
// draws wait for nothing then).
class QuadListText : public D3D11BackendTest {
protected:
    void SetUp() override {
        D3D11BackendTest::SetUp();
        GRAPHICS_NEIGHBOUR_HOOKS graphics{};
        graphics.IsWindowMode = [] { return 1; };
        graphics.IsLibraryStarted = [] { return g_started; };
        graphics.RestartInputSystem = [] { return 0; };
        SetGraphicsNeighbourHooks(&graphics);
    }
};

// The device's back screen (the sub back buffer where there is one) after
// the batch was drawn, as 0x00RRGGBB.
std::vector<std::uint32_t> DeviceScreen() {
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    host::ID3D11Texture2D* texture =
        D3D11SubBackBuffer.Texture ? D3D11SubBackBuffer.Texture : D3D11OutputWindows[0].BackBuffer;
    host::D3D11_TEXTURE2D_DESC d{};
    D3D11_Texture2D_GetDesc(texture, &d);
    const bool bgra = d.Format == host::DXGI_FORMAT_B8G8R8A8_UNORM;
    d.Usage = host::D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.MiscFlags = 0;
    d.MipLevels = 1;
    d.CPUAccessFlags = host::D3D11_CPU_ACCESS_READ;
    host::ID3D11Texture2D* staging = nullptr;
    std::vector<std::uint32_t> pixels;
    if (D3D11_CreateTexture2D(&d, nullptr, &staging) != host::S_OK) return pixels;
    D3D11_CopyResource(staging, texture);
    host::D3D11_MAPPED_SUBRESOURCE m{};
    if (D3D11_Map(staging, 0, host::D3D11_MAP_READ, 0, &m) == host::S_OK) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const auto* p = static_cast<const std::uint8_t*>(m.pData) + y * m.RowPitch + x * 4;
                const std::uint32_t r = bgra ? p[2] : p[0], g = p[1], b = bgra ? p[0] : p[2];
                pixels.push_back(r << 16 | g << 8 | b);
            }
        D3D11_Unmap_ASync(staging, 0, 0);
    }
    D3D11_ReleaseTexture2D(staging);
    return pixels;
}

// The screen after the line was drawn white on black at (4, 8), on the
// renderer of the choice (0 software, 3 Direct3D 11); turned: through the
// transformed form with angle 0 about its start.
std::vector<std::uint32_t> DrawLine(int apiChoice, bool turned, int fontType, int* apiType) {
    std::vector<std::uint32_t> pixels;
    SetGraphicsApiChoice(apiChoice);
    SetGraphicsStartScreen(kW, kH, 32);
    if (InitializeGraphics() != 0) return pixels;
    g_started = 1;
    *apiType = GetGraphicsApiType();
    if (InitializeFontSystem() == 0) {
        SetDrawTarget(DX_SCREEN_BACK);
        ClearDrawTarget();
        const int font = fontType < 0 ? GetDefaultFontHandle() : CreateFontHandle("", 16, 6, fontType, -1, -1, 0, -1);
        const int drawn = turned ? DrawTransformedStringWithFontW(4, 8, 1.0, 1.0, 0.0, 0.0, 0.0, 0xFFFFFF, font, 0, 0,
                                                                  kLine, -1)
                                 : DrawStringWithFontW(4, 8, kLine, -1, 0xFFFFFF, font, 0, 0);
        EXPECT_EQ(drawn, 0);
        if (*apiType == GRAPHICS_API_TYPE_SOFTWARE) {
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) pixels.push_back(static_cast<std::uint32_t>(GetScreenPixel(x, y)) & 0xFFFFFFu);
        } else {
            pixels = DeviceScreen();
        }
        TerminateFontSystem();
    }
    g_started = 0;
    TerminateGraphics();
    SetGraphicsApiChoice(0);
    return pixels;
}

// A line of antialiased text turned by angle 0 goes glyph by glyph
// through the quad-list draw: it shows exactly the pixels the plain draw of
// the same line shows on the device; against the software renderer every
// pixel the software line lights is lit in the same place. The levels
// differ by the glyph caches' own: a texture cache keeps 64 coverage
// levels (full coverage alpha 252), a memory-image cache 16 (240), so the
// device's text is brighter by up to about 20 on this line and lights a
// few more faint edge pixels.
TEST_F(QuadListText, ATurnedLineEqualsThePlainLineAndCoversTheSoftwareLine) {
    for (const int type : {int{VD_FONTTYPE_ANTIALIASING}, int{VD_FONTTYPE_ANTIALIASING_4X4}}) {
        SCOPED_TRACE(type);
        int softType = -1, turnedType = -1, plainType = -1;
        const std::vector<std::uint32_t> soft = DrawLine(0, false, type, &softType);
        Forget();
        const std::vector<std::uint32_t> turned = DrawLine(3, true, type, &turnedType);
        Forget();
        const std::vector<std::uint32_t> plain = DrawLine(3, false, type, &plainType);
        Forget();
        ASSERT_EQ(softType, GRAPHICS_API_TYPE_SOFTWARE);
        ASSERT_EQ(turnedType, GRAPHICS_API_TYPE_D3D11);
        ASSERT_EQ(plainType, GRAPHICS_API_TYPE_D3D11);
        ASSERT_EQ(soft.size(), static_cast<std::size_t>(kW * kH));
        ASSERT_EQ(turned.size(), soft.size());
        EXPECT_EQ(turned, plain);
        int softLit = 0, litOnBoth = 0;
        for (std::size_t i = 0; i < soft.size(); ++i) {
            softLit += soft[i] != 0;
            litOnBoth += soft[i] != 0 && turned[i] != 0;
        }
        EXPECT_GT(softLit, 300) << "the line shows";
        EXPECT_EQ(litOnBoth, softLit);
    }
}

}  // namespace rotated_text_test
}  // namespace d3d11_backend_test
