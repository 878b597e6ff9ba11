// The input commands over short scripts of frames: each frame holds inputs
// through the forced fields (what a simulated-input command or a replay
// does), runs the input update and then the interpreter, as the frame does.
#include <limits>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/input_commands.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/map/map_state.h"
#include "runtime/state/input_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"
#include "vudav/base/timer.h"
#include "vudav/input/input.h"

namespace {

using namespace runtime;

constexpr std::int32_t kInVar = 2000000;  // normal variable 0
// A variable still reading 777 shows that nothing was stored, which a stored 0 could not.
constexpr std::int32_t kUnset = 777;
// The wait flag sits in the flags byte of argument 2.
constexpr std::int32_t kWaitInput = 0x80;

Data_EventCommand InputLine(std::vector<std::int32_t> args) {
    Data_EventCommand line;
    line.arguments = std::move(args);
    return line;
}
// Key input into normal variable 0: device kind, item and flags.
Data_EventCommand KeyInput(std::int32_t kind, std::int32_t flags, std::vector<std::int32_t> more = {}) {
    // Argument 2 packs the kind above the flags. For example, KeyInput(2, 0x80 | 0x1000, {301})
    // gives 0x1280. Extra arguments, such as a key code, follow it.
    std::vector<std::int32_t> args{123, kInVar, (kind << 8) | flags};
    args.insert(args.end(), more.begin(), more.end());
    return InputLine(std::move(args));
}

// What one frame holds down.
struct Held {
    std::vector<int> keys = {};     // key indexes
    std::vector<int> buttons = {};  // forced slots: 0 decide, 1 cancel, 2 sub, 3 up, 4 down, 5 left, 6 right
    std::int32_t padBits = 0;
};

// Each test owns one interpreter. SetUp resets the globals the commands read, so the outcome does
// not depend on test order.
class InputCommandTest : public test_support::RuntimeTest {
public:
    void SetUp() override {
        UILanguage = 0;
        test_support::ErrorReports().clear();
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        SetEventLocationHook(&EventLocationText);
        GameVariables = ConstructVariableStore();
        // Twenty normal variables leave room for kInVar + 3 to kInVar + 5, which are used below.
        GameVariables.variableSets[0].assign(20, 0);
        InitGameBasicData();
        GameSystemState.SceneState = 1;
        GameSystemState.FrameTimestamps[0] = VuDav::GetNowMicroseconds();
        LoadedThisFrame = 0;
        FrameFactor = 1;
        MapState.mapId = 3;
        ResetInputState();
        ResetInterpreter(it, false);
        // Results start at kUnset, so a store of 0 can be told apart from no store.
        GameVariables.SetVariable(kInVar, kUnset);
    }
    void TearDown() override {
        DestroyInterpreter(it);
        SetErrorWindowObserver(nullptr);
        // Cleared so the global no longer refers to this fixture's interpreter.
        GameSystemState.CurrentInterpreter = nullptr;
        ResetInputState();
    }
    // Replaces the script and appends a {-1} line to end it. Because list is a member, commandList
    // stays valid. Clearing the interpreter also drops any wait left over from an earlier script.
    void Start(std::vector<Data_EventCommand> lines) {
        list = std::move(lines);
        list.push_back(InputLine({-1}));
        ClearInterpreter(it);
        it.mapId = 3;
        it.commonId = 1;
        it.commandList = &list;
        it.line = 0;
    }
    // The input update of one frame with `held` down, and the pad's buttons.
    void Update(const Held& held) {
        // Forced keys and buttons reach one update only, as SimulatedInputReachesTheNextUpdateOnly
        // checks. A key held over several frames is therefore forced again in each frame.
        for (int k : held.keys) GameInput.forcedKeys[k] = 1;
        for (int b : held.buttons) GameInput.forcedButtons[b] = 1;
        UpdateInputState();
        // padBits is written after the update, straight into the state the commands read.
        GameInput.padBits = held.padBits;
    }
    void Frame(const Held& held = {}) {
        Update(held);
        // The step count restarts each frame, as the frame loop does.
        GameSystemState.FrameStepCount = 0;
        RunInterpreter(it);
    }
    // One line run at once, without the run loop.
    void Do(Data_EventCommand line) {
        single = std::move(line);
        it.currentCommand = &single;
        // Dispatches on argument 0. An unknown code fails the test here instead of calling through
        // a null row.
        const CommandRow* row = FindCommandRow(single.arguments[0]);
        ASSERT_NE(row, nullptr);
        row->handler(it);
    }
    std::int32_t Result() { return GameVariables.GetVariable(kInVar); }

