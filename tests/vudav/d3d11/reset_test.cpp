// The reset road on Direct3D 11 with the library started: every handle's
// device objects released and made again, graphs refilled through the
// restore callback, buffers holding their last data, the mask keeping its
// bytes, and the restore's wait for loading threads; and the mask screen's
// edges: masking before a mask exists, growth, uploads, empty rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "test_support/scene.h"
#include "text_line_fixture.h"
#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_handles.h"
#include "vudav/d3d11/d3d11_mask.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/shader_handle.h"
#include "vudav/d3d11/d3d11_screen.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/device_common/mask_source.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/image/base_image_util.h"

namespace d3d11_backend_test {
namespace {

using namespace VuDav;

// Counts calls of the MarkMovieSurfaceLost hook installed in SetUp. SetUp sets it back to zero,
// and AMovieGraphIsToldItsSurfacesAreLost reads it after each restore.
int g_movieSurfacesLost = 0;

// Every test starts with graphics initialised at a 96 x 64, 32-bit start screen, in window mode,
// with the library marked started. TearDown undoes these steps in reverse order.
class D3D11Reset : public TextLineTest {
protected:
    void SetUp() override {
        TextLineTest::SetUp();
        GRAPHICS_NEIGHBOUR_HOOKS graphics{};
        graphics.IsWindowMode = [] { return 1; };
        // The hook reads g_textStarted at each call. It reports 0 while InitializeGraphics runs
        // and 1 only once the line after the init sets the flag, so every restore in the tests
        // runs with the library seen as started.
        graphics.IsLibraryStarted = [] { return g_textStarted; };
        graphics.RestartInputSystem = [] { return 0; };
        // The comma expression bumps the counter and still returns 0 to the caller.
        graphics.MarkMovieSurfaceLost = [] { return ++g_movieSurfacesLost, 0; };
        SetGraphicsNeighbourHooks(&graphics);
        // Cleared after the hooks are installed, so a count left by an earlier test never carries
        // over.
        g_movieSurfacesLost = 0;
        // The assertion at the end of SetUp checks that this choice ended on Direct3D 11; the
        // choice is set back to 0 in TearDown.
        SetGraphicsApiChoice(3);
        SetGraphicsStartScreen(96, 64, 32);
        ASSERT_EQ(InitializeGraphics(), 0);
        g_textStarted = 1;
        ASSERT_EQ(GetGraphicsApiType(), GRAPHICS_API_TYPE_D3D11);
    }
    void TearDown() override {
        // Cleared before TerminateGraphics, so the hook reports the library as not started while
        // graphics shut down.
        g_textStarted = 0;
        TerminateGraphics();
        SetGraphicsApiChoice(0);
        TextLineTest::TearDown();
    }
    // Reads the whole graph into a BASEIMAGE and returns its ARGB pixels row by row; a 32 x 24
    // graph gives 768 values. If the size query or the read fails, the vector comes back empty, so
    // a comparison with a filled "before" vector fails instead of crashing.
    static std::vector<std::uint32_t> GraphPixels(int graph) {
        int w = 0, h = 0;
        std::vector<std::uint32_t> out;
        if (QueryGraphSize(graph, &w, &h) != 0) return out;
        const host::RECT rect{0, 0, w, h};
        BASEIMAGE view{};
        if (ReadScreenRectToBaseImage(&rect, &view, graph, 0, 0, 0, 0) != 0) return out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.push_back(GetBaseImagePixelARGB(&view, x, y));
        FlushPendingPlatformState();
        return out;
    }
    // Returns the Direct3D 11 texture of the first draw tile of the graph's entry 0. It gives null
    // if there is no entry, no tile, or a null tile, which is why callers assert non-null before
    // they dereference.
    static D3D11_GRAPH_TEXTURE* FirstTile(int graph) {
        GRAPH_ENTRY* e = GetGraphEntry(graph, 0);
        return e && e->DrawTileCount > 0 && e->DrawTiles[0].Tile ? D3D11_TileTexture(e->DrawTiles[0].Tile) : nullptr;
    }
};

TEST_F(D3D11Reset, WithNothingAliveBothPassesWalkEmptyTablesAndTheReportIsZero) {
    // With no graph, buffer or mask alive, both walks return 0 before any restore has run.
    EXPECT_EQ(Graphics_D3D11_ReleaseAllGraphResources(), 0);
    EXPECT_EQ(Graphics_D3D11_RecreateAllGraphResources(), 0);
    // Made before the restore so it captures only the lines the restore logs; Take hands them
    // over.
    LogLines log;
    ASSERT_EQ(RestoreOrChangeGraphicsSystem(1, 128, 96, 32, 0), 0);
    const std::vector<std::string> lines = log.Take();
    EXPECT_NE(D3D11DeviceObjects.Device, nullptr);
    EXPECT_EQ(ScreenSettings.Width, 128);
    // The release between the two devices leaves no object of any kind.
    EXPECT_TRUE(HasRun(lines, {"Direct3D11 のオブジェクト数を出力", "Direct3D11 のオブジェクト合計数 : 0"}))
        << Joined(lines);
}

// A graph loaded from an image in memory keeps it as its restore source.
int LoadTestGraph() {
    // An RGBA PNG (colour type 6), four samples per pixel: red x*8, green y*10, blue (90+x*y)&255,
    // alpha x*8+7. Alpha runs 7..255 and is never zero. At x=31, y=23 blue is (90+713)&255 = 35.
    writers::PngSpec png;
    png.Width = 32;
    png.Height = 24;
    png.ColorType = 6;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            png.Samples.insert(png.Samples.end(), {static_cast<std::uint16_t>(x * 8), static_cast<std::uint16_t>(y * 10),
                                                   static_cast<std::uint16_t>((90 + x * y) & 255),
                                                   static_cast<std::uint16_t>(x * 8 + 7)});
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    return CreateGraphFromMemoryImage(bytes.data(), bytes.size(), nullptr, 0, 1, 0);
}

TEST_F(D3D11Reset, GraphsComeBackWithTheirPicturesAndSharedImagesShareTheNewTextures) {
    const int graph = LoadTestGraph();
    ASSERT_GT(graph, 0);
    // A 16 x 12 view into the graph, starting at (4, 2).
    const int part = CreateDerivedGraph(4, 2, 16, 12, graph);
    ASSERT_GT(part, 0);
    const std::vector<std::uint32_t> before = GraphPixels(graph), partBefore = GraphPixels(part);
    ASSERT_EQ(before.size(), 32u * 24u);
    // The old texture pointer is kept only for the note on the void cast below, because a
    // recreated texture may land at the same address.
    D3D11_GRAPH_TEXTURE* oldTile = FirstTile(graph);
    ASSERT_NE(oldTile, nullptr);
    host::ID3D11Texture2D* oldTexture = oldTile->Texture;

    ASSERT_EQ(RestoreOrChangeGraphicsSystem(1, 128, 96, 32, 0), 0);
    D3D11_GRAPH_TEXTURE* tile = FirstTile(graph);
    ASSERT_NE(tile, nullptr);
    ASSERT_NE(tile->Texture, nullptr);
    // The derived graph must point at the parent's new texture, not hold one of its own.
    EXPECT_EQ(FirstTile(part)->Texture, tile->Texture);
    (void)oldTexture;  // a new object, possibly at the old address
    EXPECT_EQ(GraphPixels(graph), before);
    EXPECT_EQ(GraphPixels(part), partBefore);
    // And back to the first size: drawable the same again.
    ASSERT_EQ(RestoreOrChangeGraphicsSystem(1, 96, 64, 32, 0), 0);
    EXPECT_EQ(GraphPixels(graph), before);
    DeleteHandle(part);
    DeleteHandle(graph);
}

// Stays -1 until the test fills each slot; RefillSceneGraphs reads these handles during every
// restore.
int g_sceneGraphs[3] = {-1, -1, -1};
int g_sceneRefills = 0;

// The restore callback of a program whose graphs come from its own base
// images: it puts each picture into its graph again.
void RefillSceneGraphs() {
    // Counted so the test can prove the callback ran once per mode change.
    ++g_sceneRefills;
    for (int kind = 0; kind < 3; ++kind) test_support::RefillSceneGraph(g_sceneGraphs[kind], kind);
}

TEST_F(D3D11Reset, AScreenModeChangeKeepsEveryHandleAndTheCallbackRefillsTheSceneGraphs) {
    // This first change runs before the graphs and the callback exist, so it adds nothing to
    // g_sceneRefills.
    ASSERT_EQ(ChangeScreenMode(640, 480, 32, 0, -1, 0), 0);
    ASSERT_EQ(GetGraphicsApiType(), GRAPHICS_API_TYPE_D3D11);
    std::vector<std::uint32_t> before[3];
    for (int kind = 0; kind < 3; ++kind) {
        g_sceneGraphs[kind] = test_support::MakeSceneGraph(kind);
        ASSERT_GT(g_sceneGraphs[kind], 0);
        before[kind] = GraphPixels(g_sceneGraphs[kind]);
        ASSERT_EQ(before[kind].size(), 32u * 24u);
    }
    // Cleared after the setup change, so only the two changes in the loop are counted.
    g_sceneRefills = 0;
    SetRestoreGraphCallback(RefillSceneGraphs);
    LogLines log;
    // The screen grows to 800 x 600 and then returns to 640 x 480; each change is one pass through
    // the reset.
    const int sizes[][2] = {{800, 600}, {640, 480}};
    for (const auto& size : sizes) {
        ASSERT_EQ(ChangeScreenMode(size[0], size[1], 32, 0, -1, 0), 0);
        int width = 0, height = 0;
        GetScreenState(&width, &height, nullptr);
        EXPECT_EQ(width, size[0]);
        EXPECT_EQ(height, size[1]);
        ASSERT_EQ(GetGraphicsApiType(), GRAPHICS_API_TYPE_D3D11);
        for (int kind = 0; kind < 3; ++kind) {
            ASSERT_NE(GetGraphEntry(g_sceneGraphs[kind], 0), nullptr) << "kind " << kind << " at " << size[0];
            EXPECT_EQ(GraphPixels(g_sceneGraphs[kind]), before[kind]) << "kind " << kind << " at " << size[0];
        }
    }
    // The change went through the reset road: the callback ran once per change.
    EXPECT_EQ(g_sceneRefills, 2);
    // Log.txt: each change released the device with nothing left alive and
    // started it again.
    const std::vector<std::string> lines = log.Take();
    std::vector<std::string> road;
    for (const std::string& line : lines) {
        // Strips leading tabs. On a line made only of tabs, find_first_not_of gives npos and min
        // clamps it to size, so substr yields an empty string instead of throwing.
        const std::string l = line.substr(std::min(line.find_first_not_of('\t'), line.size()));
        // rfind with position 0 is a starts-with test. The count line is matched by prefix, and
        // the load line must match whole.
        if (l.rfind("Direct3D11 のオブジェクト合計数", 0) == 0 || l == "d3d11.dll の読み込み.... 成功") road.push_back(l);
    }
    // One pair per change, in this order: the count of zero at release, then the load on restart.
    const std::vector<std::string> expected{"Direct3D11 のオブジェクト合計数 : 0", "d3d11.dll の読み込み.... 成功",
                                            "Direct3D11 のオブジェクト合計数 : 0", "d3d11.dll の読み込み.... 成功"};
    EXPECT_EQ(road, expected) << Joined(lines);
    // Cleared so that restores in later tests do not refill the handles deleted on the next line.
    SetRestoreGraphCallback(nullptr);
    for (const int graph : g_sceneGraphs) DeleteHandle(graph);
}

TEST_F(D3D11Reset, AVertexBufferOf100VerticesOf32BytesHoldsItsLastDataAfterwards) {
    // 32 bytes times 100 vertices is 3200 bytes, the ByteWidth checked after the restore.
    constexpr int kStride = 32, kUnits = 100;
    const int handle = CreateHandle(HANDLE_TYPE_VERTEX_BUFFER, 0, -1);
    ASSERT_GT(handle, 0);
    auto* entry = reinterpret_cast<BUFFER_HANDLE_ENTRY*>(GetHandleEntry(handle));
    std::vector<std::uint8_t> kept(kStride * kUnits, 0);
    // The entry's copy is the test's own vector. The final check on kept shows that
    // SetVertexBufferData wrote the data there as well.
    entry->Data = kept.data();
    entry->UnitSize = kStride;
    entry->UnitCount = kUnits;
    host::D3D11_BUFFER_DESC desc{kStride * kUnits, host::D3D11_USAGE_DEFAULT, host::D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    host::ID3D11Buffer* buffer = nullptr;
    // The buffer is made directly with default usage and vertex binding. The restore has to make a
    // new one from the entry alone.
    ASSERT_EQ(D3D11_CreateBuffer(&desc, nullptr, &buffer), host::S_OK);
    entry->DeviceObject = buffer;
    std::vector<std::uint8_t> data(kStride * kUnits);
    // Bytes follow (i*7+3) mod 256: i=0 gives 3, i=1 gives 10, i=37 gives 262-256 = 6. A
    // zero-filled copy could not pass for this data.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    ASSERT_EQ(SetVertexBufferData(0, data.data(), kUnits, handle), 0);

    host::SetD3D11TraceForTesting(true);
    // This first Take throws away earlier calls, so `calls` holds only what the restore issued.
    host::TakeD3D11TraceForTesting();
    ASSERT_EQ(RestoreOrChangeGraphicsSystem(1, 128, 96, 32, 0), 0);
    const std::vector<std::string> calls = host::TakeD3D11TraceForTesting();
    host::SetD3D11TraceForTesting(false);
    // Read again after the restore, so the fields checked are the ones the handle table holds now.
    entry = reinterpret_cast<BUFFER_HANDLE_ENTRY*>(GetHandleEntry(handle));
    auto* made = static_cast<host::ID3D11Buffer*>(entry->DeviceObject);
    ASSERT_NE(made, nullptr);
    host::D3D11_BUFFER_DESC got{};
    made->GetDesc(&got);
    EXPECT_EQ(got.ByteWidth, 3200u);
    EXPECT_EQ(got.BindFlags, static_cast<unsigned>(host::D3D11_BIND_VERTEX_BUFFER));
    // The whole of it written again from the entry's copy, which holds the
    // last data.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ID3D11DeviceContext::UpdateSubresource 0 0 0 0 3200 1 1 0 0"), 1)
        << Joined(calls);
    // The copy still equals what was last written, so the restore read the data from it rather
    // than losing it.
    EXPECT_EQ(kept, data);    DeleteHandle(handle);
}

TEST_F(D3D11Reset, AMovieGraphIsToldItsSurfacesAreLost) {
    const int graph = test_support::MakeSceneGraph(0);
    ASSERT_GT(graph, 0);
    ASSERT_EQ(RestoreOrChangeGraphicsSystem(1, 96, 64, 32, 0), 0);
    // The first restore, with no movie set on the entry, must not call the hook.
    EXPECT_EQ(g_movieSurfacesLost, 0) << "no movie graph yet";
    // Marks the graph's image as a movie so the second restore has one to tell. The value is set
    // back to -1 before deletion.
    GetGraphEntry(graph, 0)->Image->Movie = 3;
    ASSERT_EQ(RestoreOrChangeGraphicsSystem(1, 96, 64, 32, 0), 0);
    EXPECT_EQ(g_movieSurfacesLost, 1);
    GetGraphEntry(graph, 0)->Image->Movie = -1;
    DeleteHandle(graph);
}

TEST_F(D3D11Reset, TheMaskKeepsItsBytesAndMaskedDrawingWorksOnTheNewDevice) {
    ASSERT_EQ(CreateScreenMask(), 0);
    FillScreenMask(1);
    const int mask = test_support::MakeSceneMask(32, 32);
    ASSERT_GT(mask, 0);
    // Mode 2 draw of the 32 x 32 mask image at (10, 20) onto a mask filled with 1, so the buffer
    // holds both values.
    ASSERT_EQ(DrawMaskImageToScreenMask(10, 20, mask, 2), 0);
    int w = 0, h = 0, pitch = 0;
    const std::uint8_t* bytes = GetScreenMaskBuffer(&w, &h, &pitch);
    ASSERT_NE(bytes, nullptr);
    // The snapshot is pitch * h bytes, padding included; only the first w bytes of each row are
    // compared later.
    const std::vector<std::uint8_t> before(bytes, bytes + static_cast<std::size_t>(pitch) * h);

    ASSERT_EQ(RestoreOrChangeGraphicsSystem(1, 128, 96, 32, 0), 0);
    // Growing and shrinking may leave the mask larger than before, so later code checks only that
    // it did not get smaller.
    ASSERT_EQ(RestoreOrChangeGraphicsSystem(1, 96, 64, 32, 0), 0);
    int w2 = 0, h2 = 0, pitch2 = 0;
    bytes = GetScreenMaskBuffer(&w2, &h2, &pitch2);
    ASSERT_NE(bytes, nullptr);
    ASSERT_GE(w2, w);
    ASSERT_GE(h2, h);
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(std::memcmp(bytes + static_cast<std::ptrdiff_t>(y) * pitch2, before.data() + y * pitch, w), 0)
            << "row " << y;
    EXPECT_NE(D3D11Mask.ImageTexture, nullptr);
    EXPECT_NE(D3D11Mask.ScreenTexture, nullptr);
    DeleteHandle(mask);
    DeleteScreenMask();
}

TEST_F(D3D11Reset, ActivatingTheWindowNeverRestoresOnDirect3D11) {
    host::ID3D11Device* device = D3D11DeviceObjects.Device;
    LogLines log;
    // On Direct3D 11 the lost-device check must leave the same device in place and log nothing
    // that names a texture.
    CheckGraphicsDeviceLost();
    EXPECT_EQ(D3D11DeviceObjects.Device, device);
    for (const std::string& l : log.Take()) EXPECT_EQ(l.find("ID3D11Texture2D"), std::string::npos) << l;
}

// ---- the mask screen's edges ----

// The one-byte texels of the mask image texture, row after row.
std::vector<std::uint8_t> MaskImageTexels(int* width) {
    std::vector<std::uint8_t> out;
    host::D3D11_TEXTURE2D_DESC d{};
    // The desc is copied from the mask image texture, then turned into a CPU-readable staging desc
    // of the same size and format.
    D3D11_Texture2D_GetDesc(D3D11Mask.ImageTexture, &d);
    *width = static_cast<int>(d.Width);
    d.Usage = host::D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.CPUAccessFlags = host::D3D11_CPU_ACCESS_READ;
    host::ID3D11Texture2D* staging = nullptr;
    if (D3D11_CreateTexture2D(&d, nullptr, &staging) != host::S_OK) return out;
    D3D11_CopyResource(staging, D3D11Mask.ImageTexture);
    host::D3D11_MAPPED_SUBRESOURCE m{};
    if (D3D11_Map(staging, 0, host::D3D11_MAP_READ, 0, &m) == host::S_OK) {
        for (unsigned y = 0; y < d.Height; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(m.pData) + y * m.RowPitch;
            // Copies only Width bytes of each row, dropping the RowPitch padding, so row y starts
            // at y*Width in the result.
            out.insert(out.end(), row, row + d.Width);
        }
        D3D11_Unmap_ASync(staging, 0, 0);
    }
    // The staging texture is released whether or not the map succeeded.
    D3D11_ReleaseTexture2D(staging);
    return out;
}

TEST_F(D3D11Reset, MaskingAskedForBeforeAnyMaskTextureLeavesTheRealTargetAndDrawsNothing) {
    // No CreateScreenMask has run in this test, so no mask screen texture exists yet.
    ASSERT_EQ(D3D11Mask.ScreenTexture, nullptr);
    host::SetD3D11TraceForTesting(true);
    host::TakeD3D11TraceForTesting();
    EXPECT_EQ(Graphics_D3D11_Mask_SetUse(1), 0);
    EXPECT_EQ(D3D11StateCache.RenderTargetTextures[0],
              D3D11SubBackBuffer.Texture ? D3D11SubBackBuffer.Texture : D3D11OutputWindows[0].BackBuffer);
    EXPECT_EQ(Graphics_D3D11_Mask_BeginDraw(0, 0, 16, 16), 0);
    EXPECT_EQ(Graphics_D3D11_Mask_ApplyToDrawTarget(0, 0, 16, 16), 0);
    const std::vector<std::string> calls = host::TakeD3D11TraceForTesting();
    host::SetD3D11TraceForTesting(false);
    // A call that does not start with "ID3D11DeviceContext::Draw" passes; this excludes Draw,
    // DrawIndexed and the other Draw calls.
    for (const std::string& c : calls) EXPECT_EQ(c.rfind("ID3D11DeviceContext::Draw", 0), std::string::npos) << c;
    EXPECT_EQ(Graphics_D3D11_Mask_SetUse(0), 0);
}

TEST_F(D3D11Reset, GrowingTheMaskFrom640x480To800x600KeepsBytesPixelsAndSlots) {
    ASSERT_EQ(RestoreOrChangeGraphicsSystem(1, 640, 480, 32, 0), 0);
    ASSERT_EQ(CreateScreenMask(), 0);
    ASSERT_EQ(D3D11Mask.Width, 640);
    const int mask = test_support::MakeSceneMask(32, 32);
    ASSERT_GT(mask, 0);
    // The 32 x 32 image at (600, 440) reaches (632, 472), still inside the 640 x 480 mask near its
    // bottom-right corner.
    ASSERT_EQ(DrawMaskImageToScreenMask(600, 440, mask, 2), 0);
    const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // The mask screen is cleared green and bound as render target slot 1, so after the growth the
    // test can check that its pixels and its slot were kept.
    D3D11_ClearRenderTargetView(D3D11Mask.ScreenTargetView, colour);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(D3D11Mask.ScreenTexture, D3D11Mask.ScreenTargetView, 1), 0);
    int w = 0, h = 0, pitch = 0;
    const std::uint8_t* bytes = GetScreenMaskBuffer(&w, &h, &pitch);
    std::vector<std::uint8_t> before;
    // 640 bytes of each of 480 rows, without the pitch padding, so before holds 640*480 bytes.
    for (int y = 0; y < 480; ++y) before.insert(before.end(), bytes + y * pitch, bytes + y * pitch + 640);

    SetMainScreenSize(800, 600);
    // Called again after the main screen grows; it must enlarge the existing mask rather than
    // fail.
    ASSERT_EQ(CreateScreenMask(), 0);
    EXPECT_EQ(D3D11Mask.Width, 800);
    EXPECT_EQ(D3D11Mask.Height, 600);
    EXPECT_EQ(D3D11Mask.PreviousScreenTexture, nullptr);
    // The slot-1 binding now points at the new, larger screen texture.
    EXPECT_EQ(D3D11StateCache.RenderTargetTextures[1], D3D11Mask.ScreenTexture);
    int tw = 0;
    const std::vector<std::uint8_t> texels = MaskImageTexels(&tw);
    ASSERT_EQ(tw, 800);
    bytes = GetScreenMaskBuffer(&w, &h, &pitch);
    for (int y = 0; y < 480; ++y) {
        ASSERT_EQ(std::memcmp(bytes + y * pitch, before.data() + y * 640, 640), 0) << "row " << y;
        // The texture rows are 800 texels wide, so old row y starts at y*800 within them.
        ASSERT_EQ(std::memcmp(texels.data() + y * 800, before.data() + y * 640, 640), 0) << "texture row " << y;
    }
    host::D3D11_TEXTURE2D_DESC d{};
    const std::vector<std::uint32_t> pixels = ReadBackTexels(D3D11Mask.ScreenTexture, &d);
    ASSERT_EQ(pixels.size(), 800u * 600u);
    EXPECT_EQ(TexelRgb(pixels[0], d.Format), 0x00FF00u);
    // Index 479*800+639 is the bottom-right pixel of the old 640 x 480 area; green there and at
    // index 0 shows the old contents were copied into the new texture.
    EXPECT_EQ(TexelRgb(pixels[479 * 800 + 639], d.Format), 0x00FF00u);
    // Unbinds slot 1 before the mask and its textures are deleted.
    Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 1);
    DeleteHandle(mask);
    DeleteScreenMask();
}

TEST_F(D3D11Reset, A32x32MaskImageAt10And20UploadsExactlyItsBox) {
    ASSERT_EQ(CreateScreenMask(), 0);
    const int mask = test_support::MakeSceneMask(32, 32);
    ASSERT_GT(mask, 0);
    int w = 0, h = 0, pitch = 0;
    // Called first only to learn the pitch, which the expected trace line contains.
    GetScreenMaskBuffer(&w, &h, &pitch);
    host::SetD3D11TraceForTesting(true);
    host::TakeD3D11TraceForTesting();
    ASSERT_EQ(DrawMaskImageToScreenMask(10, 20, mask, 2), 0);
    const std::vector<std::string> calls = host::TakeD3D11TraceForTesting();
    host::SetD3D11TraceForTesting(false);
    // Box left 10, top 20, front 0, right 10+32 = 42, bottom 20+32 = 52, back 1, with the mask
    // buffer's pitch as row pitch.
    const std::string upload = "ID3D11DeviceContext::UpdateSubresource 0 10 20 0 42 52 1 " + std::to_string(pitch) + " 0";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), upload), 1) << Joined(calls);
    int tw = 0;
    const std::vector<std::uint8_t> texels = MaskImageTexels(&tw);
    const std::uint8_t* bytes = GetScreenMaskBuffer(&w, &h, &pitch);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(texels[y * tw + x], bytes[y * pitch + x]) << x << "," << y;
    DeleteHandle(mask);
    DeleteScreenMask();
}

