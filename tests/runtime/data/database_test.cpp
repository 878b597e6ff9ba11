/*
 * Tests how game databases load from their .dat and .project files under Data/, how the three
 * databases load together, and how a save's changeable database is read, brought to the game's
 * layout and written back. The file tests write databases with the writers helpers. They check the
 * loaded types, descriptions and DBFormatByte, or for damaged input a return of 0 with exactly one
 * message box. A missing file, or a scrambled file read past its end, makes the process exit with
 * code 1. The save tests attach gSaveDataCursor to a byte image and set its utf8 flag and format
 * version before each read. The last tests cover item extension and the copy, move and init
 * helpers.
 */
#include "runtime/data/database.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "db_test_util.h"
#include "runtime/data/save_cursor.h"

namespace {

using namespace runtime;
using data_test::DataBaseTest;
using data_test::InfoFor;
using data_test::Reports;
using data_test::ThreeItemType;

class DataBaseFiles : public DataBaseTest {};

TEST_F(DataBaseFiles, RoundTripsEveryForm) {
    const struct {
        bool magic;
        std::uint8_t seeds[3];
        bool utf8;
        std::uint8_t format, endByte;
    } forms[] = {
        {true, {0, 0, 0}, true, 0xC1, 0xC1},   {true, {0, 0, 0}, false, 0xC2, 0xC0}, {false, {1, 2, 3}, true, 0xC0, 0xC2},
        {false, {0, 0, 0}, false, 0xC1, 0xC1}, {false, {9, 0, 0}, false, 0xC2, 0xC2}, {true, {0, 4, 0}, true, 0xC0, 0xC1},
    };
    // Each form varies the header (magic, three seed bytes, text encoding), the format byte and
    // the end byte, and all must load the same content. End bytes 0xC0 to 0xC2 are all accepted.
    for (const auto& f : forms) {
        SCOPED_TRACE(testing::Message() << f.magic << int(f.seeds[0]) << f.utf8 << int(f.format));
        writers::DataBaseSpec spec = Simple();
        spec.file.magic = f.magic;
        std::memcpy(spec.file.seeds, f.seeds, 3);
        spec.file.utf8 = f.utf8;
        spec.format = f.format;
        spec.endByte = f.endByte;
        // A multi-byte text has to come back unchanged whether or not the file is UTF-8.
        spec.types[1].records[1].texts[0] = "日本語";
        PutDataBase("BasicData/DataBase", spec);
        Data_DataBase db = InitDataBase(kUserDB);
        ASSERT_EQ(LoadDataBase(db, "BasicData/DataBase"), 1);
        // The load leaves the format byte it read in DBFormatByte.
        EXPECT_EQ(DBFormatByte, f.format);
        ASSERT_EQ(db.types.size(), 2u);
        const Data_DBType& type = db.types[1];
        EXPECT_EQ(type.itemCodes, (std::vector<std::int32_t>{1000, 2000, 1001}));
        EXPECT_EQ(type.records[1].ints, (std::vector<std::int32_t>{10, -1}));
        EXPECT_EQ(type.records[1].texts, std::vector<std::string>{"日本語"});
        EXPECT_EQ(type.marker, -2);
        ASSERT_EQ(db.typeInfos.size(), 2u);
        const Data_DBTypeInfo& info = db.typeInfos[1];
        EXPECT_EQ(info.typeName, "type1");
        EXPECT_EQ(info.memo, "memo of type1");
        EXPECT_EQ(info.itemNames[2], "type1-item2");
        EXPECT_EQ(info.dataNames[1], "type1-data1");
        ASSERT_EQ(info.itemDefaults.size(), 3u);
        ASSERT_EQ(info.itemTextLists.size(), 3u);
        if (f.format == 0xC0) {
            // No per-item tables: one empty entry per item, defaults 0.
            EXPECT_EQ(info.itemDefaults, (std::vector<std::int32_t>{0, 0, 0}));
            EXPECT_TRUE(info.itemTextLists[1].empty());
            EXPECT_EQ(info.itemBytes[0], 0);
        } else {
            EXPECT_EQ(info.itemDefaults, (std::vector<std::int32_t>{100, 101, 102}));
            EXPECT_EQ(info.itemTextLists[1], (std::vector<std::string>{"a1", "b"}));
            EXPECT_EQ(info.itemIntLists[2], (std::vector<std::int32_t>{2, 7}));
            EXPECT_EQ(info.itemTexts[0], "it0");
            EXPECT_EQ(info.itemBytes[2], 3);
        }
        EXPECT_TRUE(Reports().empty());
        EXPECT_TRUE(host::TakeRecordedMessageBoxes().empty());
    }
}

TEST_F(DataBaseFiles, LeadValues) {
    writers::DataBaseSpec spec = Simple(4, 1);
    spec.types[0].lead = writers::DBLead::Count;
    spec.types[1].lead = writers::DBLead::MinusOne;
    spec.types[2].nameMode = 20001;
    spec.types[3].marker = -7;
    spec.types[3].nameMode = 5;
    PutDataBase("BasicData/DataBase", spec);
    Data_DataBase db;
    ASSERT_EQ(LoadDataBase(db, "BasicData/DataBase"), 1);
    const struct {
        std::int32_t marker, mode;
    } expected[] = {{-2, 0}, {-1, 0}, {-2, 20001}, {-7, 5}};
    for (std::size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(db.types[t].itemCodes.size(), 3u) << t;
        EXPECT_EQ(db.types[t].marker, expected[t].marker) << t;
        EXPECT_EQ(db.types[t].nameMode, expected[t].mode) << t;
    }
}

TEST_F(DataBaseFiles, EmptyRecordsAndTexts) {
    writers::DataBaseSpec spec;
    writers::DBTypeSpec none;  // no records at all
    writers::DBTypeSpec itemless;
    itemless.records.resize(3);  // records without values take no bytes
    spec.types = {none, itemless};
    spec.infos = {InfoFor("a", 0, 0), InfoFor("b", 0, 3)};
    PutDataBase("BasicData/DataBase", spec);
    // Texts of length 1 and of length 0 both read as empty.
    writers::DataWriter body;
    body.U8(0xC1);
    body.I32(1);
    body.I32(2);
    body.I32(2000);
    body.I32(2001);
    body.I32(1);
    body.RawText("");
    body.I32(0);
    body.U8(0xC1);
    Data_DataBase db;
    ASSERT_EQ(LoadDataBase(db, "BasicData/DataBase"), 1);
    EXPECT_TRUE(db.types[0].records.empty());
    EXPECT_EQ(db.types[1].records.size(), 3u);
    // Only the .dat is replaced, and the .project written above stays. The body holds one type
    // with text items 2000 and 2001 and one record. Loading into the same db replaces the earlier
    // types.
    PutBytes("Data/BasicData/DataBase.dat", writers::BuildDataFile({}, body.Data()));
    ASSERT_EQ(LoadDataBase(db, "BasicData/DataBase"), 1);
    ASSERT_EQ(db.types[0].records.size(), 1u);
    EXPECT_EQ(db.types[0].records[0].texts, (std::vector<std::string>{"", ""}));
}

// An unknown format byte (random bytes in the file give one) is told as the
// file's damage, as a bad end byte is; the database stays empty.
TEST_F(DataBaseFiles, BadFormatByteLeavesTheDatabaseEmptyAndIsReported) {
    writers::DataBaseSpec spec = Simple();
    spec.format = 0xC3;
    PutDataBase("BasicData/DataBase", spec);
    Data_DataBase db;
    EXPECT_EQ(LoadDataBase(db, "BasicData/DataBase"), 0);
    EXPECT_TRUE(db.types.empty());
    // After the refused byte, DBFormatByte reads 0xC0 rather than the file's 0xC3.
    EXPECT_EQ(DBFormatByte, 0xC0);
    const auto boxes = host::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"MsgBox");
    EXPECT_EQ(host::Utf16ToUtf8(boxes[0].text),
              FormatUIText(u"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。", "BasicData/DataBase"));
    // The damage goes to a message box, not to the error observer.
    EXPECT_TRUE(Reports().empty());
}

