// The three databases of a game: the user database (UserDB, files
// "BasicData/DataBase"), the system database (SystemDB, "BasicData/
// SysDataBase") and the changeable database (VariableDB, "BasicData/
// CDataBase"), whose values events change and every save carries. A database
// is a list of types; a type has items (numeric or text) and data records
// holding one value per item; a description beside each type carries names.
// Each database is two files: ".dat" (types and values) and ".project"
// (descriptions).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace runtime {

// One data record. Its values live in blocks of their own, so records can
// be appended (and the record list grow) without moving any value.
struct Data_DBData {
    std::vector<std::int32_t> ints;   // numeric slot values
    std::vector<std::string> texts;   // text slot values, UTF-8
};
static_assert(std::is_nothrow_move_constructible_v<Data_DBData>,
              "growing a record list must move records, never copy their values");

inline constexpr std::int32_t kDBNumericCodeBase = 1000;  // 1000+n: numeric slot n
inline constexpr std::int32_t kDBTextCodeBase = 2000;     // 2000+n: text slot n
inline constexpr int kDBItemBytes = 100;

struct Data_DBType {
    std::vector<std::int32_t> itemCodes;  // one per item
    std::vector<Data_DBData> records;     // the data number is the index
    std::int32_t marker = -2;             // a negative lead value read from a file; written as -2
    std::int32_t nameMode = 0;            // the data-name mode
};

struct Data_DBTypeInfo {
    std::string typeName;
    std::string memo;
    std::vector<std::string> dataNames;  // one per data record
    std::vector<std::string> itemNames;  // one per item
    std::array<std::uint8_t, kDBItemBytes> itemBytes{};
    std::vector<std::string> itemTexts;
    std::vector<std::vector<std::string>> itemTextLists;
    std::vector<std::vector<std::int32_t>> itemIntLists;
    std::vector<std::int32_t> itemDefaults;  // the value a numeric item of a new record gets
};

inline constexpr std::int32_t kUserDB = 0;
inline constexpr std::int32_t kVariableDB = 1;
inline constexpr std::int32_t kSystemDB = 2;

struct Data_DataBase {
    std::int32_t kind = kVariableDB;  // 0 user, 1 changeable, 2 system
    // The three global databases, set by BuildDBNameTables; followed by the
    // data-name modes 10000 and up.
    Data_DataBase* systemDB = nullptr;
    Data_DataBase* userDB = nullptr;
    Data_DataBase* variableDB = nullptr;
    std::vector<Data_DBType> types;         // the type number is the index
    std::vector<Data_DBTypeInfo> typeInfos;  // from ".project"; may differ in length from types
};

// Construction as the system does it: one text item (code 2000) and one record.
Data_DBData InitDBData();
Data_DBType InitDBType();
Data_DBTypeInfo InitDBTypeInfo();
// A fresh database; also switches the save cursor's database-to-save flag off and sets
// DBFormatByte to 0xC1.
Data_DataBase InitDataBase(std::int32_t kind = kVariableDB);

// Copies, moves and releases with the system's names. Whole copies (the
// changeable database a save state holds) are member-wise.
inline void AssignDBData(Data_DBData& to, const Data_DBData& from) { to = from; }
// The database insert command's move: takes over both lists, leaves the source empty.
inline void CopyDbData(Data_DBData& to, Data_DBData& from) {
    to.ints = std::move(from.ints);
    to.texts = std::move(from.texts);
    from.ints.clear();
    from.texts.clear();
}
// Replaces a database as a whole: kind and links copied, both lists taken over.
inline void MoveAssignDataBase(Data_DataBase& to, Data_DataBase&& from) {
    to.kind = from.kind;
    to.systemDB = from.systemDB;
    to.userDB = from.userDB;
    to.variableDB = from.variableDB;
    to.types = std::move(from.types);
    to.typeInfos = std::move(from.typeInfos);
    from.types.clear();
    from.typeInfos.clear();
}
inline void DestroyDBData(Data_DBData& record) { record = Data_DBData(); }
inline void DestroyDBType(Data_DBType& type) { type = Data_DBType(); }
inline void DestroyDBTypeInfo(Data_DBTypeInfo& info) { info = Data_DBTypeInfo(); }
inline void DestroyDataBase(Data_DataBase& db) {
    db.types.clear();
    db.types.shrink_to_fit();
    db.typeInfos.clear();
    db.typeInfos.shrink_to_fit();
}

