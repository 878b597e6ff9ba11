// The database operation command in both directions, its prepared forms,
// and the CSV and record commands, on small databases made in memory.
#include <filesystem>
#include <fstream>
#include <limits>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/database_text.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/command_preparation.h"
#include "runtime/interpreter/database_command.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "runtime/data/data_test_util.h"
#include "test_support/error_reports.h"
#include "test_support/read_file.h"

namespace {

using namespace runtime;

constexpr std::int32_t kVar = 2000000;      // normal variable n
constexpr std::int32_t kText = 3000000;     // string variable n
constexpr std::int32_t kCell = 1100000000;  // changeable database cell
// The extremes of a cell's 32-bit number. The calculation table checks wrap-around at both ends.
constexpr std::int32_t kDbMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kDbMin = std::numeric_limits<std::int32_t>::min();

// Settings: source mode, calculation, database, direction, names.
constexpr std::int32_t Settings(std::int32_t mode, std::int32_t calc, std::int32_t db, std::int32_t dir,
                                std::int32_t names = 0) {
    // Packs four fields of four bits each from bit 0, and names from bit 16. For example,
    // Settings(0, 1, 0, 1) is 1 << 4 | 1 << 12 = 4112. names is a mask: 1 takes the type from
    // texts[1], 2 the data from texts[2] and 4 the item from texts[3], as the N1, N2 and N3
    // reports show.
    return mode | calc << 4 | db << 8 | dir << 12 | names << 16;
}

// The location line of every report. The expected reports compare against "LOC".
std::string DbLocation() { return "LOC"; }

// The three lines of one report: its message and its two extra texts, in that order.
struct Lines {
    std::string a, b, c;
};

class DatabaseCommandTest : public data_test::GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        // CSV names resolve against ExeFolder, so the files the tests write land inside the test's
        // own folder root_.
        ExeFolder = root_;
        SetEventLocationHook(&DbLocation);
        // Two empty common events, so that a prepared line can belong to common event 1.
        CommonEventList.assign(2, Data_CommonEvent());
        InitGameBasicData();
        GameVariables = ConstructVariableStore();
        GameVariables.variableSets[0].assign(20, 0);
        GameVariables.stringVariables.assign(10, "");
        GameSystemState.SceneState = 1;
        MakeDataBases();
        ResetInterpreter(it, false);
        it.commonId = 1;
        it.mapId = 3;
    }
    void TearDown() override {
        DestroyInterpreter(it);
        GameSystemState.CurrentInterpreter = nullptr;
        GameFolderTest::TearDown();
    }

    // The changeable database: type 0 "Hero" (HP number 1000, Name text
    // 2000, Flag number 1001; defaults 50 and 7) with records A, B, A;
    // type 1 "Hero" too, with 10 records of one number. The system
    // database: type 1 of 15 records. The user database: type 0 "Item"
    // of 2 records.
    static void MakeDataBases() {
        VariableDB = InitDataBase(kVariableDB);
        VariableDB.types = {test_support::DBTypeWithItems({1000, 2000, 1001}, 3),
                            test_support::DBTypeWithItems({1000}, 10)};
        VariableDB.typeInfos.resize(2);
        VariableDB.typeInfos[0].typeName = "Hero";
        VariableDB.typeInfos[0].itemNames = {"HP", "Name", "Flag\\d[1]"};
        VariableDB.typeInfos[0].itemDefaults = {50, 0, 7};
        VariableDB.typeInfos[0].dataNames = {"A", "B", "A"};
        VariableDB.typeInfos[1].typeName = "Hero";
        VariableDB.typeInfos[1].itemNames = {"N"};
        VariableDB.typeInfos[1].itemDefaults = {0};
        for (int d = 0; d < 10; ++d) VariableDB.typeInfos[1].dataNames.push_back("r" + std::to_string(d));
        for (int d = 0; d < 10; ++d) VariableDB.types[1].records[static_cast<std::size_t>(d)].ints[0] = 100 + d;
        // The loaded record counts of the two types. A whole-type reset shrinks a grown type back
        // to these.
        VariableDBDataCounts = {3, 10};
        SystemDB = InitDataBase(kSystemDB);
        SystemDB.types = {test_support::DBTypeWithItems({1000}, 1), test_support::DBTypeWithItems({1000, 1001}, 15)};
        SystemDB.typeInfos.resize(2);
        SystemDB.typeInfos[1].typeName = "Sys";
        // Record 4 of system type 1 holds 44 and 45. The "system cell" case reads 45 from item 1.
        SystemDB.types[1].records[4].ints = {44, 45};
        UserDB = InitDataBase(kUserDB);
        UserDB.types = {test_support::DBTypeWithItems({1000, 2000}, 2)};
        UserDB.typeInfos.resize(1);
        UserDB.typeInfos[0].typeName = "Item";
        UserDB.typeInfos[0].dataNames = {"Sword", "Shield"};
        UserDB.types[0].records[1].ints[0] = 9;
        UserDB.types[0].records[1].texts[0] = "shiny";
        // Called last, once every type and data name above is in place.
        BuildDBNameTables();
    }

    static Data_EventCommand Line(std::vector<std::int32_t> args, std::vector<std::string> texts = {}) {
        Data_EventCommand line;
        line.arguments = std::move(args);
        line.texts = std::move(texts);
        return line;
    }
    // Runs one line through its dispatcher row.
    void Do(const Data_EventCommand& line) {
        // The line runs alone, followed by an end line. Its row's handler must return 1, and the
        // row must let the interpreter go on. A failed ASSERT returns from Do only, so the
        // caller's checks still run.
        held = {line, Line({-1})};
        it.commandList = &held;
        it.line = 0;
        it.currentCommand = &held[0];
        const CommandRow* row = FindCommandRow(line.arguments[0]);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->handler(it), 1);
        EXPECT_EQ(row->flow, CommandFlow::GoOn);
    }
    // Prepares the line as a common event's and runs it; the prepared code.
    std::int32_t DoPrepared(const Data_EventCommand& line) {
        // The list is local, which is safe because Do copies the prepared line into held before
        // running it.
        std::vector<Data_EventCommand> list = {line, Line({-1})};
        PrepareCommandList(list, 1, false);
        Do(list[0]);
        return list[0].arguments[0];
    }
    // slot counts number items only. In type 0, slot 1 is Flag because Name is a text item, as the
    // reset test's default 7 shows.
    static std::int32_t& Int(Data_DataBase& db, std::size_t t, std::size_t d, std::size_t slot) {
        return db.types[t].records[d].ints[slot];
    }
    // V(n) and S(n) reach normal variable n and string variable n, the places kVar + n and kText +
    // n name.
    static std::int32_t& V(std::int32_t n) { return GameVariables.variableSets[0][static_cast<std::size_t>(n)]; }
    static std::string& S(std::int32_t n) { return GameVariables.stringVariables[static_cast<std::size_t>(n)]; }
    // Returns the reports and clears them, so each case sees only its own.
    static std::vector<Lines> TakeReports() {
        std::vector<Lines> out;
        for (const data_test::Report& r : data_test::Reports()) out.push_back({r.message, r.text2, r.text3});
        data_test::Reports().clear();
        return out;
    }
    static std::string T(const char16_t* key) { return TranslateUIText(key); }

    Game_EventInterpreter it = ConstructInterpreter();
    std::vector<Data_EventCommand> held;
};

