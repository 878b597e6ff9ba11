// The run loop, the dispatcher and the control-flow commands over command
// lists built here line by line.
#include <map>

#include "host/testing.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/data/database_access.h"
#include "runtime/map/character_sprite.h"
#include "runtime/map/map_characters.h"
#include "runtime/map/map_state.h"
#include "runtime/map/map_update.h"
#include "runtime/map/tilemap.h"
#include "runtime/presentation/message_window.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"
#include "vudav/base/timer.h"
#include "vudav/input/text_input.h"

namespace {

using namespace runtime;
using test_support::ErrorReports;

using Lines = std::vector<Data_EventCommand>;

// The indent is the only thing besides the arguments that these tests vary. The loop and branch
// cases below depend on it, e.g. a loop end at indent 3 whose start sits at indent 0.
Data_EventCommand RunLine(std::vector<std::int32_t> args, std::uint8_t indent = 0) {
    Data_EventCommand line;
    line.arguments = std::move(args);
    line.indent = indent;
    return line;
}
// Variable n is named as kVar + n, so kVar + 5 reads or writes normal variable 5. The count,
// comparison and fade cases use this to pass values through a variable instead of as constants.
constexpr std::int32_t kVar = 2000000;  // normal variable 0
// Normal variable n += amount, and := value.
Data_EventCommand AddTo(std::int32_t n, std::int32_t amount, std::uint8_t indent = 0) {
    // Code 121 with the target, the operand and a packed last argument. AddTo and SetTo differ
    // only in bit 8 of that last argument, which per the comment above selects += over :=.
    return RunLine({121, kVar + n, amount, 0, 0x0C | (1 << 8)}, indent);
}
Data_EventCommand SetTo(std::int32_t n, std::int32_t value, std::uint8_t indent = 0) {
    return RunLine({121, kVar + n, value, 0, 0x0C}, indent);
}
// A line whose only argument is -1 closes each list here. The "list without its end line" case
// shows that a run also ends when the list just runs out.
Data_EventCommand EndLine() { return RunLine({-1}); }

// Stands in as the clock once host::SetVirtualClock(&RunLoopClock) is installed in the budget
// test, which sets it before reading the time and uninstalls it at the end.
std::int64_t g_clockNs = 0;
std::int64_t RunLoopClock() { return g_clockNs; }

class RunLoopTest : public test_support::RuntimeTest {
protected:
    // The observer collects every error window into ErrorReports(), so a test can count reports
    // and compare their texts. The location hook supplies the text that reports use for where a
    // command came from.
    void SetUp() override {
        UILanguage = 0;
        ErrorReports().clear();
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        SetEventLocationHook(&EventLocationText);
        CommonEventList.assign(10, Data_CommonEvent());
        // Common event ids equal their indices. The reservation cases rely on this, e.g. a
        // reserved 19 is the last of 20 entries.
        for (std::size_t i = 0; i < CommonEventList.size(); ++i) CommonEventList[i].id = static_cast<std::int32_t>(i);
        SystemDB = InitDataBase(kSystemDB);
        GameVariables = ConstructVariableStore();
        GameVariables.variableSets[0].assign(20, 0);
        InitGameBasicData();
        GameSystemState.SceneState = 1;
        GameSystemState.FrameStepCount = 0;
        // The frame is timed from now, so a budget overrun reports a short frame and adds no
        // advice unless a test moves this timestamp back.
        GameSystemState.FrameTimestamps[0] = VuDav::GetNowMicroseconds();
        LoadedThisFrame = 0;
        FrameFactor = 1;
        // Map 3 matches the mapId that Start gives the interpreter, so a transfer to map 3 counts
        // as a transfer to this map in WaitsInTheirOrder.
        MapState.mapId = 3;
        ResetInterpreter(it, false);
    }
    // The observer is removed so later tests do not write into the vector. CurrentInterpreter is
    // cleared because a test may point it at `it`, which is destroyed here.
    void TearDown() override {
        DestroyInterpreter(it);
        SetErrorWindowObserver(nullptr);
        GameSystemState.CurrentInterpreter = nullptr;
    }
    // Starts `it` on the list at line 0, as the frame update starts a parallel one.
    void Start(const Lines& lines) {
        // The lines are copied into the fixture's member, so commandList points at storage that
        // outlives the caller's temporary list.
        list = lines;
        ClearInterpreter(it);
        it.mapId = 3;
        // Common 1 is the location that reports name, e.g. "Ev-1 Common1" in the database test,
        // and the context in which own slots such as 1600003 resolve.
        it.commonId = 1;
        it.commandList = &list;
        it.line = 0;
    }
    // One frame: the budget starts again, as the map update resets it.
    void Frame(Game_EventInterpreter& which) {
        // The step count is zeroed before each run, as UpdateMap does
        // (TheMapUpdateStartsTheBudgetAgain). Without this, steps from earlier frames would add up
        // toward kFrameStepBudget.
        GameSystemState.FrameStepCount = 0;
        RunInterpreter(which);
    }
    std::int32_t Var(std::int32_t n) { return GameVariables.GetVariable(kVar + n); }

