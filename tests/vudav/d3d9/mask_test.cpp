// The screen mask on the device: the two power-of-two textures, growth
// carrying the old rectangle over, fills and rectangle updates of the mask
// bytes in each alpha format, the redirection of render target 0 while
// masking and the last end's quad; and, through the front end, masked
// drawing changing exactly the pixels the software renderer changes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9_fixture.h"
#include "test_support/png_picture.h"
#include "vudav/d3d9/d3d9_graph_texture.h"
#include "vudav/d3d9/d3d9_mask.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/shape_draw.h"

namespace d3d9_backend_test {
namespace {

using namespace host;

// Fixture with a started device and an initialised state cache, an empty mask state, and a draw
// state whose draw area is 640 x 480 and whose render target 0 is the back screen.
class D3d9Mask : public D3d9BackendTest {
protected:
    void SetUp() override {
        D3d9BackendTest::SetUp();
        keptDraw_ = GraphicsDrawState;
        ASSERT_EQ(Graphics_D3D9_TrySetupDevice(), 0);
        ASSERT_EQ(Graphics_D3D9_StateCache_Initialize(), 0);
        D3D9Mask = D3D9_MASK_STATE{};
        GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
        s.DrawArea = {0, 0, 640, 480};
        // -1 marks every render-target slot unused before slot 0 is set.
        for (int i = 0; i < kRenderTargetSlots; ++i) s.RenderTarget[i] = -1;
        s.RenderTarget[0] = DX_SCREEN_BACK;
        s.RenderTargetSurface[0] = 0;
    }
    void TearDown() override {
        // Masking is turned off first so render target 0 leaves the mask surface before its
        // textures are released.
        Graphics_D3D9_Mask_SetUse(0);
        Graphics_D3D9_Mask_ReleaseTextures();
        Graphics_D3D9_Mask_InitializeTextures(0, 0, nullptr, 0);  // lets kept objects go
        GraphicsDrawState = keptDraw_;
        D3d9BackendTest::TearDown();
    }
    // The mask image texture's bytes of texel (x, y).
    static std::vector<std::uint8_t> Texel(int x, int y) {
        D3DLOCKED_RECT locked{};
        std::vector<std::uint8_t> out;
        if (D3D9_LockTextureRect_ASync(D3D9Mask.ImageTexture, 0, &locked, nullptr, D3DLOCK_READONLY, 0) != 0)
            return out;
        // The texel is 4 bytes wide when the mask's alpha format (index 50) is A8R8G8B8 and 2
        // bytes otherwise, which fits the 16-bit formats these tests use. A failed lock returns an
        // empty vector, so any comparison with it fails.
        const int bytes = D3D9DeviceData.TextureFormats[50] == D3DFMT_A8R8G8B8 ? 4 : 2;
        const auto* p = static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytes;
        out.assign(p, p + bytes);
        D3D9_UnlockTextureRect_ASync(D3D9Mask.ImageTexture, 0, 0);
        return out;
    }
    // The colour of pixel (x, y) of a render-target surface.
    static std::uint32_t Pixel(IDirect3DSurface9* surface, int x, int y) {
        // Pending vertices are flushed and the scene is ended so earlier draws have reached the
        // surface before it is read.
        Graphics_D3D9_FlushVertexBatch(0);
        Graphics_D3D9_EndScene();
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        std::uint32_t v = 0;
        // The render target is read through a system-memory copy made with GetRenderTargetData,
        // assuming 4 bytes per pixel; any failure returns 0.
        if (D3D9DeviceData.Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                               &copy, nullptr) != 0)
            return v;
        D3DLOCKED_RECT locked{};
        if (D3D9DeviceData.Device->GetRenderTargetData(surface, copy) == 0 &&
            copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == 0) {
            std::memcpy(&v, static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            copy->UnlockRect();
        }
        copy->Release();
        // Dropping the top byte lets X8R8G8B8 and A8R8G8B8 surfaces both compare as 0xRRGGBB.
        return v & 0xFFFFFFu;
    }
    // Flushes and ends the scene first, so the fill comes after anything queued earlier; a null
    // rectangle fills the whole surface.
    static void Fill(IDirect3DSurface9* surface, const RECT* r, D3DCOLOR colour) {
        Graphics_D3D9_FlushVertexBatch(0);
        Graphics_D3D9_EndScene();
        D3D9DeviceData.Device->ColorFill(surface, r, colour);
    }
    GRAPHICS_DRAW_STATE keptDraw_{};
};

TEST_F(D3d9Mask, TexturesArePowersOfTwoAndGrowthCarriesTheOldRectangle) {
    // 640 x 480 rounds up to 1024 x 512 for both the image texture and the screen surface.
    ASSERT_EQ(Graphics_D3D9_Mask_CreateTextures(640, 480), 0);
    EXPECT_EQ(D3D9Mask.TextureWidth, 1024);
    EXPECT_EQ(D3D9Mask.TextureHeight, 512);
    ASSERT_NE(D3D9Mask.ImageTexture, nullptr);
    ASSERT_NE(D3D9Mask.ScreenSurface, nullptr);
    D3DSURFACE_DESC desc{};
    D3D9Mask.ScreenSurface->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Height, 512u);
    EXPECT_EQ(desc.Format, D3D9DeviceData.ScreenFormat);
    EXPECT_EQ(Texel(5, 5), std::vector<std::uint8_t>(4, 0)) << "a new image texture starts at 0";

