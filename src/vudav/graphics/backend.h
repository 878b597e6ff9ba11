// The graphics back-end record: one set of function pointers the front end
// calls for every image, draw-state, drawing and screen operation. One record
// is chosen at graphics start-up and stays for the run (the software renderer,
// the two device back ends, or the null one that tests use), so the front end
// never names a back end. Back ends include this header and nothing else of
// the front end; it depends only on base/ and image/.
//
// Conventions for every entry: a result of 0 is success and -1 failure; an
// entry a back end has no work for may be null, and the front end then acts
// as if it had answered 0 (CallGraphicsBackend below does that). Images are
// opaque to the front end: each back end keeps its own record behind
// GRAPHICS_BACKEND_IMAGE.
#pragma once
#include <atomic>
#include <cstdint>

#include "host/win_types.h"
#include "vudav/base/handle.h"
#include "vudav/base/vector_math.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// The values of GRAPHICS_API_TYPE: which back end the run uses.
enum : int {
    GRAPHICS_API_TYPE_SOFTWARE = 0,
    GRAPHICS_API_TYPE_D3D9 = 1,
    GRAPHICS_API_TYPE_D3D11 = 2,
    GRAPHICS_API_TYPE_NULL = 3,  // records calls, draws nothing (tests)
};

// A back end's image (a graph's pixels, a draw screen or the back screen).
struct GRAPHICS_BACKEND_IMAGE;
struct MEMIMG;

// Records of the front end that the device operations receive by pointer;
// their owners define them (graph handles, lights, draw lists).
struct GRAPH_ENTRY;
struct GRAPH_SHARED_IMAGE;
struct GRAPH_QUAD_LIST;
struct LIGHT_ENTRY;
// One graph-filter call and its unpacked arguments (the filter area).
struct GRAPHFILTER_INFO;
struct GRAPHFILTER_PARAMS;

// What a device offers; the graph set-up plans textures by it.
struct GRAPHICS_DEVICE_CAPS {
    int MaxTextureWidth;
    int MaxTextureHeight;
    int PowerOfTwoTextures;    // 1: texture sides must be powers of two
    int SquareTextures;        // 1: textures must be square
    int RenderTargetCount;     // simultaneous render targets, 1-8
    int BlendOperations;       // 1: subtract and min/max blending exist
    int NonPowerOfTwoConditional;
};

struct GRAPHICS_BACKEND {
    const char* Name;  // for the log: "software", "null", ...
    int ApiType;       // one of GRAPHICS_API_TYPE_*

    // ---- start-up and shut-down ----
    // Makes the device (a device back end; -1 when it cannot, leaving
    // nothing behind) or the back screen (the software renderer) of the
    // given size; colorBitDepth 16 or 32.
    int (*Initialize)(int screenWidth, int screenHeight, int colorBitDepth);
    int (*Terminate)();
    int (*IsDeviceCreated)();  // 1 when the device (or back screen) exists
    // The last step of graphics start-up, after the draw state is set; a
    // negative result fails the start-up.
    int (*CompleteSetup)();
    // Fills what the device offers; null for the software renderer.
    int (*GetDeviceCaps)(GRAPHICS_DEVICE_CAPS* caps);

    // ---- images ----
    // Null when the size is refused or memory runs out.
    GRAPHICS_BACKEND_IMAGE* (*CreateImage)(int width, int height, int alphaFlag);
    void (*ReleaseImage)(GRAPHICS_BACKEND_IMAGE* image);
    // Converts (srcRect, or all) of a base image, with an optional image whose
    // red channel is alpha, to (dx, dy) of the image. A null image is the
    // back screen, for a back end that writes it this way (the graph
    // filters' results); the others answer -1.
    int (*TransferImage)(GRAPHICS_BACKEND_IMAGE* image, const BASEIMAGE* source, const BASEIMAGE* alphaSource,
                         const host::RECT* srcRect, int dx, int dy, int transFlag);
    // Fills a rectangle (null: all) of the image with 0xAARRGGBB.
    int (*FillImage)(GRAPHICS_BACKEND_IMAGE* image, const host::RECT* rect, std::uint32_t argb);
    // Reads a rectangle (null: all) of the image into a caller's A8R8G8B8
    // base image at (0, 0); the base image must be large enough.
    int (*ReadImage)(GRAPHICS_BACKEND_IMAGE* image, const host::RECT* rect, BASEIMAGE* destination);

