// The program's start-up: RunGame reads the command line, chooses the UI
// language, locates the game data, loads Game.dat and derives the screen
// from it, reads Game.ini, makes the library's settings, starts the library,
// registers the game's fonts, preloads archives, binds the MIDI player and
// loads the databases; then the title/reset entry and the scene loop run the
// game. ShutdownRuntime ends it all.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/shell/graphics_choice.h"

namespace runtime {

struct StartOptions {
    std::string gameFolder;   // absolute, ending in '/'
    std::string commandLine;  // the game's words
    int exitAfterFrames = 0;  // 0: run until the window closes; below 0: no frame at all
    // With exitAfterFrames: where the window last presented is written as
    // a PNG (empty: nowhere).
    std::string exitCapturePath;
    // With exitAfterFrames: the wall-clock time of the first presented frame
    // is written to standard error (the start-up benchmark reads it).
    bool stampFirstFrame = false;
    // Starts the library (tests put a failing or watching one here).
    int (*initLibrary)() = nullptr;
    // The free physical memory the preload budget is taken from (0: the host's).
    std::uint64_t availableMemory = 0;
    // The back end asked for (VUDAV_GRAPHICS); it wins over Game.ini's.
    GraphicsChoice graphics = GraphicsChoice::Auto;
    // The library's switch that leaves the media framework's movie road
    // out (VUDAV_MEDIA_FOUNDATION_OFF), set before the library starts.
    bool mediaFoundationMoviesOff = false;
};

// -1 when start-up fails or the game's common events cannot be loaded (its
// box has been shown); 0 when the scene loop ends.
int RunGame(const StartOptions& options);
// Ends what start-up began, in one order for every ending (the ending from
// inside the game through EndProgram too): the pending saves, the debug
// window, a running download, the preloaded archives, the library's masks,
// graphs, soft images, fonts and sounds, the MIDI list, Game.ini with the
// frame-skip level, a short wait, the private fonts, the library. Gives the
// program's exit code: 1 after a failed start (so scripts see the refusal),
// else 0.
int ShutdownRuntime(int runResult);

// What the restart starts: the player's own program file and the words it
// was started with (its game folder given in full, as the restart runs from
// the game folder). The player's entry point records them.
struct RestartCommand {
    std::string program;
    std::vector<std::string> words;
};
void SetRestartCommand(RestartCommand command);
const RestartCommand& GetRestartCommand();
// The special command's restart (RunGame registers it with SetRestartHook):
// writes the dirty saves, ends everything as the shutdown does (Game.ini
// included), makes the game folder the current folder, starts the recorded
// command and ends this process with exit code 0.
[[noreturn]] void RestartPlayer();

// The screen start-up derives from Game.dat (byte settings 0 and 21, the
// game screen's width and height) and the desktop's colour depth.
struct ScreenSettings {
    int tileSize = 32, scale = 1, width = 640, height = 480;
};
ScreenSettings ComputeScreenSettings(int tileByte, int snapByte, int gameWidth, int gameHeight);
// 60 divided by the frame rate (below 1 counts as 1), at least 1.
int ComputeFrameFactor(int frameRate);
// The frame-skip level of Game.ini held to 0..2, and the share of frames
// drawn at a level (1.0, 0.5, 0.25).
int LimitFrameSkip(int value);
float DrawRateForFrameSkip(int level);
// The preload budget: 0.6 of the free physical memory, at most 3000 MiB.
std::uint64_t PreloadBudget(std::uint64_t availableMemory);
// An archive is preloaded when it is not empty, below 128 MiB and below
// the budget left.
bool PreloadFits(std::uint64_t size, std::uint64_t budget);

}  // namespace runtime
