// The Direct3D object: adapters (one per display), their modes and
// identifiers, capabilities from a profile and the context's limits, format
// answers from the drawing service's probe, and device creation.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "host/com/com_object.h"
#include "host/d3d9/d3d9_internal.h"
#include "host/d3d9/device.h"
#include "host/gl/gl.h"
#include "host/testing.h"
#include "host/window/window.h"

namespace host::d3d9 {
namespace {

// Switches read by the facade and set only by the testing entry points at the end of this file;
// ResetD3d9HooksForTesting puts them back to their default values.
Hooks g_hooks;
// Count of live facade objects: ObjectMade raises it and ObjectGone lowers it. When it reaches
// zero and the facade made the context itself, the context is destroyed.
std::atomic<int> g_live{0};
// Set only by ContextMadeByFacade, after MakeDirect3D has created the context, so a context that
// existed before the facade is never destroyed here.
bool g_ownsContext = false;
// Guards g_trace against Trace appending while a testing function takes or clears the lines.
std::mutex g_traceMutex;
std::vector<std::string> g_trace;

// One display device: its device name and its current mode, which carries the desktop position,
// size, refresh rate and bit depth.
struct Adapter {
    char16_t name[32] = {};
    DEVMODEW current{};
};

// Enumerates afresh on every call, so adapter ordinals follow the displays present now. It stops
// at the first index EnumDisplayDevicesW rejects and skips a device whose current settings cannot
// be read, so an ordinal counts only displays with a readable mode.
std::vector<Adapter> Adapters() {
    std::vector<Adapter> out;
    for (DWORD i = 0;; ++i) {
        DISPLAY_DEVICEW dev{};
        dev.cb = sizeof dev;
        if (!EnumDisplayDevicesW(nullptr, i, &dev, 0)) break;
        Adapter a;
        // DeviceName holds 32 wide characters, the same byte size as name, so the whole array is
        // copied, terminator included.
        std::memcpy(a.name, dev.DeviceName, sizeof a.name);
        // EnumDisplaySettingsW needs dmSize filled in before it writes the mode.
        a.current.dmSize = sizeof a.current;
        if (!EnumDisplaySettingsW(a.name, ENUM_CURRENT_SETTINGS, &a.current)) continue;
        out.push_back(a);
    }
    return out;
}

// Only a depth of exactly 16 maps to 5-6-5. Every other depth, 24 and 8 included, reports
// X8R8G8B8.
D3DFORMAT FormatOfDepth(DWORD bits) { return bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8; }

// The display formats a mode list can be asked for, by their depth.
int DepthOfDisplayFormat(D3DFORMAT format) {
    // The alpha forms get the same depth as their X forms; the callers that treat them as display
    // formats turn them away on their own.
    switch (format) {
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8R8G8B8: return 32;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: return 16;
        default: return 0;
    }
}

// Returns an empty list for formats without a depth and for the alpha forms, which are never
// display formats. Otherwise it returns each mode of the matching bit depth, tagged with the
// requested format. For example, asking for X8R8G8B8 lists every 32-bit mode, while asking for
// X1R5G5B5 passes the depth check but every mode is then skipped.
std::vector<D3DDISPLAYMODE> Modes(const Adapter& a, D3DFORMAT format) {
    std::vector<D3DDISPLAYMODE> out;
    const int depth = DepthOfDisplayFormat(format);
    if (depth == 0 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5) return out;
    for (DWORD i = 0;; ++i) {
        DEVMODEW m{};
        m.dmSize = sizeof m;
        if (!EnumDisplaySettingsW(a.name, i, &m)) break;
        // A mode of a different bit depth belongs to another format's list.
        if (static_cast<int>(m.dmBitsPerPel) != depth) continue;
        // 16-bit desktops here are 5-6-5.
        if (format == D3DFMT_X1R5G5B5) continue;
        // Width, height and refresh rate come straight from the mode; the format is the one the
        // caller asked for.
        out.push_back({m.dmPelsWidth, m.dmPelsHeight, m.dmDisplayFrequency, format});
    }
    return out;
}

class Direct3D final : public com::Object<IDirect3D9Ex> {
public:
    // Counting each Direct3D object as live keeps a context the facade made alive for as long as
    // any object exists.
    explicit Direct3D(bool ex) : ex_(ex) { ObjectMade(); }
    virtual ~Direct3D() { ObjectGone(); }

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // IDirect3D9Ex is answered only by objects made through Direct3DCreate9Ex. All three
        // interfaces get the same pointer, since IDirect3D9Ex extends IDirect3D9.
        if (iid == IID_IUnknown || iid == IID_IDirect3D9 || (ex_ && iid == IID_IDirect3D9Ex)) {
            AddRef();
            *object = static_cast<IDirect3D9Ex*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    // Enumerates again on every call, so the count can change between calls when displays change.
    UINT GetAdapterCount() override { return static_cast<UINT>(Adapters().size()); }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
        const auto adapters = Adapters();
        if (!id || adapter >= adapters.size()) return D3DERR_INVALIDCALL;
        // Zeroing first leaves every field not set below, such as the vendor and device ids and
        // the GUID, at zero.
        std::memset(id, 0, sizeof *id);
        const gl::ContextInfo* info = gl::Info();
        std::snprintf(id->Driver, sizeof id->Driver, "%s", "vudav-gl");
        std::snprintf(id->Description, sizeof id->Description, "%s", info ? info->renderer.c_str() : "OpenGL");
        // Stops at 31 characters so the last byte keeps the zero from the memset. Each UTF-16 unit
        // is cast to char, which keeps its low byte.
        for (int i = 0; i < 31 && adapters[adapter].name[i]; ++i)
            id->DeviceName[i] = static_cast<char>(adapters[adapter].name[i]);
        // Context major version in the top 16 bits and minor in the next 16; a 4.6 context gives
        // 0x0004000600000000.
        if (info) id->DriverVersion = static_cast<LONGLONG>(info->major) << 48 | static_cast<LONGLONG>(info->minor) << 32;
        return D3D_OK;
    }

