/*
 * Brings the cached device state in line with the front end's draw state before a draw, calling a
 * setter only where the cached value differs from the wanted one. Graphics_D3D11_PrepareDraw
 * clears the change marks first. It then goes through lighting, material, specular, depth, fill,
 * fog, blend, filtering, culling, texture transform and addressing, and finally records the flags.
 * D3D11_DrawNeedsPreparation compares later flags against that record, together with the marks, so
 * a repeated draw with the same flags skips the whole pass.
 */
#include "vudav/d3d11/d3d11_draw_prep.h"

#include <cstring>

#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_shader_constant.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

namespace {

// C is an alias of the global cache, so every read and write here is on D3D11StateCache itself.
D3D11_STATE_CACHE& C = D3D11StateCache;

constexpr int kClamp = 3;

// Maps the rasterizer's cull mode back to the front end's numbering (front 2, back 1, otherwise 0)
// so it can be compared with s.CullMode.
int CachedCull() {
    const auto cull = C.RasterizerDesc.CullMode;
    return cull == host::D3D11_CULL_FRONT ? 2 : cull == host::D3D11_CULL_BACK ? 1 : 0;
}

// A change made in place (no setter takes the value): flushed, stored and
// marked like a setter's, only with a device.
template <typename T, typename V>
void InPlace(T& field, V value, std::int32_t& changed) {
    if (!D3D11StateCache_HasDevice()) return;
    // Pending vertices are drawn first, under the state they were written for, before the field
    // changes.
    D3D11StateCache_FlushPending();
    field = static_cast<T>(value);
    changed = 1;
    // Reprepare makes the next D3D11_DrawNeedsPreparation return true whatever the flags.
    C.Reprepare = 1;
}

// z holds enable, write, compare function and bias in that order; with z[0] zero only the test and
// the write are turned off, and function and bias keep their cached values.
void Depth(const std::int32_t* z) {
    if (z[0] != 0) {
        if (C.DepthStencilDesc.DepthEnable != static_cast<host::BOOL>(z[0]))
            Graphics_D3D11_StateCache_SetDepthEnable(z[0]);
        // The cached write mask counts as on only when it equals 1, so z[1] of 5 against a mask of
        // 1 makes no call.
        if ((C.DepthStencilDesc.DepthWriteMask == 1) != (z[1] != 0))
            Graphics_D3D11_StateCache_SetDepthWriteEnable(z[1]);
        if (static_cast<int>(C.DepthStencilDesc.DepthFunc) != z[2]) Graphics_D3D11_StateCache_SetDepthFunc(z[2]);
        if (C.RasterizerDesc.DepthBias != z[3]) Graphics_D3D11_StateCache_SetDepthBias(z[3]);
        return;
    }
    if (C.DepthStencilDesc.DepthEnable != 0) Graphics_D3D11_StateCache_SetDepthEnable(0);
    if (C.DepthStencilDesc.DepthWriteMask != 0) InPlace(C.DepthStencilDesc.DepthWriteMask, 0, C.DepthStencilChanged);
}

void BlendGroup(std::uint32_t flags) {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    int alphaBlend = 0, alphaTest = 0;
    // Alpha blending or alpha testing is chosen only for a transparent graph draw whose image has
    // alpha or alpha test; otherwise both stay 0.
    if ((flags & DRAW_SETUP_TRANSPARENT) && (flags & DRAW_SETUP_GRAPH) &&
        (flags & (DRAW_SETUP_IMAGE_ALPHA | DRAW_SETUP_IMAGE_ALPHA_TEST))) {
        // Any blend mode other than 0 or 8, or filter mode 1 on a draw that is not pixel exact,
        // turns on blending even for an image that only has alpha test.
        if ((s.BlendMode != 0 && s.BlendMode != 8) || (!(flags & DRAW_SETUP_PIXEL_EXACT) && s.TextureFilter == 1)) {
            alphaBlend = 1;
        } else {
            alphaBlend = (flags & DRAW_SETUP_IMAGE_ALPHA) ? 1 : 0;
            alphaTest = (flags & DRAW_SETUP_IMAGE_ALPHA_TEST) ? 1 : 0;
        }
    }
    if (C.IgnoreColor != s.IgnoreColor) Graphics_D3D11_SetIgnoreColor(s.IgnoreColor);
    if (C.KeepDestAlpha != s.KeepDestAlpha) Graphics_D3D11_SetKeepDestAlpha(s.KeepDestAlpha);
    bool same = C.BlendMode == s.BlendMode && C.AlphaTestTrans == alphaTest && C.AlphaBlendTrans == alphaBlend;
    // All seven custom blend values must also match, or the blend parameters are set again.
    for (int i = 0; i < 7; ++i) same = same && C.CustomBlend[i] == s.CustomBlend[i];
    if (!same) Graphics_D3D11_SetBlendStateParams(s.BlendMode, s.CustomBlend, alphaTest, alphaBlend);
    if (C.AlphaTestMode != s.AlphaTestMode || C.AlphaTestRef != s.AlphaTestRef)
        Graphics_D3D11_SetAlphaTestParams(s.AlphaTestMode, s.AlphaTestRef);
    // The blend state is reapplied after a blend or texture change, and on every pass while
    // shaders are available but no library pixel shader is set.
    if (C.BlendSettingsChanged || C.TextureChanged ||
        (GraphicsSystemState.GraphicsShadersAvailable && !C.LibraryPixelShader))
        Graphics_D3D11_ApplyBlendState();
}

void Addresses(std::uint32_t flags) {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    // Without the address bit, only the first four samplers are reset to kClamp in both
    // directions.
    if (!(flags & DRAW_SETUP_ADDRESS)) {
        for (int i = 0; i < 4; ++i) {
            const host::D3D11_SAMPLER_DESC& d = C.SamplerDesc[i];
            if (d.AddressU != kClamp || d.AddressV != kClamp) Graphics_D3D11_StateCache_SetTextureAddress(kClamp, i);
        }
        return;
    }
    for (int i = 0; i < kD3D11Samplers; ++i) {
        const host::D3D11_SAMPLER_DESC& d = C.SamplerDesc[i];
        const int u = s.AddressU[i], v = s.AddressV[i];
        // Equal U and V go through one setter; different ones are set apart, so u=1, v=3 on a
        // sampler at 3, 3 calls only the U setter.
        if (u == v) {
            if (static_cast<int>(d.AddressU) != u || static_cast<int>(d.AddressV) != u)
                Graphics_D3D11_StateCache_SetTextureAddress(u, i);
        } else {
            if (static_cast<int>(d.AddressU) != u) Graphics_D3D11_StateCache_SetTextureAddressU(u, i);
            if (static_cast<int>(d.AddressV) != v) Graphics_D3D11_StateCache_SetTextureAddressV(v, i);
        }
    }
}

}  // namespace

