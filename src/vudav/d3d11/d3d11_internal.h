// The Direct3D 11 back end's own records and steps: the device objects and
// their life cycle, the adapter list, the format tables and the output
// windows. Only d3d11/ and its tests include this.
#pragma once
#include <cstdint>

#include "host/d3d11/d3d11.h"
#include "vudav/d3d11/d3d11_backend.h"
#include "vudav/d3d11/d3d11_wrappers.h"
#include "vudav/graphics/backend.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// ---- device objects ----
struct D3D11_DEVICE_OBJECTS {
    host::HMODULE D3D11Module;
    host::HMODULE DxgiModule;
    host::IDXGIDevice1* DxgiDevice;
    host::IDXGIAdapter* Adapter;
    host::IDXGIAdapter1* Adapter1;
    host::IDXGIAdapter2* Adapter2;
    host::IDXGIAdapter3* Adapter3;
    host::IDXGIAdapter4* Adapter4;
    host::IDXGIFactory* Factory;
    host::IDXGIFactory* Factory1;  // the same object when made by CreateDXGIFactory1
    host::IDXGIFactory* Factory2;  // ... by CreateDXGIFactory2
    host::IDXGIFactory* Factory6;
    host::ID3D11Device* Device;
    host::ID3D11DeviceContext* Context;
    std::int32_t AdapterIndex;
    host::D3D_FEATURE_LEVEL FeatureLevel;
};
extern D3D11_DEVICE_OBJECTS D3D11DeviceObjects;

int Graphics_D3D11_TrySetupDevice();
int Graphics_D3D11_SetupDevice();
int Graphics_D3D11_CompleteSetup();
int Graphics_D3D11_ResetGraphicsSystem(int mode, int width, int height, int colorBitDepth, int refreshRate);
void Graphics_D3D11_ReleaseDeviceObjects();
int Graphics_D3D11_ReleaseDevice();
int Graphics_D3D11_Shutdown();
int Graphics_D3D11_Device_Create();
int D3D11_CreateDeviceObjects();
int D3D11_ReleaseDeviceAndFactory();
int DXGI_CreateFactory(int logFlag);
int DXGI_ReleaseFactory();
int DXGI_IsFactoryCreated();
int DXGI_IsFactory6Created();
int D3D11_LoadLibrary();
int D3D11_FreeLibrary();
int DXGI_LoadLibrary(int logFlag);
int DXGI_FreeLibrary(int logFlag);
int Graphics_D3D11_ReleaseSubBackBuffer();
// The report of live objects of every counted kind (geometry shaders aside).
void D3D11_DumpObjectCounts();

// 1 when the machine's first DXGI adapter is a software rasteriser, 0 when
// it is a GPU, -1 when there is none (no drawing service at all).
int DXGI_IsFirstAdapterSoftware();

// ---- DXGI and view calls, each one method ----
host::HRESULT GetAdapterOrRenderTargetViewDesc(void* adapterOrView, void* description);
void D3D11_Texture2D_GetDesc(host::ID3D11Texture2D* texture, host::D3D11_TEXTURE2D_DESC* description);
host::HRESULT GetOutputDescOrViewResource(void* outputOrView, void* descriptionOrResource);
host::HRESULT DXGI_EnumOutputs(host::IDXGIAdapter* adapter, host::UINT index, host::IDXGIOutput** output);
host::HRESULT DXGI_EnumAdapters(host::UINT index, host::IDXGIAdapter** adapter);
host::HRESULT DXGI_EnumAdapterByGpuPreference(host::UINT index, host::UINT preference, const host::IID& iid,
                                              void** adapter);
host::HRESULT DXGI_CreateSwapChain(host::DXGI_SWAP_CHAIN_DESC* description, host::IDXGISwapChain** swapChain);
host::HRESULT DXGI_CreateSwapChainForHwnd(host::IUnknown* device, host::HWND window,
                                          const host::DXGI_SWAP_CHAIN_DESC1* description,
                                          const host::DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullScreen,
                                          host::IDXGIOutput* restrictTo, host::IDXGISwapChain1** swapChain);
host::HRESULT DXGI_MakeWindowAssociation(host::HWND window, host::UINT flags);
host::HRESULT DXGI_SwapChain_GetBuffer(host::IDXGISwapChain* swapChain, host::UINT index, const host::IID& iid,
                                       void** surface);
host::HRESULT DXGI_GetContainingOutput(host::IDXGISwapChain* swapChain, host::IDXGIOutput** output);
host::HRESULT DXGI_ResizeBuffers(host::IDXGISwapChain* swapChain, host::UINT count, host::UINT width,
                                 host::UINT height, host::DXGI_FORMAT format, host::UINT flags);
