// The one road of the Direct3D 11 back end to its device and immediate
// context: a small function per method (d3d11_wrapper_list.inc), the forms
// that carry a load job's call over to the main thread, and the live count
// of each kind of object that the create and release calls keep. A wrapper
// adds no checks and no log lines: what the method answers is its answer.
#pragma once
#include <cstdint>

#include "host/d3d11/d3d11.h"
#include "vudav/base/async_load.h"

namespace VuDav {

// The kinds whose live objects are counted, in the order of the object
// report (the geometry shaders, which the report leaves out, last).
enum D3D11_OBJECT_KIND : int {
    D3D11_OBJECT_BUFFER,
    D3D11_OBJECT_TEXTURE1D,
    D3D11_OBJECT_TEXTURE2D,
    D3D11_OBJECT_TEXTURE3D,
    D3D11_OBJECT_SHADER_RESOURCE_VIEW,
    D3D11_OBJECT_RENDER_TARGET_VIEW,
    D3D11_OBJECT_DEPTH_STENCIL_VIEW,
    D3D11_OBJECT_INPUT_LAYOUT,
    D3D11_OBJECT_VERTEX_SHADER,
    D3D11_OBJECT_PIXEL_SHADER,
    D3D11_OBJECT_BLEND_STATE,
    D3D11_OBJECT_DEPTH_STENCIL_STATE,
    D3D11_OBJECT_RASTERIZER_STATE,
    D3D11_OBJECT_SAMPLER_STATE,
    D3D11_OBJECT_GEOMETRY_SHADER,
    D3D11_OBJECT_KIND_COUNT,
};
inline constexpr int kNoObjectCount = -1;

// Wrapper-made objects minus wrapper releases, per kind; main thread only.
struct D3D11_OBJECT_COUNTS {
    std::int32_t Count[D3D11_OBJECT_KIND_COUNT];
};
extern D3D11_OBJECT_COUNTS D3D11ObjectCounts;

#define VD_D3D11_ASYNC_PARAMS(...) (__VA_ARGS__, int asyncFlag)
#define VD_D3D11_DECLARE_PLAIN(Result, Name, Params) Result Name Params;
#define VD_D3D11_DECLARE_ASYNC(Result, Name, Params) \
    int Name##_ASync VD_D3D11_ASYNC_PARAMS Params;   \
    int Name##_ASyncCallback(MAIN_THREAD_REQUEST* request);
#define VD_D3D11_DECLARE_PLAIN_FORMS(Result, Name, Params) VD_D3D11_DECLARE_PLAIN(Result, Name, Params)
#define VD_D3D11_DECLARE_ASYNC_FORMS(Result, Name, Params) VD_D3D11_DECLARE_ASYNC(Result, Name, Params)
#define VD_D3D11_DECLARE_BOTH_FORMS(Result, Name, Params) \
    VD_D3D11_DECLARE_PLAIN(Result, Name, Params) VD_D3D11_DECLARE_ASYNC(Result, Name, Params)
#define VD_D3D11_CALL(Forms, Result, Name, Object, Method, Count, Params, Args) \
    VD_D3D11_DECLARE_##Forms##_FORMS(Result, Name, Params)
#define VD_D3D11_RELEASE(Forms, Name, Interface, Count) \
    VD_D3D11_DECLARE_##Forms##_FORMS(host::ULONG, D3D11_Release##Name, (Interface * object))
#include "vudav/d3d11/d3d11_wrapper_list.inc"
#undef VD_D3D11_CALL
#undef VD_D3D11_RELEASE
#undef VD_D3D11_DECLARE_BOTH_FORMS
#undef VD_D3D11_DECLARE_ASYNC_FORMS
#undef VD_D3D11_DECLARE_PLAIN_FORMS
#undef VD_D3D11_DECLARE_ASYNC
#undef VD_D3D11_DECLARE_PLAIN

// Lowers *count (and the depth buffer's count with it) to what both the
// colour format and D16 offer, and clamps *quality below their levels;
// strict: -1 (quality 0) instead of lowering the count. 0 otherwise.
int D3D11_AdjustMultisampleSettings(host::DXGI_FORMAT format, host::UINT* count, host::UINT* quality, int strict);
int D3D11_AdjustMultisampleSettings_ASync(host::DXGI_FORMAT format, host::UINT* count, host::UINT* quality,
                                          int strict, int asyncFlag);
int D3D11_AdjustMultisampleSettings_ASyncCallback(MAIN_THREAD_REQUEST* request);

}  // namespace VuDav