    // A mask that does not grow makes nothing.
    const int live = D3d9LiveObjectCountForTesting();
    IDirect3DTexture9* image = D3D9Mask.ImageTexture;
    // Asking again for a size that fits changes nothing: no new objects and the same texture
    // pointer.
    ASSERT_EQ(Graphics_D3D9_Mask_CreateTextures(640, 480), 0);
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), live);
    EXPECT_EQ(D3D9Mask.ImageTexture, image);
    EXPECT_EQ(D3D9Mask.TextureWidth, 1024);
    EXPECT_EQ(D3D9Mask.TextureHeight, 512);
    // Each row is width, height and the expected texture width and height: 0 still gives 1, 3 and
    // 5 give 4 and 8, and 1024 x 513 gives 1024 x 1024. Releasing first makes every row a fresh
    // creation rather than a growth.
    for (const auto& [w, h, tw, th] : std::vector<std::array<int, 4>>{{0, 1, 1, 1}, {3, 5, 4, 8}, {1024, 513, 1024, 1024}}) {
        Graphics_D3D9_Mask_ReleaseTextures();
        ASSERT_EQ(Graphics_D3D9_Mask_CreateTextures(w, h), 0);
        EXPECT_EQ(D3D9Mask.TextureWidth, tw);
        EXPECT_EQ(D3D9Mask.TextureHeight, th);
    }
    Graphics_D3D9_Mask_ReleaseTextures();
    ASSERT_EQ(Graphics_D3D9_Mask_CreateTextures(640, 480), 0);

    // Growth to 800 x 600: the masked drawing's content of (0, 0, 640, 480)
    // and the mask bytes come over; render target 0 follows the new surface.
    const RECT old{0, 0, 640, 480};
    Fill(D3D9Mask.ScreenSurface, &old, 0xFF123456);
    std::vector<std::uint8_t> bytes(800 * 600, 0);
    // The buffer's row stride is 800, so texel (9, 7) is at byte 7 * 800 + 9.
    bytes[7 * 800 + 9] = 0xAB;
    const RECT one{9, 7, 10, 8};
    ASSERT_EQ(Graphics_D3D9_Mask_UpdateImageTextureRect(&one, bytes.data(), 800), 0);
    // Render target 0 points at the mask surface, so the growth must move it to the new surface.
    ASSERT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(D3D9Mask.ScreenSurface, 0), 0);
    IDirect3DSurface9* previous = D3D9Mask.ScreenSurface;
    // Keeping the previous textures moves the current ones aside and leaves ScreenSurface null, so
    // the next creation builds new objects instead of returning early.
    ASSERT_EQ(Graphics_D3D9_Mask_KeepPreviousTextures(), 0);
    EXPECT_EQ(D3D9Mask.ScreenSurface, nullptr);
    ASSERT_EQ(Graphics_D3D9_Mask_CreateTextures(800, 600), 0);
    EXPECT_EQ(D3D9Mask.TextureWidth, 1024);
    EXPECT_EQ(D3D9Mask.TextureHeight, 1024);
    GraphicsDrawState.DrawArea = {0, 0, 800, 600};
    SetD3d9TraceForTesting(true);
    // Throws away anything traced so far, so the trace holds only the calls made by
    // InitializeTextures.
    TakeD3d9TraceForTesting();
    // Carries the old 640 x 480 content into the new surface with StretchRect, writes the mask
    // bytes, frees the previous objects and moves render target 0 to the new surface.
    ASSERT_EQ(Graphics_D3D9_Mask_InitializeTextures(640, 480, bytes.data(), 800), 0);
    const std::vector<std::string> trace = TakeD3d9TraceForTesting();
    SetD3d9TraceForTesting(false);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "IDirect3DDevice9::StretchRect 0"), trace.end());
    EXPECT_EQ(D3D9Mask.PreviousScreenSurface, nullptr);
    EXPECT_EQ(D3D9Mask.PreviousImageTexture, nullptr);
    EXPECT_NE(D3D9StateCache.RenderTargets[0], previous);
    EXPECT_EQ(D3D9StateCache.RenderTargets[0], D3D9Mask.ScreenSurface);
    // (639, 479) lies inside the carried rectangle and keeps its colour; (700, 500) lies outside
    // it and is 0.
    EXPECT_EQ(Pixel(D3D9Mask.ScreenSurface, 639, 479), 0x123456u);
    EXPECT_EQ(Pixel(D3D9Mask.ScreenSurface, 700, 500), 0u);
    EXPECT_EQ(Texel(9, 7)[3], 0xAB);
    // Render target 0 goes back to the back buffer before TearDown releases the mask surface.
    Graphics_D3D9_StateCache_SetRenderTarget(D3D9DeviceData.BackBuffer, 0);
}

