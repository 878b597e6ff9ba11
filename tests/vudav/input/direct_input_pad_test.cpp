// Pads read through the device-input layer, on SDL's virtual joysticks.
#include <string>

#include "input_fixture.h"
#include "test_support/virtual_pad.h"

namespace {

using namespace input_test;
using namespace VuDav;
using test_support::VirtualPad;

constexpr Uint16 kXInputVendor = 0x045E, kXInputProduct = 0x028E;

class DirectInputPadTest : public InputTest {
protected:
    void TearDown() override {
        host::SetForceFeedbackRecordingForTesting(false);
        InputTest::TearDown();
    }
    void Start() {
        OpenWithInput();
        SetUseDirectInput(1);
        ASSERT_EQ(InitializeInputSystem(), 0);
        ASSERT_NE(DirectInputObject(), nullptr);
    }
    PAD_RAW_STATE Raw(int pad) {
        Advance(1);
        PAD_RAW_STATE r{};
        EXPECT_EQ(GetPadRawState(pad, &r), 0);
        return r;
    }
    int Bits(int pad) {
        Advance(1);
        return GetPadInputBits(pad);
    }
    static std::u16string Name(int pad) { return InputState.pads[pad - 1].instanceName; }
    static std::string Ascii(int pad) {
        const std::u16string name = Name(pad);
        return std::string(name.begin(), name.end());
    }
};

TEST_F(DirectInputPadTest, AxesPovsAndThe32ButtonsReachThePadState) {
    auto pad = VirtualPad::Identified(6, 32, 2, 0x1234, 0x5678, "six axis stick");
    Start();
    ASSERT_EQ(InputState.padCount, 1);
    EXPECT_EQ(IsXInputPad(1), 0);
    EXPECT_NE(InputState.pads[0].device, nullptr);
    EXPECT_EQ(InputState.pads[0].buttonCount, 32);
    EXPECT_EQ(Name(1), u"six axis stick");
    EXPECT_EQ(InputState.pads[0].productGuid.Data1, 0x56781234u);
    // The device gives -1000..1000 through the default dead zone of 0.35:
    // 22118 is 67.5 % of the half axis, half way from the zone to the end.
    const struct {
        int axis;
        Sint16 value;
        int PAD_RAW_STATE::*field;
        int expected;
    } axes[] = {
        {0, -32768, &PAD_RAW_STATE::X, -1000}, {0, 32767, &PAD_RAW_STATE::X, 1000},
        {0, 10000, &PAD_RAW_STATE::X, 0},      {0, 22118, &PAD_RAW_STATE::X, 500},
        {1, -22118, &PAD_RAW_STATE::Y, -500},  {2, 32767, &PAD_RAW_STATE::Z, 1000},
        {3, -32768, &PAD_RAW_STATE::Rx, -1000}, {4, 32767, &PAD_RAW_STATE::Ry, 1000},
        {5, -32768, &PAD_RAW_STATE::Rz, -1000},
    };
    for (const auto& c : axes) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << " at " << c.value);
        pad->Axis(c.axis, c.value);
        EXPECT_EQ(Raw(1).*c.field, c.expected);
        pad->Axis(c.axis, 0);
    }
    const struct {
        Uint8 hat;
        int pov, bits;
    } hats[] = {
        {SDL_HAT_UP, 0, 8},          {SDL_HAT_RIGHTUP, 4500, 8 | 4},  {SDL_HAT_RIGHT, 9000, 4},
        {SDL_HAT_RIGHTDOWN, 13500, 4 | 1}, {SDL_HAT_DOWN, 18000, 1}, {SDL_HAT_LEFTDOWN, 22500, 1 | 2},
        {SDL_HAT_LEFT, 27000, 2},    {SDL_HAT_LEFTUP, 31500, 8 | 2},  {SDL_HAT_CENTERED, -1, 0},
    };
    for (const auto& c : hats) {
        SCOPED_TRACE(c.pov);
        pad->Hat(0, c.hat);
        Raw(1);  // a push let go reads once more after it ends
        EXPECT_EQ(Raw(1).POV[0], c.pov);
        EXPECT_EQ(GetPadInputBits(1), c.bits);
    }
    pad->Hat(1, SDL_HAT_LEFT);
    const PAD_RAW_STATE second = Raw(1);
    EXPECT_EQ(second.POV[1], 27000);
    EXPECT_EQ(second.POV[2], -1);
    EXPECT_EQ(second.POV[3], -1);
    EXPECT_EQ(GetPadInputBits(1), 0);  // only the first hat gives directions
    pad->Hat(1, SDL_HAT_CENTERED);
    for (int b = 0; b < 32; ++b) {
        SCOPED_TRACE(b);
        pad->Button(b, true);
        const PAD_RAW_STATE r = Raw(1);
        for (int j = 0; j < 32; ++j) EXPECT_EQ(r.Buttons[j], j == b ? 0x80 : 0);
        EXPECT_EQ(GetPadInputBits(1), b < 24 ? 0x10 << b : 0);
        pad->Button(b, false);
        Raw(1);
    }
}

