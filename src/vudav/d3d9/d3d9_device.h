// The Direct3D 9 back end's device-wide objects and the device creation:
// the module, the Direct3D object (extended when offered and not refused),
// the device made from the screen settings in up to four attempts, the
// capabilities, the format of every texture format index and of the three
// depth-buffer depths, the back-buffer lock decision, the depth buffer and
// the full-brightness lookup volume. Every step writes its line to the
// library log. Main thread only, except
// Graphics_D3D9_CheckMultiSampleSupport_ASync.
#pragma once
#include <cstdint>

#include "host/d3d9/d3d9.h"
#include "host/window/user_types.h"

namespace VuDav {

inline constexpr int kD3D9TextureFormatCount = 51;

struct D3D9_DEVICE_DATA {
    host::HMODULE Library;
    host::IDirect3D9* Direct3D;
    // The same object as Direct3D when the extended one was made; holds no
    // reference of its own.
    host::IDirect3D9Ex* Direct3DEx;
    // 1: the extended interface is not used (asked for, or its device failed);
    // never cleared by device creation.
    int ExRefused;
    host::IDirect3DDevice9* Device;
    host::IDirect3DDevice9Ex* DeviceEx;  // the same object as Device, or null
    host::IDirect3DSwapChain9* SwapChain;
    host::IDirect3DSurface9* BackBuffer;
    host::D3DCAPS9 Caps;
    int HardwareVertexProcessing;
    host::DWORD AdapterVertexShaderVersion;
    int VertexShader20, PixelShader20, VertexShader30, PixelShader30;
    int StageTemporaryRegister;
    int BlendOperation;
    int TextureStageCount;
    int MaxTextureWidth, MaxTextureHeight;
    host::D3DFORMAT ScreenFormat;
    // D3D9_TEXTURE_FORMAT_TABLE: 0 where no format serves.
    host::D3DFORMAT TextureFormats[kD3D9TextureFormatCount];
    host::D3DFORMAT DepthFormats[3];  // 16, 24 and 32 bits
    host::IDirect3DSurface9* DepthBuffer;
    int DepthBufferWidth, DepthBufferHeight;
    int DepthBufferSizeSet, DepthBufferDepthSet, DepthBufferDepth;
    int BackBufferLock;
    host::IDirect3DVolumeTexture9* MaxBrightnessVolumeTexture;
};
extern D3D9_DEVICE_DATA D3D9DeviceData;

// What the front end asks of the device that its own records do not hold:
// the back end keeps them, the front end (and tests) set them before
// start-up; the texts are what the device reported.
struct D3D9_DEVICE_SETTINGS {
    int MultiSampleType;
    int MultiSampleQuality;
    int FpuPreserve;
    int AdapterSet;  // 1: Adapter is the chosen display (else adapter 0)
    int Adapter;
    // The image the screen is drawn into instead of the display (null:
    // none) and its pixel format (0 R5G6B5, 1 R5G5B5 in the upper 15 bits,
    // 2 X1R5G5B5, 3 X8B8G8R8, 4 X8R8G8B8).
    void* UserScreenImage;
    int UserScreenImagePixelFormat;
    int PowerOfTwoTextures;  // the front end's switch: the sub back buffer in power-of-two sizes
    int HardwareReady;       // 1 while the back end is usable
    int ProgrammableShaders;  // 1 while the built-in shaders are usable
    int VertexColorBgr;       // the capability switches the set-up fills
    int Switch2, Switch3;
    int RenderTargetCount;
    int SubtractBlend, SeparateAlphaBlend, PowerOfTwoRequired, SquareOnly, NonPowerOfTwoConditional;
    int MaxTextureSize;  // the smaller of the two maxima
    int MaxPrimitiveCount, MaxVertexIndex;
    char AdapterDriver[512];
    char AdapterDescription[512];
    char ApiName[64];
    host::RECT MonitorRect;  // exclusive full screen: the adapter's monitor
};
extern D3D9_DEVICE_SETTINGS D3D9DeviceSettings;

// ---- 17.101's operations (0 or -1 unless said) ----
int Graphics_D3D9_LoadLibrary();
int Graphics_D3D9_FreeLibrary();
int Graphics_D3D9_CreateDirect3DObject();
int Graphics_D3D9_ReleaseDirect3DObject();
// -2 when the extended device failed (the refusal is then set).
int Graphics_D3D9_CreateDeviceObject();
int Graphics_D3D9_ReleaseDeviceObject();
// -2 as above (the caller makes a plain object and sets up again).
int Graphics_D3D9_SetupDevice();
int Graphics_D3D9_CheckMultiSampleSupport(host::D3DFORMAT format, host::D3DMULTISAMPLE_TYPE* type,
                                          host::DWORD* quality, int stopAtFirstRefusal);
int Graphics_D3D9_CheckMultiSampleSupport_ASync(host::D3DFORMAT format, host::D3DMULTISAMPLE_TYPE* type,
                                                host::DWORD* quality, int stopAtFirstRefusal, int asyncThread);
int Graphics_D3D9_CheckDepthFormat(host::UINT adapter, host::D3DDEVTYPE type, host::D3DFORMAT adapterFormat,
                                   host::D3DFORMAT renderTargetFormat, host::D3DFORMAT depthFormat);
int Graphics_D3D9_CreateDepthBuffer();
int Graphics_D3D9_CreateMaxBrightnessVolumeTexture();
int D3D9_IsObjectCreated();
int D3D9_IsObjectExCreated();
int D3D9_IsDeviceCreated();
// The adapter of device creation and format checks: the chosen one, else 0.
host::UINT D3D9_AdapterInUse();
// "D3DFMT_" and the format's name ("D3DFMT_UNKNOWN" for codes without one).
const char16_t* D3D9_FormatName(host::D3DFORMAT format);

// The clock of the back-buffer lock measurement (null: the performance
// counter), for tests that need equal times.
void SetD3D9LockMeasureClockForTesting(std::int64_t (*clock)());

}  // namespace VuDav
