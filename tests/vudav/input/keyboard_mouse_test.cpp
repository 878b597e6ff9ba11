/*
 * Checks the keyboard, mouse, wheel, cursor and touch parts of the input layer. Each test injects
 * SDL events or posts window messages to the library window, then queries through the public
 * functions and the shared InputState and SystemState records. New input shows only after Advance
 * moves the clock a tick, because keyboard and mouse state are read at most once per tick. Pump
 * runs the window procedure over posted messages. The fixture resets the input record and hooks,
 * so each test begins with the input system stopped.
 */
#include <cstdint>
#include <cstring>

#include "input_fixture.h"
#include "vudav/base/base_functions.h"
#include "vudav/system/neighbours.h"

namespace {

using namespace input_test;
using namespace VuDav;

TEST_F(InputTest, TheFirstKeyQueryStartsTheInputSystemAndAnswersZero) {
    OpenWithInput();
    Key(SDL_SCANCODE_A, true);
    Pump();
    // Nothing has started the input system yet, so the pending key is still unread.
    ASSERT_EQ(InputState.initialized, 0);
    // The first query starts the system and answers 0, since no state has been read; a tick later
    // the held A (0x1E) shows.
    EXPECT_EQ(IsKeyPressed(0x1E), 0);
    EXPECT_EQ(InputState.initialized, 1);
    Advance(1);
    EXPECT_EQ(IsKeyPressed(0x1E), 1);
    // The pad queries start it the same way.
    TerminateInputSystem();
    // After a terminate, a pad query starts the system the same way and gives no bits.
    EXPECT_EQ(GetPadInputBits(PAD_INPUT_KEYBOARD), 0);
    EXPECT_EQ(InputState.initialized, 1);
    // Once the window is asked to close nothing starts.
    TerminateInputSystem();
    SystemState.closeRequested = 1;
    // With close requested the query answers 0 and the system stays stopped.
    EXPECT_EQ(IsKeyPressed(0x1E), 0);
    EXPECT_EQ(InputState.initialized, 0);
}

TEST_F(InputTest, AJapaneseKeyboardsKeysGiveTheirKeyCodes) {
    OpenWithInput();
    ASSERT_EQ(InitializeInputSystem(), 0);
    // Each key must set exactly one entry of the 256-entry state, at its code; the codes are the
    // library's key codes, not SDL scancodes.
    const struct {
        SDL_Scancode key;
        int code;
    } table[] = {
        {SDL_SCANCODE_A, 0x1E},          {SDL_SCANCODE_Z, 0x2C},          {SDL_SCANCODE_1, 0x02},
        {SDL_SCANCODE_0, 0x0B},          {SDL_SCANCODE_ESCAPE, 0x01},     {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_SPACE, 0x39},      {SDL_SCANCODE_UP, 0xC8},         {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_MINUS, 0x0C},      {SDL_SCANCODE_EQUALS, 0x90},     {SDL_SCANCODE_LEFTBRACKET, 0x91},
        {SDL_SCANCODE_RIGHTBRACKET, 0x1A}, {SDL_SCANCODE_BACKSLASH, 0x1B}, {SDL_SCANCODE_SEMICOLON, 0x27},
        {SDL_SCANCODE_APOSTROPHE, 0x92}, {SDL_SCANCODE_GRAVE, 0x94},      {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
        {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
        {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_LCTRL, 0x1D},      {SDL_SCANCODE_RCTRL, 0x9D},      {SDL_SCANCODE_LALT, 0x38},
        {SDL_SCANCODE_RALT, 0xB8},       {SDL_SCANCODE_F1, 0x3B},         {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_KP_0, 0x52},       {SDL_SCANCODE_KP_8, 0x48},       {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_DELETE, 0xD3},     {SDL_SCANCODE_HOME, 0xC7},       {SDL_SCANCODE_PAGEDOWN, 0xD1},
        {SDL_SCANCODE_CAPSLOCK, 0x3A},   {SDL_SCANCODE_PAUSE, 0xC5},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.code);
        Key(c.key, true);
        // A tick forward after each press and each release, so the keyboard is read again.
        Advance(1);
        EXPECT_EQ(IsKeyPressed(c.code), 1);
        std::uint8_t all[256];
        ASSERT_EQ(GetAllKeyStates(all), 0);
        // Virtual key 0x0D stands for both Enter keys.
        for (int i = 0; i < 256; ++i) EXPECT_EQ(all[i], i == c.code || (c.code == 0x1C && i == 0x9C) ? 1 : 0) << i;
        Key(c.key, false);
        Advance(1);
        EXPECT_EQ(IsKeyPressed(c.code), 0);
    }
    // Both Enter keys come from the one virtual key.
    Key(SDL_SCANCODE_KP_ENTER, true);
    Advance(1);
    EXPECT_EQ(IsKeyPressed(0x1C), 1);
    EXPECT_EQ(IsKeyPressed(0x9C), 1);
    // Codes outside 0..255 answer 0.
    EXPECT_EQ(IsKeyPressed(-1), 0);
    EXPECT_EQ(IsKeyPressed(256), 0);
}

TEST_F(InputTest, TheKeyboardIsReadAtMostOncePerTick) {
    OpenWithInput();
    ASSERT_EQ(InitializeInputSystem(), 0);
    Advance(1);
    EXPECT_EQ(IsKeyPressed(0x1E), 0);
    Key(SDL_SCANCODE_A, true);
    EXPECT_EQ(IsKeyPressed(0x1E), 0);  // the same tick: the stored state
    Advance(1);
    EXPECT_EQ(IsKeyPressed(0x1E), 1);
    // The message call's own refresh does not pump, and is refused while a
    // read is under way.
    InputState.keyboardReadGuard = 1;
    Advance(1);
    EXPECT_EQ(RefreshKeyboardState(0), 0);
    InputState.keyboardReadGuard = 0;
    // With the guard clear the same call refreshes and answers 1.
    EXPECT_EQ(RefreshKeyboardState(0), 1);
}

TEST_F(InputTest, MouseButtonsComeFromTheKeyState) {
    OpenWithInput();
    const struct {
        Uint8 button;
        int bit;
    } table[] = {{SDL_BUTTON_LEFT, 1}, {SDL_BUTTON_RIGHT, 2}, {SDL_BUTTON_MIDDLE, 4}, {SDL_BUTTON_X1, 8},
                 {SDL_BUTTON_X2, 16}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.bit);
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = host::SdlWindowIdForTesting(window);
        e.button.button = c.button;
        host::InjectSdlEvent(e);
        Advance(1);
        EXPECT_EQ(GetMouseButtonState(), c.bit);
        // The same event with only its type changed releases the same button.
        e.type = SDL_MOUSEBUTTONUP;
        host::InjectSdlEvent(e);
        Advance(1);
        EXPECT_EQ(GetMouseButtonState(), 0);
    }
    // Before Vista the X buttons are not read.
    SystemState.osCode = 0x107;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = host::SdlWindowIdForTesting(window);
    e.button.button = SDL_BUTTON_X1;
    host::InjectSdlEvent(e);
    Advance(1);
    // With this OS code even a held X1 reads as no button.
    EXPECT_EQ(GetMouseButtonState(), 0);
}

// A click whose press and release both reach the window between two reads
// (a quick click on a slow frame) reads as held once, even when a key
// query's read a tick earlier showed it first; a held button is not doubled.
TEST_F(InputTest, AClickBetweenTwoReadsReadsOnceAsHeld) {
    OpenWithInput();
    const auto button = [this](Uint8 which, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = host::SdlWindowIdForTesting(window);
        e.button.button = which;
        host::InjectSdlEvent(e);
    };
    std::uint8_t keys[256];
    // A key read here fixes this tick's state.
    EXPECT_EQ(GetAllKeyStates(keys), 0);
    Advance(1);
    EXPECT_EQ(GetMouseButtonState(), 0);
    // Press and release both arrive before the next read.
    button(SDL_BUTTON_LEFT, true);
    button(SDL_BUTTON_LEFT, false);
    Advance(1);
    // This key read, a tick before the mouse query, is the earlier read that could show the click
    // first.
    EXPECT_EQ(GetAllKeyStates(keys), 0);
    Advance(1);
    EXPECT_EQ(GetMouseButtonState(), 1);
    Advance(1);
    // One tick later the click is gone, because its release was already in.
    EXPECT_EQ(GetMouseButtonState(), 0);
    button(SDL_BUTTON_RIGHT, true);
    Advance(1);
    // A button that is really held reads 2 on consecutive ticks instead of ending like a click.
    EXPECT_EQ(GetMouseButtonState(), 2);
    Advance(1);
    EXPECT_EQ(GetMouseButtonState(), 2);
    button(SDL_BUTTON_RIGHT, false);
    Advance(1);
    EXPECT_EQ(GetMouseButtonState(), 0);
}

TEST_F(InputTest, TheWheelGivesWholeNotchesAndKeepsTheRest) {
    OpenWithInput();
    const struct {
        std::vector<int> deltas;
        // A notch is 120. With clear 1 the whole notches come out of the stored total and the
        // remainder stays; with clear 0 the total is left as it is. So 120 + 60 gives 1 and keeps
        // 60, -360 gives -3 and keeps 0, and 30 gives 0.
        int clear;
        int notches;
        int kept;
    } table[] = {
        {{120, 60}, 1, 1, 60},
        {{-120, -60}, 1, -1, -60},
        {{120, 60}, 0, 1, 180},
        {{30}, 1, 0, 30},
        {{-240, -120}, 1, -3, 0},
    };
    for (const auto& c : table) {
        // The total is reset by hand so the rows do not add up.
        SystemState.wheel = 0;
        // The delta rides in the high word of wParam, as in the window message.
        for (int d : c.deltas) Post(host::WM_MOUSEWHEEL, host::MAKEWPARAM(0, d));
        Pump();
        EXPECT_EQ(GetMouseWheelRotation(c.clear), c.notches);
        EXPECT_EQ(SystemState.wheel, c.kept);
    }
    // A turn the other way starts afresh in the window procedure.
    SystemState.wheel = 0;
    Post(host::WM_MOUSEWHEEL, host::MAKEWPARAM(0, 120));
    Post(host::WM_MOUSEWHEEL, host::MAKEWPARAM(0, -180));
    Pump();
    EXPECT_EQ(GetMouseWheelRotation(1), -1);
    // The 120 is dropped when -180 arrives, so one notch comes out and -60 remains.
    EXPECT_EQ(SystemState.wheel, -60);
}

TEST_F(InputTest, CursorPositionsFollowTheScaleRatesAndTheCentring) {
    OpenWithInput();
    const struct {
        double rate;
        int x, y;
        int cursorX, cursorY;
    } table[] = {
        {1.0, 100, 50, 100, 50},
        {1.5, 100, 50, 150, 75},
        {1.5, -10, 1000, 0, 720},   // clamped to the scaled screen of 640 x 480
        {1.0, 700, -3, 640, 0},
    };
    // Set moves the cursor to the scaled client position, clamped to the scaled 640 x 480 screen,
    // so at 1.5 the y of 1000 becomes 720. Get divides by the rate and truncates.
    for (const auto& c : table) {
        SCOPED_TRACE(c.rate);
        SetWindowScaleRates(c.rate, c.rate);
        const host::RECT client = SystemState.clientRect;
        ASSERT_EQ(SetMouseCursorPosition(c.x, c.y), 0);
        host::POINT p{};
        host::GetCursorPos(&p);
        EXPECT_EQ(p.x, client.left + c.cursorX);
        EXPECT_EQ(p.y, client.top + c.cursorY);
        int x = -1, y = -1;
        // Either output may be null; each call fills only the one it is given.
        EXPECT_EQ(GetMouseCursorPosition(&x, nullptr), 0);
        EXPECT_EQ(GetMouseCursorPosition(nullptr, &y), 0);
        EXPECT_EQ(x, TruncateToInt32(c.cursorX / c.rate));
        EXPECT_EQ(y, TruncateToInt32(c.cursorY / c.rate));
    }
    // A maximised window shows the screen at the largest rate that fits
    // (here 2), centred in the free space (here 120 rows above and below).
    const host::RECT client = SystemState.clientRect;
    SystemState.maximized = 1;
    // 1281 x 1201 fits rate 2 (1280 x 960). 1201 - 960 leaves 241 rows, 120 a side after integer
    // halving, and the single spare column gives 0.
    SystemState.clientRect = host::RECT{client.left, client.top, client.left + 1281, client.top + 1201};
    SystemState.maxClientRect = SystemState.clientRect;
    SetMouseCursorPosition(10, 10);
    host::POINT p{};
    host::GetCursorPos(&p);
    EXPECT_EQ(p.x, client.left + 20);
    // So (10, 10) lands at (20, 20 + 120) in the client and reads back as (10, 10).
    EXPECT_EQ(p.y, client.top + 20 + 120);
    int x = -1, y = -1;
    GetMouseCursorPosition(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    // In full screen the position goes through the scale rectangle: the
    // 640 x 480 screen on a 1280 x 960 display shows each pixel twice.
    host::SetDisplaysForTesting({{{0, 0, 1280, 960}, {0, 0, 1280, 960}}});
    TerminateDisplayInfo();
    // Leaving window mode takes the full-screen path, where (33, 44) doubles to (66, 88) in
    // display coordinates.
    SystemState.settings.windowMode = 0;
    SetMouseCursorPosition(33, 44);
    host::GetCursorPos(&p);
    EXPECT_EQ(p.x, 66);
    EXPECT_EQ(p.y, 88);
}

TEST_F(InputTest, MouseClicksAndButtonEventsAreLoggedUpTo64) {
    OpenWithInput();
    // At rate 2 the client position (100, 50) is logged as screen (50, 25).
    SetWindowScaleRates(2.0, 2.0);
    Post(host::WM_LBUTTONDOWN, 0, host::MAKELPARAM(100, 50));
    Post(host::WM_LBUTTONUP, 0, host::MAKELPARAM(100, 50));
    Post(host::WM_RBUTTONDOWN, 0, host::MAKELPARAM(10, 20));
    Pump();
    // Only presses enter the click log, so two of the three messages do; every press and release
    // enters the button log.
    ASSERT_EQ(InputState.clickLogCount, 2);
    EXPECT_EQ(InputState.clickLog[0].button, 1);
    EXPECT_EQ(InputState.clickLog[0].x, 50);
    EXPECT_EQ(InputState.clickLog[0].y, 25);
    EXPECT_EQ(InputState.clickLog[1].button, 2);
    ASSERT_EQ(InputState.buttonLogCount, 3);
    EXPECT_EQ(InputState.buttonLog[1].kind, 1);  // up
    // lastButtonEvent keeps the latest kind per button: 1 (up) for left, 0 (down) for right.
    EXPECT_EQ(InputState.lastButtonEvent[0].kind, 1);
    EXPECT_EQ(InputState.lastButtonEvent[1].kind, 0);
    // The log already holds 2, so the count stops at MOUSE_LOG_MAX. Entries 0 to MOUSE_LOG_MAX - 3
    // fill the free slots, and the rest are dropped.
    for (int i = 0; i < 100; ++i) AddMouseClickLog(4, i, i);
    EXPECT_EQ(InputState.clickLogCount, MOUSE_LOG_MAX);
    EXPECT_EQ(InputState.clickLog[MOUSE_LOG_MAX - 1].x, MOUSE_LOG_MAX - 3);  // later ones dropped
}

// Builds a touch record from (id, x, y) triples, in the order given.
TOUCH_INPUT_RECORD Touches(std::initializer_list<std::array<int, 3>> points) {
    TOUCH_INPUT_RECORD r{};
    for (const auto& p : points) {
        TOUCH_POINT& t = r.points[r.pointCount++];
        t.id = p[0];
        t.x = p[1];
        t.y = p[2];
    }
    return r;
}

TEST_F(InputTest, TouchRecordsFillTheRingsAndKeepThePrimaryPoint) {
    OpenWithInput();
    // Both points are new, so both enter the down ring, and the first listed becomes primary.
    RecordTouchInput(Touches({{7, 1, 2}, {8, 3, 4}}));
    EXPECT_EQ(GetTouchPointCount(), 2);
    EXPECT_EQ(InputState.touchDown.count, 2);
    EXPECT_EQ(InputState.primaryId, 7);
    // 8 stays, 9 comes down and 7 lifts; with the primary gone, the first point, 8, takes over.
    RecordTouchInput(Touches({{8, 5, 6}, {9, 7, 8}}));
    EXPECT_EQ(InputState.touchDown.count, 3);
    EXPECT_EQ(InputState.touchDown.entries[2].id, 9);
    ASSERT_EQ(InputState.touchUp.count, 1);
    EXPECT_EQ(InputState.touchUp.entries[0].id, 7);
    EXPECT_EQ(InputState.primaryId, 8);  // the first point once the primary went
    EXPECT_EQ(InputState.primaryIndex, 0);
    // Reordering the same points moves primaryIndex to follow id 8.
    RecordTouchInput(Touches({{9, 7, 8}, {8, 5, 6}}));
    EXPECT_EQ(InputState.primaryIndex, 1);  // the primary keeps its point
    int x = -1, y = -1, id = -1, device = -1, reserved = -1;
    EXPECT_EQ(GetTouchPoint(1, &x, &y, &id, &device, &reserved), 0);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(id, 8);
    EXPECT_EQ(device, 0);
    // Every output may be null.
    EXPECT_EQ(GetTouchPoint(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    x = 123;
    // Index 2 lies past the two points, so the call gives -1 and leaves the output unwritten.
    EXPECT_EQ(GetTouchPoint(2, &x, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(GetTouchPoint(-1, &x, nullptr, nullptr, nullptr, nullptr), -1);
    // An empty record lifts 9 and 8, making three lifts in all, and clears the primary.
    RecordTouchInput(Touches({}));
    EXPECT_EQ(InputState.primaryId, -1);
    EXPECT_EQ(InputState.primaryIndex, -1);
    EXPECT_EQ(InputState.touchUp.count, 3);
    // The rings keep the last 120.
    for (int i = 0; i < 200; ++i) RecordTouchInput(Touches({{100 + i, 0, 0}}));
    EXPECT_EQ(InputState.touchRecords.count, TOUCH_LOG_MAX);
    EXPECT_EQ(InputState.touchDown.count, TOUCH_LOG_MAX);
    // Once the ring is full, head is the next slot to write and holds the oldest entry, so the
    // newest sits just before it.
    const int newest = (InputState.touchDown.head + TOUCH_LOG_MAX - 1) % TOUCH_LOG_MAX;
    EXPECT_EQ(InputState.touchDown.entries[newest].id, 299);
    EXPECT_EQ(InputState.touchDown.entries[InputState.touchDown.head].id, 180);
}

TEST_F(InputTest, FingersOnTheWindowBecomeTouchPointsInScreenCoordinates) {
    OpenWithInput();
    SetWindowScaleRates(2.0, 2.0);
    // A finger at the window's middle lands at half the client size, then is divided by the rate 2
    // into screen coordinates.
    host::InjectSdlEvent(FingerEvent(SDL_FINGERDOWN, 3, 0.5f, 0.5f));
    Pump();
    ASSERT_EQ(GetTouchPointCount(), 1);
    int x = 0, y = 0, id = 0;
    GetTouchPoint(0, &x, &y, &id, nullptr, nullptr);
    const int cw = SystemState.clientRect.right - SystemState.clientRect.left;
    const int ch = SystemState.clientRect.bottom - SystemState.clientRect.top;
    EXPECT_EQ(x, cw / 2 / 2);
    EXPECT_EQ(y, ch / 2 / 2);
    EXPECT_EQ(id, 3);
    // Lifting the same finger id removes the point and logs one lift.
    host::InjectSdlEvent(FingerEvent(SDL_FINGERUP, 3, 0.5f, 0.5f));
    Pump();
    EXPECT_EQ(GetTouchPointCount(), 0);
    EXPECT_EQ(InputState.touchUp.count, 1);
}

TEST_F(InputTest, StartAndEndKeepTheSettingsAndTheXInputModuleCount) {
    OpenWithInput();
    SetUseDirectInput(1);
    ASSERT_EQ(InitializeInputSystem(), 0);
    // With DirectInput enabled before start, a DirectInput object exists and the key assignment is
    // filled with defaults.
    EXPECT_NE(DirectInputObject(), nullptr);
    EXPECT_EQ(InputState.directInputOff, 0);
    EXPECT_EQ(InputState.keyAssignmentFilled, 1);
    EXPECT_EQ(InputState.defaultDeadZone, 22937u);
    // The start loads one XInput module reference and the end releases it.
    EXPECT_EQ(host::ModuleReferenceCount("xinput1_4.dll"), 1);
    InputState.keyAssignment[0][4][2] = 0x30;  // a setting of the program's
    ASSERT_EQ(TerminateInputSystem(), 0);
    EXPECT_EQ(InputState.directInput, nullptr);
    EXPECT_EQ(host::ModuleReferenceCount("xinput1_4.dll"), 0);
    ASSERT_EQ(InitializeInputSystem(), 0);
    EXPECT_EQ(host::ModuleReferenceCount("xinput1_4.dll"), 1);
    // The assignment survives a terminate and restart without being refilled.
    EXPECT_EQ(InputState.keyAssignment[0][4][2], 0x30);
    // Without any XInput module the layer goes on without it.
    TerminateInputSystem();
    for (const char* m : {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"}) host::WithholdModule(m);
    EXPECT_EQ(InitializeInputSystem(), 0);
    EXPECT_EQ(InputState.XInputGetState, nullptr);
    // Releases the withheld modules so later tests can load them.
    host::ResetWithheld();
}

TEST_F(InputTest, ActivationChangesReachTheInputLayerWithoutHarm) {
    OpenWithInput();
    ASSERT_EQ(InitializeInputSystem(), 0);
    SetRunInBackgroundFlag(0);
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    host::InjectSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(Pump(), 0);
    const auto calls = Calls();
    // Losing focus and gaining it each ask the neighbour hooks to reacquire devices, and the
    // system stays started.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReacquireInputDevices"), 2);
    EXPECT_EQ(InputState.initialized, 1);
}

}  // namespace
