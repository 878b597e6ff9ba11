// Blend modes on the Direct3D 11 back end: the per-mode table (shader
// variant, blend description, automatic alpha test) and the blend applier
// that turns the draw-blend settings of the state cache into a blend state,
// an alpha test, a blend-graph factor colour, the bound texture views and
// the pixel program of 2-D drawing. Main thread only.
#pragma once
#include <cstdint>

#include "host/d3d11/d3d11.h"

namespace VuDav {

inline constexpr int kD3D11BlendModes = 33;  // modes 0-32

struct D3D11_BLEND_TABLE_ROW {
    std::int32_t Variant;  // 0-6: a group of the pixel-program tables
    std::int32_t Enable;
    host::D3D11_BLEND Src, Dest;
    host::D3D11_BLEND_OP Op;
    host::D3D11_BLEND SrcAlpha, DestAlpha;
    host::D3D11_BLEND_OP OpAlpha;
    std::int32_t WriteMask;
    // A texture drawn alone without a test of its own discards alpha 0
    // when the row blends and this is set.
    std::int32_t AutoAlphaTest;
};
extern const D3D11_BLEND_TABLE_ROW D3D11BlendTable[kD3D11BlendModes];

// The factor and operation a custom blend code (0-10, 0-4) stands for; 0
// (refused by the device) outside those ranges.
host::D3D11_BLEND D3D11_CustomBlendFactor(int code);
host::D3D11_BLEND_OP D3D11_CustomBlendOp(int code);
// Whether blend mode and custom values are ones the callers may pass: mode
// -1 to 32, and for mode 32 factor codes 0-10 and operation codes 0-4.
bool D3D11_IsValidBlend(int mode, const int* custom);

// The front end's alpha-test mode (-1 automatic, 1-8) and reference.
int Graphics_D3D11_SetAlphaTestParams(int mode, int reference);
// Kind 0 takes the blend ratio, kind 1 the border parameter and range,
// kind 2 nothing; values may be null only for kind 2. Another kind: -1.
int Graphics_D3D11_SetBlendGraphParams(int kind, const int* values);
// The blend applier: 0, or -1 without a device or with draw-blend settings
// outside the callers' ranges (then nothing changes and the batch's draws
// are suppressed until valid settings come).
int Graphics_D3D11_ApplyBlendState();

// Kind-1 factor colour for a border range above 1: the blue and alpha parts.
void D3D11_BorderFactor(int param, int range, float* scale, float* offset);

}  // namespace VuDav
