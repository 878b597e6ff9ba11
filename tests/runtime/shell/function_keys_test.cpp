/*
 * Drives HandleFunctionKeys one pass at a time against a hook table that, instead of touching a
 * window, appends each request to KeyWorld::steps, so every test compares the joined steps with
 * the exact sequence a key should produce. Each fixture points g_keyWorld at its own KeyWorld
 * before installing the hooks and removes both afterwards, because every hook reads through that
 * pointer. Globals such as the GameBasic bytes, TestPlayMode, WindowModeFlag and GameInput set the
 * conditions before a pass, and MainWindowMaximized, FrameSkip and InfoDisplayMode are read back
 * after it. Clipboard tests check the host clipboard rather than the hooks, and one test drives
 * the keys from inside the error window.
 */
#include "runtime/shell/function_keys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/testing.h"
#include "host/utf.h"
#include "host/window/window.h"
#include "host/kernel/global_memory.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/list_windows.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"

namespace {

using namespace runtime;

// What the keys asked of the window, in order.
struct KeyWorld {
    // Each hook that asks something of the window appends one short text here; KeyJoined turns the
    // list into the string the tests compare.
    std::vector<std::string> steps;
    // Returned by the first hook; 0 makes the window count as inactive, which blocks screenshots
    // and the Windows-key recovery.
    int active = 1;
    // Returned by the second hook as the system's Print Screen state; the screenshot rows set it
    // row by row.
    int printScreen = 0;
    // Handed out by the screen-size hook; F4's scale cycle is checked against this 1920 x 1080
    // screen.
    int screenWidth = 1920, screenHeight = 1080;
    // Read by the get-scale hook and overwritten by the set-scale hook, so a later pass sees the
    // scale an earlier one left.
    double scale = 1.0;
    int noticePolls = 0;
};
// Every hook in kWorldHooks dereferences this, so it must point at a live KeyWorld whenever those
// hooks are installed.
KeyWorld* g_keyWorld = nullptr;

// Formats with %g, so 2.0 prints as "2" and 2.001 as "2.001", matching the expected step texts.
std::string KeyNum(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The entries follow FunctionKeyHooks field by field; the lambdas capture nothing and reach the
// test's state only through g_keyWorld.
const FunctionKeyHooks kWorldHooks = {
    [] { return g_keyWorld->active; },
    [] { return g_keyWorld->printScreen; },
    [](int* w, int* h) {
        *w = g_keyWorld->screenWidth;
        *h = g_keyWorld->screenHeight;
    },
    [] { return g_keyWorld->scale; },
    [](double x, double y) {
        // Only x becomes the new scale; y is just recorded, and every expected step has -1 there.
        g_keyWorld->scale = x;
        g_keyWorld->steps.push_back("scale " + KeyNum(x) + " " + KeyNum(y));
    },
    [](int type) { g_keyWorld->steps.push_back("style " + std::to_string(type)); },
    [](host::WPARAM command) {
        // The window procedure's hook sees the command, as the host sends it.
        TrackWindowMaximize(nullptr, host::WM_SYSCOMMAND, command, 0);
        // Any command other than SC_MAXIMIZE is recorded as restore.
        g_keyWorld->steps.push_back(command == host::SC_MAXIMIZE ? "maximise" : "restore");
    },
    [](int id) { g_keyWorld->steps.push_back("icon " + std::to_string(id)); },
    [] { g_keyWorld->steps.push_back("top"); },
    [](int windowed) { g_keyWorld->steps.push_back("window mode " + std::to_string(windowed)); },
    [] { g_keyWorld->steps.push_back("cursor"); },
    [](int mode) { g_keyWorld->steps.push_back("clip " + std::to_string(mode)); },
    [] { g_keyWorld->steps.push_back("screenshot"); },
    [] { g_keyWorld->steps.push_back("reload"); },
    [] { g_keyWorld->steps.push_back("reset"); },
    [] { return 0; },
    [] { ++g_keyWorld->noticePolls; },
    [](int) {},
};

// Every step of the list joined by "; ".
std::string KeyJoined(const std::vector<std::string>& steps) {
    std::string out;
    // The separator is added only once the string holds something, so an empty list gives "" and a
    // single step stands bare.
    for (const std::string& s : steps) out += (out.empty() ? "" : "; ") + s;
    return out;
}

class FunctionKeyTest : public test_support::RuntimeTest {
protected:
    // Sets up a windowed 640 x 480 game at scale 1, outside test play, with screenshots and the
    // F12 reset allowed, so each test changes only what it checks.
    void SetUp() override {
        // Set before the hooks are installed, since they read through it.
        g_keyWorld = &world;
        SetFunctionKeyHooks(&kWorldHooks);
        // Thirty-five bytes of 1 leave every Game.dat byte the keys consult nonzero; a test zeroes
        // one byte to refuse a key.
        GameBasic.bytes.assign(35, 1);
        GameInput = Game_InputState();
        ScreenWidth = 640;
        ScreenHeight = 480;
        ScreenScale = 1;
        TileSize = 32;
        TestPlayMode = 0;
        WindowModeFlag = 1;
        MainWindowMaximized = 0;
        WindowsKeyFlag = 0;
        ScreenShotFlag = 1;
        F12_Reset = 1;
        GameSystemState.SceneState = 1;
        GameSystemState.InfoDisplayMode = 0;
        GameScreenState.FrameSkipLevel = 0;
    }
    void TearDown() override {
        // The hooks go before the pointer is cleared, so nothing reaches a KeyWorld that is about
        // to be destroyed.
        SetFunctionKeyHooks(nullptr);
        g_keyWorld = nullptr;
    }
    // One pass with the key newly pressed (and held).
    std::string Press(int pressedSlot) {
        // Cleared first so the returned string holds only this pass's requests.
        world.steps.clear();
        GameInput.functionKeys[pressedSlot] = 1;
        // The slot below the pressed one is set alongside it as the held state.
        GameInput.functionKeys[pressedSlot - 1] = 1;
        HandleFunctionKeys();
        // Both slots are released after the pass, so the next Press starts from released keys.
        GameInput.functionKeys[pressedSlot] = 0;
        GameInput.functionKeys[pressedSlot - 1] = 0;
        return KeyJoined(world.steps);
    }
    KeyWorld world;
};

// Each row: the key under its conditions and what the pass asked of the
// window ("" nothing).
struct KeyRow {
    const char* name;
    // One of the kF*Pressed constants; Press also sets the slot before it.
    int slot;
    // testPlay, shift, windowMode and maximised go into TestPlayMode, GameInput.shiftHeld,
    // WindowModeFlag and MainWindowMaximized before the press.
    int testPlay;
    int shift;
    std::size_t byte;  // the Game.dat byte set to `byteValue` (0: none)
    int byteValue;
    int windowMode;
    int maximised;
    const char* steps;
};

TEST_F(FunctionKeyTest, KeyTableUnderItsConditions) {
    // A byte of 0 in a row means no byte is changed, so Game.dat byte 0 itself cannot be zeroed
    // from this table. The F11 rows show test play turning F11 into a reload even with byte 25 at
    // 0, while Shift+F11 in test play maximises despite it.
    const KeyRow rows[] = {
        {"F4 windowed scale 1 to 2", kF4Pressed, 0, 0, 0, 0, 1, 0,
         "restore; style 7; scale 2.001 -1; style 7; scale 2 -1; icon 100; top; cursor; clip -1"},
        {"F4 refused by byte 22", kF4Pressed, 0, 0, 22, 0, 1, 0, ""},
        {"F4 maximised back to scale 1", kF4Pressed, 0, 0, 0, 0, 1, 1,
         "restore; style 7; scale 1.001 -1; style 7; scale 1 -1; icon 100; top; cursor; clip -1"},
        {"F4 full screen keeps scale 1 for later", kF4Pressed, 0, 0, 0, 0, 0, 0, "scale 1 -1; top; clip -1"},
        {"F5 refused by byte 23", kF5Pressed, 0, 0, 23, 0, 1, 0, ""},
        {"F11 outside test play maximises frameless", kF11Pressed, 0, 0, 0, 0, 1, 0, "style 2; maximise"},
        {"F11 outside test play refused by byte 25", kF11Pressed, 0, 0, 25, 0, 1, 0, ""},
        {"F11 outside test play from maximised", kF11Pressed, 0, 0, 0, 0, 1, 1,
         "restore; style 7; scale 1.001 -1; style 7; scale 1 -1; icon 100"},
        {"F11 from real full screen", kF11Pressed, 0, 0, 0, 0, 0, 0,
         "window mode 1; cursor; style 7; restore; style 7; scale 1.001 -1; style 7; scale 1 -1; icon 100"},
        {"F11 in test play reloads", kF11Pressed, 1, 0, 25, 0, 1, 0, "reload"},
        {"Shift+F11 in test play ignores byte 25", kF11Pressed, 1, 1, 25, 0, 1, 0, "style 2; maximise"},
        {"F12 resets", kF12Pressed, 0, 0, 0, 0, 1, 0, "reset"},
        {"F12 refused by byte 26", kF12Pressed, 0, 0, 26, 0, 1, 0, ""},
        {"F2 without the setting", kF2Pressed, 0, 0, 0, 0, 1, 0, ""},
        {"F7 outside test play", kF7Pressed, 0, 0, 0, 0, 1, 0, ""},
        {"F9 without the mouse clip", kF9Pressed, 0, 0, 0, 0, 1, 0, ""},
    };
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts again from all bytes 1, so a byte zeroed by one row does not refuse the
        // next row's key.
        GameBasic.bytes.assign(35, 1);
        if (row.byte) GameBasic.bytes[row.byte] = static_cast<std::int8_t>(row.byteValue);
        TestPlayMode = row.testPlay;
        GameInput.shiftHeld = static_cast<std::uint8_t>(row.shift);
        WindowModeFlag = row.windowMode;
        MainWindowMaximized = row.maximised;
        // The set-scale hook changed world.scale in earlier rows; each row starts again from scale
        // 1.
        world.scale = 1.0;
        EXPECT_EQ(Press(row.slot), row.steps);
    }
}

TEST_F(FunctionKeyTest, F4CyclesOnAFullHdScreenAndAfterAMaximiseByTheWindowManager) {
    // 640 x 480: scale 2 fits (1920 >= 640 x 2.01), scale 3 would need 1926.4 columns.
    EXPECT_NE(Press(kF4Pressed).find("scale 2 -1"), std::string::npos);
    // Second press: scale 3 does not fit, so the window goes frameless (style 2) and maximised;
    // the maximise hook calls TrackWindowMaximize, which sets MainWindowMaximized.
    EXPECT_EQ(Press(kF4Pressed), "style 2; maximise; cursor; clip -1");
    EXPECT_EQ(MainWindowMaximized, 1);
    // Third press from maximised goes back to scale 1, and the restore command it sends clears the
    // flag.
    EXPECT_NE(Press(kF4Pressed).find("scale 1 -1"), std::string::npos);
    EXPECT_EQ(MainWindowMaximized, 0);

    // The window manager maximises it (a title-bar double click sends the
    // command with low bits set): the next F4 goes back to scale 1.
    TrackWindowMaximize(nullptr, host::WM_SYSCOMMAND, host::SC_MAXIMIZE | 2, 0);
    // The low bits in the command do not stop it counting as a maximise.
    EXPECT_EQ(MainWindowMaximized, 1);
    world.scale = 1.0;
    // Only the first 32 characters are compared, enough to show the restore path back to scale 1.
    EXPECT_EQ(Press(kF4Pressed).substr(0, 32), "restore; style 7; scale 1.001 -1");
    // Other messages leave the state.
    TrackWindowMaximize(nullptr, host::WM_SYSCOMMAND + 1, host::SC_MAXIMIZE, 0);
    // The F4 press above already sent a restore, so 0 is the value that restore left and the
    // unrelated message kept.
    EXPECT_EQ(MainWindowMaximized, 0);
}

TEST_F(FunctionKeyTest, F5StepsTheLevelsAndF8SwapsTheTitleForms) {
    struct {
        int from, to;
        float rate;
    } const levels[] = {{0, 1, 0.5f}, {1, 2, 0.25f}, {2, 0, 1.0f}, {-4, 0, 1.0f}, {7, 2, 0.25f}};
    for (const auto& l : levels) {
        SCOPED_TRACE(l.from);
        GameScreenState.FrameSkipLevel = l.from;
        Press(kF5Pressed);
        EXPECT_EQ(GameScreenState.FrameSkipLevel, l.to);
        // FrameSkip must follow the stored level after every step.
        EXPECT_EQ(FrameSkip, l.to);
        EXPECT_EQ(GameScreenState.drawRate, l.rate);
    }
    GameSystemState.InfoDisplayMode = 1;
    Press(kF8Pressed);
    EXPECT_EQ(GameSystemState.InfoDisplayMode, 0);
    Press(kF8Pressed);
    EXPECT_EQ(GameSystemState.InfoDisplayMode, 1);
    // With Game.dat byte 24 at 0 the F8 press leaves the mode unchanged.
    GameBasic.bytes[24] = 0;
    Press(kF8Pressed);
    EXPECT_EQ(GameSystemState.InfoDisplayMode, 1);
}

TEST_F(FunctionKeyTest, F9TogglesTheMouseClipAndAsksForTheTitle) {
    GameSystemState.mouseClipAllowed = 1;
    GameSystemState.mouseClipOn = 1;
    // With the clip allowed and on, F9 hands 0 to the clip hook and sets InfoDisplayMode to -10.
    EXPECT_EQ(Press(kF9Pressed), "clip 0");
    EXPECT_EQ(GameSystemState.InfoDisplayMode, -10);
}

TEST_F(FunctionKeyTest, F12WithResetOffInGameIniDoesNothing) {
    F12_Reset = 0;
    EXPECT_EQ(Press(kF12Pressed), "");
    F12_Reset = 1;
    // With the Game.ini setting back on, Game.dat byte 26 at 0 still refuses the reset.
    GameBasic.bytes[26] = 0;
    EXPECT_EQ(Press(kF12Pressed), "");
}

TEST_F(FunctionKeyTest, F12ReturnsToTheTitleAtTheEndOfTheFrame) {
    // Without hooks, ResetToTitle does not go through the recording reset hook, so the scene
    // state, reset request and picture list show its own effect.
    SetFunctionKeyHooks(nullptr);
    ResetToTitle();
    EXPECT_EQ(GameSystemState.SceneState, 0);
    EXPECT_EQ(GameSystemState.ResetRequested, 1);
    EXPECT_TRUE(PictureList.Pictures.empty());
}

TEST_F(FunctionKeyTest, RecoveryAfterAWindowsKeyWaitsForAnActiveFullScreen) {
    GameInput.windowsKeyPressed = 1;
    WindowModeFlag = 0;
    world.active = 0;
    // Full screen and inactive: the Windows key sets the flag.
    HandleFunctionKeys();
    EXPECT_EQ(WindowsKeyFlag, 1);
    GameInput.windowsKeyPressed = 0;
    // Windowed: the flag stays.
    world.active = 1;
    WindowModeFlag = 1;
    world.steps.clear();
    // Windowed, the pass leaves the flag and asks nothing of the window.
    HandleFunctionKeys();
    EXPECT_EQ(WindowsKeyFlag, 1);
    EXPECT_EQ(KeyJoined(world.steps), "");
    // Active and full screen: scale 1, the graphs again, the cursor.
    WindowModeFlag = 0;
    // world.steps still holds only the empty windowed pass, so the joined string is this pass's
    // requests alone.
    HandleFunctionKeys();
    EXPECT_EQ(WindowsKeyFlag, 0);
    EXPECT_EQ(KeyJoined(world.steps), "scale 1 -1; cursor");
    // A key pressed in the recovering pass sets the flag again.
    WindowsKeyFlag = 1;
    GameInput.windowsKeyPressed = 1;
    // With a Windows key in the same pass, the flag is 1 again afterwards.
    HandleFunctionKeys();
    EXPECT_EQ(WindowsKeyFlag, 1);
}

TEST_F(FunctionKeyTest, ScreenshotConditions) {
    struct {
        const char* name;
        // printHeld goes to GameInput.printHeld, asyncPrint to the hook's Print Screen state,
        // permission to key 0xB7 in GameInput.keyPermissions, flag to ScreenShotFlag and byte27 to
        // Game.dat byte 27.
        int printHeld, asyncPrint, permission, active, flag, byte27;
        bool taken;
    } const rows[] = {
        {"Scroll Lock held", 1, 0, 1, 1, 1, 1, true},
        {"Print Screen from the system", 0, 1, 1, 1, 1, 1, true},
        {"Print Screen refused by the key table", 0, 1, 0, 1, 1, 1, false},
        {"window inactive", 1, 1, 1, 0, 1, 1, false},
        {"ScreenShotFlag 0", 1, 1, 1, 1, 0, 1, false},
        {"Game.dat byte 27 is 0", 1, 1, 1, 1, 1, 0, false},
        {"nothing held", 0, 0, 1, 1, 1, 1, false},
    };
    // A screenshot needs one of the two Print Screen sources plus an active window, ScreenShotFlag
    // and byte 27 all nonzero; the system's Print Screen also needs key 0xB7 permitted.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        GameInput.printHeld = static_cast<std::uint8_t>(r.printHeld);
        world.printScreen = r.asyncPrint;
        GameInput.keyPermissions[0xB7] = static_cast<std::uint8_t>(r.permission);
        world.active = r.active;
        ScreenShotFlag = r.flag;
        GameBasic.bytes[27] = static_cast<std::int8_t>(r.byte27);
        world.steps.clear();
        HandleFunctionKeys();
        EXPECT_EQ(KeyJoined(world.steps), r.taken ? "screenshot" : "");
    }
    // A held key takes one in every pass (after each notice is dismissed).
    GameInput = Game_InputState();
    GameInput.printHeld = 1;
    world.printScreen = 0;
    world.active = 1;
    world.steps.clear();
    // Three passes with the key still held give three screenshots: a held key is not reduced to
    // its first press.
    for (int i = 0; i < 3; ++i) HandleFunctionKeys();
    EXPECT_EQ(KeyJoined(world.steps), "screenshot; screenshot; screenshot");
}

