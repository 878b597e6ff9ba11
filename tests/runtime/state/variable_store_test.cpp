/*
 * Tests Game_VariableStore: how ConstructVariableStore sizes it from the system database and the
 * common-event list, and how numeric ids select constants, variable sets, self variables, strings,
 * common-self slots, character properties and database cells. It also covers which error each
 * misuse reports and how the store writes and reads its save record. Before each test the fixture
 * builds small system, user and changeable databases and a FakeCharacters scene, captures error
 * windows through RecordErrorReport, and builds GameVariables last so that it sees those
 * databases. Record tests run WriteRecord through gSaveDataCursor and read bytes back, including
 * hand-built, older-format and truncated records.
 */
#include "runtime/state/variable_store.h"

#include <map>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_random.h"
#include "runtime/data/save_cursor.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/data/text_conversion.h"
#include "runtime/state/character_access.h"
#include "test_support/error_reports.h"
#include "test_support/runtime_globals.h"

namespace {

using namespace runtime;

using Report = test_support::ErrorReport;
using test_support::ErrorReports;
using test_support::RecordErrorReport;

// Characters of a map and a party, as the map scene will answer.
struct FakeCharacters : CharacterAccess {
    // Current map for self variables; the tests set -1 for the case with no map.
    std::int32_t map = 4;
    // Highest party number that exists; with 1, members 0 and 1 exist and member 2 does not.
    std::int32_t partySize = 1;
    // One character's state: field values, graphic, whether it turns in eight directions, and how
    // many times RefreshEvent ran for it.
    struct Fields {
        std::map<CharacterField, std::int32_t> values;
        std::string graphic;
        bool eight = false;
        int refreshes = 0;
    };
    std::map<std::int32_t, Fields> events;  // by map-event number
    std::map<std::int32_t, Fields> party;   // 0 the player
    // A map event must already be in events to be found. Party numbers up to partySize are created
    // on first use through operator[], so a test can read a member it never set up.
    Fields* Find(const CharacterRef& who) {
        if (who.mapEvent) {
            auto it = events.find(who.number);
            return it == events.end() ? nullptr : &it->second;
        }
        if (who.number > partySize) return nullptr;
        return &party[who.number];
    }
    std::int32_t CurrentMap() override { return map; }
    bool Exists(const CharacterRef& who) override { return Find(who) != nullptr; }
    std::int32_t Get(const CharacterRef& who, CharacterField f) override { return Find(who)->values[f]; }
    void Set(const CharacterRef& who, CharacterField f, std::int32_t v) override { Find(who)->values[f] = v; }
    void MoveByPixels(const CharacterRef& who, std::int32_t dx, std::int32_t dy) override {
        Find(who)->values[CharacterField::PixelX] += dx;
        Find(who)->values[CharacterField::PixelY] += dy;
    }
    bool EightDirections(const CharacterRef& who) override { return Find(who)->eight; }
    // Counts refreshes by event number, creating the entry if needed, so a test can check that a
    // write refreshed event 3.
    void RefreshEvent(std::int32_t n) override { ++events[n].refreshes; }
    std::string Graphic(const CharacterRef& who) override { return Find(who)->graphic; }
    void SetGraphic(const CharacterRef& who, const std::string& g) override { Find(who)->graphic = g; }
};

class VariableStoreTest : public test_support::RuntimeTest {
protected:
    // Type 0 of the system database is replaced by one with two data of two items, which the
    // pointer test reads. The user and changeable databases each get one such type. GameVariables
    // is built after the databases and the three common events because ConstructVariableStore
    // sizes itself from them.
    void SetUp() override {
        UILanguage = 0;
        ErrorReports().clear();
        SetErrorWindowObserver(&RecordErrorReport);
        SetCharacterAccess(&characters);
        // A system database whose types 14-23 give the ten sets 100, 1, 2, ... 9 values.
        SystemDB = InitDataBase(kSystemDB);
        for (std::int32_t t = 0; t < 24; ++t) SystemDB.types.push_back(test_support::DBTypeWithItems({1000}, t < 14 ? 1 : (t == 14 ? 100 : t - 14)));
        SystemDB.types[0] = test_support::DBTypeWithItems({1000, 2000}, 2);
        UserDB = InitDataBase(kUserDB);
        UserDB.types.push_back(test_support::DBTypeWithItems({1000, 2000}, 2));
        VariableDB = InitDataBase(kVariableDB);
        VariableDB.types.push_back(test_support::DBTypeWithItems({1000, 2000}, 2));
        CommonEventList.assign(3, Data_CommonEvent());
        GameVariables = ConstructVariableStore();
    }
    void TearDown() override {
        SetErrorWindowObserver(nullptr);
        SetCharacterAccess(nullptr);
    }
    // Refers to GameVariables, so a store assigned to GameVariables later is the one v reaches.
    Game_VariableStore& v = GameVariables;
    FakeCharacters characters;
};

// ---- sizes ----

TEST_F(VariableStoreTest, ResetSizesTheSetsFromTheSystemDatabaseAndTheCommonsFromTheList) {
    // Ten sets sized by the data counts (100, then 1 to 9), three common entries of 100 integers
    // and 5 strings each, no map override, and no self or string variables until something is
    // written.
    ASSERT_EQ(v.variableSets.size(), 10u);
    EXPECT_EQ(v.variableSets[0].size(), 100u);
    EXPECT_EQ(v.variableSets[3].size(), 3u);
    EXPECT_EQ(v.commonSelfValues, std::vector<std::vector<std::int32_t>>(3, std::vector<std::int32_t>(100, 0)));
    EXPECT_EQ(v.commonSelfStrings, std::vector<std::vector<std::string>>(3, std::vector<std::string>(5)));
    EXPECT_EQ(v.mapOverride, -1);
    EXPECT_TRUE(v.selfVariables.empty());
    EXPECT_TRUE(v.stringVariables.empty());
}

// A database that is cut short gives zero-sized sets for the types it lacks. The first row shows
// that 15 types still give no sets at all.
TEST_F(VariableStoreTest, MissingSetTypesGiveEmptySets) {
    struct Case {
        std::size_t types;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {15, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {16, {100, 1, 0, 0, 0, 0, 0, 0, 0, 0}},  // type 15 only
        {20, {100, 1, 2, 3, 4, 5, 0, 0, 0, 0}},
    };
    const std::vector<Data_DBType> all = SystemDB.types;
    for (const Case& c : cases) {
        SystemDB.types.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.types));
        Game_VariableStore store = ConstructVariableStore();
        std::vector<std::size_t> sizes;
        for (const auto& set : store.variableSets) sizes.push_back(set.size());
        EXPECT_EQ(sizes, c.sizes) << c.types;
    }
    // With no sets at all every write names the size it needs.
    SystemDB.types.resize(15);
    GameVariables = ConstructVariableStore();
    v.SetVariable(2000000, 1);
    ASSERT_EQ(ErrorReports().size(), 1u);
    EXPECT_EQ(ErrorReports()[0].b, FormatUIText(u"エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください", 1));
}

