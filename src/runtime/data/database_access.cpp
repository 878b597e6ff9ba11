/*
 * Reads, writes and names cells of the three databases, addressed by type number t, data (record)
 * number d and item number i. Reads go through CheckCell: it tests the numbers in a fixed order,
 * and on the first failure it shows an error window with the event location and sets
 * DBAccessErrorFlag. Writes go through WritableCell, which returns null without a report.
 * GetDBDataName finds a record's name by its type's name mode, possibly through the linked
 * databases; BuildDBNameTables sets those links before it fills the name tables. Inserting,
 * removing and resetting records act only on VariableDB and leave the name tables alone, and
 * ShiftDBDataNameIndexes moves the numbers stored in them.
 */
#include "runtime/data/database_access.h"

#include <algorithm>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/text_conversion.h"

namespace runtime {

// Each failed check in CheckCell and MissingVariableDB sets this to 1, and nothing in these
// functions sets it back to 0.
std::int32_t DBAccessErrorFlag = 0;

namespace {
// Lists the flag under its own name in a GlobalObjectRegistration table.
const GlobalObjectRegistration kRegistered[] = {
    {"DBAccessErrorFlag", DBAccessErrorFlag},
};
}  // namespace

namespace {

// The result of GetDBString for every failed check and for every item that is not text.
constexpr char kErrorText[] = "<<ERROR>>";

// Shared wrapper: the three texts go to ShowErrorWindow in order, with true as its first argument.
void Report(const std::string& message, const std::string& text2, const std::string& text3) {
    ShowErrorWindow(true, message, text2, text3);
}

// Database name used in reports, chosen by db.kind; any other kind gives the fixed text "Error
// DB".
std::string DBName(const Data_DataBase& db) {
    switch (db.kind) {
    case kUserDB: return TranslateUIText(u"ユーザDB");
    case kVariableDB: return TranslateUIText(u"可変DB");
    case kSystemDB: return TranslateUIText(u"システムDB");
    default: return "Error DB";
    }
}

// True, after a report and setting the flag, when db is the changeable database but holds no
// types. The reads and both setters check this first, so such a database gets this report instead
// of the type-number one.
bool MissingVariableDB(const Data_DataBase& db) {
    if (db.kind != kVariableDB || !db.types.empty()) return false;
    Report(TranslateUIText(u"【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！"),
           TranslateUIText(u"※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません"),
           GetEventLocationText());
    DBAccessErrorFlag = 1;
    return true;
}

// Default of item i of type t, taken from the type description. It is 0 when t or i lies outside
// the description's lists; a negative t casts to a huge size and so also gives 0.
std::int32_t ItemDefault(const Data_DataBase& db, std::int32_t t, std::int32_t i) {
    if (static_cast<std::size_t>(t) >= db.typeInfos.size() || i < 0) return 0;
    const std::vector<std::int32_t>& defaults = db.typeInfos[static_cast<std::size_t>(t)].itemDefaults;
    return static_cast<std::size_t>(i) < defaults.size() ? defaults[static_cast<std::size_t>(i)] : 0;
}

// Failed means a missing database, type or item. BadData means only the record number was out of
// range, which GetDBInt answers with the item's default.
enum class CellCheck { Ok, Failed, BadData };

// The checks of a cell read in order, with their reports. On Ok `code` is
// the item's code and `record` the record.
CellCheck CheckCell(const Data_DataBase& db, std::int32_t t, std::int32_t d, std::int32_t i, std::int32_t& code,
                    const Data_DBData*& record) {
    // The first failing check returns, so one call reports at most once.
    if (MissingVariableDB(db)) return CellCheck::Failed;
    const std::string name = DBName(db);
    if (t < 0 || static_cast<std::size_t>(t) >= db.types.size()) {
        Report(FormatUIText(u"【%s】エラー：存在しないタイプ番号 %d を読みに行っています", name.c_str(), t),
               GetEventLocationText(), std::string());
        DBAccessErrorFlag = 1;
        return CellCheck::Failed;
    }
    const Data_DBType& type = db.types[static_cast<std::size_t>(t)];
    if (d < 0 || static_cast<std::size_t>(d) >= type.records.size()) {
        Report(FormatUIText(u"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています", name.c_str(), t, d),
               GetEventLocationText(), std::string());
        DBAccessErrorFlag = 1;
        return CellCheck::BadData;
    }
    // record is set before the item check, so it is valid whenever Ok is returned; code is set
    // only when i is in range.
    record = &type.records[static_cast<std::size_t>(d)];
    const auto itemCount = static_cast<std::int32_t>(type.itemCodes.size());
    bool itemOk = i >= 0 && i < itemCount;
    if (itemOk) {
        code = type.itemCodes[static_cast<std::size_t>(i)];
        // A code whose slot lies outside the record's values names no cell.
        const std::int32_t kind = DBItemKind(code);
        // For example, a numeric code of kDBNumericCodeBase + 3 needs at least 4 ints in the
        // record. Kinds other than 1 and 2 pass unchecked, and the callers then reject them by
        // kind.
        if (kind == 1) itemOk = static_cast<std::size_t>(code - kDBNumericCodeBase) < record->ints.size();
        else if (kind == 2) itemOk = static_cast<std::size_t>(code - kDBTextCodeBase) < record->texts.size();
    }
    if (!itemOk) {
        // The Max figure in the report is the type's item count.
        Report(TranslateUIText(u"エラー：存在しない内容番号を読みに行っています"),
               FormatUIText(u"【%s】タイプ %d データ番号%d 項目%d(Max%d種)", name.c_str(), t, d, i,
                          itemCount),
               GetEventLocationText());
        DBAccessErrorFlag = 1;
        return CellCheck::Failed;
    }
    return CellCheck::Ok;
}

// The record and slot a write goes to, or null when the numbers fall
// outside the lists or the item is of another kind.
template <typename Value>
Value* WritableCell(Data_DataBase& db, std::int32_t t, std::int32_t d, std::int32_t i, int kind,
                    std::vector<Value> Data_DBData::*values) {
    // Unlike CheckCell, this tests the item kind before the slot and reports nothing; the
    // missing-changeable-database check is left to the caller.
    if (t < 0 || static_cast<std::size_t>(t) >= db.types.size()) return nullptr;
    Data_DBType& type = db.types[static_cast<std::size_t>(t)];
    if (d < 0 || static_cast<std::size_t>(d) >= type.records.size()) return nullptr;
    if (i < 0 || static_cast<std::size_t>(i) >= type.itemCodes.size()) return nullptr;
    const std::int32_t code = type.itemCodes[static_cast<std::size_t>(i)];
    if (DBItemKind(code) != kind) return nullptr;
    std::vector<Value>& list = type.records[static_cast<std::size_t>(d)].*values;
    // The slot is the code minus kind times 1000; a slot past the record's list gives null.
    const auto slot = static_cast<std::size_t>(code - kind * 1000);
    return slot < list.size() ? &list[slot] : nullptr;
}

// Any other slot gives null; BuildDBNameTables only asks for 0 to 2.
Data_DataBase* SlotDataBase(int slot) {
    switch (slot) {
    case 0: return &VariableDB;
    case 1: return &SystemDB;
    case 2: return &UserDB;
    default: return nullptr;
    }
}

}  // namespace

std::int32_t GetDBDataCount(const Data_DataBase& db, std::int32_t t) {
    if (t < 0 || static_cast<std::size_t>(t) >= db.types.size()) return -1;
    return static_cast<std::int32_t>(db.types[static_cast<std::size_t>(t)].records.size());
}

std::int32_t GetDBItemCount(const Data_DataBase& db, std::int32_t t) {
    if (t < 0 || static_cast<std::size_t>(t) >= db.types.size()) return -1;
    return static_cast<std::int32_t>(db.types[static_cast<std::size_t>(t)].itemCodes.size());
}

std::int32_t* GetDBIntPtr(Data_DataBase& db, std::int32_t t, std::int32_t d, std::int32_t i) {
    // Goes straight to WritableCell, so unlike SetDBInt it neither checks for a missing changeable
    // database nor sets the flag.
    return WritableCell(db, t, d, i, 1, &Data_DBData::ints);
}

std::int32_t GetDBInt(const Data_DataBase& db, std::int32_t t, std::int32_t d, std::int32_t i) {
    std::int32_t code = 0;
    const Data_DBData* record = nullptr;
    // After the report, Failed gives 0 and an out-of-range record gives the item's default.
    switch (CheckCell(db, t, d, i, code, record)) {
    case CellCheck::Failed: return 0;
    case CellCheck::BadData: return ItemDefault(db, t, i);
    case CellCheck::Ok: break;
    }
    // An item of another kind passes CheckCell but reads as 0 without a report.
    if (DBItemKind(code) != 1) return 0;
    return record->ints[static_cast<std::size_t>(code - kDBNumericCodeBase)];
}

std::string GetDBString(const Data_DataBase& db, std::int32_t t, std::int32_t d, std::int32_t i, std::string* out) {
    std::int32_t code = 0;
    const Data_DBData* record = nullptr;
    // Any failure, including an out-of-range record or a non-text item, gives kErrorText and
    // leaves out untouched.
    if (CheckCell(db, t, d, i, code, record) != CellCheck::Ok || DBItemKind(code) != 2) return kErrorText;
    const std::string& text = record->texts[static_cast<std::size_t>(code - kDBTextCodeBase)];
    if (out) *out = text;
    return text;
}

bool SetDBInt(Data_DataBase& db, std::int32_t t, std::int32_t d, std::int32_t i, std::int32_t value) {
    // A missing changeable database is reported and answered with true, so callers treat it as
    // handled; nothing is stored.
    if (MissingVariableDB(db)) return true;
    std::int32_t* cell = WritableCell(db, t, d, i, 1, &Data_DBData::ints);
    if (!cell) return false;
    *cell = value;
    return true;
}

bool SetDBString(Data_DataBase& db, std::int32_t t, std::int32_t d, std::int32_t i, const std::string& text) {
    if (MissingVariableDB(db)) return true;
    std::string* cell = WritableCell(db, t, d, i, 2, &Data_DBData::texts);
    if (!cell) return false;
    *cell = text;
    return true;
}

std::string GetDBTypeName(const Data_DataBase& db, std::int32_t t) {
    // Names come from the type descriptions, so a type without a description reads as ×NoData.
    if (t < 0 || static_cast<std::size_t>(t) >= db.typeInfos.size()) return TranslateUIText(u"×NoData");
    return db.typeInfos[static_cast<std::size_t>(t)].typeName;
}

std::string GetDBItemName(const Data_DataBase& db, std::int32_t t, std::int32_t i) {
    if (t < 0 || static_cast<std::size_t>(t) >= db.typeInfos.size()) return TranslateUIText(u"×NoData");
    const std::vector<std::string>& names = db.typeInfos[static_cast<std::size_t>(t)].itemNames;
    if (i < 0 || static_cast<std::size_t>(i) >= names.size()) return TranslateUIText(u"×NoData");
    return names[static_cast<std::size_t>(i)];
}

namespace {

// A type's name mode; a description without a type entry counts as mode 0.
std::int32_t NameMode(const Data_DataBase& db, std::size_t t) {
    return t < db.types.size() ? db.types[t].nameMode : 0;
}

// Indexes without a check; callers test t against typeInfos first.
std::size_t DataNameCount(const Data_DataBase& db, std::size_t t) { return db.typeInfos[t].dataNames.size(); }

}  // namespace

std::string GetDBDataName(const Data_DataBase& db, std::int32_t t, std::int32_t d, int depth) {
    // depth counts the hops through mode 2 and the linked modes. Past kDBNameDepthLimit, a loop of
    // links ends with ×LoopError.
    if (depth > kDBNameDepthLimit) return TranslateUIText(u"×LoopError");
    // d must lie inside the description's data names, even for modes that read a record's text.
    if (t < 0 || d < 0 || static_cast<std::size_t>(t) >= db.typeInfos.size() ||
        static_cast<std::size_t>(d) >= DataNameCount(db, static_cast<std::size_t>(t)))
        return TranslateUIText(u"×NoData");
    const auto type = static_cast<std::size_t>(t);
    const auto data = static_cast<std::size_t>(d);
    const std::int32_t mode = NameMode(db, type);
    if (mode == 0) return db.typeInfos[type].dataNames[data];
    if (mode == 1) {
        // A name without a record has no first text.
        if (type >= db.types.size() || data >= db.types[type].records.size()) return std::string();
        const std::vector<std::string>& texts = db.types[type].records[data].texts;
        // Empty when the record has no text items.
        return texts.empty() ? std::string() : texts[0];
    }
    if (mode == 2) {
        // Walks back over consecutive mode-2 types. With types 3 and 2 in mode 2 and type 1 in
        // mode 0, a call for type 4 reads type 1's name for the same d.
        std::int32_t u = t - 1;
        while (u >= 0 && NameMode(db, static_cast<std::size_t>(u)) == 2) --u;
        if (u < 0 || data >= DataNameCount(db, static_cast<std::size_t>(u))) return TranslateUIText(u"×NoData");
        return GetDBDataName(db, u, d, depth + 1);
    }
    const Data_DataBase* linked = nullptr;
    std::int32_t base = 0;
    // The mode's range picks the linked database and its value picks the type there: mode 20003
    // names d by UserDB's type 3.
    if (mode >= 10000 && mode <= 19999) linked = db.systemDB, base = 10000;
    else if (mode >= 20000 && mode <= 29999) linked = db.userDB, base = 20000;
    else if (mode >= 30000 && mode <= 39999) linked = db.variableDB, base = 30000;
    else return std::string();
    // The links stay null until BuildDBNameTables runs, which gives an empty name.
    if (!linked) return std::string();
    const auto target = static_cast<std::size_t>(mode - base);
    // A target whose own mode equals this mode is not followed; longer loops stop at the depth
    // limit.
    if (target < linked->typeInfos.size() && data < DataNameCount(*linked, target) && NameMode(*linked, target) != mode)
        return GetDBDataName(*linked, static_cast<std::int32_t>(target), d, depth + 1);
    return TranslateUIText(u"×NoData");
}

void BuildDBNameTables() {
    // The links come first because GetDBDataName follows them while the tables fill.
    for (Data_DataBase* db : {&SystemDB, &UserDB, &VariableDB}) {
        db->systemDB = &SystemDB;
        db->userDB = &UserDB;
        db->variableDB = &VariableDB;
    }
    for (int slot = 0; slot < 3; ++slot) {
        const Data_DataBase& db = *SlotDataBase(slot);
        DBTypeNameIndex[slot].clear();
        // The data and item tables get one map per entry of db.types, so types that exist only in
        // the descriptions get none.
        DBDataNameIndex[slot].assign(db.types.size(), DBNameIndex());
        DBItemNameIndex[slot].assign(db.types.size(), DBNameIndex());
        // Entering overwrites and the numbers run downwards: the lowest wins.
        for (auto t = static_cast<std::int32_t>(db.types.size()) - 1; t >= 0; --t) {
            // With types 5 and 2 both named "A", 5 is entered first and 2 overwrites it. Types
            // past the descriptions are all entered under ×NoData.
            DBTypeNameIndex[slot][GetDBTypeName(db, t)] = t;
            const Data_DBType& type = db.types[static_cast<std::size_t>(t)];
            for (auto d = static_cast<std::int32_t>(type.records.size()) - 1; d >= 0; --d)
                DBDataNameIndex[slot][static_cast<std::size_t>(t)][GetDBDataName(db, t, d, 0)] = d;
            for (auto i = static_cast<std::int32_t>(type.itemCodes.size()) - 1; i >= 0; --i)
                DBItemNameIndex[slot][static_cast<std::size_t>(t)][GetDBItemName(db, t, i)] = i;
        }
    }
}

void ShiftDBDataNameIndexes(int slot, std::int32_t t, std::int32_t p, std::int32_t n) {
    // With p = 5: n = 2 moves 5 to 7 and 9 to 11, while n = -3 sets 5, 6 and 7 to -1 and moves 8
    // to 5. Entries below p, n = 0, or a slot or t outside the tables change nothing.
    if (slot < 0 || slot > 2 || t < 0 || static_cast<std::size_t>(t) >= DBDataNameIndex[slot].size() || n == 0) return;
    for (auto& [name, v] : DBDataNameIndex[slot][static_cast<std::size_t>(t)]) {
        if (n > 0) {
            if (v >= p) v += n;
        } else if (v >= p) {
            v = v < p - n ? -1 : v + n;
        }
    }
}

bool InsertVariableDBData(std::int32_t t, std::int32_t p, std::int32_t n) {
    // n = 0 passes and may still grow the type to p.
    if (t < 0 || p < 0 || n < 0) return false;
    Data_DataBase& db = VariableDB;
    if (static_cast<std::size_t>(t) >= db.types.size()) {
        ResizeDBType(db, t, 0);  // reports the missing type
        return false;
    }
    Data_DBType& type = db.types[static_cast<std::size_t>(t)];
    // The growth to p counts too: a position from a variable would otherwise
    // grow the type by billions of records before the limit is looked at.
    if (std::max<std::int64_t>(static_cast<std::int64_t>(type.records.size()), p) + n > kDBMaxRecordsPerType) return false;
    // Brings the type to p records when p is at or past its end, so p is a valid insert position.
    if (static_cast<std::size_t>(p) >= type.records.size()) ResizeDBType(db, t, p);
    std::int32_t numeric = 0, text = 0;
    // The fresh record is sized from the type's item codes, with numeric cells at their item
    // defaults and text cells empty. The same record is inserted n times.
    CountDBItemCodes(type, numeric, text);
    Data_DBData fresh = InitDBData();
    fresh.ints.assign(static_cast<std::size_t>(numeric), 0);
    fresh.texts.assign(static_cast<std::size_t>(text), std::string());
    for (std::size_t i = 0; i < type.itemCodes.size(); ++i) {
        const std::int32_t code = type.itemCodes[i];
        if (DBItemKind(code) == 1 && static_cast<std::size_t>(code - kDBNumericCodeBase) < fresh.ints.size())
            fresh.ints[static_cast<std::size_t>(code - kDBNumericCodeBase)] = ItemDefault(db, t, static_cast<std::int32_t>(i));
    }
    type.records.insert(type.records.begin() + p, static_cast<std::size_t>(n), fresh);
    // The data names are padded to p and get n empty names at p, which keeps name d aligned with
    // record d.
    if (static_cast<std::size_t>(t) < db.typeInfos.size()) {
        std::vector<std::string>& names = db.typeInfos[static_cast<std::size_t>(t)].dataNames;
        if (names.size() < static_cast<std::size_t>(p)) names.resize(static_cast<std::size_t>(p));
        names.insert(names.begin() + p, static_cast<std::size_t>(n), std::string());
    }
    return true;
}

bool RemoveVariableDBData(std::int32_t t, std::int32_t p, std::int32_t n) {
    Data_DataBase& db = VariableDB;
    if (t < 0 || static_cast<std::size_t>(t) >= db.types.size() || p < 0 || n < 1) return false;
    std::vector<Data_DBData>& records = db.types[static_cast<std::size_t>(t)].records;
    if (static_cast<std::size_t>(p) >= records.size()) return false;
    const auto from = static_cast<std::size_t>(p);
    // n is cut at the end: with 10 records, p = 8 and n = 5 removes records 8 and 9 only.
    const std::size_t to = from + std::min(static_cast<std::size_t>(n), records.size() - from);
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(from), records.begin() + static_cast<std::ptrdiff_t>(to));
    if (static_cast<std::size_t>(t) < db.typeInfos.size()) {
        std::vector<std::string>& names = db.typeInfos[static_cast<std::size_t>(t)].dataNames;
        // Names are erased only over the part of the range that the name list reaches.
        if (from < names.size())
            names.erase(names.begin() + static_cast<std::ptrdiff_t>(from),
                        names.begin() + static_cast<std::ptrdiff_t>(std::min(to, names.size())));
    }
    return true;
}