    // Gives zero both for an unknown adapter and for a format that has no modes.
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        const auto adapters = Adapters();
        if (adapter >= adapters.size()) return 0;
        return static_cast<UINT>(Modes(adapters[adapter], format).size());
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override {
        const auto adapters = Adapters();
        if (!out || adapter >= adapters.size()) return D3DERR_INVALIDCALL;
        const auto modes = Modes(adapters[adapter], format);
        if (mode >= modes.size()) return D3DERR_INVALIDCALL;
        *out = modes[mode];
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        const auto adapters = Adapters();
        if (!mode || adapter >= adapters.size()) return D3DERR_INVALIDCALL;
        const DEVMODEW& m = adapters[adapter].current;
        *mode = {m.dmPelsWidth, m.dmPelsHeight, m.dmDisplayFrequency, FormatOfDepth(m.dmBitsPerPel)};
        return D3D_OK;
    }

    // Checks run in order: adapter and device type, then that the display format is an X form with
    // a depth, then that the format maps and probes as sampleable, then the usage bits. For
    // example, D24S8 with D3DUSAGE_DEPTHSTENCIL on a texture passes if the probe says renderable,
    // but D24S8 with no usage fails at the depth rule.
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT format) override {
        Trace("IDirect3D9::CheckDeviceFormat " + std::to_string(usage) + " " + std::to_string(resourceType) + " " +
              std::to_string(format));
        if (adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        if (DepthOfDisplayFormat(adapterFormat) == 0 || adapterFormat == D3DFMT_A8R8G8B8 ||
            adapterFormat == D3DFMT_A1R5G5B5)
            return D3DERR_NOTAVAILABLE;
        gl::Format f{};
        if (!MapFormat(format, &f)) return D3DERR_NOTAVAILABLE;
        gl::FormatCaps caps;
        // Sampleable is required even for render-target and depth-stencil use.
        if (gl::ProbeFormat(f, &caps) != gl::Status::Ok || !caps.sampleable) return D3DERR_NOTAVAILABLE;
        const bool depth = gl::DescribeFormat(f).depth;
        // Any usage bit outside this set, automatic mipmap generation for example, makes the
        // format not available.
        if (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY |
                      D3DUSAGE_QUERY_VERTEXTEXTURE))
            return D3DERR_NOTAVAILABLE;
        // Depth formats are offered only for depth-stencil use, and depth-stencil use only with
        // depth formats.
        if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0 && !depth) return D3DERR_NOTAVAILABLE;
        if ((usage & D3DUSAGE_DEPTHSTENCIL) == 0 && depth) return D3DERR_NOTAVAILABLE;
        if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && !caps.renderable) return D3DERR_NOTAVAILABLE;
        if (depth && resourceType == D3DRTYPE_VOLUMETEXTURE) return D3DERR_NOTAVAILABLE;
        // Only the image resource types are answered; buffer types and anything else are not
        // available.
        switch (resourceType) {
            case D3DRTYPE_SURFACE:
            case D3DRTYPE_TEXTURE:
            case D3DRTYPE_CUBETEXTURE:
            case D3DRTYPE_VOLUMETEXTURE: return D3D_OK;
            default: return D3DERR_NOTAVAILABLE;
        }
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL,
                                       D3DMULTISAMPLE_TYPE multisample, DWORD* quality) override {
        // Sample counts above 16 are an invalid call before any format is probed.
        if (adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL || multisample > 16) return D3DERR_INVALIDCALL;
        gl::Format f{};
        gl::FormatCaps caps;
        if (!MapFormat(format, &f) || gl::ProbeFormat(f, &caps) != gl::Status::Ok || !caps.renderable)
            return D3DERR_NOTAVAILABLE;
        // Bit n of sampleCounts stands for n samples. NONE (0) and NONMASKABLE (1) always pass.
        // Asking for 4 samples tests bit 4, so a mask of 0x14 accepts 2 and 4. A supported type
        // reports one quality level.
        const bool ok = multisample <= 1 || (caps.sampleCounts >> multisample & 1u) != 0;
        if (quality) *quality = ok ? 1 : 0;
        return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT target,
                                   D3DFORMAT depthFormat) override {
        if (adapter >= GetAdapterCount() || type != D3DDEVTYPE_HAL || DepthOfDisplayFormat(adapterFormat) == 0)
            return D3DERR_INVALIDCALL;
        gl::Format t{}, d{};
        if (!MapFormat(target, &t) || !MapFormat(depthFormat, &d)) return D3DERR_NOTAVAILABLE;
        // GL pairs any colour target with any depth target of the same size.
        return !gl::DescribeFormat(t).depth && gl::DescribeFormat(d).depth ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        // A null caps pointer or an unknown adapter is an invalid call; a non-HAL type is not
        // available.
        if (!caps || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        FillCaps(adapter, caps);
        return D3D_OK;
    }

    HMONITOR GetAdapterMonitor(UINT adapter) override {
        const auto adapters = Adapters();
        if (adapter >= adapters.size()) return nullptr;
        // The monitor is found from the adapter's desktop position; if no monitor contains that
        // point, the primary one is returned.
        const POINT p{adapters[adapter].current.dmPosition.x, adapters[adapter].current.dmPosition.y};
        return MonitorFromPoint(p, MONITOR_DEFAULTTOPRIMARY);
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice9** device) override {
        Trace("IDirect3D9::CreateDevice " + std::to_string(adapter) + " " + std::to_string(flags));
        // The device is returned as IDirect3DDevice9Ex, which a plain IDirect3DDevice9 caller can
        // use because the Ex interface extends it.
        return Create(adapter, type, focus, flags, parameters, false, reinterpret_cast<void**>(device));
    }

    HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                           D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX*, IDirect3DDevice9Ex** device) override {
        Trace("IDirect3D9Ex::CreateDeviceEx " + std::to_string(adapter) + " " + std::to_string(flags));
        // Cleared before any check, so every failure leaves the caller's pointer null.
        if (device) *device = nullptr;
        if (!ex_) return D3DERR_INVALIDCALL;
        // This test switch fails only the Ex path; CreateDevice ignores it.
        if (GetHooks().createDeviceExFailing) return D3DERR_NOTAVAILABLE;
        return Create(adapter, type, focus, flags, parameters, true, reinterpret_cast<void**>(device));
    }

