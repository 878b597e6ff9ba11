// The module, the Direct3D object, adapters, caps, format answers and
// device creation with its failures and loss; the DirectDraw vertical blank.
#include "d3d9_fixture.h"
#include "host/com/com.h"
#include "host/module.h"

namespace d3d9_test {
namespace {

// Both creation entries must resolve at first; WithholdExport then makes only the Ex entry come
// back null while Direct3DCreate9 still resolves, and ResetWithheld undoes the withholding before
// the module is freed.
TEST(D3d9Module, ExportsBothCreationEntriesAndAWithheldExEntryIsNotFound) {
    HMODULE m = LoadLibraryA("d3d9.dll");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(GetProcAddress(m, "Direct3DCreate9"), nullptr);
    EXPECT_NE(GetProcAddress(m, "Direct3DCreate9Ex"), nullptr);
    WithholdExport("d3d9.dll", "Direct3DCreate9Ex");
    EXPECT_EQ(GetProcAddress(m, "Direct3DCreate9Ex"), nullptr);
    EXPECT_NE(GetProcAddress(m, "Direct3DCreate9"), nullptr);
    ResetWithheld();
    FreeLibrary(m);
}

TEST_F(D3d9Test, ReferenceCountsAndInterfacesOfTheDirect3DObject) {
    // The fixture's Direct3D object starts with one reference, so AddRef returns 2 and the
    // matching Release brings the count back to 1.
    EXPECT_EQ(d3d->AddRef(), 2u);
    EXPECT_EQ(d3d->Release(), 1u);
    void* ex = nullptr;
    // The plain object does not answer for IDirect3D9Ex: the result is E_NOINTERFACE and the out
    // pointer is left null.
    EXPECT_EQ(d3d->QueryInterface(IID_IDirect3D9Ex, &ex), E_NOINTERFACE);
    EXPECT_EQ(ex, nullptr);
    // A version argument other than D3D_SDK_VERSION gives no object at all.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    IDirect3D9Ex* d3dex = nullptr;
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3dex), D3D_OK);
    void* same = nullptr;
    // Asking the Ex object for its own interface returns the same pointer and adds a reference, so
    // the first Release returns 1 rather than 0.
    ASSERT_EQ(d3dex->QueryInterface(IID_IDirect3D9Ex, &same), S_OK);
    EXPECT_EQ(same, static_cast<void*>(static_cast<IDirect3D9Ex*>(d3dex)));
    EXPECT_EQ(d3dex->Release(), 1u);
    // Two objects are live at this point, the fixture's plain Direct3D object and this Ex object,
    // before the Ex object's last reference goes.
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), 2);
    EXPECT_EQ(d3dex->Release(), 0u);
}

TEST_F(D3d9Test, AdapterModesAndIdentifierComeFromTheDisplaysAndTheRenderer) {
    DisplayDescription display;
    // One display whose bounds and usable area are both 800 x 600; its mode list holds two 32-bit
    // modes and one 16-bit mode.
    display.bounds = display.usable = {0, 0, 800, 600};
    display.modes = {{640, 480, 32, 60}, {800, 600, 32, 60}, {640, 480, 16, 60}};
    SetDisplaysForTesting({display});
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    // The current mode takes its width from the display bounds, and its format is X8R8G8B8 while
    // bitsPerPixel is left at its default.
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    // Modes are counted by format: the two 32-bit entries match X8R8G8B8, the single 16-bit entry
    // matches only R5G6B5, X1R5G5B5 matches none, and the absent adapter 1 gives 0 rather than an
    // error.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 2u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 1u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X1R5G5B5), 0u);
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 0u);
    // Index 0 among the R5G6B5 modes is the 640 x 480 16-bit entry; index 1 is past that one mode
    // and is refused.
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, 0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 640u);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_R5G6B5, 1, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    // The adapter description is the GL renderer string, and the device name belongs to the first
    // display.
    EXPECT_EQ(std::string(id.Description), gl::Info()->renderer);
    EXPECT_EQ(std::string(id.DeviceName), "\\\\.\\DISPLAY1");
    EXPECT_NE(d3d->GetAdapterMonitor(0), nullptr);
    // An adapter index beyond the one display has no monitor handle.
    EXPECT_EQ(d3d->GetAdapterMonitor(3), nullptr);

    // A 16-bit desktop reports a 5-6-5 display format.
    display.bitsPerPixel = 16;
    SetDisplaysForTesting({display});
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    // Clears the display list set by this test.
    SetDisplaysForTesting({});
}

