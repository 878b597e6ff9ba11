// The life cycle of the Direct3D 11 device: the two modules, the factory,
// the device on the adapter that shows the window, the start-up steps of the
// whole back end in their order, release, shut-down, reset, exclusive full
// screen and the report of objects left alive.
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_handles.h"
#include "vudav/d3d11/d3d11_input_layout.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_screen.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_vertex_batch.h"
#include "vudav/device_common/device_common.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// Owns the Direct3D 11 device's life cycle, with all of its objects kept in this one shared
// D3D11DeviceObjects record. dxgi.dll and d3d11.dll are loaded through the WinAPIData table, and
// the DXGI factory is created newest version first. The device is then made on an adapter picked
// from the window's desktop rectangle. Graphics_D3D11_SetupDevice runs the back end's start-up
// steps in a fixed order and releases everything on the first failure;
// Graphics_D3D11_ReleaseDevice tears it all down and logs how many objects are still counted. A
// reset releases, applies the new screen settings, sets up again and sends the cached state to the
// new device; thin wrappers pass single DXGI and view methods through.
D3D11_DEVICE_OBJECTS D3D11DeviceObjects{};

namespace {

using CreateDeviceFn = decltype(&host::D3D11CreateDevice);
using CreateFactoryFn = decltype(&host::CreateDXGIFactory);
using CreateFactory2Fn = decltype(&host::CreateDXGIFactory2);

void LogStep(const char16_t* text) { AddLogW(text); }
// Step texts end without a newline, so the result text finishes the same log line.
void LogResult(bool ok) { AddLogW(ok ? u"成功\n" : u"失敗\n"); }

// Nulls the pointer after releasing it, so a second release pass over the same field does nothing.
template <typename T>
void ReleaseAndClear(T*& object) {
    if (!object) return;
    ReleaseComInterface(object);
    object = nullptr;
}

// Yields null both for a missing module and for a missing table entry, so callers treat either
// like an export that does not exist.
template <typename F>
F Entry(host::HMODULE module, const char* name) {
    if (!module || !WinAPIData.GetProcAddress) return nullptr;
    return reinterpret_cast<F>(WinAPIData.GetProcAddress(module, name));
}

// The library window's client rectangle on the desktop.
host::RECT WindowScreenRect() {
    // Stays all zero when there is no window or no API entry; otherwise, for example, a 640x480
    // client area whose origin sits at desktop (100, 50) gives {100, 50, 740, 530}.
    host::RECT r{};
    const host::HWND window = GetGraphicsWindowHandle();
    if (!window || !WinAPIData.GetClientRect || !WinAPIData.ClientToScreen) return r;
    WinAPIData.GetClientRect(window, &r);
    host::POINT a{r.left, r.top}, b{r.right, r.bottom};
    WinAPIData.ClientToScreen(window, &a);
    WinAPIData.ClientToScreen(window, &b);
    return host::RECT{a.x, a.y, b.x, b.y};
}

// Full screen with a scaling mode: the screen is drawn into the sub back
// buffer and the swap chain owns the display.
bool ScaledFullScreen() { return IsGraphicsWindowMode() == 0 && ScreenSettings.ScalingModeInUse != 0; }

}  // namespace

// ---- modules ----

int D3D11_LoadLibrary() {
    // The table is loaded first because LoadLibraryW is taken from it; 0 means loaded, -1 means
    // not.
    LoadWinApiTable();
    LogStep(u"d3d11.dll の読み込み.... ");
    D3D11DeviceObjects.D3D11Module = WinAPIData.LoadLibraryW ? WinAPIData.LoadLibraryW(u"d3d11.dll") : nullptr;
    LogResult(D3D11DeviceObjects.D3D11Module != nullptr);
    return D3D11DeviceObjects.D3D11Module ? 0 : -1;
}

// Does nothing and answers 0 when the module was never loaded.
int D3D11_FreeLibrary() {
    if (!D3D11DeviceObjects.D3D11Module) return 0;
    AddLogW(u"d3d11.dll の解放 1\n");
    if (WinAPIData.FreeLibrary) WinAPIData.FreeLibrary(D3D11DeviceObjects.D3D11Module);
    D3D11DeviceObjects.D3D11Module = nullptr;
    return 0;
}

