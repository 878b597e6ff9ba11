// The commands on whole records of a database type: the CSV export and
// import of a run of records (any of the three databases), and the insert,
// removal and copy of records of the changeable database. Types and records
// are addressed by number or by name as the database operation does.
//
// File names come from the game and stay inside its folder: a name is
// expanded, checked and passed through the game-path resolver before any
// folder is made or file touched. No command grows a type past 10,000
// records, whatever number a variable gives.
#pragma once
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// Command 251; always returns 1.
std::uint8_t DatabaseCsvCommand(Game_EventInterpreter& it);
// Command 252; always returns 1.
std::uint8_t DatabaseDataCommand(Game_EventInterpreter& it);

}  // namespace runtime
