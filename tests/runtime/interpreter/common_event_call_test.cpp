// Calls of common events by number, relative and by name, map-event calls,
// ".common" insertion, and the limits of call chains.
#include "runtime/core/globals.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/command_preparation.h"
#include "runtime/interpreter/common_event_call.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/map/game_event.h"
#include "runtime/map/map_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "runtime/data/data_test_util.h"
#include "vudav/base/timer.h"
#include "writers/game_data_writer.h"

namespace {

using namespace runtime;
using CallLines = std::vector<Data_EventCommand>;

// Builds a command line from its numbers and texts. The first number is the command code, which
// CallOnce uses to choose the handler.
Data_EventCommand CallLine(std::vector<std::int32_t> args, std::vector<std::string> texts = {}) {
    Data_EventCommand line;
    line.arguments = std::move(args);
    line.texts = std::move(texts);
    return line;
}
// A line whose only number is -1. Every list in these tests ends with one, and SetUp gives each
// common event nothing but this line.
Data_EventCommand CallEnd() { return CallLine({-1}); }

// These three return 0 and do nothing else. Installed through kCallQuietCalls, they keep
// preparation's library calls from having any effect while the tests run. TearDown removes them
// again by passing nullptr.
int CallQuiet() { return 0; }
int CallQuietTitle(const char*) { return 0; }
int CallQuietWait(int) { return 0; }
const PreparationLibraryCalls kCallQuietCalls = {&CallQuiet, &CallQuietTitle, &CallQuietWait};

class CallTest : public data_test::GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        DataFolder = "Data/";
        SetEventLocationHook(&EventLocationText);
        SetPreparationLibraryCalls(&kCallQuietCalls);
        TestPlayMode = 0;
        // Twenty common events, numbered 0 to 19, each holding only an end line. The number cases
        // rely on 19 being the last event and 20 being one past it.
        CommonEventList.assign(20, Data_CommonEvent());
        for (std::size_t i = 0; i < CommonEventList.size(); ++i) {
            CommonEventList[i].id = static_cast<std::int32_t>(i);
            CommonEventList[i].commands = {CallEnd()};
        }
        // The name index and the record of inserted .common files are globals. Clearing them keeps
        // the names and files one test added out of the next.
        CommonEventIndex.clear();
        InsertedCommonFiles.clear();
        SystemDB = InitDataBase(kSystemDB);
        GameVariables = ConstructVariableStore();
        // Twenty normal variables and ten string variables for the callee arguments and returns.
        GameVariables.variableSets[0].assign(20, 0);
        GameVariables.stringVariables.assign(10, "");
        InitGameBasicData();
        GameSystemState.SceneState = 1;
        GameSystemState.FrameTimestamps[0] = VuDav::GetNowMicroseconds();
        LoadedThisFrame = 0;
        FrameFactor = 1;
        // Map 3 is the map every interpreter here runs on. RunMain gives it.mapId the same number.
        MapState.mapId = 3;
        ResetInterpreter(it, false);
    }
    void TearDown() override {
        DestroyInterpreter(it);
        SetPreparationLibraryCalls(nullptr);
        // Cleared so that no global keeps pointing at the fixture's interpreter once it is
        // destroyed.
        GameSystemState.CurrentInterpreter = nullptr;
        TestPlayMode = 0;
        GameFolderTest::TearDown();
    }
    // Runs one call line in `it` (common event `commonId`) by itself.
    std::uint8_t CallOnce(const Data_EventCommand& line, std::int32_t commonId, std::int32_t eventId = -1) {
        // held is a fixture member because it.commandList and it.currentCommand keep pointing into
        // it after the call returns. A local list would leave both pointing at freed storage.
        held = {line, CallEnd()};
        it.commandList = &held;
        it.commonId = commonId;
        it.eventId = eventId;
        it.currentCommand = &held[0];
        // Only code 210 goes to the call by number. Every other code, 300 in these tests, goes to
        // the call by name. The handler's result is passed back, and it is 1 in every number case
        // below.
        return line.arguments[0] == 210 ? CallCommonEventCommand(it) : CallCommonEventByNameCommand(it);
    }
    // Gives the common number of the first child the call attached, or -99 when none was attached.
    // This lets a refused call be told apart from a call of event 0.
    std::int32_t CalledCommon() const { return it.children.empty() ? -99 : it.children.front().commonId; }
    // Runs `lines` as the main list until it ends (at most `frames` frames).
    void RunMain(const CallLines& lines, std::int32_t commonId, int frames = 8) {
        held = lines;
        // Clearing first drops any children left by an earlier call. mainRole 1 marks it as the
        // main interpreter, and the insertion test shows only such an interpreter may insert
        // files.
        ClearInterpreter(it);
        it.mainRole = 1;
        it.mapId = 3;
        it.commonId = commonId;
        it.commandList = &held;
        it.line = 0;
        // The loop stops early once the interpreter is idle. FrameStepCount is zeroed before each
        // frame, so every RunInterpreter call starts its frame with no steps counted.
        for (int f = 0; f < frames && !it.Idle(); ++f) {
            GameSystemState.FrameStepCount = 0;
            RunInterpreter(it);
        }
    }
    std::size_t ReportsWith(const std::string& part) {
        std::size_t n = 0;
        for (const data_test::Report& r : data_test::Reports())
            if ((r.message + r.text2 + r.text3).find(part) != std::string::npos) ++n;
        return n;
    }

    CallLines held;
    Game_EventInterpreter it = ConstructInterpreter();
};

