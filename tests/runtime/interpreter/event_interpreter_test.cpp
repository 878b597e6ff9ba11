/*
 * Checks the event interpreter's public functions against the process-wide runtime state: the
 * variable store, the common event list, the debug watch log, the error window and the message and
 * choice windows. Each test runs on a fixture that installs a fake map as the character-access and
 * run-end hooks, records error reports, and resets one interpreter on map 3. Tests set interpreter
 * fields directly, call one function, and compare the globals it touched, often through tables of
 * cases checked one by one. TearDown undoes the hook installs so no global keeps pointing into a
 * destroyed fixture.
 */
#include "runtime/interpreter/event_interpreter.h"

#include <map>
#include <memory>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/text_conversion.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;

using Report = test_support::ErrorReport;
using test_support::ErrorReports;
using test_support::RecordErrorReport;

// Stands in for the map. Party members 0 through partySize exist, and so do the map events listed
// in events; no other character does. Every restored direction is recorded so a test can see
// whether the end of a run touched the map.
struct FakeMap : CharacterAccess, MapEventRunEnd {
    std::int32_t partySize = 2;
    std::vector<std::int32_t> events{0, 4, 7};
    std::vector<std::int32_t> restored;
    std::string logAtSet;  // the debug log when a property was stored
    // Copies the debug log at the moment a property is stored, so a test can compare it with the
    // log after the call and show the watch line came first.
    void Set(const CharacterRef&, CharacterField, std::int32_t) override { logAtSet = DebugLogText; }
    std::int32_t CurrentMap() override { return 3; }
    bool Exists(const CharacterRef& who) override {
        // Party numbers count from 0, so with partySize 2 the numbers 0, 1 and 2 exist and 3 does
        // not.
        if (!who.mapEvent) return who.number >= 0 && who.number <= partySize;
        return std::find(events.begin(), events.end(), who.number) != events.end();
    }
    bool RestoreTurnedDirection(std::int32_t id) override {
        // Only ids on the map are restored; a refusal leaves restored empty, which the run-end
        // cases read as "not restored".
        if (std::find(events.begin(), events.end(), id) == events.end()) return false;
        restored.push_back(id);
        return true;
    }
};

class InterpreterTest : public test_support::RuntimeTest {
protected:
    // The error observer and the fake map are installed before the interpreter is reset. The
    // common list, system database and variable store are rebuilt so values from earlier tests
    // cannot leak in. Variable set 0 gets ten zeroed slots, and mapId 3 matches the map the fake
    // reports as current.
    void SetUp() override {
        UILanguage = 0;
        ErrorReports().clear();
        SetErrorWindowObserver(&RecordErrorReport);
        SetEventLocationHook(&EventLocationText);
        SetCharacterAccess(&map);
        SetMapEventRunEnd(&map);
        CommonEventList.assign(20, Data_CommonEvent());
        SystemDB = InitDataBase(kSystemDB);
        GameVariables = ConstructVariableStore();
        GameVariables.variableSets[0].assign(10, 0);
        ResetInterpreter(it, false);
        it.mapId = 3;
    }
    void TearDown() override {
        DestroyInterpreter(it);
        SetErrorWindowObserver(nullptr);
        SetCharacterAccess(nullptr);
        SetMapEventRunEnd(nullptr);
        // Some tests point CurrentInterpreter at the fixture's interpreter; clearing it keeps a
        // later test from reading a destroyed object.
        GameSystemState.CurrentInterpreter = nullptr;
    }
    FakeMap map;
    Game_EventInterpreter it = ConstructInterpreter();
};

// Clearing resets only the first 50 branch slots, the children, the loop indents and both ids.
// Loop counters and the current line keep their values, and the cleared interpreter reports idle.
TEST_F(InterpreterTest, ConstructionAndClear) {
    EXPECT_EQ(it.awaitedCharacter, kNoAwaitedCharacter);
    EXPECT_EQ(it.textInputField, 0);
    for (auto& b : it.branchState) b = 9;
    it.children.resize(1);
    it.loopIndents = {1};
    it.loopCounters = {2};
    it.eventId = 5;
    it.commonId = 6;
    it.line = 12;
    ClearInterpreter(it);
    EXPECT_EQ(it.branchState[0], 0);
    EXPECT_EQ(it.branchState[49], 0);
    EXPECT_EQ(it.branchState[50], 9);
    EXPECT_EQ(it.branchState[60], 9);
    EXPECT_TRUE(it.children.empty());
    EXPECT_TRUE(it.loopIndents.empty());
    EXPECT_EQ(it.loopCounters, std::vector<std::int32_t>{2});  // only the indents are emptied
    EXPECT_EQ(it.eventId, -1);
    EXPECT_EQ(it.commonId, -1);
    EXPECT_EQ(it.line, 12);
    EXPECT_TRUE(it.Idle());
}

