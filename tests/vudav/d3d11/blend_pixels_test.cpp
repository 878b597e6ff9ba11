// Batch quads drawn on the drawing service under the blend applier's
// choice, against the software renderer's blend of the same pixels.
#include <gtest/gtest.h>

#include <cstdlib>

#include "state_cache_fixture.h"
#include "test_support/d3d11_batch.h"
#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/soft/memimg.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using BlendPixelsTest = D3D11StateCacheTest;

// The pixel at (4, 4) of the bound back buffer, 0x00RRGGBB.
std::uint32_t ShownPixel() {
    host::D3D11_TEXTURE2D_DESC d{};
    D3D11_Texture2D_GetDesc(D3D11OutputWindows[0].BackBuffer, &d);
    d.Usage = host::D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.CPUAccessFlags = host::D3D11_CPU_ACCESS_READ;
    host::ID3D11Texture2D* staging = nullptr;
    if (D3D11_CreateTexture2D(&d, nullptr, &staging) != host::S_OK) return 0xFFFFFFFFu;
    D3D11_CopyResource(staging, D3D11OutputWindows[0].BackBuffer);
    host::D3D11_MAPPED_SUBRESOURCE m{};
    std::uint32_t argb = 0xFFFFFFFFu;
    if (D3D11_Map(staging, 0, host::D3D11_MAP_READ, 0, &m) == host::S_OK) {
        const auto* p = static_cast<const std::uint8_t*>(m.pData) + 4 * m.RowPitch + 4 * 4;
        // R8G8B8A8 or B8G8R8A8 by the back buffer's format.
        const bool bgra = d.Format == host::DXGI_FORMAT_B8G8R8A8_UNORM;
        const std::uint32_t r = bgra ? p[2] : p[0], g = p[1], b = bgra ? p[0] : p[2];
        argb = r << 16 | g << 8 | b;
        D3D11_Unmap_ASync(staging, 0, 0);
    }
    D3D11_ReleaseTexture2D(staging);
    return argb;
}

// The software renderer's result of an opaque one-pixel image of `colour`
// drawn over `background`.
std::uint32_t SoftwarePixel(int mode, int param, std::uint32_t colour, std::uint32_t background) {
    MEMIMG src{}, dst{};
    MemImg_CreatePlain(&src, 1, 1, MEMIMG_COLOR_32BIT);
    MemImg_CreatePlain(&dst, 1, 1, MEMIMG_COLOR_32BIT);
    MemImg_FillRect(&src, nullptr, colour);
    MemImg_FillRect(&dst, nullptr, background);
    MemImg_BuildBlendTables();
    const host::RECT area{0, 0, 1, 1};
    MemImg_SetDrawArea(&area);
    MemImg_SetDrawBright(0xFFFFFF);
    MemImg_SetBlendMode(mode, param);
    MemImg_DrawImage(&dst, &src, 0, 0, 0, nullptr);
    std::uint32_t v = 0;
    std::memcpy(&v, dst.Pixels, 4);
    MemImg_Release(&src);
    MemImg_Release(&dst);
    MemImg_SetBlendMode(0, 255);
    return v & 0xFFFFFFu;
}

