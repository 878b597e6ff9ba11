// The variable store: the self variables of map events, the normal and
// spare variables, the string variables and the common events' own integer
// and string variables, with their save record; and the VariableId
// encoding through which everything else reads and writes them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/database.h"

namespace runtime {

struct Game_ScreenState;

inline constexpr std::int32_t kCommonSelfValueCount = 100;
inline constexpr std::int32_t kCommonSelfStringCount = 5;
inline constexpr std::int32_t kVariableSetCount = 10;
// The record refuses more sets or more common events than this.
inline constexpr std::int32_t kMaxSavedVariableSets = 9999;
inline constexpr std::int32_t kMaxSavedCommons = 10000;

struct Game_VariableStore {
    Game_ScreenState* screenState = nullptr;  // not owned
    // Map number for the next self-variable access; -1 none.
    std::int32_t mapOverride = -1;
    // By map, by event: slots 0 up to the highest written (at most 10).
    std::vector<std::vector<std::vector<std::int32_t>>> selfVariables;
    // Set 0 the normal variables, sets 1-9 the spare ones.
    std::vector<std::vector<std::int32_t>> variableSets;
    std::vector<std::string> stringVariables;
    // By common-event index: 100 integers and 5 strings each.
    std::vector<std::vector<std::int32_t>> commonSelfValues;
    std::vector<std::vector<std::string>> commonSelfStrings;

    // ---- the store ----
    // Sizes every area from the common events and the system database.
    void Reset();
    // Entries of 100 zeros and 5 empty strings for `count` common events
    // appended to the list.
    void AppendCommonEntries(std::int32_t count);

    // A direct pointer to an integer place for the command preparation, or
    // null (the lists are never grown here). commonIndex is the common event
    // whose commands are prepared, negative for none.
    //
    // A pointer into the variable sets or the common integers stays valid
    // across appended common events (only the outer list grows; each set's
    // and each common's values stay where they are). It is invalidated when
    // the store is replaced (title/reset entry) and when a save record is
    // read into it; a database cell's pointer as GetDBIntPtr says.
    std::int32_t* ResolveVariablePointer(std::int32_t id, std::int32_t commonIndex);

    // ---- the save record, at the save cursor ----
    bool WriteRecord();
    // False on an overrun (the cursor's flag set) or on a count the record
    // refuses; areas read before the failure keep what was read.
    bool ReadRecord(bool restoreRandom);

    // ---- access by VariableId ----
    // variableDB, when given, stands for the changeable database.
    void SetVariable(std::int32_t id, std::int32_t value, Data_DataBase* variableDB = nullptr);
    void SetStringVariable(std::int32_t id, Data_DataBase* variableDB, const std::string& value);
    std::int32_t GetVariable(std::int32_t id, Data_DataBase* variableDB = nullptr);
    std::string GetStringVariable(std::int32_t id, Data_DataBase* variableDB = nullptr);
};

// Builds a store: the global screen state, then Reset.
Game_VariableStore ConstructVariableStore();
void ResetVariableStore(Game_VariableStore& store);
void DestroyVariableStore(Game_VariableStore& store);
bool WriteVariableStore(Game_VariableStore& store);
bool ReadVariableStore(Game_VariableStore& store, bool restoreRandom);

// False exactly for the ids that name a string place.
bool IsNumericVariableId(std::int32_t id);

// The live store.
extern Game_VariableStore GameVariables;

}  // namespace runtime