TEST_F(FunctionKeyTest, ScreenshotNameFromTheLocalTime) {
    host::SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 1;
    t.wDay = 2;
    t.wHour = 3;
    t.wMinute = 4;
    t.wSecond = 5;
    // Every field after the year is padded to two digits, and month and day run together with no
    // separator between them.
    EXPECT_EQ(ScreenShotFileName(t), "ScreenShot_2026_0102_03_04_05.png");
    t.wMonth = 12;
    t.wDay = 31;
    t.wHour = 23;
    t.wMinute = 59;
    t.wSecond = 58;
    EXPECT_EQ(ScreenShotFileName(t), "ScreenShot_2026_1231_23_59_58.png");
}

TEST_F(FunctionKeyTest, ClipboardCopyTakesTheChoiceOrTheStringPictureUnderTheCursor) {
    SelectedText_to_ClipBoard_F2 = 1;
    ClipBoard_Use = 0;
    GameSystemState.lastChoice = 0;
    GameSystemState.ChoiceTexts[0] = "abc";
    // Without the clipboard setting nothing is asked of the clipboard (and
    // nothing breaks): the pass just runs.
    EXPECT_EQ(Press(kF2Pressed), "");
    // A choice past 9 and no picture: nothing is copied either.
    ClipBoard_Use = 1;
    GameSystemState.lastChoice = 12;
    // With the picture list cleared there is also no string picture under the cursor to copy from.
    PictureList.Clear(false);
    EXPECT_EQ(Press(kF2Pressed), "");
}

