// The party command, run through the dispatcher on one-line lists: the six
// positions, the party byte of every run, names from texts and variables.
#include <string>
#include <vector>

#include "event_lines.h"
#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/interpreter/party_command.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;

using PcNames = std::vector<std::string>;
// An argument at or above this value is read as a reference to a normal variable: kPcVar + 1 reads
// variable 1, which a later test sets to 9.
constexpr std::int32_t kPcVar = 2000000;     // normal variable 0
// Only a name argument read as a string reference uses this base: kPcString + 1 resolves to
// stringVariables[1].
constexpr std::int32_t kPcString = 3000000;  // string variable 0

// Each test gets fresh globals from SetUp, and Run executes a single party command as common event
// 1, so effects are read straight from GamePlayer and GameScreenState.
class PartyCommandTest : public test_support::RuntimeTest {
protected:
    // The error observer is installed before any run so that reports from failing positions are
    // collected, and it is cleared first so each test starts with none.
    void SetUp() override {
        UILanguage = 0;
        test_support::ErrorReports().clear();
        SetErrorWindowObserver(&test_support::RecordErrorReport);
        SetEventLocationHook(&EventLocationText);
        CommonEventList.assign(4, Data_CommonEvent());
        SystemDB = InitDataBase(kSystemDB);
        GameVariables = ConstructVariableStore();
        // Twenty normal variables and eight string variables leave room for index 1 used by kPcVar
        // + 1 and kPcString + 1.
        GameVariables.variableSets[0].assign(20, 0);
        GameVariables.stringVariables.assign(8, "");
        InitGameBasicData();
        GameSystemState.SceneState = 1;
        LoadedThisFrame = 0;
        GameScreenState = ConstructScreenState();
        GamePlayer = Game_Player();
        MapState = Game_MapState();
        MapState.mapId = 3;
        ResetInterpreter(it, false);
    }
    // Detaching the observer and clearing the current-interpreter pointer keeps later tests from
    // reaching this fixture's destroyed interpreter.
    void TearDown() override {
        DestroyInterpreter(it);
        SetErrorWindowObserver(nullptr);
        GameSystemState.CurrentInterpreter = nullptr;
    }
    void Run(std::vector<std::int32_t> args, std::vector<std::string> texts = {}) {
        list = {test_support::EventLine(std::move(args), 0, std::move(texts)), test_support::EventLine({-1})};
        ClearInterpreter(it);
        it.mapId = 3;
        it.commonId = 1;
        it.eventId = -1;
        it.commandList = &list;
        it.line = 0;
        GameSystemState.FrameStepCount = 0;
        RunInterpreter(it);
    }
    // names[0] goes to the player and names[k] to party[k - 1], stopping at whichever runs out
    // first: with a two-member party only three names are used.
    static void SetLineUp(const PcNames& names) {
        SetCharacterGraphic(GamePlayer, names[0]);
        for (std::size_t k = 1; k < names.size() && k - 1 < GamePlayer.party.size(); ++k)
            SetCharacterGraphic(GamePlayer.party[k - 1], names[k]);
    }
    // The player comes first, then each party member, so the result has party size + 1 entries,
    // for example 3 with two members.
    static PcNames LineUp() {
        PcNames names{GamePlayer.graphicName};
        for (const Game_Character& m : GamePlayer.party) names.push_back(m.graphicName);
        return names;
    }

    std::vector<Data_EventCommand> list;
    Game_EventInterpreter it = ConstructInterpreter();
};

