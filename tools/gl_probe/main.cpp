// gl_probe: makes the drawing service's context as the player would and
// prints the renderer, the version, the optional extensions it uses and the
// probe of every format; with --d3d11, what the Direct3D 11 facade reports
// through its modules: the adapter, its outputs, the device's feature level
// and the format answers; with --d3d9, what the Direct3D 9 facade answers:
// adapters, modes, caps and format checks. Exit code 1 when no context can
// be made.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/d3d11/d3d11.h"
#include "host/d3d9/d3d9.h"
#include "host/gl/gl.h"
#include "host/module.h"
#include "host/utf.h"

namespace gl = host::gl;

namespace {

// Loads the module by name and looks up the entry point; a module that cannot be loaded gives
// null. The module is never freed.
template <typename F>
F Entry(const char* module, const char* name) {
    host::HMODULE m = host::LoadLibraryA(module);
    return m ? reinterpret_cast<F>(host::GetProcAddress(m, name)) : nullptr;
}

// Copies at most max characters and stops early at a NUL, so fixed-size name arrays are read
// correctly whether or not they are terminated.
std::string Text(const char16_t* text, std::size_t max) {
    std::u16string s;
    for (std::size_t i = 0; i < max && text[i]; ++i) s += text[i];
    return host::Utf16ToUtf8(s);
}

int ProbeD3D11() {
    using namespace host;
    // Both entry points are resolved at run time; if either is missing, or the factory cannot be
    // made, the probe exits with 1.
    auto createFactory = Entry<decltype(&CreateDXGIFactory1)>("dxgi.dll", "CreateDXGIFactory1");
    auto createDevice = Entry<decltype(&D3D11CreateDevice)>("d3d11.dll", "D3D11CreateDevice");
    IDXGIFactory1* factory = nullptr;
    if (!createFactory || !createDevice || Failed(createFactory(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)))) {
        std::fprintf(stderr, "gl_probe: no DXGI factory\n");
        return 1;
    }
    IDXGIAdapter* adapter = nullptr;
    // Enumerates adapters until the call returns anything other than S_OK; each adapter and each
    // of its outputs is released inside the loop.
    for (UINT i = 0; factory->EnumAdapters(i, &adapter) == S_OK; ++i) {
        DXGI_ADAPTER_DESC1 desc{};
        adapter->GetDesc1(&desc);
        std::printf("adapter %u: %s%s\n", i, Text(desc.base.Description, 128).c_str(),
                    (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) ? " (software)" : "");
        IDXGIOutput* output = nullptr;
        for (UINT o = 0; adapter->EnumOutputs(o, &output) == S_OK; ++o) {
            DXGI_OUTPUT_DESC od{};
            output->GetDesc(&od);
            const RECT& r = od.DesktopCoordinates;
            std::printf("  output %u: %s desktop (%d, %d)-(%d, %d)%s\n", o, Text(od.DeviceName, 32).c_str(), r.left,
                        r.top, r.right, r.bottom, od.AttachedToDesktop ? " attached" : "");
            output->Release();
        }
        adapter->Release();
    }
    factory->Release();
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    ID3D11Device* device = nullptr;
    D3D_FEATURE_LEVEL level{};
    // Asks for a hardware device at 11_1 first and 11_0 second.
    const HRESULT hr = createDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION,
                                    &device, &level, nullptr);
    if (Failed(hr)) {
        std::printf("device: none at 11_1 or 11_0 (0x%08X); the player falls back\n", static_cast<unsigned>(hr));
        // A missing device is reported but still exits with 0, because the adapter listing above
        // is already a result.
        return 0;
    }
    // The level keeps its major version in bits 12 and up and its minor in bits 8 to 11: 0xb100
    // prints 11_1 and 0xb000 prints 11_0.
    std::printf("device: feature level %u_%u\n", static_cast<unsigned>(level >> 12),
                static_cast<unsigned>((level >> 8) & 0xF));
    std::printf("\n%-6s %-8s %s\n", "DXGI", "support",
                "bits (texture2d, texture3d, render target, blendable, depth, multisample)");
    // Goes through DXGI format numbers 1 to 115; a format whose support query does not return S_OK
    // prints no line.
    for (UINT f = 1; f <= 115; ++f) {
        UINT support = 0;
        if (device->CheckFormatSupport(static_cast<DXGI_FORMAT>(f), &support) != S_OK) continue;
        UINT ms = 0;
        // A non-zero quality-level count at 4 samples shows as a "4" in the last column.
        device->CheckMultisampleQualityLevels(static_cast<DXGI_FORMAT>(f), 4, &ms);
        std::printf("%-6u %08X %s%s%s%s%s%s\n", f, support, (support & D3D11_FORMAT_SUPPORT_TEXTURE2D) ? "T" : "-",
                    (support & D3D11_FORMAT_SUPPORT_TEXTURE3D) ? "3" : "-",
                    (support & D3D11_FORMAT_SUPPORT_RENDER_TARGET) ? "R" : "-",
                    (support & D3D11_FORMAT_SUPPORT_BLENDABLE) ? "B" : "-",
                    (support & D3D11_FORMAT_SUPPORT_DEPTH_STENCIL) ? "D" : "-", ms ? "4" : "-");
    }
    std::printf("other formats (block-compressed among them): unsupported\n");
    device->Release();
    return 0;
}