int DXGI_LoadLibrary(int logFlag) {
    LoadWinApiTable();
    if (logFlag) LogStep(u"dxgi.dll の読み込み.... ");
    D3D11DeviceObjects.DxgiModule = WinAPIData.LoadLibraryW ? WinAPIData.LoadLibraryW(u"dxgi.dll") : nullptr;
    // A missing dxgi.dll also unloads d3d11.dll, so a failed load leaves neither module held.
    if (!D3D11DeviceObjects.DxgiModule) {
        if (D3D11DeviceObjects.D3D11Module && WinAPIData.FreeLibrary)
            WinAPIData.FreeLibrary(D3D11DeviceObjects.D3D11Module);
        D3D11DeviceObjects.D3D11Module = nullptr;
        if (logFlag) LogResult(false);
        return -1;
    }
    if (logFlag) LogResult(true);
    return 0;
}

// logFlag only decides whether the release is logged.
int DXGI_FreeLibrary(int logFlag) {
    if (!D3D11DeviceObjects.DxgiModule) return 0;
    if (logFlag) AddLogW(u"dxgi.dll の解放 1\n");
    if (WinAPIData.FreeLibrary) WinAPIData.FreeLibrary(D3D11DeviceObjects.DxgiModule);
    D3D11DeviceObjects.DxgiModule = nullptr;
    return 0;
}

// ---- factory ----

int DXGI_ReleaseFactory() {
    D3D11_DEVICE_OBJECTS& d = D3D11DeviceObjects;
    ReleaseAndClear(d.Factory6);
    ReleaseAndClear(d.Factory);
    // Factory1 and Factory2 are set by the same assignment as Factory and hold no reference of
    // their own, so they are only cleared; Factory6 came from QueryInterface and is released
    // separately.
    d.Factory1 = nullptr;
    d.Factory2 = nullptr;
    return 0;
}

int DXGI_IsFactoryCreated() { return D3D11DeviceObjects.Factory ? 1 : 0; }
int DXGI_IsFactory6Created() { return D3D11DeviceObjects.Factory6 ? 1 : 0; }

int DXGI_CreateFactory(int logFlag) {
    D3D11_DEVICE_OBJECTS& d = D3D11DeviceObjects;
    // Creating again first drops the old factory, so its reference is not lost.
    if (d.Factory) DXGI_ReleaseFactory();
    auto step = [&](const char16_t* text) {
        if (logFlag) LogStep(text);
    };
    auto result = [&](bool ok) {
        if (logFlag) LogResult(ok);
    };
    // Newest first; a call counts when its result is not negative.
    step(u"API CreateDXGIFactory2 のアドレスを取得します.... ");
    // The first version that succeeds ends the search: Factory always holds the object, and
    // Factory2 or Factory1 records which version it is.
    if (const auto create2 = Entry<CreateFactory2Fn>(d.DxgiModule, "CreateDXGIFactory2")) {
        result(true);
        step(u"IDXGIFactory2 を作成します.... ");
        void* object = nullptr;
        const bool ok = create2(0, host::IID_IDXGIFactory2, &object) >= 0 && object;
        result(ok);
        if (ok) d.Factory = d.Factory2 = static_cast<host::IDXGIFactory*>(object);
    } else {
        result(false);
    }
    if (!d.Factory) {
        step(u"API CreateDXGIFactory1 のアドレスを取得します.... ");
        if (const auto create1 = Entry<CreateFactoryFn>(d.DxgiModule, "CreateDXGIFactory1")) {
            result(true);
            step(u"IDXGIFactory1 を作成します.... ");
            void* object = nullptr;
            const bool ok = create1(host::IID_IDXGIFactory1, &object) >= 0 && object;
            result(ok);
            if (ok) d.Factory = d.Factory1 = static_cast<host::IDXGIFactory*>(object);
        } else {
            result(false);
        }
    }
    // Only a failure of the oldest entry point fails the call; failures of the newer ones are only
    // logged.
    if (!d.Factory) {
        step(u"API CreateDXGIFactory のアドレスを取得します.... ");
        const auto create = Entry<CreateFactoryFn>(d.DxgiModule, "CreateDXGIFactory");
        if (!create) {
            result(false);
            return -1;
        }
        result(true);
        step(u"IDXGIFactory を作成します.... ");
        void* object = nullptr;
        if (create(host::IID_IDXGIFactory, &object) < 0 || !object) {
            result(false);
            return -1;
        }
        result(true);
        d.Factory = static_cast<host::IDXGIFactory*>(object);
    }
    // The text names an entry point, but the step asks the factory.
    step(u"API CreateDXGIFactory6 のアドレスを取得します.... ");
    void* six = nullptr;
    // Factory6 is optional; when it is null, D3D11_CreateDeviceObjects enumerates adapters through
    // the plain factory instead.
    const bool ok6 = d.Factory->QueryInterface(host::IID_IDXGIFactory6, &six) >= 0 && six;
    d.Factory6 = ok6 ? static_cast<host::IDXGIFactory*>(six) : nullptr;
    result(ok6);
    return 0;
}