TEST_F(D3D11Reset, AMaskedDrawOutsideTheDrawAreaAppliesNothing) {
    ASSERT_EQ(CreateScreenMask(), 0);
    FillScreenMask(0);
    // The clip area ends at (40, 30); the masked rectangle from (50, 40) to (90, 60) lies wholly
    // outside it.
    ASSERT_EQ(SetDrawClipArea(0, 0, 40, 30), 0);
    ASSERT_EQ(SetUseScreenMaskFlag(1), 0);
    host::SetD3D11TraceForTesting(true);
    host::TakeD3D11TraceForTesting();
    BeginScreenMaskDraw(50, 40, 90, 60);
    EndScreenMaskDraw(50, 40, 90, 60);
    const std::vector<std::string> calls = host::TakeD3D11TraceForTesting();
    host::SetD3D11TraceForTesting(false);
    for (const std::string& c : calls) EXPECT_EQ(c.rfind("ID3D11DeviceContext::Draw", 0), std::string::npos) << c;
    SetUseScreenMaskFlag(0);
    DeleteScreenMask();
}

// The back screen's pixels in the rectangle, as 0x00RRGGBB.
std::vector<std::uint32_t> ScreenPixels(int x1, int y1, int x2, int y2) {
    std::vector<std::uint32_t> out;
    BASEIMAGE image{};
    // An empty vector is returned if the image cannot be made. After a read, success or not, the
    // image is released.
    if (CreateARGB8BaseImage(x2 - x1, y2 - y1, &image) != 0) return out;
    if (GetDrawTargetBaseImage(x1, y1, x2, y2, &image) == 0)
        for (int y = 0; y < y2 - y1; ++y)
            for (int x = 0; x < x2 - x1; ++x) out.push_back(GetBaseImagePixelARGB(&image, x, y) & 0xFFFFFFu);
    ReleaseBaseImage(&image);
    return out;
}

