// A window, a Direct3D object and a device per test; every object of the
// facade must be gone when a test ends.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/d3d9/d3d9.h"
#include "host/gl/gl.h"
#include "host/testing.h"
#include "host/window/window.h"

namespace d3d9_test {

using namespace host;

class D3d9Test : public ::testing::Test {
protected:
    // The GL hooks, Direct3D 9 hooks and window system are reset first, so no state from an
    // earlier test carries over.
    void SetUp() override {
        ResetGlHooksForTesting();
        ResetD3d9HooksForTesting();
        ResetWindowSystemForTesting();
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = DefWindowProcW;
        cls.lpszClassName = u"D3d9Test";
        ASSERT_NE(RegisterClassExW(&cls), 0);
        // The 64 x 48 popup has no frame. The draw tests index its back buffer as rows of 64
        // pixels.
        window = CreateWindowExW(0, u"D3d9Test", u"d3d9", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        // A null Direct3D object means no GL context could be made, and the message names the
        // packages needed.
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr) << "no headless OpenGL 3.3 core context: install libegl1, libegl-mesa0 and "
                                   "libgl1-mesa-dri (scripts/setup installs them)";
    }
    void TearDown() override {
        // The device goes before the Direct3D object. Afterwards no facade object and no GL
        // context may remain.
        if (device) device->Release();
        if (d3d) d3d->Release();
        EXPECT_EQ(D3d9LiveObjectCountForTesting(), 0);
        EXPECT_FALSE(gl::HasContext());
        ResetD3d9HooksForTesting();
        ResetGlHooksForTesting();
        ResetWindowSystemForTesting();
    }

    // When depth is FALSE the D24S8 format is set but unused.
    static D3DPRESENT_PARAMETERS Windowed(HWND w, BOOL depth = FALSE) {
        D3DPRESENT_PARAMETERS p{};
        p.Windowed = TRUE;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = w;
        p.EnableAutoDepthStencil = depth;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        return p;
    }
    // A windowed device using hardware vertex processing on the fixture's window. A failed create
    // stops the test.
    void MakeDevice(BOOL depth = FALSE) {
        D3DPRESENT_PARAMETERS p = Windowed(window, depth);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
    }

    // The pixels of a render target, through a system-memory copy.
    std::vector<std::uint32_t> Read(IDirect3DSurface9* target) {
        D3DSURFACE_DESC d{};
        EXPECT_EQ(target->GetDesc(&d), D3D_OK);
        // GetRenderTargetData cannot be read directly, so it copies the target into a
        // system-memory surface of the same size and format, which is then locked.
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        std::vector<std::uint32_t> out;
        // If the copy surface could not be made, the failure is already recorded and an empty
        // vector is returned.
        if (!copy) return out;
        EXPECT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT l{};
        EXPECT_EQ(copy->LockRect(&l, nullptr, D3DLOCK_READONLY), D3D_OK);
        // The three 16-bit formats hold two bytes per pixel and the rest four. Each pixel is
        // zero-extended into a 32-bit word.
        const int bpp = d.Format == D3DFMT_R5G6B5 || d.Format == D3DFMT_X1R5G5B5 || d.Format == D3DFMT_A1R5G5B5 ? 2 : 4;
        for (UINT y = 0; y < d.Height; ++y)
            for (UINT x = 0; x < d.Width; ++x) {
                std::uint32_t v = 0;
                // Rows are stepped by the locked pitch, which can exceed width * bpp.
                std::memcpy(&v, static_cast<const std::uint8_t*>(l.pBits) + y * l.Pitch + x * bpp, bpp);
                out.push_back(v);
            }
        copy->UnlockRect();
        copy->Release();
        return out;
    }

    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

}  // namespace d3d9_test