// ---- device ----

int D3D11_ReleaseDeviceAndFactory() {
    D3D11_DEVICE_OBJECTS& d = D3D11DeviceObjects;
    // The context is cleared and flushed before release, so it keeps no bindings to other objects
    // and nothing stays queued when it goes.
    if (d.Context) {
        d.Context->ClearState();
        d.Context->Flush();
        ReleaseAndClear(d.Context);
    }
    // Device interfaces go first, then the adapters from the newest interface to the oldest, then
    // the factory.
    ReleaseAndClear(d.DxgiDevice);
    ReleaseAndClear(d.Device);
    ReleaseAndClear(d.Adapter4);
    ReleaseAndClear(d.Adapter3);
    ReleaseAndClear(d.Adapter2);
    ReleaseAndClear(d.Adapter1);
    ReleaseAndClear(d.Adapter);
    DXGI_ReleaseFactory();
    DXGI_ReleaseFactory();
    return 0;
}

int D3D11_CreateDeviceObjects() {
    D3D11_DEVICE_OBJECTS& d = D3D11DeviceObjects;
    // Needs d3d11.dll loaded, and needs a factory because the adapter enumeration calls through
    // it.
    if (!d.D3D11Module) return -1;
    // Releases every object made so far, so D3D11_IsDeviceCreated answers 0 afterwards; the
    // factory is kept.
    auto fail = [&] {
        LogResult(false);
        if (d.Context) ReleaseAndClear(d.Context);
        ReleaseAndClear(d.Device);
        ReleaseAndClear(d.Adapter);
        ReleaseAndClear(d.Adapter1);
        ReleaseAndClear(d.Adapter2);
        ReleaseAndClear(d.Adapter3);
        ReleaseAndClear(d.Adapter4);
        ReleaseAndClear(d.DxgiDevice);
        return -1;
    };
    // (Desktop composition is always on here; the switch has nothing to do.)
    LogStep(u"API D3D11CreateDevice のアドレスを取得します.... ");
    const auto createDevice = Entry<CreateDeviceFn>(d.D3D11Module, "D3D11CreateDevice");
    if (!createDevice) {
        LogResult(false);
        return -1;
    }
    LogResult(true);

    LogStep(u"IDXGIAdapter を取得します.... ");
    // The chosen index is stored back in AdapterIndex and used by whichever enumeration path
    // follows.
    d.AdapterIndex = D3D11_ChooseAdapterIndex(WindowScreenRect(), d.AdapterIndex);
    host::HRESULT hr;
    // With Factory6 the index counts adapters in high-performance order, otherwise in the
    // factory's own order, so the same index may name different adapters on the two paths.
    if (d.Factory6) {
        hr = DXGI_EnumAdapterByGpuPreference(static_cast<host::UINT>(d.AdapterIndex),
                                             host::DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, host::IID_IDXGIAdapter,
                                             reinterpret_cast<void**>(&d.Adapter));
    } else {
        hr = DXGI_EnumAdapters(static_cast<host::UINT>(d.AdapterIndex), &d.Adapter);
    }
    // Enumeration must return exactly S_OK, while the QueryInterface checks below accept any
    // non-negative result.
    if (hr != host::S_OK || !d.Adapter) return fail();
    LogResult(true);

    // The later adapter interfaces, each asked of the one before; none is
    // needed.
    struct Later {
        const char16_t* text;
        const host::IID* iid;
        host::IDXGIAdapter** slot;
    };
    const Later later[] = {
        {u"IDXGIAdapter1 を取得します.... ", &host::IID_IDXGIAdapter1, &d.Adapter1},
        {u"IDXGIAdapter2 を取得します.... ", &host::IID_IDXGIAdapter2, &d.Adapter2},
        {u"IDXGIAdapter3 を取得します.... ", &host::IID_IDXGIAdapter3, &d.Adapter3},
        {u"IDXGIAdapter4 を取得します.... ", &host::IID_IDXGIAdapter4, &d.Adapter4},
    };
    // The chain stops at the first interface that is missing: an adapter offering versions 1 and 2
    // but not 3 leaves Adapter3 null, and Adapter4 is never asked for.
    host::IDXGIAdapter* previous = d.Adapter;
    for (const Later& l : later) {
        if (!previous) break;
        LogStep(l.text);
        void* object = nullptr;
        const bool ok = previous->QueryInterface(*l.iid, &object) >= 0 && object;
        *l.slot = ok ? static_cast<host::IDXGIAdapter*>(object) : nullptr;
        LogResult(ok);
        previous = *l.slot;
    }

    AddLogW(u"Direct3D 11 FeatureLevel 11_0 以上を対象とします\n");
    LogStep(u"ID3D11Device オブジェクトを取得します.... ");
    // 11_1 is tried before 11_0; the level obtained is written to FeatureLevel, and the count 2
    // passed below must match this array.
    static const host::D3D_FEATURE_LEVEL kLevels[] = {host::D3D_FEATURE_LEVEL_11_1, host::D3D_FEATURE_LEVEL_11_0};
    constexpr host::UINT kSingleThreaded = 0x1;  // D3D11_CREATE_DEVICE_SINGLETHREADED
    // Because an adapter is passed explicitly, the driver type has to be D3D_DRIVER_TYPE_UNKNOWN.
    hr = createDevice(d.Adapter, host::D3D_DRIVER_TYPE_UNKNOWN, nullptr, kSingleThreaded, kLevels, 2,
                      host::D3D11_SDK_VERSION, &d.Device, &d.FeatureLevel, &d.Context);
    if (hr != host::S_OK || !d.Device || !d.Context) return fail();
    LogResult(true);

    LogStep(u"IDXGIDevice1 を取得します.... ");
    void* dxgiDevice = nullptr;
    // IDXGIDevice1 is optional: without it the device is still kept and the frame latency is left
    // unchanged.
    const bool okDevice1 = d.Device->QueryInterface(host::IID_IDXGIDevice1, &dxgiDevice) >= 0 && dxgiDevice;
    d.DxgiDevice = okDevice1 ? static_cast<host::IDXGIDevice1*>(dxgiDevice) : nullptr;
    LogResult(okDevice1);
    if (d.DxgiDevice) {
        // A latency of 1 lets at most one frame wait in the queue.
        d.DxgiDevice->SetMaximumFrameLatency(1);
        AddLogW(u"IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました\n");
    }
    return 0;
}