TEST_F(DirectInputPadTest, TheDeadZoneIsTheDevicesOwn) {
    auto pad = VirtualPad::Identified(2, 4, 0, 0x1234, 0x0001, "stick");
    Start();
    host::IDirectInputDevice8W* device = InputState.pads[0].device;
    ASSERT_NE(device, nullptr);
    const auto zone = [&](host::DWORD offset) {
        host::DIPROPDWORD v{};
        v.diph = {sizeof v, sizeof(host::DIPROPHEADER), offset, host::DIPH_BYOFFSET};
        EXPECT_EQ(device->GetProperty(host::DIPROP(host::DIPROP_DEADZONE), &v.diph), host::DI_OK);
        return v.dwData;
    };
    EXPECT_EQ(zone(host::DIJOFS_X), 3499u);  // 22,937 x 10,000 >> 16
    host::DIPROPRANGE range{};
    range.diph = {sizeof range, sizeof(host::DIPROPHEADER), host::DIJOFS_Y, host::DIPH_BYOFFSET};
    ASSERT_EQ(device->GetProperty(host::DIPROP(host::DIPROP_RANGE), &range.diph), host::DI_OK);
    EXPECT_EQ(range.lMin, -1000);
    EXPECT_EQ(range.lMax, 1000);
    const struct {
        double zone;
        host::DWORD device;
        Sint16 value;
        int x;
    } table[] = {
        {0.0, 0, 3277, 100},      // no zone: linear
        {0.5, 5000, 16383, 0},    // inside
        {0.5, 5000, 24575, 500},  // 75 %: half way out of the zone
        {1.5, 10000, 32767, 0},  // clamped: the whole half axis is dead
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(SetJoypadDeadZone(1, c.zone), 0);
        EXPECT_EQ(zone(host::DIJOFS_X), c.device);
        EXPECT_EQ(zone(host::DIJOFS_Y), c.device);
        pad->Axis(0, c.value);
        EXPECT_EQ(Raw(1).X, c.x);
    }
}

TEST_F(DirectInputPadTest, XInputPadsAreNotTakenTwiceAndComeFirst) {
    auto stick = VirtualPad::Identified(2, 8, 1, 0x1111, 0x2222, "first stick");
    auto controller = VirtualPad::IdentifiedController(kXInputVendor, kXInputProduct);
    auto named = VirtualPad::Identified(2, 4, 0, 0x3333, 0x4444, "pad (xbox 360 for windows) clone");
    auto other = VirtualPad::Identified(2, 10, 0, 0x5555, 0x6666, "second stick");
    Start();
    // The controller through XInput only; the named one is taken for an
    // XInput device too and skipped while an XInput pad is registered.
    ASSERT_EQ(InputState.padCount, 3) << Ascii(2) << "|" << Ascii(3) << "|" << Ascii(4);
    EXPECT_EQ(InputState.xinputPadCount, 1);
    EXPECT_EQ(IsXInputPad(1), 1);
    EXPECT_EQ(Name(2), u"first stick");
    EXPECT_EQ(Name(3), u"second stick");
    EXPECT_EQ(InputState.pads[2].buttonCount, 10);
    stick->Button(2, true);
    controller->Button(SDL_CONTROLLER_BUTTON_A, true);
    other->Button(1, true);
    EXPECT_EQ(Bits(1), 0x10);
    EXPECT_EQ(Bits(2), 0x10 << 2);
    EXPECT_EQ(Bits(3), 0x10 << 1);
    // Without an XInput pad, the named device is used.
    controller.reset();
    Pump();
    ASSERT_EQ(InputState.xinputPadCount, 0);
    ASSERT_EQ(InputState.padCount, 3);
    EXPECT_EQ(Name(1), u"first stick");
    EXPECT_EQ(Name(2), u"pad (xbox 360 for windows) clone");
    EXPECT_EQ(Name(3), u"second stick");
}

TEST_F(DirectInputPadTest, ARemovedPadReadsReleasedAndIsLetGo) {
    auto pad = VirtualPad::Identified(2, 4, 1, 0x1234, 0x0002, "going");
    Start();
    pad->Button(0, true);
    pad->Hat(0, SDL_HAT_UP);
    pad->Axis(0, 32767);
    EXPECT_EQ(Bits(1), 0x10 | 8 | 4);
    pad.reset();
    // The read finds the device gone, the device change re-registers the
    // pads, and the number reads as no pad.
    EXPECT_EQ(Bits(1), 0);
    PAD_RAW_STATE r{};
    Advance(1);
    EXPECT_EQ(GetPadRawState(1, &r), -1);
    for (int pov : r.POV) EXPECT_EQ(pov, -1);
    Pump();
    EXPECT_EQ(InputState.padCount, 0);
    EXPECT_EQ(InputState.pads[0].device, nullptr);
}

