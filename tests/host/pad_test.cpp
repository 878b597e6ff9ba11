/*
 * Tests of the host's pad layer, using virtual SDL devices in place of real hardware. Controllers
 * take the four XInput slots in the order they appear, and any further controller, like every
 * plain device, is listed as a winmm joystick. The tests check how buttons, axes, triggers and
 * rumble map to XInput values, what joystick capabilities, positions and hat angles are reported,
 * and which modules export these calls. The fixture resets pad state before and after each test,
 * so devices and slots never carry over from one test to the next.
 */
#include "host/pad/pad.h"

#include <gtest/gtest.h>

#include "host/module.h"
#include "host/testing.h"
#include "test_support/virtual_pad.h"

namespace {

using test_support::VirtualPad;

class HostPads : public ::testing::Test {
protected:
    void SetUp() override { host::ResetPadsForTesting(); }
    void TearDown() override { host::ResetPadsForTesting(); }

    // A slot counts as connected only when reading its state returns ERROR_SUCCESS.
    static bool Connected(host::DWORD user) {
        host::XINPUT_STATE s{};
        return host::XInputGetState(user, &s) == host::ERROR_SUCCESS;
    }
    // Joystick ids are counted upward from 0 until the first one that fails, so the count assumes
    // the ids have no gaps.
    static int Joysticks() {
        int n = 0;
        host::JOYCAPSW caps{};
        while (host::joyGetDevCapsW(static_cast<host::UINT_PTR>(n), &caps, sizeof caps) == host::JOYERR_NOERROR) ++n;
        return n;
    }
};

TEST_F(HostPads, ControllersTakeTheFourXInputSlotsAndTheRestAreJoysticks) {
    EXPECT_FALSE(Connected(0));
    EXPECT_EQ(Joysticks(), 0);
    std::vector<std::unique_ptr<VirtualPad>> pads;
    // One plain device comes first, then five controllers: the first four fill the XInput slots
    // and the fifth waits.
    pads.push_back(VirtualPad::Plain(2, 2, 0));
    for (int i = 0; i < 5; ++i) pads.push_back(VirtualPad::Controller());
    for (host::DWORD user = 0; user < 4; ++user) EXPECT_TRUE(Connected(user)) << user;
    // The fifth controller and the plain joystick, each listed once.
    EXPECT_EQ(Joysticks(), 2);
    // A slot freed goes to the controller that waited; the slots of the
    // others stay where they were.
    pads[2]->Button(SDL_CONTROLLER_BUTTON_Y, true);
    // This removes the controller in slot 0. The fifth controller moves into slot 0, while the one
    // in slot 1 keeps its slot, as the Y press read from slot 1 shows. Only the plain joystick
    // remains listed.
    pads.erase(pads.begin() + 1);
    host::XINPUT_STATE s{};
    ASSERT_EQ(host::XInputGetState(1, &s), host::ERROR_SUCCESS);
    EXPECT_EQ(s.Gamepad.wButtons, host::XINPUT_GAMEPAD_Y);
    EXPECT_TRUE(Connected(0));
    EXPECT_EQ(Joysticks(), 1);
    // An out-of-range slot or a null state pointer is a bad argument, which is a different result
    // from an empty slot.
    EXPECT_EQ(host::XInputGetState(4, &s), host::ERROR_BAD_ARGUMENTS);
    EXPECT_EQ(host::XInputGetState(0, nullptr), host::ERROR_BAD_ARGUMENTS);
    host::XINPUT_VIBRATION v{};
    EXPECT_EQ(host::XInputSetState(7, &v), host::ERROR_BAD_ARGUMENTS);
    // Once every device is gone, slot 0 reports not connected both for reading and for rumble.
    pads.clear();
    EXPECT_EQ(host::XInputGetState(0, &s), host::ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(host::XInputSetState(0, &v), host::ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(HostPads, ControllerStatesTakeXInputsRangesAndSigns) {
    auto pad = VirtualPad::Controller();
    host::XINPUT_STATE s{};
    ASSERT_EQ(host::XInputGetState(0, &s), host::ERROR_SUCCESS);
    // The packet number is kept so the test can check later that input changes advance it.
    const host::DWORD packet = s.dwPacketNumber;
    const struct {
        int button;
        host::WORD bit;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, host::XINPUT_GAMEPAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, host::XINPUT_GAMEPAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, host::XINPUT_GAMEPAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, host::XINPUT_GAMEPAD_DPAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_START, host::XINPUT_GAMEPAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, host::XINPUT_GAMEPAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, host::XINPUT_GAMEPAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, host::XINPUT_GAMEPAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, host::XINPUT_GAMEPAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, host::XINPUT_GAMEPAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_A, host::XINPUT_GAMEPAD_A},
        {SDL_CONTROLLER_BUTTON_B, host::XINPUT_GAMEPAD_B},
        {SDL_CONTROLLER_BUTTON_X, host::XINPUT_GAMEPAD_X},
        {SDL_CONTROLLER_BUTTON_Y, host::XINPUT_GAMEPAD_Y},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0},
    };
    // Each button is pressed alone, so wButtons must be exactly its bit; the guide button has no
    // XInput bit and reads as 0.
    for (const auto& b : buttons) {
        pad->Button(b.button, true);
        ASSERT_EQ(host::XInputGetState(0, &s), host::ERROR_SUCCESS);
        EXPECT_EQ(s.Gamepad.wButtons, b.bit) << b.button;
        pad->Button(b.button, false);
    }
    EXPECT_NE(s.dwPacketNumber, packet);
    const struct {
        int axis;
        Sint16 value;
        // A pointer to member lets one loop check each thumbstick field.
        std::int16_t host::XINPUT_GAMEPAD::*field;
        int expected;
    } axes[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, &host::XINPUT_GAMEPAD::sThumbLX, -32768},
        {SDL_CONTROLLER_AXIS_LEFTY, -32768, &host::XINPUT_GAMEPAD::sThumbLY, 32767},  // up
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, &host::XINPUT_GAMEPAD::sThumbLY, -32767},
        {SDL_CONTROLLER_AXIS_RIGHTX, 1234, &host::XINPUT_GAMEPAD::sThumbRX, 1234},
        {SDL_CONTROLLER_AXIS_RIGHTY, 100, &host::XINPUT_GAMEPAD::sThumbRY, -100},
    };
    // X values pass through unchanged, while Y values are negated: SDL -32768 (up) becomes 32767,
    // the nearest value that fits, 32767 becomes -32767, and 100 on the right stick becomes -100.
    for (const auto& a : axes) {
        pad->Axis(a.axis, a.value);
        ASSERT_EQ(host::XInputGetState(0, &s), host::ERROR_SUCCESS);
        EXPECT_EQ(s.Gamepad.*a.field, a.expected) << a.value;
        // Each axis goes back to 0 so the next row starts centred.
        pad->Axis(a.axis, 0);
    }
    // Triggers: SDL's 0..32767 as 0..255 (a virtual trigger's whole axis
    // spreads over that range).
    pad->Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    // The bottom of the trigger axis, -32768, reads as 0.
    pad->Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    ASSERT_EQ(host::XInputGetState(0, &s), host::ERROR_SUCCESS);
    EXPECT_EQ(s.Gamepad.bLeftTrigger, 255);
    EXPECT_EQ(s.Gamepad.bRightTrigger, 0);
    // Rumble reaches the device.
    host::XINPUT_VIBRATION v{1000, 65535};
    ASSERT_EQ(host::XInputSetState(0, &v), host::ERROR_SUCCESS);
    ASSERT_FALSE(pad->rumbles.empty());
    EXPECT_EQ(pad->rumbles.back(), std::make_pair(Uint16{1000}, Uint16{65535}));
}