int D3D11_IsDeviceCreated() { return D3D11DeviceObjects.Device ? 1 : 0; }

// Order: release the old objects, factory, adapter list, device, output window 0 for the graphics
// window, then caps. A failure returns with partial objects, which the caller releases.
int Graphics_D3D11_Device_Create() {
    D3D11_ReleaseDeviceAndFactory();
    if (DXGI_CreateFactory(1) < 0) return -1;
    Graphics_D3D11_EnumAdapters();
    if (D3D11_CreateDeviceObjects() < 0) return -1;
    if (Graphics_D3D11_OutputWindow_Add(GetGraphicsWindowHandle(), 1) < 0) return -1;
    // Scaled full screen: positions on the display are counted from the
    // display's place on the desktop.
    host::RECT display{};
    // DisplayOrigin keeps its old value unless the display rectangle was read successfully (0).
    if (ScaledFullScreen() && GetDisplayInUseDesktopRect(&display) == 0) ScreenSettings.DisplayOrigin = display;
    Graphics_D3D11_SetupCapsAndFormats();
    return 0;
}

int Graphics_D3D11_SetupDevice() {
    // Each failing step releases everything made so far.
    auto fail = [] {
        Graphics_D3D11_ReleaseDevice();
        return -1;
    };
    if (D3D11_LoadLibrary() < 0) return fail();
    if (DXGI_LoadLibrary(1) < 0) return fail();
    if (Graphics_D3D11_Device_Create() < 0) return fail();
    if (Graphics_D3D11_StandardDrawVertexBuffer_Create() < 0) return fail();
    if (Graphics_D3D11_BuiltinShaders_Create() < 0) return fail();
    if (Graphics_D3D11_CommonConstantBuffers_Create() < 0) return fail();
    if (Graphics_D3D11_BaseInputLayouts_Create() < 0) return fail();
    // Its result is ignored: the set-up goes on without this texture.
    Graphics_D3D11_MaxBrightnessTexture_Create();  // may fail alone
    if (Graphics_D3D11_StretchRect_Initialize() < 0) return fail();
    if (Graphics_D3D11_DepthBuffer_Create() < 0) return fail();
    // The sub back buffer is made only for scaled full screen, but when it is needed, failing to
    // make it fails the set-up.
    if (ScaledFullScreen() && Graphics_D3D11_SubBackBuffer_Create() < 0) return fail();
    // (The front end marks the device in use on this 0.)
    return 0;
}