private:
    // Order of checks: output pointer, parameters and adapter, device type, at least one
    // vertex-processing flag, then the test switches for loss and counted failures. Only then are
    // the mode and caps gathered and the device made.
    HRESULT Create(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags, D3DPRESENT_PARAMETERS* parameters,
                   bool ex, void** out) {
        if (!out) return D3DERR_INVALIDCALL;
        *out = nullptr;
        if (!parameters || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        if (!(flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                       D3DCREATE_MIXED_VERTEXPROCESSING)))
            return D3DERR_INVALIDCALL;
        Hooks& h = GetHooks();
        if (h.lost) return D3DERR_DEVICELOST;
        // Each creation uses up one forced failure: with a count of 2, the next two creations
        // return not available and the third goes ahead.
        if (h.createDeviceFailures > 0) {
            --h.createDeviceFailures;
            return D3DERR_NOTAVAILABLE;
        }
        D3DDISPLAYMODE mode{};
        GetAdapterDisplayMode(adapter, &mode);
        D3DCAPS9 caps{};
        FillCaps(adapter, &caps);
        Device* d = nullptr;
        const HRESULT hr = Device::Create(this, ex, focus, *parameters, mode, caps, &d);
        if (Failed(hr)) return hr;
        *out = static_cast<IDirect3DDevice9Ex*>(d);
        return D3D_OK;
    }

    // Zeroed first, so every capability not set below reports as absent. The texture limits come
    // from the context, or are zero without one.
    void FillCaps(UINT adapter, D3DCAPS9* caps) {
        std::memset(caps, 0, sizeof *caps);
        const gl::ContextInfo* info = gl::Info();
        caps->DeviceType = D3DDEVTYPE_HAL;
        caps->AdapterOrdinal = adapter;
        caps->PrimitiveMiscCaps = D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_SEPARATEALPHABLEND;
        caps->TextureCaps = 0;  // no power-of-two or square needs
        caps->TextureFilterCaps = caps->StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                                                 D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
        caps->MaxTextureWidth = caps->MaxTextureHeight = info ? static_cast<DWORD>(info->maxTextureSize) : 0;
        caps->MaxVolumeExtent = info ? static_cast<DWORD>(info->max3DTextureSize) : 0;
        caps->MaxTextureBlendStages = 8;
        caps->MaxSimultaneousTextures = 8;
        caps->MaxPrimitiveCount = 0xFFFFF;
        caps->MaxVertexIndex = 0xFFFFFF;
        caps->MaxStreams = static_cast<DWORD>(gl::kMaxVertexStreams);
        // One render target at a time, although the device keeps eight target slots.
        caps->NumSimultaneousRTs = 1;
        // The test switch picks the shader model: 11 gives 1.1 with 96 vertex constants, 20 gives
        // 2.0, and any other value gives 3.0. Both 2.0 and 3.0 report 256 vertex constants.
        switch (GetHooks().shaderModel) {
            case 11:
                caps->VertexShaderVersion = VertexShaderVersion(1, 1);
                caps->PixelShaderVersion = PixelShaderVersion(1, 1);
                caps->MaxVertexShaderConst = 96;
                break;
            case 20:
                caps->VertexShaderVersion = VertexShaderVersion(2, 0);
                caps->PixelShaderVersion = PixelShaderVersion(2, 0);
                caps->MaxVertexShaderConst = 256;
                break;
            default:
                caps->VertexShaderVersion = VertexShaderVersion(3, 0);
                caps->PixelShaderVersion = PixelShaderVersion(3, 0);
                caps->MaxVertexShaderConst = 256;
                break;
        }
    }

    bool ex_;
};