// The low nibble of the packed second argument picks the operation: 0 remove, 1 insert, 2 replace,
// 3 remove by name, 4 party-wide, whose upper nibble picks the sub-operation, for example 0x04
// pack and 0x14 clear. Insert shifts the later names down, and the sixth name falls off.
TEST_F(PartyCommandTest, PositionOperations) {
    struct Case {
        const char* what;
        PcNames before;
        std::vector<std::int32_t> args;
        std::string text;
        PcNames after;
    };
    const PcNames abc{"A", "B", "C", "D", "E", "F"};
    const Case cases[] = {
        {"insert at 2", abc, {270, 1, 2}, "S", {"A", "S", "B", "C", "D", "E"}},
        {"insert at 6", abc, {270, 1, 6}, "S", {"A", "B", "C", "D", "E", "S"}},
        {"insert at 1", abc, {270, 1, 1}, "S", {"S", "A", "B", "C", "D", "E"}},
        {"replace", abc, {270, 2, 4}, "S", {"A", "B", "C", "S", "E", "F"}},
        {"remove", abc, {270, 0, 3}, "", {"A", "B", "", "D", "E", "F"}},
        {"remove by exact name", {"A", "a", "A", "Ab", "A", ""}, {270, 3}, "A", {"", "a", "", "Ab", "", ""}},
        {"pack", {"A", "", "B", "", "C", ""}, {270, 0x04}, "", {"A", "B", "C", "", "", ""}},
        {"pack of nothing", PcNames(6, ""), {270, 0x04}, "", PcNames(6, "")},
        {"clear", abc, {270, 0x14}, "", PcNames(6, "")},
        {"unknown party-wide operation", abc, {270, 0xF4}, "", abc},
        {"unknown operation", abc, {270, 0x0A, 2}, "S", abc},
    };
    // Each case starts from its own line-up because SetLineUp overwrites all six positions.
    for (const Case& c : cases) {
        SetLineUp(c.before);
        Run(c.args, {c.text});
        EXPECT_EQ(LineUp(), c.after) << c.what;
    }
    // Unknown operations, including 0xF4 and 0x0A, are ignored without a report.
    EXPECT_TRUE(test_support::ErrorReports().empty());
}

// Positions run from 1 to 6; any other value leaves the line-up as it was and gives exactly one
// report with two message lines.
TEST_F(PartyCommandTest, PositionsOutsideTheLineUpAreReported) {
    const PcNames abc{"A", "B", "C", "D", "E", "F"};
    struct Case {
        std::int32_t op, position;
        const char16_t* first;
        const char16_t* second;
    };
    // The expected messages pass through TranslateUIText, as the reports hold the text for the
    // current UI language.
    const char16_t* low = u"キャラ操作エラー：「0」人目以下の値が指定されました";
    const char16_t* high = u"キャラ操作エラー：「7」人目以上の値が指定されました";
    const Case cases[] = {
        {0, 0, low, u"この指定は「1」人目以上でなければなりません"},
        {0, 7, high, u"この指定は「6」人目以下でなければなりません"},
        {1, -5, low, u"この指定は「1」人目以上でなければなりません"},
        {2, kPcVar + 1, high, u"この指定は「6」人目以下でなければなりません"},  // 9 from a variable
    };
    // The kPcVar + 1 case therefore resolves to position 9, which lies above the range.
    GameVariables.SetVariable(kPcVar + 1, 9);
    for (const Case& c : cases) {
        test_support::ErrorReports().clear();
        SetLineUp(abc);
        Run({270, c.op, c.position}, {"S"});
        EXPECT_EQ(LineUp(), abc) << c.op << " " << c.position;
        ASSERT_EQ(test_support::ErrorReports().size(), 1u);
        EXPECT_EQ(test_support::ErrorReports()[0].a, TranslateUIText(c.first));
        EXPECT_EQ(test_support::ErrorReports()[0].b, TranslateUIText(c.second));
    }
    // Operations 3 and 4 take no position.
    test_support::ErrorReports().clear();
    // Remove by name and the party-wide clear ignore their third argument, so 0 and 99 report
    // nothing.
    Run({270, 0x03, 0}, {"Z"});
    Run({270, 0x14, 99});
    EXPECT_TRUE(test_support::ErrorReports().empty());
}

// Even a run that ends in an error sets each member's shadowLoaded to -1 and refills shadowNumber,
// emptied or not, with the low byte of partyByte: 0x1234 gives 0x34.
TEST_F(PartyCommandTest, PartyByteInEveryRun) {
    GameScreenState.partyByte = 0x1234;
    for (Game_Character& m : GamePlayer.party) m.shadowLoaded = 7;
    GamePlayer.party[2].shadowNumber.clear();  // as a damaged save may leave it
    Run({270, 0, 9});  // ends in an error
    EXPECT_EQ(test_support::ErrorReports().size(), 1u);
    for (const Game_Character& m : GamePlayer.party) {
        EXPECT_EQ(m.shadowLoaded, -1);
        ASSERT_FALSE(m.shadowNumber.empty());
        EXPECT_EQ(m.shadowNumber[0], 0x34);
    }
    // An unknown party-wide code still writes the byte, here 5.
    GameScreenState.partyByte = 5;
    Run({270, 0x0F});
    EXPECT_EQ(GamePlayer.party[4].shadowNumber[0], 5);
}