TEST_F(DataBaseFiles, BadEndByteKeepsTypesAndReadsNoDescriptions) {
    writers::DataBaseSpec spec = Simple();
    spec.endByte = 0xC3;
    PutDataBase("BasicData/DataBase", spec);
    Data_DataBase db;
    EXPECT_EQ(LoadDataBase(db, "BasicData/DataBase"), 0);
    // The failure comes after the types are read, so they stay but no description is read.
    EXPECT_EQ(db.types.size(), 2u);
    EXPECT_TRUE(db.typeInfos.empty());
    const auto boxes = host::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"MsgBox");
    EXPECT_EQ(host::Utf16ToUtf8(boxes[0].text),
              FormatUIText(u"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。", "BasicData/DataBase"));
}

TEST_F(DataBaseFiles, HostileFilesAreRefused) {
    struct Case {
        const char* what;
        void (*edit)(writers::DataBaseSpec&);
    };
    // Each edit makes a count or length run past the bytes really written. Only the last edit does
    // not: it writes 10,001 empty records, more than the 10,000-record cap, even though they take
    // no bytes. Each must give 0 and exactly one box.
    const Case cases[] = {
        {"type count near 2^31", [](writers::DataBaseSpec& s) { s.typeCount = 0x7FFFFFFF; }},
        {"negative type count", [](writers::DataBaseSpec& s) { s.typeCount = -3; }},
        {"more types than written", [](writers::DataBaseSpec& s) { s.typeCount = 3; }},
        {"item codes past the end",
         [](writers::DataBaseSpec& s) { s.types[0].codes.assign(3, 1000); s.types[0].records.clear(); s.types.resize(1); s.typeCount = 1; s.endByte = 0x7F; }},
        {"text longer than the file", [](writers::DataBaseSpec& s) { s.types[1].records[1].texts[0] = std::string(5, 'x'); s.types[1].codes.push_back(2001); }},
        {"empty records beyond any type's size",
         [](writers::DataBaseSpec& s) { s.types[0].codes.clear(); s.types[0].records.assign(10001, {}); }},
    };
    for (const Case& c : cases) {
        writers::DataBaseSpec spec = Simple();
        c.edit(spec);
        PutDataBase("BasicData/DataBase", spec);
        Data_DataBase db;
        EXPECT_EQ(LoadDataBase(db, "BasicData/DataBase"), 0) << c.what;
        EXPECT_EQ(host::TakeRecordedMessageBoxes().size(), 1u) << c.what;
    }
    // Damaged descriptions: counts past the end.
    const struct {
        std::vector<std::uint8_t> project;
        const char* what;
    } projects[] = {
        {{0xFF, 0xFF, 0xFF, 0x7F}, "description count"},
        {{1, 0, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}, "item-name count"},
        {{1, 0, 0, 0, 0x40, 0, 0, 0}, "type name length"},
        {{}, "empty file"},
    };
    // Each image replaces the .project next to a sound .dat, so the failure comes from the
    // descriptions alone.
    for (const auto& p : projects) {
        PutDataBase("BasicData/DataBase", Simple());
        PutBytes("Data/BasicData/DataBase.project", p.project);
        Data_DataBase db;
        EXPECT_EQ(LoadDataBase(db, "BasicData/DataBase"), 0) << p.what;
        EXPECT_EQ(host::TakeRecordedMessageBoxes().size(), 1u) << p.what;
    }
}