// Any negative result becomes -1.
int Graphics_D3D11_TrySetupDevice() { return Graphics_D3D11_SetupDevice() < 0 ? -1 : 0; }

int Graphics_D3D11_CompleteSetup() {
    // The state cache is refreshed before the draw targets are cleared.
    Graphics_D3D11_StateCache_Refresh();
    Graphics_D3D11_ClearDrawTargets();
    return 0;
}

// Objects that use the device go first, then the device and factory, then the modules. The count
// report comes after them so it shows only what is still counted, and the cache's bindings are
// forgotten last so it does not treat released objects as bound.
int Graphics_D3D11_ReleaseDevice() {
    TerminateAllModelVertexBuffersHook();
    Graphics_D3D11_StretchRect_Terminate();
    Graphics_D3D11_ImageUploadBuffer_Release();
    Graphics_D3D11_StateCache_ReleaseSamplerStates();
    Graphics_D3D11_StateCache_ReleaseRasterizerStates();
    Graphics_D3D11_StateCache_ReleaseDepthStencilStates();
    Graphics_D3D11_StateCache_ReleaseBlendStates();
    Graphics_D3D11_CommonVertexBuffer_Release();
    Graphics_D3D11_CommonIndexBuffer_Release();
    D3D11_VertexBatch_Release();
    Graphics_D3D11_StandardDrawVertexBuffer_Release();
    Graphics_D3D11_BaseInputLayouts_Release();
    Graphics_D3D11_ModelInputLayouts_Release();
    Graphics_D3D11_BuiltinShaders_Release();
    Graphics_D3D11_CommonConstantBuffers_Release();
    // Exclusive full screen is left while output window 0 and its swap chain still exist, since
    // DXGI expects a swap chain to leave full screen before it is released.
    if (D3D11ExclusiveFullScreen) {
        D3D11ExclusiveFullScreen = 0;
        if (D3D11OutputWindows[0].SwapChain) DXGI_SetFullscreenState(D3D11OutputWindows[0].SwapChain, 0, nullptr);
    }
    Graphics_D3D11_DepthBuffer_Release();
    Graphics_D3D11_ReleaseSubBackBuffer();
    Graphics_D3D11_MaxBrightnessTexture_Release();
    // Every output-window slot is removed, used or not.
    for (int i = 0; i < kD3D11OutputWindowMax; ++i) Graphics_D3D11_OutputWindow_Remove(i);
    D3D11_ReleaseDeviceAndFactory();
    D3D11_FreeLibrary();
    DXGI_FreeLibrary(1);
    D3D11_DumpObjectCounts();
    Graphics_D3D11_StateCache_ForgetBindings();
    return 0;
}