void ResetDBData(std::int32_t t, std::int32_t d) {
    Data_DataBase& db = VariableDB;
    const bool typeOk = t >= 0 && static_cast<std::size_t>(t) < db.types.size();
    // A negative t is not reported, only a non-negative one past the types. Both reports can
    // appear for one call.
    if (!typeOk && t >= 0) {
        Report(FormatUIText(u"DB初期化:初期化しようとしたタイプ番号%dがありません", t), GetEventLocationText(),
               std::string());
    }
    if (d < 0) {
        Report(FormatUIText(u"DB初期化:初期化しようとしたデータ番号 %d はマイナスです", d),
               GetEventLocationText(), std::string());
    }
    if (!typeOk || d < 0) return;
    Data_DBType& type = db.types[static_cast<std::size_t>(t)];
    // A record past the end is ignored without a report.
    if (static_cast<std::size_t>(d) >= type.records.size()) return;
    Data_DBData& record = type.records[static_cast<std::size_t>(d)];
    // Every cell is cleared first, then numeric items get their defaults from the description;
    // text items stay empty.
    for (std::int32_t& v : record.ints) v = 0;
    for (std::string& s : record.texts) s.clear();
    for (std::size_t i = 0; i < type.itemCodes.size(); ++i) {
        const std::int32_t code = type.itemCodes[i];
        if (DBItemKind(code) == 1 && static_cast<std::size_t>(code - kDBNumericCodeBase) < record.ints.size())
            record.ints[static_cast<std::size_t>(code - kDBNumericCodeBase)] = ItemDefault(db, t, static_cast<std::int32_t>(i));
    }
}

}  // namespace runtime