TEST_F(DataBaseFiles, ScrambledFileReadPastItsEndIsDamaged) {
    writers::DataBaseSpec spec = Simple();
    spec.file.magic = false;
    spec.file.seeds[0] = 3;
    spec.typeCount = 5;
    PutDataBase("BasicData/DataBase", spec);
    Data_DataBase db;
    // With no magic, seed 3 and a claim of five types, the read runs off the end. This ends the
    // process instead of showing a box, and a .broken file appears beside the .dat.
    EXPECT_EXIT(LoadDataBase(db, "BasicData/DataBase"), testing::ExitedWithCode(1), "");
    EXPECT_TRUE(std::filesystem::exists(root_ + "/Data/BasicData/DataBase.dat.broken"));
}

TEST_F(DataBaseFiles, LongDescriptionTablesAreReadAndDropped) {
    writers::DataBaseSpec spec = Simple(1, 1);
    writers::DBTypeInfoSpec& info = spec.infos[0];
    info.itemBytes.assign(130, 9);
    info.itemTexts.resize(6, "extra");
    info.itemTextLists.resize(6, {"x"});
    info.itemIntLists.resize(6, {1});
    info.itemDefaults = {1, 2, 3, 4, 5, 6};
    PutDataBase("BasicData/DataBase", spec);
    Data_DataBase db;
    ASSERT_EQ(LoadDataBase(db, "BasicData/DataBase"), 1);
    // 130 item bytes and six entries per table are written for three items. Only three defaults
    // and texts are kept, and itemBytes still holds entry 99.
    EXPECT_EQ(db.typeInfos[0].itemDefaults, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(db.typeInfos[0].itemTexts.size(), 3u);
    EXPECT_EQ(db.typeInfos[0].itemBytes[99], 9);
}

TEST_F(DataBaseFiles, MissingFilesEndTheProgram) {
    Data_DataBase db;
    // Neither file exists for None, and Half has a .dat but no .project; both end the process.
    EXPECT_EXIT(LoadDataBase(db, "BasicData/None"), testing::ExitedWithCode(1), "");
    PutBytes("Data/BasicData/Half.dat", writers::BuildDBDat(Simple()));
    EXPECT_EXIT(LoadDataBase(db, "BasicData/Half"), testing::ExitedWithCode(1), "");
}

TEST_F(DataBaseFiles, LoadAllGivesSpareSystemRecordsAndTheSnapshot) {
    writers::DataBaseSpec system = Simple(3, 2);  // types 0 to 2 only
    PutDataBase("BasicData/SysDataBase", system);
    PutDataBase("BasicData/DataBase", Simple(1, 1));
    writers::DataBaseSpec variable = Simple(2, 4);
    variable.infos[1].itemDefaults = {7, 8};  // shorter than the items
    PutDataBase("BasicData/CDataBase", variable);
    LoadAllDataBases(false);
    EXPECT_EQ(SystemDB.kind, kSystemDB);
    EXPECT_EQ(UserDB.kind, kUserDB);
    EXPECT_EQ(VariableDB.kind, kVariableDB);
    // System type 0 keeps its 2 records, while types 1 and 2 grow to 12 with names to match. Type
    // 3 is wanted but not present, which makes the one report.
    EXPECT_EQ(SystemDB.types[0].records.size(), 2u);
    EXPECT_EQ(SystemDB.types[1].records.size(), 12u);
    EXPECT_EQ(SystemDB.types[2].records.size(), 12u);
    EXPECT_EQ(SystemDB.typeInfos[2].dataNames.size(), 12u);
    // New records take the item defaults.
    EXPECT_EQ(SystemDB.types[2].records[11].ints, (std::vector<std::int32_t>{100, 102}));
    EXPECT_EQ(SystemDB.types[2].records[11].texts, std::vector<std::string>{""});
    ASSERT_EQ(Reports().size(), 1u);  // type 3 is missing
    EXPECT_EQ(Reports()[0].message,
              FormatUIText(u"このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい", 3));
    // The load also records each changeable type's record count, its item kinds (1 numeric, 2
    // text, from codes 1000, 2000, 1001) and its defaults. Defaults shorter than the items are
    // padded with 0.
    EXPECT_EQ(VariableDBDataCounts, (std::vector<std::int32_t>{4, 4}));
    EXPECT_EQ(VariableDBItemKinds[0], (std::vector<std::uint8_t>{1, 2, 1}));
    EXPECT_EQ(VariableDBItemDefaults[0], (std::vector<std::int32_t>{100, 101, 102}));
    EXPECT_EQ(VariableDBItemDefaults[1], (std::vector<std::int32_t>{7, 8, 0}));

    // Skipping keeps the changeable values.
    VariableDB.types[0].records[0].ints[0] = 555;
    LoadAllDataBases(true);
    EXPECT_EQ(VariableDB.types[0].records[0].ints[0], 555);
}

// A save's changeable database: marker byte, type count, type records.
std::vector<std::uint8_t> SaveForm(const std::vector<writers::DBTypeSpec>& types, std::int32_t count = -1) {
    writers::DataWriter w;
    w.U8('o');
    // The default -1 writes the real type count, and any other value lets a test claim types that
    // never follow.
    w.I32(count < 0 ? static_cast<std::int32_t>(types.size()) : count);
    for (const auto& type : types) writers::WriteDBTypeRecord(w, type);
    return w.Take();
}

class SaveMerge : public DataBaseTest {
protected:
    void SetUp() override {
        DataBaseTest::SetUp();
        // The game: type 0 has four items (the save knows three), type 1
        // exists only in the game.
        writers::DataBaseSpec game = Simple(2, 1);
        game.types[0].codes = {1000, 2000, 1001, 1002};
        game.types[0].records[0].ints.push_back(0);
        game.infos[0] = InfoFor("type0", 4, 1);
        game.infos[0].itemDefaults = {1, 2, 3, 44};
        PutDataBase("BasicData/SysDataBase", Simple(4, 1));
        PutDataBase("BasicData/DataBase", Simple(1, 1));
        PutDataBase("BasicData/CDataBase", game);
        // Reports from the loading are cleared, so each test sees only its own.
        LoadAllDataBases(false);
        Reports().clear();
    }
    // Each read uses a UTF-8 save of format 200.
    bool ReadSave(const std::vector<std::uint8_t>& bytes, Data_DataBase& db) {
        save_ = bytes;
        gSaveDataCursor.Attach(save_.data(), static_cast<std::int32_t>(save_.size()));
        gSaveDataCursor.utf8 = 1;
        gSaveDataCursor.formatVersion = 200;
        return ReadVariableDBFromSave(db);
    }
    std::vector<std::uint8_t> save_;
};

// The saved type 0 has three items and the game's has four. So each record keeps its saved 77 and
// 88 and gains the fourth item's default, 44. Type 1, absent from the save, is added from the game
// with one record.
TEST_F(SaveMerge, OlderSavesAreBroughtToTheGamesLayout) {
    writers::DBTypeSpec old = ThreeItemType(2);
    old.records[1] = {{77, 88}, {"kept"}};
    Data_DataBase db = InitDataBase(kVariableDB);
    ASSERT_TRUE(ReadSave(SaveForm({old}), db));
    EXPECT_FALSE(gSaveDataCursor.databaseToSave);
    ASSERT_EQ(db.types.size(), 2u);
    const Data_DBType& type = db.types[0];
    EXPECT_EQ(type.itemCodes, (std::vector<std::int32_t>{1000, 2000, 1001, 1002}));
    EXPECT_EQ(type.records[1].ints, (std::vector<std::int32_t>{77, 88, 44}));
    EXPECT_EQ(type.records[1].texts, std::vector<std::string>{"kept"});
    // The appended type has the game's items, each readable and writable.
    const Data_DBType& added = db.types[1];
    EXPECT_EQ(added.records.size(), 1u);
    EXPECT_EQ(db.typeInfos[1].dataNames.size(), 1u);
    std::int32_t numeric = 0, text = 0;
    // Each added record holds as many ints and texts as its codes call for, so the write below
    // stays in range and item 2 reads 102.
    CountDBItemCodes(added, numeric, text);
    for (const Data_DBData& r : added.records) {
        EXPECT_EQ(r.ints.size(), static_cast<std::size_t>(numeric));
        EXPECT_EQ(r.texts.size(), static_cast<std::size_t>(text));
    }
    EXPECT_TRUE(SetDBInt(db, 1, 0, 0, 5));
    EXPECT_EQ(GetDBInt(db, 1, 0, 0), 5);
    EXPECT_EQ(GetDBInt(db, 1, 0, 2), 102);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(SaveMerge, ZeroTypesMergeNothing) {
    Data_DataBase db = InitDataBase(kVariableDB);
    // No saved types means no types at all, though the game's two descriptions remain, so a read
    // reports the missing changeable database.
    ASSERT_TRUE(ReadSave(SaveForm({}), db));
    EXPECT_TRUE(db.types.empty());
    EXPECT_EQ(db.typeInfos.size(), 2u);
    EXPECT_EQ(GetDBInt(db, 0, 0, 0), 0);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].message, TranslateUIText(u"【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！"));
    EXPECT_EQ(DBAccessErrorFlag, 1);
}