    std::vector<Data_EventCommand> list;
    Data_EventCommand single;
    Game_EventInterpreter it = ConstructInterpreter();
};

TEST_F(InputCommandTest, WithoutWaitStoresZeroWithWaitStoresNothing) {
    // Without the wait flag, and with nothing held, 0 is stored at once.
    Start({KeyInput(0, 0x10)});
    Frame();
    EXPECT_EQ(Result(), 0);

    GameVariables.SetVariable(kInVar, kUnset);
    // With the wait flag, five empty frames leave the variable alone and keyInputWait at 1.
    // Holding decide (slot 0) then stores 10 and ends the wait.
    Start({KeyInput(0, 0x10 | kWaitInput)});
    for (int f = 0; f < 5; ++f) Frame();
    EXPECT_EQ(Result(), kUnset);
    EXPECT_EQ(it.keyInputWait, 1);
    Frame({{}, {0}});
    EXPECT_EQ(Result(), 10);
    EXPECT_EQ(it.keyInputWait, 0);
}

// A script of frames: what is held in each, and the result after it.
struct InputScriptCase {
    const char* what;
    int startFrame;  // the list starts in this frame, after its input update
    std::vector<Data_EventCommand> lines;
    std::vector<Held> frames;
    std::vector<std::int32_t> results;  // after each frame
};

// Input and the variable are reset for each case, so nothing leaks between cases. Frames before
// startFrame already hold keys, which the wait then treats as held from before.
void RunInputScript(InputCommandTest& test, const InputScriptCase& c) {
    SCOPED_TRACE(c.what);
    ResetInputState();
    GameVariables.SetVariable(kInVar, kUnset);
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
        SCOPED_TRACE(f);
        if (static_cast<int>(f) == c.startFrame) test.Start(c.lines);
        test.Frame(c.frames[f]);
        EXPECT_EQ(test.Result(), c.results[f]);
    }
}

TEST_F(InputCommandTest, WaitsIgnoreWhatWasHeldWhenTheyBegan) {
    // z holds key 44 and zx adds 45. They read back as 144 and 145, the key index plus 100.
    // button1 and button2 set pad bits 0x10 and 0x20, which read as codes 301 and 302.
    const Held none{}, z{{44}}, zx{{44, 45}}, button1{{}, {}, 0x10}, button2{{}, {}, 0x20};
    const InputScriptCase cases[] = {
        {"any key: a key held as the wait begins does not end it; a new one does", 1, {KeyInput(1, kWaitInput)},
         {z, z, z, zx}, {kUnset, kUnset, kUnset, 145}},
        {"any key: pressed in the wait's own frame does not count", 0, {KeyInput(1, kWaitInput)}, {z, z, none, z},
         {kUnset, kUnset, kUnset, 144}},
        {"any key without wait: the held key", 0, {KeyInput(1, 0)}, {z}, {144}},
        {"the skipped keys never count: Enter, Space", 0, {KeyInput(1, kWaitInput)}, {none, Held{{28, 57}}},
         {kUnset, kUnset}},
        {"one key by code: held at the start ends the wait at once", 0, {KeyInput(1, kWaitInput | 0x1000, {144})},
         {z}, {144}},
        {"one key by a code from a variable", 0,
         {InputLine({121, kInVar + 3, 145, 0, 0x0C}), KeyInput(1, kWaitInput | 0x1000, {kInVar + 3})}, {none, zx},
         {kUnset, 145}},
        {"pad button 301 held as the wait begins must be pressed again", 0, {KeyInput(2, kWaitInput | 0x1000, {301})},
         {button1, button1, none, button1}, {kUnset, kUnset, kUnset, 301}},
        {"any pad button: another button ends the wait", 0, {KeyInput(2, kWaitInput)}, {button1, button1, button2},
         {kUnset, kUnset, 302}},
        {"pad without wait", 0, {KeyInput(2, 0)}, {button2}, {302}},
        {"pad codes 300 and 316 name no button", 0, {KeyInput(2, 0x1000, {316})}, {Held{{}, {}, 0x7FFFFFF0}}, {0}},
    };
    for (const InputScriptCase& c : cases) RunInputScript(*this, c);
}