// Creates the drawing context if none exists and marks it as the facade's, so the last object to
// go destroys it. Returns null if context creation fails, if the context's status is not Ok, or if
// allocation fails.
Direct3D* MakeDirect3D(bool ex) {
    if (!gl::HasContext()) {
        if (gl::CreateContext(nullptr) != gl::Status::Ok) return nullptr;
        ContextMadeByFacade();
    }
    // Also checked for a context that already existed, so a context in a failed state yields no
    // object.
    if (gl::ContextStatus() != gl::Status::Ok) return nullptr;
    return new (std::nothrow) Direct3D(ex);
}

}  // namespace

Hooks& GetHooks() { return g_hooks; }

void ObjectMade() { ++g_live; }
void ObjectGone() {
    // Only the decrement that reaches zero destroys the context, and clearing the flag first means
    // it is destroyed once.
    if (--g_live == 0 && g_ownsContext) {
        g_ownsContext = false;
        gl::DestroyContext();
    }
}
int LiveObjects() { return g_live.load(); }
void ContextMadeByFacade() { g_ownsContext = true; }

// Lines are dropped while tracing is off, but callers still build the string before calling.
void Trace(const std::string& line) {
    if (!g_hooks.trace) return;
    std::lock_guard lock(g_traceMutex);
    g_trace.push_back(line);
}