TEST_F(CallTest, TheWorkedExampleWithArgumentsAndReturn) {
    // Common 12 returns its self value 3, which its first line sets to 55. The expectations show
    // that 1600000 + n addresses the running common event's self value n.
    CommonEventList[12].returnedSelfVariable = 3;
    CommonEventList[12].commands = {CallLine({121, 1600003, 55, 0, 0}), CallEnd()};
    // With this packed word, the call puts 77 into common 12's self value 0 and "hi" into its self
    // string 0. Bit 24 asks for a return into 1600010. That return lands in caller common 4's self
    // value 10, so 55 ends up there.
    const std::int32_t p = 1 | (1 << 4) | (1 << 12) | (1 << 24);
    RunMain({CallLine({210, 500012, p, 77, 9999999, 1600010}, {"", "hi"}), CallEnd()}, 4);
    EXPECT_TRUE(it.Idle());
    EXPECT_EQ(GameVariables.commonSelfValues[12][0], 77);
    EXPECT_EQ(GameVariables.commonSelfStrings[12][0], "hi");
    EXPECT_EQ(GameVariables.commonSelfValues[4][10], 55);
    // The same call when the callee returns nothing sets no return.
    CommonEventList[12].returnedSelfVariable = -1;
    // CallOnce only makes the call and does not run the callee. returnTarget is therefore what the
    // call set up: 0 when the callee names no return variable.
    CallOnce(CallLine({210, 500012, p, 77, 0, 1600010}, {"", "hi"}), 4);
    EXPECT_EQ(it.returnTarget, 0);
}

TEST_F(CallTest, NumbersRelativeAndClamped) {
    struct Case {
        std::int32_t commonId, v;
        std::int32_t called;  // -99: none
    } cases[] = {
        {7, 600100, 7}, {7, 600099, 6}, {-1, 600100, 0}, {7, 699999, 19}, {7, 600000, 0},
        {7, 500019, 19}, {7, 500020, -99}, {7, 601100, 19}, {0, 500000, 0},
    };
    // From 600000 the number counts from the caller: 600100 is the caller itself and 600099 the
    // one before it, so caller 7 gets 7 and 6. Results past either end are clamped: 600000 from 7
    // gives 0, 601100 gives 19, and caller -1 with 600100 gives 0. From 500000 the number is
    // absolute, and 500020, one past the last of 20, calls nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        ClearInterpreter(it);
        // The handler returns 1 whether or not it attached a child.
        EXPECT_EQ(CallOnce(CallLine({210, c.v, 0}), c.commonId), 1);
        EXPECT_EQ(CalledCommon(), c.called);
    }
}

