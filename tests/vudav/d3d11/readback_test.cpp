// Reading device pixels back: a level of a texture with mips, a
// multisampled texture resolved first, the screen, one pixel, and a read
// whose mapping fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "state_cache_fixture.h"
#include "test_support/one_tile_graph.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_readback.h"
#include "vudav/d3d11/d3d11_screen.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/image/base_image.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;
using ReadBackTest = D3D11StateCacheTest;

std::uint32_t PixelAt(const BASEIMAGE& image, int x, int y) {
    std::uint32_t v = 0;
    // Reads the 4 bytes at y * Pitch + x * 4 through memcpy, which sidesteps unaligned access. The
    // value comes back in the same byte order in which the test wrote its uint32 pixels.
    std::memcpy(&v, static_cast<const std::uint8_t*>(image.Pixels) + y * image.Pitch + x * 4, 4);
    return v;
}

// Builds a 2D RGBA8 description with one array slice, bindable both as a shader resource and as a
// render target. Usage is left at 0, which is D3D11_USAGE_DEFAULT, and there is no CPU access.
host::D3D11_TEXTURE2D_DESC Rgba(int width, int height, unsigned mips, unsigned samples) {
    host::D3D11_TEXTURE2D_DESC d{};
    d.Width = static_cast<unsigned>(width);
    d.Height = static_cast<unsigned>(height);
    d.MipLevels = mips;
    d.ArraySize = 1;
    d.Format = host::DXGI_FORMAT_R8G8B8A8_UNORM;
    d.SampleDesc.Count = samples;
    d.BindFlags = host::D3D11_BIND_SHADER_RESOURCE | host::D3D11_BIND_RENDER_TARGET;
    return d;
}

TEST_F(ReadBackTest, MipLevelTwoOfA256GraphIsReadThroughA64By64StagingTexture) {
    const int before = D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE2D];
    host::ID3D11Texture2D* texture = nullptr;
    // 256x256 with 9 levels runs 256, 128, 64 down to 1, so level 2 is 64x64.
    const host::D3D11_TEXTURE2D_DESC d = Rgba(256, 256, 9, 1);
    ASSERT_EQ(D3D11_CreateTexture2D(&d, nullptr, &texture), host::S_OK);
    // Level 2 holds x in red and y in green.
    std::vector<std::uint32_t> level(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) level[y * 64 + x] = 0xFF000000u | static_cast<std::uint32_t>(y) << 8 | x;
    // With one array slice, subresource 2 is mip level 2. Its row pitch is 64 * 4 = 256 bytes.
    D3D11_UpdateSubresource(texture, 2, nullptr, level.data(), 64 * 4, 0);

    // Left/top are inclusive and right/bottom exclusive: x runs 10 to 13 and y runs 20 to 22,
    // giving a 4x3 image.
    const host::RECT rect{10, 20, 14, 23};
    BASEIMAGE image{};
    host::ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(Graphics_D3D11_Texture_MapForRead(texture, nullptr, 0, 2, &rect, &image, &staging), 0);
    ASSERT_NE(staging, nullptr);
    host::D3D11_TEXTURE2D_DESC s{};
    staging->GetDesc(&s);
    // The staging texture has the full size of the level (64x64, one mip, staging usage), not the
    // size of the rectangle. The image then covers only the rectangle and has no mips.
    EXPECT_EQ(s.Width, 64u);
    EXPECT_EQ(s.Height, 64u);
    EXPECT_EQ(s.MipLevels, 1u);
    EXPECT_EQ(s.Usage, host::D3D11_USAGE_STAGING);
    EXPECT_EQ(image.Width, 4);
    EXPECT_EQ(image.Height, 3);
    EXPECT_EQ(image.MipCount, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(image, x, y), 0xFF000000u | static_cast<std::uint32_t>(20 + y) << 8 | (10 + x));
    // Only the staging texture was left; the down-sampling one went.
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE2D], before + 2);
    // The staging texture is unmapped before it is released, and only then is the source released.
    D3D11_Unmap_ASync(staging, 0, 0);
    D3D11_ReleaseTexture2D(staging);
    D3D11_ReleaseTexture2D(texture);
}

