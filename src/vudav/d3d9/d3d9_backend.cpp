#include "vudav/d3d9/d3d9_backend.h"

namespace VuDav {

namespace {

// No device can be made: the set-up answers -1 and leaves nothing behind.
int TrySetupDevice(int, int, int) { return -1; }
int IsDeviceCreated() { return 0; }

constexpr GRAPHICS_BACKEND MakeBackend() {
    GRAPHICS_BACKEND b{};
    b.Name = "Direct3D 9";
    b.ApiType = GRAPHICS_API_TYPE_D3D9;
    b.Initialize = TrySetupDevice;
    b.IsDeviceCreated = IsDeviceCreated;
    return b;
}

constexpr GRAPHICS_BACKEND kBackend = MakeBackend();

}  // namespace

const GRAPHICS_BACKEND* GetDirect3D9GraphicsBackend() { return &kBackend; }

}  // namespace VuDav