TEST_F(DirectInputPadTest, ATapBetweenTwoReadsReadsOnceAsDown) {
    auto pad = VirtualPad::Identified(2, 4, 1, 0x1234, 0x0003, "tapped");
    Start();
    EXPECT_EQ(Bits(1), 0);
    // Press and release reach SDL's event queue between two reads.
    pad->Button(1, true);
    SDL_JoystickUpdate();
    pad->Button(1, false);
    SDL_JoystickUpdate();
    EXPECT_EQ(Bits(1), 0x20);
    EXPECT_EQ(Bits(1), 0);
    pad->Hat(0, SDL_HAT_DOWN);
    SDL_JoystickUpdate();
    pad->Hat(0, SDL_HAT_CENTERED);
    SDL_JoystickUpdate();
    EXPECT_EQ(Bits(1), 1);
    EXPECT_EQ(Bits(1), 0);
    // A held button is not doubled: it reads down while held, then up.
    pad->Button(2, true);
    EXPECT_EQ(Bits(1), 0x40);
    EXPECT_EQ(Bits(1), 0x40);
    pad->Button(2, false);
    EXPECT_EQ(Bits(1), 0);
}

TEST_F(DirectInputPadTest, ForceFeedbackGoesThroughTheTwoEffects) {
    host::SetForceFeedbackRecordingForTesting(true);
    auto pad = VirtualPad::Identified(2, 4, 0, 0x1234, 0x0004, "rumbling");
    Start();
    PAD_RECORD& p = InputState.pads[0];
    ASSERT_NE(p.motors[0].effect, nullptr);
    ASSERT_NE(p.motors[1].effect, nullptr);
    auto calls = host::ForceFeedbackCallsForTesting();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].action, "create");
    EXPECT_TRUE(calls[0].type == host::GUID_Sine);
    EXPECT_EQ(calls[0].magnitude, 10000);
    EXPECT_EQ(calls[0].period, 1500000u);
    EXPECT_EQ(calls[0].duration, host::INFINITE);
    EXPECT_TRUE(calls[1].type == host::GUID_ConstantForce);
    EXPECT_EQ(calls[1].instance, pad->Id());

    // Nothing in the library starts a motor; one set going by hand plays
    // its effect at its power, then stops at its time.
    host::SetForceFeedbackRecordingForTesting(true);
    ProcessJoypadVibration();
    PAD_MOTOR& m = p.motors[0];
    m.playing = 1;
    m.power = 6000;
    m.playTime = 100;
    m.lastTick = static_cast<std::int32_t>(InputClockTick());
    RefreshJoypadVibration();
    calls = host::ForceFeedbackCallsForTesting();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].action, "params");
    EXPECT_EQ(calls[calls.size() - 2].magnitude, 6000);
    EXPECT_TRUE(calls.back().type == host::GUID_ConstantForce);
    EXPECT_EQ(calls.back().action, "start");
    // The same power again sends nothing until a second has passed.
    const auto sent = calls.size();
    RefreshJoypadVibration();
    EXPECT_EQ(host::ForceFeedbackCallsForTesting().size(), sent);
    Advance(150);
    ProcessJoypadVibration();
    EXPECT_EQ(m.playing, 0);
    calls = host::ForceFeedbackCallsForTesting();
    bool stopped = false;
    for (std::size_t i = sent; i < calls.size(); ++i) stopped |= calls[i].action == "stop";
    EXPECT_TRUE(stopped);
    // The end lets both effects go.
    host::SetForceFeedbackRecordingForTesting(true);
    ASSERT_EQ(TerminateInputSystem(), 0);
    int released = 0;
    for (const auto& c : host::ForceFeedbackCallsForTesting()) released += c.action == "release";
    EXPECT_EQ(released, 2);
}

TEST_F(DirectInputPadTest, APadWithoutHapticsHasNoEffects) {
    auto pad = VirtualPad::Identified(2, 4, 0, 0x1234, 0x0005, "still");
    Start();
    PAD_RECORD& p = InputState.pads[0];
    EXPECT_EQ(p.motors[0].effect, nullptr);
    EXPECT_EQ(p.motors[1].effect, nullptr);
    p.motors[0].playing = 1;
    ProcessJoypadVibration();  // nothing to send to, nothing breaks
    EXPECT_EQ(StopPadMotor(1, -1), 0);
    EXPECT_EQ(p.motors[0].playing, 0);
}

TEST_F(DirectInputPadTest, AKeyTappedBetweenTwoReadsReadsOnceAsDown) {
    Start();
    EXPECT_EQ(IsKeyPressed(0xD0), 0);
    // Both events through SDL's queue before the next read.
    Key(SDL_SCANCODE_DOWN, true);
    Key(SDL_SCANCODE_DOWN, false);
    Advance(1);
    EXPECT_EQ(IsKeyPressed(0xD0), 1);
    Advance(1);
    EXPECT_EQ(IsKeyPressed(0xD0), 0);
    // A key held is down at every read and up once let go.
    Key(SDL_SCANCODE_Z, true);
    Advance(1);
    EXPECT_EQ(IsKeyPressed(0x2C), 1);
    Advance(1);
    EXPECT_EQ(IsKeyPressed(0x2C), 1);
    Key(SDL_SCANCODE_Z, false);
    Advance(1);
    EXPECT_EQ(IsKeyPressed(0x2C), 0);
}

}  // namespace