TEST_F(D3d9Test, CapsFollowTheShaderProfileAndTheContext) {
    // Each shader model number maps to matching vertex and pixel shader versions: 30 gives 3.0, 20
    // gives 2.0 and 11 gives 1.1.
    struct Case {
        int model;
        DWORD vs, ps;
    } cases[] = {{30, VertexShaderVersion(3, 0), PixelShaderVersion(3, 0)},
                 {20, VertexShaderVersion(2, 0), PixelShaderVersion(2, 0)},
                 {11, VertexShaderVersion(1, 1), PixelShaderVersion(1, 1)}};
    for (const Case& c : cases) {
        SetD3d9ShaderModelForTesting(c.model);
        D3DCAPS9 caps{};
        ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
        EXPECT_EQ(caps.VertexShaderVersion, c.vs) << c.model;
        EXPECT_EQ(caps.PixelShaderVersion, c.ps) << c.model;
        // The rest of the caps do not depend on the model: the texture size limit comes from the
        // GL, there is a single simultaneous render target, and there are no power-of-two or
        // square-only limits.
        EXPECT_EQ(caps.MaxTextureWidth, static_cast<DWORD>(gl::Info()->maxTextureSize));
        EXPECT_EQ(caps.NumSimultaneousRTs, 1u);
        EXPECT_EQ(caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY), 0u);
        EXPECT_NE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP, 0u);
        EXPECT_NE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP, 0u);
        EXPECT_NE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND, 0u);
    }
    D3DCAPS9 caps{};
    // Only the HAL device type is served; REF is not available. A null caps pointer is an invalid
    // call.
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(D3d9Test, FormatAnswers) {
    // Every row is checked against an X8R8G8B8 adapter format. Block formats and X8B8G8R8 are
    // refused as textures; depth formats pass only with the depth-stencil usage; a vertex-buffer
    // resource type is refused.
    struct Case {
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    } cases[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_TEXTURE, D3DFMT_X8B8G8R8, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_TEXTURE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
        {0, D3DRTYPE_VERTEXBUFFER, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected)
            << c.format << " usage " << c.usage;
    // An adapter index with no display behind it is an invalid call, not an unavailable format.
    EXPECT_EQ(d3d->CheckDeviceFormat(5, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_INVALIDCALL);
    // The drawing service's probe decides: a refused format is not offered.
    SetGlFormatRefusedForTesting(static_cast<int>(gl::Format::A4R4G4B4), true);
    gl::DestroyContext();  // the probe is made once per context
    // The fixture's object is released and replaced, so a new context is made and its probe sees
    // the refusal; d3d is reassigned so the fixture tears down the new object.
    d3d->Release();
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4),
              D3DERR_NOTAVAILABLE);
    // The order of the last two arguments matters: D24S8 as the depth format with an X8R8G8B8
    // target matches, but the two swapped do not.
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8), D3D_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_D24S8, D3DFMT_X8R8G8B8),
              D3DERR_NOTAVAILABLE);
    // The quality is seeded with 7 so the check proves the call overwrites it; without
    // multisampling one quality level is reported.
    DWORD quality = 7;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE, &quality),
              D3D_OK);
    EXPECT_EQ(quality, 1u);
}