TEST_F(BlendPixelsTest, BatchQuadsMatchTheSoftwareBlendWithinOne) {
    FLOAT4X4 projection{};
    projection.m[0][0] = 2.0f / 64;
    projection.m[1][1] = -2.0f / 48;
    projection.m[2][2] = 1.0f;
    projection.m[3][0] = -1.0f;
    projection.m[3][1] = 1.0f;
    projection.m[3][3] = 1.0f;
    ASSERT_EQ(Graphics_D3D11_StateCache_Set2DProjectionMatrix(&projection), 0);
    const std::uint32_t colours[] = {0xFF4080u, 0x20C0E0u, 0xFFFFFFu};
    const std::uint32_t backgrounds[] = {0x000000u, 0x808080u, 0x30A010u};
    const int custom[7] = {};
    for (int mode : {0, 1, 2, 3, 10, 11}) {
        for (int param : {0, 128, 255}) {
            ASSERT_EQ(Graphics_D3D11_SetBlendStateParams(mode, custom, 0, 0), 0);
            ASSERT_EQ(Graphics_D3D11_ApplyBlendState(), 0);
            for (std::uint32_t background : backgrounds) {
                for (std::uint32_t colour : colours) {
                    const float clear[4] = {static_cast<float>(background >> 16 & 0xFF) / 255.0f,
                                            static_cast<float>(background >> 8 & 0xFF) / 255.0f,
                                            static_cast<float>(background & 0xFF) / 255.0f, 1.0f};
                    D3D11_ClearRenderTargetView(D3D11OutputWindows[0].BackBufferRTV, clear);
                    const std::uint32_t alpha = mode == 0 ? 255u : static_cast<std::uint32_t>(param);
                    D3D11VertexBatch.VertexColor = alpha << 24 | colour;
                    ASSERT_TRUE(d3d11_batch_support::WriteBatchQuad(0, 0, 8, 8));
                    d3d11_batch_support::FlushBatch();
                    const std::uint32_t shown = ShownPixel();
                    // Mode 0 draws opaque whatever the parameter (the vertex alpha is 255).
                    const std::uint32_t want = SoftwarePixel(mode, mode == 0 ? 255 : param, colour, background);
                    for (int shift : {16, 8, 0}) {
                        const int a = static_cast<int>(shown >> shift & 0xFF), b = static_cast<int>(want >> shift & 0xFF);
                        EXPECT_LE(std::abs(a - b), 1)
                            << "mode " << mode << " param " << param << " colour " << std::hex << colour << " over "
                            << background << ": " << shown << " want " << want;
                    }
                }
            }
        }
    }
}

// The subtractive mode is where the two renderers' rules part most: the
// device takes colour x alpha from the target exactly (reverse subtraction
// of the blend row), while the software renderer subtracts all three
// channels in one integer with a guard bit below green and red, so those
// two lose their lowest bit and carry whether the channel below stayed at
// or above zero. 0x003E00 at 170 over 0x203040: software 0x210940, the
// device (32, 48 - 62 x 170 / 255 = 6.67, 64).
TEST_F(BlendPixelsTest, SubtractionIsExactOnTheDeviceAndSevenBitForGreenAndRedInSoftware) {
    FLOAT4X4 projection{};
    projection.m[0][0] = 2.0f / 64;
    projection.m[1][1] = -2.0f / 48;
    projection.m[2][2] = 1.0f;
    projection.m[3][0] = -1.0f;
    projection.m[3][1] = 1.0f;
    projection.m[3][3] = 1.0f;
    ASSERT_EQ(Graphics_D3D11_StateCache_Set2DProjectionMatrix(&projection), 0);
    const int custom[7] = {};
    ASSERT_EQ(Graphics_D3D11_SetBlendStateParams(3, custom, 0, 0), 0);
    ASSERT_EQ(Graphics_D3D11_ApplyBlendState(), 0);
    const float clear[4] = {0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1.0f};
    D3D11_ClearRenderTargetView(D3D11OutputWindows[0].BackBufferRTV, clear);
    D3D11VertexBatch.VertexColor = 170u << 24 | 0x003E00u;
    ASSERT_TRUE(d3d11_batch_support::WriteBatchQuad(0, 0, 8, 8));
    d3d11_batch_support::FlushBatch();
    const std::uint32_t shown = ShownPixel();
    EXPECT_EQ(shown >> 16 & 0xFF, 0x20u);
    EXPECT_NEAR(static_cast<double>(shown >> 8 & 0xFF), 48.0 - 62.0 * 170.0 / 255.0, 1.0);
    EXPECT_EQ(shown & 0xFF, 0x40u);
    EXPECT_EQ(SoftwarePixel(3, 170, 0x003E00u, 0x203040u), 0x210940u);
}

}  // namespace
}  // namespace d3d11_backend_test