TEST_F(SaveMerge, ShortSavesSetTheFailureFlag) {
    Data_DataBase db;
    // Three bytes hold the marker but not a whole type count, so overrun is set and the read
    // returns false.
    EXPECT_FALSE(ReadSave({'o', 1, 0}, db));
    EXPECT_TRUE(gSaveDataCursor.overrun);
    EXPECT_FALSE(gSaveDataCursor.databaseToSave);
    // A claimed count of 0x7FFFFFFF types with none written also fails.
    EXPECT_FALSE(ReadSave(SaveForm({}, 0x7FFFFFFF), db));
    // A type cut short: the reader stops, the flag says so.
    std::vector<std::uint8_t> cut = SaveForm({ThreeItemType(2)});
    cut.resize(cut.size() - 3);
    // The read returns true here, so only overrun tells the caller that the type was cut short.
    EXPECT_TRUE(ReadSave(cut, db));
    EXPECT_TRUE(gSaveDataCursor.overrun);
}

TEST_F(SaveMerge, CodePageSavesKeepTheirMarkers) {
    writers::DBTypeSpec type;
    type.codes = {2000};
    type.records.push_back({{}, {}});
    writers::DataWriter w;
    w.U8('o');
    w.I32(1);
    writers::WriteDBTypeRecord(w, type);
    // The record's one text, written raw: Shift-JIS, a marker holding a zero byte, Shift-JIS.
    w.RawText(std::string("\x82\xa0\x01\x03\x05\x00\x82\xa2", 8));
    // With code-page index 1 and utf8 0, the text is converted. 8 bytes come in and 10 go out:
    // each letter grows from 2 bytes to 3, and the 4 marker bytes, zero included, pass unchanged.
    TextCodePageIndex = 1;
    Data_DataBase db;
    save_ = w.Take();
    gSaveDataCursor.Attach(save_.data(), static_cast<std::int32_t>(save_.size()));
    gSaveDataCursor.utf8 = 0;
    gSaveDataCursor.formatVersion = 200;
    ASSERT_TRUE(ReadVariableDBFromSave(db));
    EXPECT_EQ(db.types[0].records[0].texts[0], std::string("あ\x01\x03\x05\x00い", 10));
}