    // ---- graph pictures a renderer keeps in memory (a device keeps its
    // graphs as textures and leaves these null) ----
    // Makes the picture of a shared graph image from its size, format and
    // transparent colour; -1 when it cannot.
    int (*CreateGraphImage)(GRAPH_SHARED_IMAGE* image);
    // Makes the graph's (zeroed) view of its rectangle (ImageX, ImageY,
    // Width, Height) of its shared image's picture; -1 when none results.
    int (*CreateGraphView)(GRAPH_ENTRY* graph);
    // Let go of a graph's view and of a shared image's picture; nothing to
    // do where there is none.
    int (*ReleaseGraphView)(GRAPH_ENTRY* graph);
    int (*ReleaseGraphImage)(GRAPH_SHARED_IMAGE* image);

    // ---- draw state ----
    int (*SetDrawArea)(const host::RECT* area);
    int (*SetBlendMode)(int blendMode, int blendParam);
    int (*SetDrawBright)(std::uint32_t rgb);  // 0x00RRGGBB
    // Binds (null: clears) the blend graph with its border parameter and range.
    int (*SetBlendGraph)(GRAPHICS_BACKEND_IMAGE* blendGraph, int borderParam, int borderRange);
    // Binds the draw target (null: the back screen).
    int (*ChangeDrawTarget)(GRAPHICS_BACKEND_IMAGE* target);

    // ---- drawing (into the draw target) ----
    int (*ClearDrawTarget)(const host::RECT* rect, std::uint32_t argb);
    int (*DrawImage)(GRAPHICS_BACKEND_IMAGE* image, int x, int y, int transFlag);
    int (*FillRect)(const host::RECT* rect, std::uint32_t argb);
    int (*GetScreenPixel)(int x, int y, std::uint32_t* argb);
    // The memory image draws land in now (the mask's work image while
    // masking, else the target's), for a back end that draws in memory: the
    // string draws then write their glyphs straight into it. Null entry (or
    // null image) where there is no such image.
    MEMIMG* (*GetDrawMemoryImage)();
    // A graph's picture as such a memory image (null entry, or null or an
    // empty image, where the graph has none).
    MEMIMG* (*GetGraphMemoryImage)(GRAPH_ENTRY* graph);

    // ---- screen ----
    // Shows the back screen (the screen flip).
    int (*Present)();

    // ---- device operations (platform_list.inc; the front end calls them
    // through the dispatchers of platform.h) ----
    // RenderVertexBatch among them draws what a batching back end holds;
    // immediate back ends leave it null.
#define VD_PLATFORM_ENTRY(Result, Name, Params, Args) Result(*Name) Params;
#include "vudav/graphics/platform_list.inc"
#undef VD_PLATFORM_ENTRY
};

// The record of a device back end that cannot make its device on this
// platform: its set-up answers -1, leaving nothing behind, so start-up goes
// on to the next back end; every other entry is empty.
constexpr GRAPHICS_BACKEND MakeRefusingDeviceBackend(const char* name, int apiType) {
    GRAPHICS_BACKEND b{};
    b.Name = name;
    b.ApiType = apiType;
    b.Initialize = [](int, int, int) { return -1; };
    b.IsDeviceCreated = [] { return 0; };
    return b;
}

// The record in use; null before one is chosen. Read inline: every draw
// call asks for it. Set once at graphics start-up; atomic so a loading
// thread that asks which back end runs sees a whole pointer.
extern std::atomic<const GRAPHICS_BACKEND*> GraphicsBackendInUse;
inline const GRAPHICS_BACKEND* GetGraphicsBackend() { return GraphicsBackendInUse.load(std::memory_order_acquire); }
// Chooses the record for the run; null clears the choice. -1 while the
// chosen one's device exists (a back end is not changed under a running
// front end), else 0.
int SetGraphicsBackend(const GRAPHICS_BACKEND* backend);
// GRAPHICS_API_TYPE of the record in use, -1 when none is chosen.
int GetGraphicsApiType();

// Calls an entry of the record in use: 0 when no record is chosen or the
// entry is null, else the entry's own result.
//   CallGraphicsBackend(&GRAPHICS_BACKEND::SetBlendMode, mode, param)
template <typename... Params, typename... Args>
int CallGraphicsBackend(int (*GRAPHICS_BACKEND::*entry)(Params...), Args&&... args) {
    const GRAPHICS_BACKEND* backend = GetGraphicsBackend();
    if (!backend || !(backend->*entry)) return 0;
    return (backend->*entry)(static_cast<Args&&>(args)...);
}

}  // namespace VuDav
