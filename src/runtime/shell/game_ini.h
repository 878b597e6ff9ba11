// Game.ini beside the game: the player's settings (renderer, window mode,
// sound, frame skip, proxy, key permissions, display, clipboard) and the
// start marker that tells a start that did not complete. Read once at
// start-up into the settings of globals.h; written whole at start-up, at
// shutdown and before a restart.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// The five values start-up keeps or hands on, filled through the pointers
// (any may be null); the other nine settings go to their globals.
struct GameIniTargets {
    std::int32_t* start = nullptr;
    std::int32_t* softModeFlag = nullptr;
    std::int32_t* windowModeFlag = nullptr;
    std::int32_t* seAndBgm = nullptr;
    std::int32_t* frameSkip = nullptr;
};

// Reads ExeFolder + "Game.ini" whole, whatever its size; a missing or
// unreadable file gives every default. True.
bool ReadGameIni(const GameIniTargets& targets);
// The same over a file's bytes.
void ParseGameIni(std::string_view text, const GameIniTargets& targets);

// Writes the file with these two values and the other twelve settings, into
// a temporary file renamed over the old one, so a failed write never leaves
// it cut. False after the failure message.
bool WriteGameIni(std::int32_t start, std::int32_t frameSkip);
// The file's bytes as written (CR LF line ends).
std::string FormatGameIni(std::int32_t start, std::int32_t frameSkip);

// The text after "=" read like the C library's atoi from at most `limit`
// characters (0: no limit); a value beyond the 32-bit range is clamped.
std::int32_t ReadIniNumber(std::string_view text, std::size_t limit);

}  // namespace runtime
