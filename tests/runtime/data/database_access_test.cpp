/*
 * Tests the cell reads and writes, name lookups and record edits of the in-memory game databases.
 * Most tests use a database built by MakeDB; the name and record-edit tests use the global
 * SystemDB, UserDB and VariableDB. Reads are checked for their value, for the reports the error
 * observer records and for DBAccessErrorFlag. Writes, counts and edits are checked to refuse bad
 * numbers, mostly without a report. The name tests call BuildDBNameTables before checking linked
 * name modes and index shifts, because the index tables and the links between databases come from
 * it.
 */
#include "runtime/data/database_access.h"

#include <gtest/gtest.h>

#include <tuple>

#include "db_test_util.h"

namespace {

using namespace runtime;
using data_test::Reports;

// A database in memory: type t has three items (numeric, text, numeric) and
// `records` records; descriptions with defaults 100, 101, 102.
Data_DataBase MakeDB(std::int32_t kind, std::size_t types, std::size_t records) {
    Data_DataBase db;
    db.kind = kind;
    for (std::size_t t = 0; t < types; ++t) {
        Data_DBType type;
        // Codes 1000 and 1001 select int slots 0 and 1, and 2000 selects text slot 0. So record d
        // holds ints {d, -d} and the text "rd": item 2 of record 2 reads -2.
        type.itemCodes = {1000, 2000, 1001};
        for (std::size_t d = 0; d < records; ++d) {
            type.records.push_back({{static_cast<std::int32_t>(d), -static_cast<std::int32_t>(d)}, {"r" + std::to_string(d)}});
        }
        db.types.push_back(type);
        Data_DBTypeInfo info = InitDBTypeInfo();
        info.typeName = "type" + std::to_string(t);
        info.itemNames = {"n", "s", "m"};
        // Defaults follow item order, so the numeric items 0 and 2 default to 100 and 102. These
        // are the values that InsertVariableDBData and ResetDBData give to new records.
        info.itemDefaults = {100, 101, 102};
        // The names are cleared so that dataNames ends with exactly one name per record.
        info.dataNames.clear();
        for (std::size_t d = 0; d < records; ++d) info.dataNames.push_back("d" + std::to_string(d));
        db.typeInfos.push_back(info);
    }
    return db;
}

class DBAccess : public data_test::DataBaseTest {};

TEST_F(DBAccess, CellReadsAndTheirReports) {
    const Data_DataBase db = MakeDB(kUserDB, 2, 3);
    const std::string user = TranslateUIText(u"ユーザDB");
    struct Case {
        std::int32_t t, d, i;
        std::int32_t value;
        const char* text;
        std::string report;  // empty: none
    };
    // A bad type or data number makes a report and sets the flag. Reading a numeric item as text
    // gives <<ERROR>> with no report. A data number past the end still returns the item's default
    // (102 for item 2), but a negative one gives 0.
    const Case cases[] = {
        {1, 2, 0, 2, "<<ERROR>>", ""},
        {1, 2, 1, 0, "r2", ""},    // GetDBInt of a text item: 0, no report
        {1, 2, 2, -2, "<<ERROR>>", ""},
        {2, 0, 0, 0, "<<ERROR>>", FormatUIText(u"【%s】エラー：存在しないタイプ番号 %d を読みに行っています", user.c_str(), 2)},
        {-1, 0, 0, 0, "<<ERROR>>", FormatUIText(u"【%s】エラー：存在しないタイプ番号 %d を読みに行っています", user.c_str(), -1)},
        {0, 3, 2, 102, "<<ERROR>>",
         FormatUIText(u"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています", user.c_str(), 0, 3)},
        {0, -1, 7, 0, "<<ERROR>>",
         FormatUIText(u"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています", user.c_str(), 0, -1)},
        {0, 0, 3, 0, "<<ERROR>>", TranslateUIText(u"エラー：存在しない内容番号を読みに行っています")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << "," << c.d << "," << c.i);
        Reports().clear();
        // Reset before each case so that the flag check below sees only this case's read.
        DBAccessErrorFlag = 0;
        const std::int32_t value = GetDBInt(db, c.t, c.d, c.i);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(Reports().size(), c.report.empty() ? 0u : 1u);
        if (!c.report.empty() && !Reports().empty()) {
            EXPECT_EQ(Reports()[0].message, c.report);
        }
        EXPECT_EQ(DBAccessErrorFlag, c.report.empty() ? 0 : 1);
        Reports().clear();
        // out starts as "unset", so the r2 check proves that GetDBString filled it.
        std::string out = "unset";
        EXPECT_EQ(GetDBString(db, c.t, c.d, c.i, &out), c.text);
        EXPECT_EQ(Reports().size(), c.report.empty() ? 0u : 1u);
        if (std::string(c.text) == "r2") {
            EXPECT_EQ(out, "r2");
        }
    }
    Reports().clear();
    // A bad item number puts its position in text2: type 0, data 0, item 3, and the type's item
    // count, 3.
    GetDBInt(db, 0, 0, 3);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].text2, FormatUIText(u"【%s】タイプ %d データ番号%d 項目%d(Max%d種)", user.c_str(), 0, 0, 3, 3));
}