TEST_F(CallTest, ReportsInAndOutOfTestPlay) {
    for (const std::int32_t testPlay : {0, 1}) {
        SCOPED_TRACE(testPlay);
        // Both bad calls report only in test play. The expected count for each is testPlay itself,
        // 0 or 1.
        TestPlayMode = testPlay;
        data_test::Reports().clear();
        ClearInterpreter(it);
        CallOnce(CallLine({210, 500020, 0}), 0);  // one past the last
        CallOnce(CallLine({210, 42, 0}), 0);      // no such map event
        EXPECT_EQ(ReportsWith("コモンEv20"), static_cast<std::size_t>(testPlay));
        EXPECT_EQ(ReportsWith("マップEv42,ページ1"), static_cast<std::size_t>(testPlay));
        // A return into a map event's self variable without a map event.
        CommonEventList[2].returnedSelfVariable = 0;
        ClearInterpreter(it);
        // Bit 24 asks for a return into 1100003, a map event's self variable, while eventId -1
        // means no map event is running. The callee is still called, the return is dropped, and
        // one report names the number.
        CallOnce(CallLine({210, 500002, 1 << 24, 1100003}), 0, -1);
        EXPECT_EQ(CalledCommon(), 2);
        EXPECT_EQ(it.returnTarget, 0);
        EXPECT_EQ(ReportsWith("1100003"), 1u);
    }
}

TEST_F(CallTest, DepthsFiveHundredAndOne) {
    // At depth 500 a call is still made, and the child's depth is one more. At 501 the call is
    // refused with one report.
    it.depth = 500;
    CallOnce(CallLine({210, 500001, 0}), 0);
    ASSERT_EQ(CalledCommon(), 1);
    EXPECT_EQ(it.children.front().depth, 501);
    ClearInterpreter(it);
    it.depth = 501;
    CallOnce(CallLine({210, 500001, 0}), 0);
    EXPECT_EQ(CalledCommon(), -99);
    EXPECT_EQ(ReportsWith("500階層"), 1u);
}

TEST_F(CallTest, ByName) {
    // The index is rebuilt after naming so that the call by name can find "five". The line's 1 and
    // 8 put 8 into the callee's self value 0.
    CommonEventList[5].name = "five";
    RebuildCommonEventIndex();
    CallOnce(CallLine({300, 0, 1, 8}, {"five"}), 0);
    EXPECT_EQ(CalledCommon(), 5);
    EXPECT_EQ(GameVariables.commonSelfValues[5][0], 8);
    ClearInterpreter(it);
    data_test::Reports().clear();
    // An unknown name calls nothing and reports nothing, even in test play.
    CallOnce(CallLine({300, 0, 0}, {"nobody"}), 0);
    EXPECT_EQ(CalledCommon(), -99);
    EXPECT_TRUE(data_test::Reports().empty());
}