// The shader packs survive Graphics_D3D11_ReleaseDevice and so are kept across resets; only
// shut-down drops them.
int Graphics_D3D11_Shutdown() {
    Graphics_D3D11_ReleaseDevice();
    Graphics_D3D11_BaseShaderPacks_Release();
    Graphics_D3D11_ExtraShaderPacks_Release();
    return 0;
}

// The screen mask surface and the graph resources hold device objects, so they go before the
// device.
void Graphics_D3D11_ReleaseDeviceObjects() {
    ReleaseScreenMaskSurface();
    Graphics_D3D11_ReleaseAllGraphResources();
    Graphics_D3D11_ReleaseDevice();
}

int Graphics_D3D11_ResetGraphicsSystem(int mode, int width, int height, int colorBitDepth, int refreshRate) {
    Graphics_D3D11_ReleaseDeviceObjects();
    // Only mode 1 takes the new size, colour depth and refresh rate; any other mode keeps the
    // current settings.
    if (mode == 1) {
        SetMainScreenSize(width, height);
        ScreenSettings.ColorBitDepth = colorBitDepth;
        ScreenSettings.RefreshRate = refreshRate;
    } else {
        // Any other screen change starts the input layer again.
        RestartInputSystemHook();
    }
    // The request becomes the mode in use before set-up, so ScaledFullScreen inside the set-up
    // sees the new value.
    ScreenSettings.ScalingModeInUse = ScreenSettings.ScalingModeRequest;
    // A start-up that fails leaves no device: every later call answers -1.
    Graphics_D3D11_SetupDevice();
    Graphics_D3D11_RecreateAllGraphResources();
    RecreateScreenMask();
    // A window-mode screen outside a mode change only resizes window 0's buffers; every other case
    // recreates its swap chain.
    if (IsGraphicsWindowMode() == 1 && !ScreenSettings.ModeChangeInProgress) {
        Graphics_D3D11_SwapChain_ResizeBuffers(0, width, height);
    } else {
        Graphics_D3D11_SwapChain_Recreate(0);
    }
    // The clip area is reset to the whole new screen.
    SetDrawClipArea(0, 0, width, height);
    // Without a device the reset still answers 0, and no state is restored.
    if (!D3D11DeviceObjects.Device) return 0;
    // The handles' objects are new: the draw target is bound again, the
    // cached settings, matrices and lights are sent to the new device, and
    // the restore callback refills the graphs' pictures.
    const int target = GraphicsDrawState.RenderTarget[0];
    // A positive handle with an existing graph entry binds that graph; otherwise target 0 is
    // bound.
    GRAPH_ENTRY* targetGraph = target > 0 ? GetGraphEntry(target, 0) : nullptr;
    Graphics_D3D11_ChangeDrawTarget(targetGraph ? target : 0, GraphicsDrawState.RenderTargetSurface[0],
                                    GraphicsDrawState.RenderTargetMipLevel[0], targetGraph, nullptr);
    Graphics_D3D11_RestoreAllStates();
    // The old device's lights went with it (the cache forgot them): the
    // front end's light list goes to the new device at its next refresh.
    LightSystemState.ForceAllLights = 1;
    RestoreAllGraphs();
    SetupAllModelVertexBuffersHook(0);
    return 0;
}

// Window 0 only. The request is normalised to 0 or 1, so 5 counts as 1. Nothing happens without a
// swap chain or when the state already matches. The DXGI result is not checked before the flag is
// updated.
int Graphics_D3D11_SetFullscreenState(int fullScreen) {
    host::IDXGISwapChain* chain = D3D11OutputWindows[0].SwapChain;
    const int requested = fullScreen ? 1 : 0;
    if (!chain || requested == D3D11ExclusiveFullScreen) return 0;
    if (requested) {
        DXGI_SetFullscreenState(chain, 1, D3D11OutputWindows[0].Output);
    } else {
        DXGI_SetFullscreenState(chain, 0, nullptr);
    }
    D3D11ExclusiveFullScreen = requested;
    return 0;
}

// ---- the object report ----

