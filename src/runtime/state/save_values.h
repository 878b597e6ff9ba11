// Single values read from and written into save files without loading
// them into the running game: save screens show each slot's play time or
// chapter this way, and games keep values that live across all saves.
//
// Every operation works on the save manager's cached snapshot of the file
// (read from disk once), through the ordinary variable access on the
// snapshot's own store and its copy of the changeable database. Writes
// change the snapshot and mark it dirty; the file is written whole at the
// end of the frame, however many values changed in it.
#pragma once
#include <cstdint>
#include <string>

namespace runtime {

// A variable of the save of `slot` (slot 0: `prefix` is the whole relative
// name). 0 for a negative slot, a place of the running event (relative
// ids) or a file that cannot be read.
std::int32_t ReadSaveVariable(std::int32_t slot, std::int32_t id, const std::string& prefix);
// The text form: the catalogue's error text for a negative slot, empty for
// a relative string place or a file that cannot be read.
std::string ReadSaveStringVariable(std::int32_t slot, std::int32_t id, const std::string& prefix);
// Writes a value into the save of `slot`; a slot without a valid save
// starts a new one holding a fresh game state. Nothing for a negative slot
// (its file name is not defined) or a place of the running event.
void WriteSaveVariable(std::int32_t slot, std::int32_t id, std::int32_t value, const std::string& prefix);
void WriteSaveStringVariable(std::int32_t slot, std::int32_t id, const std::string& value,
                             const std::string& prefix);

}  // namespace runtime
