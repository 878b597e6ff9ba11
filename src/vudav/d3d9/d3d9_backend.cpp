#include "vudav/d3d9/d3d9_backend.h"

namespace VuDav {

namespace {
constexpr GRAPHICS_BACKEND kBackend = MakeRefusingDeviceBackend("Direct3D 9", GRAPHICS_API_TYPE_D3D9);
}  // namespace

const GRAPHICS_BACKEND* GetDirect3D9GraphicsBackend() { return &kBackend; }

}  // namespace VuDav
