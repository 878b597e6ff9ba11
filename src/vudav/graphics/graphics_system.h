// Graphics start-up and shut-down and the choice of back end. Library
// start-up calls InitializeGraphics once the lower areas run and
// TerminateGraphics on the way down; the runtime states its back-end wishes
// before the library starts (they are refused afterwards). Start-up tries
// Direct3D 11, then Direct3D 9, then the software renderer, which is never
// refused, and fixes GRAPHICS_API_TYPE (platform.h) for the run.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vudav/graphics/backend.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

// Sets the screen size and colour depth start-up will use; -1 once graphics run.
int SetGraphicsStartScreen(int width, int height, int colorBitDepth);

// ---- back-end requests (0, or -1 once the library has started) ----
int SetUseHardwareFlag(int flag);
int SetUseDirect3D11(int flag);
int SetHardwareDrawFlag(int flag);
int SelectDirect3D9Backend(int flag);
// 0 software only, 1 plain Direct3D 9, 2 Direct3D 9Ex allowed, 3 Direct3D 11
// first with Direct3D 9 behind it; -1 for another choice.
int SetGraphicsApiChoice(int choice);
// Before start-up the request; afterwards whether a device is in use.
int GetUseHardwareFlag();

// ---- start-up and shut-down ----
// 0 on success or when already started; -1 when a step failed (what had
// started is shut down again).
int InitializeGraphics();
// Always 0.
int TerminateGraphics();
int SetupGraphicsPlatform();
int CompleteGraphicsPlatformSetup();
int TerminateGraphicsPlatform();
void CreateSoftwareScreens();
void ReleaseSoftwareScreens();

// The software screens (null on a device path or before start-up).
MEMIMG* GetSoftwareBackScreen();
MEMIMG* GetSoftwareAuxScreen();
MEMIMG* GetFontWorkScreen();
MEMIMG* GetFontWorkScreenAlpha();

// Three scratch buffers (index 0-2) the back ends borrow: grows buffer
// `index` to at least `size` bytes keeping its contents. 0, or -1 for an
// index above 2 or when memory runs out (the buffer then stays as it was).
int EnsureGraphicsWorkBuffer(int index, std::size_t size);
void* GetGraphicsWorkBuffer(int index);
std::size_t GetGraphicsWorkBufferSize(int index);

// ---- the areas above graphics, reached through what they register ----
// Each hook may be null (the area is not there): the step is skipped.
struct GRAPHICS_NEIGHBOUR_HOOKS {
    int (*InitializeFontSystem)();
    int (*TerminateFontSystem)();
    // Deletes every model, model base and Live2D model handle (bases stay
    // through a screen-mode change).
    int (*DeleteAllModelHandles)();
    // Draws model work held back for batching.
    int (*FlushPendingModelDraw)();
    // Around a device's loss or reset: model vertex buffers made again once
    // the device is ready, released before it goes.
    int (*SetupAllModelVertexBuffers)(int option);
    int (*TerminateAllModelVertexBuffers)();
    // Returns once the library window is active (at once while it is).
    void (*WaitWhileWindowInactive)();
    // 1 in a window, 0 in full screen.
    int (*IsWindowMode)();
    // Whether the library as a whole has started (requests are refused then).
    int (*IsLibraryStarted)();
    // Brings the movie feeding a graph to the current time before a draw.
    int (*UpdateMovie)(int movie);
    // What a device back end calls when its device is reset or goes: the
    // graph filters' device shaders are made again on next use, the movie
    // surfaces are marked lost.
    int (*ResetGraphFilterShaderTable)();
    int (*MarkMovieSurfaceLost)();
    // Ends and starts the input devices again, so they bind to the window
    // anew (a device reset after a loss).
    int (*RestartInputSystem)();
    // The graph filters' Gauss blur of a graph or shadow map in place
    // (pixel width and strength as the filter takes them).
    int (*ApplyGaussFilter)(int handle, int pixelWidth, int strength);
};
// Copies the hooks (null: none).
void SetGraphicsNeighbourHooks(const GRAPHICS_NEIGHBOUR_HOOKS* hooks);
const GRAPHICS_NEIGHBOUR_HOOKS& GetGraphicsNeighbourHooks();

// The record start-up tries for a device type (GRAPHICS_API_TYPE_D3D11 or
// _D3D9); tests put the null back end (or a copy of it) in a slot to make a
// device that starts. Null puts the slot's own back end back.
void SetGraphicsDeviceBackendForTesting(int apiType, const GRAPHICS_BACKEND* backend);

// The back-end requests as a whole: the three request flags and whether a
// device was asked for by name. They outlast the library's end, so a second
// start chooses from them again; a test that changes them takes them and
// puts them back.
struct GRAPHICS_REQUESTS {
    int NoHardwareRequest;
    int NoDirect3D11Request;
    int NoDirect3D9ExRequest;
    int Direct3D11Named;
    int Direct3D9Named;
};
GRAPHICS_REQUESTS GetGraphicsRequestsForTesting();
void SetGraphicsRequestsForTesting(const GRAPHICS_REQUESTS& requests);

}  // namespace VuDav