// A mask graph stands in for the mask bytes while it exists; once deleted,
// the next apply forgets it and the bytes decide again.
TEST_F(D3D11Reset, ADeletedMaskGraphIsForgottenAndTheNextApplyUsesTheMaskBytes) {
    ASSERT_EQ(SetDrawTarget(DX_SCREEN_BACK), 0);
    // The back screen is first painted black in full, so any pixel masked out reads back as 0.
    Draw2DBox(0, 0, 96, 64, 0x000000, 1);
    ASSERT_EQ(CreateScreenMask(), 0);
    FillScreenMask(1);  // every byte closed
    const int graph = test_support::MakeSceneGraph(0);  // opaque: alpha 255 throughout
    ASSERT_GT(graph, 0);
    // Only the Graph field is set; the other two fields stay 0.
    ScreenMaskSource() = SCREEN_MASK_SOURCE{0, graph, 0};
    // Masking is on only for the box draw and off again before the read-back.
    auto maskedBox = [](std::uint32_t colour) {
        SetUseScreenMaskFlag(1);
        Draw2DBox(0, 0, 32, 24, colour, 1);
        SetUseScreenMaskFlag(0);
        return ScreenPixels(0, 0, 32, 24);
    };
    const std::vector<std::uint32_t> throughGraph = maskedBox(0xFF0000);
    ASSERT_EQ(throughGraph.size(), 32u * 24u);
    // 32*24 = 768 pixels, all red.
    EXPECT_EQ(std::count(throughGraph.begin(), throughGraph.end(), 0xFF0000u), 32 * 24)
        << "the mask graph's alpha lets the whole box through";
    EXPECT_EQ(ScreenMaskSource().Graph, graph);

    DeleteHandle(graph);
    const std::vector<std::uint32_t> afterDelete = maskedBox(0x00FF00);
    EXPECT_EQ(ScreenMaskSource().Graph, 0);
    // Equality with the red result shows the green box drew nowhere.
    EXPECT_EQ(afterDelete, throughGraph) << "the closed mask bytes keep every pixel";
    // Reset to the default source so the next test starts without a mask graph.
    ScreenMaskSource() = SCREEN_MASK_SOURCE{};
    DeleteScreenMask();
}