// Of the three start conditions set here, commons 2 and 7 are collected and common 9 is not. The
// collected entries keep list order, so common 2 comes first. Resetting with true also sets
// mainRole to 1 and depth to 0.
TEST_F(InterpreterTest, ResetCollectsTheAutoRunCommons) {
    CommonEventList[2].startCondition = 0x21;
    CommonEventList[7].startCondition = 0x01;
    CommonEventList[9].startCondition = 0x12;
    CommonEventList[2].name = "two";
    it.depth = 3;
    ResetInterpreter(it, true);
    EXPECT_EQ(it.mainRole, 1);
    EXPECT_EQ(it.depth, 0);
    ASSERT_EQ(it.autoRunCommons.size(), 2u);
    EXPECT_EQ(it.autoRunCommons[0].name, "two");
}

TEST_F(InterpreterTest, RelativeFormsInCommonAndMapEvents) {
    struct Case {
        const char* what;
        std::int32_t eventId, commonId, id, value, absolute;
    } cases[] = {
        {"common self in common 12", -1, 12, 1600003, 7, 15001203},
        {"common self called from a map event", 4, 12, 1600099, 8, 15001299},
        {"map self in map event 4", 4, -1, 1100002, 9, 1000042},
        {"map self in a common called from event 7", 7, 2, 1100009, 10, 1000079},
        {"an absolute id", 4, 12, 2000003, 11, 2000003},
    };
    // Each case is written through the interpreter, then read back both directly from the store
    // and through the interpreter. Worked examples from the table: common self slot 3 in common 12
    // lands at 15001203, and map self slot 2 of map event 4 lands at 1000042. The last case shows
    // an absolute id is used as it is.
    for (const Case& c : cases) {
        it.eventId = c.eventId;
        it.commonId = c.commonId;
        SetInterpreterVariable(it, c.id, c.value);
        // The direct read goes through mapOverride, so it is pointed at map 3, the interpreter's
        // map, before the absolute id is read.
        GameVariables.mapOverride = 3;
        EXPECT_EQ(GameVariables.GetVariable(c.absolute), c.value) << c.what;
        EXPECT_EQ(GetInterpreterValue(it, c.id), c.value) << c.what;
    }
    // The property form: map event 4's property 2 is read as 9,100,042.
    it.eventId = 4;
    EXPECT_EQ(GetInterpreterValue(it, 9190002), GameVariables.GetVariable(9100042));
    // Strings: common self text slots of the running common event.
    it.commonId = 2;
    // Slot 6 of the relative string form in common 2 ends up at index 1 of that common's text
    // slots, as the next expectation shows.
    SetInterpreterStringVariable(it, 1600006, "text");
    EXPECT_EQ(GameVariables.commonSelfStrings[2][1], "text");
    EXPECT_EQ(GetInterpreterString(it, 1600006), "text");
    EXPECT_TRUE(ErrorReports().empty());
}

// Negative values and 999999 come back unchanged and leave mapOverride at 42, so they are returned
// as constants without touching the store.
TEST_F(InterpreterTest, ConstantsNeverReachTheStore) {
    GameVariables.mapOverride = 42;
    EXPECT_EQ(GetInterpreterValue(it, -5), -5);
    EXPECT_EQ(GetInterpreterValue(it, 999999), 999999);
    EXPECT_EQ(GameVariables.mapOverride, 42);
    // Every other access addresses the interpreter's own map.
    it.mapId = 8;
    it.eventId = 1;
    // With mapId 8, map self slot 1 of event 1 lands in selfVariables[8][1][1], not under the
    // fake's current map 3.
    SetInterpreterVariable(it, 1100001, 5);
    EXPECT_EQ(GameVariables.selfVariables[8][1][1], 5);
}