// The clipboard's text as the host reads it back ("" when it holds none or
// cannot be opened).
std::string ClipboardText() {
    // A failed open returns "<closed>", which no expected text equals, so such a failure shows up
    // as a mismatch.
    if (!host::OpenClipboard(nullptr)) return "<closed>";
    std::string text;
    if (host::HGLOBAL block = host::GetClipboardData(host::CF_UNICODETEXT)) {
        // The block holds UTF-16 text; it stays locked only while it is converted to UTF-8.
        text = host::Utf16ToUtf8(static_cast<const char16_t*>(host::GlobalLock(block)));
        host::GlobalUnlock(block);
    }
    host::CloseClipboard();
    return text;
}

TEST_F(FunctionKeyTest, F2PutsTheChoiceOnTheClipboardAndAClipboardThatCannotBeSetChangesNothing) {
    SelectedText_to_ClipBoard_F2 = 1;
    ClipBoard_Use = 1;
    GameSystemState.lastChoice = 3;
    GameSystemState.ChoiceTexts[3] = "はい、行きます";
    // F2 asks nothing of the window hooks; its copy shows only in the host clipboard.
    EXPECT_EQ(Press(kF2Pressed), "");
    EXPECT_EQ(ClipboardText(), "はい、行きます");

    // Another program holds the clipboard open: the copy is dropped, the
    // game goes on and the clipboard keeps what it had.
    std::atomic<int> stage{0};
    // The holder opens the clipboard, reports success (1) or failure (-1) in stage, and keeps it
    // open until the main thread sets stage to 2.
    std::thread holder([&] {
        const bool opened = host::OpenClipboard(nullptr) != 0;
        stage = opened ? 1 : -1;
        while (stage != 2) std::this_thread::yield();
        if (opened) host::CloseClipboard();
    });
    while (stage == 0) std::this_thread::yield();
    ASSERT_EQ(stage, 1);
    GameSystemState.ChoiceTexts[3] = "いいえ";
    // A direct call while the clipboard is held reports failure.
    EXPECT_FALSE(SetClipboardText("いいえ"));
    EXPECT_EQ(Press(kF2Pressed), "");
    stage = 2;
    holder.join();
    // SceneState still 1: a copy that could not be made leaves the running game alone.
    EXPECT_EQ(GameSystemState.SceneState, 1);
    EXPECT_EQ(ClipboardText(), "はい、行きます");
    // Free again: the next F2 copies.
    EXPECT_EQ(Press(kF2Pressed), "");
    EXPECT_EQ(ClipboardText(), "いいえ");
}