TEST_F(D3d9Mask, MissingFormatsAndFailedCreationsLogAndGoOn) {
    // A missing format at index 49 or at index 50 leaves the mask without an image texture, yet
    // creation still returns 0.
    D3D9DeviceData.TextureFormats[49] = D3DFMT_UNKNOWN;
    EXPECT_EQ(Graphics_D3D9_Mask_CreateTextures(640, 480), 0);
    EXPECT_EQ(D3D9Mask.ImageTexture, nullptr);
    D3D9DeviceData.TextureFormats[49] = D3DFMT_A8R8G8B8;
    const D3DFORMAT alpha = D3D9DeviceData.TextureFormats[50];
    D3D9DeviceData.TextureFormats[50] = D3DFMT_UNKNOWN;
    EXPECT_EQ(Graphics_D3D9_Mask_CreateTextures(640, 480), 0);
    EXPECT_EQ(D3D9Mask.ImageTexture, nullptr);
    D3D9DeviceData.TextureFormats[50] = alpha;
    // With no objects every operation does nothing and answers 0.
    const RECT r{0, 0, 10, 10};
    std::vector<std::uint8_t> bytes(640 * 480, 1);
    EXPECT_EQ(Graphics_D3D9_Mask_UpdateImageTextureRect(&r, bytes.data(), 640), 0);
    EXPECT_EQ(Graphics_D3D9_Mask_FillImageTexture(1), 0);
    EXPECT_EQ(Graphics_D3D9_Mask_SetUse(1), 0);
    // With no mask objects, turning masking on leaves render target 0 on the back buffer.
    EXPECT_EQ(D3D9StateCache.RenderTargets[0], D3D9DeviceData.BackBuffer);
    EXPECT_EQ(Graphics_D3D9_Mask_BeginDraw(0, 0, 10, 10), 0);
    EXPECT_EQ(Graphics_D3D9_Mask_ApplyToDrawTarget(0, 0, 10, 10), 0);

    // A lock failing: the fill answers 0, the update -1.
    ASSERT_EQ(Graphics_D3D9_Mask_CreateTextures(640, 480), 0);
    SetD3d9LockFailingForTesting(true);
    EXPECT_EQ(Graphics_D3D9_Mask_FillImageTexture(1), 0);
    EXPECT_EQ(Graphics_D3D9_Mask_UpdateImageTextureRect(&r, bytes.data(), 640), -1);
    SetD3d9LockFailingForTesting(false);
}