TEST_F(SaveMerge, SavesBefore125HaveTheirMarkersRemapped) {
    // A colour marker in the older layout (no length byte) between two letters.
    const std::string old("a\x01\x02\x0e\x0e\x10\x01" "b", 8);
    struct Case {
        std::int16_t version;
        std::string want;
    } cases[] = {
        {124, std::string("a\x01\x06\x02\x0e\x0e\x10\x01" "b", 9)},
        {125, old},
        {200, old},
    };
    // Only format 124 changes the text: one byte is inserted after the first 0x01, so 8 bytes
    // become 9. Formats 125 and 200 keep it as written.
    for (const Case& c : cases) {
        writers::DBTypeSpec type;
        type.codes = {2000};
        type.records.push_back({{}, {}});
        writers::DataWriter w;
        w.U8('o');
        w.I32(1);
        writers::WriteDBTypeRecord(w, type);
        w.RawText(old);
        Data_DataBase db;
        save_ = w.Take();
        gSaveDataCursor.Attach(save_.data(), static_cast<std::int32_t>(save_.size()));
        gSaveDataCursor.utf8 = 1;
        gSaveDataCursor.formatVersion = c.version;
        ASSERT_TRUE(ReadVariableDBFromSave(db)) << c.version;
        EXPECT_EQ(db.types[0].records[0].texts[0], c.want) << c.version;
    }
}