extern Data_DataBase UserDB;
extern Data_DataBase SystemDB;
extern Data_DataBase VariableDB;

// The variable database's links to the system, user and variable databases
// made again (a restored save replaces the record that held them).
void RelinkVariableDatabase();

// The format byte of the ".dat" file read last; it selects the layout of the
// ".project" file read next (0xC0: no per-item tables).
extern std::int32_t DBFormatByte;

// The changeable database as the game files define it: per type the record
// count; per type and item the kind (code / 1000) and the item default.
extern std::vector<std::int32_t> VariableDBDataCounts;
extern std::vector<std::vector<std::uint8_t>> VariableDBItemKinds;
extern std::vector<std::vector<std::int32_t>> VariableDBItemDefaults;

// Item kinds of a code: 1 numeric, 2 text, anything else no value.
inline int DBItemKind(std::int32_t code) { return code / 1000; }
// Counts of a type's numeric (1000-1999) and text (2000-2999) codes.
void CountDBItemCodes(const Data_DBType& type, std::int32_t& numericCount, std::int32_t& textCount);

// (Re)loads the system and user databases and, unless skipped, the
// changeable one with its snapshot. The callers then build the name tables.
void LoadAllDataBases(bool skipVariableDB);
// Loads DataFolder + name + ".dat" and ".project" into db. 1 when both
// were read; 0 for a bad format byte (silently) or a bad end byte or a
// damaged unscrambled file (message box). A missing file ends the program.
int LoadDataBase(Data_DataBase& db, const std::string& name);
// The two halves of LoadDataBase over the image the data-file reader holds
// (freed on return): the ".dat" steps (1, or 0 as LoadDataBase) and the
// ".project" descriptions (false when damaged).
int ReadDataBaseDatImage(Data_DataBase& db, const std::string& name, const std::string& datPath);
bool ReadDataBaseProjectImage(Data_DataBase& db);

// Reads the changeable database's types from the save cursor, re-reads
// its descriptions from the game files and brings it to the game's layout.
// False when the save ends before the type count.
bool ReadVariableDBFromSave(Data_DataBase& db);

// One type or data record at the reader's position (the data-file reader,
// or the save cursor while its database-to-save flag is set). False after a
// read past the end; counts the bytes cannot hold are refused.
bool ReadDBType(Data_DBType& type);
bool ReadDBData(Data_DBData& record, std::int32_t numericCount, std::int32_t textCount);
bool ReadDBTypeInfo(Data_DBTypeInfo& info);
// At the save cursor (both passes). Sets the type's marker to -2.
void WriteDBType(Data_DBType& type);
void WriteDBData(Data_DBData& record, std::int32_t numericCount, std::int32_t textCount);

// Makes type t hold exactly `count` records (reports a missing type).
void ResizeDBType(Data_DataBase& db, std::int32_t t, std::int32_t count);
// Gives type t `count` items of the given kinds (1 numeric, 2 text); new
// numeric items of every record get their defaults.
void ExtendDBTypeItems(Data_DataBase& db, std::int32_t t, const std::vector<std::uint8_t>& kinds, std::int32_t count,
                       const std::vector<std::int32_t>& defaults);

// Ends the program because a database file is missing: the message box,
// then the library's shut-down and exit code 1.
[[noreturn]] void EndForMissingDataBaseFile(const std::string& path);

}  // namespace runtime
