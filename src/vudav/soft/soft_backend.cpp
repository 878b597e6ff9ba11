/*
 * The software graphics back end: one process-wide state, g_soft, holds the back screen, the bound
 * target image, the blend graph, the mask work image and a graph's view as target, and the
 * functions here work on the MEMIMGs behind them. Initialize creates the back screen, builds the
 * blend tables and sets the global draw area, blend mode and brightness; Terminate releases the
 * back screen. Draws resolve their image through DrawImageTarget (mask image first, then the
 * target chain), while clears and pixel reads use TargetImage and skip the mask. Colours arrive as
 * 0xAARRGGBB and are packed into each image's raw layout. The functions reach the front end
 * through one record built at compile time; the SoftBackend_ accessors at the end let the draw and
 * mask code read and change the shared state.
 */
#include "vudav/soft/soft_backend.h"

#include <algorithm>
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/soft/soft_draw_internal.h"

namespace VuDav {

// An opaque handle for the front end; SoftBackend_GetImage hands out the MEMIMG inside it.
struct GRAPHICS_BACKEND_IMAGE {
    MEMIMG Image;
};

namespace {

// The only instance is g_soft; every function here reads or changes it, so the back end holds one
// device at a time.
struct SoftState {
    GRAPHICS_BACKEND_IMAGE BackScreen{};
    GRAPHICS_BACKEND_IMAGE* Target = nullptr;      // null: the back screen
    GRAPHICS_BACKEND_IMAGE* BlendGraph = nullptr;  // null: none
    MEMIMG* MaskImage = nullptr;                   // null: draws go to the target
    MEMIMG* GraphTarget = nullptr;                 // a graph's image as the target (null: none)
    // Chosen by Initialize and used by every CreateImage; before Initialize, images are 32-bit.
    int ColorType = MEMIMG_COLOR_32BIT;
    // Nonzero from a successful Initialize until Terminate; the SoftBackend_ getters return null
    // while it is 0.
    int Created = 0;
    // Set when the draw target changes to -4; cleared by SoftBackend_StopFrontScreenTimer and by
    // Terminate.
    int FrontScreenTimer = 0;
    // Installed through SoftBackend_SetFrontScreenTimerStarter; Terminate leaves it in place.
    int (*StartFrontScreenTimer)() = nullptr;
} g_soft;

// Priority: a graph's view beats a bound back-end image, which beats the back screen, so
// ChangeDrawTarget has no visible effect while GraphTarget is set.
MEMIMG* TargetImage() {
    if (g_soft.GraphTarget) return g_soft.GraphTarget;
    return g_soft.Target ? &g_soft.Target->Image : &g_soft.BackScreen.Image;
}
// Where draws land: the mask screen's work image while masking is on.
MEMIMG* DrawImageTarget() { return g_soft.MaskImage ? g_soft.MaskImage : TargetImage(); }

// 0xAARRGGBB as the raw pixel of an image's layout.
std::uint32_t RawFromArgb(const MEMIMG* image, std::uint32_t argb) {
    const MEMIMG_BASE* base = image->Base;
    const std::uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    // Worked example for 0x80FF8040 in 16-bit: r 0xFF>>3=31, g 0x80>>2=32, b 0x40>>3=8 give
    // 0xF800|0x0400|0x08 = 0xFC08; with UseAlpha the alpha goes above it as 0x80FC08.
    switch (base->ColorType) {
        case MEMIMG_COLOR_16BIT: {
            const std::uint32_t rgb565 = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            return base->UseAlpha ? (a << 16) | rgb565 : rgb565;
        }
        // Without alpha the top byte is dropped, e.g. 0x80FF8040 becomes 0x00FF8040.
        case MEMIMG_COLOR_32BIT: return base->UseAlpha ? argb : (argb & 0x00FFFFFF);
        default: return r;  // one-channel images take the red level
    }
}

int Initialize(int screenWidth, int screenHeight, int colorBitDepth) {
    // A second Initialize without Terminate fails and leaves the existing state untouched.
    if (g_soft.Created) return -1;
    g_soft.ColorType = colorBitDepth == 16 ? MEMIMG_COLOR_16BIT : MEMIMG_COLOR_32BIT;
    // Clears the back screen before MemImg_Create so a failed earlier run leaves nothing behind in
    // it.
    std::memset(&g_soft.BackScreen, 0, sizeof g_soft.BackScreen);
    if (MemImg_BuildBlendTables() < 0) return -1;
    // Pitch -1 and null pixels, unlike ReadMemImg, which passes a buffer's own pitch and pixels
    // for the image to wrap.
    if (MemImg_Create(&g_soft.BackScreen.Image, screenWidth, screenHeight, -1, 0, g_soft.ColorType, 0, 0, 0,
                      nullptr) < 0)
        return -1;
    const host::RECT all{0, 0, screenWidth, screenHeight};
    // The draw state the front end starts from: the whole screen, plain
    // blending, full brightness.
    MemImg_SetDrawArea(&all);
    MemImg_SetBlendMode(0, 255);
    MemImg_SetDrawBright(0xFFFFFF);
    // Bindings go back to the back screen so a re-initialize after Terminate starts clean.
    g_soft.Target = nullptr;
    g_soft.GraphTarget = nullptr;
    g_soft.BlendGraph = nullptr;
    SoftMask_Reset();
    // Set last, so any failure above leaves the device reported as not created.
    g_soft.Created = 1;
    return 0;
}

int Terminate() {
    if (!g_soft.Created) return 0;
    // Only the back screen is released; images from CreateImage stay the caller's to release.
    MemImg_Release(&g_soft.BackScreen.Image);
    g_soft.Target = nullptr;
    g_soft.GraphTarget = nullptr;
    g_soft.BlendGraph = nullptr;
    SoftMask_Reset();
    // Cleared here too so draws after a later Initialize go to the target, not a stale mask image.
    g_soft.MaskImage = nullptr;
    g_soft.Created = 0;
    g_soft.FrontScreenTimer = 0;
    return 0;
}

int IsDeviceCreated() { return g_soft.Created; }

GRAPHICS_BACKEND_IMAGE* CreateImage(int width, int height, int alphaFlag) {
    // A zero or negative size returns null before anything is allocated.
    if (width <= 0 || height <= 0) return nullptr;
    auto* image = static_cast<GRAPHICS_BACKEND_IMAGE*>(VD_ALLOC_ZEROED(sizeof(GRAPHICS_BACKEND_IMAGE)));
    if (!image) return nullptr;
    // Images take the screen's colour type; alphaFlag is reduced to 0 or 1.
    if (MemImg_Create(&image->Image, width, height, -1, 0, g_soft.ColorType, 0, alphaFlag ? 1 : 0, 0, nullptr) < 0) {
        // On failure the zeroed wrapper is freed so a null return leaves nothing allocated.
        VD_FREE(image);
        return nullptr;
    }
    return image;
}

void ReleaseImage(GRAPHICS_BACKEND_IMAGE* image) {
    if (!image) return;
    // Unbinding before the free keeps later draws and the blend lookup off freed memory.
    if (g_soft.Target == image) g_soft.Target = nullptr;
    if (g_soft.BlendGraph == image) g_soft.BlendGraph = nullptr;
    MemImg_Release(&image->Image);
    VD_FREE(image);
}

int TransferImage(GRAPHICS_BACKEND_IMAGE* image, const BASEIMAGE* source, const BASEIMAGE* alphaSource,
                  const host::RECT* srcRect, int dx, int dy, int transFlag) {
    if (!source) return -1;
    const host::RECT all{0, 0, source->Width, source->Height};
    // A null srcRect means the whole source.
    const host::RECT& r = srcRect ? *srcRect : all;
    // Inverted rectangles fail; an empty one passes and copies nothing.
    if (r.right < r.left || r.bottom < r.top) return -1;
    if (!image) {
        // The back screen (a filter's result written over it): the
        // rectangle cut to the screen; what lies off it is not written.
        if (!g_soft.Created) return -1;
        MEMIMG* back = &g_soft.BackScreen.Image;
        // An invalid back screen is treated as nothing to write, not as an error.
        if (!MemImg_IsValid(back)) return 0;
        // 64-bit so subtracting dx cannot overflow. Example: a 100-wide rectangle at dx 600 on a
        // 640-wide screen gives min(100, 40) = 40 columns.
        const std::int64_t w = std::min<std::int64_t>(std::int64_t{r.right} - r.left, std::int64_t{back->Width} - dx);
        const std::int64_t h = std::min<std::int64_t>(std::int64_t{r.bottom} - r.top, std::int64_t{back->Height} - dy);
        // Only the right and bottom edges are clipped; a negative dx or dy writes nothing and
        // still returns 0.
        if (w <= 0 || h <= 0 || dx < 0 || dy < 0) return 0;
        // The copy's result is not checked, so this path returns 0 whatever it reports.
        MemImg_CopyFromBaseImage(source, alphaSource, back, r.left, r.top, static_cast<int>(w), static_cast<int>(h), dx,
                                 dy, transFlag);
        return 0;
    }
    // Graph images get the full rectangle with no clipping here.
    return MemImg_CopyFromBaseImage(source, alphaSource, &image->Image, r.left, r.top, r.right - r.left,
                                    r.bottom - r.top, dx, dy, transFlag) < 0
               ? -1
               : 0;
}

int FillImage(GRAPHICS_BACKEND_IMAGE* image, const host::RECT* rect, std::uint32_t argb) {
    if (!image || !MemImg_IsValid(&image->Image)) return -1;
    // The colour is packed into the image's own layout before the fill.
    MemImg_FillRect(&image->Image, rect, RawFromArgb(&image->Image, argb));
    return 0;
}

// Copies a rectangle of a memory image into an A8R8G8B8 base image by
// viewing the base image's pixels as a memory image of its own.
int ReadMemImg(MEMIMG* source, const host::RECT* rect, BASEIMAGE* destination) {
    if (!MemImg_IsValid(source) || !destination || !destination->Pixels || !IsARGB8ColorFormat(destination->ColorFormat))
        return -1;
    MEMIMG view{};
    // The view is 32-bit with alpha over the destination's pixels and pitch, so the copy converts
    // straight into the caller's buffer.
    if (MemImg_Create(&view, destination->Width, destination->Height, destination->Pitch, 0, MEMIMG_COLOR_32BIT, 0, 1,
                      0, destination->Pixels) < 0)
        return -1;
    // The copy goes to 0,0, so the rectangle's top-left lands at the destination's first pixel.
    const int result = MemImg_Copy(&view, source, rect, 0, 0);
    MemImg_Release(&view);
    return result < 0 ? -1 : 0;
}

int ReadImage(GRAPHICS_BACKEND_IMAGE* image, const host::RECT* rect, BASEIMAGE* destination) {
    return image ? ReadMemImg(&image->Image, rect, destination) : -1;
}

// ---- graph pictures ----

// The transparent colour as a pixel of the image's layout.
std::int32_t PackKeyColor(std::uint32_t rgb, int colorType) {
    const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Example: 0xFF00FF in 16-bit gives (31<<11)|(0<<5)|31 = 0xF81F; 32-bit keeps the low 24 bits.
    if (colorType == MEMIMG_COLOR_16BIT) return static_cast<std::int32_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    return static_cast<std::int32_t>(rgb & 0xFFFFFF);
}

// A blend graph's picture has one channel; the others take the graph's
// colour depth, palette, alpha and transparent colour.
int CreateGraphImage(GRAPH_SHARED_IMAGE* image) {
    if (!image) return -1;
    const GRAPH_FORMAT_DESC& d = image->Format;
    // A blend graph's image is a single 8-bit channel with key 0 and no palette or alpha.
    if (d.BlendGraph) {
        if (MemImg_Create(SoftBackend_SharedImage(image), image->Width, image->Height, -1, 0, MEMIMG_COLOR_CHANNEL8, 0,
                          0, 0, nullptr) < 0) {
            AddLogW(u"ブレンド画像用メモリイメージの作成に失敗しました\n");
            return -1;
        }
        return 0;
    }
    const int colorType = d.ColorBitDepth == 16 ? MEMIMG_COLOR_16BIT : MEMIMG_COLOR_32BIT;
    // Palette images take 0xFFFF as their key instead of a packed TransColor.
    const std::int32_t key = d.Palette ? 0xFFFF : PackKeyColor(image->TransColor, colorType);
    // Created inside the shared image's back-end storage; the static_assert below checks that a
    // MEMIMG fits there.
    if (MemImg_Create(SoftBackend_SharedImage(image), image->Width, image->Height, -1, key, colorType, d.Palette,
                      d.AlphaChannel, 0, nullptr) < 0) {
        AddLogW(u"メモリイメージの作成に失敗しました\n");
        return -1;
    }
    return 0;
}

int CreateGraphView(GRAPH_ENTRY* graph) {
    if (!graph || !graph->Image) return -1;
    // The view covers the graph's rectangle at ImageX, ImageY of the shared image; success is
    // judged by the view's validity afterwards.
    MemImg_Derive(SoftBackend_GraphView(graph), SoftBackend_SharedImage(graph->Image), graph->ImageX, graph->ImageY,
                  graph->Width, graph->Height);
    return MemImg_IsValid(SoftBackend_GraphView(graph)) ? 0 : -1;
}

int ReleaseGraphView(GRAPH_ENTRY* graph) {
    // Releasing only a valid view skips a zeroed record; the result is always 0.
    if (MemImg_IsValid(SoftBackend_GraphView(graph))) MemImg_Release(SoftBackend_GraphView(graph));
    return 0;
}

int ReleaseGraphImage(GRAPH_SHARED_IMAGE* image) {
    if (MemImg_IsValid(SoftBackend_SharedImage(image))) MemImg_Release(SoftBackend_SharedImage(image));
    return 0;
}

// These three change draw state shared by every image and target, not one image.
int SetDrawArea(const host::RECT* area) { return MemImg_SetDrawArea(area); }
int SetBlendMode(int blendMode, int blendParam) { return MemImg_SetBlendMode(blendMode, blendParam); }
int SetDrawBright(std::uint32_t rgb) { return MemImg_SetDrawBright(rgb); }

int SetBlendGraph(GRAPHICS_BACKEND_IMAGE* blendGraph, int borderParam, int borderRange) {
    g_soft.BlendGraph = blendGraph;
    // A null graph clears the binding; border parameters change only with a graph.
    if (blendGraph) MemImg_SetBlendGraphParam(borderParam, borderRange);
    return 0;
}

int ChangeDrawTarget(GRAPHICS_BACKEND_IMAGE* target) {
    // Null returns to the back screen unless a graph view is set as target.
    g_soft.Target = target;
    return 0;
}

int ClearDrawTarget(const host::RECT* rect, std::uint32_t argb) {
    // Uses TargetImage, so clearing ignores an active mask.
    MEMIMG* target = TargetImage();
    if (!MemImg_IsValid(target)) return -1;
    MemImg_FillRect(target, rect, RawFromArgb(target, argb));
    return 0;
}

int DrawImage(GRAPHICS_BACKEND_IMAGE* image, int x, int y, int transFlag) {
    // Draws go through DrawImageTarget, into the mask's work image while it is set.
    MEMIMG* target = DrawImageTarget();
    if (!image || !MemImg_IsValid(target)) return -1;
    // The bound blend graph's image is handed to every draw.
    MemImg_DrawImage(target, &image->Image, x, y, transFlag, g_soft.BlendGraph ? &g_soft.BlendGraph->Image : nullptr);
    return 0;
}

int FillRect(const host::RECT* rect, std::uint32_t argb) {
    MEMIMG* target = DrawImageTarget();
    if (!MemImg_IsValid(target)) return -1;
    MemImg_FillRect(target, rect, RawFromArgb(target, argb));
    return 0;
}

int GetScreenPixel(int x, int y, std::uint32_t* argb) {
    if (!argb) return -1;
    // A one-pixel ARGB8 base image over a local value lets ReadMemImg do the format conversion; a
    // 4-byte pitch holds one 32-bit pixel.
    BASEIMAGE pixel{};
    std::uint32_t value = 0;
    InitARGB8ColorFormat(&pixel.ColorFormat);
    pixel.Width = pixel.Height = 1;
    pixel.Pitch = 4;
    pixel.Pixels = &value;
    const host::RECT r{x, y, x + 1, y + 1};
    MEMIMG* target = TargetImage();
    // Bounds are checked here, so out-of-range coordinates fail instead of copying nothing.
    if (!MemImg_IsValid(target) || x < 0 || y < 0 || x >= target->Width || y >= target->Height) return -1;
    if (ReadMemImg(target, &r, &pixel) < 0) return -1;
    *argb = value;
    return 0;
}

// The window shows the back screen; until the window layer takes it there is
// nothing more to do at the flip.
int Present() { return g_soft.Created ? 0 : -1; }

// The one device operation with work on the software path.
int AfterDrawTargetChange(int target) {
    // Only -4 (the front screen, per the header) starts the timer; the starter is called on every
    // such change.
    if (target != -4) return 0;
    g_soft.FrontScreenTimer = 1;
    if (g_soft.StartFrontScreenTimer) g_soft.StartFrontScreenTimer();
    return 0;
}

// The brightness the glyphs and draws are tinted with.
int RefreshDrawVertexColorEntry(int red, int green, int blue) {
    // Channels are shifted without masking; red 255, green 128, blue 0 give 0xFF8000.
    MemImg_SetDrawBright((static_cast<std::uint32_t>(red) << 16) | (static_cast<std::uint32_t>(green) << 8) |
                         static_cast<std::uint32_t>(blue));
    return 0;
}

// A graph's own memory image as the target, else the back screen.
int ChangeDrawTargetEntry(int, int, int, GRAPH_ENTRY* newEntry, GRAPH_ENTRY*) {
    // Before Initialize nothing changes and the call still succeeds.
    if (!g_soft.Created) return 0;
    // Clears any bound back-end image first, so a null newEntry leaves the back screen as target.
    ChangeDrawTarget(nullptr);
    SoftBackend_SetTargetGraphImage(newEntry ? SoftBackend_GraphView(newEntry) : nullptr);
    return 0;
}

// The border of a blend graph with a border (type 1); the graph itself is
// handed to each draw.
int SetBlendGraphEntry(GRAPH_ENTRY* blendGraph, int blendType, int param0, int param1) {
    // Only type 1 carries border parameters; the graph itself is not stored but reaches each draw
    // as an argument.
    if (blendGraph && blendType == 1) MemImg_SetBlendGraphParam(param0, param1);
    return 0;
}

// The target's own pixel (not the mask's work image's), raw in the screen's
// layout.
int GetScreenPixelEntry(int x, int y, std::uint32_t* color) {
    const MEMIMG* image = TargetImage();
    if (!color || !MemImg_IsValid(image) || x < 0 || y < 0 || x >= image->Width || y >= image->Height) return -1;
    // The row address uses the base's pitch, which is the shared image's pitch for a graph view.
    const std::uint8_t* row = image->Pixels + static_cast<std::ptrdiff_t>(y) * image->Base->Pitch;
    // The layout is taken from ScreenSettings, not from the image; depth 0 counts as 16.
    const int depth = ScreenSettings.ColorBitDepth == 0 ? 16 : ScreenSettings.ColorBitDepth;
    if (depth == 16) {
        std::uint16_t v = 0;
        // 16-bit pixels are read as two bytes and zero-extended; depths other than 16 and 32 fail.
        std::memcpy(&v, row + static_cast<std::ptrdiff_t>(x) * 2, 2);
        *color = v;
        return 0;
    }
    if (depth == 32) {
        std::memcpy(color, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
        return 0;
    }
    return -1;
}

// The target (not the mask's work image) filled with the background colour.
int ClearDrawTargetEntry(const host::RECT* rect) {
    if (!g_soft.Created) return -1;
    // Alpha is forced opaque and each channel masked to 8 bits; 10, 20, 30 give 0xFF0A141E.
    const std::uint32_t background = 0xFF000000u |
                                     (static_cast<std::uint32_t>(ScreenSettings.BackgroundRed & 0xFF) << 16) |
                                     (static_cast<std::uint32_t>(ScreenSettings.BackgroundGreen & 0xFF) << 8) |
                                     static_cast<std::uint32_t>(ScreenSettings.BackgroundBlue & 0xFF);
    return ClearDrawTarget(rect, background);
}

// The draw operations are the memory-image routines of soft_draw.cpp; the
// entries that are device state only (fog, lights, matrices, samplers,
// shaders, buffers, shadow maps) stay null and answer 0.
constexpr GRAPHICS_BACKEND MakeSoftBackend() {
    // Value-initialised, so every entry not assigned below is null.
    GRAPHICS_BACKEND b{};
    b.Name = "software";
    b.ApiType = GRAPHICS_API_TYPE_SOFTWARE;
    b.Initialize = Initialize;
    b.Terminate = Terminate;
    b.IsDeviceCreated = IsDeviceCreated;
    b.CreateImage = CreateImage;
    b.ReleaseImage = ReleaseImage;
    b.TransferImage = TransferImage;
    b.FillImage = FillImage;
    b.ReadImage = ReadImage;
    b.CreateGraphImage = CreateGraphImage;
    b.CreateGraphView = CreateGraphView;
    b.ReleaseGraphView = ReleaseGraphView;
    b.ReleaseGraphImage = ReleaseGraphImage;
    b.SetDrawArea = SetDrawArea;
    b.SetBlendMode = SetBlendMode;
    b.SetDrawBright = SetDrawBright;
    b.SetBlendGraph = SetBlendGraph;
    b.ChangeDrawTarget = ChangeDrawTarget;
    b.ClearDrawTarget = ClearDrawTarget;
    b.DrawImage = DrawImage;
    b.FillRect = FillRect;
    b.GetScreenPixel = GetScreenPixel;
    b.GetDrawMemoryImage = SoftBackend_GetDrawImage;
    // A capture-less lambda converts to a plain function pointer.
    b.GetGraphMemoryImage = [](GRAPH_ENTRY* graph) { return SoftBackend_GraphView(graph); };
    b.Present = Present;
    b.Graphics_Platform_AfterDrawTargetChange = AfterDrawTargetChange;
    b.RefreshDrawVertexColor = RefreshDrawVertexColorEntry;
    b.Graphics_Platform_ChangeDrawTarget = ChangeDrawTargetEntry;
    b.Graphics_Platform_ClearDrawTarget = ClearDrawTargetEntry;
    b.Graphics_Platform_DrawGraphAt = SoftDraw_GraphAt;
    b.Graphics_Platform_DrawGraphStretched = SoftDraw_GraphStretched;
    b.Graphics_Platform_DrawGraphRotated = SoftDraw_GraphRotated;
    b.Graphics_Platform_DrawGraphRotatedFast = SoftDraw_GraphRotatedFast;
    b.Graphics_Platform_DrawGraphQuadF = SoftDraw_GraphQuadF;
    b.Graphics_Platform_Draw2DFillBox = SoftDraw_FillBox;
    b.Graphics_Platform_Draw2DLineBox = SoftDraw_LineBox;
    b.Graphics_Platform_Draw2DLine = SoftDraw_Line;
    b.Graphics_Platform_Draw2DQuadF = SoftDraw_QuadF;
    b.Graphics_Platform_Draw2DCircle = SoftDraw_Circle;
    b.Graphics_Platform_Draw2DCircleThick = SoftDraw_CircleThick;
    b.Graphics_Platform_Draw2DOval = SoftDraw_Oval;
    b.Graphics_Platform_Draw2DOvalThick = SoftDraw_OvalThick;
    b.Graphics_Platform_Draw2DTriangle = SoftDraw_Triangle;
    b.Graphics_Platform_SetBlendGraph = SetBlendGraphEntry;
    b.Graphics_Platform_GetScreenPixel = GetScreenPixelEntry;
    b.Graphics_Platform_FillGraphColor = SoftDraw_FillGraphColor;
    b.Graphics_Platform_FillGraphRect = SoftDraw_FillGraphRect;
    b.Graphics_Platform_CopyGraphRect = SoftDraw_CopyGraphRect;
    b.Graphics_Platform_CheckImageNeedsConversion = SoftGraph_CheckImageNeedsConversion;
    b.Graphics_Platform_TransferImageToGraph = SoftGraph_TransferImageToGraph;
    b.Graphics_Platform_LockDrawTargetRect = SoftGraph_LockDrawTargetRect;
    b.Graphics_Platform_Mask_ReleaseTexturesForResize = SoftMask_ReleaseTexturesForResize;
    b.Graphics_Platform_Mask_CreateTextures = SoftMask_CreateTextures;
    b.Graphics_Platform_Mask_BeginDraw = SoftMask_BeginDraw;
    b.Graphics_Platform_Mask_ApplyToDrawTarget = SoftMask_ApplyToDrawTarget;
    b.Graphics_Platform_Mask_SetUse = SoftMask_SetUse;
    b.Graphics_Platform_Mask_ReleaseTextures = SoftMask_ReleaseTextures;
    return b;
}

// Built at compile time; every call to GetSoftGraphicsBackend returns this same record.
constexpr GRAPHICS_BACKEND kSoftBackend = MakeSoftBackend();

}  // namespace

const GRAPHICS_BACKEND* GetSoftGraphicsBackend() { return &kSoftBackend; }

// SoftBackend_SharedImage and SoftBackend_GraphView treat a record's bytes as a MEMIMG, so the
// size and alignment must fit.
static_assert(sizeof(MEMIMG) <= sizeof(GRAPH_BACKEND_RECORD) && alignof(MEMIMG) <= alignof(GRAPH_BACKEND_RECORD),
              "a graph's back-end record holds a memory image");

// Null before Initialize and after Terminate.
const MEMIMG* SoftBackend_GetBackScreen() { return g_soft.Created ? &g_soft.BackScreen.Image : nullptr; }

MEMIMG* SoftBackend_GetImage(GRAPHICS_BACKEND_IMAGE* image) { return image ? &image->Image : nullptr; }

// Null when not created or when the resolved target is not a valid image.
MEMIMG* SoftBackend_GetTargetImage() {
    if (!g_soft.Created) return nullptr;
    MEMIMG* target = TargetImage();
    return MemImg_IsValid(target) ? target : nullptr;
}

// The pointer is stored but not owned.
void SoftBackend_SetMaskImage(MEMIMG* image) { g_soft.MaskImage = image; }

// The pointer is stored but not owned; it takes priority over any bound back-end image in
// TargetImage.
void SoftBackend_SetTargetGraphImage(MEMIMG* image) { g_soft.GraphTarget = image; }

// Unlike SoftBackend_GetTargetImage, this does not check that the image is valid.
MEMIMG* SoftBackend_GetDrawImage() { return g_soft.Created ? DrawImageTarget() : nullptr; }

int SoftBackend_IsFrontScreenTimerRunning() { return g_soft.FrontScreenTimer; }
void SoftBackend_StopFrontScreenTimer() { g_soft.FrontScreenTimer = 0; }
// Null means changing the target to -4 only sets the flag.
void SoftBackend_SetFrontScreenTimerStarter(int (*start)()) { g_soft.StartFrontScreenTimer = start; }

}  // namespace VuDav