TEST_F(D3d9Test, AWindowedDeviceTakesTheClientSizeAndTheDisplayFormat) {
    // The client size of 64 x 48 and the display format X8R8G8B8 are written back into p, and the
    // created back buffer has that same width.
    D3DPRESENT_PARAMETERS p = Windowed(window, TRUE);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    EXPECT_EQ(p.BackBufferWidth, 64u);
    EXPECT_EQ(p.BackBufferHeight, 48u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC d{};
    ASSERT_EQ(back->GetDesc(&d), D3D_OK);
    EXPECT_EQ(d.Width, 64u);
    EXPECT_EQ(d.Usage, D3DUSAGE_RENDERTARGET);
    // The back buffer is counted with the device.
    EXPECT_EQ(device->AddRef(), 3u);
    device->Release();
    back->Release();
    IDirect3DSurface9* depth = nullptr;
    // With the TRUE passed to Windowed here, the device has a depth-stencil surface in D24S8.
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    ASSERT_EQ(depth->GetDesc(&d), D3D_OK);
    EXPECT_EQ(d.Format, D3DFMT_D24S8);
    depth->Release();
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device->GetSwapChain(0, &chain), D3D_OK);
    chain->Release();
    // A device has one swap chain, so index 1 is refused.
    EXPECT_EQ(device->GetSwapChain(1, &chain), D3DERR_INVALIDCALL);
}

TEST_F(D3d9Test, CreationRefusesBadParametersAndFailsByTheHooks) {
    D3DPRESENT_PARAMETERS p = Windowed(window);
    // Each of these is refused before a device is made: no vertex-processing flag, null present
    // parameters, an adapter index with no display, and no window either as focus or as device
    // window.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &p, &device), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr, &device),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CreateDevice(4, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3DERR_INVALIDCALL);
    D3DPRESENT_PARAMETERS noWindow = Windowed(nullptr);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &noWindow, &device),
              D3DERR_INVALIDCALL);
    D3DPRESENT_PARAMETERS dxt = Windowed(window);
    dxt.BackBufferFormat = D3DFMT_DXT1;
    // A block format as the back buffer is unavailable rather than invalid, and device stays null
    // after every failed creation.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &dxt, &device),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);

    // The hook makes the next two creations fail whatever the vertex-processing flag is; the
    // third, with the same parameters, succeeds.
    SetD3d9CreateDeviceFailuresForTesting(2);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device), D3D_OK);

    IDirect3D9Ex* ex = nullptr;
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &ex), D3D_OK);
    // CreateDeviceEx fails only while its hook is set; clearing the hook lets the same call
    // succeed.
    SetD3d9CreateDeviceExFailingForTesting(true);
    IDirect3DDevice9Ex* exDevice = nullptr;
    EXPECT_EQ(ex->CreateDeviceEx(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, nullptr, &exDevice),
              D3DERR_NOTAVAILABLE);
    SetD3d9CreateDeviceExFailingForTesting(false);
    ASSERT_EQ(ex->CreateDeviceEx(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, nullptr, &exDevice),
              D3D_OK);
    // Ex devices have no managed pool.
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(exDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
    // SetMaximumFrameLatency is accepted on the Ex device with a value of 1.
    EXPECT_EQ(exDevice->SetMaximumFrameLatency(1), D3D_OK);
    exDevice->Release();
    ex->Release();
}