// ---- reading and writing by id ----

TEST_F(VariableStoreTest, GetVariableByRange) {
    // Id ranges seen in the rows: below 1000000, negatives included, an id reads as its own value;
    // 2000000 + k * 100000 + i is set k, item i; 15000000 + common * 100 + slot is a common-self
    // integer; and 8000000 + n reads a random value in 0..n. Reads past a set or in unused ranges
    // give 0 without an error.
    v.variableSets[0][5] = 55;
    v.variableSets[3][2] = 32;
    v.commonSelfValues[2][3] = 23;
    v.commonSelfValues[2][10] = 210;
    struct Case {
        std::int32_t id, want;
    } cases[] = {
        {-5, -5}, {0, 0}, {999999, 999999}, {1600003, 0}, {1999999, 0}, {2000005, 55}, {2300002, 32},
        {2300003, 0},  // past the set: no error
        {2900000, 0}, {4000000, 0}, {7999999, 0}, {8000000, 0}, {9190001, 0}, {14999999, 0},
        {15000203, 23}, {15000210, 210}, {15000205, 0}, {15000303, 0}, {16000000, 0},
        {1200000000, 0}, {1400000000, 0}, {2147483647, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(v.GetVariable(c.id), c.want) << c.id;
    EXPECT_TRUE(ErrorReports().empty());
    // Fifty draws of 8000009 must all fall in 0..9.
    for (int i = 0; i < 50; ++i) {
        const std::int32_t r = v.GetVariable(8000009);
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 9);
    }
}

// Each misuse raises exactly one error window. The rows give its three fields in the order the
// store fills them, which differs between messages, and GetEventLocationText supplies the location
// part. Index 100 of set 0 asks for 101 slots, and index 4 of the three-slot set 3 asks for 5.
TEST_F(VariableStoreTest, ErrorLinesByOperation) {
    const std::string where = GetEventLocationText();
    struct Case {
        const char* what;
        std::function<void()> run;
        Report want;
    } cases[] = {
        {"normal set too small", [&] { v.SetVariable(2000100, 7); },
         {where, FormatUIText(u"エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください", 101),
          "2000100"}},
        {"spare set too small", [&] { v.SetVariable(2300004, 7); },
         {where, FormatUIText(u"エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください", 3, 5),
          "2300004"}},
        {"integer into a common string slot", [&] { v.SetVariable(15000207, 1); },
         {TranslateUIText(u"整数をコモンセルフの文字列域に代入しようとしました"), where, "15000207"}},
        {"no place", [&] { v.SetVariable(1250000000, 9); },
         {FormatUIText(u"格納先 %d 代入値 %d  変数処理:エラー、代入できません", 1250000000, 9), where, ""}},
        {"user database text item", [&] { v.SetVariable(1000000001, 9); },
         {TranslateUIText(u"ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"), where,
          FormatUIText(u"格納先 %d", 1000000001)}},
        {"changeable database missing type", [&] { v.SetVariable(1105000000, 9); },
         {TranslateUIText(u"可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"), where,
          FormatUIText(u"格納先 %d", 1105000000)}},
        {"system database text item", [&] { v.SetVariable(1300000001, 9); },
         {TranslateUIText(u"システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"), where,
          FormatUIText(u"格納先 %d", 1300000001)}},
        {"string into an old common slot", [&] { v.SetStringVariable(1500000, nullptr, "x"); },
         {TranslateUIText(u"格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"), where, ""}},
        {"string into a common integer slot", [&] { v.SetStringVariable(15000210, nullptr, "x"); },
         {TranslateUIText(u"文字列をコモンセルフの整数域に代入しようとしました"), where, FormatUIText(u"格納先 %d", 15000210)}},
        {"string into a database number", [&] { v.SetStringVariable(1100000000, nullptr, "x"); },
         {TranslateUIText(u"可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました"), where,
          FormatUIText(u"格納先 %d", 1100000000)}},
        {"string into the user database number", [&] { v.SetStringVariable(1000000000, nullptr, "x"); },
         {TranslateUIText(u"ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"), where,
          FormatUIText(u"格納先 %d", 1000000000)}},
        {"string into the system database number", [&] { v.SetStringVariable(1300000000, nullptr, "x"); },
         {TranslateUIText(u"システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました"), where,
          FormatUIText(u"格納先 %d", 1300000000)}},
        {"string into an integer variable", [&] { v.SetStringVariable(2000000, nullptr, "ab"); },
         {FormatUIText(u"格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました", 2000000, "ab"),
          where, ""}},
        {"string into an unrewritten relative form", [&] { v.SetStringVariable(9190009, nullptr, "ab"); },
         {FormatUIText(u"格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました", 9190009, "ab"),
          where, ""}},
        {"reading an old common slot", [&] { EXPECT_EQ(v.GetVariable(1500001), 0); },
         {TranslateUIText(u"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"), where, ""}},
        {"reading an old common slot as text", [&] { EXPECT_EQ(v.GetStringVariable(1599999), "<<ERROR>>"); },
         {TranslateUIText(u"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"), where, ""}},
        {"reading a string variable as a number", [&] { EXPECT_EQ(v.GetVariable(3000001), -1); },
         {FormatUIText(u"「変数」呼び出し時の呼び出しIDが不適切です => ID %d", 3000001), where, ""}},
    };
    // Reports are cleared per row, so the one expected report belongs to that row.
    for (const Case& c : cases) {
        ErrorReports().clear();
        c.run();
        ASSERT_EQ(ErrorReports().size(), 1u) << c.what;
        EXPECT_EQ(ErrorReports()[0], c.want) << c.what;
    }
    // Nothing was stored by the refused writes.
    EXPECT_EQ(v.GetVariable(2300003), 0);
    EXPECT_TRUE(v.stringVariables.empty());
}

// Misuses that fail without an error window. Reads return their fallback: "<<ERROR>>" for text
// that cannot be given, an empty string for unset text, and -1 or 0 for numbers with no source.
TEST_F(VariableStoreTest, SilentWritesAndReads) {
    struct Case {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"integer into a string variable", [&] { v.SetVariable(3000001, 5); }},
        {"a constant", [&] { v.SetVariable(12, 5); }},
        {"common integers past the list", [&] { v.SetVariable(15000903, 5); }},
        {"a missing map event", [&] { v.SetVariable(9100050, 5); }},
        {"a member past the party", [&] { v.SetVariable(9180020, 5); }},
        {"text of an integer variable", [&] { EXPECT_EQ(v.GetStringVariable(2000000), "<<ERROR>>"); }},
        {"text past the string count", [&] { EXPECT_EQ(v.GetStringVariable(3000050), ""); }},
        {"text of a constant", [&] { EXPECT_EQ(v.GetStringVariable(5), "<<ERROR>>"); }},
        {"text of a negative number", [&] { EXPECT_EQ(v.GetStringVariable(-1), "<<ERROR>>"); }},
        {"a missing common string", [&] { EXPECT_EQ(v.GetStringVariable(15000907), ""); }},
        {"a member past the party", [&] { EXPECT_EQ(v.GetVariable(9180020), -1); }},
        {"the graphic of a member past the party", [&] { EXPECT_EQ(v.GetStringVariable(9180029), "<<ERROR>>"); }},
        {"a property of a missing map event", [&] { EXPECT_EQ(v.GetVariable(9100050), 0); }},
        {"a property other than the graphic as text", [&] { EXPECT_EQ(v.GetStringVariable(9180008), "<<ERROR>>"); }},
        {"system variables and strings outside their tables", [&] {
             EXPECT_EQ(v.GetVariable(9000034), -1);
             EXPECT_EQ(v.GetStringVariable(9900007), "");
         }},
    };
    for (const Case& c : cases) {
        c.run();
        EXPECT_TRUE(ErrorReports().empty()) << c.what;
        ErrorReports().clear();
    }
    // All the rows together must leave set 0 all zeros and create no string variables.
    EXPECT_EQ(v.variableSets[0], std::vector<std::int32_t>(100, 0));
    EXPECT_TRUE(v.stringVariables.empty());
}