// Frames until the result is stored (at most `limit`), -1 when it never is.
int FramesUntilStored(InputCommandTest& test, const Held& held, int limit) {
    // Returns the 0-based frame index, so 0 means the very first frame already stored a result.
    for (int f = 0; f < limit; ++f) {
        test.Frame(held);
        if (test.Result() != kUnset) return f;
    }
    return -1;
}

TEST_F(InputCommandTest, DecideRepeatsOnlyWithTheSettingOne) {
    GameScreenState.keyRepeatDelay = 6;
    GameScreenState.keyRepeatInterval = 3;
    const Held decide{{}, {0}};
    for (const std::int32_t setting : {0, 1}) {
        SCOPED_TRACE(setting);
        ResetInputState();
        Start({});
        GameScreenState.keyInputRepeat[0] = setting;
        GameVariables.SetVariable(kInVar, kUnset);
        Frame(decide);  // decide is already held as the wait begins
        Start({KeyInput(0, 0x10 | kWaitInput)});
        // With the setting at 1, f >= 1 shows the store came from a later repeat of the held
        // decide, not from its first frame.
        const int f = FramesUntilStored(*this, decide, 30);
        if (setting == 1) {
            ASSERT_GE(f, 1);
            EXPECT_EQ(Result(), 10);
            EXPECT_TRUE(GameInput.decideRepeat) << "ends at a repeat pulse";
        } else {
            EXPECT_EQ(f, -1) << "held decide never ends it";
            // A frame with nothing held lets the next decide count as a new press.
            Frame();
            Frame(decide);
            EXPECT_EQ(Result(), 10) << "a new press does";
        }
    }
}

// With setting 3 and decide held, modes 1, 2 and 8 store nothing, even on a new right press. Mode
// 6 takes only the new press. With settings 0 and 2, the repeat of the right arrow held from
// before ends the wait with 6.
TEST_F(InputCommandTest, HeldDecideWithTheLowestBitStopsDirectionRepeats) {
    GameScreenState.keyRepeatDelay = 4;
    GameScreenState.keyRepeatInterval = 2;
    const Held decideRight{{}, {0, 6}}, decideOnly{{}, {0}};
    const struct {
        std::int32_t setting, mode;
        bool endsWhileHeld;  // by a repeat of the right arrow held from before
        std::int32_t onNewPress;
    } cases[] = {
        // While held, the modes of repeats give nothing at all, the single
        // directions only new presses.
        {3, 1, false, kUnset}, {3, 2, false, kUnset}, {3, 8, false, kUnset}, {3, 6, false, 6},
        {0, 1, true, 6},  {0, 8, true, 6},  {0, 6, true, 6},  {2, 2, true, 6},
    };
    for (const auto& c : cases) {
        // Traces setting and mode as two digits, such as 38 for setting 3, mode 8.
        SCOPED_TRACE(c.setting * 10 + c.mode);
        ResetInputState();
        Start({});  // the last case's wait ends here
        GameScreenState.keyInputRepeat[0] = c.setting;
        GameVariables.SetVariable(kInVar, kUnset);
        Frame(decideRight);
        // Decide is accepted, but held from before it gives nothing new.
        Start({KeyInput(0, 0x10 | c.mode | kWaitInput)});
        const int f = FramesUntilStored(*this, decideRight, 20);
        if (c.endsWhileHeld) {
            EXPECT_GE(f, 1);
            EXPECT_EQ(Result(), 6);
            continue;
        }
        EXPECT_EQ(f, -1);
        // Releasing right for one frame while decide stays held makes the next right press new.
        Frame(decideOnly);
        Frame(decideRight);
        EXPECT_EQ(Result(), c.onNewPress) << "a new press counts";
    }
}