// The probe and the device both start from this mapping, so a format missing here is not available
// anywhere in the facade.
bool MapFormat(D3DFORMAT format, gl::Format* out) {
    switch (format) {
        case D3DFMT_A8R8G8B8: *out = gl::Format::BGRA8; return true;
        case D3DFMT_X8R8G8B8: *out = gl::Format::BGRX8; return true;
        case D3DFMT_A8B8G8R8: *out = gl::Format::RGBA8; return true;
        case D3DFMT_R5G6B5: *out = gl::Format::R5G6B5; return true;
        case D3DFMT_X1R5G5B5: *out = gl::Format::X1R5G5B5; return true;
        case D3DFMT_A1R5G5B5: *out = gl::Format::A1R5G5B5; return true;
        case D3DFMT_A4R4G4B4: *out = gl::Format::A4R4G4B4; return true;
        case D3DFMT_L8: *out = gl::Format::L8; return true;
        case D3DFMT_A8L8: *out = gl::Format::A8L8; return true;
        case D3DFMT_L16: *out = gl::Format::L16; return true;
        case D3DFMT_G16R16: *out = gl::Format::RG16; return true;
        case D3DFMT_A16B16G16R16: *out = gl::Format::RGBA16; return true;
        case D3DFMT_R16F: *out = gl::Format::R16F; return true;
        case D3DFMT_G16R16F: *out = gl::Format::RG16F; return true;
        case D3DFMT_A16B16G16R16F: *out = gl::Format::RGBA16F; return true;
        case D3DFMT_R32F: *out = gl::Format::R32F; return true;
        case D3DFMT_G32R32F: *out = gl::Format::RG32F; return true;
        case D3DFMT_A32B32G32R32F: *out = gl::Format::RGBA32F; return true;
        case D3DFMT_D16: *out = gl::Format::D16; return true;
        case D3DFMT_D24S8: *out = gl::Format::D24S8; return true;
        case D3DFMT_D24X8: *out = gl::Format::D24X8; return true;
        // Never locked, so a float store serves the 32-bit depth.
        case D3DFMT_D32: *out = gl::Format::D32F; return true;
        // Block formats, X8B8G8R8 (its unused byte would sample as alpha),
        // A8 and the 3-3-2 and 10-bit forms are not offered.
        default: return false;
    }
}