// Id 1000000 + event * 10 + slot addresses a self variable of the current map. It is stored as
// selfVariables[map][event][slot] and grown only as far as the slot: 1000123 on map 4 is event 12,
// slot 3. mapOverride sends one self-variable access to another map and then resets to -1.
TEST_F(VariableStoreTest, SelfVariablesFollowTheMapAndTheOneCallOverride) {
    v.SetVariable(1000123, 5);
    ASSERT_GT(v.selfVariables.size(), 4u);
    ASSERT_GT(v.selfVariables[4].size(), 12u);
    EXPECT_EQ(v.selfVariables[4][12], (std::vector<std::int32_t>{0, 0, 0, 5}));
    EXPECT_EQ(v.GetVariable(1000123), 5);
    v.mapOverride = 7;
    EXPECT_EQ(v.GetVariable(1000123), 0);  // map 7, once
    EXPECT_EQ(v.mapOverride, -1);
    EXPECT_EQ(v.GetVariable(1000123), 5);
    v.mapOverride = 7;
    v.SetVariable(1000123, 9);
    EXPECT_EQ(v.selfVariables[7][12][3], 9);
    EXPECT_EQ(v.GetVariable(1000123), 5);
    // A database id leaves the override for the next call; a string write spends it.
    v.mapOverride = 7;
    v.GetVariable(1100000000);
    EXPECT_EQ(v.mapOverride, 7);
    v.GetStringVariable(3000000);
    EXPECT_EQ(v.mapOverride, 7);
    v.SetStringVariable(3000000, nullptr, "x");
    EXPECT_EQ(v.mapOverride, -1);
    // No map: nothing stored, 0 read.
    characters.map = -1;
    const auto before = v.selfVariables;
    v.SetVariable(1000011, 3);
    EXPECT_EQ(v.selfVariables, before);
    EXPECT_EQ(v.GetVariable(1000123), 0);
}