void D3D11_DumpObjectCounts() {
    // The lines follow the order of the object-kind indices up to the geometry shader; the
    // assertion below checks only that their number equals that index.
    static constexpr const char16_t* kLines[] = {
        u"ID3D11Buffer : %d",           u"ID3D11Texture1D : %d",           u"ID3D11Texture2D : %d",
        u"ID3D11Texture3D : %d",        u"ID3D11ShaderResourceView : %d",  u"ID3D11RenderTargetView : %d",
        u"ID3D11DepthStencilView : %d", u"ID3D11InputLayout : %d",         u"ID3D11VertexShader : %d",
        u"ID3D11PixelShader : %d",      u"ID3D11BlendState : %d",          u"ID3D11DepthStencilState : %d",
        u"ID3D11RasterizerState : %d",  u"ID3D11SamplerState : %d",
    };
    static_assert(sizeof kLines / sizeof kLines[0] == D3D11_OBJECT_GEOMETRY_SHADER);
    AddLogW(u"Direct3D11 のオブジェクト数を出力\n");
    int total = 0;
    for (int i = 0; i < D3D11_OBJECT_GEOMETRY_SHADER; ++i) {
        const int count = D3D11ObjectCounts.Count[i];
        // Zero and negative counts are neither shown nor added: Buffer 3, Texture2D -1 and
        // ShaderResourceView 2 give two lines and a total of 5.
        if (count <= 0) continue;
        AddLogFormatPlainW(kLines[i], count);
        total += count;
    }
    AddLogFormatW(u"Direct3D11 のオブジェクト合計数 : %d", total);
}

// ---- one-method calls of DXGI and the views ----

host::HRESULT GetAdapterOrRenderTargetViewDesc(void* adapterOrView, void* description) {
    // Both methods sit in the same place of their interfaces; here each
    // object says which it is.
    void* view = nullptr;
    // The argument must be a COM object. Whatever does not answer as a render target view is taken
    // to be an adapter, and a view always gives S_OK because its GetDesc returns nothing.
    auto* unknown = static_cast<host::IUnknown*>(adapterOrView);
    if (unknown->QueryInterface(host::IID_ID3D11RenderTargetView, &view) >= 0 && view) {
        auto* v = static_cast<host::ID3D11RenderTargetView*>(view);
        v->GetDesc(static_cast<host::D3D11_RENDER_TARGET_VIEW_DESC*>(description));
        v->Release();
        return host::S_OK;
    }
    return static_cast<host::IDXGIAdapter*>(adapterOrView)->GetDesc(static_cast<host::DXGI_ADAPTER_DESC*>(description));
}

void D3D11_Texture2D_GetDesc(host::ID3D11Texture2D* texture, host::D3D11_TEXTURE2D_DESC* description) {
    texture->GetDesc(description);
}

host::HRESULT GetOutputDescOrViewResource(void* outputOrView, void* descriptionOrResource) {
    void* output = nullptr;
    auto* unknown = static_cast<host::IUnknown*>(outputOrView);
    // Whatever is not an output is taken to be a view; GetResource adds a reference to the
    // resource it writes out, and the caller has to release that reference.
    if (unknown->QueryInterface(host::IID_IDXGIOutput, &output) >= 0 && output) {
        auto* o = static_cast<host::IDXGIOutput*>(output);
        const host::HRESULT hr = o->GetDesc(static_cast<host::DXGI_OUTPUT_DESC*>(descriptionOrResource));
        o->Release();
        return hr;
    }
    static_cast<host::ID3D11View*>(outputOrView)
        ->GetResource(static_cast<host::ID3D11Resource**>(descriptionOrResource));
    return host::S_OK;
}

host::HRESULT DXGI_EnumOutputs(host::IDXGIAdapter* adapter, host::UINT index, host::IDXGIOutput** output) {
    return adapter->EnumOutputs(index, output);
}

host::HRESULT DXGI_EnumAdapters(host::UINT index, host::IDXGIAdapter** adapter) {
    // Needs a factory, made by DXGI_CreateFactory.
    return D3D11DeviceObjects.Factory->EnumAdapters(index, adapter);
}

host::HRESULT DXGI_EnumAdapterByGpuPreference(host::UINT index, host::UINT preference, const host::IID& iid,
                                              void** adapter) {
    // Needs Factory6, which is null when the factory does not offer it.
    return D3D11DeviceObjects.Factory6->EnumAdapterByGpuPreference(index, preference, iid, adapter);
}

