// The preparation of command lists: the prepared codes, jump targets and
// labels, and prepared lists run beside their ordinary forms.
#include <limits>

#include "event_lines.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/common_event.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/command_preparation.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/map/map_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"
#include "vudav/base/timer.h"

namespace {

using namespace runtime;
using PrepLines = std::vector<Data_EventCommand>;

// Adding n to this base addresses normal variable n; SetUp sizes the store to 20, so offsets up to
// 19 resolve and +50000 does not.
constexpr std::int32_t kPrepVar = 2000000;  // normal variable 0
// The 32-bit limits that the wrapping cases start from or expect.
constexpr std::int32_t kPrepMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kPrepMax = std::numeric_limits<std::int32_t>::max();

using test_support::EventLine;
// An operation line (code 121) adding amount to variable n; assignment kind 1 in the bits from 8
// is the add, as the overflow case of the largest value plus one shows.
Data_EventCommand PrepAdd(std::int32_t n, std::int32_t amount, std::uint8_t indent = 0) {
    return EventLine({121, kPrepVar + n, amount, 0, 0x0C | (1 << 8)}, indent);
}
// Code -1 ends every list built here.
Data_EventCommand PrepEnd() { return EventLine({-1}); }
// Label (212) and jump (213) lines carry the label name as their one string.
Data_EventCommand Label(const char* name, std::uint8_t indent = 0) { return EventLine({212}, indent, {name}); }
Data_EventCommand JumpTo(const char* name, std::uint8_t indent = 0) { return EventLine({213}, indent, {name}); }

// Library calls that show nothing and do not wait; RecordTitle keeps the last title text so a test
// can look for the value-watch title.
int QuietMessages() { return 0; }
std::string g_title;
int RecordTitle(const char* text) {
    g_title = text;
    return 0;
}
int QuietWait(int) { return 0; }
const PreparationLibraryCalls kQuietCalls = {&QuietMessages, &RecordTitle, &QuietWait};

class PreparationTest : public test_support::RuntimeTest {
protected:
    // Puts each global the interpreter reads into a fixed state: error reports recorded instead of
    // shown, four common events whose ids match their indices, 20 normal variables, scene 1 and
    // map 3. The interpreter is reset only after these are in place.
    void SetUp() override {
        UILanguage = 0;
        test_support::ErrorReports().clear();
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        SetEventLocationHook(&EventLocationText);
        SetPreparationLibraryCalls(&kQuietCalls);
        g_title.clear();
        TestPlayMode = 0;
        CommonEventList.assign(4, Data_CommonEvent());
        for (std::size_t i = 0; i < CommonEventList.size(); ++i) CommonEventList[i].id = static_cast<std::int32_t>(i);
        SystemDB = InitDataBase(kSystemDB);
        GameVariables = ConstructVariableStore();
        GameVariables.variableSets[0].assign(20, 0);
        InitGameBasicData();
        GameSystemState.SceneState = 1;
        GameSystemState.FrameTimestamps[0] = VuDav::GetNowMicroseconds();
        LoadedThisFrame = 0;
        FrameFactor = 1;
        MapState.mapId = 3;
        ResetInterpreter(it, false);
    }
    // Detaches the observer and the library calls and clears CurrentInterpreter, so no later test
    // sees pointers into this fixture.
    void TearDown() override {
        DestroyInterpreter(it);
        SetErrorWindowObserver(nullptr);
        SetPreparationLibraryCalls(nullptr);
        GameSystemState.CurrentInterpreter = nullptr;
        TestPlayMode = 0;
    }
    // Runs `lines` as common event 1 for one frame; the variables 0..19 after.
    std::vector<std::int32_t> Run(const PrepLines& lines) {
        // Copying into the member keeps the lines alive for the whole run, since the interpreter
        // is given only a pointer to them.
        list = lines;
        // Zeroing the variables first lets the ordinary and the prepared run of one program start
        // from equal state.
        GameVariables.variableSets[0].assign(20, 0);
        // Clearing comes before the fields below are set, so the clear cannot wipe them.
        ClearInterpreter(it);
        it.mapId = 3;
        // Runs as common event 1, whose own self variables are commonSelfValues[1].
        it.commonId = 1;
        it.commandList = &list;
        it.line = 0;
        GameSystemState.FrameStepCount = 0;
        RunInterpreter(it);
        return GameVariables.variableSets[0];
    }