TEST_F(DBAccess, CodesWhoseSlotLiesOutsideTheRecordAreItemErrors) {
    Data_DataBase db = MakeDB(kSystemDB, 1, 1);
    // Code 1007 names int slot 7 and 2003 names text slot 3. Both lie past a record's two ints and
    // one text, so each read reports once and the pointer and both writes refuse.
    db.types[0].itemCodes[2] = 1007;  // slot 7 of a record with two values
    db.types[0].itemCodes[1] = 2003;
    EXPECT_EQ(GetDBInt(db, 0, 0, 2), 0);
    EXPECT_EQ(GetDBString(db, 0, 0, 1), "<<ERROR>>");
    EXPECT_EQ(Reports().size(), 2u);
    EXPECT_EQ(GetDBIntPtr(db, 0, 0, 2), nullptr);
    EXPECT_FALSE(SetDBInt(db, 0, 0, 2, 1));
    EXPECT_FALSE(SetDBString(db, 0, 0, 1, "x"));
}

TEST_F(DBAccess, EmptyChangeableDatabase) {
    Data_DataBase db = InitDataBase(kVariableDB);
    EXPECT_EQ(GetDBInt(db, 0, 0, 0), 0);
    EXPECT_EQ(GetDBString(db, 0, 0, 0), "<<ERROR>>");
    // The writes still return true. Each of the four calls makes the missing-changeable-database
    // report, which is unlike the missing-type report an empty user database gives.
    EXPECT_TRUE(SetDBInt(db, 0, 0, 0, 1));
    EXPECT_TRUE(SetDBString(db, 0, 0, 0, "x"));
    ASSERT_EQ(Reports().size(), 4u);
    EXPECT_EQ(Reports()[0].message, TranslateUIText(u"【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！"));
    EXPECT_EQ(Reports()[0].text2,
              TranslateUIText(u"※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません"));
    EXPECT_EQ(DBAccessErrorFlag, 1);
    // An empty user database is just a missing type.
    Reports().clear();
    Data_DataBase user = InitDataBase(kUserDB);
    GetDBInt(user, 0, 0, 0);
    EXPECT_NE(Reports()[0].message, TranslateUIText(u"【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！"));
}

TEST_F(DBAccess, WritesAndCounts) {
    Data_DataBase db = MakeDB(kUserDB, 1, 2);
    EXPECT_TRUE(SetDBInt(db, 0, 1, 2, 42));
    EXPECT_EQ(GetDBInt(db, 0, 1, 2), 42);
    EXPECT_TRUE(SetDBString(db, 0, 1, 1, "new"));
    EXPECT_EQ(GetDBString(db, 0, 1, 1), "new");
    // Writes check the item's kind as well as its position.
    EXPECT_FALSE(SetDBInt(db, 0, 1, 1, 5));          // a text item
    EXPECT_FALSE(SetDBString(db, 0, 1, 0, "x"));     // a numeric item
    const struct {
        std::int32_t t, d, i;
    } outside[] = {{1, 0, 0}, {-1, 0, 0}, {0, 2, 0}, {0, -1, 0}, {0, 0, 3}, {0, 0, -1}};
    // Type, data and item numbers outside the database on either side fail without any report,
    // unlike reads.
    for (const auto& o : outside) {
        EXPECT_FALSE(SetDBInt(db, o.t, o.d, o.i, 1));
        EXPECT_FALSE(SetDBString(db, o.t, o.d, o.i, "x"));
        EXPECT_EQ(GetDBIntPtr(db, o.t, o.d, o.i), nullptr);
    }
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(GetDBDataCount(db, 0), 2);
    // Counts answer -1 for a missing or negative type instead of reporting.
    EXPECT_EQ(GetDBDataCount(db, 1), -1);
    EXPECT_EQ(GetDBDataCount(db, -1), -1);
    EXPECT_EQ(GetDBItemCount(db, 0), 3);
    EXPECT_EQ(GetDBItemCount(db, 5), -1);
}

