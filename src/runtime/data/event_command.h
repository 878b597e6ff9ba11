// Event commands and move routes: the lines of every event page and common
// event, and the movement steps a command or a page hands to a character.
// Read from the data files through the one data-file cursor, and from and
// into save files through the save cursors.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

// One movement step.
struct Data_MoveCommand {
    std::uint8_t code = 0;
    std::vector<std::int32_t> arguments;
    std::string text;  // 8-bit text, stored without code-page conversion
};

// A list of movement steps with six setting bytes. The owner gives the
// defaults (an event page: 0, 3, 3, 3, 3, 2); setting 5 bit 2 (value 4) makes
// the move-route command wait for the route.
struct Data_MoveRoute {
    std::uint8_t settings[6] = {0, 0, 0, 0, 0, 0};
    std::vector<Data_MoveCommand> commands;
};

// One line of a command list. Argument 0 is the command code; code -1 ends
// a list.
struct Data_EventCommand {
    std::vector<std::int32_t> arguments{0};
    std::uint8_t indent = 0;
    std::vector<std::string> texts;
    std::vector<std::u16string> wideTexts;      // not part of the file
    std::vector<Data_MoveRoute> route;          // none or exactly one
    std::vector<std::int32_t> jumpTargets;      // filled by the interpreter's preprocessing
    std::vector<std::int32_t*> directOperands;  // filled by the same preprocessing
};

inline constexpr std::int32_t kEndOfCommandList = -1;
// The most move commands a route may hold.
inline constexpr std::int32_t kMaxMoveCommands = 65536;

Data_EventCommand InitEventCommand();
// Member-wise move: the lists are handed over, the indent copied; the source
// is left with empty lists.
Data_EventCommand MoveConstructEventCommand(Data_EventCommand& source);
// Releases the lists and texts.
void DestroyEventCommand(Data_EventCommand& command);
void DestroyMoveRoute(Data_MoveRoute& route);

// Reads one command at the data-file cursor. A count byte of 128 or more
// (negative), or a count the bytes left cannot hold, marks the cursor failed
// and gives false; the loader then refuses the file.
bool ReadEventCommand(Data_EventCommand& command);
// Reads a route from the data-file cursor, or with `fromSave` from the save
// reader. More than 65,536 move commands give false; from the data file this
// also marks the cursor failed (the file is refused).
bool ReadMoveRoute(Data_MoveRoute& route, bool fromSave);
bool ReadMoveCommand(Data_MoveCommand& command, bool fromSave);
// Writes the route into the save writer (measuring or writing pass). A text
// over 254 bytes is cut to 254, the most its one-byte count can carry, and the
// cut is logged.
void WriteMoveRoute(const Data_MoveRoute& route);

// Reads `count` commands at the data-file cursor (the list becomes exactly
// that long) and ends the list; a negative count, or one the bytes left
// cannot hold, fails with the cursor.
bool ReadCommandList(std::vector<Data_EventCommand>& commands, std::int32_t count);
// Reads an int n and then n bytes into entries 0..n-1, growing the list to
// n when it is shorter; it never shrinks, so defaults beyond n stay.
// Returns n, or -1 when the cursor failed.
std::int32_t ReadGrowingBytes(std::vector<std::uint8_t>& bytes);

// Ends a command list read from a file: the last line's code becomes -1 (a
// line without arguments gets -1 as its one argument); an empty list gets one
// end line.
void EndCommandList(std::vector<Data_EventCommand>& commands);

}  // namespace runtime