host::HRESULT DXGI_CreateSwapChain(host::DXGI_SWAP_CHAIN_DESC* description, host::IDXGISwapChain** swapChain) {
    // The swap chain is made for the device in D3D11DeviceObjects.
    return D3D11DeviceObjects.Factory->CreateSwapChain(D3D11DeviceObjects.Device, description, swapChain);
}

host::HRESULT DXGI_CreateSwapChainForHwnd(host::IUnknown* device, host::HWND window,
                                          const host::DXGI_SWAP_CHAIN_DESC1* description,
                                          const host::DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullScreen,
                                          host::IDXGIOutput* restrictTo, host::IDXGISwapChain1** swapChain) {
    // Needs Factory2, which is set only when CreateDXGIFactory2 succeeded.
    return D3D11DeviceObjects.Factory2->CreateSwapChainForHwnd(device, window, description, fullScreen, restrictTo,
                                                               swapChain);
}

host::HRESULT DXGI_MakeWindowAssociation(host::HWND window, host::UINT flags) {
    // The flags go to the factory unchanged.
    return D3D11DeviceObjects.Factory->MakeWindowAssociation(window, flags);
}

host::HRESULT DXGI_SwapChain_GetBuffer(host::IDXGISwapChain* swapChain, host::UINT index, const host::IID& iid,
                                       void** surface) {
    const host::HRESULT hr = swapChain->GetBuffer(index, iid, surface);
    // The buffer handed out is released later like any texture.
    if (hr == host::S_OK) ++D3D11ObjectCounts.Count[D3D11_OBJECT_TEXTURE2D];
    return hr;
}

host::HRESULT DXGI_GetContainingOutput(host::IDXGISwapChain* swapChain, host::IDXGIOutput** output) {
    return swapChain->GetContainingOutput(output);
}

host::HRESULT DXGI_ResizeBuffers(host::IDXGISwapChain* swapChain, host::UINT count, host::UINT width,
                                 host::UINT height, host::DXGI_FORMAT format, host::UINT flags) {
    // Arguments are passed through unchanged, including a zero width or height.
    return swapChain->ResizeBuffers(count, width, height, format, flags);
}

host::HRESULT DXGI_SetFullscreenState(host::IDXGISwapChain* swapChain, host::BOOL fullScreen,
                                      host::IDXGIOutput* output) {
    return swapChain->SetFullscreenState(fullScreen, output);
}

host::HRESULT DXGI_Present(host::IDXGISwapChain* swapChain, host::UINT syncInterval, host::UINT flags) {
    return swapChain->Present(syncInterval, flags);
}

host::HRESULT DXGI_WaitForVBlank(host::IDXGIOutput* output) { return output->WaitForVBlank(); }

// ---- the player's probe ----

int DXGI_IsFirstAdapterSoftware() {
    // Works apart from D3D11DeviceObjects: it loads its own dxgi.dll and factory and frees both.
    // The answer is 1 for a software first adapter, 0 for a hardware one, and -1 when any step
    // fails.
    LoadWinApiTable();
    if (!WinAPIData.LoadLibraryW || !WinAPIData.FreeLibrary) return -1;
    const host::HMODULE dxgi = WinAPIData.LoadLibraryW(u"dxgi.dll");
    if (!dxgi) return -1;
    int result = -1;
    if (const auto create1 = Entry<CreateFactoryFn>(dxgi, "CreateDXGIFactory1")) {
        void* object = nullptr;
        if (create1(host::IID_IDXGIFactory1, &object) >= 0 && object) {
            auto* factory = static_cast<host::IDXGIFactory*>(object);
            host::IDXGIAdapter* adapter = nullptr;
            if (factory->EnumAdapters(0, &adapter) == host::S_OK && adapter) {
                host::DXGI_ADAPTER_DESC1 desc{};
                if (adapter->GetDesc1(&desc) >= 0)
                    result = (desc.Flags & host::DXGI_ADAPTER_FLAG_SOFTWARE) ? 1 : 0;
                adapter->Release();
            }
            factory->Release();
        }
    }
    WinAPIData.FreeLibrary(dxgi);
    return result;
}

}  // namespace VuDav