// Under a real X display (run once more under Xvfb): the text goes through
// the X selection and comes back from it.
class RealDisplayFunctionKeys : public FunctionKeyTest {};

TEST_F(RealDisplayFunctionKeys, F2TextComesBackFromTheXClipboard) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // Skipped unless SDL uses the x11 driver and DISPLAY is set.
    if (!driver || std::string(driver) != "x11" || !std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    SelectedText_to_ClipBoard_F2 = 1;
    ClipBoard_Use = 1;
    GameSystemState.lastChoice = 0;
    GameSystemState.ChoiceTexts[0] = "宿屋に泊まる (10G)";
    EXPECT_EQ(Press(kF2Pressed), "");
    EXPECT_EQ(ClipboardText(), "宿屋に泊まる (10G)");
}

// F12 pressed while the error window waits resets from there: the window
// hands its keys to the function keys and closes.
const ErrorWindowHooks kF12InErrorWindow = {
    [] { return 0; },
    [] { return 0; },
    [] {
        // The whole input state is replaced with F12 both held and newly pressed, the state the
        // function keys read once the error window hands its keys over.
        GameInput = Game_InputState();
        GameInput.functionKeys[kF12Held] = 1;
        GameInput.functionKeys[kF12Pressed] = 1;
    },
    [](int) {},
    [](const std::string& text) { return static_cast<int>(text.size()); },
    [] {},
    [](int, int, const std::string&) {},
    [] {},
};

// It has no SetUp of its own, so the test installs and removes the hooks itself; world is a
// fixture member, so g_keyWorld stays valid for the whole test.
class FunctionKeysInErrorWindow : public test_support::CurrentDirTest {
protected:
    FunctionKeysInErrorWindow() : CurrentDirTest("vdkeyserr") {}
    test_support::RuntimeGlobalsGuard globals;
    KeyWorld world;
};

TEST_F(FunctionKeysInErrorWindow, F12InsideTheErrorWindowResets) {
    g_keyWorld = &world;
    SetFunctionKeyHooks(&kWorldHooks);
    SetErrorWindowHooks(&kF12InErrorWindow);
    GameBasic.bytes.assign(35, 1);
    F12_Reset = 1;
    GameSystemState.SceneState = 1;
    // The F12 from the input hook is handled inside this call; the recording reset hook is the
    // only step expected.
    ShowErrorWindowBand(false, "line 1", "line 2", "line 3");
    // Both tables are removed before the check, so later tests start with neither installed.
    SetErrorWindowHooks(nullptr);
    SetFunctionKeyHooks(nullptr);
    g_keyWorld = nullptr;
    EXPECT_EQ(KeyJoined(world.steps), "reset");
}

}  // namespace
