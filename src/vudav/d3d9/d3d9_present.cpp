/*
 * Puts the finished frame on the window. Graphics_D3D9_PresentScreen gathers window and scaling
 * settings into a placement, and D3D9_PlacePresent turns them into source and destination
 * rectangles. The sub back buffer, optionally refreshed from the user's screen image, is then
 * copied to the back buffer before the swap chain presents. The copy is a plain StretchRect in
 * window mode and in full-screen mode 2. Modes 0, 1 and 3 go through
 * DrawSubBackBufferToBackBuffer, which stretches onto the screen's scale rectangle, or draws a
 * textured quad when the sub back buffer has a texture, saving and restoring the state cache
 * around it.
 */
#include "vudav/d3d9/d3d9_present.h"

#include <cstdlib>

#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/d3d9/d3d9_backend.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_format.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_sysmem_pool.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/image/convert_blt.h"

namespace VuDav {

// In this file only its BorderRepaintCountdown is used.
D3D9_PRESENT_STATE D3D9PresentState{};

namespace {

// Truncates toward zero: 641 at rate 1.5 is 961.5 and gives 961.
int Scaled(int value, double rate) { return static_cast<int>(value * rate); }

host::DWORD WindowStyle(host::HWND window) {
    // Returns 0 without a window or without GetWindowLongW, which PresentScreen then reads as not
    // minimised.
    if (!window || !WinAPIData.GetWindowLongW) return 0;
    return static_cast<host::DWORD>(WinAPIData.GetWindowLongW(window, host::GWL_STYLE));
}

// The user's screen image converted into a pooled surface and sent to the
// sub back buffer. 0, or -1 when the wait for a surface ended the program.
int UploadUserScreenImage(const host::RECT& source) {
    const D3D9_SUB_BACK_BUFFER& sub = D3D9SubBackBuffer;
    // The wait returns a pool index, or a negative value that ends the upload with -1. The surface
    // goes back to the pool even when the lock or a format lookup fails.
    const int index = Graphics_D3D9_WaitSysMemSurface(sub.Width, sub.Height, sub.Format, 0);
    if (index < 0) return -1;
    host::IDirect3DSurface9* pooled = D3D9SysMemPools.Surfaces[index].Surface;
    const COLOR_FORMAT* from = GetStandardColorFormat(D3D9DeviceSettings.UserScreenImagePixelFormat);
    const COLOR_FORMAT* to = Graphics_D3D9_GetFormatColorFormat(sub.Format);
    host::D3DLOCKED_RECT locked{};
    const host::RECT whole{0, 0, sub.Width, sub.Height};
    if (pooled && from && to && D3D9_LockSurfaceRect(pooled, &locked, &whole, host::D3DLOCK_DISCARD) >= 0) {
        // The user's image holds the screen only; a larger (power-of-two)
        // sub back buffer keeps whatever the pooled surface held beyond it.
        const int width = source.right < sub.Width ? static_cast<int>(source.right) : sub.Width;
        const int height = source.bottom < sub.Height ? static_cast<int>(source.bottom) : sub.Height;
        const host::RECT rect{0, 0, width, height};
        // The source pitch is the screen width times the user format's bytes per pixel, since the
        // user's image holds screen-sized rows. UpdateSurface then copies the converted rectangle
        // from the pooled surface to the sub back buffer's top-left.
        ConvertColorFormatBlt(locked.pBits, locked.Pitch, to, D3D9DeviceSettings.UserScreenImage,
                              ScreenSettings.Width * from->BytesPerPixel, from, nullptr, 0, nullptr, 0, 0, &rect, 0, 0,
                              0, 0, 0, 0);
        D3D9_UnlockSurfaceRect(pooled);
        const host::POINT origin{0, 0};
        D3D9DeviceData.Device->UpdateSurface(pooled, &rect, sub.Surface, &origin);
    }
    Graphics_D3D9_ReturnSysMemSurface(index, 0);
    return 0;
}

}  // namespace

// The source is the whole screen, and the destination is the requested size times the window scale
// rates, unless a case below moves them. Example for a maximised, fitted window: with client
// 0,0,1920,1080, a 640x480 screen and request, and rates 2.0, the destination is left 320, top 60,
// right 1600 and bottom 1020.
void D3D9_PlacePresent(const D3D9_PRESENT_PLACEMENT& in, host::RECT* source, host::RECT* destination) {
    *source = host::RECT{0, 0, in.ScreenWidth, in.ScreenHeight};
    const bool fitted = !in.NoFit && !in.ExplicitSize;
    host::RECT d{0, 0, Scaled(in.RequestedWidth, in.RateX), Scaled(in.RequestedHeight, in.RateY)};
    if (in.Maximised && fitted) {
        const host::RECT& c = in.Client;
        d.left = (c.right - Scaled(in.ScreenWidth, in.RateX) - c.left) / 2;
        d.top = (c.bottom - Scaled(in.ScreenHeight, in.RateY) - c.top) / 2;
        d.right = d.left + Scaled(in.RequestedWidth, in.RateX);
        d.bottom = d.top + Scaled(in.RequestedHeight, in.RateY);
        // An edge within a pixel of the client's is the client's: no
        // one-pixel seam from the halving.
        if (std::abs(d.left - c.left) <= 1) d.left = c.left;
        if (std::abs(d.top - c.top) <= 1) d.top = c.top;
        if (std::abs(d.right - c.right) <= 1) d.right = c.right;
        if (std::abs(d.bottom - c.bottom) <= 1) d.bottom = c.bottom;
    }
    // With a toolbar, a fitted picture sits at the bottom of the client area and an unfitted one
    // starts just under the toolbar. Either way this replaces the top and bottom set above.
    if (in.ToolbarHeight > 0) {
        if (fitted) {
            d.top = in.WindowClientHeight - Scaled(in.RequestedHeight, in.RateY);
            d.bottom = in.WindowClientHeight;
        } else {
            d.top = in.ToolbarHeight;
            d.bottom = Scaled(in.RequestedHeight, in.RateY) + in.ToolbarHeight;
        }
    }
    // 320x240 emulation overrides everything above: the 320x240 corner of the screen goes to
    // 640x480 scaled by the rates, with no offset.
    if ((in.WindowMode || in.ScalingModeInUse == 0) && in.Emulation320x240) {
        *source = host::RECT{0, 0, 320, 240};
        d = host::RECT{0, 0, Scaled(640, in.RateX), Scaled(480, in.RateY)};
    }
    *destination = d;
}

int D3D9_RepaintPresentBorders(host::HWND window, const host::RECT& destination) {
    return RepaintScreenBorders(window, destination, &D3D9PresentState.BorderRepaintCountdown);
}

int Graphics_D3D9_PresentScreen() {
    EnsureWinApiTable();
    const SCREEN_SETTINGS& screen = ScreenSettings;
    const host::HWND window = GetGraphicsWindowHandle();
    const host::DWORD style = WindowStyle(window);
    const int windowMode = IsGraphicsWindowMode();

    D3D9_PRESENT_PLACEMENT in{};
    in.ScreenWidth = screen.Width;
    in.ScreenHeight = screen.Height;
    GetRequestedScreenSize(&in.RequestedWidth, &in.RequestedHeight);
    GetGraphicsWindowScaleRates(&in.RateX, &in.RateY);
    in.WindowMode = windowMode;
    in.ScalingModeInUse = GetFullScreenScalingModeInUse();
    in.Emulation320x240 = screen.Emulation320x240;
    in.Maximised = GetGraphicsWindowMaximisedClient(&in.Client);
    in.ToolbarHeight = GetGraphicsToolbarHeight();
    // The client height is fetched only when a toolbar exists, because the placement reads it only
    // then; otherwise it stays 0.
    if (in.ToolbarHeight > 0 && window && WinAPIData.GetClientRect) {
        host::RECT client{};
        WinAPIData.GetClientRect(window, &client);
        in.WindowClientHeight = client.bottom - client.top;
    }
    host::RECT source{}, destination{};
    D3D9_PlacePresent(in, &source, &destination);

    // Pending draws reach the sub back buffer, and the scene is closed before the buffer is
    // copied.
    Graphics_D3D9_FlushVertexBatch(0);
    FlushPendingModelDrawHook();
    Graphics_D3D9_EndScene();

    const D3D9_SUB_BACK_BUFFER& sub = D3D9SubBackBuffer;
    host::IDirect3DDevice9* device = D3D9DeviceData.Device;
    if (sub.Surface && device) {
        const host::RECT whole{0, 0, screen.Width, screen.Height};
        // A failed wait for a pooled surface aborts the present with -1. Without a user image this
        // step is skipped.
        if (D3D9DeviceSettings.UserScreenImage && UploadUserScreenImage(whole) < 0) return -1;
        // Window mode copies the screen rectangle onto the whole back buffer (null destination);
        // the placement rectangles then go to Present.
        if (windowMode) {
            const host::HRESULT hr =
                D3D9_StretchRect(sub.Surface, &whole, D3D9DeviceData.BackBuffer, nullptr, host::D3DTEXF_NONE);
            if (hr < 0) {
                AddLogFormatW(u"Direct3DDevice9 StretchRect 失敗 箇所１ 戻り値 0x%08x", static_cast<unsigned>(hr));
                return -1;
            }
        } else {
            switch (in.ScalingModeInUse) {
                case 2: {
                    const host::HRESULT hr =
                        D3D9_StretchRect(sub.Surface, &whole, D3D9DeviceData.BackBuffer, nullptr, host::D3DTEXF_NONE);
                    if (hr < 0) {
                        AddLogFormatW(u"Direct3DDevice9 StretchRect 失敗 箇所２ 戻り値 0x%08x",
                                     static_cast<unsigned>(hr));
                        return -1;
                    }
                    break;
                }
                case 0:
                case 1:
                case 3:
                    if (Graphics_D3D9_DrawSubBackBufferToBackBuffer(&whole) < 0) {
                        AddLogW(u"サブバックバッファの内容をバックバッファへ転送する処理が失敗しました\n");
                        return -1;
                    }
                    break;
                // Other scaling modes copy nothing here.
                default: break;
            }
        }
    }

    host::IDirect3DSwapChain9* swapChain = D3D9DeviceData.SwapChain;
    // Without a swap chain the frame is not shown, but the call still returns 0.
    if (!swapChain) return 0;
    const bool minimised = (style & host::WS_MINIMIZE) != 0;
    // A minimised window presents nothing. In window mode Present takes the placement rectangles,
    // while full screen presents the whole back buffer. Any non-zero result returns -1.
    if (!minimised) {
        if (windowMode) {
            if (swapChain->Present(&source, &destination, window, nullptr, 0) != 0) return -1;
            // Borders around the picture are repainted only for a maximised window without a
            // toolbar.
            if (in.ToolbarHeight <= 0 && in.Maximised && window) D3D9_RepaintPresentBorders(window, destination);
        } else if (swapChain->Present(nullptr, nullptr, window, nullptr, 0) != 0) {
            return -1;
        }
    }
    // A minimised window running in the background still waits for a vertical blank through
    // DirectDraw 7 when vsync is on.
    if (GetGraphicsRunInBackgroundFlag() && GetWaitVSyncFlag() && minimised) WaitVSyncWithDirectDraw7();
    return 0;
}

// Scales the source rectangle onto ScreenSettings.ScaleRect, which is refreshed first. Without a
// sub back buffer texture this is one StretchRect. It filters linearly only when nearest filtering
// is not chosen and the device supports linear StretchRect magnification.
int Graphics_D3D9_DrawSubBackBufferToBackBuffer(const host::RECT* source) {
    host::IDirect3DDevice9* device = D3D9DeviceData.Device;
    const D3D9_SUB_BACK_BUFFER& sub = D3D9SubBackBuffer;
    if (!device || !sub.Surface || !source) return -1;
    UpdateFullScreenScaleRect();
    const host::RECT target = ScreenSettings.ScaleRect;
    const int nearest = ScreenSettings.ScalingFilter == 1;
    if (!sub.Texture) {
        const host::D3DTEXTUREFILTERTYPE filter =
            nearest ? host::D3DTEXF_POINT
            : (D3D9DeviceData.Caps.StretchRectFilterCaps & host::D3DPTFILTERCAPS_MAGFLINEAR) ? host::D3DTEXF_LINEAR
                                                                                            : host::D3DTEXF_POINT;
        const host::HRESULT hr = D3D9_StretchRect(sub.Surface, source, D3D9DeviceData.BackBuffer, &target, filter);
        if (hr < 0) {
            AddLogFormatW(u"Direct3DDevice9 StretchRect 失敗 箇所３ 戻り値 0x%08x", static_cast<unsigned>(hr));
            return -1;
        }
        return 0;
    }

    // The textured path saves the eight render targets, the stage-0 filters, depth enable and
    // viewport from the state cache, and restores them after the quad. Shaders, vertex buffer and
    // indices are cleared and not restored.
    D3D9_STATE_CACHE& cache = D3D9StateCache;
    host::IDirect3DSurface9* keptTargets[8];
    for (int i = 0; i < 8; ++i) keptTargets[i] = cache.RenderTargets[i];
    const int keptMag = cache.MagFilter[0], keptMin = cache.MinFilter[0];
    const int keptDepth = cache.DepthEnable;
    const host::D3DVIEWPORT9 keptViewport = cache.Viewport;

    Graphics_D3D9_StateCache_SetRenderTarget(D3D9DeviceData.BackBuffer, 0);
    for (int i = 1; i < 8; ++i) Graphics_D3D9_StateCache_SetRenderTarget(nullptr, i);
    Graphics_D3D9_BeginScene();
    const host::DWORD filter = nearest ? host::D3DTEXF_POINT : host::D3DTEXF_LINEAR;
    // Sampler filters are set through D3D9_SetSamplerState rather than a state cache setter, then
    // restored from the values the cache held.
    D3D9_SetSamplerState(0, host::D3DSAMP_MAGFILTER, filter);
    D3D9_SetSamplerState(0, host::D3DSAMP_MINFILTER, filter);
    Graphics_D3D9_StateCache_SetDepthEnable(0);
    Graphics_D3D9_StateCache_SetVertexShader(nullptr, 0);
    Graphics_D3D9_StateCache_SetPixelShader(nullptr, 0);
    Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0);
    Graphics_D3D9_StateCache_SetIndices(nullptr);