TEST_F(DatabaseCommandTest, CalculationsInTheGeneralAndThePreparedForm) {
    struct Case {
        std::int32_t calc, old, operand, general, prepared;
    } cases[] = {
        {0, 3, 5, 5, 5},
        {1, 3, 5, 8, 8},
        {1, kDbMax, 1, kDbMin, kDbMin},
        {2, kDbMin, 1, kDbMax, kDbMax},
        {3, 65536, 65536, 0, 0},
        {3, kDbMax, 2, -2, -2},
        {4, 17, 5, 3, 3},
        {4, -17, 5, -3, -3},
        {4, 17, 0, 17, 17},
        {4, kDbMin, -1, kDbMin, kDbMin},
        {5, -17, 5, -2, -2},
        {5, 17, 0, 0, 1},
        {5, kDbMin, -1, 0, 0},
        {6, 3, 5, 5, 5},
        {7, 3, 5, 3, 3},
        {8, 3, 5, 3, 3},
    };
    // Calc 1 adds and calc 2 subtracts with wrap-around: kDbMax + 1 gives kDbMin. Calc 3
    // multiplies modulo 2^32: 65536 * 65536 gives 0 and kDbMax * 2 gives -2. Calc 4 divides toward
    // zero, so 17 / 5 = 3 and -17 / 5 = -3; a zero divisor keeps the old value, and kDbMin / -1
    // stays kDbMin. Calc 5's remainder takes the dividend's sign, so -17 gives -2. In one row the
    // forms differ: remainder by zero gives 0 in the general form and 1 in the prepared one.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "calc " << c.calc << " old " << c.old << " operand " << c.operand);
        // Write into HP of record 1, from variable 2.
        V(2) = c.operand;
        Int(VariableDB, 0, 1, 0) = c.old;
        Do(Line({250, 0, 1, 0, Settings(0, c.calc, 0, 0), kVar + 2}));
        EXPECT_EQ(Int(VariableDB, 0, 1, 0), c.general);
        Int(VariableDB, 0, 1, 0) = c.old;
        // Preparation turns code 250 into kFastDatabaseCode for a write and kFastDatabaseCode + 1
        // for a read, which the read below checks.
        EXPECT_EQ(DoPrepared(Line({250, 0, 1, 0, Settings(0, c.calc, 0, 0), kVar + 2})), kFastDatabaseCode);
        EXPECT_EQ(Int(VariableDB, 0, 1, 0), c.prepared);
        // Read the other way: the cell is the operand, variable 3 the target.
        Int(VariableDB, 0, 1, 0) = c.operand;
        V(3) = c.old;
        Do(Line({250, 0, 1, 0, Settings(0, c.calc, 0, 1), kVar + 3}));
        EXPECT_EQ(V(3), c.general);
        V(3) = c.old;
        EXPECT_EQ(DoPrepared(Line({250, 0, 1, 0, Settings(0, c.calc, 0, 1), kVar + 3})), kFastDatabaseCode + 1);
        EXPECT_EQ(V(3), c.prepared);
    }
    // No calculation, not even division or remainder by zero, raises a report.
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(DatabaseCommandTest, WritesBySourceMode) {
    V(4) = kVar + 5;  // names variable 5
    V(5) = 61;
    V(6) = kText + 2;  // names string variable 2
    S(1) = "one";
    S(2) = "two";
    // Mode 0 takes the last number as it stands: a plain 12 here, and for kText + 1 the text of
    // string variable 1.
    Do(Line({250, 0, 0, 0, Settings(0, 0, 0, 0), 12}));
    EXPECT_EQ(Int(VariableDB, 0, 0, 0), 12);
    // Mode 1 reads the named variable and uses the place it names. Variable 4 holds kVar + 5, so
    // 61 is added to Flag, slot 1.
    Do(Line({250, 0, 0, 2, Settings(1, 1, 0, 0), kVar + 4}));
    EXPECT_EQ(Int(VariableDB, 0, 0, 1), 61);
    Do(Line({250, 0, 0, 1, Settings(0, 0, 0, 0), kText + 1}));
    EXPECT_EQ(VariableDB.types[0].records[0].texts[0], "one");
    Do(Line({250, 0, 0, 1, Settings(1, 1, 0, 0), kVar + 6}));
    EXPECT_EQ(VariableDB.types[0].records[0].texts[0], "onetwo");
    // Mode 2 takes the line's first text. Calculation 1 appends it to a text cell, while
    // calculation 3 leaves the text as it was.
    Do(Line({250, 0, 0, 1, Settings(2, 1, 0, 0), 0}, {"!"}));
    EXPECT_EQ(VariableDB.types[0].records[0].texts[0], "onetwo!");
    Do(Line({250, 0, 0, 1, Settings(2, 3, 0, 0), 0}, {"?"}));
    EXPECT_EQ(VariableDB.types[0].records[0].texts[0], "onetwo!");
    // The write always goes to the changeable database, whatever the
    // database field says; its names are looked up there.
    Do(Line({250, 0, 1, 0, Settings(0, 0, 2, 0, 1), 33}, {"", "Item", "", ""}));
    EXPECT_EQ(Int(VariableDB, 0, 1, 0), 33);
    EXPECT_EQ(Int(UserDB, 0, 1, 0), 9);
    // A write past the records grows the type to hold it.
    Do(Line({250, 0, 5, 0, Settings(0, 0, 0, 0), 8}));
    ASSERT_EQ(VariableDB.types[0].records.size(), 6u);
    EXPECT_EQ(Int(VariableDB, 0, 5, 0), 8);
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(DatabaseCommandTest, ResetsOfTheWholeTypeAndOfOneRecord) {
    // Writing 99 into record 7 first grows type 0 to 8 records.
    Do(Line({250, 0, 7, 0, Settings(0, 0, 0, 0), 99}));
    Int(VariableDB, 0, 1, 0) = 5;
    Int(VariableDB, 0, 1, 1) = 6;
    VariableDB.types[0].records[1].texts[0] = "x";
    ASSERT_EQ(VariableDB.types[0].records.size(), 8u);
    // One record back to the item defaults.
    Do(Line({250, 0, 1, -2, Settings(0, 0, 0, 0), 0}));
    EXPECT_EQ(Int(VariableDB, 0, 1, 0), 50);
    EXPECT_EQ(Int(VariableDB, 0, 1, 1), 7);
    EXPECT_EQ(VariableDB.types[0].records[1].texts[0], "");
    EXPECT_EQ(Int(VariableDB, 0, 7, 0), 99);
    // The whole type back to its loaded count after it grew.
    Int(VariableDB, 0, 2, 0) = 5;
    // Data -2 resets the whole type back to VariableDBDataCounts[0], which is 3 records. The
    // records take their defaults, and the data names are cut to match.
    Do(Line({250, 0, -2, 0, Settings(0, 0, 0, 0), 0}));
    ASSERT_EQ(VariableDB.types[0].records.size(), 3u);
    EXPECT_EQ(Int(VariableDB, 0, 2, 0), 50);
    EXPECT_EQ(VariableDB.typeInfos[0].dataNames.size(), 3u);
    // A type loaded without a count is left alone, silently.
    Do(Line({250, 5, -2, 0, Settings(0, 0, 0, 0), 0}));
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(DatabaseCommandTest, ReadsOfNamesNumbersCellsAndCounts) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> args;
        std::vector<std::string> texts;
        std::int32_t number;  // expected in variable 1 (string cases: -1)
        std::string text;     // expected in string variable 1
    } cases[] = {
        {"type name", {250, 0, -3, -3, Settings(0, 0, 0, 1), kText + 1}, {}, -1, "Hero"},
        {"type number by name, the lowest", {250, 0, -3, -3, Settings(0, 0, 0, 1, 1), kVar + 1}, {"", "Hero", "", ""}, 0, ""},
        {"data name", {250, 0, 1, -3, Settings(0, 0, 0, 1), kText + 1}, {}, -1, "B"},
        {"data name appended", {250, 0, 1, -3, Settings(0, 1, 0, 1), kText + 1}, {}, -1, "xB"},
        {"data number by name, the lowest", {250, 0, 0, -3, Settings(0, 0, 0, 1, 2), kVar + 1}, {"", "", "A", ""}, 0, ""},
        {"item name with its marker", {250, 0, -3, 2, Settings(0, 0, 0, 1), kText + 1}, {}, -1, "Flag3"},
        {"item number by name", {250, 0, -3, 0, Settings(0, 0, 0, 1, 4), kVar + 1}, {"", "", "", "Name"}, 1, ""},
        {"data count", {250, 1, -1, 0, Settings(0, 0, 0, 1), kVar + 1}, {}, 10, ""},
        {"item count", {250, 0, 0, -1, Settings(0, 0, 0, 1), kVar + 1}, {}, 3, ""},
        {"item count wins", {250, 0, -1, -1, Settings(0, 0, 0, 1), kVar + 1}, {}, 3, ""},
        {"system type 1 less its own ten", {250, 1, -1, 0, Settings(0, 0, 1, 1), kVar + 1}, {}, 5, ""},
        {"count added", {250, 1, -1, 0, Settings(0, 1, 0, 1), kVar + 1}, {}, 14, ""},
        {"system cell", {250, 1, 4, 1, Settings(0, 0, 1, 1), kVar + 1}, {}, 45, ""},
        {"user cell by names", {250, 0, 0, 0, Settings(0, 0, 2, 1, 3), kVar + 1}, {"", "Item", "Shield", ""}, 9, ""},
        {"user text cell", {250, 0, 1, 1, Settings(0, 0, 2, 1), kText + 1}, {}, -1, "shiny"},
        {"indirect target", {250, 0, 1, 1, Settings(1, 0, 2, 1), kVar + 9}, {}, -1, "shiny"},
        {"names ignored with three strings", {250, 1, 2, 0, Settings(0, 0, 0, 1, 7), kVar + 1}, {"", "X", "Y"}, 102, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with variable 1 at 4, string 1 at "x", and variable 9 naming string 1.
        // So "count added" gives 4 + 10 = 14, "data name appended" gives "xB", and "indirect
        // target" writes into string 1.
        V(1) = 4;
        V(9) = kText + 1;
        S(1) = "x";
        // In these lines, -3 in the data or item place asks for a name and -1 for a count. With -3
        // in both, the type's name is read. With -1 in both, the item count wins. System type 1's
        // 15 records minus 10 give 5.
        Do(Line(c.args, c.texts));
        if (c.number != -1) EXPECT_EQ(V(1), c.number);
        else EXPECT_EQ(S(1), c.text);
        EXPECT_TRUE(TakeReports().empty());
    }
}

TEST_F(DatabaseCommandTest, ItemNameMarkers) {
    struct Case {
        const char* name;
        std::int32_t item;
        const char* expected;
    } cases[] = {
        {"Flag\\d[1]", 4, "Flag5"},
        {"\\d[10]-\\d[0]", 2, "12-2"},
        {"a\\d[b", 1, "a[b"},
        {"\\d[-3]x", 1, "-2x"},
        {"\\d[2147483647]", 1, "2147483648"},
        {"none", 9, "none"},
        {"\\d[", 0, "["},
    };
    // \d[n] becomes item + n, computed without overflow: 1 + 2147483647 gives 2147483648. A marker
    // with no closing bracket loses only its "\d" and keeps the rest, so "a\d[b" becomes "a[b".
    for (const Case& c : cases) EXPECT_EQ(NumberItemNameMarkers(c.name, c.item), c.expected) << c.name;
}

TEST_F(DatabaseCommandTest, EveryReportWithItsLines) {
    const std::string loc = "LOC";
    const std::string range = T(u"【DB操作】 番号が範囲外です：タイプ 0～99、データ 0～9999、項目 0～99");
    const std::string e1 = T(u"DB操作：タイプ番号がマイナスです！"), e3 = T(u"DB操作：内容番号がマイナスです！");
    const auto e2 = [](std::int32_t d) { return FormatUIText(u"DB操作：データ番号がマイナスです！ => データ %d", d); };
    const std::string r7 = "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました ";
    struct Case {
        const char* what;
        std::vector<std::int32_t> args;
        std::vector<std::string> texts;
        std::vector<Lines> reports;
    } cases[] = {
        {"N1", {250, 0, 0, 0, Settings(0, 0, 0, 0, 1), 1}, {"", "Nope", "", ""},
         {{T(u"【DB操作】 以下のタイプ名は存在しません"), "Nope", loc}}},
        {"N2", {250, 0, 0, 0, Settings(0, 0, 0, 0, 2), 1}, {"", "", "Nope", ""},
         {{FormatUIText(u"【DB操作】 タイプ%d  には以下のデータ名は存在しません", 0), "Nope", loc}}},
        {"N3", {250, 1, 2, 0, Settings(0, 0, 0, 0, 4), 1}, {"", "", "", "Nope"},
         {{FormatUIText(u"【DB操作】 タイプ%d データ%d には以下の項目名は存在しません", 1, 2), "Nope", loc}}},
        {"E1 E2 E3 write", {250, -1, -4, -5, Settings(0, 0, 0, 0), 1}, {},
         {{e1, "-1", loc}, {e2(-4), loc, ""}, {e3, "-5", loc}}},
        {"E1 E2 E3 read", {250, -1, -4, -5, Settings(0, 0, 0, 1), kVar + 1}, {},
         {{e1, loc, ""}, {e2(-4), loc, ""}, {e3, loc, ""}}},
        {"W1", {250, 0, 0, 0, Settings(0, 0, 0, 0), kText + 1}, {},
         {{T(u"DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました"), loc, ""}}},
        {"W2", {250, 0, 0, 1, Settings(0, 0, 0, 0), kVar + 1}, {},
         {{T(u"DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました"), loc, std::to_string(kCell + 1)}}},
        {"W3", {250, 0, 0, 0, Settings(1, 0, 0, 0), kVar + 8}, {},
         {{T(u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"), FormatUIText(u"代入先 %d", kCell), loc}}},
        {"W4", {250, 0, 0, 1, Settings(1, 0, 0, 0), kVar + 1}, {},
         {{T(u"DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました"), loc, ""}}},
        {"W5", {250, 0, 0, 0, Settings(2, 0, 0, 0), 0}, {"t"},
         {{T(u"DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました"), loc, ""}}},
        {"R35", {250, 0, -3, -3, Settings(0, 0, 0, 1, 1), kText + 1}, {"", "Hero", "", ""},
         {{T(u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"), loc, ""}}},
        {"R7T", {250, 0, -3, -3, Settings(0, 0, 0, 1), kVar + 1}, {},
         {{r7 + "(タイプ名を" + std::to_string(kVar + 1) + "に)", loc, ""}}},
        {"R7D", {250, 0, 0, -3, Settings(0, 0, 0, 1), kVar + 1}, {},
         {{r7 + "(データ名を" + std::to_string(kVar + 1) + "に)", loc, ""}}},
        {"R7I", {250, 0, -3, 0, Settings(0, 0, 0, 1), kVar + 1}, {},
         {{r7 + "(項目名を" + std::to_string(kVar + 1) + "に)", loc, ""}}},
        {"R7", {250, 0, 0, 1, Settings(0, 0, 0, 1), kVar + 1}, {},
         {{r7 + "(" + std::to_string(kCell + 1) + "を" + std::to_string(kVar + 1) + "に)", loc, ""}}},
        {"R6", {250, 0, 0, 0, Settings(0, 0, 0, 1), kText + 1}, {},
         {{T(u"DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"),
           FormatUIText(u"代入先 %d 代入元 %d", kText + 1, kCell), loc}}},
        {"RC changeable", {250, 9, -1, 0, Settings(0, 0, 0, 1), kVar + 1}, {},
         {{T(u"DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "), FormatUIText(u"可変DB タイプ%d", 9), loc}}},
        {"RC system", {250, 9, -1, 0, Settings(0, 0, 1, 1), kVar + 1}, {},
         {{T(u"DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "), FormatUIText(u"ｼｽﾃﾑDB タイプ%d", 9), loc}}},
        {"RC user", {250, 0, 0, -1, Settings(0, 0, 2, 1), kVar + 1}, {}, {}},
        {"RC no database", {250, 0, -1, 0, Settings(0, 0, 3, 1), kVar + 1}, {},
         {{T(u"DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "), "", loc}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Variable 8 names string 1, so the indirect W3 case finds a string where a number is
        // needed.
        V(1) = 77;
        V(8) = kText + 1;
        S(1) = "keep";
        // A full copy of the changeable database. It is compared cell by cell after every case
        // that reports.
        const Data_DataBase before = VariableDB;
        // A write report's second line holds the bad number, while a read report's holds the
        // location, as the E1 E2 E3 pairs show. E2 carries its number in the message itself.
        Do(Line(c.args, c.texts));
        const std::vector<Lines> got = TakeReports();
        ASSERT_EQ(got.size(), c.reports.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].a, c.reports[k].a);
            EXPECT_EQ(got[k].b, c.reports[k].b);
            EXPECT_EQ(got[k].c, c.reports[k].c);
        }
        // Nothing is written after a report.
        EXPECT_EQ(V(1), c.reports.empty() ? 2 : 77);
        EXPECT_EQ(S(1), "keep");
        if (!c.reports.empty()) {
            for (std::size_t t = 0; t < before.types.size(); ++t) {
                ASSERT_EQ(VariableDB.types[t].records.size(), before.types[t].records.size());
                for (std::size_t d = 0; d < before.types[t].records.size(); ++d) {
                    EXPECT_EQ(VariableDB.types[t].records[d].ints, before.types[t].records[d].ints);
                    EXPECT_EQ(VariableDB.types[t].records[d].texts, before.types[t].records[d].texts);
                }
            }
        }
    }
}

TEST_F(DatabaseCommandTest, NumbersNoCellCanHoldAreRefusedInBothDirections) {
    const std::string range = T(u"【DB操作】 番号が範囲外です：タイプ 0～99、データ 0～9999、項目 0～99");
    // Type 100 exists as a type but cannot be a cell's.
    VariableDB.types.resize(101, test_support::DBTypeWithItems({1000}, 1));
    // Each bad number is tried as type, data and item number, in both directions. 100 is a valid
    // data number, so that one pairing is skipped.
    for (const std::int32_t bad : {-1, 100, 10000, kDbMax}) {
        for (int which = 0; which < 3; ++which) {
            if (which == 1 && bad == 100) continue;
            for (const std::int32_t direction : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "number " << bad << " at " << which << " direction " << direction);
                // The number comes from variable 7, as a game's would.
                std::vector<std::int32_t> args = {250, 0, 0, 0, Settings(0, 0, 0, direction), kVar + 1};
                // The chosen place gets kVar + 7, and the first argument after the code is the
                // type.
                args[static_cast<std::size_t>(1 + which)] = kVar + 7;
                V(1) = 5;
                V(7) = bad;
                const std::size_t records = VariableDB.types[0].records.size();
                Do(Line(args));
                // A data number from a variable is prepared too.
                if (which == 1) {
                    EXPECT_EQ(DoPrepared(Line(args)), kFastDatabaseCode + direction);
                }
                const std::vector<Lines> got = TakeReports();
                // A bad data number reports twice because the line runs twice, once general and
                // once prepared. The other places run once.
                ASSERT_EQ(got.size(), which == 1 ? 2u : 1u);
                for (const Lines& l : got) {
                    // Negative numbers give the minus reports. Their second line is "-1" for a
                    // write with a bad type or item, and the location otherwise. Numbers too large
                    // give the range report.
                    EXPECT_EQ(l.b, bad < 0 ? (direction == 0 && which != 1 ? "-1" : "LOC") : range);
                }
                // Neither direction changes anything: variable 1, cell 0 and the record count keep
                // their values.
                EXPECT_EQ(V(1), 5);
                EXPECT_EQ(Int(VariableDB, 0, 0, 0), 0);
                EXPECT_EQ(VariableDB.types[0].records.size(), records);
            }
        }
    }
}

TEST_F(DatabaseCommandTest, PreparedFormsAndTheirCodes) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> args;
        std::vector<std::string> texts;
        std::vector<std::int32_t> prepared;  // arguments after preparation
        std::vector<std::int32_t> targets;
    } cases[] = {
        {"write", {250, 0, 1, 2, Settings(0, 1, 0, 0), kVar + 1}, {}, {250100, 0, 1, 2, Settings(0, 1, 0, 0), kVar + 1},
         {1, 1, 1, 0, 0, 0}},
        {"read of the system database, record known", {250, 1, 4, 1, Settings(0, 0, 1, 1), kVar + 1}, {},
         {250101, 1, 4, 1, Settings(0, 0, 1, 1), kVar + 1}, {1, 1, 0, 1, 1, 1}},
        {"names become numbers", {250, 0, 1, 0, Settings(0, 0, 2, 1, 3), kVar + 1}, {"", "Item", "Shield", ""},
         {250101, 0, 1, 0, Settings(0, 0, 2, 1), kVar + 1}, {1, 0, 0, 1, 1, 2}},
        {"a changeable data name stays a name", {250, 0, 0, 0, Settings(0, 0, 0, 1, 2), kVar + 1}, {"", "", "B", ""},
         {250, 0, 0, 0, Settings(0, 0, 0, 1, 2), kVar + 1}, {}},
        {"a text item", {250, 0, 1, 1, Settings(0, 0, 0, 1), kText + 1}, {}, {250, 0, 1, 1, Settings(0, 0, 0, 1), kText + 1}, {}},
        {"a read into a constant", {250, 0, 1, 0, Settings(0, 0, 0, 1), 5}, {}, {250, 0, 1, 0, Settings(0, 0, 0, 1), 5}, {}},
        {"indirect", {250, 0, 1, 0, Settings(1, 0, 0, 0), kVar + 1}, {}, {250, 0, 1, 0, Settings(1, 0, 0, 0), kVar + 1}, {}},
        {"a missing item", {250, 0, 1, 3, Settings(0, 0, 0, 0), 1}, {}, {250, 0, 1, 3, Settings(0, 0, 0, 0), 1}, {}},
        {"a missing type name", {250, 0, 1, 0, Settings(0, 0, 0, 0, 1), 1}, {"", "Nope"},
         {250100, 0, 1, 0, Settings(0, 0, 0, 0, 1), 1}, {1, 0, 0, 0, 0, 0}},
        {"another direction", {250, 0, 1, 0, Settings(0, 0, 0, 2), 1}, {}, {250, 0, 1, 0, Settings(0, 0, 0, 2), 1}, {}},
        {"a write naming the system database", {250, 1, 4, 1, Settings(0, 0, 1, 0), 5}, {},
         {250, 1, 4, 1, Settings(0, 0, 1, 0), 5}, {}},
    };
    // Prepared lines keep their other numbers, take code 250100 for a write or 250101 for a read,
    // and fill jumpTargets with six numbers. A type-and-data names mask is cleared once the names
    // become numbers, but a missing type name keeps its mask. Some lines stay 250 with empty
    // jumpTargets: changeable data names, text items, reads into a constant, indirect sources,
    // missing items, direction 2 and writes naming another database.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Data_EventCommand> list = {Line(c.args, c.texts), Line({-1})};
        // Prepared as the lines of common event 1.
        PrepareCommandList(list, 1, false);
        EXPECT_EQ(list[0].arguments, c.prepared);
        EXPECT_EQ(list[0].jumpTargets, c.targets);
        // Preparing again changes nothing.
        std::vector<Data_EventCommand> again = list;
        PrepareCommandList(again, 1, false);
        EXPECT_EQ(again[0].arguments, list[0].arguments);
        EXPECT_EQ(again[0].jumpTargets, list[0].jumpTargets);
    }
}

TEST_F(DatabaseCommandTest, PreparedLinesFindTheirCellsAfterInsertsAndRemovals) {
    // Read record 3 of type 1 into variable 1, write variable 2 into record 5.
    std::vector<Data_EventCommand> list = {Line({250, 1, 3, 0, Settings(0, 0, 0, 1), kVar + 1}),
                                           Line({250, 1, kVar + 3, 0, Settings(0, 0, 0, 0), kVar + 2}), Line({-1})};
    // Both lines become fast forms, including the second, whose data number comes from variable 3.
    PrepareCommandList(list, 1, false);
    ASSERT_EQ(list[0].arguments[0], kFastDatabaseCode + 1);
    ASSERT_EQ(list[1].arguments[0], kFastDatabaseCode);
    // run hands each line straight to its row's handler, without Do, so the prepared list itself
    // is what runs.
    const auto run = [&] {
        it.commandList = &list;
        for (std::size_t k = 0; k < 2; ++k) {
            it.currentCommand = &list[k];
            FindCommandRow(list[k].arguments[0])->handler(it);
        }
    };
    V(2) = -9;
    V(3) = 5;
    // Record 3 of type 1 holds 103, and variable 3 = 5 sends -9 to record 5.
    run();
    EXPECT_EQ(V(1), 103);
    EXPECT_EQ(Int(VariableDB, 1, 5, 0), -9);
    // Two records in front: record 3 is the old record 1.
    ASSERT_TRUE(InsertVariableDBData(1, 0, 2));
    V(2) = -8;
    run();
    // 101 comes from the old record 1, and the -9 has moved to record 7. The prepared lines find
    // their records by number at each run.
    EXPECT_EQ(V(1), 101);
    EXPECT_EQ(Int(VariableDB, 1, 5, 0), -8);
    EXPECT_EQ(Int(VariableDB, 1, 7, 0), -9);
    // All but two records gone: record 3 is read from the item default, and
    // the write grows the type again.
    ASSERT_TRUE(RemoveVariableDBData(1, 2, 100));
    VariableDB.types[1].records.shrink_to_fit();
    V(3) = 9;
    // Variable 3 = 9 sends the write to record 9, so the two-record type grows to 10. The read of
    // missing record 3 gets the item default, 0.
    run();
    EXPECT_EQ(V(1), 0);
    ASSERT_EQ(VariableDB.types[1].records.size(), 10u);
    EXPECT_EQ(Int(VariableDB, 1, 9, 0), -8);
    EXPECT_TRUE(TakeReports().empty());
}

// ---- CSV and records ----

TEST_F(DatabaseCommandTest, CsvExportIsCutAtTheTypesEnd) {
    // 10 records of type 1; export 50 from record 8 writes records 8 and 9.
    Do(Line({251, 1, 8, 0, Settings(0, 0, 0, 1), 50}, {"out/db.csv"}));
    EXPECT_TRUE(TakeReports().empty());
    const std::string text = test_support::ReadWholeFile(root_ + "/out/db.csv");
    // UTF-8 with a byte order mark and CRLF line ends, with a comma after every field. The header
    // holds the quoted item names, and number cells are unquoted.
    EXPECT_EQ(text, "\xEF\xBB\xBF\"N\",\r\n108,\r\n109,\r\n");
    // From past the end: the header only.
    Do(Line({251, 1, 12, 0, Settings(0, 0, 0, 1), 5}, {"late.csv"}));
    EXPECT_EQ(test_support::ReadWholeFile(root_ + "/late.csv"), "\xEF\xBB\xBF\"N\",\r\n");
    // A name with a text code, expanded before the check.
    V(1) = 7;
    // \v[1] expands to variable 1's value, 7, giving user7.csv. User type 0 has no item names, so
    // its header holds two empty quoted fields, and its text cells are quoted.
    Do(Line({251, 0, 0, 0, Settings(0, 0, 2, 1), 2}, {"user\\v[1].csv"}));
    EXPECT_EQ(test_support::ReadWholeFile(root_ + "/user7.csv"), "\xEF\xBB\xBF\"\",\"\",\r\n0,\"\",\r\n9,\"shiny\",\r\n");
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(DatabaseCommandTest, CsvImportStoresGrowsAndReadsItsOwnExport) {
    // Builds a file in the export's own format: a header and n rows counting up from base.
    const auto rows = [](int n, int base) {
        std::string text = "\xEF\xBB\xBF\"N\",\r\n";
        for (int r = 0; r < n; ++r) text += std::to_string(base + r) + ",\r\n";
        return text;
    };
    // 12 rows into record 5 of a type of 10: the type grows to 17.
    Put("twelve.csv", rows(12, 500));
    // Direction 0 imports up to 100 rows from record 5. The file holds 12, so records 5 to 16 are
    // written and the type grows from 10 to 17, while record 4 keeps 104.
    Do(Line({251, 1, 5, 0, Settings(0, 0, 0, 0), 100}, {"twelve.csv"}));
    ASSERT_EQ(VariableDB.types[1].records.size(), 17u);
    EXPECT_EQ(Int(VariableDB, 1, 4, 0), 104);
    EXPECT_EQ(Int(VariableDB, 1, 5, 0), 500);
    EXPECT_EQ(Int(VariableDB, 1, 16, 0), 511);
    // Count 3 into records 0-2: stored at once, the rest of the file left.
    Put("five.csv", rows(5, 900));
    // A count of 3 stops after three of the five rows: records 0 to 2 take 900 to 902, and record
    // 3 keeps 103.
    Do(Line({251, 1, 0, 0, Settings(0, 0, 0, 0), 3}, {"five.csv"}));
    EXPECT_EQ(Int(VariableDB, 1, 2, 0), 902);
    EXPECT_EQ(Int(VariableDB, 1, 3, 0), 103);
    EXPECT_EQ(VariableDB.types[1].records.size(), 17u);
    // An export read back by the importer gives the same cells.
    Do(Line({251, 1, 0, 0, Settings(0, 0, 0, 1), 17}, {"all.csv"}));
    std::vector<std::int32_t> before;
    for (const Data_DBData& r : VariableDB.types[1].records) before.push_back(r.ints[0]);
    for (Data_DBData& r : VariableDB.types[1].records) r.ints[0] = 0;
    Do(Line({251, 1, 0, 0, Settings(0, 0, 0, 0), 17}, {"all.csv"}));
    for (std::size_t d = 0; d < before.size(); ++d) EXPECT_EQ(Int(VariableDB, 1, d, 0), before[d]) << d;
    // The growth stops at 10,000 records, and a first record no type may
    // hold reports without reading, growing or writing.
    Put("many.csv", rows(30, 1));
    // From record 9990, 30 rows would need 10,020 records. Growth stops at 10,000, so only rows 0
    // to 9 land, and record 9999 holds 1 + 9 = 10.
    Do(Line({251, 1, 9990, 0, Settings(0, 0, 0, 0), 100}, {"many.csv"}));
    EXPECT_EQ(VariableDB.types[1].records.size(), 10000u);
    EXPECT_EQ(Int(VariableDB, 1, 9999, 0), 10);
    EXPECT_TRUE(TakeReports().empty());
    for (const std::int32_t first : {10000, kDbMax}) {
        V(1) = first;
        // A first record of 10000 or kDbMax, taken from variable 1, is refused with the data
        // number report carrying that number. Type 0 keeps its 3 records.
        Do(Line({251, 0, kVar + 1, 0, Settings(0, 0, 0, 0), 100}, {"many.csv"}));
        EXPECT_EQ(VariableDB.types[0].records.size(), 3u);
        const std::vector<Lines> got = TakeReports();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].a, FormatUIText(u"DB操作：データ番号がマイナスです！ => データ %d", first));
    }
    // A missing file stores nothing.
    Do(Line({251, 1, 0, 0, Settings(0, 0, 0, 0), 100}, {"none.csv"}));
    EXPECT_EQ(TakeReports().size(), 1u);
    EXPECT_EQ(Int(VariableDB, 1, 0, 0), before[0]);
}

// The export as another CSV reader sees it: Python's csv module (Debian).
TEST_F(DatabaseCommandTest, CsvExportReadsBackInAnotherReader) {
    // Skipped unless python3 runs and can import its csv module.
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    // Quotes, a comma and non-ASCII text test the export's quoting. A large negative number checks
    // the sign.
    VariableDB.types[0].records[0].texts[0] = "say \"hi\", friend";
    VariableDB.types[0].records[1].texts[0] = "\"\"";
    VariableDB.types[0].records[2].texts[0] = "日本語,";
    Int(VariableDB, 0, 1, 0) = -2147483647;
    Int(VariableDB, 0, 2, 1) = 42;
    Do(Line({251, 0, 0, 0, Settings(0, 0, 0, 1), 3}, {"py/db.csv"}));
    ASSERT_TRUE(TakeReports().empty());
    // The script reads the CSV with Python's reader and joins fields with one control character
    // and rows with another, so the whole result compares as one string.
    const std::string script =
        "import csv,sys\n"
        "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
        "open(sys.argv[2],'w',encoding='utf-8',newline='').write('\\x1e'.join('\\x1f'.join(r) for r in rows))\n";
    Put("read.py", script);
    ASSERT_EQ(std::system(("python3 '" + root_ + "/read.py' '" + root_ + "/py/db.csv' '" + root_ + "/rows.txt'").c_str()), 0);
    // The header gives the item names as stored, with the marker unexpanded. The comma after each
    // field yields an empty last field, hence a separator at the end of every row.
    std::string expected = "HP\x1fName\x1f" "Flag\\d[1]\x1f";
    for (std::size_t d = 0; d < 3; ++d) {
        const Data_DBData& r = VariableDB.types[0].records[d];
        expected += "\x1e" + std::to_string(r.ints[0]) + "\x1f" + r.texts[0] + "\x1f" + std::to_string(r.ints[1]) + "\x1f";
    }
    EXPECT_EQ(test_support::ReadWholeFile(root_ + "/rows.txt"), expected);
}

TEST_F(DatabaseCommandTest, CsvNamesOutsideTheGameFolderAreRefused) {
    // The game folder is a folder inside the test's own, so the names that
    // leave it still land in the test's folder.
    const std::string game = root_ + "/game";
    // The working folder and ExeFolder both move into game. Relative names resolve there, and ".."
    // leaves it for root_.
    std::filesystem::create_directory(game);
    std::filesystem::current_path(game);
    ExeFolder = game;
    const std::string outside = root_ + "/r13_outside.csv";
    const std::string c2 = T(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
    // Each name as written and as the report gives it, its text codes expanded.
    const std::pair<std::string, std::string> names[] = {
        {game + "/abs.csv", game + "/abs.csv"},
        {root_ + "/abs.csv", root_ + "/abs.csv"},
        {"../r13_outside.csv", "../r13_outside.csv"},
        {"sub/../../r13_outside.csv", "sub/../../r13_outside.csv"},
        {"C:x.csv", "C:x.csv"},
        {"\\\\\\\\host\\share\\x.csv", "\\\\host\\share\\x.csv"},
        {"\\\\host\\share\\x.csv", "\\host\\share\\x.csv"},
        {"\\x.csv", "\\x.csv"},
        {"./x.csv", "./x.csv"},
        {"sub\\..\\x.csv", "sub\\..\\x.csv"},
        {"a%b.csv", "a%b.csv"},
    };
    for (const auto& [name, reported] : names) {
        for (const std::int32_t direction : {0, 1}) {
            SCOPED_TRACE(name);
            // Both export and import are refused, each with exactly one report.
            Do(Line({251, 1, 0, 0, Settings(0, 0, 0, direction), 5}, {name}));
            const std::vector<Lines> got = TakeReports();
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].a, c2);
            EXPECT_EQ(got[0].b, reported);
            EXPECT_EQ(got[0].c, "LOC");
        }
    }
    // No file was made inside or outside the game folder, and game/sub was not created. Only
    // Log.txt may appear in game.
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(game + "/abs.csv"));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/abs.csv"));
    EXPECT_FALSE(std::filesystem::exists(game + "/sub"));
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(game)) entries += entry.path().filename() != "Log.txt";
    EXPECT_EQ(entries, 0u);
}

TEST_F(DatabaseCommandTest, CsvAndRecordReports) {
    // Code 252 inserts with direction 0, removes with 1 and copies with 2. For a copy, the last
    // number is the source record.
    struct Case {
        const char* what;
        std::vector<std::int32_t> args;
        std::vector<std::string> texts;
        Lines report;
    } cases[] = {
        {"C1", {251, 0, 0, 0, Settings(0, 0, 3, 1), 1}, {"x.csv"}, {T(u"DB操作：CSV読み書き　データベース指定がおかしいです"), "LOC", ""}},
        {"D1", {252, 0, 0, 0, Settings(0, 0, 1, 0), 1}, {}, {T(u"DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"), "LOC", ""}},
        {"CSV E1", {251, -1, 0, 0, Settings(0, 0, 0, 1), 1}, {"x.csv"}, {T(u"DB操作：タイプ番号がマイナスです！"), "LOC", ""}},
        {"records E2", {252, 0, -7, 0, Settings(0, 0, 0, 0), 1}, {}, {FormatUIText(u"DB操作：データ番号がマイナスです！ => データ %d", -7), "LOC", ""}},
        {"CSV N1", {251, 0, 0, 0, Settings(0, 0, 2, 1, 1), 1}, {"x.csv", "Nope", "", ""}, {T(u"【DB操作】 以下のタイプ名は存在しません"), "Nope", "LOC"}},
        {"records N2", {252, 0, 0, 0, Settings(0, 0, 0, 0, 2), 1}, {"", "", "Nope", ""}, {FormatUIText(u"【DB操作】 タイプ%d  には以下のデータ名は存在しません", 0), "Nope", "LOC"}},
        {"D2 target", {252, 1, 10000, 0, Settings(0, 0, 0, 2), 1}, {}, {FormatUIText(u"DB操作：データをコピーできません　タイプ%d データ%d ← データ%d", 1, 10000, 1), "LOC", ""}},
        {"D2 source", {252, 1, 0, 0, Settings(0, 0, 0, 2), 10}, {}, {FormatUIText(u"DB操作：データをコピーできません　タイプ%d データ%d ← データ%d", 1, 0, 10), "LOC", ""}},
        {"D2 type", {252, 7, 0, 0, Settings(0, 0, 0, 2), 0}, {}, {FormatUIText(u"DB操作：データをコピーできません　タイプ%d データ%d ← データ%d", 7, 0, 0), "LOC", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Do(Line(c.args, c.texts));
        const std::vector<Lines> got = TakeReports();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].a, c.report.a);
        EXPECT_EQ(got[0].b, c.report.b);
        EXPECT_EQ(got[0].c, c.report.c);
        // None of the failing cases changes type 1's ten records.
        EXPECT_EQ(VariableDB.types[1].records.size(), 10u);
    }
    EXPECT_FALSE(std::filesystem::exists(root_ + "/x.csv"));
}

TEST_F(DatabaseCommandTest, InsertRemoveAndCopyRecords) {
    // Insert two before record 1 of type 0: names follow their records.
    Int(VariableDB, 0, 1, 0) = 11;
    // Inserting 2 before record 1: the new records 1 and 2 take the HP default of 50, and the old
    // record 1, holding 11, moves to 3. The name B moves with it, so reading B gives 11.
    Do(Line({252, 0, 1, 0, Settings(0, 0, 0, 0), 2}));
    ASSERT_EQ(VariableDB.types[0].records.size(), 5u);
    EXPECT_EQ(Int(VariableDB, 0, 1, 0), 50);
    EXPECT_EQ(Int(VariableDB, 0, 3, 0), 11);
    V(1) = 0;
    Do(Line({250, 0, 0, 0, Settings(0, 0, 0, 1, 2), kVar + 1}, {"", "", "B", ""}));
    EXPECT_EQ(V(1), 11);
    // Remove 5 from record 8 of type 1 (10 records): 8 and 9 go.
    Do(Line({252, 1, 8, 0, Settings(0, 0, 0, 1), 5}));
    EXPECT_EQ(VariableDB.types[1].records.size(), 8u);
    // Remove record 2 of type 1: the later names still match their records.
    Do(Line({252, 1, 2, 0, Settings(0, 0, 0, 1), 1}));
    ASSERT_EQ(VariableDB.types[1].records.size(), 7u);
    // After record 2 is removed, each remaining name still finds the record that carries its
    // number's value.
    for (const auto& [name, expected] : {std::pair<const char*, std::int32_t>{"r1", 101}, {"r3", 103}, {"r7", 107}}) {
        Do(Line({250, 1, 0, 0, Settings(0, 0, 0, 1, 2), kVar + 1}, {"", "", name, ""}));
        EXPECT_EQ(V(1), expected) << name;
    }
    Do(Line({250, 1, 0, 0, Settings(0, 0, 0, 1, 2), kVar + 1}, {"", "", "r2", ""}));
    EXPECT_EQ(TakeReports().size(), 1u);  // the removed record's name names none
    // Copy record 1 over record 9,999: the type grows to 10,000.
    Do(Line({252, 1, 9999, 0, Settings(0, 0, 0, 2), 1}));
    ASSERT_EQ(VariableDB.types[1].records.size(), 10000u);
    // Record 1 lies before every removal, so it still holds 101, and the copy puts that value into
    // record 9999.
    EXPECT_EQ(Int(VariableDB, 1, 9999, 0), 101);
    // Inserts stop at 10,000 records: a full type takes none.
    Do(Line({252, 1, 0, 0, Settings(0, 0, 0, 0), 20}));
    EXPECT_EQ(VariableDB.types[1].records.size(), 10000u);
    // Removing 100 from 9990 takes only the ten records past it. The insert of 20 after that stops
    // at 10,000, so it adds only 10.
    Do(Line({252, 1, 9990, 0, Settings(0, 0, 0, 1), 100}));
    ASSERT_EQ(VariableDB.types[1].records.size(), 9990u);
    Do(Line({252, 1, 5, 0, Settings(0, 0, 0, 0), 20}));
    EXPECT_EQ(VariableDB.types[1].records.size(), 10000u);
    EXPECT_TRUE(TakeReports().empty());
}

// A copy takes every value of the source record: its numbers and its texts
// (Japanese ones included), over a record that exists and over one the copy
// grows the type to; the data names stay with their record numbers.
TEST_F(DatabaseCommandTest, ACopyTakesEveryNumberAndTextOfTheSourceRecord) {
    // The source is record 1, which carries the data name B.
    Data_DBData& source = VariableDB.types[0].records[1];
    source.ints = {123, -45};
    source.texts = {"勇者アルス"};
    VariableDB.types[0].records[0].ints = {1, 2};
    VariableDB.types[0].records[0].texts = {"old"};
    // Target 0 overwrites an existing record. Target 6 is past the three records, so the copy
    // grows the type to 7.
    for (const std::int32_t target : {0, 6}) {
        SCOPED_TRACE(target);
        Do(Line({252, 0, target, 0, Settings(0, 0, 0, 2), 1}));
        ASSERT_GT(VariableDB.types[0].records.size(), static_cast<std::size_t>(target));
        const Data_DBData& copy = VariableDB.types[0].records[static_cast<std::size_t>(target)];
        EXPECT_EQ(copy.ints, (std::vector<std::int32_t>{123, -45}));
        EXPECT_EQ(copy.texts, std::vector<std::string>{"勇者アルス"});
    }
    EXPECT_EQ(VariableDB.types[0].records.size(), 7u);
    // The source keeps its values, and each name still finds its own record.
    EXPECT_EQ(VariableDB.types[0].records[1].texts, std::vector<std::string>{"勇者アルス"});
    V(1) = 0;
    Do(Line({250, 0, 0, 0, Settings(0, 0, 0, 1, 2), kVar + 1}, {"", "", "B", ""}));
    // Name B still finds record 1, which holds the copied 123.
    EXPECT_EQ(V(1), 123);
    // A copy over itself changes nothing.
    Do(Line({252, 0, 1, 0, Settings(0, 0, 0, 2), 1}));
    EXPECT_EQ(VariableDB.types[0].records[1].ints, (std::vector<std::int32_t>{123, -45}));
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(DatabaseCommandTest, RecordNumbersFromVariablesAllocateNothing) {
    for (const std::int32_t bad : {10001, 2000000000, kDbMax}) {
        SCOPED_TRACE(bad);
        V(1) = bad;
        // Each bad number is used as an insert position, a remove position, a copy target and an
        // insert count, in that order. Two of the four calls report, and none grows the type past
        // 10,000.
        Do(Line({252, 0, kVar + 1, 0, Settings(0, 0, 0, 0), 5}));
        Do(Line({252, 0, kVar + 1, 0, Settings(0, 0, 0, 1), 5}));
        Do(Line({252, 0, kVar + 1, 0, Settings(0, 0, 0, 2), 0}));
        Do(Line({252, 0, 0, 0, Settings(0, 0, 0, 0), kVar + 1}));
        EXPECT_EQ(TakeReports().size(), 2u);  // the insert's range and the copy's D2
        EXPECT_LE(VariableDB.types[0].records.size(), 10000u);
        // Type 0 is cut back to 3 records before the next number.
        VariableDB.types[0].records.resize(3);
    }
    // The insert's own check counts the growth to the position.
    EXPECT_FALSE(InsertVariableDBData(0, 9999, 2));
    EXPECT_FALSE(InsertVariableDBData(0, kDbMax, 1));
    EXPECT_EQ(VariableDB.types[0].records.size(), 3u);
    EXPECT_TRUE(InsertVariableDBData(0, 9999, 1));
    EXPECT_EQ(VariableDB.types[0].records.size(), 10000u);
}

}  // namespace