TEST_F(SaveMerge, WritersMeasureThenWriteWhatTheReadersRead) {
    Data_DBType type = InitDBType();
    type.itemCodes = {1000, 2000, 1001};
    type.marker = -9;
    type.nameMode = 30002;
    type.records.assign(2, Data_DBData());
    type.records[0].ints = {1};  // short: grown on writing
    type.records[1].ints = {3, 4};
    type.records[1].texts = {"two"};
    SaveDataCursor& w = gSaveDataCursor;
    // The measuring pass advances position but leaves image empty. The writing pass must reach the
    // same position and fill exactly that many bytes.
    w.BeginPass(true);
    WriteDBType(type);
    const std::int32_t measured = w.position;
    EXPECT_TRUE(w.image.empty());
    w.BeginPass(false);
    WriteDBType(type);
    EXPECT_EQ(w.position, measured);
    EXPECT_EQ(static_cast<std::int32_t>(w.image.size()), measured);
    // Writing sets the type's marker from -9 to -2.
    EXPECT_EQ(type.marker, -2);
    gSaveDataCursor.Attach(w.image.data(), measured);
    gSaveDataCursor.utf8 = 1;
    gSaveDataCursor.formatVersion = 200;
    gSaveDataCursor.databaseToSave = true;
    Data_DBType back;
    EXPECT_TRUE(ReadDBType(back));
    EXPECT_EQ(back.nameMode, 30002);
    // The short first record is padded on writing with a 0 int and an empty text, which is what
    // reads back. nameMode 30002 survives the round trip.
    EXPECT_EQ(back.records[0].ints, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(back.records[0].texts, std::vector<std::string>{""});
    EXPECT_EQ(back.records[1].texts, std::vector<std::string>{"two"});
}

TEST_F(DataBaseFiles, ExtendItemsRenumbersCodes) {
    Data_DataBase db;
    db.types.push_back(InitDBType());  // one text item, one record
    db.typeInfos.push_back(InitDBTypeInfo());
    // Kinds {2, 1, 1, 2} (2 text, 1 numeric) number each kind's slots in order: 2000, 1000, 1001,
    // 2001. The record gets the numeric items' defaults, 5 and 6, and two texts.
    ExtendDBTypeItems(db, 0, {2, 1, 1, 2}, 4, {0, 5, 6, 0});
    EXPECT_EQ(db.types[0].itemCodes, (std::vector<std::int32_t>{2000, 1000, 1001, 2001}));
    EXPECT_EQ(db.types[0].records[0].ints, (std::vector<std::int32_t>{5, 6}));
    EXPECT_EQ(db.types[0].records[0].texts.size(), 2u);
    EXPECT_EQ(db.typeInfos[0].itemNames.size(), 4u);
    EXPECT_EQ(db.typeInfos[0].itemDefaults.size(), 4u);
}

TEST_F(DataBaseFiles, CopiesAndMoves) {
    Data_DBData from{{1, 2}, {"a"}};
    Data_DBData to;
    AssignDBData(to, from);
    EXPECT_EQ(to.ints, from.ints);
    Data_DBData moved;
    // CopyDbData leaves from's ints and texts empty, so it moves the record. AssignDBData above
    // copies it.
    CopyDbData(moved, from);
    EXPECT_EQ(moved.ints, (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(from.ints.empty());
    EXPECT_TRUE(from.texts.empty());

    Data_DataBase source = InitDataBase(kSystemDB);
    source.types.push_back(InitDBType());
    source.userDB = &UserDB;
    Data_DataBase target;
    // The kind and the userDB link move over, and the source's types are emptied.
    MoveAssignDataBase(target, std::move(source));
    EXPECT_EQ(target.kind, kSystemDB);
    EXPECT_EQ(target.userDB, &UserDB);
    EXPECT_EQ(target.types.size(), 1u);
    EXPECT_TRUE(source.types.empty());
    DestroyDataBase(target);
    EXPECT_TRUE(target.types.empty());
    // The init helpers give one text item (code 2000), one default of 0 and one text per record.
    EXPECT_EQ(InitDBType().itemCodes, std::vector<std::int32_t>{2000});
    EXPECT_EQ(InitDBTypeInfo().itemDefaults, std::vector<std::int32_t>{0});
    EXPECT_EQ(InitDBData().texts.size(), 1u);
}

}  // namespace

