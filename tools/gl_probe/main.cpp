// gl_probe: makes the drawing service's context as the player would and
// prints the renderer, the version, the optional extensions it uses and the
// probe of every format; with --d3d11, what the Direct3D 11 facade reports
// through its modules: the adapter, its outputs, the device's feature level
// and the format answers. Exit code 1 when no context can be made.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/d3d11/d3d11.h"
#include "host/gl/gl.h"
#include "host/module.h"
#include "host/utf.h"

namespace gl = host::gl;

namespace {

template <typename F>
F Entry(const char* module, const char* name) {
    host::HMODULE m = host::LoadLibraryA(module);
    return m ? reinterpret_cast<F>(host::GetProcAddress(m, name)) : nullptr;
}

std::string Text(const char16_t* text, std::size_t max) {
    std::u16string s;
    for (std::size_t i = 0; i < max && text[i]; ++i) s += text[i];
    return host::Utf16ToUtf8(s);
}

int ProbeD3D11() {
    using namespace host;
    auto createFactory = Entry<decltype(&CreateDXGIFactory1)>("dxgi.dll", "CreateDXGIFactory1");
    auto createDevice = Entry<decltype(&D3D11CreateDevice)>("d3d11.dll", "D3D11CreateDevice");
    IDXGIFactory1* factory = nullptr;
    if (!createFactory || !createDevice || Failed(createFactory(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)))) {
        std::fprintf(stderr, "gl_probe: no DXGI factory\n");
        return 1;
    }
    IDXGIAdapter* adapter = nullptr;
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
    const HRESULT hr = createDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION,
                                    &device, &level, nullptr);
    if (Failed(hr)) {
        std::printf("device: none at 11_1 or 11_0 (0x%08X); the player falls back\n", static_cast<unsigned>(hr));
        return 0;
    }
    std::printf("device: feature level %u_%u\n", static_cast<unsigned>(level >> 12),
                static_cast<unsigned>((level >> 8) & 0xF));
    std::printf("\n%-6s %-8s %s\n", "DXGI", "support", "bits (texture2d, render target, blendable, depth, multisample)");
    for (UINT f = 1; f <= 115; ++f) {
        UINT support = 0;
        if (device->CheckFormatSupport(static_cast<DXGI_FORMAT>(f), &support) != S_OK) continue;
        UINT ms = 0;
        device->CheckMultisampleQualityLevels(static_cast<DXGI_FORMAT>(f), 4, &ms);
        std::printf("%-6u %08X %s%s%s%s%s\n", f, support, (support & D3D11_FORMAT_SUPPORT_TEXTURE2D) ? "T" : "-",
                    (support & D3D11_FORMAT_SUPPORT_RENDER_TARGET) ? "R" : "-",
                    (support & D3D11_FORMAT_SUPPORT_BLENDABLE) ? "B" : "-",
                    (support & D3D11_FORMAT_SUPPORT_DEPTH_STENCIL) ? "D" : "-", ms ? "4" : "-");
    }
    std::printf("other formats (block-compressed among them): unsupported\n");
    device->Release();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--d3d11") == 0) return ProbeD3D11();
    const gl::Status s = gl::CreateContext(nullptr);
    if (s != gl::Status::Ok) {
        std::fprintf(stderr, "gl_probe: no OpenGL 3.3 core context (%s)\n", gl::StatusText(s));
        std::fprintf(stderr, "gl_probe: scripts/setup installs libepoxy-dev, libegl1, libegl-mesa0 and libgl1-mesa-dri\n");
        return 1;
    }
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
        for (int n = 1; n <= 16; ++n)
            if (caps.sampleCounts & (1u << n)) counts += (counts.empty() ? "" : " ") + std::to_string(n);
        auto yn = [](bool b) { return b ? "yes" : "-"; };
        std::printf("%-11s %-6s %-6s %-6s %-6s %s\n", gl::DescribeFormat(f).name, yn(caps.sampleable),
                    yn(caps.renderable), yn(caps.blendable), yn(caps.filterable), counts.empty() ? "-" : counts.c_str());
    }
    std::printf("block-compressed formats: none (converted before upload)\n");
    gl::DestroyContext();
    return 0;
}