host::HRESULT DXGI_SetFullscreenState(host::IDXGISwapChain* swapChain, host::BOOL fullScreen,
                                      host::IDXGIOutput* output);
host::HRESULT DXGI_Present(host::IDXGISwapChain* swapChain, host::UINT syncInterval, host::UINT flags);
host::HRESULT DXGI_WaitForVBlank(host::IDXGIOutput* output);

// ---- adapter list ----
inline constexpr int kDxgiAdapterMax = 16;
inline constexpr int kDxgiOutputMax = 32;
struct DXGI_ADAPTER_RECORD {
    host::DXGI_ADAPTER_DESC Desc;
    std::int32_t OutputCount;
    host::DXGI_OUTPUT_DESC Outputs[kDxgiOutputMax];
};
struct DXGI_ADAPTER_LIST {
    std::int32_t Listed;
    std::int32_t AdapterCount;
    DXGI_ADAPTER_RECORD Adapters[kDxgiAdapterMax];
};
extern DXGI_ADAPTER_LIST DxgiAdapterList;
int Graphics_D3D11_EnumAdapters();
// The index of the adapter that shows the window rectangle, starting from
// `current` (kept when no adapter shows any of it).
int D3D11_ChooseAdapterIndex(const host::RECT& window, int current);

// ---- capabilities and formats ----
inline constexpr int kD3D11TextureFormatCount = 51;
struct D3D11_TEXTURE_FORMAT_TABLE {
    host::DXGI_FORMAT Format[kD3D11TextureFormatCount];
};
struct D3D11_DEPTH_FORMAT_TABLE {
    host::DXGI_FORMAT Texture[3];
    host::DXGI_FORMAT ShaderView[3];
    host::DXGI_FORMAT DepthView[3];
};
extern D3D11_TEXTURE_FORMAT_TABLE D3D11TextureFormatTable;
extern D3D11_DEPTH_FORMAT_TABLE D3D11DepthFormatTable;
extern host::DXGI_FORMAT D3D11ScreenFormat;
// What the device offers, as the front end reads it.
struct D3D11_DEVICE_CAPS_RECORD {
    int RenderTargetCount;
    int MaxTextureWidth;
    int MaxTextureHeight;
    int TextureSizeLimit;
    int NonPowerOfTwo;
    int PowerOfTwoRequired;
    int SquareOnly;
    int VertexColorBgra;
    int SubtractBlend;
    int NoHalfPixelOffset;
};
extern D3D11_DEVICE_CAPS_RECORD D3D11DeviceCaps;
// Chooses and logs every format and capability (the last step of device
// creation; it cannot fail).
void Graphics_D3D11_SetupCapsAndFormats();
// The colour description of a DXGI format, null for any of the others.
const COLOR_FORMAT* Graphics_D3D11_GetDXGIFormatColorFormat(host::DXGI_FORMAT format);
// The DXGI name of a format the tables use ("DXGI_FORMAT_R8G8B8A8_UNORM").
const char* D3D11_FormatName(host::DXGI_FORMAT format);

// ---- output windows ----
inline constexpr int kD3D11OutputWindowMax = 256;
struct D3D11_OUTPUT_WINDOW {
    std::int32_t Used;
    host::HWND Window;
    std::int32_t MainTarget;
    std::int32_t Exclusive;
    host::IDXGISwapChain* SwapChain;
    host::DXGI_SWAP_CHAIN_DESC SwapChainDesc;
    host::IDXGIOutput* Output;
    host::ID3D11Texture2D* BackBuffer;
    host::D3D11_TEXTURE2D_DESC BackBufferDesc;
    host::ID3D11ShaderResourceView* BackBufferSRV;
    host::ID3D11RenderTargetView* BackBufferRTV;
};
extern D3D11_OUTPUT_WINDOW D3D11OutputWindows[kD3D11OutputWindowMax];
extern std::int32_t D3D11OutputWindowCount;
extern std::int32_t D3D11ExclusiveFullScreen;
int Graphics_D3D11_OutputWindow_Add(host::HWND window, int mainTarget);
int Graphics_D3D11_OutputWindow_Remove(int index);
int Graphics_D3D11_SwapChain_Create(int index);
int Graphics_D3D11_SwapChain_SetupBuffers(int index);
int Graphics_D3D11_SwapChain_ReleaseBuffers(int index);
int Graphics_D3D11_SwapChain_ResizeBuffers(int index, int width, int height);
int Graphics_D3D11_SwapChain_Recreate(int index);

// ---- the record ----
// The back end as it stands: its set-up keeps the device it made. The
// record start-up tries by default gives its device up again until the
// back end can draw (d3d11_backend.h).
const GRAPHICS_BACKEND* GetDirect3D11GraphicsBackendAsBuilt();

}  // namespace VuDav
