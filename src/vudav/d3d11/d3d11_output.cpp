// One swap chain per output window: the table of windows, their swap chains
// with the back buffer and its two views, resizing, re-creation.
#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/device_common/device_common.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// A fixed table of windows. Used marks live entries, and D3D11OutputWindowCount counts them.
D3D11_OUTPUT_WINDOW D3D11OutputWindows[kD3D11OutputWindowMax]{};
std::int32_t D3D11OutputWindowCount = 0;
// Set by each swap chain creation; it is 1 only for an exclusive full-screen main target.
std::int32_t D3D11ExclusiveFullScreen = 0;

namespace {

// The back buffer and its views go first, then the output and the swap chain. Fields are nulled,
// so the entry can be reused or released again.
void ReleaseEntryObjects(D3D11_OUTPUT_WINDOW& e, int index) {
    Graphics_D3D11_SwapChain_ReleaseBuffers(index);
    if (e.Output) {
        ReleaseComInterface(e.Output);
        e.Output = nullptr;
    }
    if (e.SwapChain) {
        ReleaseComInterface(e.SwapChain);
        e.SwapChain = nullptr;
    }
}

bool BadIndex(int index) { return index < 0 || index >= kD3D11OutputWindowMax; }

}  // namespace

int Graphics_D3D11_OutputWindow_Add(host::HWND window, int mainTarget) {
    // The first add loads the Windows API table and, when the call is available, sets process DPI
    // awareness with argument 1.
    if (!WinAPIData.Loaded) {
        LoadWinApiTable();
        if (WinAPIData.SetProcessDpiAwareness) WinAPIData.SetProcessDpiAwareness(1);
    }
    int seen = 0, freeIndex = -1;
    // The scan stops once every used entry has been seen, returning the index when the window was
    // already added; a free slot met before that is remembered. Example: count 2 with entries 0
    // and 2 used stops after index 2 with 1 remembered as free.
    for (int i = 0; i < kD3D11OutputWindowMax && seen < D3D11OutputWindowCount; ++i) {
        const D3D11_OUTPUT_WINDOW& e = D3D11OutputWindows[i];
        if (!e.Used) {
            freeIndex = i;
            continue;
        }
        if (e.Window == window) return i;
        ++seen;
    }
    if (D3D11OutputWindowCount >= kD3D11OutputWindowMax) return -1;
    // No free slot came before the last used entry, so the whole table is searched for one.
    if (freeIndex < 0) {
        for (int i = 0; i < kD3D11OutputWindowMax; ++i)
            if (!D3D11OutputWindows[i].Used) {
                freeIndex = i;
                break;
            }
    }
    if (freeIndex < 0) return -1;
    D3D11_OUTPUT_WINDOW& e = D3D11OutputWindows[freeIndex];
    e.Window = window;
    e.MainTarget = mainTarget;
    // The entry counts as used only when both the swap chain and its buffers succeed; otherwise
    // its objects are released and Used stays 0.
    if (Graphics_D3D11_SwapChain_Create(freeIndex) == 0 && Graphics_D3D11_SwapChain_SetupBuffers(freeIndex) == 0) {
        e.Used = 1;
        ++D3D11OutputWindowCount;
        return freeIndex;
    }
    ReleaseEntryObjects(e, freeIndex);
    return -1;
}

int Graphics_D3D11_OutputWindow_Remove(int index) {
    if (BadIndex(index) || !D3D11OutputWindows[index].Used) return -1;
    D3D11_OUTPUT_WINDOW& e = D3D11OutputWindows[index];
    ReleaseEntryObjects(e, index);
    e.Used = 0;
    --D3D11OutputWindowCount;
    return 0;
}