TEST_F(D3d9Test, ALostDeviceIsReportedAndANewDeviceReplacesItWithNothingLeft) {
    // A render-target texture level is bound as target 0, so the loss is tested with a resource of
    // the device still in use.
    MakeDevice(TRUE);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
    // While the loss flag is set, the cooperative-level check, Present and a second device
    // creation all report DEVICELOST.
    SetD3d9DeviceLostForTesting(true);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS p = Windowed(window);
    IDirect3DDevice9* second = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &second),
              D3DERR_DEVICELOST);
    SetD3d9DeviceLostForTesting(false);
    // Once the flag is cleared, the old device reports DEVICENOTRESET but Present still reports
    // DEVICELOST; only a new device works again.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The caller rebuilds: everything of the old device goes, even while its
    // texture level is still bound as the target.
    level->Release();
    t->Release();
    device->Release();
    device = nullptr;
    // After the level, texture and device are released, only the fixture's Direct3D object is
    // still live.
    EXPECT_EQ(D3d9LiveObjectCountForTesting(), 1);
    MakeDevice();
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(D3d9Test, ABoundRenderTargetSurfaceDoesNotKeepTheDeviceAlive) {
    MakeDevice();
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
              D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    // The surface count drops to zero although the surface stays bound; GetRenderTarget still
    // returns the same pointer afterwards.
    EXPECT_EQ(target->Release(), 0u);  // the device's hold is its own
    IDirect3DSurface9* again = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &again), D3D_OK);
    EXPECT_EQ(again, target);
    again->Release();
    // Slot 1 is refused, which fits the single simultaneous render target in the caps, and target
    // 0 cannot be set to null.
    EXPECT_EQ(device->SetRenderTarget(1, target), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    // The bound surface adds no reference to the device, so releasing the caller's reference takes
    // the device count to zero.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
}

TEST_F(D3d9Test, TheCallTraceNamesCallsWithTheirArguments) {
    SetD3d9TraceForTesting(true);
    MakeDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    // Tracing is on before MakeDevice, so creation is the first entry and Clear is the last.
    const auto trace = TakeD3d9TraceForTesting();
    ASSERT_GE(trace.size(), 2u);
    // rfind with position 0 tests only for a prefix, so the entry may carry further arguments
    // after adapter 0 and 64.
    EXPECT_EQ(trace.front().rfind("IDirect3D9::CreateDevice 0 64", 0), 0u);
    // Arguments are printed in decimal: count 0, flags 1 (D3DCLEAR_TARGET), then the colour
    // through std::to_string.
    EXPECT_EQ(trace.back(), "IDirect3DDevice9::Clear 0 1 " + std::to_string(0xFF102030u));
}

// ---- DirectDraw ----

std::int64_t g_now = 0;
// Test clock for SetVirtualClock; g_now is never changed in this file, so the time reads 0
// throughout.
std::int64_t Now() { return g_now; }

TEST_F(D3d9Test, TheDirectDrawObjectComesFromCoCreateInstanceAndWaitsForTheBlank) {
    IDirectDraw7* dd = nullptr;
    ASSERT_EQ(CoCreateInstance(&CLSID_DirectDraw7, nullptr, CLSCTX_ALL, &IID_IDirectDraw7, reinterpret_cast<void**>(&dd)),
              S_OK);
    // Waiting for the blank before Initialize is refused with NOTINITIALIZED, and a second
    // Initialize with ALREADYINITIALIZED.
    EXPECT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DDERR_NOTINITIALIZED);
    ASSERT_EQ(dd->Initialize(nullptr), S_OK);
    EXPECT_EQ(dd->Initialize(nullptr), DDERR_ALREADYINITIALIZED);
    EXPECT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL | DDSCL_FPUPRESERVE), S_OK);
    // The value 0x11 is refused as a cooperative level, while DDSCL_NORMAL together with
    // DDSCL_FPUPRESERVE is accepted.
    EXPECT_EQ(dd->SetCooperativeLevel(window, 0x11), DDERR_INVALIDPARAMS);
    SetVirtualClock(&Now);
    EXPECT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), S_OK);  // at once under a test clock
    // The value 4 is refused as a wait flag, while DDWAITVB_BLOCKBEGIN was accepted on the line
    // before.
    EXPECT_EQ(dd->WaitForVerticalBlank(4, nullptr), DDERR_INVALIDPARAMS);
    // Restores the clock that is used when no test clock is set.
    SetVirtualClock(nullptr);
    EXPECT_EQ(dd->Release(), 0u);

    // With the Initialize hook set, creation through CoCreateInstance still succeeds and only
    // Initialize fails.
    SetDirectDrawInitializeFailingForTesting(true);
    ASSERT_EQ(CoCreateInstance(&CLSID_DirectDraw7, nullptr, CLSCTX_ALL, &IID_IDirectDraw7, reinterpret_cast<void**>(&dd)),
              S_OK);
    EXPECT_TRUE(Failed(dd->Initialize(nullptr)));
    dd->Release();
    SetDirectDrawAbsentForTesting(true);
    // With DirectDraw marked absent, the class is not registered and the out pointer is left null.
    EXPECT_EQ(CoCreateInstance(&CLSID_DirectDraw7, nullptr, CLSCTX_ALL, &IID_IDirectDraw7, reinterpret_cast<void**>(&dd)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(dd, nullptr);
}

}  // namespace
}  // namespace d3d9_test