    D3D9_BLEND_INFO blend{};
    blend.AlphaFunc = 2;  // D3DCMP_LESS
    blend.SrcBlend = blend.DestBlend = blend.BlendOp = -1;
    blend.SrcBlendAlpha = blend.DestBlendAlpha = blend.BlendOpAlpha = -1;
    // Stage 0 outputs the sub back buffer texture's colour with the current alpha; stage 1 is
    // disabled, ending the cascade.
    blend.StageCount = 2;
    D3D9_STAGE_INFO& s0 = blend.Stages[0];
    s0.Texture = sub.Texture;
    s0.ResultToTemp = -1;
    s0.AlphaOp = 2;  // SELECTARG1
    s0.AlphaArg1 = 1;  // D3DTA_CURRENT
    s0.AlphaArg2 = -1;
    s0.ColorOp = 2;
    s0.ColorArg1 = 2;  // D3DTA_TEXTURE
    s0.ColorArg2 = -1;
    D3D9_STAGE_INFO& s1 = blend.Stages[1];
    s1.ResultToTemp = -1;
    s1.AlphaOp = s1.ColorOp = 1;  // DISABLE
    s1.AlphaArg1 = s1.ColorArg1 = 2;
    s1.AlphaArg2 = s1.ColorArg2 = 0;
    Graphics_D3D9_StateCache_SetUserBlend(&blend, 0, 0, 0);

