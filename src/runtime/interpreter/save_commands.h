// The save and load commands: saving the running game into a file, loading
// a file into it or for replay playback (220), and reading (221) or
// writing (222) single values of a save file, for save screens and for
// values kept across all saves.
//
// A file is named by a slot number (with the default prefix) or by a whole
// relative name held in a text. Every such name must stay inside the game
// folder, and may name neither a file of the data folder nor the game's
// settings or logs: reading a file that is not a save moves it aside, so
// such a name would take the game's own files away. A refused name is
// reported and nothing is touched.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// Always 1 (the dispatcher goes on with the next line).
std::uint8_t SaveLoadCommand(Game_EventInterpreter& it);
std::uint8_t ReadSaveValueCommand(Game_EventInterpreter& it);
std::uint8_t WriteSaveValueCommand(Game_EventInterpreter& it);

// A file name as the commands take it: every stored escaped backslash
// (bytes 1, 2, 1) becomes a backslash, then every doubled backslash one,
// each until none is left.
std::string FoldSaveFileName(std::string name);
// Whether a save name (relative to the game folder) may be used: inside the
// game folder, and not the data folder or its archive, "Game.ini" or a log.
bool IsUsableSaveName(const std::string& name);

}  // namespace runtime