namespace d3d9_test {
namespace {

// A multisampled back buffer: never lockable, its swap discards, its count
// one the GL gives; drawn into as it is and read (a part at any place) and
// shown through its resolved copy.
TEST_F(D3d9Test, AMultisampledBackBufferIsResolvedWhereItIsReadOrShown) {
    D3DPRESENT_PARAMETERS p = Windowed(window);
    // Four samples is the base case that every refused row changes in one field only.
    p.MultiSampleType = 4;
    // The row flag value 1 is the lockable request its name gives; with four samples only quality
    // 0 is offered, so quality 1 is beyond it.
    const struct {
        const char* name;
        DWORD flags, swap, quality, samples;
    } refused[] = {
        {"lockable", 1, D3DSWAPEFFECT_DISCARD, 0, 4},
        {"copied swap", 0, D3DSWAPEFFECT_COPY, 0, 4},
        {"a quality level beyond the one offered", 0, D3DSWAPEFFECT_DISCARD, 1, 4},
        {"more than sixteen samples", 0, D3DSWAPEFFECT_DISCARD, 0, 17},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        D3DPRESENT_PARAMETERS bad = p;
        bad.Flags = r.flags;
        bad.SwapEffect = r.swap;
        bad.MultiSampleQuality = r.quality;
        bad.MultiSampleType = r.samples;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &bad, &device),
                  D3DERR_INVALIDCALL);
        EXPECT_EQ(device, nullptr);
    }
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC d{};
    ASSERT_EQ(back->GetDesc(&d), D3D_OK);
    EXPECT_EQ(d.MultiSampleType, 4u);
    D3DLOCKED_RECT locked{};
    // The multisampled back buffer cannot be locked, even for reading.
    EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    // Red over the left half, blue over the right.
    const RECT left{0, 0, 32, 48}, right{32, 0, 64, 48};
    // Splits the 64 x 48 back buffer at x = 32.
    ASSERT_EQ(device->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Clear(1, &right, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    // A part taken from an offset into a plain target of its own size.
    IDirect3DSurface9* part = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(16, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &part, nullptr), D3D_OK);
    // The 16 x 8 source rectangle straddles x = 32, so destination columns 0 to 7 come from source
    // columns 24 to 31 (red) and columns 8 to 15 from 32 to 39 (blue). The sizes match, so nothing
    // is scaled.
    const RECT from{24, 20, 40, 28};
    ASSERT_EQ(device->StretchRect(back, &from, part, nullptr, D3DTEXF_NONE), D3D_OK);
    const std::vector<std::uint32_t> pixels = Read(part);
    ASSERT_EQ(pixels.size(), 16u * 8u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(pixels[y * 16 + x] & 0xFFFFFFu, x < 8 ? 0xFF0000u : 0x0000FFu) << x;
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const RECT half{0, 0, 32, 48};
    // Present accepts both the whole back buffer and a source rectangle over its left half.
    EXPECT_EQ(device->Present(&half, nullptr, nullptr, nullptr), D3D_OK);
    part->Release();
    back->Release();
}

}  // namespace
}  // namespace d3d9_test
