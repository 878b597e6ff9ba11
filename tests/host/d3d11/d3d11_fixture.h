// A device made through the modules as the library makes it, and the checks
// every test ends with: no facade object alive, no context left behind.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/d3d11/d3d11.h"
#include "host/gl/gl.h"
#include "host/module.h"
#include "host/testing.h"

namespace d3d11_test {

using namespace host;

using CreateDeviceFn = decltype(&host::D3D11CreateDevice);
using CreateFactoryFn = decltype(&host::CreateDXGIFactory);
using CreateFactory1Fn = decltype(&host::CreateDXGIFactory1);
using CreateFactory2Fn = decltype(&host::CreateDXGIFactory2);

// Finds an export through LoadLibraryA and GetProcAddress, as the library reaches the modules;
// returns null when the module does not load or the name is not found.
template <typename F>
F Entry(const char* module, const char* name) {
    HMODULE m = LoadLibraryA(module);
    if (!m) return nullptr;
    F f = reinterpret_cast<F>(GetProcAddress(m, name));
    FreeLibrary(m);
    return f;
}

// Joins the lines from TakeGlLogForTesting, one per line, for attaching to failure messages.
inline std::string GlLog() {
    std::string all;
    for (const auto& line : TakeGlLogForTesting()) all += line + "\n";
    return all;
}

// Releases on scope exit, as the library's release wrappers do.
template <typename T>
struct Ref {
    // The single reference this Ref owns; it is released once, on Reset, reassignment or
    // destruction.
    T* p = nullptr;
    Ref() = default;
    // Copying would release the same object twice, so a Ref can only be moved, and a move leaves
    // the source null.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : p(other.p) { other.p = nullptr; }
    Ref& operator=(Ref&& other) noexcept {
        if (this != std::addressof(other)) {
            Reset();
            p = other.p;
            other.p = nullptr;
        }
        return *this;
    }
    ~Ref() { Reset(); }
    void Reset() {
        if (p) p->Release();
        p = nullptr;
    }
    // Releases whatever is held before handing out the slot, so passing &ref to a call that fills
    // it never leaks the earlier object.
    T** operator&() {
        Reset();
        return &p;
    }
    T* operator->() const { return p; }
    // Lets a Ref be passed wherever the raw interface pointer is expected.
    operator T*() const { return p; }
};

class D3D11Test : public ::testing::Test {
protected:
    // Clears hooks and failure switches so that nothing one test set reaches the next.
    void SetUp() override {
        ResetD3D11HooksForTesting();
        ResetGlHooksForTesting();
        ResetWithheld();
        TakeGlLogForTesting();
    }
    // The fixture's own device and context are released before the checks, since otherwise they
    // would count as live objects.
    void TearDown() override {
        context.Reset();
        device.Reset();
        EXPECT_EQ(D3D11LiveObjectsForTesting(), 0);
        EXPECT_FALSE(gl::HasContext());
        ResetD3D11HooksForTesting();
        ResetGlHooksForTesting();
        ResetWithheld();
    }

    // Asks for 11_1 and then 11_0 through the d3d11.dll export; E_FAIL when the export is missing,
    // and on success level holds the level granted.
    HRESULT MakeDevice() {
        static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
        auto create = Entry<CreateDeviceFn>("d3d11.dll", "D3D11CreateDevice");
        if (!create) return E_FAIL;
        return create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &device, &level,
                      &context);
    }
    // Attaches the GL log, which shows why the headless context gave no device.
    void MakeDeviceOrFail() { ASSERT_EQ(MakeDevice(), S_OK) << "no 11_x device on the headless context\n" << GlLog(); }

    // One mip level, one array slice and no multisampling; usage, binding and CPU access come from
    // the arguments.
    static D3D11_TEXTURE2D_DESC TextureDesc(UINT width, UINT height, DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM,
                                            D3D11_USAGE usage = D3D11_USAGE_DEFAULT,
                                            UINT bind = D3D11_BIND_SHADER_RESOURCE, UINT cpu = 0) {
        D3D11_TEXTURE2D_DESC d{};
        d.Width = width;
        d.Height = height;
        d.MipLevels = 1;
        d.ArraySize = 1;
        d.Format = format;
        d.SampleDesc = {1, 0};
        d.Usage = usage;
        d.BindFlags = bind;
        d.CPUAccessFlags = cpu;
        return d;
    }
    // A staging texture has no bind flags and allows CPU read and write, so it can be mapped for
    // ReadBack.
    static D3D11_TEXTURE2D_DESC StagingDesc(UINT width, UINT height, DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM) {
        return TextureDesc(width, height, format, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
    }

    // The bytes of subresource 0 of a 32-bit texture, through a staging copy.
    std::vector<std::uint32_t> ReadBack(ID3D11Texture2D* texture) {
        // Assumes 4 bytes per pixel and copies only mip 0 of slice 0; a failed staging texture
        // yields an empty vector after the EXPECT has already recorded the failure.
        D3D11_TEXTURE2D_DESC d{};
        texture->GetDesc(&d);
        Ref<ID3D11Texture2D> staging;
        D3D11_TEXTURE2D_DESC sd = StagingDesc(d.Width, d.Height, d.Format);
        EXPECT_EQ(device->CreateTexture2D(&sd, nullptr, &staging), S_OK);
        if (!staging) return {};
        context->CopySubresourceRegion(staging, 0, 0, 0, 0, texture, 0, nullptr);
        D3D11_MAPPED_SUBRESOURCE m{};
        EXPECT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &m), S_OK);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(d.Width) * d.Height);
        if (m.pData) {
            // Copies row by row because RowPitch may be wider than Width * 4.
            for (UINT y = 0; y < d.Height; ++y)
                std::memcpy(&pixels[y * d.Width], static_cast<std::uint8_t*>(m.pData) + y * m.RowPitch, d.Width * 4u);
        }
        context->Unmap(staging, 0);
        return pixels;
    }

    Ref<ID3D11Device> device;
    Ref<ID3D11DeviceContext> context;
    // Receives the feature level that MakeDevice was granted.
    D3D_FEATURE_LEVEL level{};
};

}  // namespace d3d11_test
