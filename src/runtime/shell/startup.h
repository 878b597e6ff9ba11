// The player's least start-up until the application shell arrives: finds
// the game data, loads Game.dat, the databases, the common events and the
// tilesets, starts the library with the game's title on its window, runs
// the message call until the window closes and ends the library.
#pragma once
#include <string>

namespace runtime {

struct PlayerOptions {
    std::string gameFolder;  // absolute, ending in '/'
    int exitAfterFrames = 0;  // 0: run until the window closes
    // With exitAfterFrames: where the window last presented is written as
    // a PNG (empty: nowhere).
    std::string exitCapturePath;
};

// The program's exit code: 0, or 1 when the library could not start.
int RunPlayer(const PlayerOptions& options);

}  // namespace runtime