// The mode chooses how directions are read. Mode 2 gives 9 for up plus right and 1 for down plus
// left. Modes 3 to 6 answer one direction each (up 8, down 2, left 4, right 6), else 0. For down
// plus right, mode 7 gives the vertical 2 and mode 8 the horizontal 6. Modes 0, 9 and 15 store 0.
TEST_F(InputCommandTest, DirectionModesWithoutWait) {
    const struct {
        std::vector<int> held;
        std::int32_t mode, expected;
    } cases[] = {
        {{3}, 1, 8}, {{3, 6}, 2, 9}, {{4, 5}, 2, 1}, {{3}, 3, 8}, {{4}, 3, 0}, {{4}, 4, 2}, {{5}, 5, 4},
        {{6}, 6, 6}, {{4, 6}, 7, 2}, {{4, 6}, 8, 6}, {{3}, 0, 0}, {{3}, 9, 0}, {{3}, 15, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ResetInputState();
        Update({{}, c.held});
        Do(KeyInput(0, c.mode));
        EXPECT_EQ(Result(), c.expected);
    }
}

// Flags 0x10, 0x20 and 0x40 ask for decide, cancel and sub, checked in that order, so the first
// one held wins (10, 11, 12). 0x20 with only decide held gives 0. 0x21 with decide and up gives 8
// through direction mode 1.
TEST_F(InputCommandTest, ButtonsWithoutWaitInTheirOrder) {
    const struct {
        std::vector<int> held;
        std::int32_t flags, expected;
    } cases[] = {
        {{0, 1, 2}, 0x70, 10}, {{1, 2}, 0x70, 11}, {{2}, 0x70, 12}, {{0}, 0x20, 0}, {{0, 3}, 0x21, 8},
    };
    for (const auto& c : cases) {
        ResetInputState();
        Update({{}, c.held});
        Do(KeyInput(0, c.flags));
        EXPECT_EQ(Result(), c.expected) << c.flags;
    }
}

// Kind 4 reads the sticks. Angles are tenths of a degree from right toward down (down 900, up
// 2700). Distances are not clamped, so the corner reads 1414. Triggers read 1000 at 255 and 501 at
// 128, and -1 triggers read -3. Kind 5 reads the direction pad. Item 1 uses hatEffective, items 2
// to 8 hatRaw. Items 0 and 12, pad item 9 and kind 7 store 0.
TEST_F(InputCommandTest, SticksTriggersAndTheDirectionPad) {
    struct Pad {
        std::int32_t x, y, rx, ry, z, left, right, hatRaw, hatEffective;
    };
    const struct {
        const char* what;
        Pad pad;
        std::int32_t kind, item, expected;
    } cases[] = {
        {"right", {1000, 0, 0, 0, 0, 0, 0, -1, -1}, 4, 3, 0},
        {"down", {0, 1000, 0, 0, 0, 0, 0, -1, -1}, 4, 3, 900},
        {"left", {-1000, 0, 0, 0, 0, 0, 0, -1, -1}, 4, 3, 1800},
        {"up", {0, -1000, 0, 0, 0, 0, 0, -1, -1}, 4, 3, 2700},
        {"down-right", {500, 500, 0, 0, 0, 0, 0, -1, -1}, 4, 3, 450},
        {"centre", {0, 0, 0, 0, 0, 0, 0, -1, -1}, 4, 3, 0},
        {"distance", {300, -400, 0, 0, 0, 0, 0, -1, -1}, 4, 4, 500},
        {"distance at the corner", {-1000, -1000, 0, 0, 0, 0, 0, -1, -1}, 4, 4, 1414},
        {"axes", {11, 22, 33, 44, 55, 0, 0, -1, -1}, 4, 1, 22},
        {"x axis", {11, 22, 33, 44, 55, 0, 0, -1, -1}, 4, 2, 11},
        {"ry", {11, 22, 33, 44, 55, 0, 0, -1, -1}, 4, 5, 44},
        {"rx", {11, 22, 33, 44, 55, 0, 0, -1, -1}, 4, 6, 33},
        {"z", {11, 22, 33, 44, 55, 0, 0, -1, -1}, 4, 11, 55},
        {"second stick up", {0, 0, 0, -1000, 0, 0, 0, -1, -1}, 4, 7, 2700},
        {"second stick distance", {0, 0, 600, 800, 0, 0, 0, -1, -1}, 4, 8, 1000},
        {"trigger at 255", {0, 0, 0, 0, 0, 255, 0, -1, -1}, 4, 9, 1000},
        {"right trigger half", {0, 0, 0, 0, 0, 0, 128, -1, -1}, 4, 10, 501},
        {"no triggers", {0, 0, 0, 0, 0, -1, -1, -1, -1}, 4, 9, -3},
        {"item 0", {1000, 0, 0, 0, 0, 0, 0, -1, -1}, 4, 0, 0},
        {"item 12", {1000, 0, 0, 0, 0, 0, 0, -1, -1}, 4, 12, 0},
        {"pad 4-way from the effective value", {0, 0, 0, 0, 0, 0, 0, 13500, 9000}, 5, 1, 6},
        {"pad 8-way down-right", {0, 0, 0, 0, 0, 0, 0, 13500, 9000}, 5, 2, 3},
        {"pad 8-way between the steps", {0, 0, 0, 0, 0, 0, 0, 1000, 0}, 5, 2, 0},
        {"pad up at 31500", {0, 0, 0, 0, 0, 0, 0, 31500, 27000}, 5, 3, 8},
        {"pad down at 22500", {0, 0, 0, 0, 0, 0, 0, 22500, 18000}, 5, 4, 2},
        {"pad left at 22500", {0, 0, 0, 0, 0, 0, 0, 22500, 18000}, 5, 5, 4},
        {"pad right at 4500", {0, 0, 0, 0, 0, 0, 0, 4500, 0}, 5, 6, 6},
        {"pad vertical down-right", {0, 0, 0, 0, 0, 0, 0, 13500, 9000}, 5, 7, 2},
        {"pad vertical at 9000", {0, 0, 0, 0, 0, 0, 0, 9000, 9000}, 5, 7, 0},
        {"pad horizontal up-left", {0, 0, 0, 0, 0, 0, 0, 31500, 0}, 5, 8, 4},
        {"pad centred", {0, 0, 0, 0, 0, 0, 0, -1, -1}, 5, 3, 0},
        {"pad item 9", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 5, 9, 0},
        {"device kind 7", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 7, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fields are set directly, with no input update, so the command sees exactly these
        // values.
        Game_InputState& in = GameInput;
        in.stickX = c.pad.x;
        in.stickY = c.pad.y;
        in.stickRx = c.pad.rx;
        in.stickRy = c.pad.ry;
        in.stickZ = c.pad.z;
        in.leftTrigger = c.pad.left;
        in.rightTrigger = c.pad.right;
        in.hatRaw = c.pad.hatRaw;
        in.hatEffective = c.pad.hatEffective;
        Do(KeyInput(c.kind, c.item));
        EXPECT_EQ(Result(), c.expected);
    }
}

TEST_F(InputCommandTest, StickAngleStaysInRangeAtTheEdges) {
    constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min(), kHigh = std::numeric_limits<std::int32_t>::max();
    for (const std::int32_t x : {kLow, -1, 0, 1, kHigh})
        for (const std::int32_t y : {kLow, -1, 0, 1, kHigh}) {
            // The extreme values, INT32_MIN included, must still give an angle from 0 to 3599.
            const std::int32_t a = StickAngle(x, y);
            EXPECT_GE(a, 0) << x << " " << y;
            EXPECT_LT(a, 3600) << x << " " << y;
        }
}

// With right and middle held, 0x20 reads 21 and 0x40 reads 22. 0x70 and 0x60 both give 21, because
// right comes before middle. 0x10, the left button (20 in the wait below), finds nothing. Items 1
// to 3 then read the forced cursor 123,45 and wheel -2, and item 4 reads 0.
TEST_F(InputCommandTest, MouseButtonsCursorAndWheel) {
    ScreenScale = 1;
    ScreenWidth = 640;
    ScreenHeight = 480;
    const struct {
        std::int32_t flags, expected;
    } cases[] = {{0x70, 21}, {0x10, 0}, {0x60, 21}, {0x40, 22}};
    for (const auto& c : cases) {
        ResetInputState();
        // Right and middle held, through the forced mouse slots (left, middle, right).
        GameInput.forcedMouse[1] = 1;
        GameInput.forcedMouse[2] = 1;
        Update({});
        Do(KeyInput(3, c.flags));
        EXPECT_EQ(Result(), c.expected) << c.flags;
    }
    ResetInputState();
    GameInput.forcedCursorX = 123;
    GameInput.forcedCursorY = 45;
    GameInput.forcedMouse[3] = 1;
    GameInput.forcedWheel = -2;
    Update({});
    Do(KeyInput(3, 1));
    EXPECT_EQ(Result(), 123);
    Do(KeyInput(3, 2));
    EXPECT_EQ(Result(), 45);
    Do(KeyInput(3, 3));
    EXPECT_EQ(Result(), -2);
    Do(KeyInput(3, 4));
    EXPECT_EQ(Result(), 0);
}

TEST_F(InputCommandTest, MouseWaitCountsOnlyNewPresses) {
    ResetInputState();
    GameInput.forcedMouse[0] = 1;
    Frame();
    // The left button held as the wait starts does not count. After a frame with it released, the
    // next press stores 20.
    Start({KeyInput(3, 0x10 | kWaitInput)});
    GameInput.forcedMouse[0] = 1;
    Frame();
    EXPECT_EQ(Result(), kUnset);
    Frame();
    GameInput.forcedMouse[0] = 1;
    Frame();
    EXPECT_EQ(Result(), 20);
}

// Records the given points for its lifetime and records an empty set when destroyed, so later
// tests see no touches.
class TouchPoints {
public:
    explicit TouchPoints(std::vector<VuDav::TOUCH_POINT> points) {
        VuDav::TOUCH_INPUT_RECORD record{};
        record.pointCount = static_cast<std::int32_t>(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) record.points[i] = points[i];
        VuDav::RecordTouchInput(record);
    }
    ~TouchPoints() { VuDav::RecordTouchInput(VuDav::TOUCH_INPUT_RECORD{}); }
};

// With no points, the wait ends at once with -1. At scale 2, item 1 turns x 100 into 50 and clamps
// 2000 to 320. Item 2 turns y 50 into 25 and clamps -30 to 0. Item 3 reads 7 and 9 for second
// fields -7 and 9. Item 4, index 2, -1 and INT_MAX from a variable all store -1.
TEST_F(InputCommandTest, TouchPointsAndTheirAbsence) {
    ScreenScale = 2;
    ScreenWidth = 640;
    ScreenHeight = 480;
    {
        TouchPoints none({});
        Start({KeyInput(6, 1 | kWaitInput, {0})});
        Frame();
        EXPECT_EQ(Result(), -1) << "no touch ends a wait at once";
        EXPECT_EQ(it.keyInputWait, 0);
    }
    TouchPoints two({{0, -7, 100, 50, {}}, {0, 9, 2000, -30, {}}});
    const struct {
        std::int32_t item, index, expected;
    } cases[] = {
        {1, 0, 50}, {2, 0, 25}, {3, 0, 7}, {1, 1, 320}, {2, 1, 0}, {3, 1, 9}, {4, 0, -1}, {1, 2, -1}, {1, -1, -1},
        {1, kInVar + 4, -1},  // the index from a variable: INT_MAX
    };
    GameVariables.SetVariable(kInVar + 4, std::numeric_limits<std::int32_t>::max());
    for (const auto& c : cases) {
        Do(KeyInput(6, c.item, {c.index}));
        EXPECT_EQ(Result(), c.expected) << c.item << " " << c.index;
    }
}

TEST_F(InputCommandTest, SuspendedWhileASaveLoadsOrATextInputRuns) {
    Start({KeyInput(1, kWaitInput)});
    Frame();
    LoadedThisFrame = 1;
    it.keyInputCount = 3;
    // With a save loaded this frame, the evaluation only zeroes keyInputCount and keeps waiting.
    EvaluateKeyInput(it);
    EXPECT_EQ(it.keyInputCount, 0);
    EXPECT_EQ(it.keyInputWait, 1);
    LoadedThisFrame = 0;
    GameScreenState.textInputResult = 1;
    Update({{44}});
    // While textInputResult is 1, the held z stores nothing. Once it is 0, the same held z stores
    // 144.
    EvaluateKeyInput(it);
    EXPECT_EQ(Result(), kUnset);
    GameScreenState.textInputResult = 0;
    EvaluateKeyInput(it);
    EXPECT_EQ(Result(), 144);
}

// Command 125 with 0x10000000 forces one key from a code held in a variable. The key index is the
// code minus 100, kept within 0 to 255: 99 gives 0, 144 gives 44, 400 gives 255, and the 32-bit
// extremes go to the ends.
TEST_F(InputCommandTest, SimulatedInputReachesTheNextUpdateOnly) {
    constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min(), kHigh = std::numeric_limits<std::int32_t>::max();
    const struct {
        std::int32_t code;
        int key;
    } keys[] = {{99, 0}, {400, 255}, {144, 44}, {kLow, 0}, {kHigh, 255}};
    for (const auto& k : keys) {
        ResetInputState();
        GameVariables.SetVariable(kInVar + 5, k.code);
        Do(InputLine({125, 0x10000000, kInVar + 5}));
        EXPECT_EQ(GameInput.forcedKeys[k.key], 1) << k.code;
        EXPECT_EQ(GameInput.forcedInput, 1);
        UpdateInputState();
        EXPECT_EQ(GameInput.keys[k.key], 1) << k.code;
        UpdateInputState();
        EXPECT_EQ(GameInput.keys[k.key], 0) << "one update only";
    }
    // Buttons and directions, then read by the key-input command.
    ResetInputState();
    // Bits 0x01 and 0x40 force decide and right, which read as 10 and 6 after one update.
    Do(InputLine({125, 0x01 | 0x40}));
    UpdateInputState();
    Do(KeyInput(0, 0x10));
    EXPECT_EQ(Result(), 10);
    Do(KeyInput(0, 6));
    EXPECT_EQ(Result(), 6);
    // The mouse: the right button, the cursor and the wheel.
    ResetInputState();
    // 0x20000000 selects the mouse. 0x02 forces the right button, 0x08 the cursor from the next
    // two arguments, and 0x10 the wheel, which here also reads 40. forcedMouse[3] is set too, as
    // with the forced cursor above.
    Do(InputLine({125, static_cast<std::int32_t>(0x20000000u | 0x02 | 0x08 | 0x10), 40, 30}));
    EXPECT_EQ(GameInput.forcedMouse[2], 1);
    EXPECT_EQ(GameInput.forcedCursorX, 40);
    EXPECT_EQ(GameInput.forcedCursorY, 30);
    EXPECT_EQ(GameInput.forcedMouse[3], 1);
    EXPECT_EQ(GameInput.forcedWheel, 40);
    // Top nibbles the command does not know do nothing more.
    ResetInputState();
    // A top nibble the command does not know, with every low bit set, forces no button.
    Do(InputLine({125, static_cast<std::int32_t>(0xF00000FFu), 144}));
    for (const std::uint8_t b : GameInput.forcedButtons) EXPECT_EQ(b, 0);
}

// Argument 1 of command 126 packs a level above the bits. Level 1 turns an input off for the
// player only, levels 2 and 3 turn it off for both, and level 0 turns both on. Bits 0x01, 0x02,
// 0x80, 0x10, 0x20 and 0x40 select enables 0, 1, 3, 4, 5 and 6. The player's copy sits at enable +
// 7.
TEST_F(InputCommandTest, InputControlLevelsAndDevices) {
    const struct {
        std::int32_t p1;
        int enable;
        std::uint8_t game, player;
    } levels[] = {
        {0x100 | 0x01, 0, 1, 0}, {0x200 | 0x01, 0, 0, 0}, {0x300 | 0x02, 1, 0, 0},
        {0x000 | 0x80, 3, 1, 1}, {0x100 | 0x10, 4, 1, 0}, {0x200 | 0x20, 5, 0, 0}, {0x200 | 0x40, 6, 0, 0},
    };
    for (const auto& c : levels) {
        ResetInputState();
        Do(InputLine({126, c.p1}));
        EXPECT_EQ(GameInput.enables[c.enable], c.game) << c.p1;
        EXPECT_EQ(GameInput.enables[7 + c.enable], c.player) << c.p1;
        for (int other = 0; other < 7; ++other) {
            if (other != c.enable) {
                EXPECT_EQ(GameInput.enables[other], 1) << "clear bits change nothing";
            }
        }
    }
    // A decide that is on for the game but off for the player still reads.
    ResetInputState();
    Do(InputLine({126, 0x100 | 0x01}));
    // Level 1 leaves decide on key 28 readable, while level 2 below makes it read 0.
    Update({{28}});
    Do(KeyInput(0, 0x10));
    EXPECT_EQ(Result(), 10);
    Do(InputLine({126, 0x200 | 0x01}));
    Update({{28}});
    Do(KeyInput(0, 0x10));
    EXPECT_EQ(Result(), 0);

    // With 0x10000000, 0x100 turns devices off and its absence turns them on. Low bits 1 and 2
    // select the mouse and the pad, and with neither set the next argument names the keys. -1 as
    // written means every key. -1 from a variable, or INT32_MIN, means key 0, and 500 means key
    // 255.
    constexpr std::int32_t kDevices = 0x10000000;
    const auto permitted = [] {
        int n = 0;
        // Counts the keys still permitted, out of 256.
        for (const std::uint8_t p : GameInput.keyPermissions) n += p;
        return n;
    };
    ResetInputState();
    Do(InputLine({126, kDevices | 0x100, -1}));
    EXPECT_EQ(permitted(), 0) << "-1 as written: every key";
    Do(InputLine({126, kDevices, -1}));
    EXPECT_EQ(permitted(), 256);
    GameVariables.SetVariable(kInVar + 5, -1);
    Do(InputLine({126, kDevices | 0x100, kInVar + 5}));
    EXPECT_EQ(permitted(), 255) << "-1 from a variable: key 0 only";
    EXPECT_EQ(GameInput.keyPermissions[0], 0);
    GameVariables.SetVariable(kInVar + 5, std::numeric_limits<std::int32_t>::min());
    Do(InputLine({126, kDevices | 0x100, kInVar + 5}));
    EXPECT_EQ(GameInput.keyPermissions[0], 0);
    Do(InputLine({126, kDevices | 0x100, 500}));
    EXPECT_EQ(GameInput.keyPermissions[255], 0);
    Do(InputLine({126, kDevices | 0x100 | 1}));
    EXPECT_EQ(GameInput.enables[kEnableMouse], 0);
    Do(InputLine({126, kDevices | 0x100 | 2}));
    EXPECT_EQ(GameInput.enables[kEnablePad], 0);
    // Low bits 3 without 0x100 bring the keys back as well as the mouse and the pad.
    Do(InputLine({126, kDevices | 3}));
    EXPECT_EQ(permitted(), 256);
    EXPECT_EQ(GameInput.enables[kEnableMouse], 1);
    EXPECT_EQ(GameInput.enables[kEnablePad], 1);
    Do(InputLine({126, kDevices | 0x100 | 4}));
    EXPECT_EQ(permitted(), 256) << "other device values do nothing";
}

}  // namespace

namespace {

TEST_F(InputCommandTest, ASimulatedKeyHeldByALoopLastsEveryFrame) {
    // The demo's walk: decide pressed anew, the arrows taken away, right
    // held by simulated input one frame at a time, the arrows given back.
    Start({KeyInput(0, 0x10 | kWaitInput), InputLine({126, 0x200 | 0xF0}), InputLine({179, 10}),
           InputLine({125, 0x40}), InputLine({180, 1}), InputLine({498}), InputLine({126, 0xF0})});
    list[3].indent = list[4].indent = 1;
    Frame();
    Frame({{}, {0}});
    int rightFrames = 0;
    for (int f = 0; f < 20; ++f) {
        Frame({{203}});  // the left arrow, held throughout
        if (GameInput.dir8 == 6) ++rightFrames;
        // Only the first nine frames are checked for left, since the held left may show once the
        // arrows are back.
        if (f < 9) {
            EXPECT_NE(GameInput.dir8, 4) << f;
        }
    }
    EXPECT_EQ(rightFrames, 10);
    EXPECT_EQ(GameInput.enables[5], 1);
}

}  // namespace