// A run of three backslashes folds to one, while a lone trailing backslash stays as it is.
TEST_F(PartyCommandTest, NamesFromVariablesAndBackslashes) {
    EXPECT_EQ(FoldPartyName("a\\\\\\b"), "a\\b");
    EXPECT_EQ(FoldPartyName(std::string("x\x01\x02\x01\x01\x02\x01y\\", 9)), "x\\y\\");
    EXPECT_EQ(FoldPartyName(std::string("\x01\x02\x01\\\\", 5)), "\\");
    EXPECT_EQ(FoldPartyName("plain"), "plain");
    // Three backslashes in the line's text arrive as one.
    Run({270, 2, 1}, {"Chara\\\\\\x.png"});
    EXPECT_EQ(GamePlayer.graphicName, "Chara\\x.png");
    // From a string variable.
    GameVariables.stringVariables[1] = "Hero.png";
    // Flag 0x100 makes the name come from the string variable named by the fourth argument instead
    // of the line's text; position 2 is party[0].
    Run({270, 0x102, 2, kPcString + 1});
    EXPECT_EQ(GamePlayer.party[0].graphicName, "Hero.png");
}

// Store (0x74) copies the six names and restore (0x84) writes them back, so the clear in between
// is undone.
TEST_F(PartyCommandTest, StoreRestoreAndPartyWideSwitches) {
    SetLineUp({"A", "B", "C", "", "E", "F"});
    Run({270, 0x74});
    EXPECT_EQ(GameScreenState.storedLineUp, (PcNames{"A", "B", "C", "", "E", "F"}));
    Run({270, 0x14});
    Run({270, 0x84});
    EXPECT_EQ(LineUp(), (PcNames{"A", "B", "C", "", "E", "F"}));
    // A short stored line-up fills its positions and empties the rest; a
    // long one is cut to six by the next store.
    GameScreenState.storedLineUp = {"X", "Y"};
    Run({270, 0x84});
    EXPECT_EQ(LineUp(), (PcNames{"X", "Y", "", "", "", ""}));
    GameScreenState.storedLineUp = PcNames(9, "Q");
    Run({270, 0x74});
    EXPECT_EQ(GameScreenState.storedLineUp, (PcNames{"X", "Y", "", "", "", ""}));
    // Opacity, trail and following.
    Run({270, 0x54});
    EXPECT_EQ(GamePlayer.opacity, 0);
    EXPECT_EQ(GamePlayer.party[4].opacity, 0);
    Run({270, 0x64});
    EXPECT_EQ(GamePlayer.party[4].opacity, 255);
    GamePlayer.heldDirection = 6;
    Run({270, 0x34});
    EXPECT_EQ(GamePlayer.followersHeld, 1);
    EXPECT_EQ(GamePlayer.heldDirection, 0);
    GamePlayer.heldDirection = 6;
    Run({270, 0x44});
    EXPECT_EQ(GamePlayer.followersHeld, 0);
    EXPECT_EQ(GamePlayer.heldDirection, 0);
    GamePlayer.x = 14;
    GamePlayer.party[3].x = 2;
    Run({270, 0x24});
    EXPECT_EQ(GamePlayer.party[3].x, 14) << "gathered on the player";
    Run({270, 0xA4});
    EXPECT_EQ(GameScreenState.followersOn, 0);
    Run({270, 0x94});
    EXPECT_EQ(GameScreenState.followersOn, 1);
}

// With two members, an insert at 1 drops the name that no longer fits. The restore and store that
// follow leave six blank entries, one for each position, members or not.
TEST_F(PartyCommandTest, FewerMembersThanFive) {
    // A save that held two party members: positions 4 to 6 are not there.
    GamePlayer.party.resize(2);
    SetLineUp({"A", "B", "C"});
    Run({270, 1, 1}, {"S"});
    EXPECT_EQ(LineUp(), (PcNames{"S", "A", "B"}));
    Run({270, 2, 6}, {"T"});
    Run({270, 0x84});
    Run({270, 0x74});
    EXPECT_EQ(GameScreenState.storedLineUp, (PcNames{"", "", "", "", "", ""}));
    Run({270, 0x54});
    // The opacity change reaches only the existing members and does not grow the party.
    EXPECT_EQ(LineUp().size(), 3u);
}

}  // namespace