    Lines list;
    Game_EventInterpreter it = ConstructInterpreter();
};

// Each case runs one frame from a clean set of variables and must leave the interpreter idle.
// Every list must therefore finish, or end, within that frame.
TEST_F(RunLoopTest, ControlFlowInOneFrame) {
    struct Case {
        const char* what;
        Lines lines;
        std::vector<std::int32_t> vars;  // variables 0.. after one frame
    } cases[] = {
        {"counted loop of 3", {RunLine({179, 3}), AddTo(0, 1, 1), RunLine({498}), AddTo(1, 1), EndLine()}, {3, 1}},
        {"counted loop of 0 skips its body", {RunLine({179, 0}), AddTo(0, 1, 1), RunLine({498}), AddTo(1, 1), EndLine()}, {0, 1}},
        {"counted loop below 0", {RunLine({179, -7}), AddTo(0, 1, 1), RunLine({498}), AddTo(1, 1), EndLine()}, {0, 1}},
        {"count from a variable", {SetTo(5, 4), RunLine({179, kVar + 5}), AddTo(0, 1, 1), RunLine({498}), EndLine()}, {4}},
        {"count INT_MIN from a variable",
         {SetTo(5, std::numeric_limits<std::int32_t>::min()), RunLine({179, kVar + 5}), AddTo(0, 1, 1), RunLine({498}),
          AddTo(1, 1), EndLine()},
         {0, 1}},
        {"continue on the last pass leaves the loop",
         {RunLine({179, 3}), AddTo(0, 1, 1), RunLine({176}, 1), AddTo(1, 1, 1), RunLine({498}), AddTo(2, 1), EndLine()},
         {3, 0, 1}},
        {"break inside an endless loop",
         {RunLine({170}), AddTo(0, 1, 1), RunLine({111, 1, kVar, 5, 0x10 | 1}, 1), RunLine({401, 1}, 1),
          RunLine({171}, 2), RunLine({499}, 1), RunLine({498}), AddTo(1, 1), EndLine()},
         {5, 1}},
        {"break with no loop open does nothing", {RunLine({171}), AddTo(0, 1), EndLine()}, {1}},
        {"continue with no loop open does nothing", {RunLine({176}), AddTo(0, 1), EndLine()}, {1}},
        {"loop end with no start is passed over", {AddTo(0, 1), RunLine({498}), AddTo(1, 1), EndLine()}, {1, 1}},
        {"loop end whose start is not found leaves the loop",
         {RunLine({179, 3}), AddTo(0, 1, 1), RunLine({498}, 3), AddTo(1, 1), EndLine()}, {1, 1}},
        {"nested counted loops", {RunLine({179, 2}), RunLine({179, 3}, 1), AddTo(0, 1, 2), RunLine({498}, 1),
                                  RunLine({498}), EndLine()}, {6}},
        {"second comparison holds: case 2",
         {RunLine({111, 2, kVar, 100, 0x10 | 0, kVar, 0, 0x10 | 2}), RunLine({401, 1}), AddTo(1, 1, 1), RunLine({401, 2}),
          AddTo(2, 1, 1), RunLine({420, 0}), AddTo(3, 1, 1), RunLine({499}), AddTo(4, 1), EndLine()},
         {0, 0, 1, 0, 1}},
        {"none holds: the else part",
         {RunLine({111, 1, kVar, 100, 0x10 | 0}), RunLine({401, 1}), AddTo(1, 1, 1), RunLine({420, 0}), AddTo(2, 1, 1),
          RunLine({499}), EndLine()},
         {0, 0, 1}},
        {"unprepared markers 402 and 421",
         {RunLine({111, 1, kVar, 0, 0x10 | 2}), RunLine({402, 1}), AddTo(1, 1, 1), RunLine({421, 0}), AddTo(2, 1, 1),
          RunLine({499}), EndLine()},
         {0, 1, 0}},
        {"unknown codes and labels are passed over", {RunLine({9999}), RunLine({212}), RunLine({1000}), AddTo(0, 1), EndLine()}, {1}},
        {"a yield lets the run go on in the same frame", {AddTo(0, 1), RunLine({1002}), AddTo(0, 1), EndLine()}, {2}},
        {"a negative wait sets none", {RunLine({180, -5}), AddTo(0, 1), EndLine()}, {1}},
        {"end of the event", {AddTo(0, 1), RunLine({172}), AddTo(0, 1), EndLine()}, {1}},
        {"a list without its end line", {AddTo(0, 1)}, {1}},
        {"a line without parameters", {Data_EventCommand{}, RunLine({}), AddTo(0, 1)}, {1}},
    };
    // The variables are reset per case because each case's expected values count from 0.
    for (const Case& c : cases) {
        GameVariables.variableSets[0].assign(20, 0);
        Start(c.lines);
        Frame(it);
        // Only the first c.vars.size() variables are checked. In "counted loop of 3", for example,
        // variable 0 gets 3 from the body and variable 1 gets 1 from the line after the loop end.
        for (std::size_t v = 0; v < c.vars.size(); ++v) EXPECT_EQ(Var(static_cast<std::int32_t>(v)), c.vars[v]) << c.what << ", variable " << v;
        EXPECT_TRUE(it.Idle()) << c.what;
    }
    EXPECT_TRUE(ErrorReports().empty());
}

// First run: the comparison holds (variable 0 is 0), so the line at 1 runs the case 1 body. The
// marker at 3, with targets {2, 5}, then jumps to the branch end at 5, so variable 2 stays 0 and
// variable 3 becomes 1.
TEST_F(RunLoopTest, PreparedMarkersJump) {
    // A marker whose targets begin with 2 goes to the branch end at once;
    // otherwise a missed case goes to its next marker.
    Lines lines = {RunLine({111, 1, kVar, 0, 0x10 | 2}), RunLine({401, 1}), AddTo(1, 1, 1), RunLine({401, 2}),
                   AddTo(2, 1, 1), RunLine({499}), AddTo(3, 1), EndLine()};
    lines[3].jumpTargets = {2, 5};
    Start(lines);
    Frame(it);
    EXPECT_EQ(Var(1), 1);
    EXPECT_EQ(Var(2), 0);
    EXPECT_EQ(Var(3), 1);
    // Second run: nothing holds. The marker at 1 goes to 3, its second target, and the marker at 3
    // goes to 5, so only the line after the branch end runs.
    lines[1].jumpTargets = {1, 3};
    lines[3].jumpTargets = {1, 5};
    lines[0].arguments[3] = 1;  // now case 2... of a single comparison: 0 holds nothing
    GameVariables.variableSets[0].assign(20, 0);
    Start(lines);
    Frame(it);
    EXPECT_EQ(Var(1), 0);
    EXPECT_EQ(Var(2), 0);
    EXPECT_EQ(Var(3), 1);
    // A target outside the list ends the run there.
    lines[1].jumpTargets = {2, 1000000};
    lines[0].arguments[3] = 0;
    Start(lines);
    Frame(it);
    EXPECT_TRUE(it.Idle());
}

// The cases fit this rule: the wait is counted down by the factor in the frame that sets it and in
// each later frame, and the next line runs in the frame after the count reaches zero or below.
// Factor 2 with wait 5 goes 3, 1, -1, then runs in frame 4. A wait of 0 does not stop the run at
// all.
TEST_F(RunLoopTest, WaitsCountDownByTheFrameFactor) {
    struct Case {
        std::int32_t factor, wait, framesUntilRun;
    } cases[] = {{1, 3, 4}, {2, 5, 4}, {2, 4, 3}, {1, 0, 1}, {3, 1, 2}};
    for (const Case& c : cases) {
        FrameFactor = c.factor;
        GameVariables.variableSets[0].assign(20, 0);
        Start({RunLine({180, c.wait}), AddTo(0, 1), EndLine()});
        std::int32_t frames = 0;
        // The cap of 20 frames keeps a wait that never ends from hanging the test; such a wait
        // shows up as a frame count of 20.
        while (Var(0) == 0 && frames < 20) {
            Frame(it);
            ++frames;
        }
        EXPECT_EQ(frames, c.framesUntilRun) << "factor " << c.factor << " wait " << c.wait;
    }
}

TEST_F(RunLoopTest, WaitsInTheirOrder) {
    // A message wait holds the interpreter before its frame wait counts down.
    Start({RunLine({180, 2}), AddTo(0, 1), EndLine()});
    // The wait of 2 has already been counted down once in the frame that set it.
    Frame(it);
    EXPECT_EQ(it.waitFrames, 1);
    it.waitMessage = 1;
    Frame(it);
    EXPECT_EQ(it.waitFrames, 1);
    it.waitMessage = 0;
    // All routes: held while the player's route runs; then the frame wait.
    it.waitAllRoutes = 1;
    GamePlayer.forcedRoute = 1;
    Frame(it);
    EXPECT_EQ(it.waitFrames, 1);
    EXPECT_EQ(it.waitAllRoutes, 1);
    GamePlayer.forcedRoute = 0;
    Frame(it);
    EXPECT_EQ(it.waitAllRoutes, 0);
    EXPECT_EQ(it.waitFrames, 0);
    // A pending transfer to another map holds it; to this map it does not.
    GameSystemState.transferPending = 1;
    GameSystemState.transferMap = 4;
    Frame(it);
    EXPECT_EQ(Var(0), 0);
    GameSystemState.transferMap = 3;
    Frame(it);
    EXPECT_EQ(Var(0), 1);
}

// Both factors are tried, since the advice's time limit (factor * 16 ms) and the pause's length
// both depend on FrameFactor.
TEST_F(RunLoopTest, BudgetOverrunReportsThenPauses) {
    host::SetVirtualClock(&RunLoopClock);
    for (const std::int32_t factor : {1, 2}) {
        FrameFactor = factor;
        ErrorReports().clear();
        Lines endless = {RunLine({170}), AddTo(0, 1, 1), RunLine({498}), EndLine()};
        Start(endless);
        Game_EventInterpreter other = ConstructInterpreter();
        Lines otherList = {AddTo(1, 1), EndLine()};
        other.commandList = &otherList;
        other.commonId = 2;
        // The frame began 40 ms ago: the report adds the advice.
        g_clockNs = 1000000000;
        // The virtual clock makes GetNowMicroseconds repeatable, so this timestamp lies exactly 40
        // ms before "now". The report's second text then carries 40 and the limit.
        GameSystemState.FrameTimestamps[0] = VuDav::GetNowMicroseconds() - 40000;
        GameVariables.variableSets[0].assign(20, 0);
        // Near the end of the budget, so the frame reaches it quickly.
        GameSystemState.FrameStepCount = kFrameStepBudget - 100;
        RunInterpreter(it);
        ASSERT_EQ(ErrorReports().size(), 1u) << factor;
        EXPECT_EQ(ErrorReports()[0].a, TranslateUIText(u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"));
        EXPECT_EQ(ErrorReports()[0].b, FormatUIText(u"1フレームの処理時間が %d msになっています、1フレームの処理はなるべく%dms以下にしてください",
                                                    40, factor * 16));
        // The expected location text is read through CurrentInterpreter, so it is pointed at `it`
        // to build the text the report should carry.
        GameSystemState.CurrentInterpreter = &it;
        EXPECT_EQ(ErrorReports()[0].c, EventLocationText());
        // The pause is counted down once in the overrun frame itself, like a wait, so
        // kBudgetPauseFrames - factor remains.
        EXPECT_EQ(it.waitFrames, kBudgetPauseFrames - factor);
        const std::int32_t counted = Var(0);
        EXPECT_GT(counted, 0);
        // Another interpreter runs on in the same frame.
        RunInterpreter(other);
        EXPECT_EQ(Var(1), 1);
        // The pause: three frame units, then the loop runs on (and overruns again).
        const std::int32_t pauseFrames = (kBudgetPauseFrames + factor - 1) / factor;
        for (std::int32_t f = 1; f < pauseFrames; ++f) {
            GameSystemState.FrameStepCount = kFrameStepBudget - 100;
            RunInterpreter(it);
            EXPECT_EQ(Var(0), counted) << factor << " frame " << f;
        }
        // A short frame: no advice.
        GameSystemState.FrameTimestamps[0] = VuDav::GetNowMicroseconds();
        GameSystemState.FrameStepCount = kFrameStepBudget - 100;
        RunInterpreter(it);
        EXPECT_GT(Var(0), counted);
        ASSERT_EQ(ErrorReports().size(), 2u);
        EXPECT_EQ(ErrorReports()[1].b, "");
        DestroyInterpreter(other);
    }
    host::SetVirtualClock(nullptr);
}

// The data fit this reading: 1600000 + n is the running common event's own slot n, stored at
// 15000000 + 100 * id + n. Common 5 writes 1600003, which 15000503 then reads as 42. Read in the
// caller's context (common 1), 1600003 is 15000103, which holds 17.
TEST_F(RunLoopTest, ReturnValuesByTheSourceSlot) {
    struct Case {
        std::int32_t source, target;
        bool text;
    } cases[] = {{1600003, kVar + 4, false}, {1600007, 3000001, true}, {15000503, kVar + 6, false}};
    for (const Case& c : cases) {
        Start({AddTo(9, 1), EndLine()});
        it.commonId = 1;
        it.returnSource = c.source;
        it.returnTarget = c.target;
        Game_EventInterpreter child = ConstructInterpreter();
        child.depth = 1;
        it.children.push_back(std::move(child));
        Game_EventInterpreter& called = it.children.front();
        called.commonId = 5;
        called.parent = &it;
        // The child writes 42 into its own slot 3. Only the 15000503 case reads it back; the other
        // cases show that the caller's slots are read instead.
        Lines calledList = {RunLine({121, 1600003, 42, 0, 0x0C}), EndLine()};
        called.commandList = &calledList;
        // Two candidate strings for 1600007: "back" in common 5's slot, "own" in common 1's. The
        // text case expects "own".
        GameVariables.SetStringVariable(15000507, nullptr, "back");
        GameVariables.SetStringVariable(15000107, nullptr, "own");
        // The source is read in the caller's context: 1600003 is the caller's own slot.
        GameVariables.SetVariable(15000103, 17);
        Frame(it);
        // After the child ends, it is removed, returnTarget is cleared to 0 and the caller's own
        // line runs in the same frame.
        EXPECT_TRUE(it.children.empty());
        EXPECT_EQ(it.returnTarget, 0);
        EXPECT_EQ(Var(9), 1) << "the caller runs on in the same frame";
        if (c.text) EXPECT_EQ(GameVariables.GetStringVariable(c.target), "own") << c.source;
        else EXPECT_EQ(GameVariables.GetVariable(c.target), c.source == 15000503 ? 42 : 17) << c.source;
        GameVariables.variableSets[0].assign(20, 0);
    }
}

// The child runs before its caller. Its wait holds the caller for the first frame. In the second
// frame the child finishes, and the caller's line runs in that same frame.
TEST_F(RunLoopTest, AChildThatWaitsHoldsItsCaller) {
    Start({AddTo(0, 1), EndLine()});
    Lines childList = {RunLine({180, 1}), AddTo(1, 1), EndLine()};
    it.children.push_back(ConstructInterpreter());
    it.children.front().commandList = &childList;
    Frame(it);
    EXPECT_EQ(Var(0), 0);
    EXPECT_EQ(it.children.size(), 1u);
    Frame(it);
    EXPECT_EQ(Var(1), 1);
    EXPECT_EQ(Var(0), 1);
    EXPECT_TRUE(it.children.empty());
}

// Each level's only child is the next level, and the deepest holds the leaf list. The leaf's line
// runs, then the lines of all 3000 callers (it plus depths 1 to 2999), all in one frame.
TEST_F(RunLoopTest, ADeepChainOfCallsRunsWithoutRecursion) {
    constexpr int kDepth = 3000;
    Lines leaf = {AddTo(0, 1), EndLine()};
    Lines caller = {AddTo(1, 1), EndLine()};
    Start(caller);
    Game_EventInterpreter* at = &it;
    for (int d = 1; d <= kDepth; ++d) {
        at->children.push_back(ConstructInterpreter());
        Game_EventInterpreter* next = &at->children.front();
        next->depth = d;
        next->parent = at;
        next->commandList = d == kDepth ? &leaf : &caller;
        at = next;
    }
    Frame(it);
    EXPECT_EQ(Var(0), 1);
    EXPECT_EQ(Var(1), kDepth);
    EXPECT_TRUE(it.Idle());
    EXPECT_TRUE(it.children.empty());
}

// Each of the two conditions alone stops the run before its first line: a load in this frame, or a
// scene that is no longer 1.
TEST_F(RunLoopTest, ALoadOrALeftSceneStopsTheRun) {
    Start({AddTo(0, 1), EndLine()});
    LoadedThisFrame = 1;
    Frame(it);
    EXPECT_EQ(Var(0), 0);
    LoadedThisFrame = 0;
    GameSystemState.SceneState = 0;
    Frame(it);
    EXPECT_EQ(Var(0), 0);
    // Return to the title: the scene is left and the run ends.
    GameSystemState.SceneState = 1;
    // Code 174 sets SceneState to 0, and the line after it never runs.
    Start({RunLine({174}), AddTo(0, 1), EndLine()});
    Frame(it);
    EXPECT_EQ(GameSystemState.SceneState, 0);
    EXPECT_EQ(Var(0), 0);
    EXPECT_TRUE(it.Idle());
}

// The cases fit this rule: 600000 + k names the caller's id plus k - 100, held to 0 through 19,
// while 500000 + k names common k as given. For example, 7 with 600099 gives 6, 7 with 600000
// gives -93 and is held at 0, 7 with 999999 is held at 19, and 599999 gives 99999 unheld.
TEST_F(RunLoopTest, StartRequestsAndReservations) {
    CommonEventList.resize(20);
    struct Case {
        std::int32_t commonId, value, reserved;
    } cases[] = {
        {7, 600100, 7}, {7, 600099, 6}, {7, 600000, 0}, {7, 999999, 19}, {-1, 600100, 0},
        {7, 500003, 3}, {7, 599999, 99999},
    };
    for (const Case& c : cases) {
        GameSystemState.ReservedCommonEvent = -1;
        Start({RunLine({211, c.value}), EndLine()});
        it.commonId = c.commonId;
        Frame(it);
        EXPECT_EQ(GameSystemState.ReservedCommonEvent, c.reserved) << c.commonId << " " << c.value;
    }
    // Relative numbers from a variable at the int range's ends are held to the list.
    for (const std::int32_t v : {std::numeric_limits<std::int32_t>::max(), 600000}) {
        GameVariables.SetVariable(kVar + 5, v);
        Start({RunLine({211, kVar + 5}), EndLine()});
        // INT_MAX as the caller's id plus the variable's INT_MAX must not wrap negative. Both sums
        // land past the list and are held at 19.
        it.commonId = std::numeric_limits<std::int32_t>::max();
        Frame(it);
        EXPECT_EQ(GameSystemState.ReservedCommonEvent, 19) << v;
    }
}

class MainInterpreterTest : public RunLoopTest {
protected:
    // Map events are cleared so only the events a test adds exist. `it` is reset with true here,
    // where RunLoopTest resets it with false.
    void SetUp() override {
        RunLoopTest::SetUp();
        MapState.events.clear();
        MapState.map.events.clear();
        ResetInterpreter(it, true);
    }
    void TearDown() override {
        for (Game_Event& event : MapState.events) DestroyGameEvent(event);
        MapState.events.clear();
        MapState.map.events.clear();
        RunLoopTest::TearDown();
    }
    // The event is built from one page with the given trigger and commands, added both to the map
    // data and as a live event on map 3. The returned reference is to the last live event.
    Game_Event& AddEvent(std::int32_t id, std::int32_t trigger, const Lines& lines) {
        Data_MapEvent definition;
        definition.id = id;
        definition.pages[0].startTrigger = static_cast<std::uint8_t>(trigger);
        definition.pages[0].commands = lines;
        MapState.map.events.push_back(definition);
        MapState.events.push_back(SetupMapEvent(MapState, 3, definition));
        MapState.refreshPending = 0;
        return MapState.events.back();
    }
};

TEST_F(MainInterpreterTest, TheMapUpdateStartsTheBudgetAgain) {
    GameSystemState.FrameStepCount = kFrameStepBudget;
    UpdateMap(MapState);
    EXPECT_EQ(GameSystemState.FrameStepCount, 0);
}

// Common 2 is reserved, event 5 has a start request, and common 4 auto-runs while variable 0 is 0.
// Common 4 sets variable 0 to 1, so it runs only once.
TEST_F(MainInterpreterTest, StartPriority) {
    CommonEventList[2].commands = {AddTo(2, 1), EndLine()};
    CommonEventList[4].startCondition = 0x21;  // auto-run while variable 0 = 0
    CommonEventList[4].conditionVariable = kVar;
    CommonEventList[4].conditionValue = 0;
    CommonEventList[4].commands = {AddTo(4, 1), SetTo(0, 1), EndLine()};
    ResetInterpreter(it, true);
    Game_Event& touched = AddEvent(5, 0, {AddTo(5, 1), EndLine()});
    touched.startRequest = 1;
    GameSystemState.ReservedCommonEvent = 2;
    // One frame: the reservation, then the map event, then the auto-run
    // common event, one after the other.
    it.eventId = -1;
    Frame(it);
    EXPECT_EQ(Var(2), 1);
    EXPECT_EQ(Var(5), 1);
    EXPECT_EQ(Var(4), 1);
    EXPECT_EQ(GameSystemState.ReservedCommonEvent, -1);
    EXPECT_EQ(MapState.events[0].startRequest, 0);
    // A reservation beyond the list is dropped.
    GameSystemState.ReservedCommonEvent = 50;
    Frame(it);
    EXPECT_EQ(GameSystemState.ReservedCommonEvent, -1);
    EXPECT_TRUE(ErrorReports().empty());
}

// Trigger 1 leaves a start request set. The yield at 1002 ends each run, and the page restarts in
// the same frame until the step budget runs out.
TEST_F(MainInterpreterTest, AnAutoRunMapEventRestartsInItsFrame) {
    // It counts to 3, waiting a frame between runs, while its page stays.
    AddEvent(6, 1, {AddTo(0, 1), RunLine({1002}), EndLine()});
    ASSERT_EQ(MapState.events[0].startRequest, 1);
    // It would run until the budget ends the frame: start near that end.
    GameSystemState.FrameStepCount = kFrameStepBudget - 40;
    RunInterpreter(it);
    EXPECT_GE(Var(0), 2) << "it ran again in the same frame";
    EXPECT_EQ(MapState.events[0].startRequest, 1);
}

// `other` is events[0], the event with id 7 that code 173 erases.
TEST_F(MainInterpreterTest, EraseWithAndWithoutFade) {
    Game_Event& other = AddEvent(7, 0, {EndLine()});
    other.opacity = 200;
    struct Case {
        std::int32_t fade;
        std::int16_t opacity;
    } cases[] = {{0, 0}, {30, 200}, {-4, 0}, {std::numeric_limits<std::int32_t>::max(), 200}};
    for (const Case& c : cases) {
        MapState.events[0].opacity = 200;
        MapState.events[0].eraseFrames = -1;
        GameVariables.variableSets[0].assign(20, 0);
        // The fade from a variable, so it may take any value.
        GameVariables.SetVariable(kVar + 19, c.fade);
        Start({RunLine({173, 7, kVar + 19}), AddTo(0, 1), EndLine()});
        Frame(it);
        EXPECT_EQ(MapState.events[0].opacity, c.opacity) << c.fade;
        EXPECT_EQ(MapState.events[0].eraseFrames, std::max(c.fade, 0));
        // In every case, erase ends the frame: the next line runs only in the next frame.
        EXPECT_EQ(Var(0), 0) << "the next line runs in the next frame";
        Frame(it);
        EXPECT_EQ(Var(0), 1);
    }
    // A common event cannot erase itself: a report, and it goes on.
    Start({RunLine({173, -1}), AddTo(0, 1), EndLine()});
    it.eventId = -1;
    it.commonId = 3;
    Frame(it);
    Frame(it);
    EXPECT_EQ(ErrorReports().size(), 1u);
}

// In these cases, 0x100 moves the shake from X to Y. The frames gain 1 (30 becomes 31) except at
// INT_MAX, which stays INT_MAX instead of overflowing. 0x300 changes nothing, and 0x200 below
// stops both axes.
TEST_F(MainInterpreterTest, ShakeForms) {
    struct Case {
        std::int32_t packed, frames;
        std::int32_t powerX, speedX, framesX, powerY, framesY;
    } cases[] = {
        {0x13, 30, 8, 2, 31, 0, 0},
        {0x113, 30, 0, 0, 0, 8, 31},
        {0x13, std::numeric_limits<std::int32_t>::max(), 8, 2, std::numeric_limits<std::int32_t>::max(), 0, 0},
        {0x300, 5, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MapState.shakePowerX = MapState.shakeSpeedX = MapState.shakeFramesX = 0;
        MapState.shakePowerY = MapState.shakeFramesY = 0;
        GameVariables.SetVariable(kVar + 19, c.frames);
        Start({RunLine({280, c.packed, kVar + 19}), EndLine()});
        Frame(it);
        EXPECT_EQ(MapState.shakePowerX, c.powerX) << c.packed;
        EXPECT_EQ(MapState.shakeSpeedX, c.speedX) << c.packed;
        EXPECT_EQ(MapState.shakeFramesX, c.framesX) << c.packed;
        EXPECT_EQ(MapState.shakePowerY, c.powerY) << c.packed;
        EXPECT_EQ(MapState.shakeFramesY, c.framesY) << c.packed;
    }
    MapState.shakeFramesX = MapState.shakeFramesY = 9;
    Start({RunLine({280, 0x200, kVar + 19}), EndLine()});
    Frame(it);
    EXPECT_EQ(MapState.shakeFramesX, 0);
    EXPECT_EQ(MapState.shakeFramesY, 0);
}

// -1000000 as the chip number selects the reset, which copies the original flags back.
TEST_F(MainInterpreterTest, TileSettingReset) {
    MapState.tileFlagsOriginal = {1, 2, 3};
    MapState.tileFlags = {9, 9, 9};
    Start({RunLine({240, -1000000}), EndLine()});
    Frame(it);
    EXPECT_EQ(MapState.tileFlags, MapState.tileFlagsOriginal);
}

// Case by case: a start request is set only when the event has more pages than the second
// argument, is not being erased (eraseFrames -1 in this test) and has commands.
TEST_F(MainInterpreterTest, MapEventStartRequests) {
    Game_Event& event = AddEvent(8, 0, {EndLine()});
    it.mainRole = 0;  // the main interpreter would take the request at once
    struct Case {
        const char* what;
        std::int32_t pagesAbove, eraseFrames;
        bool empty, started;
    } cases[] = {
        {"an event with more pages than asked", 0, -1, false, true},
        {"page count not above the value", 1, -1, false, false},
        {"being erased", 0, 10, false, false},
        {"no command list", 0, -1, true, false},
    };
    for (const Case& c : cases) {
        event.startRequest = 0;
        event.eraseFrames = c.eraseFrames;
        event.commands = c.empty ? Lines{} : Lines{EndLine()};
        Start({RunLine({211, 8, c.pagesAbove}), EndLine()});
        Frame(it);
        EXPECT_EQ(event.startRequest, c.started ? 1 : 0) << c.what;
    }
    // An id that is not on the map: nothing.
    Start({RunLine({211, 9}), EndLine()});
    Frame(it);
}

// Codes 104 and 105 each set one window flag, picked here through a member pointer so one loop
// checks both.
TEST_F(MainInterpreterTest, SmallReturningCommands) {
    struct Case {
        std::int32_t code;
        std::uint8_t Window_Road::*flag;
    } cases[] = {{104, &Window_Road::ChoiceEmpty}, {105, &Window_Road::MessageCloseRequest}};
    for (const Case& c : cases) {
        WindowRoad.*c.flag = 0;
        Start({RunLine({c.code}), EndLine()});
        Frame(it);
        EXPECT_EQ(WindowRoad.*c.flag, 1) << c.code;
    }
    Start({RunLine({230}), EndLine()});
    Frame(it);
    EXPECT_EQ(GameScreenState.moveDuringEvents, 1);
    Start({RunLine({231}), EndLine()});
    Frame(it);
    EXPECT_EQ(GameScreenState.moveDuringEvents, 0);
    // Speech synthesis only reports; the list goes on.
    Start({RunLine({141}), AddTo(0, 1), EndLine()});
    Frame(it);
    EXPECT_EQ(Var(0), 1);
    ASSERT_EQ(ErrorReports().size(), 1u);
    EXPECT_EQ(ErrorReports()[0].b, TranslateUIText(u"この処理は実行されません。"));
    // The debug log is cleared only while the window is open.
    DebugLogText = "log";
    DebugWindowOpen = 0;
    Start({RunLine({107}), EndLine()});
    Frame(it);
    EXPECT_EQ(DebugLogText, "log");
    DebugWindowOpen = 1;
    Start({RunLine({107}), EndLine()});
    Frame(it);
    EXPECT_EQ(DebugLogText, "");
    DebugWindowOpen = 0;
}

TEST_F(MainInterpreterTest, MoveRouteAndItsWait) {
    Game_Event& mover = AddEvent(9, 0, {EndLine()});
    SetCharacterAccess(&MapCharacterAccess());
    *GameDataVersion = 230;
    Data_EventCommand route = RunLine({201, 9});
    route.route.resize(1);
    route.route[0].settings[5] = 4;  // the command waits for the route
    Data_MoveCommand step;
    step.code = 3;
    step.arguments = {kVar + 1, 5};
    route.route[0].commands = {step};
    GameVariables.SetVariable(kVar + 1, 12);
    Start({route, AddTo(0, 1), EndLine()});
    Frame(it);
    EXPECT_EQ(mover.forcedRoute, 1);
    ASSERT_EQ(mover.route.commands.size(), 1u);
    EXPECT_EQ(mover.route.commands[0].arguments, (std::vector<std::int32_t>{12, 5})) << "values read at version 230";
    EXPECT_EQ(it.awaitedCharacter, 9);
    EXPECT_EQ(Var(0), 0) << "waiting for the route";
    // Clearing the forced route releases the wait. The next frame runs the line and resets
    // awaitedCharacter.
    mover.forcedRoute = 0;
    Frame(it);
    EXPECT_EQ(Var(0), 1);
    EXPECT_EQ(it.awaitedCharacter, kNoAwaitedCharacter);
    // A route command without its route, or for nobody, does nothing.
    Start({RunLine({201, 9}), RunLine({201, 55}), AddTo(0, 1), EndLine()});
    Frame(it);
    EXPECT_EQ(Var(0), 2);
    SetCharacterAccess(nullptr);
}

TEST_F(MainInterpreterTest, TextInputCompletesByDataVersion) {
    // Escape on a field that may not be cancelled: ignored above version 202,
    // a cancel at 202 and below.
    struct Case {
        std::int16_t version;
        bool cancelled;
    } cases[] = {{203, false}, {202, true}};
    for (const Case& c : cases) {
        *GameDataVersion = c.version;
        Start({AddTo(0, 1), EndLine()});
        const int field = VuDav::CreateTextInputField(100, 1, 0, 0, 0, 0);
        ASSERT_GE(field, 0);
        it.textInputField = field;
        it.textInputNoCancel = 1;
        it.textInputTarget = 3000002;
        it.textInputText = "held";
        // Key 1 is pressed this frame and was not pressed the frame before, which the test treats
        // as Escape. On a cancel, the field is cleared to 0, the result becomes -1, the held text
        // is written to string 2 and the list runs on.
        GameInput.keys[1] = 1;
        GameInput.previousKeys[1] = 0;
        GameScreenState.textInputResult = 5;
        Frame(it);
        EXPECT_EQ(it.textInputField, c.cancelled ? 0 : field) << c.version;
        EXPECT_EQ(GameScreenState.textInputResult, c.cancelled ? -1 : 5) << c.version;
        EXPECT_EQ(Var(0), c.cancelled ? 1 : 0) << c.version;
        if (c.cancelled) EXPECT_EQ(GameVariables.GetStringVariable(3000002), "held");
        else VuDav::DeleteTextInputField(field);
    }
    GameInput.keys[1] = 0;
    // Completed by Enter: code bytes dropped, a backslash marked, after the held text.
    Start({EndLine()});
    const int field = VuDav::CreateTextInputField(100, 1, 0, 0, 0, 0);
    ASSERT_GE(field, 0);
    // The field's text is appended after "held". The trailing \x01 is dropped, and the backslash
    // comes out as the three bytes \x01 \x02 \x01.
    VuDav::SetTextInputFieldString("a\\b\x01", field);
    it.textInputField = field;
    it.textInputTarget = 3000002;
    it.textInputText = "held";
    GameInput.enterHeld = 1;
    Frame(it);
    GameInput.enterHeld = 0;
    EXPECT_EQ(it.textInputField, 0);
    EXPECT_EQ(GameScreenState.textInputResult, 0);
    EXPECT_EQ(GameVariables.GetStringVariable(3000002), std::string("helda\x01\x02\x01" "b"));
}

// Traced: 16 at version 230 with utf8 1 stays 16. At version 229, or with utf8 0, it becomes 32.
// utf8 -1 behaves like the newer data. 15 is never shifted. The map setting adds 1, so -1 becomes
// entry 0. 40, or anything above, lies past the 40 flags and writes nothing.
TEST_F(MainInterpreterTest, TileSettingsFromConstantsAndVariables) {
    // Chip numbers written as constants are converted; numbers from a
    // variable are tile numbers, 16 and up shifted by 16 in the older
    // numbering (older data, or data asking for older behaviour); the fifth
    // map setting adds 1. Out of the list: nothing.
    struct Case {
        std::int16_t version;
        std::int32_t utf8, mapSetting, number;
        std::int32_t changed;  // the entry written, -1 none
    } cases[] = {
        {230, 1, 0, 16, 16},  {229, 1, 0, 16, 32}, {230, 0, 0, 16, 32}, {230, -1, 0, 16, 16},
        {229, 1, 0, 15, 15},  {230, 1, 1, 16, 17}, {229, 1, 1, 16, 33}, {230, 1, 0, 40, -1},
        {230, 1, 0, -1, -1},  {230, 1, 1, -1, 0},  {230, 1, 0, std::numeric_limits<std::int32_t>::max(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.utf8 << " " << c.mapSetting << " " << c.number);
        *GameDataVersion = c.version;
        GameBasic.utf8 = c.utf8;
        GameScreenState.mapSettings[4] = c.mapSetting;
        MapState.tileFlags.assign(40, 0);
        GameSystemState.tilesetReload = 0;
        GameVariables.SetVariable(kVar + 19, c.number);
        Start({RunLine({240, kVar + 19, 0x1234}), EndLine()});
        Frame(it);
        for (std::int32_t k = 0; k < 40; ++k)
            EXPECT_EQ(MapState.tileFlags[static_cast<std::size_t>(k)], k == c.changed ? 0x1234 : 0) << k;
        // tilesetReload is set in every case, including those that write no entry.
        EXPECT_EQ(GameSystemState.tilesetReload, 1);
    }
    // The settings are put back so later tests start from the fixture's defaults.
    GameScreenState.mapSettings[4] = 0;
    GameBasic.utf8 = -1;
    // The reset asks the tilemap to take the settings again.
    MapState.tileFlagsOriginal = {1, 2};
    GameSystemState.tilesetReload = 0;
    Start({RunLine({240, -1000000}), EndLine()});
    Frame(it);
    EXPECT_EQ(MapState.tileFlags, MapState.tileFlagsOriginal);
    EXPECT_EQ(GameSystemState.tilesetReload, 1);
}

// Tileset 1 is `other`. 2, -1 and INT_MIN fall outside the two sets and change nothing, and each
// case still runs its next line.
TEST_F(MainInterpreterTest, TilesetChangeTakesTheWholeTileset) {
    Data_TileSet other;
    other.imageNames[0] = "MapChip/other.png";
    other.imageNames[1] = "MapChip/water.png";
    other.imageNames[31] = "MapChip/last.png";
    other.tags.assign(8, 3);
    other.attributes = {7, 8, 9};
    MapState.tileSets = {Data_TileSet(), other};
    struct Case {
        std::int32_t number, mapSetting;
        bool changes;
    } cases[] = {{1, 0, true}, {1, 1, true}, {2, 0, false}, {-1, 0, false},
                 {std::numeric_limits<std::int32_t>::min(), 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " " << c.mapSetting);
        MapState.tileSet = Data_TileSet();
        MapState.chipImageName = "MapChip/base.png";
        MapState.autoTileImageNames.assign(32, "");
        MapState.tileFlags = MapState.tileFlagsOriginal = {1};
        MapState.tileTags = {0};
        GameScreenState.mapSettings[4] = c.mapSetting;
        GameSystemState.tilesetReload = 0;
        CharacterGraphicsChanged = 0;
        MapImagesChanged = 0;
        GameVariables.SetVariable(kVar + 19, c.number);
        Start({RunLine({241, kVar + 19}), AddTo(0, 1), EndLine()});
        const std::int32_t before = Var(0);
        Frame(it);
        EXPECT_EQ(Var(0), before + 1) << "the run goes on";
        if (!c.changes) {
            EXPECT_EQ(MapState.chipImageName, "MapChip/base.png");
            EXPECT_EQ(MapState.tileFlags, std::vector<std::int32_t>{1});
            EXPECT_EQ(GameSystemState.tilesetReload, 0);
            continue;
        }
        EXPECT_EQ(MapState.tileSet.imageNames, other.imageNames);
        EXPECT_EQ(MapState.chipImageName, "MapChip/other.png");
        // Auto-tile image k comes from imageNames[k + 1], so entry 0 is the second name and entry
        // 30 the thirty-second.
        EXPECT_EQ(MapState.autoTileImageNames[0], "MapChip/water.png");
        EXPECT_EQ(MapState.autoTileImageNames[30], "MapChip/last.png");
        EXPECT_EQ(MapState.tileFlags, other.attributes);
        EXPECT_EQ(MapState.tileFlagsOriginal, other.attributes);
        EXPECT_EQ(MapState.tileTags, other.tags);
        EXPECT_EQ(GameSystemState.tilesetReload, 1);
        EXPECT_EQ(CharacterGraphicsChanged, 1);
        // MapImagesChanged is raised only when the fifth map setting is 1.
        // CharacterGraphicsChanged is raised on every change.
        EXPECT_EQ(MapImagesChanged, c.mapSetting == 1 ? 1 : 0);
    }
    GameScreenState.mapSettings[4] = 0;
    CharacterGraphicsChanged = 0;
    MapImagesChanged = 0;
}

TEST_F(RunLoopTest, AMissingDatabasePartIsReportedAfterItsDispatch) {
    // A read of a type the changeable database lacks: the database's own
    // report, then, after the dispatch, the location's, once.
    const std::int32_t missing = 1100000000 + 90 * 1000000;
    Start({RunLine({121, kVar + 0, missing, 0, 0x08}), RunLine({180, 1}), AddTo(1, 1), EndLine()});
    Frame(it);
    ASSERT_GE(ErrorReports().size(), 2u);
    EXPECT_EQ(ErrorReports().back(),
              (test_support::ErrorReport{FormatUIText(u"Ev%d Common%d Line%d DBの存在しない部分を読みに行こうとしました", -1, 1, 1),
                                         "", ""}));
    EXPECT_EQ(DBAccessErrorFlag, 0);
    const std::size_t reports = ErrorReports().size();
    // The wait and the add run in later frames without any new report, so the flag does not carry
    // over into them.
    Frame(it);
    Frame(it);
    EXPECT_EQ(Var(1), 1);
    EXPECT_EQ(ErrorReports().size(), reports) << "no report for clean dispatches";
}

// An event is held only while a transition is running and either it waits or a second start is
// pending. A waiting or pending transition that is not running holds nothing.
TEST_F(RunLoopTest, ATransferTransitionStillToComeHoldsEvents) {
    struct Case {
        std::uint8_t running, waits, secondPending;
        bool held;
    } cases[] = {{1, 0, 1, true}, {1, 1, 0, true}, {1, 0, 0, false}, {0, 1, 1, false}};
    for (const Case& c : cases) {
        GameVariables.variableSets[0].assign(20, 0);
        GameSystemState.transitionRunning = c.running;
        GameSystemState.transitionWaits = c.waits;
        GameSystemState.transitionStartPending = c.secondPending;
        Start({AddTo(0, 1), EndLine()});
        Frame(it);
        EXPECT_EQ(Var(0), c.held ? 0 : 1) << int{c.running} << int{c.waits} << int{c.secondPending};
    }
    GameSystemState.transitionRunning = GameSystemState.transitionWaits = GameSystemState.transitionStartPending = 0;
}

// Trigger 2 gives the event its own interpreter, run by UpdateMap.
TEST_F(MainInterpreterTest, AParallelPageRunsInTheMapUpdate) {
    // Its list from line 0 each time it ends; a wait holds only it, and the
    // step budget is the frame's.
    Game_Event& parallel = AddEvent(11, 2, {AddTo(0, 1), RunLine({180, 1}), AddTo(1, 1), EndLine()});
    ASSERT_EQ(parallel.interpreters.size(), 1u);
    // The wait of one frame counts down in the frame that set it.
    const std::int32_t expected0[] = {1, 1, 2, 2, 3, 3, 4};
    const std::int32_t expected1[] = {0, 1, 1, 2, 2, 3, 3};
    for (int frame = 0; frame < 7; ++frame) {
        UpdateMap(MapState);
        EXPECT_EQ(Var(0), expected0[frame]) << frame;
        EXPECT_EQ(Var(1), expected1[frame]) << frame;
    }
    // An endless loop on the page reports the budget, and the main
    // interpreter still runs after it.
    Game_Event& endless = AddEvent(12, 2, {RunLine({170}), AddTo(2, 1, 1), RunLine({498}), EndLine()});
    ASSERT_EQ(endless.interpreters.size(), 1u);
    Start({AddTo(3, 1), EndLine()});
    ErrorReports().clear();
    // The endless page uses up the frame's budget inside UpdateMap. The main interpreter, run
    // after it, still adds to variable 3.
    UpdateMap(MapState);
    RunInterpreter(it);
    ASSERT_EQ(ErrorReports().size(), 1u);
    EXPECT_EQ(ErrorReports()[0].a, TranslateUIText(u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"));
    EXPECT_GT(Var(2), 0);
    EXPECT_EQ(Var(3), 1);
    // events[1] is the endless page. With the fixture's factor of 1, its pause has been counted
    // down once in the overrun frame.
    EXPECT_EQ(MapState.events[1].interpreters[0].waitFrames, kBudgetPauseFrames - 1) << "counted once in its frame";
}

}  // namespace