int Graphics_D3D11_SwapChain_Create(int index) {
    if (BadIndex(index)) return -1;
    D3D11_OUTPUT_WINDOW& e = D3D11OutputWindows[index];
    const bool withFactory2 = D3D11DeviceObjects.Factory2 != nullptr;
    host::DXGI_SWAP_CHAIN_DESC desc{};
    host::DXGI_SWAP_CHAIN_DESC1 desc1{};
    host::DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullDesc{};
    int width = 0, height = 0, windowed = 1;
    // Main target in full-screen mode with a scaling mode in use: exclusive full screen at the
    // chosen display mode, not windowed. Other main targets: windowed at the screen size, with the
    // client rectangle in screen coordinates only logged. Other windows: sized to their own client
    // area.
    if (e.MainTarget && IsGraphicsWindowMode() == 0 && ScreenSettings.ScalingModeInUse != 0) {
        e.Exclusive = 1;
        SetupFullScreenDisplayMode();
        width = ScreenSettings.FullScreenMode.Width;
        height = ScreenSettings.FullScreenMode.Height;
        windowed = 0;
        D3D11ExclusiveFullScreen = 1;
        AddLogFormatW(u"[フルスクリーンモード %dx%d]", width, height);
    } else if (e.MainTarget) {
        e.Exclusive = 0;
        width = ScreenSettings.Width;
        height = ScreenSettings.Height;
        D3D11ExclusiveFullScreen = 0;
        host::RECT client{};
        if (e.Window && WinAPIData.GetClientRect && WinAPIData.ClientToScreen) {
            WinAPIData.GetClientRect(e.Window, &client);
            host::POINT a{client.left, client.top}, b{client.right, client.bottom};
            WinAPIData.ClientToScreen(e.Window, &a);
            WinAPIData.ClientToScreen(e.Window, &b);
            client = host::RECT{a.x, a.y, b.x, b.y};
        }
        AddLogFormatW(u"[ウインドウモード %dx%d ( %d, %d )-( %d, %d )]", width, height, client.left, client.top,
                      client.right, client.bottom);
    } else {
        e.Exclusive = 0;
        host::RECT client{}, outer{};
        if (WinAPIData.GetClientRect) WinAPIData.GetClientRect(e.Window, &client);
        if (WinAPIData.GetWindowRect) WinAPIData.GetWindowRect(e.Window, &outer);
        width = client.right - client.left;
        height = client.bottom - client.top;
        D3D11ExclusiveFullScreen = 0;
        AddLogFormatW(u"[ウインドウモード %dx%d ( %d, %d )-( %d, %d ) Not Main Target]", width, height, outer.left,
                      outer.top, outer.right, outer.bottom);
    }
    // A refresh rate of 0 in the settings becomes 60.
    const host::UINT refresh = ScreenSettings.RefreshRate != 0 ? static_cast<host::UINT>(ScreenSettings.RefreshRate) : 60;
    constexpr host::UINT kUsage = 0x30;       // shader input and render-target output
    constexpr host::UINT kAllowModeSwitch = 2;
    host::HRESULT hr;
    host::IDXGISwapChain* chain = nullptr;
    // With Factory2, the HWND creation path takes the full-screen settings in a separate
    // description; otherwise one description carries the window, refresh rate and windowed flag.
    // Both paths use two R8G8B8A8 buffers.
    if (withFactory2) {
        desc1.Width = static_cast<host::UINT>(width);
        desc1.Height = static_cast<host::UINT>(height);
        desc1.Format = host::DXGI_FORMAT_R8G8B8A8_UNORM;
        desc1.SampleDesc = {1, 0};
        desc1.BufferUsage = kUsage;
        desc1.BufferCount = 2;
        desc1.Flags = kAllowModeSwitch;
        fullDesc.RefreshRate = {refresh, 1};
        fullDesc.Windowed = windowed;
        AddLogW(u"IDXGISwapChain2 を作成します.... ");
        hr = DXGI_CreateSwapChainForHwnd(D3D11DeviceObjects.Device, e.Window, &desc1, &fullDesc, nullptr, &chain);
    } else {
        desc.BufferDesc.Width = static_cast<host::UINT>(width);
        desc.BufferDesc.Height = static_cast<host::UINT>(height);
        desc.BufferDesc.RefreshRate = {refresh, 1};
        desc.BufferDesc.Format = host::DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc = {1, 0};
        desc.BufferUsage = kUsage;
        desc.BufferCount = 2;
        desc.OutputWindow = e.Window;
        desc.Windowed = windowed;
        desc.Flags = kAllowModeSwitch;
        AddLogW(u"IDXGISwapChain を作成します.... ");
        hr = DXGI_CreateSwapChain(&desc, &chain);
    }
    // Success is judged by a non-null chain; hr is only logged.
    if (!chain) {
        AddLogFormatW(u"失敗 エラーコード：0x%08x", static_cast<unsigned>(hr));
        ReleaseEntryObjects(e, index);
        return -1;
    }
    e.SwapChain = chain;
    DXGI_MakeWindowAssociation(e.Window, 3);  // no window changes, no Alt+Enter
    AddLogW(u"成功\n");
    AddLogFormatW(withFactory2 ? u"IDXGIFactory2->CreateSwapChainForHwnd の戻り値：0x%08x"
                               : u"IDXGIFactory->CreateSwapChain の戻り値：0x%08x",
                  static_cast<unsigned>(hr));
    // The chain's own description is kept in the entry.
    chain->GetDesc(&e.SwapChainDesc);
    AddLogW(u"IDXGIOutput を取得します.... ");
    // A chain without a containing output fails the whole creation, and everything on the entry is
    // released.
    hr = DXGI_GetContainingOutput(chain, &e.Output);
    if (hr < 0 || !e.Output) {
        AddLogFormatW(u"失敗 エラーコード：0x%08x", static_cast<unsigned>(hr));
        ReleaseEntryObjects(e, index);
        return -1;
    }
    AddLogW(u"成功\n");
    return 0;
}