// String slots grow on write. 15099909 is common 999, slot 9, which is string index 9 - 5 = 4, so
// the list grows to 1000 commons. String variable 2 grows stringVariables to three entries.
TEST_F(VariableStoreTest, StringPlaces) {
    v.SetStringVariable(15000207, nullptr, "two");
    EXPECT_EQ(v.commonSelfStrings[2][2], "two");
    EXPECT_EQ(v.GetStringVariable(15000207), "two");
    v.SetStringVariable(15099909, nullptr, "far");  // grows the list to common 999
    ASSERT_EQ(v.commonSelfStrings.size(), 1000u);
    EXPECT_EQ(v.commonSelfStrings[999], (std::vector<std::string>{"", "", "", "", "far"}));
    v.SetStringVariable(3000002, nullptr, "s");
    EXPECT_EQ(v.stringVariables, (std::vector<std::string>{"", "", "s"}));
    EXPECT_EQ(v.GetStringVariable(3000002), "s");
    v.SetStringVariable(1000000001, nullptr, "cell");
    EXPECT_EQ(v.GetStringVariable(1000000001), "cell");
    EXPECT_TRUE(ErrorReports().empty());
}

// Properties of map event n sit at 9100000 + n * 10 + field, and those of party member m at
// 9180000 + m * 10 + field; field 9 is the graphic, given only as text. Fields 0 and 1 read the
// cell halved toward zero (7 gives 3, -3 gives -1), and a write doubles (10 stores 20). A field-7
// write moves the character by the difference from its PixelX.
TEST_F(VariableStoreTest, CharacterProperties) {
    characters.events[3].values = {{CharacterField::CellX, 7}, {CharacterField::CellY, -3}, {CharacterField::PixelX, 4}};
    characters.events[3].graphic = "ev.png";
    characters.party[0].graphic = "hero.png";
    EXPECT_EQ(v.GetVariable(9100030), 3);  // 7 / 2
    EXPECT_EQ(v.GetVariable(9100031), -1);  // toward zero
    EXPECT_EQ(v.GetVariable(9100032), 7);
    EXPECT_EQ(v.GetVariable(9100039), 0);
    EXPECT_EQ(v.GetStringVariable(9100039), "ev.png");
    EXPECT_EQ(v.GetStringVariable(9180009), "hero.png");
    v.SetVariable(9100030, 10);
    EXPECT_EQ(characters.events[3].values[CharacterField::CellX], 20);
    v.SetVariable(9100037, 9);  // moved by 9 - 4
    EXPECT_EQ(characters.events[3].values[CharacterField::PixelX], 9);
    // Field 5 keeps only the low 8 bits (0x1FF stores 0xFF) and refreshes the event.
    v.SetVariable(9100035, 0x1FF);
    EXPECT_EQ(characters.events[3].values[CharacterField::ExtraGraphic], 0xFF);
    EXPECT_EQ(characters.events[3].refreshes, 1);
    v.SetStringVariable(9180009, nullptr, "new.png");
    EXPECT_EQ(characters.party[0].graphic, "new.png");
    v.SetStringVariable(9100038, nullptr, "ignored");
    EXPECT_EQ(characters.events[3].graphic, "ev.png");
    EXPECT_TRUE(ErrorReports().empty());
}