// A map self write from a common event that has no calling map event must store nothing. It must
// raise exactly one error: the first text holds the id, the second is the location text and the
// third is empty.
TEST_F(InterpreterTest, MapSelfFormWithoutMapEventIsRefused) {
    it.eventId = -1;
    it.commonId = 4;
    it.line = 6;
    // The location hook reports the current interpreter, so pointing it here makes the expected
    // location text match this run.
    GameSystemState.CurrentInterpreter = &it;
    const auto before = GameVariables.selfVariables;
    SetInterpreterVariable(it, 1100003, 5);
    EXPECT_EQ(GameVariables.selfVariables, before);
    ASSERT_EQ(ErrorReports().size(), 1u);
    EXPECT_EQ(ErrorReports()[0].a,
              FormatUIText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d", 1100003));
    EXPECT_EQ(ErrorReports()[0].b, EventLocationText());
    EXPECT_EQ(ErrorReports()[0].c, "");
}

TEST_F(InterpreterTest, WatchLineIsWrittenBeforeTheValue) {
    // A watch line is written only while the debug window is open and the absolute id is in
    // ValWatchList. Its location part comes from the recorded event, common and line, not from the
    // interpreter.
    ValWatchList[2000005] = 1;
    DebugWindowOpen = 1;
    DebugLogText.clear();
    RecordedEventId = 3;
    RecordedCommonId = 12;
    RecordedLine = 7;
    TextCodePageIndex = 0;
    SetInterpreterVariable(it, 2000005, 9);
    const std::string line = FormatUIText(u"# ValWatch=>  %d = %s", 2000005, "9") + "\r\n    " + " -->[MapEv3/" +
                             FormatUIText(u"ｺﾓﾝ%d/", 12) + FormatUIText(u"%d行]", 7);
    // The log holds the line converted to the game's text encoding, followed by CRLF, and a debug
    // refresh is requested.
    EXPECT_EQ(DebugLogText, std::string(Utf8ToGameText(line.c_str(), GameLocaleName())) + "\r\n");
    EXPECT_EQ(DebugRefreshRequested, 1);
    EXPECT_EQ(GameVariables.GetVariable(2000005), 9);
    // The line is in the log before the value is stored.
    ValWatchList[9100042] = 1;
    DebugLogText.clear();
    // The property form is stored through the fake map's Set, whose snapshot must already equal
    // the full log.
    SetInterpreterVariable(it, 9100042, 6);
    EXPECT_FALSE(map.logAtSet.empty());
    EXPECT_EQ(map.logAtSet, DebugLogText);
    // Closed window, or an id not watched: nothing.
    DebugLogText.clear();
    // 2000006 is not watched, and the window is closed before 2000005 is written, so the log must
    // stay empty across both writes.
    SetInterpreterVariable(it, 2000006, 1);
    DebugWindowOpen = 0;
    SetInterpreterVariable(it, 2000005, 2);
    EXPECT_EQ(DebugLogText, "");
    // Strings are watched with their text; the relative form by its absolute id.
    DebugWindowOpen = 1;
    RecordedEventId = -1;
    RecordedCommonId = -1;
    it.commonId = 1;
    ValWatchList[15000105] = 1;
    // With no recorded event or common, the location shrinks to the line alone. The relative
    // string id is logged as its absolute id, 15000105 for common 1.
    SetInterpreterStringVariable(it, 1600005, "abc");
    const std::string second =
        FormatUIText(u"# ValWatch=>  %d = %s", 15000105, "abc") + "\r\n     -->[" + FormatUIText(u"%d行]", 7);
    EXPECT_EQ(DebugLogText, std::string(Utf8ToGameText(second.c_str(), GameLocaleName())) + "\r\n");
}

TEST_F(InterpreterTest, GetCharacterByParameter) {
    struct Case {
        std::int32_t eventId, param;
        bool found, mapEvent;
        std::int32_t number;
    } cases[] = {
        {-1, -1, false, false, 0},  // a common event started by no map event
        {4, -1, true, true, 4},
        {9, -1, false, false, 0},  // this event is not on the map
        {-1, -2, true, false, 0},
        {-1, -3, true, false, 1},
        {-1, -4, true, false, 2},
        {-1, -5, false, false, 0},  // past the party
        {-1, 7, true, true, 7},
        {-1, 8, false, false, 0},
        {-1, std::numeric_limits<std::int32_t>::min(), false, false, 0},
    };
    // Parameter -1 names the map event that started the run, and -2, -3 and -4 name party members
    // 0, 1 and 2. Non-negative values name map events. Any character the fake map does not report
    // as existing gives no result, and so does the minimum int32 value.
    for (const Case& c : cases) {
        it.eventId = c.eventId;
        const auto who = GetCharacterByParameter(it, c.param);
        ASSERT_EQ(who.has_value(), c.found) << c.eventId << " " << c.param;
        if (!who) continue;
        EXPECT_EQ(who->mapEvent, c.mapEvent) << c.param;
        EXPECT_EQ(who->number, c.number) << c.param;
    }
    // A variable holding the parameter is read first.
    GameVariables.SetVariable(2000001, -2);
    const auto player = GetCharacterByParameter(it, 2000001);
    ASSERT_TRUE(player.has_value());
    EXPECT_FALSE(player->mapEvent);
}

TEST_F(InterpreterTest, FinishEventRun) {
    std::vector<Data_EventCommand> list(3);
    struct Case {
        std::uint8_t mainRole;
        std::int32_t depth, eventId;
        std::uint8_t reset;
        std::int32_t eventAfter;
        bool restored;
    } cases[] = {
        {1, 0, 4, 0, -1, true},
        {1, 0, 9, 0, 9, false},  // not on the map: the id stays
        {1, 1, 4, 0, 4, false},
        {0, 0, 4, 0, 4, false},
        {1, 0, 4, 1, 4, false},  // while resetting nothing else happens
        {1, 0, -1, 0, -1, false},
    };
    // In every case the run ends idle at line -1 with no loop indents. The map event's direction
    // is restored and its id cleared only when mainRole is 1, depth is 0, no reset is requested
    // and the event is on the map; otherwise the id stays.
    for (const Case& c : cases) {
        map.restored.clear();
        it.mainRole = c.mainRole;
        it.depth = c.depth;
        it.eventId = c.eventId;
        it.commandList = &list;
        it.line = 2;
        it.loopIndents = {1, 2};
        GameSystemState.ResetRequested = c.reset;
        FinishEventRun(it);
        EXPECT_TRUE(it.Idle());
        EXPECT_EQ(it.line, -1);
        EXPECT_TRUE(it.loopIndents.empty());
        EXPECT_EQ(it.eventId, c.eventAfter) << int(c.mainRole) << c.depth << c.eventId;
        EXPECT_EQ(!map.restored.empty(), c.restored) << int(c.mainRole) << c.depth << c.eventId;
    }
}

TEST_F(InterpreterTest, SkipToBranchEnd) {
    std::vector<Data_EventCommand> list(7);
    const std::uint8_t indents[] = {0, 1, 2, 2, 1, 0, 0};
    for (std::size_t i = 0; i < list.size(); ++i) list[i].indent = indents[i];
    it.commandList = &list;
    struct Case {
        std::int32_t line, end;
    } cases[] = {{1, 3}, {0, 4}, {2, 2}, {5, 5}};
    for (const Case& c : cases) {
        it.line = c.line;
        it.currentCommand = &list[static_cast<std::size_t>(c.line)];
        EXPECT_TRUE(SkipToBranchEnd(it));
        EXPECT_EQ(it.line, c.end) << c.line;
    }
}

TEST_F(InterpreterTest, DestroyingAnOpenTextInputStoresItsText) {
    it.textInputField = 77;  // a handle the library does not know: deleting it fails quietly
    it.textInputTarget = 3000004;
    it.textInputText = "typed";
    GameSystemState.TextInputActive = 1;
    GameScreenState.textInputResult = 1;
    it.children.resize(1);
    it.children[0].textInputField = 78;
    it.children[0].textInputTarget = 3000001;
    it.children[0].textInputText = "child";
    // Destroying writes each open text input's typed text into its target string variable, the
    // child's as well as the parent's. It then sets the input result to -1, clears the active flag
    // and the field handle, and drops the children.
    DestroyInterpreter(it);
    EXPECT_EQ(GameVariables.GetStringVariable(3000004), "typed");
    EXPECT_EQ(GameVariables.GetStringVariable(3000001), "child");
    EXPECT_EQ(GameScreenState.textInputResult, -1);
    EXPECT_EQ(GameSystemState.TextInputActive, 0);
    EXPECT_EQ(it.textInputField, 0);
    EXPECT_TRUE(it.children.empty());
}

// Two interpreters are linked by hand so the location text can be read from either end of the
// call.
TEST_F(InterpreterTest, LocationTexts) {
    // Common event 12 at line 7, called from map event 3 at line 5.
    Game_EventInterpreter caller = ConstructInterpreter();
    ClearInterpreter(caller);
    caller.eventId = 3;
    caller.line = 5;
    caller.children.resize(1);
    Game_EventInterpreter& callee = caller.children[0];
    ClearInterpreter(callee);
    callee.commonId = 12;
    callee.line = 7;
    callee.parent = &caller;
    EXPECT_EQ(FormatShortEventLocation(&caller, true), "Ev3  line4");
    // With true, the text starts at the given interpreter and goes up through its parents joined
    // by "<- ". With false, it starts at the outermost caller and goes down through the children
    // joined by " -> ", so caller and callee give the same text.
    EXPECT_EQ(FormatShortEventLocation(&callee, true), "Common12 line7 <- \r\nEv3  line4");
    EXPECT_EQ(FormatShortEventLocation(&callee, false), "Ev3  line4 -> \r\nCommon12 line7");
    EXPECT_EQ(FormatShortEventLocation(&caller, false), "Ev3  line4 -> \r\nCommon12 line7");
    EXPECT_EQ(FormatShortEventLocation(nullptr, true), "");
    callee.eventId = 3;
    // A common event that also carries a map event id is prefixed with that event.
    EXPECT_EQ(FormatShortEventLocation(&callee, true), "Ev3 Common12 line7 <- \r\nEv3  line4");
    callee.eventId = -1;
    GameSystemState.CurrentInterpreter = &callee;
    // The running interpreter's own location is followed by its caller's short text.
    EXPECT_EQ(GetEventLocationText(), TranslateUIText(u"処理地点:【") + FormatUIText(u"コモンEv %d ", 12) +
                                          FormatUIText(u"行 %d 】", 7) + "       <=[ Ev3  line4 ]");
    // Without a running interpreter the recorded location stands in.
    GameSystemState.CurrentInterpreter = nullptr;
    RecordedEventId = 2;
    RecordedCommonId = -1;
    RecordedLine = 9;
    EXPECT_EQ(GetEventLocationText(),
              TranslateUIText(u"処理地点:【") + FormatUIText(u"マップEv %d ", 2) + FormatUIText(u"行 %d 】", 9));
    DestroyInterpreter(caller);
}

// A destroyed interpreter that waits for a message or a choice is forgotten
// by the windows: closing them afterwards writes nothing into it.
TEST_F(InterpreterTest, ADestroyedWaitingInterpreterIsForgottenByTheWindows) {
    // Each pass covers a message alone and then a message with a choice. The interpreter's memory
    // is freed after destruction, so any pointer the windows kept would be left dangling.
    for (bool withChoice : {false, true}) {
        SCOPED_TRACE(withChoice);
        auto gone = std::make_unique<Game_EventInterpreter>(ConstructInterpreter());
        HandMessageToWindow(*gone, "hello");
        if (withChoice) HandChoiceToWindow(*gone, 2, {"yes", "no"}, 1, true);
        DestroyInterpreter(*gone);
        gone.reset();
        // Destruction must clear both owners and set the choice result slot back to -1.
        EXPECT_EQ(WindowRoad.MessageOwner, nullptr);
        EXPECT_EQ(WindowRoad.ChoiceOwner, nullptr);
        EXPECT_EQ(WindowRoad.ChoiceResultSlot, -1);
        // The windows still close (no window published here: the road's
        // closes run through the window records directly).
        Choice_Window choice;
        Message_Window message;
        choice.Close();
        message.Close();
        // Closing with no owner must leave no hand-over pending.
        EXPECT_FALSE(WindowHandOverPending());
    }
}

}  // namespace