TEST_F(CallTest, ChainsEndAtTheirLimit) {
    // A chain one short of the limit, as a self-calling event builds it.
    CommonEventList[1].name = "again";
    RebuildCommonEventIndex();
    Game_EventInterpreter* deepest = &it;
    // The root plus these kInterpreterChainLimit - 2 children, plus the one added below, make a
    // chain of exactly kInterpreterChainLimit interpreters. Each level keeps a single child in its
    // vector, so each pointer taken stays valid.
    for (std::int32_t k = 1; k + 1 < kInterpreterChainLimit; ++k) {
        deepest->children.push_back(ConstructInterpreter());
        deepest->children.front().parent = deepest;
        deepest = &deepest->children.front();
    }
    deepest->children.push_back(ConstructInterpreter());
    deepest->children.front().parent = deepest;
    Game_EventInterpreter& last = deepest->children.front();
    // Both the call by name and the map-event call, from eventId 4, are refused at the deepest
    // level. Each refusal adds one report, so two are expected.
    held = {CallLine({300, 0, 0}, {"again"}), CallLine({210, -1, -1}), CallEnd()};
    last.commandList = &held;
    last.eventId = 4;
    for (std::size_t line = 0; line < 2; ++line) {
        last.currentCommand = &held[line];
        if (line == 0) CallCommonEventByNameCommand(last);
        else CallCommonEventCommand(last);
        EXPECT_TRUE(last.children.empty());
    }
    EXPECT_EQ(ReportsWith("コモンイベント呼び出しが500階層"), 2u);
    // One level higher the call is made.
    deepest->currentCommand = &held[0];
    // The last interpreter is destroyed and dropped, so the call by name now runs one level
    // higher, where the chain still has room.
    DestroyInterpreter(last);
    deepest->children.clear();
    deepest->commandList = &held;
    CallCommonEventByNameCommand(*deepest);
    EXPECT_EQ(deepest->children.size(), 1u);
}

TEST_F(CallTest, CommonFileInsertion) {
    writers::CommonEvent shaker;
    shaker.name = "shake";
    writers::EventCommand add;
    add.arguments = {121, 1600002, 9, 0, 0};
    writers::EventCommand end;
    end.arguments = {-1};
    shaker.commands = {add, end};
    writers::CommonEvent second;
    second.name = "second";
    // Two common events: "shake" adds 9 to its self value 2, and "second" is empty. They are
    // appended after the existing 20, so they become 20 and 21.
    const std::vector<std::uint8_t> good = writers::BuildCommonFile({shaker, second}, true);
    PutBytes("Data/Test.common", good);
    // Only the first 30 bytes are kept, so the file ends inside its data.
    PutBytes("Data/Cut.common", std::vector<std::uint8_t>(good.begin(), good.begin() + 30));
    // Cut inside its last record: the first record is read before the end is met.
    PutBytes("Data/CutLate.common", std::vector<std::uint8_t>(good.begin(), good.end() - 3));
    PutBytes("Data/Empty.common", {});
    // This file lies outside Data/ and is reached below through "../Outside.common".
    PutBytes("Outside.common", good);

    it.mainRole = 1;
    // A parallel common event runs its list while the file grows the list.
    MapState.parallelCommons.resize(1);
    MapState.parallelCommons[0].index = 3;
    MapState.parallelCommons[0].interpreters.push_back(ConstructInterpreter());
    Game_EventInterpreter& parallel = MapState.parallelCommons[0].interpreters.front();
    parallel.commonId = 3;
    parallel.commandList = &CommonEventList[3].commands;

    CallOnce(CallLine({300, 0, 0}, {"Data/Test.common"}), 0);
    // Calling the file by name inserts it and calls its first event, 20. The self value table
    // grows with the list, and InsertedCommonFiles maps the file to that first number.
    ASSERT_EQ(CalledCommon(), 20);
    EXPECT_EQ(CommonEventList.size(), 22u);
    EXPECT_EQ(GameVariables.commonSelfValues.size(), 22u);
    EXPECT_EQ(CommonEventIndex["second"], 21);
    EXPECT_EQ(InsertedCommonFiles["Data/Test.common"], 20);
    // Every list is prepared again: the imported one too.
    EXPECT_EQ(CommonEventList[20].commands[0].arguments[0], kFastOperationCode);
    EXPECT_EQ(it.commandList, &held);
    EXPECT_EQ(parallel.commandList, &CommonEventList[3].commands);
    // The second time the file is not read again.
    PutBytes("Data/Test.common", {});
    it.mainRole = 1;
    ClearInterpreter(it);
    it.mainRole = 1;
    CallOnce(CallLine({300, 0, 0}, {"Data/Test.common"}), 0);
    EXPECT_EQ(CalledCommon(), 20);
    EXPECT_EQ(CommonEventList.size(), 22u);
    // Run the called list: its self variable is there.
    GameSystemState.FrameStepCount = 0;
    // One frame runs the child, and common 20's first line puts 9 into self value 2.
    RunInterpreter(it);
    EXPECT_EQ(GameVariables.commonSelfValues[20][2], 9);

    // Files cut short, empty or outside the game folder call nothing.
    for (const char* name :
         {"Data/Cut.common", "Data/CutLate.common", "Data/Empty.common", "../Outside.common", "Data/Missing.common"}) {
        SCOPED_TRACE(name);
        ClearInterpreter(it);
        it.mainRole = 1;
        const std::size_t before = CommonEventList.size();
        CallOnce(CallLine({300, 0, 0}, {name}), 0);
        EXPECT_EQ(CalledCommon(), -99);
        EXPECT_EQ(CommonEventList.size(), before);
        EXPECT_EQ(GameVariables.commonSelfValues.size(), before);
    }
    // A parallel interpreter may not insert.
    ClearInterpreter(it);
    it.mainRole = 0;
    data_test::Reports().clear();
    // mainRole 0 is refused with exactly one report, and no event is called.
    CallOnce(CallLine({300, 0, 0}, {"Data/Test.common"}), 0);
    EXPECT_EQ(CalledCommon(), -99);
    EXPECT_EQ(data_test::Reports().size(), 1u);
    DestroyInterpreter(parallel);
    MapState.parallelCommons.clear();
}

}  // namespace