TEST_F(D3d9Mask, FillsAndUpdatesWriteTheMaskByteOfEachFormat) {
    // bytes is the texel size and at is the index within the texel of the byte that takes the mask
    // value: 3 for the 32-bit format and 1 for the 16-bit formats.
    struct Case {
        D3DFORMAT format;
        int bytes;
        int at;
    };
    for (const Case c : {Case{D3DFMT_A8R8G8B8, 4, 3}, Case{D3DFMT_A1R5G5B5, 2, 1}, Case{D3DFMT_A4R4G4B4, 2, 1}}) {
        SCOPED_TRACE(c.format);
        Graphics_D3D9_Mask_ReleaseTextures();
        D3D9DeviceData.TextureFormats[50] = c.format;
        // A 600 x 400 screen, smaller than the texture, makes the fill's edge visible.
        ScreenSettings.Width = 600;
        ScreenSettings.Height = 400;
        ASSERT_EQ(Graphics_D3D9_Mask_CreateTextures(640, 480), 0);
        // The fill writes the screen's part, colour bytes too; the rest keeps.
        ASSERT_EQ(Graphics_D3D9_Mask_FillImageTexture(1), 0);
        // (599, 399) is the last screen texel and is all 0xFF; one step right or down lies outside
        // the screen and is still 0.
        EXPECT_EQ(Texel(599, 399), std::vector<std::uint8_t>(c.bytes, 0xFF));
        EXPECT_EQ(Texel(600, 399), std::vector<std::uint8_t>(c.bytes, 0));
        EXPECT_EQ(Texel(599, 400), std::vector<std::uint8_t>(c.bytes, 0));
        // An update writes the mask byte only, from the buffer's rows.
        std::vector<std::uint8_t> bytes(640 * 480, 0);
        // The rectangle (2, 3)-(4, 5) covers four texels; only (2, 3) gets 0x7F, and (3, 4) gets 0
        // from the buffer, while the other bytes keep the fill's 0xFF.
        bytes[3 * 640 + 2] = 0x7F;
        const RECT r{2, 3, 4, 5};
        ASSERT_EQ(Graphics_D3D9_Mask_UpdateImageTextureRect(&r, bytes.data(), 640), 0);
        std::vector<std::uint8_t> want(c.bytes, 0xFF);
        want[c.at] = 0x7F;
        EXPECT_EQ(Texel(2, 3), want);
        want[c.at] = 0;
        EXPECT_EQ(Texel(3, 4), want);
        // Outside the draw area: nothing, and no lock.
        GraphicsDrawState.DrawArea = {0, 0, 100, 100};
        SetD3d9TraceForTesting(true);
        TakeD3d9TraceForTesting();
        const RECT outside{200, 200, 210, 210};
        EXPECT_EQ(Graphics_D3D9_Mask_UpdateImageTextureRect(&outside, bytes.data(), 640), 0);
        EXPECT_TRUE(TakeD3d9TraceForTesting().empty());
        SetD3d9TraceForTesting(false);
        GraphicsDrawState.DrawArea = {0, 0, 640, 480};
        // Filling with 0 clears the whole texel, colour bytes included.
        ASSERT_EQ(Graphics_D3D9_Mask_FillImageTexture(0), 0);
        EXPECT_EQ(Texel(2, 3), std::vector<std::uint8_t>(c.bytes, 0));
    }
    // Puts back the screen size the other tests expect.
    ScreenSettings.Width = 640;
    ScreenSettings.Height = 480;
}