// Atomic because the loading thread increments it while the test thread reads it.
std::atomic<int> g_jobsDone{0};

int SlowJob(ASYNC_LOAD_JOB*) {
    // The sleep keeps each job busy long enough that both are still pending or running when the
    // restore begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ++g_jobsDone;
    return 0;
}

TEST_F(D3D11Reset, WithTwoLoadingJobsQueuedTheRestoreReturnsAfterBoth) {
    g_jobsDone = 0;
    ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
    // One loading thread, so the two jobs run one after the other, about 120 ms in all.
    ASSERT_EQ(CreateASyncLoadThreads(1), 0);
    for (int i = 0; i < 2; ++i) {
        ASYNC_LOAD_JOB* job = AllocASyncLoadJob(0);
        ASSERT_NE(job, nullptr);
        job->Run = SlowJob;
        ASSERT_EQ(AddASyncLoadJob(job), 0);
    }
    WakeASyncLoadThread(0);
    // The restore must wait until both jobs are finished: the done count is 2 and the queue is
    // empty once it returns.
    ASSERT_EQ(RestoreGraphicsSystem(), 0);
    EXPECT_EQ(g_jobsDone.load(), 2);
    EXPECT_EQ(GetASyncLoadJobCount(), 0);
    EXPECT_NE(D3D11DeviceObjects.Device, nullptr);
    // The threads are ended before the loading system itself is shut down.
    EndASyncLoadThreads();
    EndASyncLoad();
}

}  // namespace
}  // namespace d3d11_backend_test