    Graphics_D3D9_StateCache_SetFVF(0x144u);  // XYZRHW, DIFFUSE, TEX1
    // The picture covers the display, whatever the draw area's scissor.
    const int keptScissorTest = cache.ScissorTest;
    // The previous scissor test setting is restored after the draw.
    Graphics_D3D9_StateCache_SetScissorTest(0);
    struct Vertex {
        float x, y, z, rhw;
        std::uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 28);
    // Positions take the half-pixel shift pre-transformed vertices need. Texture coordinates
    // divide by the sub back buffer's size, so a 640-wide source on a 1024-wide texture spans u
    // from 0 to 0.625.
    const float l = static_cast<float>(target.left) - 0.5f, r = static_cast<float>(target.right) - 0.5f;
    const float t = static_cast<float>(target.top) - 0.5f, b = static_cast<float>(target.bottom) - 0.5f;
    const float w = static_cast<float>(sub.Width), h = static_cast<float>(sub.Height);
    const float u0 = static_cast<float>(source->left) / w, u1 = static_cast<float>(source->right) / w;
    const float v0 = static_cast<float>(source->top) / h, v1 = static_cast<float>(source->bottom) / h;
    const Vertex quad[4] = {{l, t, 0.0f, 1.0f, 0xFFFFFFFFu, u0, v0},
                            {r, t, 0.0f, 1.0f, 0xFFFFFFFFu, u1, v0},
                            {l, b, 0.0f, 1.0f, 0xFFFFFFFFu, u0, v1},
                            {r, b, 0.0f, 1.0f, 0xFFFFFFFFu, u1, v1}};
    D3D9_DrawPrimitiveUP(host::D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));

    Graphics_D3D9_EndScene();
    for (int i = 0; i < 8; ++i) Graphics_D3D9_StateCache_SetRenderTarget(keptTargets[i], i);
    D3D9_SetSamplerState(0, host::D3DSAMP_MAGFILTER, static_cast<host::DWORD>(keptMag));
    D3D9_SetSamplerState(0, host::D3DSAMP_MINFILTER, static_cast<host::DWORD>(keptMin));
    Graphics_D3D9_StateCache_SetDepthEnable(keptDepth);
    Graphics_D3D9_StateCache_SetScissorTest(keptScissorTest);
    // The saved viewport is put back with the cache's Force flag raised only around the call.
    cache.Force = 1;
    Graphics_D3D9_StateCache_SetViewport(&keptViewport);
    cache.Force = 0;
    return 0;
}

int Graphics_D3D9_SetPresentTimer(int on) {
    EnsureWinApiTable();
    // Turning the timer off does nothing beyond ensuring the Windows API table; turning it on
    // starts the front screen timer.
    if (on) StartFrontScreenTimer();
    return 0;
}

}  // namespace VuDav
