/*
 * Puts the drawn screen on Direct3D 11 output windows. A shader stretch draws a textured quad from
 * one texture into another, using fixed states made once at start-up, then puts the device back to
 * what the state cache records. A sub back buffer of the screen's size takes the drawing in place
 * of the swap chain's back buffer whenever the picture is scaled or placed. Each flip stretches it
 * onto the back buffer, presents, and re-applies the cached states. Each stretch, creation and
 * flip sends the pending vertex batch and model draws first, so that earlier drawing lands before
 * textures change roles.
 */
#include "vudav/d3d11/d3d11_screen.h"

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/d3d11/d3d11_blend.h"
#include "vudav/d3d11/d3d11_draw_prep.h"
#include "vudav/d3d11/d3d11_input_layout.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"

namespace VuDav {

// Made by Graphics_D3D11_StretchRect_Initialize and released by
// Graphics_D3D11_StretchRect_Terminate; every stretch binds from it.
D3D11_STRETCH_RESOURCES D3D11StretchResources{};
// All zero while no sub back buffer exists; a non-null Texture is what the other functions test
// for.
D3D11_SUB_BACK_BUFFER D3D11SubBackBuffer{};

namespace {

using host::UINT;

// Short name for the state cache that the stretch restores from and that creation and release
// update.
D3D11_STATE_CACHE& C = D3D11StateCache;

void FlushPendingDrawing() {
    Graphics_D3D11_FlushVertexBatch(-1, 0);
    FlushPendingModelDrawHook();
}

// Releases through the given function when the pointer is set, and nulls it either way, so a
// second call does nothing.
template <typename T>
void ReleaseCounted(T*& object, host::ULONG (*release)(T*)) {
    if (object) release(object);
    object = nullptr;
}

// A null texture gives a zeroed description, so its sizes come out as 0.
host::D3D11_TEXTURE2D_DESC Describe(host::ID3D11Texture2D* texture) {
    host::D3D11_TEXTURE2D_DESC d{};
    if (texture) D3D11_Texture2D_GetDesc(texture, &d);
    return d;
}

// Truncates toward zero: 640 at 1.5 gives 960, and 100 at 0.333 gives 33.
int TruncateScaled(int size, double rate) { return static_cast<int>(static_cast<double>(size) * rate); }

// Reports not minimised when there is no window or the table lacks GetWindowLongW.
bool WindowMinimised(host::HWND window) {
    if (!window || !WinAPIData.GetWindowLongW) return false;
    return (static_cast<host::DWORD>(WinAPIData.GetWindowLongW(window, host::GWL_STYLE)) & host::WS_MINIMIZE) != 0;
}

}  // namespace

// ---- stretch ----

int Graphics_D3D11_StretchRect_Initialize() {
    D3D11_STRETCH_RESOURCES& r = D3D11StretchResources;
    AddLogW(u"画像の単純転送処理の初期化... ");
    // Both blend states are made together, and only while the opaque one is missing. Each object
    // below is likewise made only when its slot is empty. A failure returns -1 and keeps what was
    // already made.
    if (!r.OpaqueBlend) {
        host::D3D11_BLEND_DESC d{};
        for (host::D3D11_RENDER_TARGET_BLEND_DESC& t : d.RenderTarget) {
            // ONE and ZERO with ADD copy the source colour and alpha as they are, so blending is
            // on but changes nothing.
            t.BlendEnable = 1;
            t.SrcBlend = t.SrcBlendAlpha = host::D3D11_BLEND_ONE;
            t.DestBlend = t.DestBlendAlpha = host::D3D11_BLEND_ZERO;
            t.BlendOp = t.BlendOpAlpha = host::D3D11_BLEND_OP_ADD;
            t.RenderTargetWriteMask = 0x0F;
        }
        if (D3D11_CreateBlendState(&d, &r.OpaqueBlend) != host::S_OK) {
            r.OpaqueBlend = nullptr;
            AddLogW(u"単純転送用の ID3D11BlendState の作成に失敗しました\n");
            return -1;
        }
        // The alpha variant changes only render target 0, to source alpha over inverse source
        // alpha, for the colour and the alpha alike.
        host::D3D11_RENDER_TARGET_BLEND_DESC& t = d.RenderTarget[0];
        t.SrcBlend = t.SrcBlendAlpha = host::D3D11_BLEND_SRC_ALPHA;
        t.DestBlend = t.DestBlendAlpha = host::D3D11_BLEND_INV_SRC_ALPHA;
        if (D3D11_CreateBlendState(&d, &r.AlphaBlend) != host::S_OK) {
            r.AlphaBlend = nullptr;
            AddLogW(u"単純アルファブレンド転送用の ID3D11BlendState の作成に失敗しました\n");
            return -1;
        }
    }
    // One description, only filter and addressing changed per sampler.
    host::D3D11_SAMPLER_DESC s{};
    s.AddressU = s.AddressV = s.AddressW = host::D3D11_TEXTURE_ADDRESS_CLAMP;
    s.MaxAnisotropy = 16;
    s.ComparisonFunc = host::D3D11_COMPARISON_ALWAYS;
    // The level of detail range is left open, so all levels stay reachable.
    s.MinLOD = -FLT_MAX;
    s.MaxLOD = FLT_MAX;
    struct SamplerRow {
        host::ID3D11SamplerState** Slot;
        host::D3D11_FILTER Filter;
        host::D3D11_TEXTURE_ADDRESS_MODE Address;
        const char16_t* Failure;
    };
    const SamplerRow samplers[] = {
        {&r.PointSampler, host::D3D11_FILTER_MIN_MAG_MIP_POINT, host::D3D11_TEXTURE_ADDRESS_CLAMP,
         u"最近点サンプリング単純転送用の ID3D11SamplerState の作成に失敗しました\n"},
        {&r.LinearSampler, host::D3D11_FILTER_MIN_MAG_MIP_LINEAR, host::D3D11_TEXTURE_ADDRESS_CLAMP,
         u"バイリニア補間単純転送用の ID3D11SamplerState の作成に失敗しました\n"},
        {&r.PointWrapSampler, host::D3D11_FILTER_MIN_MAG_MIP_POINT, host::D3D11_TEXTURE_ADDRESS_WRAP,
         u"最近点サンプリング及びWRAP単純転送用の ID3D11SamplerState の作成に失敗しました\n"},
    };
    for (const SamplerRow& row : samplers) {
        // A sampler that already exists is kept; only missing ones are made.
        if (*row.Slot) continue;
        host::D3D11_SAMPLER_DESC d = s;
        d.Filter = row.Filter;
        d.AddressU = d.AddressV = d.AddressW = row.Address;
        if (D3D11_CreateSamplerState(&d, row.Slot) != host::S_OK) {
            *row.Slot = nullptr;
            AddLogW(row.Failure);
            return -1;
        }
    }
    if (!r.Rasterizer) {
        host::D3D11_RASTERIZER_DESC d{};
        d.FillMode = host::D3D11_FILL_SOLID;
        // With the built-in quad's strip order, its triangles face front under Direct3D's default
        // clockwise winding, so back-face culling keeps them.
        d.CullMode = host::D3D11_CULL_BACK;
        d.DepthClipEnable = 1;
        if (D3D11_CreateRasterizerState(&d, &r.Rasterizer) != host::S_OK) {
            r.Rasterizer = nullptr;
            AddLogW(u"単純転送用の ID3D11RasterizerState の作成に失敗しました\n");
            return -1;
        }
    }
    if (!r.DepthStencil) {
        host::D3D11_DEPTH_STENCIL_DESC d{};
        // Depth test and depth writes are off. Every stencil operation is keep (value 1 in
        // Direct3D), so the stretch leaves the depth and stencil buffers as they were.
        d.DepthEnable = 0;
        d.DepthWriteMask = 0;
        d.DepthFunc = host::D3D11_COMPARISON_ALWAYS;
        d.StencilReadMask = d.StencilWriteMask = 0xFF;
        constexpr UINT kKeep = 1;
        d.FrontFace = d.BackFace = host::D3D11_DEPTH_STENCILOP_DESC{kKeep, kKeep, kKeep, host::D3D11_COMPARISON_ALWAYS};
        if (D3D11_CreateDepthStencilState(&d, &r.DepthStencil) != host::S_OK) {
            r.DepthStencil = nullptr;
            AddLogW(u"単純転送用の ID3D11DepthStencilState の作成に失敗しました\n");
            return -1;
        }
    }
    AddLogW(u"成功\n");
    return 0;
}

// Releases all seven objects made by the initialisation, in any state of partial creation.
int Graphics_D3D11_StretchRect_Terminate() {
    D3D11_STRETCH_RESOURCES& r = D3D11StretchResources;
    ReleaseCounted(r.PointSampler, D3D11_ReleaseSamplerState);
    ReleaseCounted(r.LinearSampler, D3D11_ReleaseSamplerState);
    ReleaseCounted(r.PointWrapSampler, D3D11_ReleaseSamplerState);
    ReleaseCounted(r.Rasterizer, D3D11_ReleaseRasterizerState);
    ReleaseCounted(r.DepthStencil, D3D11_ReleaseDepthStencilState);
    ReleaseCounted(r.OpaqueBlend, D3D11_ReleaseBlendState);
    ReleaseCounted(r.AlphaBlend, D3D11_ReleaseBlendState);
    return 0;
}

int Graphics_D3D11_ShaderStretchRect(host::ID3D11Texture2D* sourceTexture, host::ID3D11ShaderResourceView* sourceView,
                                     const host::RECT* sourceRect, host::ID3D11Texture2D* destTexture,
                                     host::ID3D11RenderTargetView* destView, const host::RECT* destRect,
                                     int bilinear, int alphaBlend, host::ID3D11VertexShader* vertexShader,
                                     host::ID3D11PixelShader* pixelShader, host::ID3D11Texture2D* blendTexture,
                                     host::ID3D11ShaderResourceView* blendView, const host::RECT* blendRect,
                                     const void* vertices, const void* extraTexture,
                                     host::ID3D11ShaderResourceView* extraView, int extraWrap) {
    FlushPendingDrawing();
    // A null texture gives zero sizes, so its rectangle defaults to empty.
    const host::D3D11_TEXTURE2D_DESC sd = Describe(sourceTexture);
    const host::D3D11_TEXTURE2D_DESC dd = Describe(destTexture);
    const host::D3D11_TEXTURE2D_DESC bd = Describe(blendTexture);
    const float sw = static_cast<float>(sd.Width), sh = static_cast<float>(sd.Height);
    const float dw = static_cast<float>(dd.Width), dh = static_cast<float>(dd.Height);
    const float bw = static_cast<float>(bd.Width), bh = static_cast<float>(bd.Height);

    // Room for four vertices in the larger, 18-float layout.
    float quad[4 * 18] = {};
    int floatsPerVertex = 0;
    if (!vertices) {
        // The built-in layout has 6 floats per vertex: clip-space x and y, source u and v, and
        // blend u and v.
        floatsPerVertex = 6;
        const host::RECT s = sourceRect ? *sourceRect : host::RECT{0, 0, static_cast<int>(sd.Width), static_cast<int>(sd.Height)};
        const host::RECT d = destRect ? *destRect : host::RECT{0, 0, static_cast<int>(dd.Width), static_cast<int>(dd.Height)};
        const host::RECT b = blendRect ? *blendRect : host::RECT{0, 0, static_cast<int>(bd.Width), static_cast<int>(bd.Height)};
        // The plain transfer unscaled: a bilinear sample at a texel's centre
        // is that texel, so the point sampler draws the same picture at a
        // fraction of the cost (a program of the caller's own may sample
        // elsewhere, and keeps the filter asked for).
        if (bilinear && !pixelShader && !blendTexture && !extraTexture && s.right - s.left == d.right - d.left &&
            s.bottom - s.top == d.bottom - d.top)
            bilinear = 0;
        const auto f = [](int v) { return static_cast<float>(v); };
        // Maps pixels to clip space, with y flipped. For a destination 1280 wide, a left edge at
        // 320 becomes 320 / 1280 * 2 - 1 = -0.5.
        const float xl = f(d.left) / dw * 2 - 1, xr = f(d.right) / dw * 2 - 1;
        const float yt = -(f(d.top) / dh * 2 - 1), yb = -(f(d.bottom) / dh * 2 - 1);
        // Texture coordinates are the rectangle divided by the source's full size, so a
        // sub-rectangle samples only its own part.
        const float ul = f(s.left) / sw, ur = f(s.right) / sw, vt = f(s.top) / sh, vb = f(s.bottom) / sh;
        float bul = 0, bur = 0, bvt = 0, bvb = 0;
        // Without a blend texture, the blend coordinates stay 0.
        if (blendTexture) {
            bul = f(b.left) / bw;
            bur = f(b.right) / bw;
            bvt = f(b.top) / bh;
            bvb = f(b.bottom) / bh;
        }
        const float v[4][6] = {{xl, yt, ul, vt, bul, bvt},
                               {xr, yt, ur, vt, bur, bvt},
                               {xl, yb, ul, vb, bul, bvb},
                               {xr, yb, ur, vb, bur, bvb}};
        std::memcpy(quad, v, sizeof v);
    } else {
        // A caller's quad is four 84-byte records. The first two floats are destination pixels and
        // are converted to clip space, the 16 floats from byte 20 are copied as they are, and
        // bytes 8 to 19 are dropped.
        floatsPerVertex = 18;
        const auto* in = static_cast<const std::uint8_t*>(vertices);
        for (int i = 0; i < 4; ++i) {
            float x = 0, y = 0;
            std::memcpy(&x, in + i * 84, 4);
            std::memcpy(&y, in + i * 84 + 4, 4);
            float* out = quad + i * 18;
            out[0] = x / dw * 2 - 1;
            out[1] = -(y / dh * 2 - 1);
            std::memcpy(out + 2, in + i * 84 + 20, 16 * sizeof(float));
        }
    }
    // This comes to 96 bytes for the built-in quad and 288 for a caller's quad.
    const int bytes = 4 * floatsPerVertex * static_cast<int>(sizeof(float));
    // A vertex buffer that cannot be reserved ends the stretch with 0 and nothing drawn.
    if (Graphics_D3D11_CommonVertexBuffer_Reserve(bytes) < 0 || !D3D11CommonVertexBuffer) return 0;
    host::D3D11_MAPPED_SUBRESOURCE mapped{};
    // Nothing may be written through a failed mapping: the stretch then
    // draws nothing.
    if (D3D11_Map(D3D11CommonVertexBuffer, 0, host::D3D11_MAP_WRITE_DISCARD, 0, &mapped) != host::S_OK ||
        !mapped.pData)
        return 0;
    std::memcpy(mapped.pData, quad, static_cast<std::size_t>(bytes));
    // The buffer is unmapped before the draw reads it.
    D3D11_Unmap_ASync(D3D11CommonVertexBuffer, 0, 0);

    const D3D11_STRETCH_RESOURCES& r = D3D11StretchResources;
    // Only the destination is bound, with no depth view, so the stretch covers the whole
    // destination texture through the viewport below.
    D3D11_OMSetRenderTargets(1, &destView, nullptr);
    D3D11_PSSetShaderResources(0, 1, &sourceView);
    // Slots 1 and 2 are bound only when given, so only they need restoring afterwards.
    if (blendView) D3D11_PSSetShaderResources(1, 1, &blendView);
    if (extraView) D3D11_PSSetShaderResources(2, 1, &extraView);
    const host::D3D11_VIEWPORT viewport{0.0f, 0.0f, dw, dh, 0.0f, 1.0f};
    D3D11_RSSetViewports(1, &viewport);
    host::ID3D11SamplerState* sampler = bilinear ? r.LinearSampler : r.PointSampler;
    D3D11_PSSetSamplers(0, 1, &sampler);
    // The blend texture is sampled with the same filter as the source.
    if (blendTexture) D3D11_PSSetSamplers(1, 1, &sampler);
    if (extraTexture) {
        // Any non-zero low byte of extraWrap picks the wrapping point sampler; otherwise the extra
        // texture shares the source's sampler.
        host::ID3D11SamplerState* extra = (extraWrap & 0xFF) ? r.PointWrapSampler : sampler;
        D3D11_PSSetSamplers(2, 1, &extra);
    }
    // The blend factor is zero because neither stretch state nor the cached states rely on it
    // here.
    static const float kFactor[4] = {0, 0, 0, 0};
    D3D11_RSSetState(r.Rasterizer);
    D3D11_OMSetDepthStencilState(r.DepthStencil, 0);
    D3D11_OMSetBlendState(alphaBlend ? r.AlphaBlend : r.OpaqueBlend, kFactor, 0xFFFFFFFFu);
    D3D11_IASetPrimitiveTopology(host::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    // The Transfer8 layout matches the 18-float records; the plain Transfer layout matches the
    // 6-float ones.
    D3D11_IASetInputLayout(vertices ? D3D11InputLayouts.Transfer8 : D3D11InputLayouts.Transfer);
    host::ID3D11VertexShader* vs =
        vertexShader ? vertexShader : vertices ? D3D11BuiltinShaders.Transfer8Vertex : D3D11BuiltinShaders.TransferVertex;
    D3D11_VSSetShader(vs, nullptr, 0);
    D3D11_PSSetShader(pixelShader ? pixelShader : D3D11BuiltinShaders.TransferPixel, nullptr, 0);
    const UINT stride = static_cast<UINT>(floatsPerVertex * sizeof(float)), offset = 0;
    D3D11_IASetVertexBuffers(0, 1, &D3D11CommonVertexBuffer, &stride, &offset);
    D3D11_Draw(4, 0);
    // The stretch counts as one draw call in the screen statistics.
    ++ScreenSettings.DrawCallCount;

    // The device back to what the state cache records.
    const UINT cachedStride = C.VertexStride;
    // Restoring from the cache keeps the device equal to the cache's picture of it, so the cache's
    // later skips of unchanged bindings remain correct. Slots 1 and 2 are restored only when this
    // call bound them.
    D3D11_IASetVertexBuffers(0, 1, &C.VertexBuffer, &cachedStride, &offset);
    D3D11_VSSetShader(C.VertexShader, nullptr, 0);
    D3D11_PSSetShader(C.PixelShader, nullptr, 0);
    D3D11_IASetInputLayout(C.InputLayout);
    D3D11_IASetPrimitiveTopology(static_cast<host::D3D11_PRIMITIVE_TOPOLOGY>(C.Topology));
    D3D11_OMSetBlendState(C.Blend, kFactor, 0xFFFFFFFFu);
    D3D11_OMSetDepthStencilState(C.DepthStencil, 0);
    D3D11_RSSetState(C.Rasterizer);
    D3D11_PSSetSamplers(0, 1, &C.Sampler[0]);
    if (blendTexture) D3D11_PSSetSamplers(1, 1, &C.Sampler[1]);
    if (extraView) D3D11_PSSetSamplers(2, 1, &C.Sampler[2]);
    // The render targets go back through the cache's own apply, which rebinds every slot it
    // records.
    Graphics_D3D11_StateCache_ApplyRenderTargets();
    D3D11_RSSetViewports(1, &C.Viewport);
    D3D11_PSSetShaderResources(0, 1, &C.ResourceViews[0]);
    if (blendView) D3D11_PSSetShaderResources(1, 1, &C.ResourceViews[1]);
    if (extraView) D3D11_PSSetShaderResources(2, 1, &C.ResourceViews[2]);
    return 0;
}

// ---- sub back buffer ----

int Graphics_D3D11_SubBackBuffer_Create() {
    D3D11_SUB_BACK_BUFFER& sub = D3D11SubBackBuffer;
    // An existing sub back buffer is kept as it is; without a device nothing can be made, and -1
    // is returned.
    if (sub.Texture) return 0;
    if (!D3D11DeviceObjects.Device) return -1;
    FlushPendingDrawing();
    // The texture has the screen's size, is RGBA8, and is bound both as a render target and as a
    // shader resource, so it can be drawn into and later stretched onto the back buffer.
    const int width = ScreenSettings.Width, height = ScreenSettings.Height;
    const host::DXGI_FORMAT format = host::DXGI_FORMAT_R8G8B8A8_UNORM;
    host::D3D11_TEXTURE2D_DESC d{};
    d.Width = static_cast<UINT>(width);
    d.Height = static_cast<UINT>(height);
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Format = format;
    d.SampleDesc.Count = 1;
    d.Usage = host::D3D11_USAGE_DEFAULT;
    d.BindFlags = host::D3D11_BIND_SHADER_RESOURCE | host::D3D11_BIND_RENDER_TARGET;
    // Logs the format and size, then releases whatever part was already made, leaving the all-zero
    // state.
    const auto failed = [&](const char16_t* text) {
        AddLogFormatW(text, static_cast<int>(format), width, height);
        Graphics_D3D11_ReleaseSubBackBuffer();
        return -1;
    };
    if (D3D11_CreateTexture2D(&d, nullptr, &sub.Texture) != host::S_OK || !sub.Texture) {
        sub.Texture = nullptr;
        return failed(u"サブバックバッファ用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n");
    }
    host::D3D11_RENDER_TARGET_VIEW_DESC rv{};
    rv.Format = format;
    rv.ViewDimension = host::D3D11_RTV_DIMENSION_TEXTURE2D;
    if (D3D11_CreateRenderTargetView(sub.Texture, &rv, &sub.RenderTargetView) != host::S_OK) {
        sub.RenderTargetView = nullptr;
        return failed(u"サブバックバッファ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n");
    }
    host::D3D11_SHADER_RESOURCE_VIEW_DESC sv{};
    sv.Format = format;
    sv.ViewDimension = host::D3D11_SRV_DIMENSION_TEXTURE2D;
    sv.MostDetailedMip = 0;
    sv.MipLevels = 1;
    if (D3D11_CreateShaderResourceView(sub.Texture, &sv, &sub.ShaderResourceView) != host::S_OK) {
        sub.ShaderResourceView = nullptr;
        return failed(u"サブバックバッファ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n");
    }
    sub.Width = width;
    sub.Height = height;
    D3D11_OUTPUT_WINDOW& out = D3D11OutputWindows[0];
    if (out.BackBuffer && out.BackBufferSRV) {
        // The area that both textures share is copied unscaled from the back buffer, so drawing
        // already done this frame carries over into the new texture.
        const int w = width < static_cast<int>(out.BackBufferDesc.Width) ? width : static_cast<int>(out.BackBufferDesc.Width);
        const int h =
            height < static_cast<int>(out.BackBufferDesc.Height) ? height : static_cast<int>(out.BackBufferDesc.Height);
        const host::RECT both{0, 0, w, h};
        Graphics_D3D11_ShaderStretchRect(out.BackBuffer, out.BackBufferSRV, &both, sub.Texture, sub.RenderTargetView,
                                         &both, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, 0);
    }
    if (out.BackBufferRTV) {
        static const float kClear[4] = {0, 0, 0, 0};
        // After the copy, the back buffer is cleared to transparent black.
        D3D11_ClearRenderTargetView(out.BackBufferRTV, kClear);
    }
    // The screen was bound as the back buffer: the cache must bind the new
    // texture even where it believes nothing changed.
    C.Force = 1;
    Graphics_D3D11_StateCache_SetRenderTarget(sub.Texture, sub.RenderTargetView, 0);
    C.Force = 0;
    return 0;
}

int Graphics_D3D11_ReleaseSubBackBuffer() {
    D3D11_SUB_BACK_BUFFER& sub = D3D11SubBackBuffer;
    // A released texture must not stay bound in the cache.
    const int slot = Graphics_D3D11_StateCache_FindRenderTarget(sub.Texture);
    // A sub back buffer bound at slot 0 is replaced by the window's back buffer, and one at any
    // other slot by null. Without a device the cache is not touched.
    if (slot >= 0 && D3D11DeviceObjects.Device) {
        D3D11_OUTPUT_WINDOW& out = D3D11OutputWindows[0];
        Graphics_D3D11_StateCache_SetRenderTarget(slot == 0 ? out.BackBuffer : nullptr,
                                                  slot == 0 ? out.BackBufferRTV : nullptr, slot);
    }
    if (sub.ShaderResourceView) {
        // Every pixel shader slot still holding its view is cleared before the view is released.
        for (int i = 0; i < kD3D11ResourceSlots; ++i)
            if (C.ResourceViews[i] == sub.ShaderResourceView) {
                host::ID3D11ShaderResourceView* none = nullptr;
                Graphics_D3D11_SetPSShaderResources(i, 1, &none);
            }
    }
    ReleaseCounted(sub.ShaderResourceView, D3D11_ReleaseShaderResourceView);
    ReleaseCounted(sub.RenderTargetView, D3D11_ReleaseRenderTargetView);
    if (sub.Texture) D3D11_ReleaseTexture2D(sub.Texture);
    // Every field, including Width and Height, returns to zero, which is what the flip placement
    // compares against.
    sub = D3D11_SUB_BACK_BUFFER{};
    return 0;
}

int Graphics_D3D11_EnsureSubBackBuffer() {
    // Made only for a full screen (window mode 0) with a scaling mode other than 0.
    if (IsGraphicsWindowMode() == 0 && GetFullScreenScalingModeInUse() != 0) Graphics_D3D11_SubBackBuffer_Create();
    return 0;
}

// ---- flip ----

D3D11_FLIP_PLACEMENT D3D11_PlaceFlip(int backWidth, int backHeight) {
    const SCREEN_SETTINGS& s = ScreenSettings;
    D3D11_FLIP_PLACEMENT p{};
    const int w = s.Width, h = s.Height;
    p.Source = host::RECT{0, 0, w, h};
    if (IsGraphicsWindowMode() == 1) {
        double sx = 1.0, sy = 1.0;
        GetGraphicsWindowScaleRates(&sx, &sy);
        // Emulation draws the 320x240 top-left of the screen at the window's scale of 640x480.
        if (s.Emulation320x240) {
            p.Source = host::RECT{0, 0, 320, 240};
            p.Destination = host::RECT{0, 0, TruncateScaled(640, sx), TruncateScaled(480, sy)};
        } else {
            int left = 0, top = 0;
            host::RECT client{};
            // In a maximised window the picture is centred in the client area, otherwise drawn at
            // the origin. For example, a client 1920 wide and a screen 640 wide at rate 2.0 give
            // left = (1920 - 1280) / 2 = 320.
            if (GetGraphicsWindowMaximisedClient(&client)) {
                // Signed: a maximised client smaller than the scaled screen
                // puts the picture's corner left of and above the origin.
                left = (client.right - TruncateScaled(w, sx) - client.left) / 2;
                top = (client.bottom - TruncateScaled(h, sy) - client.top) / 2;
            }
            p.Destination = host::RECT{left, top, left + TruncateScaled(w, sx), top + TruncateScaled(h, sy)};
        }
    } else if (GetFullScreenScalingModeInUse() == 2) {
        // Scaling mode 2 places the screen unscaled at the origin.
        p.Destination = host::RECT{0, 0, w, h};
    } else {
        // Other full-screen modes use the scale rectangle that UpdateFullScreenScaleRect has just
        // computed.
        UpdateFullScreenScaleRect();
        p.Destination = s.ScaleRect;
    }
    // The part beyond the back buffer is cut, the source in proportion.
    const auto cut = [](host::LONG& far, host::LONG& sourceFar, int limit) {
        if (far <= limit || far <= 0) return;
        // Cuts the source by the same proportion as the destination. A destination right edge of
        // 1000 with a limit of 800 and a source right edge of 500 gives 500 - 200 * 500 / 1000 =
        // 400. The 64-bit product keeps the multiplication from overflowing, and the far <= 0 test
        // keeps the divisor positive.
        sourceFar -= static_cast<host::LONG>((std::int64_t{far} - limit) * sourceFar / far);
        far = limit;
    };
    cut(p.Destination.right, p.Source.right, backWidth);
    cut(p.Destination.bottom, p.Source.bottom, backHeight);
    // When the back buffer's size differs from the sub back buffer's, the stretch may not cover
    // all of it, so the back buffer is cleared to the background colour first.
    p.ClearFirst = backWidth != D3D11SubBackBuffer.Width || backHeight != D3D11SubBackBuffer.Height;
    return p;
}

int Graphics_D3D11_FlipScreen() {
    // The window functions used below come from this table.
    EnsureWinApiTable();
    if (!D3D11DeviceObjects.Device) return -1;
    // Only a full screen in scaling mode 2 may draw straight into the back buffer; every other
    // mode needs the sub back buffer.
    const bool direct = IsGraphicsWindowMode() == 0 && GetFullScreenScalingModeInUse() == 2;
    if (!direct) Graphics_D3D11_SubBackBuffer_Create();
    FlushPendingDrawing();
    D3D11_OUTPUT_WINDOW& out = D3D11OutputWindows[0];
    // The window went away under the swap chain (closed): nothing to show.
    if (!out.Window || !WinAPIData.IsWindow || !WinAPIData.IsWindow(out.Window)) return 0;
    host::RECT client{};
    if (WinAPIData.GetClientRect) WinAPIData.GetClientRect(out.Window, &client);
    const int clientW = client.right - client.left, clientH = client.bottom - client.top;
    // A zero-sized client area, such as a minimised window, never resizes the swap chain. The sub
    // back buffer is made before the resize, so what was drawn is copied out of the back buffer
    // before it is replaced.
    if (clientW != 0 && clientH != 0 &&
        (clientW != static_cast<int>(out.BackBufferDesc.Width) || clientH != static_cast<int>(out.BackBufferDesc.Height))) {
        Graphics_D3D11_SubBackBuffer_Create();
        Graphics_D3D11_SwapChain_ResizeBuffers(0, clientW, clientH);
    }
    const D3D11_SUB_BACK_BUFFER& sub = D3D11SubBackBuffer;
    // Without a sub back buffer, the back buffer already holds the picture and is presented as it
    // is.
    if (sub.Texture && out.BackBuffer && out.BackBufferRTV) {
        const D3D11_FLIP_PLACEMENT p =
            D3D11_PlaceFlip(static_cast<int>(out.BackBufferDesc.Width), static_cast<int>(out.BackBufferDesc.Height));
        if (p.ClearFirst) {
            const SCREEN_SETTINGS& s = ScreenSettings;
            const float colour[4] = {static_cast<float>(s.BackgroundRed) / 255.0f,
                                     static_cast<float>(s.BackgroundGreen) / 255.0f,
                                     static_cast<float>(s.BackgroundBlue) / 255.0f,
                                     static_cast<float>(s.BackgroundAlpha) / 255.0f};
            D3D11_ClearRenderTargetView(out.BackBufferRTV, colour);
        }
        // ScalingFilter 0 stretches with bilinear sampling; any other value uses point sampling.
        Graphics_D3D11_ShaderStretchRect(sub.Texture, sub.ShaderResourceView, &p.Source, out.BackBuffer,
                                         out.BackBufferRTV, &p.Destination, ScreenSettings.ScalingFilter == 0 ? 1 : 0,
                                         0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }
    if (out.SwapChain) {
        // The sync interval is 1 with the vertical sync flag and 0 without it. A failed present
        // returns -1 and skips the state refresh.
        if (DXGI_Present(out.SwapChain, GetWaitVSyncFlag() ? 1 : 0, 0) < 0) return -1;
        // A minimised window's Present does not wait for the blank: a game
        // running on in the background would otherwise spin at full speed.
        if (GetGraphicsRunInBackgroundFlag() && GetWaitVSyncFlag() && WindowMinimised(out.Window) && out.Output)
            DXGI_WaitForVBlank(out.Output);
    }
    // The stretch and any resize changed the device's bindings, so the cached states are applied
    // again before the next frame is drawn.
    Graphics_D3D11_RefreshDeviceState();
    return 0;
}

int Graphics_D3D11_RefreshDeviceState() {
    if (!D3D11DeviceObjects.Device) return -1;
    Graphics_D3D11_StateCache_Refresh();
    // Force makes the blend setter and the draw preparation bind their states even where the cache
    // already holds the same values.
    C.Force = 1;
    const int custom[7] = {C.CustomBlend[0], C.CustomBlend[1], C.CustomBlend[2], C.CustomBlend[3],
                           C.CustomBlend[4], C.CustomBlend[5], C.CustomBlend[6]};
    Graphics_D3D11_SetBlendStateParams(C.BlendMode, custom, C.AlphaTestTrans, C.AlphaBlendTrans);
    Graphics_D3D11_PrepareDraw(0);
    C.Force = 0;
    return 0;
}

}  // namespace VuDav
