// Display adapters, their modes, a display's own device context and the
// display-mode change, against the fake display list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/gdi/gdi.h"
#include "host/testing.h"
#include "host/window/window.h"

namespace {

// As the tests read it back: 120 dots per inch, a 60 Hz rate, 32 bits, the adapter name, and five
// offered modes, with 640x480 in both 16 and 32 bits.
const host::DisplayDescription kPrimary{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 120, 120, 60, 32, u"Wide panel",
                                        {{1920, 1080, 32, 60}, {1920, 1080, 32, 50}, {1280, 720, 32, 60},
                                         {640, 480, 16, 60}, {640, 480, 32, 60}}};
// No bit depth, name or mode list: the 1280 pixel width (3200 - 1920) and height 1024 become its
// only listed mode, with 32 bits and 75 Hz, and the name becomes "Display 2".
const host::DisplayDescription kSecond{{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, 96, 96, 75};

class Displays : public ::testing::Test {
protected:
    // Each test starts from these two displays.
    void SetUp() override { host::SetDisplaysForTesting({kPrimary, kSecond}); }
    // An empty list, so tests outside this fixture do not see these displays.
    void TearDown() override { host::SetDisplaysForTesting({}); }

    // A negative rate leaves DM_DISPLAYFREQUENCY unset; a rate of 0 sets the flag with a zero
    // frequency.
    static host::DEVMODEW Mode(int w, int h, int bits, int rate) {
        host::DEVMODEW m{};
        m.dmSize = sizeof m;
        m.dmFields = host::DM_PELSWIDTH | host::DM_PELSHEIGHT | host::DM_BITSPERPEL;
        m.dmPelsWidth = static_cast<host::DWORD>(w);
        m.dmPelsHeight = static_cast<host::DWORD>(h);
        m.dmBitsPerPel = static_cast<host::DWORD>(bits);
        if (rate >= 0) {
            m.dmFields |= host::DM_DISPLAYFREQUENCY;
            m.dmDisplayFrequency = static_cast<host::DWORD>(rate);
        }
        return m;
    }
    // Flattens every listed mode into four ints until the enumeration fails, so five modes give 20
    // values.
    static std::vector<int> Listed(const char16_t* device) {
        std::vector<int> out;
        host::DEVMODEW m{};
        m.dmSize = sizeof m;
        for (host::DWORD i = 0; host::EnumDisplaySettingsW(device, i, &m); ++i) {
            out.insert(out.end(), {static_cast<int>(m.dmPelsWidth), static_cast<int>(m.dmPelsHeight),
                                   static_cast<int>(m.dmBitsPerPel), static_cast<int>(m.dmDisplayFrequency)});
        }
        return out;
    }
    static std::vector<int> Current(const char16_t* device) {
        host::DEVMODEW m{};
        m.dmSize = sizeof m;
        // Empty when the device is unknown.
        if (!host::EnumDisplaySettingsW(device, host::ENUM_CURRENT_SETTINGS, &m)) return {};
        return {static_cast<int>(m.dmPelsWidth), static_cast<int>(m.dmPelsHeight), static_cast<int>(m.dmBitsPerPel),
                static_cast<int>(m.dmDisplayFrequency)};
    }
};

TEST_F(Displays, AdaptersAreNamedAfterTheirPlaceAndListTheirModes) {
    host::DISPLAY_DEVICEW d{};
    d.cb = sizeof d;
    ASSERT_TRUE(host::EnumDisplayDevicesW(nullptr, 0, &d, 0));
    EXPECT_EQ(std::u16string(d.DeviceName), u"\\\\.\\DISPLAY1");
    EXPECT_EQ(std::u16string(d.DeviceString), u"Wide panel");
    EXPECT_EQ(d.StateFlags, host::DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | host::DISPLAY_DEVICE_PRIMARY_DEVICE);
    ASSERT_TRUE(host::EnumDisplayDevicesW(nullptr, 1, &d, 0));
    EXPECT_EQ(std::u16string(d.DeviceName), u"\\\\.\\DISPLAY2");
    EXPECT_EQ(std::u16string(d.DeviceString), u"Display 2");
    EXPECT_EQ(d.StateFlags, host::DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);
    EXPECT_FALSE(host::EnumDisplayDevicesW(nullptr, 2, &d, 0));
    d.cb = 8;  // a record too short for the answer
    EXPECT_FALSE(host::EnumDisplayDevicesW(nullptr, 0, &d, 0));

    // The monitor's device name is the adapter's.
    host::MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    // The point (2000, 5) lies in the second display, whose area starts at x = 1920.
    ASSERT_TRUE(host::GetMonitorInfoW(host::MonitorFromPoint({2000, 5}, 0), reinterpret_cast<host::MONITORINFO*>(&info)));
    EXPECT_EQ(std::u16string(info.szDevice), u"\\\\.\\DISPLAY2");

    // Modes come back in the order kPrimary gives them.
    EXPECT_EQ(Listed(nullptr), (std::vector<int>{1920, 1080, 32, 60, 1920, 1080, 32, 50, 1280, 720, 32, 60, 640, 480,
                                                 16, 60, 640, 480, 32, 60}));
    // A display without a list offers its desktop's mode.
    EXPECT_EQ(Listed(u"\\\\.\\DISPLAY2"), (std::vector<int>{1280, 1024, 32, 75}));
    EXPECT_EQ(Current(u"\\\\.\\DISPLAY2"), (std::vector<int>{1280, 1024, 32, 75}));
    EXPECT_TRUE(Listed(u"\\\\.\\DISPLAY3").empty());
    // A name without a display number matches no adapter.
    EXPECT_TRUE(Current(u"\\\\.\\DISPLAY").empty());
}

TEST_F(Displays, ADisplaysOwnContextAnswersForThatDisplay) {
    const struct {
        const char16_t* driver;
        const char16_t* device;
        int width, refresh, dpi;
    } cases[] = {
        {u"DISPLAY", nullptr, 1920, 60, 120},
        {u"\\\\.\\DISPLAY2", nullptr, 1280, 75, 96},
        {nullptr, u"\\\\.\\DISPLAY2", 1280, 75, 96},
        {u"DISPLAY", u"\\\\.\\DISPLAY1", 1920, 60, 120},
    };
    for (const auto& c : cases) {
        const host::HDC dc = host::CreateDCW(c.driver, c.device, nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(host::GetDeviceCaps(dc, host::HORZRES), c.width);
        EXPECT_EQ(host::GetDeviceCaps(dc, host::DESKTOPHORZRES), c.width);
        EXPECT_EQ(host::GetDeviceCaps(dc, host::VREFRESH), c.refresh);
        EXPECT_EQ(host::GetDeviceCaps(dc, host::LOGPIXELSY), c.dpi);
        // Expected to be 32 for the second display too, although kSecond gives no bit depth.
        EXPECT_EQ(host::GetDeviceCaps(dc, host::BITSPIXEL) * host::GetDeviceCaps(dc, host::PLANES), 32);
        EXPECT_TRUE(host::DeleteDC(dc));
    }
    // A display name with no display behind it gives no context.
    EXPECT_EQ(host::CreateDCW(u"\\\\.\\DISPLAY9", nullptr, nullptr, nullptr), nullptr);
}

TEST_F(Displays, AModeChangeTakesOnlyOfferedModesAndTheDesktopComesBack) {
    // Refused: modes the display does not offer, also for a test.
    for (auto m : {Mode(800, 600, 32, -1), Mode(640, 480, 8, -1), Mode(1280, 720, 32, 75), Mode(1280, 720, 16, -1)}) {
        EXPECT_EQ(host::ChangeDisplaySettingsW(&m, host::CDS_FULLSCREEN), host::DISP_CHANGE_BADMODE);
        EXPECT_EQ(host::ChangeDisplaySettingsW(&m, host::CDS_TEST), host::DISP_CHANGE_BADMODE);
    }
    auto test = Mode(1280, 720, 32, 60);
    EXPECT_EQ(host::ChangeDisplaySettingsW(&test, host::CDS_TEST), host::DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(host::GetSystemMetrics(host::SM_CXSCREEN), 1920);  // a test changes nothing

    auto small = Mode(640, 480, 16, -1);
    // No rate is asked for; 60 Hz is the only rate offered at 640x480 with 16 bits.
    ASSERT_EQ(host::ChangeDisplaySettingsW(&small, host::CDS_FULLSCREEN), host::DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(host::GetSystemMetrics(host::SM_CXSCREEN), 640);
    EXPECT_EQ(host::GetSystemMetrics(host::SM_CYSCREEN), 480);
    EXPECT_EQ(Current(nullptr), (std::vector<int>{640, 480, 16, 60}));
    const host::HDC screen = host::GetDC(nullptr);
    EXPECT_EQ(host::GetDeviceCaps(screen, host::BITSPIXEL), 16);
    host::ReleaseDC(nullptr, screen);
    // The list of modes stays what the display offers.
    EXPECT_EQ(Listed(nullptr).size(), 20u);
    // Only the primary changes.
    EXPECT_EQ(Current(u"\\\\.\\DISPLAY2"), (std::vector<int>{1280, 1024, 32, 75}));

    // Without a rate asked for, the current rate is kept where offered.
    auto wide = Mode(1920, 1080, 32, 0);
    // The rate field is set but zero, and the 60 Hz carried over from the previous mode is kept.
    ASSERT_EQ(host::ChangeDisplaySettingsW(&wide, 0), host::DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(Current(nullptr), (std::vector<int>{1920, 1080, 32, 60}));
    auto slow = Mode(1920, 1080, 32, 50);
    ASSERT_EQ(host::ChangeDisplaySettingsW(&slow, 0), host::DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(Current(nullptr), (std::vector<int>{1920, 1080, 32, 50}));
    // No mode restores the desktop's own 1920x1080 at 32 bits and 60 Hz.
    EXPECT_EQ(host::ChangeDisplaySettingsW(nullptr, 0), host::DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(Current(nullptr), (std::vector<int>{1920, 1080, 32, 60}));

    // A new display list forgets a change.
    ASSERT_EQ(host::ChangeDisplaySettingsW(&small, 0), host::DISP_CHANGE_SUCCESSFUL);
    // Replacing the display list drops the 640x480 change.
    host::SetDisplaysForTesting({kPrimary});
    EXPECT_EQ(host::GetSystemMetrics(host::SM_CXSCREEN), 1920);
}

}  // namespace