TEST_F(ReadBackTest, AMultisampledTextureIsResolvedBeforeTheRead) {
    host::ID3D11Texture2D* texture = nullptr;
    host::D3D11_TEXTURE2D_DESC d = Rgba(16, 8, 1, 4);
    d.BindFlags = host::D3D11_BIND_RENDER_TARGET;
    ASSERT_EQ(D3D11_CreateTexture2D(&d, nullptr, &texture), host::S_OK);
    host::D3D11_RENDER_TARGET_VIEW_DESC rv{};
    rv.Format = d.Format;
    // The render target view must use the multisampled dimension to match the texture's 4 samples.
    // Clearing it to opaque green gives every sample the same value.
    rv.ViewDimension = host::D3D11_RTV_DIMENSION_TEXTURE2DMS;
    host::ID3D11RenderTargetView* target = nullptr;
    ASSERT_EQ(D3D11_CreateRenderTargetView(texture, &rv, &target), host::S_OK);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    D3D11_ClearRenderTargetView(target, green);

    BASEIMAGE image{};
    host::ID3D11Texture2D* staging = nullptr;
    // Level 0 with a null rectangle reads the whole 16x8 texture.
    ASSERT_EQ(Graphics_D3D11_Texture_MapForRead(texture, nullptr, 0, 0, nullptr, &image, &staging), 0);
    EXPECT_EQ(image.Width, 16);
    EXPECT_EQ(image.Height, 8);
    // Opaque green is stored as the bytes 00 FF 00 FF, which read back as 0xFF00FF00. Both corners
    // check that the resolve covered the whole surface.
    EXPECT_EQ(PixelAt(image, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(image, 15, 7), 0xFF00FF00u);
    D3D11_Unmap_ASync(staging, 0, 0);
    D3D11_ReleaseTexture2D(staging);
    D3D11_ReleaseRenderTargetView(target);
    D3D11_ReleaseTexture2D(texture);
}

TEST_F(ReadBackTest, TheScreenIsReadFromTheSubBackBufferAndOnePixelPacksAsOpaqueRgb) {
    ASSERT_EQ(Graphics_D3D11_SubBackBuffer_Create(), 0);
    ASSERT_NE(D3D11SubBackBuffer.Texture, nullptr);
    const float colour[4] = {0.2f, 0.4f, 0.6f, 0.5f};
    D3D11_ClearRenderTargetView(D3D11SubBackBuffer.RenderTargetView, colour);

    const host::RECT rect{3, 4, 5, 6};
    BASEIMAGE image{};
    // With no graph entry, the read comes from the sub back buffer. The rectangle {3, 4, 5, 6}
    // gives 2x2. D3D11LockTexture stays set until the unlock.
    ASSERT_EQ(Graphics_D3D11_LockDrawTargetRect(&rect, &image, nullptr, 0, 0, 0, 0), 0);
    EXPECT_NE(D3D11LockTexture, nullptr);
    EXPECT_EQ(image.Width, 2);
    // Red 0.2 * 255 = 51 = 0x33, green 102 = 0x66, blue 153 = 0x99, and alpha 0.5 * 255 = 127.5
    // stored as 0x80. In memory order RGBA this reads as 0x80996633.
    EXPECT_EQ(PixelAt(image, 1, 1), 0x80996633u);
    EXPECT_EQ(Graphics_D3D11_UnlockDrawTargetRect(), 0);
    EXPECT_EQ(D3D11LockTexture, nullptr);

    GraphicsDrawState.RenderTarget[0] = -2;
    std::uint32_t pixel = 0;
    ASSERT_EQ(Graphics_D3D11_GetScreenPixel(7, 9, &pixel), 0);
    // The one-pixel read packs red into bits 16-23, green into bits 8-15 and blue into bits 0-7,
    // and forces alpha to 0xFF. No lock texture is left after it.
    EXPECT_EQ(pixel, 0xFF336699u);  // the alpha of the pixel is no part of it
    EXPECT_EQ(D3D11LockTexture, nullptr);
}

TEST_F(ReadBackTest, AReadWhoseMappingFailsLogsAndLeavesNothingBehind) {
    ASSERT_EQ(Graphics_D3D11_SubBackBuffer_Create(), 0);
    const int before = D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE2D];
    LogLines log;
    host::SetD3D11MapFailingForTesting(true);
    const host::RECT rect{0, 0, 1, 1};
    BASEIMAGE image{};
    // Both the locked read and the one-pixel read fail with -1 while mapping fails. Neither leaves
    // a lock texture, and neither leaves an extra 2D texture behind.
    EXPECT_EQ(Graphics_D3D11_LockDrawTargetRect(&rect, &image, nullptr, 0, 0, 0, 0), -1);
    GraphicsDrawState.RenderTarget[0] = -2;
    std::uint32_t pixel = 0;
    EXPECT_EQ(Graphics_D3D11_GetScreenPixel(0, 0, &pixel), -1);
    host::SetD3D11MapFailingForTesting(false);
    EXPECT_EQ(D3D11LockTexture, nullptr);
    EXPECT_EQ(D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE2D], before);
    const std::vector<std::string> lines = log.Take();
    int mapping = 0, lock = 0;
    for (const std::string& l : lines) {
        // Each failed call logs both the mapping message and the lock message. Two calls therefore
        // give two of each.
        mapping += l.find("描画対象バッファ読み取り用のテクスチャのマッピングに失敗しました") != std::string::npos;
        lock += l.find("描画対象バッファのロックに失敗しました") != std::string::npos;
    }
    EXPECT_EQ(mapping, 2);
    EXPECT_EQ(lock, 2);
}