namespace {

using namespace runtime;

TEST_F(CallTest, MapEventPagesActiveAndNumbered) {
    Data_MapEvent definition;
    // Map event 4 with two pages, each adding 1 to a different variable. Page 1 is the active one,
    // since events[0].commands holds its lines.
    definition.id = 4;
    definition.pages.assign(2, Data_EventPage());
    definition.pages[0].commands = {CallLine({121, 2000000, 1, 0, 0}), CallEnd()};
    definition.pages[1].commands = {CallLine({121, 2000001, 1, 0, 0}), CallEnd()};
    MapState.map.events = {definition};
    MapState.events.assign(1, Game_Event());
    MapState.events[0].definition = definition;
    MapState.events[0].commands = definition.pages[1].commands;
    struct Case {
        std::int32_t target, page;
        std::int32_t firstCode;  // of the child's list; 0: no child
        std::int32_t firstTarget;
    } cases[] = {
        {-1, -1, 121, 2000001}, {4, 0, 121, 2000000}, {4, 1, 121, 2000001}, {4, 2, 0, 0}, {5, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << " page " << c.page);
        ClearInterpreter(it);
        // Depth 7 on the caller shows that the map-event child starts again at depth 0.
        it.depth = 7;
        CallOnce(CallLine({210, c.target, c.page}), 2, 4);
        if (c.firstCode == 0) {
            EXPECT_TRUE(it.children.empty());
            continue;
        }
        ASSERT_EQ(it.children.size(), 1u);
        const Game_EventInterpreter& child = it.children.front();
        // The child runs its own copy of the page, held in ownCommands, with eventId 4 and no
        // common number.
        EXPECT_EQ(child.commandList, &child.ownCommands);
        EXPECT_EQ(child.ownCommands[0].arguments[0], c.firstCode);
        EXPECT_EQ(child.ownCommands[0].arguments[1], c.firstTarget);
        EXPECT_EQ(child.eventId, 4);
        EXPECT_EQ(child.commonId, -1);
        EXPECT_EQ(child.depth, 0);
    }
    // An event with no active page runs a child whose only line ends it.
    MapState.events[0].commands.clear();
    ClearInterpreter(it);
    // With no active page the child still starts, holding only an end line, so it ends at once.
    CallOnce(CallLine({210, -1, -1}), 2, 4);
    ASSERT_EQ(it.children.size(), 1u);
    ASSERT_EQ(it.children.front().ownCommands.size(), 1u);
    EXPECT_EQ(it.children.front().ownCommands[0].arguments[0], -1);
    MapState.events.clear();
    MapState.map.events.clear();
}

}  // namespace