// Which mask bytes let drawing through: the quad's alpha test passes an
// alpha of 0 in the texture's format.
TEST_F(D3d9Mask, TheLastEndDrawsWhereTheMaskAlphaIsZero) {
    // The table shows each byte cut down to the format's alpha bits and passing only when those
    // bits are zero. 0x7F passes under A1R5G5B5 because its top bit is 0, while 16 is held back
    // under A4R4G4B4 because its top four bits read 1.
    struct Case {
        D3DFORMAT format;
        std::vector<int> through;  // of the bytes 0, 1, 15, 16, 0x7F, 0x80, 0xFF
    };
    const std::vector<int> bytes{0, 1, 15, 16, 0x7F, 0x80, 0xFF};
    const Case cases[] = {{D3DFMT_A8R8G8B8, {1, 0, 0, 0, 0, 0, 0}},
                          {D3DFMT_A1R5G5B5, {1, 1, 1, 1, 1, 0, 0}},
                          {D3DFMT_A4R4G4B4, {1, 1, 1, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Graphics_D3D9_Mask_SetUse(0);
        Graphics_D3D9_Mask_ReleaseTextures();
        D3D9DeviceData.TextureFormats[50] = c.format;
        ASSERT_EQ(Graphics_D3D9_Mask_CreateTextures(640, 480), 0);
        // Everything is held back (0xFF) except the seven test bytes on row 10, starting at column
        // 20.
        std::vector<std::uint8_t> mask(640 * 480, 0xFF);
        for (std::size_t i = 0; i < bytes.size(); ++i) mask[10 * 640 + 20 + i] = static_cast<std::uint8_t>(bytes[i]);
        const RECT row{20, 10, 20 + static_cast<LONG>(bytes.size()), 11};
        ASSERT_EQ(Graphics_D3D9_Mask_UpdateImageTextureRect(&row, mask.data(), 640), 0);
        IDirect3DSurface9* screen = D3D9_ScreenSurface();
        // The real screen starts black, so only pixels let through by the mask turn white.
        Fill(screen, nullptr, 0xFF000000);
        ASSERT_EQ(Graphics_D3D9_Mask_SetUse(1), 0);
        EXPECT_EQ(D3D9StateCache.RenderTargets[0], D3D9Mask.ScreenSurface);
        // Beginning a masked draw records the screen as the real target behind the mask surface.
        ASSERT_EQ(Graphics_D3D9_Mask_BeginDraw(0, 0, 640, 480), 0);
        EXPECT_EQ(D3D9Mask.RealTarget, screen);
        // A draw into the mask screen: all white.
        Fill(D3D9Mask.ScreenSurface, &row, 0xFFFFFFFF);
        SetD3d9TraceForTesting(true);
        TakeD3d9TraceForTesting();
        ASSERT_EQ(Graphics_D3D9_Mask_ApplyToDrawTarget(0, 0, 640, 480), 0);
        const std::vector<std::string> trace = TakeD3d9TraceForTesting();
        SetD3d9TraceForTesting(false);
        // Exactly one triangle-strip call (primitive type 5) with two triangles, that is one quad,
        // copies the masked result to the screen.
        EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                                [](const std::string& l) { return l.rfind("IDirect3DDevice9::DrawPrimitiveUP 5 2 ", 0) == 0; }),
                  1);
        EXPECT_EQ(D3D9StateCache.RenderTargets[0], D3D9Mask.ScreenSurface) << "masking goes on";
        for (std::size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(Pixel(screen, 20 + static_cast<int>(i), 10), c.through[i] ? 0xFFFFFFu : 0u) << bytes[i];
        // One row below, the mask holds 0xFF and no white was drawn there, so the screen stays
        // black.
        EXPECT_EQ(Pixel(screen, 20, 11), 0u);
        ASSERT_EQ(Graphics_D3D9_Mask_SetUse(0), 0);
        // Turning masking off returns render target 0 to the screen surface.
        EXPECT_EQ(D3D9StateCache.RenderTargets[0], screen);
    }
}

// ---- through the front end, against the software renderer ----

// The back screen of a masked scene: a box and a picture drawn through a
// mask image stamped on a mask filled to hold everything back, with the
// draws before and after masking plain.
std::vector<std::uint32_t> DrawMaskedScene() {
    // On any failure the vector comes back empty, which the size checks in the test then catch.
    std::vector<std::uint32_t> out;
    const RECT all{0, 0, 64, 48};
    if (CreateScreenMask() != 0) return out;
    // Filling with 1 holds everything back until the mask image opens a band.
    FillScreenMask(1);
    // A mask image whose blue channel is the byte: a diagonal band of 0.
    const std::vector<std::uint8_t> png =
        test_support::OpaquePng(40, 30, [](int x, int y) { return (x - y >= 0 && x - y < 12) ? 0u : 0xFFu; });
    const int maskImage = LoadMaskImageFromMem(png.data(), png.size());
    if (maskImage < 0) return out;
    // Stamped with its top-left corner at screen (8, 6).
    DrawMaskImageToScreenMask(8, 6, maskImage, 2);
    SetUseScreenMaskFlag(0);
    // Drawn with masking off, so the whole 64 x 48 screen gets the background.
    Draw2DFillBox(0, 0, 64, 48, 0x203040);
    SetUseScreenMaskFlag(1);
    Draw2DFillBox(4, 4, 60, 44, 0xFF8000);
    const std::vector<std::uint8_t> picture =
        test_support::OpaquePng(16, 16, [](int x, int y) { return static_cast<std::uint32_t>(x * 16 << 16 | y * 16); });
    const int graph = CreateGraphFromMemoryImage(picture.data(), picture.size(), nullptr, 0, 1, 0);
    if (graph >= 0) DrawGraphAt(20, 10, graph, 0);
    SetUseScreenMaskFlag(0);
    Draw2DFillBox(0, 40, 8, 48, 0x00FF00);
    BASEIMAGE image{};
    // Reads the whole 64 x 48 back screen and keeps 0xRRGGBB of each 4-byte pixel, row by row.
    if (ReadScreenRectToBaseImage(&all, &image, DX_SCREEN_BACK, 0, 0, 0, -1) != 0) return out;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            std::uint32_t v = 0;
            std::memcpy(&v, static_cast<const std::uint8_t*>(image.Pixels) + y * image.Pitch + x * 4, 4);
            out.push_back(v & 0xFFFFFFu);
        }
    // Pending platform state is flushed before the mask is deleted, so the next run starts without
    // a mask.
    FlushPendingPlatformState();
    DeleteScreenMask();
    return out;
}