// DXT1 packs a 4 x 4 block into 8 bytes and DXT2 to DXT5 into 16. A 10-pixel-wide DXT1 image then
// has a pitch of (10 + 3) / 4 * 8 = 24 bytes, as computed by Image::Pitch.
int BlockBytesOf(D3DFORMAT format) {
    if (format == D3DFMT_DXT1) return 8;
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 || format == D3DFMT_DXT5) return 16;
    return 0;
}

// Unsupported and NoGl both become not available, and any status not listed becomes an invalid
// call.
HRESULT FromStatus(gl::Status status) {
    switch (status) {
        case gl::Status::Ok: return D3D_OK;
        case gl::Status::OutOfMemory: return D3DERR_OUTOFVIDEOMEMORY;
        case gl::Status::Lost: return D3DERR_DEVICELOST;
        case gl::Status::Unsupported:
        case gl::Status::NoGl: return D3DERR_NOTAVAILABLE;
        default: return D3DERR_INVALIDCALL;
    }
}

}  // namespace host::d3d9

namespace host {

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    d3d9::Trace("Direct3DCreate9 " + std::to_string(sdkVersion));
    // Returns null both for an SDK version mismatch and when MakeDirect3D fails.
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return d3d9::MakeDirect3D(false);
}

HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** direct3d) {
    d3d9::Trace("Direct3DCreate9Ex " + std::to_string(sdkVersion));
    if (!direct3d) return D3DERR_INVALIDCALL;
    *direct3d = nullptr;
    // Unlike Direct3DCreate9, a version mismatch is an invalid call, while a failure to make the
    // object is not available.
    if (sdkVersion != D3D_SDK_VERSION) return D3DERR_INVALIDCALL;
    d3d9::Direct3D* d = d3d9::MakeDirect3D(true);
    if (!d) return D3DERR_NOTAVAILABLE;
    *direct3d = d;
    return D3D_OK;
}

void SetD3d9CreateDeviceExFailingForTesting(bool failing) { d3d9::g_hooks.createDeviceExFailing = failing; }
void SetD3d9CreateDeviceFailuresForTesting(int count) { d3d9::g_hooks.createDeviceFailures = count; }
void SetD3d9ShaderModelForTesting(int model) { d3d9::g_hooks.shaderModel = model; }
void SetD3d9OutOfMemoryAtCreateForTesting(int nth) { d3d9::g_hooks.outOfMemoryAt = nth; }
void SetD3d9LockFailingForTesting(bool failing) { d3d9::g_hooks.lockFailing = failing; }
// Besides making later creations fail with device lost, turning loss on marks every device alive
// now as lost.
void SetD3d9DeviceLostForTesting(bool lost) {
    d3d9::g_hooks.lost = lost;
    if (lost) d3d9::Device::LoseAll();
}
void SetDirectDrawAbsentForTesting(bool absent) { d3d9::g_hooks.directDrawAbsent = absent; }
void SetDirectDrawInitializeFailingForTesting(bool failing) { d3d9::g_hooks.directDrawInitializeFailing = failing; }
void SetDirectDrawVerticalBlankForTesting(void (*blank)()) { d3d9::g_hooks.verticalBlank = blank; }
void SetDirectDrawMonitorFrequencyForTesting(unsigned hz) { d3d9::g_hooks.verticalBlankRate = hz; }
void SetD3d9TraceForTesting(bool on) { d3d9::g_hooks.trace = on; }
// Hands over the collected lines and leaves the buffer empty, under the same lock Trace uses.
std::vector<std::string> TakeD3d9TraceForTesting() {
    std::lock_guard lock(d3d9::g_traceMutex);
    return std::exchange(d3d9::g_trace, {});
}
int D3d9LiveObjectCountForTesting() { return d3d9::LiveObjects(); }
// Restores the default switches and clears the trace; the live-object count and any context are
// left as they are.
void ResetD3d9HooksForTesting() {
    d3d9::g_hooks = {};
    std::lock_guard lock(d3d9::g_traceMutex);
    d3d9::g_trace.clear();
}

}  // namespace host
