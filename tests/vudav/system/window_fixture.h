// The library window made as start-up makes it, on SDL's dummy driver, with
// a virtual clock and a settable display list.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/testing.h"
#include "vudav/base/log.h"
#include "vudav/base/thread.h"
#include "vudav/base/timer.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/input/input_chars.h"
#include "vudav/input/input_internal.h"
#include "vudav/input/text_input_internal.h"
#include "vudav/system/neighbours.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"
#include "test_support/window_events.h"

namespace window_test {

inline std::int64_t g_now = 0;
inline std::int64_t VirtualNow() { return g_now; }

// The device operations the window asks of graphics, as seen by the null
// back end, join the neighbours' call log in order.
inline void ObserveDeviceCall(const char* name) {
    const std::string n = name;
    if (n == "CheckGraphicsDeviceLost" || n == "ReleaseGraphicsDeviceObjects") VuDav::NeighbourCallLog().push_back(n);
}

class LibraryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 5'000'000'000;
        host::SetVirtualClock(&VirtualNow);
        Reset();
        VuDav::SetLogOutput(0);
        VuDav::SetGraphicsBackend(VuDav::GetNullGraphicsBackend());
        VuDav::NullGraphicsBackend_SetCallObserver(&ObserveDeviceCall);
        VuDav::InstallGraphicsNeighbourHooks();
    }
    void TearDown() override {
        Reset();
        host::SetVirtualClock(nullptr);
        VuDav::SetLogOutput(1);
    }
    static void Reset() {
        host::ResetWindowSystemForTesting();
        VuDav::ResetNeighboursForTesting();
        VuDav::SystemState = VuDav::LIBRARY_SYSTEM_STATE{};
        VuDav::g_libraryInitialized = 0;
        VuDav::g_endRequest = 0;
        VuDav::ClearInputChars();
        VuDav::ResetInputStateForTesting();
        VuDav::ResetTextInputForTesting();
        VuDav::TerminateGraphics();
        VuDav::NullGraphicsBackend_SetCallObserver(nullptr);
        VuDav::SetGraphicsBackend(nullptr);
        std::memset(&VuDav::ScreenSettings, 0, sizeof VuDav::ScreenSettings);
        VuDav::SetGraphicsNeighbourHooks(nullptr);
        VuDav::SetScreenNeighbourHooks(nullptr);
    }

    // The window as start-up makes it, windowed unless told otherwise.
    void Open(int windowed = 1) {
        VuDav::EnsureWinApiTable();
        VuDav::LIBRARY_SYSTEM_STATE& s = VuDav::SystemState;
        s.settings.windowMode = windowed;
        std::copy_n(u"VuDavTestWindow", 16, s.settings.className);
        s.osCode = 0x10C;  // Windows 10
        s.processorCount = 2;
        s.instance = VuDav::CallGetModuleHandleW(nullptr);
        s.windowThreadId = VuDav::GetCurrentLibraryThreadId();
        ASSERT_EQ(VuDav::CreateLibraryWindow(), 0);
        window = s.mainWindow;
        Pump();
        VuDav::NeighbourCallLog().clear();
    }

    int Pump() { return VuDav::ProcessLibraryMessagesCore(); }

    void Advance(int ms) { g_now += static_cast<std::int64_t>(ms) * 1'000'000; }

    void Post(host::UINT message, host::WPARAM wParam, host::LPARAM lParam = 0) {
        ASSERT_TRUE(host::PostMessageW(window, message, wParam, lParam));
    }

    // Everything in the character ring, as units.
    static std::u16string Drain() {
        std::u16string out;
        char16_t c[3];
        while (VuDav::ReadInputChar(c, 1) > 0) out += c;
        return out;
    }

    SDL_Event WindowEvent(Uint8 kind, int a = 0, int b = 0) const {
        return test_support::WindowEventFor(window, kind, a, b);
    }

    // A finger on the window at a fraction of its client area.
    SDL_Event FingerEvent(Uint32 type, SDL_FingerID finger, float x, float y) const {
        SDL_Event e{};
        e.type = type;
        e.tfinger.windowID = host::SdlWindowIdForTesting(window);
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }

    static std::vector<std::string> Calls() { return VuDav::NeighbourCallLog(); }

    host::HWND window = nullptr;
};

}  // namespace window_test