TEST_F(HostPads, JoysticksReportCapabilitiesPositionsButtonsAndHats) {
    // The reported capabilities show five axes and a hat for this device.
    auto stick = VirtualPad::Plain(5, 40, 1);
    host::JOYCAPSW caps{};
    ASSERT_EQ(host::joyGetDevCapsW(0, &caps, sizeof caps), host::JOYERR_NOERROR);
    EXPECT_EQ(caps.wNumAxes, 5u);
    EXPECT_EQ(caps.wNumButtons, 32u);  // the rest cannot be told
    // Beyond X and Y, the five axes give the Z, R and U flags, and the hat adds POV with
    // continuous angles.
    EXPECT_EQ(caps.wCaps, host::JOYCAPS_HASZ | host::JOYCAPS_HASR | host::JOYCAPS_HASU | host::JOYCAPS_HASPOV |
                              host::JOYCAPS_POVCTS);
    EXPECT_EQ(std::u16string(caps.szPname), u"test joystick");
    // A size one byte short is refused as an invalid parameter, and id 1, past the only joystick,
    // gives JOYERR_PARMS.
    EXPECT_EQ(host::joyGetDevCapsW(0, &caps, sizeof caps - 1), host::MMSYSERR_INVALPARAM);
    EXPECT_EQ(host::joyGetDevCapsW(1, &caps, sizeof caps), host::JOYERR_PARMS);
    host::JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = host::JOY_RETURNALL;
    // Positions are the SDL value shifted up by 32768: -32768 becomes 0, 32767 becomes 0xFFFF, and
    // an untouched third axis reads 0x8000.
    stick->Axis(0, -32768);
    stick->Axis(1, 32767);
    stick->Button(0, true);
    // Buttons 0 and 31 set bits 0 and 31, giving 0x80000001, and dwButtonNumber counts the two
    // that are held.
    stick->Button(31, true);
    ASSERT_EQ(host::joyGetPosEx(0, &info), host::JOYERR_NOERROR);
    EXPECT_EQ(info.dwXpos, 0u);
    EXPECT_EQ(info.dwYpos, 0xFFFFu);
    EXPECT_EQ(info.dwZpos, 0x8000u);
    EXPECT_EQ(info.dwVpos, 0x7FFFu);  // no sixth axis
    EXPECT_EQ(info.dwButtons, 0x80000001u);
    EXPECT_EQ(info.dwButtonNumber, 2u);
    const struct {
        Uint8 hat;
        host::DWORD pov;
    } hats[] = {{SDL_HAT_CENTERED, host::JOY_POVCENTERED}, {SDL_HAT_UP, 0},        {SDL_HAT_RIGHTUP, 4500},
                {SDL_HAT_RIGHT, 9000},                     {SDL_HAT_RIGHTDOWN, 13500}, {SDL_HAT_DOWN, 18000},
                {SDL_HAT_LEFTDOWN, 22500},                 {SDL_HAT_LEFT, 27000},  {SDL_HAT_LEFTUP, 31500}};
    // Hat directions are reported in hundredths of a degree, clockwise from up, and a centred hat
    // gives JOY_POVCENTERED.
    for (const auto& h : hats) {
        stick->Hat(0, h.hat);
        ASSERT_EQ(host::joyGetPosEx(0, &info), host::JOYERR_NOERROR);
        EXPECT_EQ(info.dwPOV, h.pov) << int{h.hat};
    }
    // A zero size or a null pointer is an invalid parameter; an id with no device gives
    // JOYERR_PARMS.
    info.dwSize = 0;
    EXPECT_EQ(host::joyGetPosEx(0, &info), host::MMSYSERR_INVALPARAM);
    EXPECT_EQ(host::joyGetPosEx(0, nullptr), host::MMSYSERR_INVALPARAM);
    info.dwSize = sizeof info;
    EXPECT_EQ(host::joyGetPosEx(3, &info), host::JOYERR_PARMS);
}

TEST_F(HostPads, TheModulesExportThePadCalls) {
    // xinput1_4.dll and winmm.dll export the host's pad functions themselves, while xinput1_3.dll
    // does not load at all.
    host::HMODULE x = host::LoadLibraryA("xinput1_4.dll");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(host::GetProcAddress(x, "XInputGetState"), host::Export(&host::XInputGetState));
    EXPECT_EQ(host::GetProcAddress(x, "XInputSetState"), host::Export(&host::XInputSetState));
    host::FreeLibrary(x);
    EXPECT_EQ(host::LoadLibraryA("xinput1_3.dll"), nullptr);
    host::HMODULE w = host::LoadLibraryA("winmm.dll");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(host::GetProcAddress(w, "joyGetPosEx"), host::Export(&host::joyGetPosEx));
    EXPECT_EQ(host::GetProcAddress(w, "joyGetDevCapsW"), host::Export(&host::joyGetDevCapsW));
    host::FreeLibrary(w);
}

}  // namespace
