// The 3-D page: a wall and a square in front of it, lit by a slanting
// directional light, in linear fog, the square's shadow on the wall from a
// shadow map. Drawn with the Direct3D 11 back end's vertex-type-5 programs,
// straight through its state cache: the front end has no 3-D draw call of
// this vertex type yet.
#include "page3d.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_constant_layout.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_shader_constant.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/graphics/backend_types.h"

namespace scene_view {
namespace {

using namespace VuDav;

struct Vertex3D {
    float position[3];
    float normal[3];
    std::uint32_t diffuse, specular;
    float tex0[2], tex1[2];
};

// View x -4..4 and y 3..-3 fill the target, depth 0..10 the depth range;
// `slant` shifts x by depth (a light's parallel view along (slant, 0, 1)).
FLOAT4X4 Orthographic(float slant) {
    FLOAT4X4 m{};
    m.m[0][0] = 0.25f;
    m.m[2][0] = -0.25f * slant;
    m.m[1][1] = 1.0f / 3.0f;
    m.m[2][2] = 0.1f;
    m.m[3][3] = 1.0f;
    return m;
}

// A quad facing the eye over view x0..x1, y0..y1 at depth z; the wall
// leans back to the right so the fog grows across it.
std::vector<Vertex3D> Quad(float x0, float y0, float x1, float y1, float z, float lean, std::uint32_t colour) {
    auto corner = [&](float x, float y) {
        Vertex3D v{};
        v.position[0] = x;
        v.position[1] = y;
        v.position[2] = z + lean * x;
        v.normal[0] = lean;
        v.normal[2] = -1.0f;
        v.diffuse = colour;
        v.specular = 0xFFFFFFFFu;
        return v;
    };
    const Vertex3D a = corner(x0, y1), b = corner(x1, y1), c = corner(x0, y0), d = corner(x1, y0);
    return {a, b, c, c, b, d};
}

// The blend applier binds the draw texture, then the vertices go.
bool Draw(const std::vector<Vertex3D>& v) {
    return Graphics_D3D11_ApplyBlendState() == 0 && Graphics_D3D11_CommonVertexBuffer_Draw(5, 4, v.data(), static_cast<int>(v.size()), 1) == 0;
}

}  // namespace

bool DrawPage3D(int width, int height) {
    D3D11_STATE_CACHE& c = D3D11StateCache;
    const float slant = 0.45f;
    const FLOAT4X4 eye = Orthographic(0.0f), light = Orthographic(slant);
    FLOAT4X4 identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    const std::vector<Vertex3D> square = Quad(-1.5f, -1.0f, 0.5f, 1.0f, 2.0f, 0.0f, 0xFFE0C040u);
    const std::vector<Vertex3D> wall = Quad(-4.0f, -3.0f, 4.0f, 3.0f, 6.0f, 0.2f, 0xFFB0C8E0u);

    // The shadow map: a float colour target holding the depth the light sees.
    host::D3D11_TEXTURE2D_DESC d{};
    d.Width = d.Height = 256;
    d.MipLevels = d.ArraySize = 1;
    d.Format = host::DXGI_FORMAT_R32_FLOAT;
    d.SampleDesc.Count = 1;
    d.BindFlags = host::D3D11_BIND_RENDER_TARGET | host::D3D11_BIND_SHADER_RESOURCE;
    host::ID3D11Texture2D* map = nullptr;
    host::ID3D11RenderTargetView* mapTarget = nullptr;
    host::ID3D11ShaderResourceView* mapView = nullptr;
    bool ok = D3D11_CreateTexture2D(&d, nullptr, &map) == host::S_OK &&
              D3D11_CreateRenderTargetView(map, nullptr, &mapTarget) == host::S_OK &&
              D3D11_CreateShaderResourceView(map, nullptr, &mapView) == host::S_OK;
    // The draw texture of a draw without a graph: plain white.
    host::D3D11_TEXTURE2D_DESC w{};
    w.Width = w.Height = w.MipLevels = w.ArraySize = 1;
    w.Format = host::DXGI_FORMAT_B8G8R8A8_UNORM;
    w.SampleDesc.Count = 1;
    w.BindFlags = host::D3D11_BIND_SHADER_RESOURCE;
    const std::uint32_t whiteTexel = 0xFFFFFFFFu;
    const host::D3D11_SUBRESOURCE_DATA whiteData{&whiteTexel, 4, 0};
    host::ID3D11Texture2D* white = nullptr;
    host::ID3D11ShaderResourceView* whiteView = nullptr;
    ok = ok && D3D11_CreateTexture2D(&w, &whiteData, &white) == host::S_OK &&
         D3D11_CreateShaderResourceView(white, nullptr, &whiteView) == host::S_OK &&
         Graphics_D3D11_StateCache_SetTexture(white, whiteView) == 0;
    host::ID3D11Texture2D* const screen = c.RenderTargetTextures[0];
    host::ID3D11RenderTargetView* const screenView = c.RenderTargetViews[0];
    host::ID3D11Texture2D* const depth = c.DepthTexture;
    host::ID3D11DepthStencilView* const depthView = c.DepthView;
    if (ok) {
        Graphics_D3D11_StateCache_SetViewMatrix(&identity);
        Graphics_D3D11_StateCache_SetWorldMatrix(&identity);
        DEVICE_LIGHT sun{};
        sun.Type = 3;
        const float diffuse[4] = {1.0f, 0.95f, 0.85f, 1.0f}, specular[4] = {0.6f, 0.6f, 0.6f, 1.0f},
                    ambient[4] = {0.25f, 0.25f, 0.3f, 1.0f};
        std::copy_n(diffuse, 4, sun.Diffuse);
        std::copy_n(specular, 4, sun.Specular);
        std::copy_n(ambient, 4, sun.Ambient);
        sun.Direction[0] = slant;
        sun.Direction[2] = 1.0f;
        Graphics_D3D11_StateCache_SetLighting(1);
        Graphics_D3D11_StateCache_SetLight(0, &sun);
        Graphics_D3D11_StateCache_SetLightEnable(0, 1);
        const DEVICE_MATERIAL material{{1, 1, 1, 1}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}, 12.0f};
        Graphics_D3D11_StateCache_SetMaterial(&material);
        Graphics_D3D11_StateCache_SetUseVertexDiffuseColor(1);
        Graphics_D3D11_StateCache_SetUseVertexSpecularColor(0);
        Graphics_D3D11_StateCache_SetSpecularEnable(1);
        Graphics_D3D11_StateCache_SetFogEnable(1);
        Graphics_D3D11_Platform_SetFogMode(3);
        Graphics_D3D11_StateCache_SetFogColor(0x303848);
        Graphics_D3D11_StateCache_SetFogStartEnd(3.0f, 9.0f);

        // The square as the light sees it, into the map.
        const float far[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        D3D11_ClearRenderTargetView(mapTarget, far);
        // The screen's depth buffer is of another size than the map.
        Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
        Graphics_D3D11_StateCache_SetRenderTarget(map, mapTarget, 0);
        Graphics_D3D11_StateCache_SetViewportRect(0, 0, 256, 256);
        Graphics_D3D11_StateCache_SetProjectionMatrix(&light);
        ShadowMapSlotState.Drawing = 1;
        ok = Draw(square);
        ShadowMapSlotState.Drawing = 0;

        // The wall and the square lit, with the map in slot 0 for light 0
        // and the other two slots empty.
        Graphics_D3D11_StateCache_SetRenderTarget(screen, screenView, 0);
        Graphics_D3D11_StateCache_SetDepthStencil(depth, depthView);
        Graphics_D3D11_StateCache_SetViewportRect(0, 0, static_cast<float>(width), static_cast<float>(height));
        Graphics_D3D11_StateCache_SetProjectionMatrix(&eye);
        const float background[4] = {0.19f, 0.22f, 0.28f, 1.0f};
        if (screenView) D3D11_ClearRenderTargetView(screenView, background);
        const int handle = ShadowMapSlotState.Handle[0];
        ShadowMapSlotState.Handle[0] = 1;
        for (int slot = 0; slot < 3; ++slot) {
            for (int col = 0; col < 4; ++col) {
                float* reg = D3D11ConstantRegister(ConstantBufferOtherMatrixVS, VD_CB_SHADOW_MATRIX(slot) + col);
                for (int r = 0; r < 4; ++r) reg[r] = slot == 0 ? light.m[r][col] : r == 3 ? -1.0f : 0.0f;
            }
            float* p = D3D11ConstantRegister(ConstantBufferShadowMapPS, VD_CB_SHADOW_PARAMS(slot));
            p[0] = slot == 0 ? 0.002f : 1.0f;
            p[1] = slot == 0 ? 0.0007f : 0.0f;
            p[2] = p[3] = 1.0f;
            D3D11ConstantRegister(ConstantBufferShadowMapPS, VD_CB_SHADOW_PARAMS(slot) + 1)[0] = 1.0f;
        }
        ConstantBufferOtherMatrixVS->ChangeFlag = 1;
        ConstantBufferShadowMapPS->ChangeFlag = 1;
        Graphics_D3D11_SetPSShaderResources(8, 1, &mapView);
        ok = ok && Draw(wall) && Draw(square);
        host::ID3D11ShaderResourceView* none = nullptr;
        Graphics_D3D11_SetPSShaderResources(8, 1, &none);
        ShadowMapSlotState.Handle[0] = handle;
    }
    Graphics_D3D11_StateCache_SetTexture(nullptr, nullptr);
    if (whiteView) D3D11_ReleaseShaderResourceView(whiteView);
    if (white) D3D11_ReleaseTexture2D(white);
    if (mapView) D3D11_ReleaseShaderResourceView(mapView);
    if (mapTarget) D3D11_ReleaseRenderTargetView(mapTarget);
    if (map) D3D11_ReleaseTexture2D(map);
    return ok;
}

}  // namespace scene_view
