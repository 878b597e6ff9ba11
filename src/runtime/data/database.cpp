/*
 * Reads, writes and reshapes the three game databases. The record readers take their values
 * through a source that is either the data-file cursor or the save cursor, chosen by the save
 * cursor's database-to-save flag, so the same ReadDBType serves both a .dat file and a save.
 * LoadDataBase reads the .dat image first and leaves its format byte in DBFormatByte, then reads
 * the .project descriptions, whose layout depends on that byte. A save restore reads the types
 * from the save and rereads the descriptions from the game files. It then pads the types, items
 * and values to the layout recorded in the VariableDB tables at load time.
 */
#include "runtime/data/database.h"

#include <algorithm>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/host_services.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/data_file.h"
#include "runtime/data/data_message.h"
#include "runtime/data/save_cursor.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/data/text_conversion.h"

namespace runtime {

// Starts at 0xC1, the value InitDataBase restores; ReadDataBaseDatImage overwrites it with each
// .dat file's format byte.
std::int32_t DBFormatByte = 0xC1;

namespace {
// Makes DBFormatByte known by name to the global-object registry.
const GlobalObjectRegistration kRegistered[] = {
    {"DBFormatByte", DBFormatByte},
};
}  // namespace

namespace {

// Under this format byte, ReadDBTypeInfo stops after the memo and reads none of the per-item
// tables.
constexpr std::int32_t kFormatNoItemTables = 0xC0;
// Saves whose format version is below this have the text code markers of their texts remapped on
// reading.
constexpr std::int32_t kSaveRemapVersion = 125;
// A record whose type has no numeric and no text item takes no bytes, so
// the file cannot bound how many there are; a type holds at most this many.
constexpr std::int64_t kMaxEmptyRecords = 10000;

// ---- The record source: the data-file reader, or the save while
// the save cursor's database-to-save flag is set ----

bool SourceInt(std::int32_t& value) {
    // From a save, the save cursor reports its own success; from the data file, success comes from
    // the failure flag rather than the value, because a read past the end yields an ordinary 0.
    if (gSaveDataCursor.databaseToSave) return gSaveDataCursor.ReadInt(value);
    value = ReadDataInt();
    return !gDataFileReader.failed;
}

bool SourceText(std::string& value) {
    // The data-file reader converts the code page itself. A save's counted text is converted here
    // from the game's locale unless the save is UTF-8.
    if (!gSaveDataCursor.databaseToSave) {
        value = ReadDataText();
        return !gDataFileReader.failed;
    }
    SaveDataCursor& save = gSaveDataCursor;
    std::string raw;
    if (!save.ReadCountedText(raw)) return false;
    // Code-page saves keep their internal code markers through the conversion.
    if (!save.utf8) raw = CodedTextToUtf8(raw, GameLocaleName());
    // Remapping runs after the code-page conversion, so it always works on UTF-8 text.
    if (save.formatVersion < kSaveRemapVersion) raw = RemapTextCodeMarkers(raw);
    value = std::move(raw);
    return true;
}

bool SourceCountFits(std::int64_t count, std::int64_t minBytes) {
    // The refusal is recorded on whichever cursor is active, which is the one the caller checks
    // afterwards.
    if (gSaveDataCursor.databaseToSave) return gSaveDataCursor.CountFits(count, minBytes);
    return DataCountFits(count, minBytes);
}

// ---- .project reading (always the data-file reader) ----

bool ReadText(std::string& value) {
    // .project files are read only from the data file, so these helpers bypass the source switch.
    value = ReadDataText();
    return !gDataFileReader.failed;
}

bool ReadCount(std::int32_t& count, std::int64_t minBytes) {
    count = ReadDataInt();
    // A negative count, or one whose records at minBytes each cannot fit in the bytes left, fails
    // before any vector is sized by it. For example, a count of 1000 with minBytes 4 needs 4000
    // bytes left.
    return !gDataFileReader.failed && DataCountFits(count, minBytes);
}

bool ReadTextList(std::vector<std::string>& list) {
    std::int32_t count = 0;
    // Each text carries at least its 4-byte length, so 4 bytes per entry is the smallest possible
    // size.
    if (!ReadCount(count, 4)) return false;
    list.assign(static_cast<std::size_t>(count), std::string());
    for (std::string& text : list) {
        if (!ReadText(text)) return false;
    }
    return true;
}

bool ReadIntList(std::vector<std::int32_t>& list) {
    std::int32_t count = 0;
    if (!ReadCount(count, 4)) return false;
    list.assign(static_cast<std::size_t>(count), 0);
    // The values are read without per-read checks; one test of the failure flag after the loop
    // catches any overrun.
    for (std::int32_t& v : list) v = ReadDataInt();
    return !gDataFileReader.failed;
}

void ShowDamagedDataBase(const std::string& name) {
    const std::string text =
        FormatUIText(u"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。", name.c_str());
    // Offers only OK, and the answer is ignored.
    ShowDataMessageBox(text, "MsgBox", DataMessageButtons::Ok);
}

void ReportMissingType(std::int32_t t) {
    // Raised with the current event location when ResizeDBType is given a type number the database
    // lacks.
    ShowErrorWindow(true,
                    FormatUIText(u"このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい", t),
                    GetEventLocationText(), std::string());
}

// Reads the descriptions file into db.typeInfos; false when it is damaged.
bool ReadProjectFile(Data_DataBase& db, const std::string& path) {
    // A missing .project ends the program just as a missing .dat does; only a damaged one returns
    // false.
    if (!ReadWholeDataFile(path)) EndForMissingDataBaseFile(path);
    return ReadDataBaseProjectImage(db);
}

}  // namespace

bool ReadDataBaseProjectImage(Data_DataBase& db) {
    // The scope frees the image on every return, including the early ones for damage.
    ScopedDataFile scope;
    std::int32_t count = 0;
    // A description takes at least its four leading fields.
    if (!ReadCount(count, 16)) return false;
    // Descriptions start as the one-entry defaults, and ReadDBTypeInfo replaces their lists.
    db.typeInfos.assign(static_cast<std::size_t>(count), InitDBTypeInfo());
    for (Data_DBTypeInfo& info : db.typeInfos) {
        if (!ReadDBTypeInfo(info)) return false;
    }
    return true;
}

namespace {

// Makes every record of type t hold as many values as the type's codes;
// new numeric values get their item's default when `withDefaults`, else 0.
void FitRecords(Data_DataBase& db, std::int32_t t, bool withDefaults) {
    // Defaults are placed by slot (code minus 1000), not by item position. For example, codes
    // {2000, 1001, 1000} with defaults {0, 7, 9} give slotDefaults {9, 7}.
    Data_DBType& type = db.types[static_cast<std::size_t>(t)];
    std::int32_t numeric = 0, text = 0;
    CountDBItemCodes(type, numeric, text);
    std::vector<std::int32_t> slotDefaults(static_cast<std::size_t>(numeric), 0);
    if (withDefaults && static_cast<std::size_t>(t) < db.typeInfos.size()) {
        const std::vector<std::int32_t>& defaults = db.typeInfos[static_cast<std::size_t>(t)].itemDefaults;
        for (std::size_t i = 0; i < type.itemCodes.size() && i < defaults.size(); ++i) {
            const std::int32_t slot = type.itemCodes[i] - kDBNumericCodeBase;
            // A code whose slot lies beyond the numeric count is skipped, so its default is
            // dropped.
            if (DBItemKind(type.itemCodes[i]) == 1 && slot < numeric) slotDefaults[static_cast<std::size_t>(slot)] = defaults[i];
        }
    }
    for (Data_DBData& record : type.records) {
        // Only the slots a record lacks get defaults, and existing values stay. The resizes then
        // cut any values past the type's counts.
        for (std::size_t s = record.ints.size(); s < slotDefaults.size(); ++s) record.ints.push_back(slotDefaults[s]);
        record.ints.resize(static_cast<std::size_t>(numeric));
        record.texts.resize(static_cast<std::size_t>(text));
    }
}

}  // namespace

Data_DBData InitDBData() {
    Data_DBData record;
    // One empty text value, matching the single text item 2000 of InitDBType.
    record.texts.emplace_back();
    return record;
}

Data_DBType InitDBType() {
    Data_DBType type;
    type.itemCodes.push_back(kDBTextCodeBase);
    type.records.push_back(InitDBData());
    return type;
}

Data_DBTypeInfo InitDBTypeInfo() {
    Data_DBTypeInfo info;
    // Every per-item list starts with one entry, matching the one item of InitDBType.
    info.itemNames.emplace_back();
    info.dataNames.emplace_back();
    info.itemTexts.emplace_back();
    info.itemTextLists.emplace_back();
    info.itemIntLists.emplace_back();
    info.itemDefaults.push_back(0);
    return info;
}

Data_DataBase InitDataBase(std::int32_t kind) {
    // Clearing the flag makes later record reads come from the data file.
    gSaveDataCursor.databaseToSave = false;
    DBFormatByte = 0xC1;
    Data_DataBase db;
    db.kind = kind;
    return db;
}

void CountDBItemCodes(const Data_DBType& type, std::int32_t& numericCount, std::int32_t& textCount) {
    numericCount = 0;
    textCount = 0;
    for (std::int32_t code : type.itemCodes) {
        // Only these two ranges take a slot; any other code is an item that holds no value.
        if (code >= 1000 && code <= 1999) ++numericCount;
        else if (code >= 2000 && code <= 2999) ++textCount;
    }
}

// ---- Type and record readers ----

bool ReadDBData(Data_DBData& record, std::int32_t numericCount, std::int32_t textCount) {
    // Negative counts give an empty record instead of wrapping to a huge size_t.
    record.ints.assign(static_cast<std::size_t>(std::max(numericCount, 0)), 0);
    record.texts.assign(static_cast<std::size_t>(std::max(textCount, 0)), std::string());
    // All numeric values precede all texts, in slot order, which is the same order WriteDBData
    // writes.
    for (std::int32_t& v : record.ints) {
        if (!SourceInt(v)) return false;
    }
    for (std::string& text : record.texts) {
        if (!SourceText(text)) return false;
    }
    return true;
}

bool ReadDBType(Data_DBType& type) {
    std::int32_t lead = 0, itemCount = 0;
    if (!SourceInt(lead)) return false;
    // These are the defaults for the layout whose lead is the item count itself and which stores
    // no name mode.
    type.marker = -2;
    type.nameMode = 0;
    // A lead of -1 is a marker with no name mode; a lead of -2 or lower is followed by the name
    // mode before the item count.
    if (lead >= 0) {
        itemCount = lead;
    } else {
        if (lead <= -2 && !SourceInt(type.nameMode)) return false;
        type.marker = lead;
        if (!SourceInt(itemCount)) return false;
    }
    if (!SourceCountFits(itemCount, 4)) return false;
    type.itemCodes.assign(static_cast<std::size_t>(itemCount), 0);
    for (std::int32_t& code : type.itemCodes) {
        if (!SourceInt(code)) return false;
    }
    std::int32_t numeric = 0, text = 0;
    CountDBItemCodes(type, numeric, text);
    std::int32_t recordCount = 0;
    if (!SourceInt(recordCount)) return false;
    // Each value counts 4 bytes, a text at least its length field. For example, 3 numeric and 2
    // text items give 20 bytes per record.
    const std::int64_t width = 4 * (static_cast<std::int64_t>(numeric) + text);
    if (!SourceCountFits(recordCount, width)) return false;
    // With a width of 0 the fit test cannot bound the count, so large counts are refused here. In
    // the save the overrun flag is set; for the data file, DataCountFits(-1, 1) is called only to
    // raise the failure flag.
    if (width == 0 && recordCount > kMaxEmptyRecords) {
        if (gSaveDataCursor.databaseToSave) gSaveDataCursor.overrun = true;
        else DataCountFits(-1, 1);
        return false;
    }
    // Records start empty; ReadDBData sizes each one to the type's counts.
    type.records.assign(static_cast<std::size_t>(recordCount), Data_DBData());
    for (Data_DBData& record : type.records) {
        if (!ReadDBData(record, numeric, text)) return false;
    }
    return true;
}

bool ReadDBTypeInfo(Data_DBTypeInfo& info) {
    // A failure returns at once and leaves the later fields as they were.
    if (!ReadText(info.typeName) || !ReadTextList(info.itemNames) || !ReadTextList(info.dataNames) ||
        !ReadText(info.memo))
        return false;
    const std::size_t items = info.itemNames.size();
    // The per-item tables are sized to the item-name count first, so they match the items even
    // when the file's tables are shorter or absent.
    info.itemTexts.resize(items);
    info.itemTextLists.resize(items);
    info.itemIntLists.resize(items);
    info.itemDefaults.resize(items, 0);
    if (DBFormatByte == kFormatNoItemTables) return true;
    // Entry i of a table gets its i-th element; elements past the item
    // count (past 100 for the byte table) are read and dropped.
    std::int32_t k = 0;
    // The byte table needs at least 1 byte per element; each of the other tables needs at least a
    // 4-byte length or value per element.
    if (!ReadCount(k, 1)) return false;
    for (std::int32_t i = 0; i < k; ++i) {
        // Read without a check; the failure-flag test at the end covers these bytes and the
        // default values below.
        const std::uint8_t b = ReadDataByte();
        if (i < kDBItemBytes) info.itemBytes[static_cast<std::size_t>(i)] = b;
    }
    if (!ReadCount(k, 4)) return false;
    for (std::int32_t i = 0; i < k; ++i) {
        std::string text;
        if (!ReadText(text)) return false;
        if (static_cast<std::size_t>(i) < items) info.itemTexts[static_cast<std::size_t>(i)] = std::move(text);
    }
    if (!ReadCount(k, 4)) return false;
    for (std::int32_t i = 0; i < k; ++i) {
        std::vector<std::string> list;
        if (!ReadTextList(list)) return false;
        if (static_cast<std::size_t>(i) < items) info.itemTextLists[static_cast<std::size_t>(i)] = std::move(list);
    }
    if (!ReadCount(k, 4)) return false;
    for (std::int32_t i = 0; i < k; ++i) {
        std::vector<std::int32_t> list;
        if (!ReadIntList(list)) return false;
        if (static_cast<std::size_t>(i) < items) info.itemIntLists[static_cast<std::size_t>(i)] = std::move(list);
    }
    if (!ReadCount(k, 4)) return false;
    for (std::int32_t i = 0; i < k; ++i) {
        const std::int32_t v = ReadDataInt();
        if (static_cast<std::size_t>(i) < items) info.itemDefaults[static_cast<std::size_t>(i)] = v;
    }
    return !gDataFileReader.failed;
}

// Short records are padded with 0 and empty texts, so exactly numericCount ints and textCount
// texts are written, as ReadDBData expects; surplus values are not written.
void WriteDBData(Data_DBData& record, std::int32_t numericCount, std::int32_t textCount) {
    if (record.ints.size() < static_cast<std::size_t>(std::max(numericCount, 0)))
        record.ints.resize(static_cast<std::size_t>(numericCount), 0);
    if (record.texts.size() < static_cast<std::size_t>(std::max(textCount, 0)))
        record.texts.resize(static_cast<std::size_t>(textCount));
    SaveDataCursor& w = gSaveDataCursor;
    for (std::int32_t i = 0; i < numericCount; ++i) w.WriteInt(record.ints[static_cast<std::size_t>(i)]);
    for (std::int32_t i = 0; i < textCount; ++i) w.WriteText(record.texts[static_cast<std::size_t>(i)]);
}

void WriteDBType(Data_DBType& type) {
    // The lead is written as -2 followed by the name mode, which is the layout ReadDBType reads
    // back; the in-memory marker is set to match.
    type.marker = -2;
    SaveDataCursor& w = gSaveDataCursor;
    w.WriteInt(-2);
    w.WriteInt(type.nameMode);
    w.WriteInt(static_cast<std::int32_t>(type.itemCodes.size()));
    for (std::int32_t code : type.itemCodes) w.WriteInt(code);
    std::int32_t numeric = 0, text = 0;
    CountDBItemCodes(type, numeric, text);
    w.WriteInt(static_cast<std::int32_t>(type.records.size()));
    for (Data_DBData& record : type.records) WriteDBData(record, numeric, text);
}

// ---- Loading ----

void EndForMissingDataBaseFile(const std::string& path) {
    ShowDataMessageBox(
        FormatUIText(u"データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください",
                     path.c_str()),
        TranslateUIText(u"読み込みエラー"), DataMessageButtons::Ok);
    // Runs only after the message box has been answered.
    EndProgram(1);
}

int LoadDataBase(Data_DataBase& db, const std::string& name) {
    const std::string datPath = DataFolder + name + ".dat";
    // A missing .dat ends the program. A refused .dat returns 0 without reading the .project, and
    // db keeps whatever types were read.
    if (!ReadWholeDataFile(datPath)) EndForMissingDataBaseFile(datPath);
    if (ReadDataBaseDatImage(db, name, datPath) == 0) return 0;
    // The .project is read second because its layout depends on the DBFormatByte that the .dat
    // read leaves behind.
    if (!ReadProjectFile(db, DataFolder + name + ".project")) {
        ShowDamagedDataBase(name);
        return 0;
    }
    return 1;
}

int ReadDataBaseDatImage(Data_DataBase& db, const std::string& name, const std::string& datPath) {
    {
        // The scope frees the .dat image before LoadDataBase loads the .project into the same
        // single cursor.
        ScopedDataFile scope;
        DataFileHeader header;
        const bool headerRead = BeginDataFile(DataFileLayout::Standard, 'M', header);
        // Set before the check, so a refused file leaves DBFormatByte at 0xC0.
        DBFormatByte = kFormatNoItemTables;
        const std::uint8_t format = ReadDataByte();
        // A format this reader does not know is reported as the file's damage
        // (the message names an old version too): random bytes in its place
        // would otherwise leave the database empty without a word.
        if (!headerRead || (format != 0xC0 && format != 0xC1 && format != 0xC2)) {
            ShowDamagedDataBase(name);
            return 0;
        }
        DBFormatByte = format;
        // A read past the end yields 0 with the failure flag set, which the end-byte checks below
        // then catch.
        const std::int32_t typeCount = ReadDataInt();
        // A type record takes at least its lead value and record count.
        if (DataCountFits(typeCount, 8)) {
            db.types.resize(static_cast<std::size_t>(typeCount), InitDBType());
            for (Data_DBType& type : db.types) {
                // In data-file mode every failed type read sets the failure flag, so stopping here
                // sends the file to the damage paths below; later types keep their InitDBType
                // contents.
                if (!ReadDBType(type)) break;
            }
        }
        // The end byte is still read after a failure; it then yields 0, and the checks below
        // decide.
        const std::uint8_t endByte = ReadDataByte();
        // A file read past its end is damaged: a scrambled one by the damage
        // rule (its check cannot pass), a plain one like a bad end byte.
        if (gDataFileReader.failed && header.AnySeed()) ReportDamagedDataFile(datPath);
        if (gDataFileReader.failed || (endByte != 0xC0 && endByte != 0xC1 && endByte != 0xC2)) {
            ShowDamagedDataBase(name);
            return 0;
        }
        // The result is ignored: a read past the end was handled above, and a failed check of a
        // scrambled body does not return.
        FinishDataFile(header, datPath);
    }
    return 1;
}

void LoadAllDataBases(bool skipVariableDB) {
    // Fresh databases also clear the database-to-save flag, so both loads read from the data
    // files.
    MoveAssignDataBase(SystemDB, InitDataBase(kSystemDB));
    MoveAssignDataBase(UserDB, InitDataBase(kUserDB));
    // The results are not checked; a refused file leaves its database as far as it was read.
    LoadDataBase(SystemDB, "BasicData/SysDataBase");
    LoadDataBase(UserDB, "BasicData/DataBase");
    // Ten spare records for the sounds registered at run time.
    for (std::int32_t t = 1; t <= 3; ++t) {
        // Types 1 to 3 each grow by ten, so 25 records become 35. A type that is missing yields
        // -1, and ResizeDBType then reports it instead of resizing.
        const std::int32_t count = static_cast<std::size_t>(t) < SystemDB.types.size()
                                       ? static_cast<std::int32_t>(SystemDB.types[static_cast<std::size_t>(t)].records.size())
                                       : -1;
        ResizeDBType(SystemDB, t, count + 10);
    }
    if (skipVariableDB) return;
    MoveAssignDataBase(VariableDB, InitDataBase(kVariableDB));
    LoadDataBase(VariableDB, "BasicData/CDataBase");
    // These tables record the game's own layout of the changeable database by type.
    // ReadVariableDBFromSave later extends saved types to this layout.
    VariableDBDataCounts.clear();
    VariableDBItemKinds.clear();
    VariableDBItemDefaults.clear();
    for (std::size_t t = 0; t < VariableDB.types.size(); ++t) {
        const Data_DBType& type = VariableDB.types[t];
        const std::vector<std::int32_t>* defaults =
            t < VariableDB.typeInfos.size() ? &VariableDB.typeInfos[t].itemDefaults : nullptr;
        std::vector<std::uint8_t> kinds;
        std::vector<std::int32_t> itemDefaults;
        for (std::size_t i = 0; i < type.itemCodes.size(); ++i) {
            kinds.push_back(static_cast<std::uint8_t>(DBItemKind(type.itemCodes[i])));
            // An item without a description default gets 0, so each type's default list has one
            // entry per item.
            itemDefaults.push_back(defaults && i < defaults->size() ? (*defaults)[i] : 0);
        }
        VariableDBItemKinds.push_back(std::move(kinds));
        VariableDBItemDefaults.push_back(std::move(itemDefaults));
        VariableDBDataCounts.push_back(static_cast<std::int32_t>(type.records.size()));
    }
}

bool ReadVariableDBFromSave(Data_DataBase& db) {
    SaveDataCursor& save = gSaveDataCursor;
    // The flag routes ReadDBType's reads to the save and is cleared on both ways out; left set,
    // later data-file loads would read from the save.
    gSaveDataCursor.databaseToSave = true;
    std::uint8_t marker = 0;
    std::int32_t typeCount = 0;
    // The marker byte is read but not used.
    if (!save.ReadByte(marker) || !save.ReadInt(typeCount) || !save.CountFits(typeCount, 8)) {
        save.overrun = true;
        gSaveDataCursor.databaseToSave = false;
        return false;
    }
    db.types.assign(static_cast<std::size_t>(typeCount), InitDBType());
    for (Data_DBType& type : db.types) {
        // A failed type read stops the loop without failing the function; the types after it keep
        // their InitDBType contents.
        if (!ReadDBType(type)) break;
    }
    gSaveDataCursor.databaseToSave = false;
    const std::string projectPath = DataFolder + "BasicData/CDataBase.project";
    // Descriptions come from the game's .project, not from the save; a damaged result is ignored
    // here.
    ReadProjectFile(db, projectPath);
    if (!db.types.empty()) {
        const std::size_t descriptions = db.typeInfos.size();
        const std::size_t saved = db.types.size();
        // Types that the game describes but the save lacks are appended, each with one record of
        // the default shape.
        for (std::size_t t = saved; t < descriptions; ++t) {
            db.types.push_back(InitDBType());
            ResizeDBType(db, static_cast<std::int32_t>(t), 1);
        }
        // Types with fewer items than the game's are extended to its kinds and defaults. For
        // example, a saved type with 3 items where the game has 5 gets values for items 4 and 5.
        for (std::size_t t = 0; t < descriptions && t < VariableDBItemKinds.size(); ++t) {
            const std::size_t m = VariableDBItemKinds[t].size();
            if (db.types[t].itemCodes.size() < m) {
                ExtendDBTypeItems(db, static_cast<std::int32_t>(t), VariableDBItemKinds[t], static_cast<std::int32_t>(m),
                                  VariableDBItemDefaults[t]);
            }
        }
        // Every record ends with exactly one value per code of its type, so
        // every item of the game's layout can be read and written.
        for (std::size_t t = 0; t < db.types.size(); ++t) FitRecords(db, static_cast<std::int32_t>(t), true);
    }
    return true;
}

// ---- Shape changes ----

void ResizeDBType(Data_DataBase& db, std::int32_t t, std::int32_t count) {
    // Out-of-range types are reported and left unchanged; a negative count is clamped to 0.
    if (t < 0 || static_cast<std::size_t>(t) >= db.types.size()) {
        ReportMissingType(t);
        return;
    }
    count = std::max(count, 0);
    Data_DBType& type = db.types[static_cast<std::size_t>(t)];
    Data_DBTypeInfo* info = static_cast<std::size_t>(t) < db.typeInfos.size() ? &db.typeInfos[static_cast<std::size_t>(t)] : nullptr;
    const auto old = static_cast<std::int32_t>(type.records.size());
    if (old < count) {
        for (std::int32_t d = old; d < count; ++d) {
            type.records.push_back(InitDBData());
            // Data names are kept in step with the records when the type has a description.
            if (info) info->dataNames.emplace_back();
        }
    } else {
        type.records.resize(static_cast<std::size_t>(count));
        if (info) info->dataNames.resize(static_cast<std::size_t>(count));
    }
    // FitRecords without defaults only sizes the value lists. The loop below writes item defaults
    // into the new records only, so existing records keep their values.
    FitRecords(db, t, false);
    for (std::int32_t d = old; d < count; ++d) {
        Data_DBData& record = type.records[static_cast<std::size_t>(d)];
        for (std::size_t i = 0; i < type.itemCodes.size(); ++i) {
            const std::int32_t code = type.itemCodes[i];
            const std::int32_t slot = code - kDBNumericCodeBase;
            // The slot comes from the code, so a default reaches the value its item addresses;
            // slots past the record's values are skipped.
            if (DBItemKind(code) != 1 || static_cast<std::size_t>(slot) >= record.ints.size()) continue;
            record.ints[static_cast<std::size_t>(slot)] =
                info && i < info->itemDefaults.size() ? info->itemDefaults[i] : 0;
        }
    }
}

void ExtendDBTypeItems(Data_DataBase& db, std::int32_t t, const std::vector<std::uint8_t>& kinds, std::int32_t count,
                       const std::vector<std::int32_t>& defaults) {
    // A missing type or a negative count changes nothing, and unlike ResizeDBType nothing is
    // reported.
    if (t < 0 || static_cast<std::size_t>(t) >= db.types.size() || count < 0) return;
    Data_DBType& type = db.types[static_cast<std::size_t>(t)];
    const auto old = static_cast<std::int32_t>(type.itemCodes.size());
    const auto n = static_cast<std::size_t>(count);
    type.itemCodes.resize(n, 0);
    if (static_cast<std::size_t>(t) < db.typeInfos.size()) {
        Data_DBTypeInfo& info = db.typeInfos[static_cast<std::size_t>(t)];
        info.itemNames.resize(n);
        info.itemTextLists.resize(n);
        info.itemIntLists.resize(n);
        info.itemTexts.resize(n);
        info.itemDefaults.resize(n, 0);
    }
    // Items past the kinds table count as kind 0: they keep their code, which is 0 when new, and
    // hold no value.
    const auto kindOf = [&](std::size_t i) { return i < kinds.size() ? kinds[i] : 0; };
    std::int32_t nextNumeric = kDBNumericCodeBase, nextText = kDBTextCodeBase;
    // Codes are renumbered in item order, numeric codes from 1000 and text codes from 2000. For
    // example, kinds {2, 1, 1} give codes {2000, 1000, 1001}.
    for (std::size_t i = 0; i < n; ++i) {
        if (kindOf(i) == 1) type.itemCodes[i] = nextNumeric++;
        else if (kindOf(i) == 2) type.itemCodes[i] = nextText++;
    }
    // Values are appended to each record only for items from old onward, in kind order per list.
    for (Data_DBData& record : type.records) {
        for (std::int32_t i = old; i < count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (kindOf(at) == 1) record.ints.push_back(at < defaults.size() ? defaults[at] : 0);
            else if (kindOf(at) == 2) record.texts.emplace_back();
        }
    }
}

void RelinkVariableDatabase() {
    // Points the changeable database's three links at the globals, itself included.
    VariableDB.systemDB = &SystemDB;
    VariableDB.userDB = &UserDB;
    VariableDB.variableDB = &VariableDB;
}

}  // namespace runtime