TEST_F(DBAccess, IntPointersSurviveAppendedRecords) {
    Data_DataBase db = MakeDB(kVariableDB, 1, 2);
    std::int32_t* cell = GetDBIntPtr(db, 0, 1, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(GetDBIntPtr(db, 0, 1, 1), nullptr);  // a text item
    // The pointer is taken before ResizeDBType adds 498 records and is used after. So the test
    // requires a cell's storage to stay in place while the record list grows.
    ResizeDBType(db, 0, 500);
    *cell = 31;
    EXPECT_EQ(GetDBInt(db, 0, 1, 2), 31);
}

TEST_F(DBAccess, DataNameModes) {
    SystemDB = MakeDB(kSystemDB, 6, 2);
    UserDB = MakeDB(kUserDB, 4, 2);
    VariableDB = MakeDB(kVariableDB, 3, 2);
    const std::string noData = TranslateUIText(u"×NoData");
    const std::string loop = TranslateUIText(u"×LoopError");
    // Before linking, a linked mode gives an empty text.
    UserDB.types[3].nameMode = 20003 - 1;
    EXPECT_EQ(GetDBDataName(UserDB, 3, 0), "");
    BuildDBNameTables();
    struct Case {
        const char* what;
        void (*set)();
        const Data_DataBase* db;
        std::int32_t t, d;
        std::string expected;
    };
    // Mode 1 names a record by its first text. Mode 2 names it from an earlier type, passing over
    // types that are themselves in mode 2. Mode 1000x uses another type of the same database and
    // 20001 uses UserDB type 1. A chain that comes back to its start gives the LoopError text, a
    // type naming itself gives NoData, and an unknown mode gives an empty name.
    const Case cases[] = {
        {"mode 0", [] {}, &SystemDB, 1, 1, "d1"},
        {"mode 1 takes the first text", [] { SystemDB.types[1].nameMode = 1; }, &SystemDB, 1, 1, "r1"},
        {"mode 2 takes the nearest earlier type", [] { SystemDB.types[2].nameMode = 2; SystemDB.types[1].nameMode = 2; SystemDB.typeInfos[0].dataNames[1] = "first"; },
         &SystemDB, 2, 1, "first"},
        {"mode 2 on type 0", [] { SystemDB.types[0].nameMode = 2; }, &SystemDB, 0, 0, noData},
        {"mode 2 with all earlier types in mode 2", [] { for (int t = 0; t < 3; ++t) SystemDB.types[static_cast<std::size_t>(t)].nameMode = 2; }, &SystemDB, 2, 0, noData},
        {"10005 and 10004 loop", [] { SystemDB.types[4].nameMode = 10005; SystemDB.types[5].nameMode = 10004; }, &SystemDB, 4, 0, loop},
        {"10004 names itself", [] { SystemDB.types[4].nameMode = 10004; }, &SystemDB, 4, 0, noData},
        {"20001 takes the user database", [] { VariableDB.types[0].nameMode = 20001; UserDB.typeInfos[1].dataNames[0] = "user"; }, &VariableDB, 0, 0, "user"},
        {"30000 on a missing type", [] { UserDB.types[0].nameMode = 30009; }, &UserDB, 0, 0, noData},
        {"an unknown mode", [] { UserDB.types[0].nameMode = 5; }, &UserDB, 0, 0, ""},
        {"data number past the names", [] {}, &UserDB, 0, 2, noData},
        {"negative type", [] {}, &UserDB, -1, 0, noData},
    };
    // Every type of the three databases goes back to mode 0 before each case, so each case's
    // set-up stands alone. The tables built once above stay in place.
    for (const Case& c : cases) {
        for (Data_DataBase* db : {&SystemDB, &UserDB, &VariableDB}) {
            for (Data_DBType& type : db->types) type.nameMode = 0;
        }
        c.set();
        EXPECT_EQ(GetDBDataName(*c.db, c.t, c.d), c.expected) << c.what;
    }
    // With a fourth argument of 51, even a mode-0 type gives the LoopError text.
    EXPECT_EQ(GetDBDataName(UserDB, 0, 0, 51), loop);
    EXPECT_EQ(GetDBTypeName(UserDB, 3), "type3");
    EXPECT_EQ(GetDBTypeName(UserDB, 4), noData);
    EXPECT_EQ(GetDBItemName(UserDB, 0, 2), "m");
    EXPECT_EQ(GetDBItemName(UserDB, 0, 3), noData);
}

TEST_F(DBAccess, NameTablesAndShifts) {
    UserDB = MakeDB(kUserDB, 3, 5);
    UserDB.typeInfos[2].typeName = "type0";  // the lower number wins
    UserDB.typeInfos[1].dataNames[4] = "d1";
    UserDB.typeInfos[1].itemNames = {"x", "x", "y"};
    BuildDBNameTables();
    // BuildDBNameTables also links the databases to one another.
    EXPECT_EQ(UserDB.systemDB, &SystemDB);
    EXPECT_EQ(VariableDB.userDB, &UserDB);
    // For UserDB the tables sit at index 2, and VariableDB sits at 0 below. Duplicate names map to
    // the lowest number: data 1 beats data 4, and item 0 beats item 1.
    EXPECT_EQ(DBTypeNameIndex[2].at("type0"), 0);
    EXPECT_EQ(DBDataNameIndex[2][1].at("d1"), 1);
    EXPECT_EQ(DBItemNameIndex[2][1].at("x"), 0);

    VariableDB = MakeDB(kVariableDB, 1, 8);
    BuildDBNameTables();
    // A shift of +3 from position 2 moves d2 from 2 to 5 and d4 from 4 to 7, while d1, below the
    // position, stays 1.
    ShiftDBDataNameIndexes(0, 0, 2, 3);
    auto& names = DBDataNameIndex[0][0];
    EXPECT_EQ(names.at("d1"), 1);
    EXPECT_EQ(names.at("d2"), 5);
    EXPECT_EQ(names.at("d4"), 7);
    BuildDBNameTables();
    // After a rebuild, a shift of -2 from 5 maps d5 and d6 to -1 and moves d7 from 7 to 5. d4
    // stays 4.
    ShiftDBDataNameIndexes(0, 0, 5, -2);
    EXPECT_EQ(names.at("d4"), 4);
    EXPECT_EQ(names.at("d5"), -1);
    EXPECT_EQ(names.at("d6"), -1);
    EXPECT_EQ(names.at("d7"), 5);
    // A zero count changes nothing.
    ShiftDBDataNameIndexes(0, 0, 0, 0);
    ShiftDBDataNameIndexes(0, 9, 0, 1);  // no such type: nothing
    EXPECT_EQ(names.at("d7"), 5);
}

TEST_F(DBAccess, InsertingRecords) {
    VariableDB = MakeDB(kVariableDB, 1, 5);
    // Three default records (ints {100, 102}, text "", name "") take positions 2 to 4, and the old
    // record 2 moves to 5.
    ASSERT_TRUE(InsertVariableDBData(0, 2, 3));
    Data_DBType& type = VariableDB.types[0];
    ASSERT_EQ(type.records.size(), 8u);
    for (std::size_t d = 2; d < 5; ++d) {
        EXPECT_EQ(type.records[d].ints, (std::vector<std::int32_t>{100, 102}));
        EXPECT_EQ(type.records[d].texts, std::vector<std::string>{""});
        EXPECT_EQ(VariableDB.typeInfos[0].dataNames[d], "");
    }
    EXPECT_EQ(type.records[5].ints[0], 2);  // the old record 2
    // Growing first: position 8 of a type with 8 records.
    ASSERT_TRUE(InsertVariableDBData(0, 10, 1));
    EXPECT_EQ(type.records.size(), 11u);
    EXPECT_EQ(VariableDB.typeInfos[0].dataNames.size(), 11u);
    // The cap of 10,000 records.
    VariableDB = MakeDB(kVariableDB, 1, 5);
    // 5 + 9995 reaches the cap exactly, so one more insert fails.
    EXPECT_TRUE(InsertVariableDBData(0, 0, 9995));
    EXPECT_EQ(VariableDB.types[0].records.size(), 10000u);
    EXPECT_FALSE(InsertVariableDBData(0, 0, 1));
    // A negative type, position or count fails silently. Only the missing type 3 below reports.
    EXPECT_FALSE(InsertVariableDBData(-1, 0, 1));
    EXPECT_FALSE(InsertVariableDBData(0, -1, 1));
    EXPECT_FALSE(InsertVariableDBData(0, 0, -1));
    EXPECT_TRUE(Reports().empty());
    EXPECT_FALSE(InsertVariableDBData(3, 0, 1));
    EXPECT_EQ(Reports().size(), 1u);  // the missing type
    // The growth to a position past the end counts against the cap, and is
    // refused before anything grows.
    VariableDB = MakeDB(kVariableDB, 1, 5);
    // 9999 + 2 would need 10,001 records, and position 2,000,000,000 far more. Both fail and leave
    // 5 records, while 9999 + 1 lands on exactly 10,000.
    EXPECT_FALSE(InsertVariableDBData(0, 9999, 2));
    EXPECT_FALSE(InsertVariableDBData(0, 2000000000, 1));
    EXPECT_EQ(VariableDB.types[0].records.size(), 5u);
    EXPECT_TRUE(InsertVariableDBData(0, 9999, 1));
    EXPECT_EQ(VariableDB.types[0].records.size(), 10000u);
}

TEST_F(DBAccess, RemovingRecords) {
    VariableDB = MakeDB(kVariableDB, 1, 5);
    VariableDB.typeInfos[0].dataNames = {"a", "b", "c", "d", "e"};
    // b and c go with their records, and old record 3 (ints {3, -3}) becomes record 1.
    ASSERT_TRUE(RemoveVariableDBData(0, 1, 2));
    ASSERT_EQ(VariableDB.types[0].records.size(), 3u);
    EXPECT_EQ(VariableDB.types[0].records[1].ints[0], 3);
    EXPECT_EQ(VariableDB.typeInfos[0].dataNames, (std::vector<std::string>{"a", "d", "e"}));
    // Cut at the end; numbers outside the records remove nothing.
    ASSERT_TRUE(RemoveVariableDBData(0, 2, 2000000000));
    EXPECT_EQ(VariableDB.types[0].records.size(), 2u);
    EXPECT_EQ(VariableDB.typeInfos[0].dataNames.size(), 2u);
    // Each call fails without a report: a position at the end, a negative position, a zero or
    // negative count, a missing type or a negative type.
    for (const auto& [t, p, n] : {std::tuple{0, 2, 1}, {0, -1, 1}, {0, 0, 0}, {0, 0, -3}, {1, 0, 1}, {-1, 0, 1}})
        EXPECT_FALSE(RemoveVariableDBData(t, p, n)) << t << " " << p << " " << n;
    EXPECT_EQ(VariableDB.types[0].records.size(), 2u);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(DBAccess, ResettingRecords) {
    VariableDB = MakeDB(kVariableDB, 1, 3);
    // Record 1 gets the item defaults and an empty text, while record 2 keeps its values.
    ResetDBData(0, 1);
    EXPECT_EQ(VariableDB.types[0].records[1].ints, (std::vector<std::int32_t>{100, 102}));
    EXPECT_EQ(VariableDB.types[0].records[1].texts[0], "");
    EXPECT_EQ(VariableDB.types[0].records[2].ints[0], 2);
    ResetDBData(0, 3);  // past the end: ignored without a report
    EXPECT_TRUE(Reports().empty());
    // The missing type and the negative data number each make one report, yet DBAccessErrorFlag
    // stays 0.
    ResetDBData(4, -1);
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_EQ(Reports()[0].message, FormatUIText(u"DB初期化:初期化しようとしたタイプ番号%dがありません", 4));
    EXPECT_EQ(Reports()[1].message, FormatUIText(u"DB初期化:初期化しようとしたデータ番号 %d はマイナスです", -1));
    EXPECT_EQ(DBAccessErrorFlag, 0);
}

}  // namespace