// Direction is field 6. In four-direction mode, 7, 9 and 12 read 2 on the event but 8 on the
// player, and 1, 3, 5, 0 and -4 read 2 on both. In eight-direction mode, 12 reads 9 and 0 reads 1,
// while 4, 7 and 8 are kept.
TEST_F(VariableStoreTest, DirectionWritesByCharacterKind) {
    // Creates map event 1 so that its property ids exist.
    characters.events[1];
    struct Case {
        std::int32_t value;
        bool eight;
        std::int32_t event, player;
    } cases[] = {
        {7, false, 2, 8}, {9, false, 2, 8}, {1, false, 2, 2}, {3, false, 2, 2}, {5, false, 2, 2}, {5, true, 2, 2},
        {12, true, 9, 9}, {12, false, 2, 8}, {0, true, 1, 1}, {0, false, 2, 2}, {-4, false, 2, 2},
        {4, false, 4, 4}, {8, false, 8, 8}, {7, true, 7, 7},
    };
    for (const Case& c : cases) {
        characters.events[1].eight = c.eight;
        characters.party[0].eight = c.eight;
        v.SetVariable(9100016, c.value);
        v.SetVariable(9180006, c.value);
        EXPECT_EQ(v.GetVariable(9100016), c.event) << c.value << " " << c.eight;
        EXPECT_EQ(v.GetVariable(9180006), c.player) << c.value << " " << c.eight;
    }
    // Writing the player's direction must not refresh the party member.
    EXPECT_EQ(characters.party[0].refreshes, 0);
}

