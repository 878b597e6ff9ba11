/*
 * Drives virtual pads through SDL's dummy driver and checks what the input layer makes of them:
 * pad numbering, XInput and raw states, dead zones, direction bits, keyboard merging, motor timing
 * and the start-up log. Most tests create their pads before Start, so the pads are there when
 * InitializeInputSystem enumerates them; a device added later reaches the layer when Pump delivers
 * the change. Raw and Bits move the clock one tick first, because a pad record is read at most
 * once per tick and a second query in the same tick gives the stored state. HoldRaw uses that same
 * rule to plant a state.
 */
#include <algorithm>
#include <fstream>
#include <sstream>

#include "input_fixture.h"
#include "test_support/temp_dir.h"
#include "test_support/virtual_pad.h"
#include "vudav/base/log.h"

namespace {

using namespace input_test;
using namespace VuDav;
using test_support::VirtualPad;

class JoypadTest : public InputTest {
protected:
    void Start() {
        OpenWithInput();
        // Start must come after the virtual pads are made, since pads are enumerated here; a
        // non-zero result stops the test.
        ASSERT_EQ(InitializeInputSystem(), 0);
    }
    PAD_RAW_STATE Raw(int pad) {
        // One tick forward, so the pad is read afresh instead of giving the state stored earlier
        // in this tick.
        Advance(1);
        PAD_RAW_STATE r{};
        EXPECT_EQ(GetPadRawState(pad, &r), 0);
        return r;
    }
    int Bits(int pad) {
        Advance(1);
        return GetPadInputBits(pad);
    }
    // A pad record whose raw state stays as set for this tick.
    void HoldRaw(int pad, const PAD_RAW_STATE& raw) {
        // Pad numbers start at 1, so pad n lives at index n - 1.
        PAD_RECORD& p = InputState.pads[pad - 1];
        p.raw = raw;
        // Marking the record as read at the current tick makes any further query in this tick use
        // raw as set, without reading the device.
        p.readOnce = 1;
        p.lastReadTime = static_cast<std::int32_t>(InputClockTick());
    }
};

// The device value that gives a trigger byte: SDL spreads a virtual
// trigger's whole axis over 0..32767, the host scales that to 0..255.
Sint16 TriggerFor(int byte) {
    // low and high bound the 0..32767 values the host scales to this byte, and low + high - 32768
    // is the device value SDL places midway between them. For 200: low 25700, high 25829, giving
    // 18761. For 255 the sum passes the axis end and is held at 32767.
    const int low = (byte * 32767 + 254) / 255, high = ((byte + 1) * 32767 + 254) / 255;
    return static_cast<Sint16>(std::min(32767, low + high - 32768));
}
// The lowest device value is a trigger at rest; 0 would sit halfway along the 0..32767 spread.
constexpr Sint16 kTriggerReleased = -32768;

TEST_F(JoypadTest, AControllerIsAnXInputPadAndGivesItsBits) {
    auto pad = VirtualPad::Controller();
    Start();
    ASSERT_EQ(InputState.padCount, 1);
    EXPECT_EQ(IsXInputPad(1), 1);
    EXPECT_EQ(std::u16string(InputState.pads[0].productName), u"Controller (XBOX 360 For Windows)");
    EXPECT_EQ(InputState.pads[0].buttonCount, 16);
    pad->Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    pad->Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    pad->Button(SDL_CONTROLLER_BUTTON_B, true);
    // Left stick fully left and up with B held. The expected bits are 2 for left, 8 for up, and
    // 0x20 for B, the second button as Buttons[1] shows.
    EXPECT_EQ(Bits(1), 2 | 8 | 0x20);
    const PAD_RAW_STATE r = Raw(1);
    EXPECT_EQ(r.X, -1000);
    EXPECT_EQ(r.Y, -1000);
    EXPECT_EQ(r.Buttons[1], 0x80);
    PAD_XINPUT_STATE x{};
    ASSERT_EQ(GetPadXInputState(1, &x), 0);
    EXPECT_EQ(x.Buttons[13], 1);  // B
    EXPECT_EQ(x.ThumbLX, -32768);
    // SDL's Y grows downwards and XInput's grows upwards, so SDL -32768 comes back as 32767 while
    // raw Y reads -1000.
    EXPECT_EQ(x.ThumbLY, 32767);
}

TEST_F(JoypadTest, XInputValuesBecomeRawAxesOutsideTheDeadZone) {
    auto pad = VirtualPad::Controller();
    Start();
    // 22937 is 0.35 of 65536, truncated from 22937.6.
    ASSERT_EQ(InputState.pads[0].deadZone, 22937u);  // 0.35
    // Both triggers rest at the low end, so only the axis under test moves Z.
    pad->Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, kTriggerReleased);
    pad->Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kTriggerReleased);
    const struct {
        int axis;
        Sint16 sdl;
        int PAD_RAW_STATE::*field;
        int expected;
    } table[] = {
        {SDL_CONTROLLER_AXIS_LEFTY, -32768, &PAD_RAW_STATE::Y, -1000},  // thumb Y 32,767 (up)
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, &PAD_RAW_STATE::Y, 1000},    // thumb Y -32,767
        {SDL_CONTROLLER_AXIS_LEFTY, 20000, &PAD_RAW_STATE::Y, 400},
        {SDL_CONTROLLER_AXIS_LEFTX, 11000, &PAD_RAW_STATE::X, 0},
        {SDL_CONTROLLER_AXIS_LEFTX, 11468, &PAD_RAW_STATE::X, 0},
        {SDL_CONTROLLER_AXIS_LEFTX, 20000, &PAD_RAW_STATE::X, 400},
        {SDL_CONTROLLER_AXIS_LEFTX, -20000, &PAD_RAW_STATE::X, -400},
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, &PAD_RAW_STATE::X, 1000},
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, &PAD_RAW_STATE::X, -1000},
        {SDL_CONTROLLER_AXIS_RIGHTX, 20000, &PAD_RAW_STATE::Rx, 400},
        {SDL_CONTROLLER_AXIS_RIGHTY, 20000, &PAD_RAW_STATE::Ry, 400},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, TriggerFor(200), &PAD_RAW_STATE::Z, 668},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, TriggerFor(89), &PAD_RAW_STATE::Z, 0},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TriggerFor(255), &PAD_RAW_STATE::Z, -1000},
    };
    // The thumb's dead-zone edge is 0.35 of 32767, about 11468.4. So 11000 and 11468 read 0, while
    // 20000 reads 400 on the 0..1000 scale. Byte 89 is under 0.35 of 255 and reads 0. The left
    // trigger drives Z up and the right drives it down.
    for (const auto& c : table) {
        SCOPED_TRACE(c.sdl);
        pad->Axis(c.axis, c.sdl);
        EXPECT_EQ(Raw(1).*c.field, c.expected);
        const bool trigger = c.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || c.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        // Each row puts its axis back to rest, so a leftover value cannot leak into a later row;
        // triggers rest at the low end and sticks at 0.
        pad->Axis(c.axis, trigger ? kTriggerReleased : 0);
    }
    // Equal pulls on the two triggers, which move Z in opposite directions, cancel.
    pad->Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, TriggerFor(200));
    pad->Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TriggerFor(200));
    EXPECT_EQ(Raw(1).Z, 0);  // the triggers pull against each other
}

