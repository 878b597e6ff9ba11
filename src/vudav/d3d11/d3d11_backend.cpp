#include "vudav/d3d11/d3d11_backend.h"

namespace VuDav {

namespace {
constexpr GRAPHICS_BACKEND kBackend = MakeRefusingDeviceBackend("Direct3D 11", GRAPHICS_API_TYPE_D3D11);
}  // namespace

const GRAPHICS_BACKEND* GetDirect3D11GraphicsBackend() { return &kBackend; }

}  // namespace VuDav