bool D3D11_DrawNeedsPreparation(std::uint32_t flags) {
    return DrawSettingsChanged || C.Reprepare || C.LastDrawSetupFlags != flags;
}

void Graphics_D3D11_PrepareDraw(std::uint32_t flags) {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    LIGHT_SYSTEM_STATE& lights = LightSystemState;
    // Both marks are cleared before any setter runs, so a setter or the texture transform below
    // can set Reprepare again and force another pass.
    C.Reprepare = 0;
    DrawSettingsChanged = 0;

    if ((flags & DRAW_SETUP_LIGHTING) && !lights.LightingOff) {
        // Changed lights go through RefreshLightState instead of only switching lighting on.
        if (lights.LightsChanged)
            RefreshLightState();
        else if (!C.Lighting)
            Graphics_D3D11_StateCache_SetLighting(1);
    } else if (C.Lighting) {
        Graphics_D3D11_StateCache_SetLighting(0);
    }
    if (lights.MaterialChanged) {
        lights.MaterialChanged = 0;
        const MATERIAL_PARAM& m = lights.Material;
        DEVICE_MATERIAL material{};
        std::memcpy(material.Diffuse, &m.Diffuse, sizeof material.Diffuse);
        std::memcpy(material.Ambient, &m.Ambient, sizeof material.Ambient);
        std::memcpy(material.Specular, &m.Specular, sizeof material.Specular);
        std::memcpy(material.Emissive, &m.Emissive, sizeof material.Emissive);
        material.Power = m.Power;
        Graphics_D3D11_StateCache_SetMaterial(&material);
    }
    // The vertex's diffuse colour is used exactly when the draw state sets no material diffuse.
    if (C.UseVertexDiffuse != (s.MaterialDiffuse ? 0 : 1))
        Graphics_D3D11_StateCache_SetUseVertexDiffuseColor(s.MaterialDiffuse ? 0 : 1);
    if (C.UseVertexSpecular != (s.MaterialSpecular ? 0 : 1))
        Graphics_D3D11_StateCache_SetUseVertexSpecularColor(s.MaterialSpecular ? 0 : 1);
    const int specular = (flags & DRAW_SETUP_SPECULAR) && !s.SpecularOff ? 1 : 0;
    if (C.SpecularEnable != specular) Graphics_D3D11_StateCache_SetSpecularEnable(specular);

    Depth((flags & DRAW_SETUP_DEPTH_3D) ? s.ZBuffer3D : s.ZBuffer2D);
    if (static_cast<int>(C.RasterizerDesc.FillMode) != s.FillMode) Graphics_D3D11_StateCache_SetFillMode(s.FillMode);
    const int fog = (flags & DRAW_SETUP_FOG) ? s.FogEnable : 0;
    if (C.FogEnable != fog) Graphics_D3D11_StateCache_SetFogEnable(fog);

    if (!(flags & DRAW_SETUP_KEEP_BLEND)) BlendGroup(flags);

    if (C.DrawMode != s.TextureFilter) Graphics_D3D11_StateCache_SetDrawMode(s.TextureFilter);
    if (C.CommonAnisotropy != s.MaxAnisotropy) Graphics_D3D11_StateCache_SetMaxAnisotropy(s.MaxAnisotropy, -1);
    if (flags & DRAW_SETUP_CULL) {
        if (CachedCull() != s.CullMode) Graphics_D3D11_StateCache_SetCullMode(s.CullMode);
    } else if (C.RasterizerDesc.CullMode != host::D3D11_CULL_NONE) {
        InPlace(C.RasterizerDesc.CullMode, host::D3D11_CULL_NONE, C.RasterizerChanged);
    }
    int transformUse = 0;
    FLOAT4X4 transform{};
    // A texture transform taken here also sets Reprepare, so the next draw prepares again even
    // with the same flags.
    if (TakeTextureTransformForDevice(&transformUse, &transform)) {
        Graphics_D3D11_StateCache_SetTextureTransform(transformUse, &transform);
        C.Reprepare = 1;
    }
    Addresses(flags);
    // Stored last, after every group has been brought in line.
    C.LastDrawSetupFlags = flags;
}

}  // namespace VuDav