TEST_F(JoypadTest, DeadZonesAreClampedAndApplied) {
    auto pad = VirtualPad::Controller();
    Start();
    const struct {
        double zone;
        std::uint32_t fixed;
        double real;
    } table[] = {{1.5, 65536, 1.0}, {-0.2, 0, 0.0}, {0.15, 9830, 0.15}, {0.5, 32768, 0.5}};
    for (const auto& c : table) {
        EXPECT_EQ(SetJoypadDeadZone(1, c.zone), 0);
        EXPECT_EQ(InputState.pads[0].deadZone, c.fixed);
        EXPECT_EQ(InputState.pads[0].deadZoneReal, c.real);
    }
    EXPECT_EQ(SetJoypadDeadZone(2, 0.5), 0);  // no such pad: nothing, and 0
    // With no dead zone the axis scales straight to 0..1000: 1 truncates to 0 and 3277 gives 100.
    SetJoypadDeadZone(1, 0.0);
    pad->Axis(SDL_CONTROLLER_AXIS_LEFTX, 1);
    EXPECT_EQ(Raw(1).X, 0);
    pad->Axis(SDL_CONTROLLER_AXIS_LEFTX, 3277);
    EXPECT_EQ(Raw(1).X, 100);
    // The whole half axis: only the ends count.
    SetJoypadDeadZone(1, 1.0);
    pad->Axis(SDL_CONTROLLER_AXIS_LEFTX, 32000);
    // Byte 254 falls short of a full press, so with the whole range dead it reads 0, like the
    // stick at 32000.
    pad->Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, TriggerFor(254));
    pad->Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kTriggerReleased);
    const PAD_RAW_STATE r = Raw(1);
    EXPECT_EQ(r.X, 0);
    EXPECT_EQ(r.Z, 0);
}