// Ids that hold text or nothing are not numeric: common-self slots 5-9, the 3000000 string range,
// character field 9, 9190009, the 9900000 range, and database items that are text or missing.
TEST_F(VariableStoreTest, IsNumericVariableId) {
    struct Case {
        std::int32_t id;
        bool numeric;
    } cases[] = {
        {-7, true}, {0, true}, {1600004, true}, {1600005, false}, {1600009, false}, {1600010, true},
        {2999999, true}, {3000000, false}, {3999999, false}, {9100009, false}, {9180009, false},
        {9180008, true}, {9190009, false}, {9900000, false}, {15000010, true}, {15000005, false},
        {15000009, false}, {1000000000, true}, {1000000001, false}, {1000000002, false},
        {1005000000, false}, {1100000000, true}, {1300000001, false}, {1200000000, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsNumericVariableId(c.id), c.numeric) << c.id;
}

// Reading a changeable-database cell grows its type to hold the data (data 5 makes the count 6).
// Reading a user-database cell past the count reports instead. Writes grow any database, and a
// database passed to SetVariable or GetVariable is used in place of VariableDB.
TEST_F(VariableStoreTest, DatabaseCellsAndGrowth) {
    v.SetVariable(1000000100, 42);  // user type 0, data 1, item 0
    EXPECT_EQ(v.GetVariable(1000000100), 42);
    // Reading a changeable-database cell past the count grows the type.
    EXPECT_EQ(GetDBDataCount(VariableDB, 0), 2);
    EXPECT_EQ(v.GetVariable(1100000500), 0);
    EXPECT_EQ(GetDBDataCount(VariableDB, 0), 6);
    EXPECT_TRUE(ErrorReports().empty());
    // A user-database cell past the count does not grow: the access reports.
    EXPECT_EQ(v.GetVariable(1000000500), 0);
    EXPECT_EQ(GetDBDataCount(UserDB, 0), 2);
    EXPECT_EQ(ErrorReports().size(), 1u);
    // Writes grow every database; a given changeable database stands in.
    v.SetVariable(1000000700, 3);
    EXPECT_EQ(GetDBDataCount(UserDB, 0), 8);
    Data_DataBase own = InitDataBase(kVariableDB);
    own.types.push_back(test_support::DBTypeWithItems({1000}, 1));
    v.SetVariable(1100000300, 8, &own);
    EXPECT_EQ(GetDBDataCount(own, 0), 4);
    EXPECT_EQ(v.GetVariable(1100000300, &own), 8);
    EXPECT_EQ(GetDBDataCount(VariableDB, 0), 6);
}

// ---- direct pointers ----

TEST_F(VariableStoreTest, ResolveVariablePointer) {
    // Pointers exist only for integer slots that exist. These are a set item inside its size,
    // integer database items, and a common-self integer of an existing common, reached either
    // through 1600000 + slot with the common number or through 15000000 + common * 100 + slot,
    // which still needs a non-negative common argument. String slots, missing commons and unknown
    // ranges give nullptr.
    struct Case {
        std::int32_t id, common;
        std::int32_t* want;
    } cases[] = {
        {2000005, -1, &v.variableSets[0][5]},
        {2000100, -1, nullptr},
        {2300002, -1, &v.variableSets[3][2]},
        {1600003, -1, nullptr},
        {1600007, 0, nullptr},
        {1600003, 1, &v.commonSelfValues[1][3]},
        {1600099, 2, &v.commonSelfValues[2][99]},
        {1600003, 3, nullptr},
        {15000203, 0, &v.commonSelfValues[2][3]},
        {15000206, 0, nullptr},
        {15000303, 0, nullptr},
        {15000203, -1, nullptr},
        {3000000, 0, nullptr},
        {1000000000, -1, GetDBIntPtr(UserDB, 0, 0, 0)},
        {1300000000, -1, GetDBIntPtr(SystemDB, 0, 0, 0)},
        {1000000001, -1, nullptr},
        {1250000000, -1, nullptr},
        {20000000, -1, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(v.ResolveVariablePointer(c.id, c.common), c.want) << c.id << " " << c.common;
}

// AppendCommonEntries reallocates the outer vectors, but moving an inner std::vector keeps its
// element buffer, so pointers taken earlier still write into the live store.
TEST_F(VariableStoreTest, PointersStayValidAcrossAppendedCommonEvents) {
    std::int32_t* normal = v.ResolveVariablePointer(2000005, -1);
    std::int32_t* common = v.ResolveVariablePointer(15000203, 0);
    ASSERT_TRUE(normal && common);
    v.AppendCommonEntries(200);  // the outer list moves; the values do not
    *normal = 11;
    *common = 22;
    EXPECT_EQ(v.GetVariable(2000005), 11);
    EXPECT_EQ(v.GetVariable(15000203), 22);
    EXPECT_EQ(v.commonSelfValues.size(), 203u);
    EXPECT_EQ(v.commonSelfStrings[202].size(), 5u);
}

// ---- the save record ----

std::vector<std::uint8_t> Written(Game_VariableStore& store) {
    // Writes the store twice through gSaveDataCursor. The first pass only counts, giving the size;
    // the second writes and must end at the same position. Returns the cursor's image.
    SaveDataCursor& c = gSaveDataCursor;
    c.BeginPass(true);
    store.WriteRecord();
    const std::int32_t counted = c.position;
    c.BeginPass(false);
    store.WriteRecord();
    EXPECT_EQ(c.position, counted);
    return c.image;
}

// Reads bytes as a record of the given format version and text form; the false argument leaves the
// game's random state as it is.
bool ReadBack(Game_VariableStore& store, const std::vector<std::uint8_t>& bytes, std::int16_t version = 140,
              bool utf8 = true) {
    gSaveDataCursor.Attach(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    gSaveDataCursor.formatVersion = version;
    gSaveDataCursor.utf8 = utf8;
    return store.ReadRecord(false);
}

// Little-endian record bytes, for hand-made records.
struct Bytes {
    std::vector<std::uint8_t> b;
    Bytes& I32(std::int32_t v) {
        // Low byte first, shifted as unsigned so negative values carry no sign bits.
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k)));
        return *this;
    }
    Bytes& I16(std::int16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        return *this;
    }
    Bytes& U8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Bytes& Raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

// The record layout, traced: random seed 12345, map count 2, event count 0 for map 0 and 1 for map
// 1, a one-byte slot count of 10 followed by ten integers, set count 0, and string count 1 with
// length 4 covering "abc" and its zero. It ends with zero common integers and zero common strings.
TEST_F(VariableStoreTest, RecordBytesOfTheExamples) {
    Game_VariableStore store;
    store.selfVariables.resize(2);
    store.selfVariables[1].push_back({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    store.stringVariables = {"abc"};
    // Seeds the game's random state so the record's first field is known.
    GameRandom(kGameRandomSet, 12345);
    Bytes want;
    want.I32(12345).I32(2).I32(0).I32(1).U8(10);
    for (int i = 0; i < 10; ++i) want.I32(i);
    want.I32(0).I32(1).I32(4).Raw(std::string("abc", 3)).U8(0).I32(0).I32(0);
    EXPECT_EQ(Written(store), want.b);
}

// Round trip of every section. The saved seed is 999; after reseeding to 1, ReadRecord(false)
// leaves 1 and ReadRecord(true) restores 999.
TEST_F(VariableStoreTest, RecordRoundTrip) {
    v.SetVariable(1000123, 5);
    v.SetVariable(2000099, -77);
    v.SetVariable(2900000, 9);
    v.SetStringVariable(3000001, nullptr, std::string("a\x01\x02\x01z"));
    v.SetStringVariable(15000208, nullptr, "common text");
    v.SetVariable(15000111, 4);
    GameRandom(kGameRandomSet, 999);
    const auto bytes = Written(v);
    Game_VariableStore back = ConstructVariableStore();
    GameRandom(kGameRandomSet, 1);
    ASSERT_TRUE(ReadBack(back, bytes));
    EXPECT_EQ(GameRandom(kGameRandomRead, 0), 1);  // not restored when not asked
    // The reader must consume the record exactly, no more and no less.
    EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(back.selfVariables, v.selfVariables);
    EXPECT_EQ(back.variableSets, v.variableSets);
    EXPECT_EQ(back.stringVariables, v.stringVariables);
    EXPECT_EQ(back.commonSelfValues, v.commonSelfValues);
    EXPECT_EQ(back.commonSelfStrings, v.commonSelfStrings);
    gSaveDataCursor.Attach(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    ASSERT_TRUE(back.ReadRecord(true));
    EXPECT_EQ(GameRandom(kGameRandomRead, 0), 999);
}

// Hand-made record: seed 1, no maps, one set holding 7 8 9, no strings, two commons of 100 values
// (1s, then 2s), and no common strings. Reading overwrites the saved prefix and zeroes the rest of
// a longer set (five entries become 7 8 9 0 0) and blanks strings but keeps their count. It keeps
// the game's four commons and pads common 3 from 7 values to 100 while keeping the 7.
TEST_F(VariableStoreTest, ReadingKeepsLongerSetsAndTheGamesCommons) {
    Bytes rec;
    rec.I32(1).I32(0).I32(1).I32(3).I32(7).I32(8).I32(9).I32(0).I32(2);
    for (int c = 0; c < 2; ++c) {
        rec.U8(100);
        for (int i = 0; i < 100; ++i) rec.I32(c + 1);
    }
    rec.I32(0);
    CommonEventList.assign(4, Data_CommonEvent());
    Game_VariableStore store;
    store.variableSets = {{1, 2, 3, 4, 5}};
    store.stringVariables = {"old", "old"};
    store.commonSelfValues.assign(4, std::vector<std::int32_t>(100, 0));
    store.commonSelfValues[3].assign(7, 6);
    ASSERT_TRUE(ReadBack(store, rec.b));
    EXPECT_EQ(store.variableSets, (std::vector<std::vector<std::int32_t>>{{7, 8, 9, 0, 0}}));
    EXPECT_EQ(store.stringVariables, (std::vector<std::string>{"", ""}));
    ASSERT_EQ(store.commonSelfValues.size(), 4u);
    EXPECT_EQ(store.commonSelfValues[1], std::vector<std::int32_t>(100, 2));
    EXPECT_EQ(store.commonSelfValues[2], std::vector<std::int32_t>(100, 0));
    EXPECT_EQ(store.commonSelfValues[3].size(), 100u);
    EXPECT_EQ(store.commonSelfValues[3][6], 6);  // kept
    EXPECT_EQ(store.commonSelfValues[3][7], 0);
    ASSERT_EQ(store.commonSelfStrings.size(), 4u);
    EXPECT_EQ(store.commonSelfStrings[0].size(), 5u);
}

// The format version and text flag decide how a saved string is read. Version 110 has a 16-bit
// length, later versions a 32-bit one that counts the final zero. Version 111 keeps every byte but
// that last zero, non-UTF-8 bytes are converted to UTF-8, and version 124 text has its text-code
// markers remapped.
TEST_F(VariableStoreTest, OlderTextForms) {
    TextCodePageIndex = 0;
    const std::string marker("\x01\x03\x05x", 4);
    struct Case {
        std::int16_t version;
        bool utf8;
        std::vector<std::uint8_t> text;  // length and bytes as saved
        std::string want;
    } cases[] = {
        {140, true, Bytes().I32(4).Raw("abc").U8(0).b, "abc"},
        // Every byte the count holds but the last zero: a zero inside (a
        // text-code marker's payload) does not end the text.
        {111, true, Bytes().I32(6).Raw("ab").U8(0).Raw("cd").U8(0).b, std::string("ab\0cd", 5)},
        {140, true, Bytes().I32(2).Raw("ab").b, "ab"},  // no zero at the end: kept whole
        {110, true, Bytes().I16(4).Raw("xyz").U8(0).b, "xyz"},
        {140, false, Bytes().I32(3).Raw("\x82\xa0").U8(0).b, "\xe3\x81\x82"},
        {124, true, Bytes().I32(5).Raw(marker).U8(0).b, RemapTextCodeMarkers(marker)},
    };
    for (const Case& c : cases) {
        Bytes rec;
        // Minimal record around one string: seed, map count, set count, string count 1, the text,
        // then no common integers or strings.
        rec.I32(0).I32(0).I32(0).I32(1).Raw(std::string(c.text.begin(), c.text.end())).I32(0).I32(0);
        Game_VariableStore store;
        ASSERT_TRUE(ReadBack(store, rec.b, c.version, c.utf8)) << c.version;
        ASSERT_EQ(store.stringVariables.size(), 1u);
        EXPECT_EQ(store.stringVariables[0], c.want) << c.version;
    }
    // A text whose marker carries a zero byte (the font family -14's digit)
    // is saved and read back whole.
    const std::string font("a\x01\x03\x11\x00\x01b", 7);
    Game_VariableStore out;
    out.stringVariables = {font};
    Game_VariableStore back;
    ASSERT_TRUE(ReadBack(back, Written(out)));
    ASSERT_EQ(back.stringVariables.size(), 1u);
    EXPECT_EQ(back.stringVariables[0], font);
}

// Cutting the record every seventh byte must always fail with overrun set. Counts outside their
// range fail without overrun: 9999 sets and 10000 commons pass the range check, while 10000 sets
// and 10001 commons do not.
TEST_F(VariableStoreTest, DamagedRecordsAreRefused) {
    const auto whole = Written(v);
    // Ending anywhere inside, the string section included, is an overrun.
    for (std::size_t cut = 0; cut < whole.size(); cut += 7) {
        Game_VariableStore store;
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(ReadBack(store, part)) << cut;
        EXPECT_TRUE(gSaveDataCursor.overrun) << cut;
    }
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool overrun;
    } cases[] = {
        {"negative map count", Bytes().I32(0).I32(-1).b, false},
        {"negative event count", Bytes().I32(0).I32(1).I32(-1).b, false},
        {"set count 10000", Bytes().I32(0).I32(0).I32(10000).b, false},
        {"negative set count", Bytes().I32(0).I32(0).I32(-1).b, false},
        {"negative set size", Bytes().I32(0).I32(0).I32(1).I32(-1).b, false},
        {"negative string count", Bytes().I32(0).I32(0).I32(0).I32(-1).b, false},
        {"common count above 10000", Bytes().I32(0).I32(0).I32(0).I32(0).I32(10001).b, false},
        {"common string count above 10000", Bytes().I32(0).I32(0).I32(0).I32(0).I32(0).I32(10001).b, false},
        // Counts the bytes left cannot hold are refused before anything is sized.
        {"huge map count", Bytes().I32(0).I32(0x7FFFFFFF).I32(0).b, true},
        {"huge event count", Bytes().I32(0).I32(1).I32(0x7FFFFFFF).U8(0).b, true},
        {"slots past the end", Bytes().I32(0).I32(1).I32(1).U8(255).I32(0).b, true},
        {"9999 sets in a few bytes", Bytes().I32(0).I32(0).I32(9999).I32(0).b, true},
        {"huge set", Bytes().I32(0).I32(0).I32(1).I32(0x7FFFFFFF).b, true},
        {"huge string count", Bytes().I32(0).I32(0).I32(0).I32(0x7FFFFFFF).b, true},
        {"huge string length", Bytes().I32(0).I32(0).I32(0).I32(1).I32(0x7FFFFFFF).b, true},
        {"negative string length", Bytes().I32(0).I32(0).I32(0).I32(1).I32(-5).b, true},
        {"10000 commons in a few bytes", Bytes().I32(0).I32(0).I32(0).I32(0).I32(10000).U8(0).b, true},
        {"common strings past the end", Bytes().I32(0).I32(0).I32(0).I32(0).I32(0).I32(1).U8(200).b, true},
    };
    // Each list must stay no longer than the record has bytes, which shows that a refused count
    // never sized a list.
    for (const Case& c : cases) {
        Game_VariableStore store;
        EXPECT_FALSE(ReadBack(store, c.bytes)) << c.what;
        EXPECT_EQ(gSaveDataCursor.overrun, c.overrun) << c.what;
        EXPECT_LE(store.selfVariables.size(), c.bytes.size()) << c.what;
        EXPECT_LE(store.variableSets.size(), c.bytes.size()) << c.what;
        EXPECT_LE(store.stringVariables.size(), c.bytes.size()) << c.what;
    }
}

}  // namespace
