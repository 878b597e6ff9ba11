// The set-up of the rotated, four-point, quad-list and flat-quadrangle
// tests: a started device drawing into its 64 x 48 back buffer, hardware
// graphs of one tile or of a strip of 8 x 8 tiles, and readers of the
// batch's pending vertices and of the shown pixels.
#pragma once
#include <cstring>
#include <vector>

#include "state_cache_fixture.h"
#include "test_support/d3d11_batch.h"
#include "test_support/one_tile_graph.h"
#include "texture_read_back.h"
#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_draw_graph.h"
#include "vudav/d3d11/d3d11_draw_prep.h"
#include "vudav/d3d11/d3d11_draw_quad.h"
#include "vudav/d3d11/d3d11_draw_rotated.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_screen.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/image/base_image.h"

namespace d3d11_backend_test {
namespace rotated_quad_test {

// Format-table slot that both graph kinds ask for; SetUp points it at B8G8R8A8_UNORM, whose
// little-endian texels read back as the 0xAARRGGBB words Upload writes.
constexpr int kArgbFormatIndex = 3;

// A hardware graph of one texture tile shown whole.
struct TestGraph : test_support::OneTileGraph {
    // The one draw tile maps the graph's rectangle onto the top-left part of the texture, each
    // corner as x, y, u, v in the order top-left, top-right, bottom-left, bottom-right; for
    // example, 16 x 8 on a 32 x 16 texture gives u 0.5 and v 0.5 at the bottom-right corner.
    TestGraph(int width, int height, int texWidth, int texHeight)
        : test_support::OneTileGraph(width, height, texWidth, texHeight, kArgbFormatIndex) {
        Entry.WidthF = static_cast<float>(width);
        Entry.HeightF = static_cast<float>(height);
        VuDav::GRAPH_DRAW_TILE& d = AddWholeDrawTile();
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        const float u = w / static_cast<float>(texWidth), v = h / static_cast<float>(texHeight);
        const float corners[4][4] = {{0, 0, 0, 0}, {w, 0, u, 0}, {0, h, 0, v}, {w, h, u, v}};
        std::memcpy(d.Corners, corners, sizeof corners);
    }
    // Releases only after a successful Create, so a failed or skipped Create leaves nothing to
    // free.
    ~TestGraph() {
        if (created_) VuDav::Graphics_D3D11_ReleaseGraphTextures(&Image);
    }
    // created_ holds whether creation returned 0, which the destructor relies on.
    bool Create() { return created_ = VuDav::Graphics_D3D11_CreateGraphTextures(&Image, 0) == 0; }
    // Fills the graph with texel(x, y) as 0xAARRGGBB.
    template <typename Texel>
    bool Upload(Texel texel) {
        // Builds a width x height ARGB8 base image and writes each texel as 4 bytes at y * Pitch +
        // x * 4, so row padding in Pitch is skipped.
        const int w = Entry.Width, h = Entry.Height;
        VuDav::BASEIMAGE source{};
        if (VuDav::CreateARGB8BaseImage(w, h, &source) != 0) return false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t v = texel(x, y);
                std::memcpy(static_cast<std::uint8_t*>(source.Pixels) + y * source.Pitch + x * 4, &v, 4);
            }
        const host::RECT all{0, 0, w, h};
        // Transfers the whole rectangle into the graph at its origin; the base image is released
        // whether or not the transfer succeeded.
        const bool ok = VuDav::Graphics_D3D11_TransferImageToGraph(&all, 0, 0, &Entry, &source, nullptr, 0, 0, 1, 0) == 0;
        VuDav::ReleaseBaseImage(&source);
        return ok;
    }

private:
    bool created_ = false;
};

// A graph of `count` tiles of 8 x 8 side by side, each its own texture.
struct StripGraph {
    VuDav::GRAPH_SHARED_IMAGE Image{};
    VuDav::GRAPH_TEXTURE_TILE Tiles[VuDav::kGraphEntryDrawTiles] = {};
    VuDav::GRAPH_PLATFORM_TEXTURE Platform[VuDav::kGraphEntryDrawTiles] = {};
    VuDav::GRAPH_ENTRY Entry{};
    // count must not exceed kGraphEntryDrawTiles, the size of the tile arrays. Tile i starts at
    // texel x 8 * i, and its draw tile maps screen x 8i to 8i + 8 onto u and v from 0 to 1,
    // because each tile has its own texture.
    explicit StripGraph(int count) {
        Image.Format.Hardware = 1;
        Image.TextureFormatIndex = kArgbFormatIndex;
        Image.Width = 8 * count;
        Image.Height = 8;
        Image.MipCount = 1;
        Image.TileCount = count;
        Image.Tiles = Tiles;
        Image.PlatformTextures = Platform;
        Entry.Image = &Image;
        Entry.Width = 8 * count;
        Entry.Height = 8;
        Entry.WidthF = static_cast<float>(8 * count);
        Entry.HeightF = 8;
        Entry.DrawTileCount = count;
        for (int i = 0; i < count; ++i) {
            Tiles[i] = VuDav::GRAPH_TEXTURE_TILE{&Platform[i], 8 * i, 0, 8, 8, 8, 8};
            VuDav::GRAPH_DRAW_TILE& d = Entry.DrawTiles[i];
            d.Tile = &Tiles[i];
            const float l = static_cast<float>(8 * i), r = l + 8;
            const float corners[4][4] = {{l, 0, 0, 0}, {r, 0, 1, 0}, {l, 8, 0, 1}, {r, 8, 1, 1}};
            std::memcpy(d.Corners, corners, sizeof corners);
        }
    }
    ~StripGraph() {
        if (created_) VuDav::Graphics_D3D11_ReleaseGraphTextures(&Image);
    }
    // Copies are refused because Image points into this object's Tiles and Platform arrays and
    // Entry points at Image; a copy would keep pointing at the source.
    StripGraph(const StripGraph&) = delete;
    StripGraph& operator=(const StripGraph&) = delete;
    bool Create() { return created_ = VuDav::Graphics_D3D11_CreateGraphTextures(&Image, 0) == 0; }

private:
    bool created_ = false;
};

class RotatedQuadTest : public D3D11StateCacheTest {
protected:
    // The format slot is set before any test body calls Create. The 64 x 48 draw area matches the
    // back buffer. The final Calls() discards what set-up recorded, so each test sees only its own
    // calls.
    void SetUp() override {
        D3D11StateCacheTest::SetUp();
        VuDav::D3D11TextureFormatTable.Format[kArgbFormatIndex] = host::DXGI_FORMAT_B8G8R8A8_UNORM;
        VuDav::GraphicsDrawState.DrawArea = host::RECT{0, 0, 64, 48};
        const float area[4] = {0, 0, 64, 48};
        std::memcpy(VuDav::GraphicsDrawState.DrawAreaF, area, sizeof area);
        VuDav::GraphicsDrawState.Depth2D = 0.2f;
        ASSERT_EQ(VuDav::Graphics_D3D11_ApplyDrawArea(), 0);
        Calls();
    }
    // Resets the global draw state so the filter, draw area and depth do not carry into the next
    // test.
    void TearDown() override {
        VuDav::Graphics_D3D11_ImageUploadBuffer_Release();
        VuDav::GraphicsDrawState = VuDav::GRAPHICS_DRAW_STATE{};
        D3D11StateCacheTest::TearDown();
    }
    // The pending vertices' fields at the given byte offsets (floats).
    static std::vector<std::vector<float>> PendingFields(int type, std::initializer_list<int> offsets) {
        std::vector<std::vector<float>> out;
        const std::uint8_t* at = VuDav::D3D11VertexBatch.MappedStart;
        const int stride = VuDav::kD3D11VertexTypeTable.Stride[type];
        for (int i = 0; at && i < VuDav::D3D11VertexBatch.PendingCount; ++i, at += stride) {
            std::vector<float> v;
            for (int o : offsets) {
                float f = 0;
                std::memcpy(&f, at + o, 4);
                v.push_back(f);
            }
            out.push_back(v);
        }
        return out;
    }
    // Type 1 vertices hold position at bytes 0 and 4 and texture coordinates at bytes 20 and 24.
    static std::vector<std::vector<float>> Pending() { return PendingFields(1, {0, 4, 20, 24}); }
    static std::vector<std::vector<float>> PendingXY() {
        // Uses whatever vertex type the batch currently holds, so positions can be read after any
        // kind of draw.
        return PendingFields(VuDav::D3D11_BatchVertexType(), {0, 4});
    }
    static std::vector<std::vector<float>> PendingUntextured() { return PendingFields(0, {0, 4}); }
    // Returns one value per pending type 2 vertex: the float at byte 24.
    static std::vector<float> PendingBlendU() {
        std::vector<float> u;
        for (const auto& v : PendingFields(2, {24})) u.push_back(v[0]);
        return u;
    }
    // The back buffer's pixels as 0x00RRGGBB, row by row.
    static std::vector<std::uint32_t> Shown() {
        host::ID3D11Texture2D* texture = VuDav::D3D11OutputWindows[0].BackBuffer;
        host::D3D11_TEXTURE2D_DESC d{};
        // d receives the texture's description, and its Format decides how each texel is turned
        // into 0x00RRGGBB.
        std::vector<std::uint32_t> pixels = ReadBackTexels(texture, &d);
        for (std::uint32_t& p : pixels) p = TexelRgb(p, d.Format);
        return pixels;
    }
    static void ClearShown(std::uint32_t rgb) {
        // Splits 0xRRGGBB into channels over 255 with alpha 1; for example, 0xFF8000 becomes 1.0,
        // 128/255 and 0.
        const float c[4] = {static_cast<float>(rgb >> 16 & 0xFF) / 255.0f, static_cast<float>(rgb >> 8 & 0xFF) / 255.0f,
                            static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f};
        VuDav::D3D11_ClearRenderTargetView(VuDav::D3D11OutputWindows[0].BackBufferRTV, c);
    }
};

}  // namespace rotated_quad_test
}  // namespace d3d11_backend_test