TEST_F(JoypadTest, TheDpadAndPovGiveDirections) {
    auto pad = VirtualPad::Controller();
    Start();
    // Each row holds the listed d-pad buttons. POV is in hundredths of a degree, clockwise from up
    // (9000 is right). The bits are 8 up, 4 right, 1 down and 2 left, with two of them on each
    // diagonal.
    const struct {
        std::vector<int> buttons;
        int pov;
        int bits;
    } dpad[] = {
        {{SDL_CONTROLLER_BUTTON_DPAD_UP}, 0, 8},
        {{SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, 4500, 8 | 4},
        {{SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, 9000, 4},
        {{SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, 13500, 4 | 1},
        {{SDL_CONTROLLER_BUTTON_DPAD_DOWN}, 18000, 1},
        {{SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT}, 22500, 1 | 2},
        {{SDL_CONTROLLER_BUTTON_DPAD_LEFT}, 27000, 2},
        {{SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_LEFT}, 31500, 8 | 2},
        {{}, -1, 0},
    };
    for (const auto& c : dpad) {
        SCOPED_TRACE(c.pov);
        for (int b : c.buttons) pad->Button(b, true);
        const PAD_RAW_STATE r = Raw(1);
        EXPECT_EQ(r.POV[0], c.pov);
        // Only the first POV is fed; the second stays -1, the value the centred row also gives.
        EXPECT_EQ(r.POV[1], -1);
        EXPECT_EQ(GetPadInputBits(1), c.bits);
        // Releasing the buttons before the next row keeps the rows independent.
        for (int b : c.buttons) pad->Button(b, false);
    }
    // A POV between the eight directions adds nothing.
    const struct {
        int pov;
        int bits;
    } povs[] = {{9000, 4}, {1000, 0}, {-1, 0}, {36000, 0}};
    for (const auto& c : povs) {
        PAD_RAW_STATE raw{};
        raw.POV[0] = c.pov;
        // HoldRaw plants the POV without any device read, and the query stays in the same tick, so
        // it sees the POV as planted.
        HoldRaw(1, raw);
        EXPECT_EQ(GetPadInputBits(1), c.bits) << c.pov;
    }
}

TEST_F(JoypadTest, TheKeyboardAssignmentMergesIntoTheBits) {
    Start();
    // No pad is connected, so only the keyboard assignment can give bits.
    ASSERT_EQ(InputState.padCount, 0);
    Key(SDL_SCANCODE_Z, true);
    // Z gives 0x10, the bit a first pad button gives. The flag alone gives the same bits as when
    // it is combined with pad 1, while pad 2's assignment adds nothing.
    EXPECT_EQ(Bits(PAD_INPUT_KEYBOARD), 0x10);
    EXPECT_EQ(Bits(1), 0);  // no pad, no keyboard asked
    EXPECT_EQ(Bits(PAD_INPUT_KEYBOARD | 1), 0x10);
    EXPECT_EQ(Bits(PAD_INPUT_KEYBOARD | 2), 0);  // pad 2's assignment is empty
    Key(SDL_SCANCODE_Z, false);
    const struct {
        SDL_Scancode key;
        int bit;
    } table[] = {{SDL_SCANCODE_KP_2, 0x1}, {SDL_SCANCODE_DOWN, 0x1}, {SDL_SCANCODE_LEFT, 0x2},
                 {SDL_SCANCODE_KP_6, 0x4}, {SDL_SCANCODE_UP, 0x8},   {SDL_SCANCODE_X, 0x20},
                 {SDL_SCANCODE_C, 0x40},   {SDL_SCANCODE_A, 0x80},   {SDL_SCANCODE_S, 0x100},
                 {SDL_SCANCODE_D, 0x200},  {SDL_SCANCODE_Q, 0x400},  {SDL_SCANCODE_W, 0x800},
                 {SDL_SCANCODE_ESCAPE, 0x1000}, {SDL_SCANCODE_SPACE, 0x2000}, {SDL_SCANCODE_RETURN, 0}};
    // Each key is pressed alone and released before the next; Return carries no bit in the default
    // assignment.
    for (const auto& c : table) {
        Key(c.key, true);
        EXPECT_EQ(Bits(PAD_INPUT_KEYBOARD), c.bit) << c.key;
        Key(c.key, false);
    }
    // With a pad, its own bits and the keys together.
    auto pad = VirtualPad::Controller();
    // SetupPads enumerates again, so the controller made after Start becomes pad 1.
    ASSERT_EQ(SetupPads(), 0);
    pad->Button(SDL_CONTROLLER_BUTTON_A, true);
    Key(SDL_SCANCODE_X, true);
    EXPECT_EQ(Bits(1), 0x10);
    // Pad button A (0x10) and key X (0x20) combine by OR only when the keyboard flag is given.
    EXPECT_EQ(Bits(PAD_INPUT_KEYBOARD | 1), 0x10 | 0x20);
}

TEST_F(JoypadTest, PlainJoysticksComeAfterControllersAndAreNeverListedTwice) {
    auto plain = VirtualPad::Plain(4, 12, 1);
    auto controller = VirtualPad::Controller();
    SetUseDirectInput(0);  // the joystick functions' road
    Start();
    // Controllers are numbered first, so the controller is pad 1 even though the plain joystick
    // was made earlier. The controller is not listed a second time as a joystick, so the count is
    // 2.
    ASSERT_EQ(InputState.padCount, 2);
    EXPECT_EQ(InputState.xinputPadCount, 1);
    EXPECT_EQ(IsXInputPad(1), 1);
    EXPECT_EQ(IsXInputPad(2), 0);
    // Numbers past the count, and 0, are not pads and give -1.
    EXPECT_EQ(IsXInputPad(3), -1);
    EXPECT_EQ(IsXInputPad(0), -1);
    EXPECT_EQ(InputState.pads[1].buttonCount, 12);
    EXPECT_EQ(InputState.pads[1].zAndR, 1);
    PAD_XINPUT_STATE x{};
    x.LeftTrigger = 9;
    // A non-XInput pad refuses the XInput query and clears the output, so the planted LeftTrigger
    // 9 becomes 0.
    EXPECT_EQ(GetPadXInputState(2, &x), -1);
    EXPECT_EQ(x.LeftTrigger, 0);
    const struct {
        int axis;
        Sint16 value;
        int PAD_RAW_STATE::*field;
        int expected;
    } table[] = {
        {0, -32768, &PAD_RAW_STATE::X, -1000}, {1, 32767, &PAD_RAW_STATE::Y, 1000},
        {0, -10000, &PAD_RAW_STATE::X, 0},     {0, -20000, &PAD_RAW_STATE::X, -400},
        {0, 20000, &PAD_RAW_STATE::X, 400},    {2, 32767, &PAD_RAW_STATE::Z, 1000},
        {3, -32768, &PAD_RAW_STATE::Rz, -1000}, {0, 0, &PAD_RAW_STATE::Rx, 0},
    };
    // Plain axes use the same dead zone as the thumbsticks: -10000 reads 0 and ±20000 reads ±400.
    // Axis 2 reaches Z and axis 3 reaches Rz, and Rx stays 0 with nothing feeding it.
    for (const auto& c : table) {
        SCOPED_TRACE(c.value);
        plain->Axis(c.axis, c.value);
        EXPECT_EQ(Raw(2).*c.field, c.expected);
        plain->Axis(c.axis, 0);
    }
    plain->Button(3, true);
    plain->Hat(0, SDL_HAT_RIGHT);
    const PAD_RAW_STATE r = Raw(2);
    EXPECT_EQ(r.Buttons[3], 0x80);
    EXPECT_EQ(r.POV[0], 9000);
    // Button 3 gives 0x10 << 3, and the hat's right gives 4.
    EXPECT_EQ(GetPadInputBits(2), (0x10 << 3) | 4);
    plain->Hat(0, SDL_HAT_CENTERED);
    EXPECT_EQ(Raw(2).POV[0], -1);
}

TEST_F(JoypadTest, BadPadNumbersGiveClearedStates) {
    Start();
    PAD_RAW_STATE r{};
    r.X = 5;
    // Pad 3 does not exist, so the call fails with -1 but still clears the output: X to 0 and each
    // POV to -1.
    EXPECT_EQ(GetPadRawState(3, &r), -1);
    EXPECT_EQ(r.X, 0);
    for (int pov : r.POV) EXPECT_EQ(pov, -1);
    // A null output with a bad number is also just -1.
    EXPECT_EQ(GetPadRawState(-7, nullptr), -1);
    EXPECT_EQ(GetPadInputBits(17), 0);
    EXPECT_EQ(GetPadInputBits(-1), 0);
    // Stopping a motor on a missing pad answers 0.
    EXPECT_EQ(StopPadMotor(4, -1), 0);
}

TEST_F(JoypadTest, DevicesThatComeAndGoAreRegisteredAfterTheDeviceChange) {
    auto plain = VirtualPad::Plain(2, 4, 0);
    SetUseDirectInput(0);
    Start();
    ASSERT_EQ(InputState.padCount, 1);
    auto controller = VirtualPad::Controller();
    // Pump delivers the device-added event; the new controller takes pad 1 and the joystick moves
    // to 2.
    Pump();
    ASSERT_EQ(InputState.padCount, 2);
    EXPECT_EQ(IsXInputPad(1), 1);
    EXPECT_EQ(IsXInputPad(2), 0);  // the joystick stays, after the controller
    controller->Button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(Bits(1), 0x10);
    controller.reset();
    // Dropping the virtual controller removes the device; after the next Pump the joystick is pad
    // 1 again.
    Pump();
    EXPECT_EQ(InputState.padCount, 1);
    EXPECT_EQ(IsXInputPad(1), 0);
}

TEST_F(JoypadTest, MotorsKeepTimeAndOnlyEverSendWhatTheyHold) {
    auto pad = VirtualPad::Controller();
    Start();
    // Resting motors are sent as resting (SDL passes on changes only).
    for (int i = 0; i < 3; ++i) {
        Advance(1000);
        ProcessJoypadVibration();
        RefreshJoypadVibration();
    }
    // The virtual pad records every send as a (first, second) pair, and with the motors at rest
    // each pair must be zero.
    for (auto [low, high] : pad->rumbles) {
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 0);
    }
    // A motor set going (nothing in the library does so) stops at its time.
    const auto sent = pad->rumbles.size();
    // Motor 0 feeds the first value of each pair and motor 1 the second, as this test and the next
    // one show.
    PAD_MOTOR& m = InputState.pads[0].motors[0];
    m.playing = 1;
    m.power = 5000;
    m.playTime = 100;
    m.lastTick = static_cast<std::int32_t>(InputClockTick());
    ProcessJoypadVibration();
    // Power 5000 of 10000 sends half of 65535, truncated to 32767.
    ASSERT_EQ(pad->rumbles.size(), sent + 1);
    EXPECT_EQ(pad->rumbles.back().first, 32767);
    ProcessJoypadVibration();
    EXPECT_EQ(pad->rumbles.size(), sent + 1);  // unchanged: nothing sent
    // playTime counts ticks from lastTick: 99 ticks on the motor still plays, and 100 ends it.
    Advance(99);
    ProcessJoypadVibration();
    EXPECT_EQ(m.playing, 1);
    Advance(1);
    ProcessJoypadVibration();
    EXPECT_EQ(m.playing, 0);
    // On stopping, power reads 10000 and a zero is sent.
    EXPECT_EQ(m.power, 10000);
    EXPECT_EQ(pad->rumbles.back().first, 0);
    // StopPadMotor stops either or both.
    m.playing = 1;
    InputState.pads[0].motors[1].playing = 1;
    // Motor number 1 stops only the second motor; -1 stops both.
    EXPECT_EQ(StopPadMotor(1, 1), 0);
    EXPECT_EQ(m.playing, 1);
    EXPECT_EQ(InputState.pads[0].motors[1].playing, 0);
    EXPECT_EQ(StopPadMotor(1, -1), 0);
    EXPECT_EQ(m.playing, 0);
}

TEST_F(JoypadTest, AnInactiveWindowSilencesTheMotors) {
    auto pad = VirtualPad::Controller();
    Start();
    PAD_MOTOR& m = InputState.pads[0].motors[1];
    m.playing = 1;
    m.power = 10000;
    // Play time -1 with power 10000, which sends the full 65535.
    m.playTime = -1;
    ProcessJoypadVibration();
    ASSERT_EQ(pad->rumbles.back().second, 65535);
    // When the window is inactive and may not run in the background, the refresh sends zero and
    // leaves the motor record playing, so allowing background running sends 65535 again.
    SystemState.active = 0;
    SystemState.settings.runInBackground = 0;
    RefreshJoypadVibration();
    EXPECT_EQ(pad->rumbles.back().second, 0);
    SystemState.settings.runInBackground = 1;
    RefreshJoypadVibration();
    EXPECT_EQ(pad->rumbles.back().second, 65535);
}


TEST_F(JoypadTest, StartAndEndWriteTheirLogLines) {
    // The log goes to a temporary folder so the test can read the file back.
    test_support::TempDir dir;
    auto controller = VirtualPad::IdentifiedController(0x045E, 0x028E);
    auto stick = VirtualPad::Identified(2, 2, 0, 0x1234, 0x5678, "test joystick");
    OpenWithInput();
    SetLogOutput(1);
    CloseLogFile();
    SetLogFolder(dir.Path16().c_str());
    // DirectInput is switched on so that the DirectInput enumeration lines appear.
    SetUseDirectInput(1);
    ASSERT_EQ(InitializeInputSystem(), 0);
    ASSERT_EQ(TerminateInputSystem(), 0);
    CloseLogFile();
    SetLogFolder(u"");
    SetLogOutput(0);
    std::ifstream in(dir.Path() + "/Log.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    // Lines in the order they must appear. The GUID line shows the product id 0x5678 ahead of the
    // vendor id 0x1234.
    const char* lines[] = {
        "XInput DLL の読み込み中... 成功",
        "DirectInput関係初期化処理",
        "DirectInput8 の取得を試みます...成功",
        "ジョイパッドの初期化... ",
        "XInput 対応コントローラー No.0 をチェック",
        "XInput 対応コントローラー No.0 の接続を確認しました",
        "XInput 対応コントローラー No.0 を入力ナンバー 1 で登録します",
        "XInput 対応コントローラー No.1 の接続は確認できませんでした",
        "DirectInput 対応入力装置を検出しました",
        "検出した DirectInput 対応入力装置の初期化を中断します",  // the controller, XInput's already
        "DirectInput 対応入力装置を検出しました",
        "Device Product GUID  : 56781234,0000,0000,00,00,50,49,44,56,49,44",
        "Device Instance Name : test joystick",
        "成功　ボタンの数は 2 個です",
        "検出した DirectInput 対応入力装置を入力ナンバー 2 で登録します",
        "検出した DirectInput 対応入力装置の初期化は正常に終了しました",
        "ジョイパッドの初期化は正常に終了しました",
        "マウスデバイスの取得に失敗しました",
        "キーボードデバイスの取得に失敗しました",
        "DirectInput 関連の初期化は正常に終了しました",
        "パッドの数は 2 個です",
        "DirectInput 関連の終了処理... 完了",
    };
    // Each search starts where the previous line was found, so the order is checked while other
    // lines may lie between.
    std::size_t at = 0;
    for (const char* line : lines) {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
}

}  // namespace