TEST_F(ReadBackTest, ARectangleOutsideTheLevelIsRefused) {
    ASSERT_EQ(Graphics_D3D11_SubBackBuffer_Create(), 0);
    BASEIMAGE image{};
    // The first rectangle starts left of 0. The second ends at 65, past the 64-pixel width. The
    // third has zero width. Each is refused without taking a lock.
    for (const host::RECT rect : {host::RECT{-1, 0, 1, 1}, host::RECT{0, 0, 65, 1}, host::RECT{2, 2, 2, 3}}) {
        EXPECT_EQ(Graphics_D3D11_LockDrawTargetRect(&rect, &image, nullptr, 0, 0, 0, 0), -1);
        EXPECT_EQ(D3D11LockTexture, nullptr);
    }
}

// The screen copied into a draw-target graph lands pixel for pixel, alpha
// included: point sampling, no blending over what the graph held.
TEST_F(ReadBackTest, TheScreenCopiedIntoADrawTargetGraphReplacesItsPixels) {
    ASSERT_EQ(Graphics_D3D11_SubBackBuffer_Create(), 0);
    const int w = D3D11SubBackBuffer.Width, h = D3D11SubBackBuffer.Height;
    std::vector<std::uint32_t> screen(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            screen[static_cast<std::size_t>(y) * w + x] =
                0x80000000u | static_cast<std::uint32_t>(y * 5 & 0xFF) << 8 | (x * 3 & 0xFF);
    D3D11_UpdateSubresource(D3D11SubBackBuffer.Texture, 0, nullptr, screen.data(), static_cast<unsigned>(w * 4), 0);

    const host::DXGI_FORMAT saved = D3D11TextureFormatTable.Format[3];
    // Entry 3 of the format table is set to RGBA8 and put back at the end, so later tests see the
    // saved format.
    D3D11TextureFormatTable.Format[3] = host::DXGI_FORMAT_R8G8B8A8_UNORM;
    test_support::OneTileGraph graph(8, 8, 8, 8, 3);
    // Marking the graph as a draw target makes CreateGraphTextures give it render target views,
    // which the assert checks.
    graph.Image.Format.DrawTarget = 1;
    graph.AddWholeDrawTile();
    ASSERT_EQ(Graphics_D3D11_CreateGraphTextures(&graph.Image, 0), 0);
    D3D11_GRAPH_TEXTURE* t = D3D11_TileTexture(&graph.Tile);
    ASSERT_NE(t->RenderTargetViews, nullptr);
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // Opaque blue is stored as the bytes 00 00 FF FF, which read back as 0xFFFF0000. This is what
    // every pixel outside the copied area must keep.
    D3D11_ClearRenderTargetView(t->RenderTargetViews[0], blue);

    // Copies the source rectangle (2, 3)-(6, 7) of the screen to (1, 2) in the graph. Graph pixel
    // (1, 2) therefore takes screen pixel (2, 3).
    EXPECT_EQ(Graphics_D3D11_CopyGraphRect(&graph.Entry, nullptr, -1, 0, 0, 2, 3, 6, 7, 1, 2), 0);
    BASEIMAGE image{};
    const host::RECT all{0, 0, 8, 8};
    ASSERT_EQ(Graphics_D3D11_LockDrawTargetRect(&all, &image, &graph.Entry, 0, 0, 0, 0), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 1 && x < 5 && y >= 2 && y < 6;
            const std::uint32_t want =
                inside ? screen[static_cast<std::size_t>(y + 1) * w + (x + 1)] : 0xFFFF0000u;
            EXPECT_EQ(PixelAt(image, x, y), want) << x << "," << y;
        }
    Graphics_D3D11_UnlockDrawTargetRect();
    Graphics_D3D11_ReleaseGraphTextures(&graph.Image);
    D3D11TextureFormatTable.Format[3] = saved;
}

// Float pixels clamp to 0-255 with missing channels full; plain ones split
// by their format.
TEST(ReadBackPixel, FloatAndPlainPixelsPackAsOpaqueRgb) {
    struct Case {
        host::DXGI_FORMAT Format;
        std::vector<std::uint8_t> Bytes;
        std::uint32_t Want;
    };
    // Each half-precision value is written as two bytes, low byte first, in the order a pixel is
    // laid out in memory.
    auto halfs = [](std::initializer_list<float> values) {
        std::vector<std::uint8_t> out;
        for (float v : values) {
            const std::uint16_t h = ConvertFloat32ToFloat16(v);
            out.push_back(static_cast<std::uint8_t>(h & 0xFF));
            out.push_back(static_cast<std::uint8_t>(h >> 8));
        }
        return out;
    };
    auto float32 = [](float v) {
        std::vector<std::uint8_t> out(4);
        std::memcpy(out.data(), &v, 4);
        return out;
    };
    const Case cases[] = {
        {host::DXGI_FORMAT_R16G16B16A16_FLOAT, halfs({0.5f, 2.0f, -1.0f, 0.0f}), 0xFF7FFF00u},
        {host::DXGI_FORMAT_R32_FLOAT, float32(0.25f), 0xFF3FFFFFu},
        {host::DXGI_FORMAT_R16_FLOAT, halfs({1.0f}), 0xFFFFFFFFu},
        {host::DXGI_FORMAT_R8G8B8A8_UNORM, {0x11, 0x22, 0x33, 0x00}, 0xFF112233u},
        {host::DXGI_FORMAT_B8G8R8A8_UNORM, {0x11, 0x22, 0x33, 0x44}, 0xFF332211u},
    };
    for (const Case& c : cases) {
        const COLOR_FORMAT* format = Graphics_D3D11_GetDXGIFormatColorFormat(c.Format);
        ASSERT_NE(format, nullptr) << c.Format;
        std::vector<std::uint8_t> bytes = c.Bytes;
        // Pads the bytes to the 16-byte pitch, so reading a pixel of any of these formats stays
        // inside the buffer.
        bytes.resize(16);
        BASEIMAGE pixel{};
        pixel.ColorFormat = *format;
        pixel.Width = pixel.Height = 1;
        pixel.Pitch = 16;
        pixel.Pixels = bytes.data();
        EXPECT_EQ(D3D11_PackReadPixel(pixel), c.Want) << "format " << c.Format;
    }
}

}  // namespace
}  // namespace d3d11_backend_test
