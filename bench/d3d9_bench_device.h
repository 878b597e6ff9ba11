// A Direct3D 9 device on the facade for the back end's benchmarks: a small
// window on SDL's dummy driver (unless another is set), a device in it, and
// both put into the back end's device record, taken out again at the end.
// `device` stays null where no headless OpenGL 3.3 core context can be made.
#pragma once
#include <cstdlib>

#include "host/d3d9/d3d9.h"
#include "host/window/window.h"
#include "vudav/d3d9/d3d9_device.h"

namespace d3d9_bench {

inline host::LRESULT DefaultProc(host::HWND w, host::UINT m, host::WPARAM wp, host::LPARAM lp) {
    return host::DefWindowProcW(w, m, wp, lp);
}

struct Device {
    host::HWND window = nullptr;
    host::IDirect3D9* d3d = nullptr;
    host::IDirect3DDevice9* device = nullptr;

    explicit Device(const char16_t* windowClass) {
        using namespace host;
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = &DefaultProc;
        cls.lpszClassName = windowClass;
        RegisterClassExW(&cls);
        window = CreateWindowExW(0, windowClass, u"d3d9", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64, nullptr, nullptr,
                                 nullptr, nullptr);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return;
        D3DPRESENT_PARAMETERS p{};
        p.Windowed = TRUE;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = window;
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device);
        VuDav::D3D9DeviceData.Direct3D = d3d;
        VuDav::D3D9DeviceData.Device = device;
    }
    ~Device() {
        VuDav::D3D9DeviceData = VuDav::D3D9_DEVICE_DATA{};
        if (device) device->Release();
        if (d3d) d3d->Release();
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
};

}  // namespace d3d9_bench
