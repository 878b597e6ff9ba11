// The file side of the string operation command: loading a text file or
// answering a query, writing a text file, listing a folder and encoding a
// file as Base64. Every name is a game path: it is checked by the
// command's own tests and by the game-path resolver before any file or
// folder is touched, so nothing outside the game folder is read, written
// or listed.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// What the line asks of the file texts: -1 when the line has no parameter
// 4 (automatic), else 0 automatic, 1 UTF-8, 2 the game's code page.
using FileTextEncoding = std::int32_t;

// Operation 5: `text` names a file or holds a query; on true it holds the
// file's text (or "<NoFile>") or the query's answer. False when the name
// was refused: nothing is stored.
bool LoadStringOperand(Game_EventInterpreter& it, std::string& text, FileTextEncoding encoding);
// Operation 6: writes `content` to the file `name` names.
void WriteStringFile(const std::string& name, const std::string& content, FileTextEncoding encoding);
// Operation 7: on true `text` holds the names in the folder it named, one
// per line (or what the command stores instead); false when nothing is stored.
bool ListStringFolder(std::string& text);
// Operation 14: on true `text` holds the Base64 form of the file it named
// (or "<NoFile>"); false when the name was refused.
bool EncodeStringFile(std::string& text);

// A query's answer when `text` begins with one of the keywords; false for
// any other text (a file name).
bool AnswerStringQuery(Game_EventInterpreter& it, const std::string& text, std::string& answer);

}  // namespace runtime
