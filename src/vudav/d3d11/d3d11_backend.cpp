#include "vudav/d3d11/d3d11_backend.h"

namespace VuDav {

namespace {

// No device can be made: the set-up answers -1 and leaves nothing behind.
int TrySetupDevice(int, int, int) { return -1; }
int IsDeviceCreated() { return 0; }

constexpr GRAPHICS_BACKEND MakeBackend() {
    GRAPHICS_BACKEND b{};
    b.Name = "Direct3D 11";
    b.ApiType = GRAPHICS_API_TYPE_D3D11;
    b.Initialize = TrySetupDevice;
    b.IsDeviceCreated = IsDeviceCreated;
    return b;
}

constexpr GRAPHICS_BACKEND kBackend = MakeBackend();

}  // namespace

const GRAPHICS_BACKEND* GetDirect3D11GraphicsBackend() { return &kBackend; }

}  // namespace VuDav
