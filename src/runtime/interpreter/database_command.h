// The database operation command: one cell of the changeable database
// written from a value, a variable or a text with one of eight
// calculations, records reset to their loaded values, and in the other
// direction a cell, a name, a number found by name or a count of any of the
// three databases read into a variable. Types, records and items are
// addressed by number or by name.
//
// A cell is named by one VariableId, base + type × 1,000,000 + data × 100 +
// item, so a type above 99, a data number above 9,999 or an item above 99
// would name a cell of another type or record: such numbers are reported
// and nothing is read or written.
//
// The prepared forms (250100 write, 250101 read; jump targets [0] 1, [1] the
// item's integer slot, [2] the calculation, [3] the direction, [4] 1 when
// the record was known to exist, [5] the database) hold no pointers: the
// data number, the value or target and the cell are found again at run
// time, so inserted or removed records leave nothing dangling.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/data/event_command.h"
#include "runtime/state/event_interpreter_record.h"

namespace runtime {

inline constexpr std::int32_t kFastDatabaseCode = 250100;
inline constexpr std::int32_t kDatabaseTypeLimit = 99;
inline constexpr std::int32_t kDatabaseDataLimit = 9999;
inline constexpr std::int32_t kDatabaseItemLimit = 99;

// The eight calculations on integers, in 32-bit arithmetic that wraps. The
// general form takes a divisor of 0 as 1; the prepared form (`prepared`)
// leaves the old value on a division by 0 and gives 1 for a remainder by 0.
// False (nothing to store) for calculations outside 0-7.
bool CalculateDatabaseValue(std::int32_t calc, std::int32_t old, std::int32_t operand, bool prepared,
                            std::int32_t& result);

// An item name with its "\d[n]" markers replaced by n + item.
std::string NumberItemNameMarkers(const std::string& name, std::int32_t item);

// Command 250; always returns 1 (the dispatcher goes on).
std::uint8_t DatabaseCommand(Game_EventInterpreter& it);
// Codes 250100 and 250101.
std::uint8_t RunFastDatabaseOperation(Game_EventInterpreter& it);

// Shared with the record commands. The names of strings 1-3 by the
// settings' bits 16-18 (with at least four strings), in the name tables of
// the database slot (0 changeable, 1 system, 2 user); false after the
// report when one is missing.
bool LookUpDatabaseNames(const Data_EventCommand& line, std::int32_t settings, std::int32_t slot, std::int32_t& type,
                         std::int32_t& data, std::int32_t& item);
// The report of a type ('T'), data ('D') or item ('I') number: negative, or
// with `range` past what a cell id can hold.
void ReportDatabaseNumber(char level, std::int32_t number, bool range);

}  // namespace runtime