int ProbeD3d9() {
    using namespace host;
    // A null object ends the probe with exit code 1.
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) {
        std::fprintf(stderr, "gl_probe: no Direct3D 9 object (no OpenGL 3.3 core context)\n");
        return 1;
    }
    const UINT adapters = d3d->GetAdapterCount();
    std::printf("adapters: %u\n", adapters);
    for (UINT a = 0; a < adapters; ++a) {
        D3DADAPTER_IDENTIFIER9 id{};
        d3d->GetAdapterIdentifier(a, 0, &id);
        D3DDISPLAYMODE mode{};
        d3d->GetAdapterDisplayMode(a, &mode);
        std::printf("adapter %u: %s (%s), %ux%u %u Hz, format %u, modes X8R8G8B8 %u, R5G6B5 %u\n", a,
                    id.Description, id.DeviceName, mode.Width, mode.Height, mode.RefreshRate, mode.Format,
                    d3d->GetAdapterModeCount(a, D3DFMT_X8R8G8B8), d3d->GetAdapterModeCount(a, D3DFMT_R5G6B5));
    }
    D3DCAPS9 caps{};
    // Caps are read for adapter 0 and the hardware device type only.
    d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    // The low 16 bits of a shader version hold the major and minor version as bytes, so 3.0 prints
    // as 300.
    std::printf("vertex shader %x, pixel shader %x, stages %u, max texture %ux%u, volume %u, render targets %u\n",
                caps.VertexShaderVersion & 0xFFFF, caps.PixelShaderVersion & 0xFFFF, caps.MaxTextureBlendStages,
                caps.MaxTextureWidth, caps.MaxTextureHeight, caps.MaxVolumeExtent, caps.NumSimultaneousRTs);
    std::printf("blend operation %s, separate alpha %s, stage temporary %s, power-of-two %s\n",
                caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP ? "yes" : "no",
                caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND ? "yes" : "no",
                caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP ? "yes" : "no",
                caps.TextureCaps & D3DPTEXTURECAPS_POW2 ? "required" : "not required");
    struct Named {
        const char* name;
        D3DFORMAT format;
    } formats[] = {{"A8R8G8B8", D3DFMT_A8R8G8B8}, {"X8R8G8B8", D3DFMT_X8R8G8B8},   {"R5G6B5", D3DFMT_R5G6B5},
                   {"X1R5G5B5", D3DFMT_X1R5G5B5}, {"A1R5G5B5", D3DFMT_A1R5G5B5},   {"A4R4G4B4", D3DFMT_A4R4G4B4},
                   {"A8B8G8R8", D3DFMT_A8B8G8R8}, {"X8B8G8R8", D3DFMT_X8B8G8R8},   {"G16R16", D3DFMT_G16R16},
                   {"A16B16G16R16", D3DFMT_A16B16G16R16}, {"R16F", D3DFMT_R16F}, {"G16R16F", D3DFMT_G16R16F},
                   {"A16B16G16R16F", D3DFMT_A16B16G16R16F}, {"R32F", D3DFMT_R32F}, {"G32R32F", D3DFMT_G32R32F},
                   {"A32B32G32R32F", D3DFMT_A32B32G32R32F}, {"L8", D3DFMT_L8}, {"A8L8", D3DFMT_A8L8},
                   {"DXT1", D3DFMT_DXT1}, {"DXT5", D3DFMT_DXT5}, {"D16", D3DFMT_D16}, {"D24X8", D3DFMT_D24X8},
                   {"D24S8", D3DFMT_D24S8}, {"D32", D3DFMT_D32}};
    std::printf("\n%-14s %-8s %-8s %-8s %s\n", "D3DFMT_", "texture", "target", "depth", "vertex texture");
    for (const Named& f : formats) {
        // Each check uses X8R8G8B8 as the adapter format on adapter 0 with the hardware device;
        // only D3D_OK prints "yes".
        auto ok = [&](DWORD usage, D3DRESOURCETYPE type) {
            return d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, type, f.format) == D3D_OK ? "yes"
                                                                                                              : "-";
        };
        std::printf("%-14s %-8s %-8s %-8s %s\n", f.name, ok(0, D3DRTYPE_TEXTURE),
                    ok(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE), ok(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE),
                    ok(D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE));
    }
    d3d->Release();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A flag is honoured only as the first argument; anything else falls through to the OpenGL
    // probe.
    if (argc > 1 && std::strcmp(argv[1], "--d3d11") == 0) return ProbeD3D11();
    if (argc > 1 && std::strcmp(argv[1], "--d3d9") == 0) return ProbeD3d9();
    const gl::Status s = gl::CreateContext(nullptr);
    if (s != gl::Status::Ok) {
        std::fprintf(stderr, "gl_probe: no OpenGL 3.3 core context (%s)\n", gl::StatusText(s));
        std::fprintf(stderr, "gl_probe: scripts/setup installs libepoxy-dev, libegl1, libegl-mesa0 and libgl1-mesa-dri\n");
        return 1;
    }
    // Info is read only after the context was made, so the pointer is dereferenced without a
    // check.
    const gl::ContextInfo& info = *gl::Info();
    std::printf("renderer: %s\n", info.renderer.c_str());
    std::printf("vendor:   %s\n", info.vendor.c_str());
    std::printf("version:  %s (%d.%d)\n", info.version.c_str(), info.major, info.minor);
    std::printf("software rasteriser: %s\n", info.software ? "yes" : "no");
    std::printf("context: %s\n", info.headless ? "headless (EGL)" : "window");
    std::printf("clip control: %s\n", info.clipControl ? "yes" : "no (flip in the vertex stage)");
    std::printf("anisotropic filtering: %s (up to %.0f)\n", info.anisotropic ? "yes" : "no", info.maxAnisotropy);
    std::printf("mirror clamp to edge: %s\n", info.mirrorClampToEdge ? "yes" : "no");
    std::printf("debug output: %s\n", info.debugOutput ? "yes" : "no");
    std::printf("max texture size %d, 3-D %d, array layers %d, samples colour %d depth %d integer %d\n",
                info.maxTextureSize, info.max3DTextureSize, info.maxArrayLayers, info.maxColorSamples,
                info.maxDepthSamples, info.maxIntegerSamples);
    std::printf("\n%-11s %-6s %-6s %-6s %-6s %s\n", "format", "sample", "render", "blend", "filter", "sample counts");
    for (int i = 0; i < gl::kFormatCount; ++i) {
        const auto f = static_cast<gl::Format>(i);
        gl::FormatCaps caps;
        gl::ProbeFormat(f, &caps);
        std::string counts;
        // Bit n of sampleCounts means n samples are supported, starting from bit 1: a mask of 0x16
        // prints "1 2 4", and an empty list prints "-".
        for (int n = 1; n <= 16; ++n)
            if (caps.sampleCounts & (1u << n)) counts += (counts.empty() ? "" : " ") + std::to_string(n);
        auto yn = [](bool b) { return b ? "yes" : "-"; };
        std::printf("%-11s %-6s %-6s %-6s %-6s %s\n", gl::DescribeFormat(f).name, yn(caps.sampleable),
                    yn(caps.renderable), yn(caps.blendable), yn(caps.filterable), counts.empty() ? "-" : counts.c_str());
    }
    std::printf("block-compressed formats: none (converted before upload)\n");
    // The context is destroyed only on this path; the failure path above exits without having one.
    gl::DestroyContext();
    return 0;
}