TEST_F(D3d9Mask, MaskedDrawingChangesThePixelsTheSoftwareRendererChanges) {
    // The fixture's own device is shut down, so the front end can start its own.
    Graphics_D3D9_Shutdown();
    std::vector<std::uint32_t> device, software;
    {
        FrontEndOnD3D9ThenSoftware frontEnd;
        ASSERT_NO_FATAL_FAILURE(frontEnd.StartOnD3D9());
        // The same scene is drawn once on D3D9 and once on the software renderer, inside one
        // front-end scope that ends with TerminateGraphics.
        device = DrawMaskedScene();
        ASSERT_NO_FATAL_FAILURE(frontEnd.SwitchToSoftware());
        software = DrawMaskedScene();
        TerminateGraphics();
    }

    // 64 * 48 = 3072 pixels; an empty vector here means the scene failed partway.
    ASSERT_EQ(device.size(), 64u * 48u);
    ASSERT_EQ(software.size(), device.size());
    int differing = 0;
    // Only the first eight differences are reported; the post-increment still counts every one.
    for (std::size_t i = 0; i < device.size(); ++i)
        if (device[i] != software[i] && differing++ < 8)
            ADD_FAILURE() << "(" << i % 64 << ", " << i / 64 << ") device " << std::hex << device[i] << " software "
                          << software[i];
    EXPECT_EQ(differing, 0);
    // The scene shows all three: the plain box, the band, the plain corner.
    EXPECT_EQ(software[0], 0x203040u);
    // Pixel (16, 11) is (8, 5) in the mask image; 8 - 5 = 3 lies in the band and outside the
    // picture, so the masked orange box shows.
    EXPECT_EQ(software[(6 + 5) * 64 + 8 + 8], 0xFF8000u);
    // (2, 45) lies in the green box drawn after masking was turned off.
    EXPECT_EQ(software[45 * 64 + 2], 0x00FF00u);
}

}  // namespace
}  // namespace d3d9_backend_test
