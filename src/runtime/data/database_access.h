// Access to database values by type, data and item number; names and the
// name tables; inserting and resetting records of the changeable database.
// Bad numbers never stop the game: the operation reports the error with
// the event location and goes on with a fixed result.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/data/database.h"

namespace runtime {

// Set to 1 after each error report of the four cell operations; the event
// interpreter reads and clears it after each command.
extern std::int32_t DBAccessErrorFlag;

inline constexpr std::int32_t kDBMaxRecordsPerType = 10000;
inline constexpr int kDBNameDepthLimit = 50;

// Name tables per database slot: 0 VariableDB, 1 SystemDB, 2 UserDB. Keys
// are the exact bytes of the names; the lowest number wins.
using DBNameIndex = std::map<std::string, std::int32_t>;
extern DBNameIndex DBTypeNameIndex[3];
extern std::vector<DBNameIndex> DBDataNameIndex[3];
extern std::vector<DBNameIndex> DBItemNameIndex[3];

// -1 when t is not a type of the database.
std::int32_t GetDBDataCount(const Data_DataBase& db, std::int32_t t);
// -1 when t is not a type of the database.
std::int32_t GetDBItemCount(const Data_DataBase& db, std::int32_t t);

// The numeric cell itself, or null (no report) when a number is out of
// range or the item is not numeric. The command preprocessor keeps such
// pointers. Appending records to a type never moves existing values; a
// pointer is invalidated by cutting or inserting records of its type
// (ResizeDBType to fewer records, InsertVariableDBData), by extending the
// type's items (ExtendDBTypeItems, ReadVariableDBFromSave) and by replacing
// or reloading the database (LoadAllDataBases, ReadVariableDBFromSave).
std::int32_t* GetDBIntPtr(Data_DataBase& db, std::int32_t t, std::int32_t d, std::int32_t i);
std::int32_t GetDBInt(const Data_DataBase& db, std::int32_t t, std::int32_t d, std::int32_t i);
// "<<ERROR>>" on every error; `out` (optional) receives a copy too.
std::string GetDBString(const Data_DataBase& db, std::int32_t t, std::int32_t d, std::int32_t i,
                        std::string* out = nullptr);
// True when stored (and on the missing-changeable-database report); false
// for an item of the other kind or numbers outside the lists (nothing stored).
bool SetDBInt(Data_DataBase& db, std::int32_t t, std::int32_t d, std::int32_t i, std::int32_t value);
bool SetDBString(Data_DataBase& db, std::int32_t t, std::int32_t d, std::int32_t i, const std::string& text);

std::string GetDBTypeName(const Data_DataBase& db, std::int32_t t);
// The data-name rule: mode 0 the description's name, 1 the record's first
// text, 2 the nearest earlier type of another mode, 10000+/20000+/30000+ a
// type of the linked system, user or changeable database.
std::string GetDBDataName(const Data_DataBase& db, std::int32_t t, std::int32_t d, int depth = 0);
std::string GetDBItemName(const Data_DataBase& db, std::int32_t t, std::int32_t i);

// Links the three databases and fills the name tables of all three.
void BuildDBNameTables();
// After n records were inserted at p (n > 0) or -n removed there (n < 0).
void ShiftDBDataNameIndexes(int slot, std::int32_t t, std::int32_t p, std::int32_t n);
// Inserts n records at p of VariableDB's type t (growing it to p first);
// false for negative numbers, a missing type or more than 10,000 records,
// counting the growth to p (checked before anything grows).
bool InsertVariableDBData(std::int32_t t, std::int32_t p, std::int32_t n);
// Removes records p .. p + n - 1 of VariableDB's type t with their data
// names, n cut at the type's end; false (nothing removed) for a missing
// type, p outside the records or n below 1.
bool RemoveVariableDBData(std::int32_t t, std::int32_t p, std::int32_t n);
// Resets record d of VariableDB's type t to its defaults.
void ResetDBData(std::int32_t t, std::int32_t d);

}  // namespace runtime