    PrepLines list;
    // One interpreter lives as long as the fixture and is destroyed in TearDown.
    Game_EventInterpreter it = ConstructInterpreter();
};

// After preparation, line `line` must hold `code` as its first argument and exactly `targets` as
// its jump targets.
struct Expected {
    std::size_t line;
    std::int32_t code;
    std::vector<std::int32_t> targets;
};

TEST_F(PreparationTest, PreparedCodesAndTargets) {
    struct Case {
        const char* what;
        bool testPlay;
        PrepLines lines;
        std::vector<Expected> expected;
    } cases[] = {
        {"three comments fold into one jump",
         false,
         {EventLine({106}, 0, {"a"}), EventLine({106}, 0, {"b"}), EventLine({106}, 0, {"c"}), PrepAdd(0, 1), PrepEnd()},
         {{0, kSkipRunCode, {2}}, {1, 103, {}}, {2, 103, {}}, {3, 121, {}}}},
        {"a single comment is made inert, a message-box comment stays",
         false,
         {EventLine({106}, 0, {"a"}), PrepAdd(0, 1), EventLine({106}, 0, {"MessageBox: hi"}), PrepAdd(0, 1), PrepEnd()},
         {{0, 103, {}}, {2, 106, {}}}},
        {"comments in test play stay and do not fold",
         true,
         {EventLine({106}, 0, {"a"}), EventLine({106}, 0, {"b"}), PrepEnd()},
         {{0, 106, {}}, {1, 106, {}}}},
        {"a counted loop of constant 0 jumps past its end",
         false,
         {EventLine({179, 0}), PrepAdd(0, 1, 1), EventLine({498}), PrepEnd()},
         {{0, kEmptyCountedLoopCode, {2}}, {2, kCountedLoopEndCode, {0}}}},
        {"a counted loop of a variable count keeps its start",
         false,
         {EventLine({179, kPrepVar + 3}), PrepAdd(0, 1, 1), EventLine({498}), PrepEnd()},
         {{0, 179, {}}, {2, kCountedLoopEndCode, {0}}}},
        {"break and continue in an endless loop",
         false,
         {EventLine({170}), EventLine({171}, 1), EventLine({176}, 1), EventLine({498}), PrepEnd()},
         {{0, 170, {}}, {1, kPreparedBreakCode, {3}}, {2, kPreparedContinueCode, {0, 3}}, {3, kEndlessLoopEndCode, {0}}}},
        {"nested loops pair inside out",
         false,
         {EventLine({170}), EventLine({179, 2}, 1), EventLine({176}, 2), EventLine({498}, 1), EventLine({171}, 1),
          EventLine({498}), PrepEnd()},
         {{2, kPreparedContinueCode, {1, 3}}, {3, kCountedLoopEndCode, {1}}, {4, kPreparedBreakCode, {5}},
          {5, kEndlessLoopEndCode, {0}}}},
        {"continue and break outside any loop stay",
         false,
         {EventLine({176}), EventLine({171}), PrepAdd(0, 1), PrepEnd()},
         {{0, 176, {}}, {1, 171, {}}}},
        {"a loop end with no start and a start with no end",
         false,
         {EventLine({498}), EventLine({179, 0}), EventLine({170}), PrepEnd()},
         {{0, 498, {}}, {1, 179, {}}, {2, 170, {}}}},
        {"a jump forward into an endless loop enters it",
         false,
         {JumpTo("L"), EventLine({170}), Label("L", 1), EventLine({498}), PrepEnd()},
         {{0, 213, {1, 2, 1, 0, 2000000000}}}},
        {"a jump forward into a counted loop enters it on its last pass",
         false,
         {JumpTo("L"), EventLine({179, 3}), Label("L", 1), EventLine({498}), PrepEnd()},
         {{0, 213, {1, 2, 1, 0, 0}}}},
        {"a jump back out of a loop leaves it",
         false,
         {Label("L"), EventLine({170}), JumpTo("L", 1), EventLine({498}), PrepEnd()},
         {{2, 213, {1, 0, 1, -1, -1}}}},
        {"a jump forward out of a loop leaves it",
         false,
         {EventLine({170}), JumpTo("L", 1), EventLine({498}), Label("L"), PrepEnd()},
         {{1, 213, {1, 3, 1, -1, -1}}}},
        {"a jump back into a loop that ended enters it again",
         false,
         {EventLine({170}, 1), Label("L", 2), EventLine({498}, 1), JumpTo("L"), PrepEnd()},
         {{3, 213, {1, 1, 1, 1, 2000000000}}}},
        {"the earlier of two labels wins",
         false,
         {Label("L"), JumpTo("L"), Label("L"), PrepEnd()},
         {{1, 213, {1, 0, 0}}}},
        {"a label name with text codes is searched at run time",
         false,
         {JumpTo("L\\v[1]"), Label("L\\v[1]"), PrepEnd()},
         {{0, 213, {}}}},
        {"a missing label", false, {JumpTo("L"), Label("M"), PrepEnd()}, {{0, 213, {}}}},
        {"a loop end without a start does not upset the search",
         false,
         {EventLine({498}), EventLine({498}), JumpTo("L"), EventLine({498}), Label("L"), PrepEnd()},
         {{2, 213, {1, 4, 0}}}},
        {"add the product of two variables",
         false,
         {EventLine({121, kPrepVar, kPrepVar + 1, kPrepVar + 2, (1 << 8) | (2 << 12)}), PrepEnd()},
         {{0, kFastOperationCode + 12, {1, 1, 2, 0, 0, 0, 0, 0}}}},
        {"divide by 6 minus 6 stays ordinary",
         false,
         {EventLine({121, kPrepVar, 6, 6, (4 << 8) | (1 << 12)}), PrepEnd()},
         {{0, 121, {1, 4, 1, 0, 0, 0, 0, 0}}}},
        {"divide by 6 plus 6 is fast",
         false,
         {EventLine({121, kPrepVar, 6, 6, (4 << 8)}), PrepEnd()},
         {{0, kFastOperationCode + 40, {1, 4, 0, 0, 0, 0, 0, 0}}}},
        {"a divide by a variable, a remainder and a clamp stay ordinary",
         false,
         {EventLine({121, kPrepVar, kPrepVar + 1, 0, (4 << 8)}), EventLine({121, kPrepVar, 5, 0, (5 << 8)}),
          EventLine({121, kPrepVar, 5, 0, 0x10000}), PrepEnd()},
         {{0, 121, {2, 4, 0, 0, 0, 0, 0, 0}}, {1, 121, {2, 5, 0, 0, 0, 0, 0, 0}}, {2, 121, {}}}},
        {"a target that does not resolve or a string operand stays ordinary",
         false,
         {EventLine({121, kPrepVar + 50000, 1, 0, 0}), EventLine({121, kPrepVar, 3000000, 0, 0}),
          EventLine({121, 5, 1, 0, 0}), EventLine({121, kPrepVar}), PrepEnd()},
         {{0, 121, {}}, {1, 121, {}}, {2, 121, {}}, {3, 121, {}}}},
        {"the own common self variable resolves",
         false,
         {EventLine({121, 1600003, 7, 0, 0}), PrepEnd()},
         {{0, kFastOperationCode, {2, 0, 0, 0, 0, 0, 0, 0}}}},
        {"a string condition's markers find their next line",
         false,
         {EventLine({112, 1, 0, 0}), EventLine({401, 1}), PrepAdd(1, 1, 1), EventLine({420, 0}),
          PrepAdd(2, 1, 1), EventLine({499}), PrepEnd()},
         {{1, 401, {1, 3}}, {3, kPreparedElseCode, {1, 5}}}},
        {"one comparison gets its own code; its markers jump to the end",
         false,
         {EventLine({111, 1, kPrepVar, 1, 0x10 | 4}), EventLine({401, 1}), PrepAdd(1, 1, 1), EventLine({420, 0}),
          PrepAdd(2, 1, 1), EventLine({499}), PrepEnd()},
         {{0, kPreparedComparisonCode + 4, {1, 1, 4, 0, 0, 0, 1, 5, 5, 5, 3, 0}}, {1, 401, {2, 5}}, {3, 420, {2, 5}}}},
        {"three comparisons keep the code and learn their markers",
         false,
         {EventLine({111, 3, kPrepVar, 1, 0x10, kPrepVar + 1, kPrepVar + 2, 2, kPrepVar, 7, 6}), EventLine({401, 1}),
          EventLine({401, 2}), EventLine({401, 3}), EventLine({499}), PrepEnd()},
         {{0, 111, {1, 3, 0, 2, 6, 0, 1, 2, 3, 4, 4, 0}}, {1, 401, {2, 4}}, {3, 401, {2, 4}}}},
        {"six markers, an unresolved operand or no end keep the ordinary form",
         false,
         {EventLine({111, 1, kPrepVar, 1, 0x10}), EventLine({401, 1}), EventLine({401, 2}), EventLine({401, 3}),
          EventLine({401, 4}), EventLine({401, 5}), EventLine({420, 0}), EventLine({499}),
          EventLine({111, 1, kPrepVar + 50000, 1, 0x10}), EventLine({401, 1}), EventLine({499}),
          EventLine({111, 5, kPrepVar, 1, 0x10}), EventLine({401, 1}), EventLine({499}),
          EventLine({111, 1, kPrepVar, 1, 0x10}), EventLine({401, 1}), PrepEnd()},
         {{0, 111, {}}, {1, 401, {1, 2}}, {6, kPreparedElseCode, {1, 7}}, {8, 111, {}}, {9, 401, {1, 10}},
          {11, 111, {}}, {14, 111, {}}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mode is set as well as passed: in test play comments stay 106 and do not fold.
        TestPlayMode = c.testPlay ? 1 : 0;
        PrepLines lines = c.lines;
        ASSERT_TRUE(PrepareCommandList(lines, 1, c.testPlay));
        for (const Expected& e : c.expected) {
            SCOPED_TRACE(e.line);
            // An operation whose operands all resolve gets kFastOperationCode plus a form number,
            // e.g. +12 for adding the product of two variables; dividing by 6 minus 6 gives a zero
            // operand and stays 121, while 6 plus 6 takes +40.
            EXPECT_EQ(lines[e.line].arguments[0], e.code);
            // A resolved jump starts with 1 and the label's line, the earlier of two equal labels
            // winning; a label name with text codes, or one with no match, gets no targets and is
            // searched at run time.
            EXPECT_EQ(lines[e.line].jumpTargets, e.targets);
            // None of these cases leaves direct operands on a checked line.
            EXPECT_TRUE(lines[e.line].directOperands.empty());
        }
        // Preparing again changes nothing.
        PrepLines again = lines;
        // A second preparation of an already prepared list must find nothing to change, so
        // prepared codes are never rewritten again.
        ASSERT_TRUE(PrepareCommandList(again, 1, c.testPlay));
        for (std::size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(again[k].arguments, lines[k].arguments) << k;
            EXPECT_EQ(again[k].jumpTargets, lines[k].jumpTargets) << k;
        }
    }
}

// Runs each program ordinary and then prepared, both from zeroed variables, and requires all 20
// variables to match, so every rewrite keeps the program's effect.
TEST_F(PreparationTest, PreparedListsLeaveTheSameVariables) {
    // A plain assignment: kind 0 with calculation 0 and a zero second operand stores v.
    const auto set = [](std::int32_t n, std::int32_t v, std::uint8_t indent = 0) {
        return EventLine({121, kPrepVar + n, v, 0, 0}, indent);
    };
    // Packs the assignment kind into the bits from 8 and the calculation joining b and c into the
    // bits from 12 of the fourth argument.
    const auto op = [](std::int32_t n, std::int32_t b, std::int32_t c, std::int32_t assign, std::int32_t calc) {
        return EventLine({121, kPrepVar + n, b, c, (assign << 8) | (calc << 12)});
    };
    const PrepLines programs[] = {
        {EventLine({179, 3}), PrepAdd(0, 1, 1), EventLine({498}), PrepAdd(1, 1), PrepEnd()},
        {EventLine({179, 0}), PrepAdd(0, 1, 1), EventLine({498}), PrepAdd(1, 1), PrepEnd()},
        {EventLine({179, 3}), PrepAdd(0, 1, 1), EventLine({176}, 1), PrepAdd(1, 1, 1), EventLine({498}), PrepAdd(2, 1),
         PrepEnd()},
        {EventLine({170}), PrepAdd(0, 1, 1), EventLine({111, 1, kPrepVar, 5, 0x10 | 1}, 1), EventLine({401, 1}, 1),
         EventLine({171}, 2), EventLine({499}, 1), EventLine({498}), PrepAdd(1, 1), PrepEnd()},
        {EventLine({179, 2}), EventLine({179, 3}, 1), PrepAdd(0, 1, 2), EventLine({498}, 1), EventLine({498}),
         PrepEnd()},
        {EventLine({111, 2, kPrepVar, 100, 0x10 | 0, kPrepVar, 0, 0x10 | 2}), EventLine({401, 1}), PrepAdd(1, 1, 1),
         EventLine({401, 2}), PrepAdd(2, 1, 1), EventLine({420, 0}), PrepAdd(3, 1, 1), EventLine({499}), PrepAdd(4, 1),
         PrepEnd()},
        {EventLine({106}, 0, {"a"}), EventLine({106}, 0, {"b"}), PrepAdd(0, 1), PrepEnd()},
        // One comparison each way, with and without an else part.
        {EventLine({111, 1, kPrepVar, 0, 0x10 | 2}), EventLine({401, 1}), PrepAdd(1, 1, 1), EventLine({420, 0}),
         PrepAdd(2, 1, 1), EventLine({499}), EventLine({111, 1, kPrepVar, 5, 0x10 | 0}), EventLine({401, 1}),
         PrepAdd(3, 1, 1), EventLine({420, 0}), PrepAdd(4, 1, 1), EventLine({499}),
         EventLine({111, 1, kPrepVar + 1, kPrepVar + 3, 2}), EventLine({401, 1}), PrepAdd(5, 1, 1), EventLine({499}),
         EventLine({111, 2, kPrepVar, 1, 0x10 | 2, kPrepVar, 0, 0x10 | 2}), EventLine({401, 1}), PrepAdd(6, 1, 1),
         EventLine({499}), PrepAdd(7, 1), PrepEnd()},
        // Jumps: forward into an endless loop left by a break after 3 passes.
        {JumpTo("in"), PrepAdd(5, 1), EventLine({170}), Label("in", 1), PrepAdd(0, 1, 1),
         EventLine({111, 1, kPrepVar, 3, 0x10 | 1}, 1), EventLine({401, 1}, 1), EventLine({171}, 2),
         EventLine({499}, 1), EventLine({498}), PrepAdd(1, 1), PrepEnd()},
        // Into an endless loop through a label inside it (the first pass's
        // count of laps skipped), out of it from a branch through a label
        // after its end.
        {JumpTo("in"), EventLine({170}), PrepAdd(1, 1, 1), Label("in", 1), PrepAdd(0, 1, 1),
         EventLine({111, 1, kPrepVar, 3, 0x10 | 1}, 1), EventLine({401, 1}, 1), JumpTo("out", 2), EventLine({499}, 1),
         EventLine({498}), Label("out"), PrepAdd(2, 1), PrepEnd()},
        // Backward out of a loop: counts the tries in variable 2.
        {Label("top"), PrepAdd(2, 1), EventLine({111, 1, kPrepVar + 2, 3, 0x10 | 1}), EventLine({401, 1}),
         EventLine({172}, 1), EventLine({499}), EventLine({170}), PrepAdd(0, 1, 1), JumpTo("top", 1), EventLine({498}),
         PrepEnd()},
        // The fast operations over every assignment and calculation.
        {set(1, 7), set(2, -3), op(0, kPrepVar + 1, kPrepVar + 2, 0, 0), op(3, kPrepVar + 1, kPrepVar + 2, 0, 1),
         op(4, kPrepVar + 1, kPrepVar + 2, 0, 2), set(5, 10), op(5, kPrepVar + 1, kPrepVar + 2, 1, 2),
         set(6, 10), op(6, kPrepVar + 1, kPrepVar + 2, 2, 1), set(7, 10), op(7, kPrepVar + 1, kPrepVar + 2, 3, 0),
         set(8, 100), op(8, 6, 4, 4, 1), set(9, -100), op(9, 6, 4, 4, 0), PrepEnd()},
    };
    // The program index is traced so a mismatch names the program.
    for (std::size_t k = 0; k < std::size(programs); ++k) {
        SCOPED_TRACE(k);
        const std::vector<std::int32_t> ordinary = Run(programs[k]);
        PrepLines prepared = programs[k];
        // Preparation must succeed before the two runs are compared.
        ASSERT_TRUE(PrepareCommandList(prepared, 1, false));
        EXPECT_EQ(Run(prepared), ordinary);
    }
}

// Prepared operations wrap in 32 bits: adding 1 to kPrepMax gives kPrepMin; 65536 times 65536 is
// 2^32, which wraps to 0; b minus c gives 0 - 1 = -1, and kPrepMin divided by it wraps back to
// kPrepMin, as does kPrepMin times -1.
TEST_F(PreparationTest, FastFormsWrapWhereTheOrdinaryFormClamps) {
    struct Case {
        const char* what;
        std::int32_t start, b, c, assign, calc;
        std::int32_t wrapped;
    } cases[] = {
        {"largest plus one", kPrepMax, 1, 0, 1, 0, kPrepMin},
        {"smallest minus one", kPrepMin, 1, 0, 2, 0, kPrepMax},
        {"product overflow", 0, 65536, 65536, 0, 2, 0},
        {"smallest divided by minus one", kPrepMin, 0, 1, 4, 1, kPrepMin},
        {"smallest times minus one", kPrepMin, -1, 0, 3, 0, kPrepMin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrepLines lines = {EventLine({121, kPrepVar, c.b, c.c, (c.assign << 8) | (c.calc << 12)}), PrepEnd()};
        ASSERT_TRUE(PrepareCommandList(lines, 1, false));
        // Guards that the line really was prepared; left as 121 the case would test the ordinary
        // form instead.
        ASSERT_NE(lines[0].arguments[0], 121);
        list = lines;
        // Same steps as Run, except that variable 0 gets the case's start value before the run.
        GameVariables.variableSets[0].assign(20, 0);
        GameVariables.variableSets[0][0] = c.start;
        ClearInterpreter(it);
        it.commonId = 1;
        it.commandList = &list;
        it.line = 0;
        GameSystemState.FrameStepCount = 0;
        RunInterpreter(it);
        EXPECT_EQ(GameVariables.variableSets[0][0], c.wrapped);
    }
}

TEST_F(PreparationTest, ValueWatchInTestPlayUndoesEverything) {
    // Event 0 holds two comments that would fold; event 2 holds a value-watch comment.
    CommonEventList[0].commands = {EventLine({106}, 0, {"x"}), EventLine({106}, 0, {"y"}), PrepAdd(0, 1), PrepEnd()};
    CommonEventList[2].commands = {EventLine({106}, 0, {"ValWatch: V0"}), PrepEnd()};
    const std::vector<Data_CommonEvent> before = CommonEventList;
    TestPlayMode = 1;
    // In test play a value-watch comment in any event makes preparation leave every common event
    // as it was: arguments unchanged and no jump targets.
    PrepareAllCommonEvents();
    for (std::size_t e = 0; e < before.size(); ++e)
        for (std::size_t k = 0; k < before[e].commands.size(); ++k) {
            EXPECT_EQ(CommonEventList[e].commands[k].arguments, before[e].commands[k].arguments);
            EXPECT_TRUE(CommonEventList[e].commands[k].jumpTargets.empty());
        }
    // The title passed to RecordTitle must name the value watch.
    EXPECT_NE(g_title.find("ValWatch"), std::string::npos);
    // Outside test play the same comment is only a comment.
    TestPlayMode = 0;
    g_title.clear();
    PrepareAllCommonEvents();
    // Outside test play the two comments in event 0 fold, so its first line becomes the skip code.
    EXPECT_EQ(CommonEventList[0].commands[0].arguments[0], kSkipRunCode);
    // Outside test play no title is set at all.
    EXPECT_TRUE(g_title.empty());
}

TEST_F(PreparationTest, PreparedOperationsSurviveMovedStorage) {
    PrepLines lines = {EventLine({121, kPrepVar + 5, kPrepVar + 6, 1, (1 << 8)}), EventLine({121, 1600003, 2, 0, 0}),
                       PrepEnd()};
    ASSERT_TRUE(PrepareCommandList(lines, 1, false));
    // +10 is the fast form expected for this add.
    ASSERT_EQ(lines[0].arguments[0], kFastOperationCode + 10);
    // The variables shrink below the prepared place, then the store is
    // replaced as a reset does: the line finds its places again or does
    // what the ordinary form does.
    list = lines;
    // Shrinking to three entries and releasing the spare capacity leaves variable 5 outside the
    // store, so the place found at preparation no longer exists.
    GameVariables.variableSets[0].assign(3, 0);
    GameVariables.variableSets[0].shrink_to_fit();
    ClearInterpreter(it);
    it.commonId = 1;
    it.commandList = &list;
    GameSystemState.FrameStepCount = 0;
    RunInterpreter(it);
    // The run must not grow the store, and the self-variable line still takes effect.
    EXPECT_EQ(GameVariables.variableSets[0].size(), 3u);
    EXPECT_EQ(GameVariables.commonSelfValues[1][3], 2);
    // Replacing the whole store moves its storage again; with variable 6 at 4, the add gives 0 + 4
    // + 1 = 5.
    GameVariables = ConstructVariableStore();
    GameVariables.variableSets[0].assign(10, 0);
    GameVariables.variableSets[0][6] = 4;
    ClearInterpreter(it);
    it.commonId = 1;
    it.commandList = &list;
    GameSystemState.FrameStepCount = 0;
    RunInterpreter(it);
    EXPECT_EQ(GameVariables.variableSets[0][5], 5);
    // The self-variable line keeps its effect after the store is replaced.
    EXPECT_EQ(GameVariables.commonSelfValues[1][3], 2);
}

// The jump's name holds a text code, so preparation leaves it without targets and the interpreter
// expands it at run time: variable 1 is 2, the name becomes L2, the +100 and +1 lines are skipped,
// and only +10 runs, leaving variable 0 at 10.
TEST_F(PreparationTest, RunTimeLabelSearchExpandsNames) {
    GameVariables.variableSets[0].assign(20, 0);
    PrepLines lines = {EventLine({121, kPrepVar + 1, 2, 0, 0}), JumpTo("L\\v[1]"), PrepAdd(0, 100), Label("L1"),
                       PrepAdd(0, 1), Label("L2"), PrepAdd(0, 10), PrepEnd()};
    ASSERT_TRUE(PrepareCommandList(lines, 1, false));
    ASSERT_TRUE(lines[1].jumpTargets.empty());
    list = lines;
    ClearInterpreter(it);
    it.commonId = 1;
    it.commandList = &list;
    GameSystemState.FrameStepCount = 0;
    RunInterpreter(it);
    EXPECT_EQ(GameVariables.variableSets[0][0], 10);
}

}  // namespace
