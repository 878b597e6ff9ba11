// A window a device presents to, for tests and tools that start graphics
// without the library's own window.
#pragma once

#include "host/window/window.h"

namespace test_support {

// A plain popup window of the given size at the screen's corner, of a class
// registered here under `className` (registered again is harmless), never
// shown: the devices draw off screen. nullptr when none could be made.
inline host::HWND MakeDeviceWindow(const char16_t* className, const char16_t* title, int width, int height) {
    host::WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = host::DefWindowProcW;
    cls.lpszClassName = className;
    host::RegisterClassExW(&cls);
    return host::CreateWindowExW(0, className, title, host::WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr,
                                 nullptr);
}

}  // namespace test_support