int Graphics_D3D11_SwapChain_SetupBuffers(int index) {
    if (BadIndex(index)) return -1;
    D3D11_OUTPUT_WINDOW& e = D3D11OutputWindows[index];
    // Each failure nulls the field it was making and logs; objects made before it stay for
    // ReleaseBuffers.
    if (!e.SwapChain ||
        DXGI_SwapChain_GetBuffer(e.SwapChain, 0, host::IID_ID3D11Texture2D, reinterpret_cast<void**>(&e.BackBuffer)) !=
            host::S_OK) {
        e.BackBuffer = nullptr;
        AddLogW(u"スワップチェインのバッファの ID3D11Texture2D の取得に失敗しました\n");
        return -1;
    }
    // BackBufferDesc keeps the buffer's actual size and format.
    D3D11_Texture2D_GetDesc(e.BackBuffer, &e.BackBufferDesc);
    if (D3D11_CreateShaderResourceView(e.BackBuffer, nullptr, &e.BackBufferSRV) != host::S_OK) {
        e.BackBufferSRV = nullptr;
        AddLogW(u"スワップチェインのバッファの ID3D11ShaderResourceView の作成に失敗しました\n");
        return -1;
    }
    if (D3D11_CreateRenderTargetView(e.BackBuffer, nullptr, &e.BackBufferRTV) != host::S_OK) {
        e.BackBufferRTV = nullptr;
        AddLogW(u"スワップチェインのバッファの ID3D11RenderTargetView の作成に失敗しました\n");
        return -1;
    }
    return 0;
}

int Graphics_D3D11_SwapChain_ReleaseBuffers(int index) {
    if (BadIndex(index)) return -1;
    D3D11_OUTPUT_WINDOW& e = D3D11OutputWindows[index];
    // The views are released before the back buffer texture, and fields that are already null are
    // passed over.
    if (e.BackBufferSRV) {
        D3D11_ReleaseShaderResourceView(e.BackBufferSRV);
        e.BackBufferSRV = nullptr;
    }
    if (e.BackBufferRTV) {
        D3D11_ReleaseRenderTargetView(e.BackBufferRTV);
        e.BackBufferRTV = nullptr;
    }
    if (e.BackBuffer) {
        D3D11_ReleaseTexture2D(e.BackBuffer);
        e.BackBuffer = nullptr;
    }
    return 0;
}

namespace {

// Takes the back buffer out of the render-target slot it is bound in.
int UnbindBackBuffer(const D3D11_OUTPUT_WINDOW& e) {
    if (!e.BackBuffer) return -1;
    // Returns the slot where the back buffer was found, or a negative value when it is not bound
    // or absent, for RebindBackBuffer to restore.
    const int slot = Graphics_D3D11_StateCache_FindRenderTarget(e.BackBuffer);
    if (slot >= 0) Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, slot);
    return slot;
}

void RebindBackBuffer(const D3D11_OUTPUT_WINDOW& e, int slot) {
    if (slot >= 0) Graphics_D3D11_StateCache_SetRenderTarget(e.BackBuffer, e.BackBufferRTV, slot);
}

}  // namespace

int Graphics_D3D11_SwapChain_ResizeBuffers(int index, int width, int height) {
    if (width == 0 || height == 0 || BadIndex(index)) return -1;
    D3D11_OUTPUT_WINDOW& e = D3D11OutputWindows[index];
    // Nothing to resize on an entry without a swap chain (no device).
    if (!e.SwapChain) return -1;
    // The back buffer is unbound and released before DXGI_ResizeBuffers, which keeps two buffers
    // in the same format. New views are then made, and the old slot gets the new back buffer.
    const int slot = UnbindBackBuffer(e);
    Graphics_D3D11_SwapChain_ReleaseBuffers(index);
    if (DXGI_ResizeBuffers(e.SwapChain, 2, static_cast<host::UINT>(width), static_cast<host::UINT>(height),
                           host::DXGI_FORMAT_R8G8B8A8_UNORM, 0) != host::S_OK) {
        AddLogW(u"バックバッファのサイズ変更に失敗しました\n");
        return -1;
    }
    if (Graphics_D3D11_SwapChain_SetupBuffers(index) < 0) return -1;
    RebindBackBuffer(e, slot);
    return 0;
}

int Graphics_D3D11_SwapChain_Recreate(int index) {
    if (BadIndex(index)) return -1;
    D3D11_OUTPUT_WINDOW& e = D3D11OutputWindows[index];
    // Without a device there is nothing to make a swap chain on.
    if (!D3D11DeviceObjects.Device) return -1;
    const int slot = UnbindBackBuffer(e);
    // An exclusive chain leaves the full-screen state before it is released.
    if (e.Exclusive && e.SwapChain) DXGI_SetFullscreenState(e.SwapChain, 0, nullptr);
    ReleaseEntryObjects(e, index);
    // Creation chooses the mode again from the current screen settings, so a change between window
    // and full-screen takes effect here.
    if (Graphics_D3D11_SwapChain_Create(index) < 0) {
        ReleaseEntryObjects(e, index);
        return -1;
    }
    if (Graphics_D3D11_SwapChain_SetupBuffers(index) < 0) return -1;
    RebindBackBuffer(e, slot);
    return 0;
}

}  // namespace VuDav
