// The player's entry point: the player's own words ("--game DIR"), then the
// game's start-up and its shut-down, whose result is the exit code.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/host_services.h"
#include "runtime/shell/command_line.h"
#include "runtime/shell/headless_run.h"
#include "runtime/shell/startup.h"

namespace {

// The program's own file.
std::string ProgramPath() {
    char path[4096];
    const host::DWORD n = host::GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

// The folder the program lies in, ending in '/'.
std::string ProgramFolder() {
    const std::string p = ProgramPath();
    const std::size_t slash = p.find_last_of("/\\");
    return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

// The process's working folder, ending in '/': a relative --game counts from
// where the user started the player.
std::string WorkingFolder() {
    char16_t buffer[4096] = {};
    const host::DWORD n = host::GetCurrentDirectoryW(4096, buffer);
    std::string folder = n > 0 && n < 4096 ? host::Utf16ToUtf8(std::u16string(buffer, n)) : std::string(".");
    return folder.back() == '/' ? folder : folder + "/";
}

bool IsFolder(const std::string& path) {
    const host::DWORD attributes = host::GetFileAttributesA(path.c_str());
    return attributes != host::INVALID_FILE_ATTRIBUTES && (attributes & host::FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int main(int argc, char** argv) {
    const runtime::PlayerArguments args = runtime::ParsePlayerArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!args.error.empty()) {
        std::fprintf(stderr, "player: %s\n", args.error.c_str());
        std::fprintf(stderr, "usage: player [--game GAME_FOLDER] [Test_Of_Main] [Use_Debug_Window] [-f DATA_FOLDER]\n");
        return 2;
    }
    runtime::StartOptions options;
    options.gameFolder = ProgramFolder();
    if (!args.gameFolder.empty()) {
        const std::string folder = args.gameFolder[0] == '/' ? args.gameFolder : WorkingFolder() + args.gameFolder;
        if (!IsFolder(folder)) {
            std::fprintf(stderr, "player: no game folder at %s\n", folder.c_str());
            return 2;
        }
        options.gameFolder = folder.back() == '/' ? folder : folder + "/";
    }
    options.commandLine = args.commandLine;
    // The graphics back end: auto (the default), d3d11, d3d9 or software.
    if (!runtime::ParseGraphicsChoice(std::getenv("VUDAV_GRAPHICS"), &options.graphics)) {
        std::fprintf(stderr, "player: VUDAV_GRAPHICS is none of auto, d3d11, d3d9, software\n");
        return 2;
    }
    // A headless run (tests, CI) ends itself after this many presented frames.
    if (const char* frames = std::getenv("VUDAV_EXIT_AFTER_FRAMES")) options.exitAfterFrames = std::atoi(frames);
    // ... and then writes the window it last showed as a PNG file there.
    if (const char* capture = std::getenv("VUDAV_EXIT_CAPTURE")) options.exitCapturePath = capture;
    // ... and says when it presented its first frame.
    options.stampFirstFrame = std::getenv("VUDAV_STAMP_FIRST_FRAME") != nullptr;
    // Platform movies through the decoding graph instead of the media
    // framework's reader.
    options.mediaFoundationMoviesOff = std::getenv("VUDAV_MEDIA_FOUNDATION_OFF") != nullptr;
    // It runs on a fixed frame clock, with the input of a script when one is named.
    const bool headless = options.exitAfterFrames > 0;
    std::vector<runtime::ScriptedInput> script;
    if (const char* path = std::getenv("VUDAV_INPUT_SCRIPT"); path && *path) {
        std::string error;
        if (!headless) {
            std::fprintf(stderr, "player: VUDAV_INPUT_SCRIPT needs VUDAV_EXIT_AFTER_FRAMES\n");
            return 2;
        }
        if (!runtime::LoadInputScript(path, script, error)) {
            std::fprintf(stderr, "player: input script: %s\n", error.c_str());
            return 2;
        }
    }
    if (headless) runtime::StartHeadlessRun(std::move(script));
    // The library's font start-up asks for the installed fonts; they are
    // read meanwhile, beside the game data and the window.
    host::PrefetchInstalledFonts();
    // The restart starts this program again with these same words, from the
    // game folder: a relative game folder is given in full.
    runtime::RestartCommand restart;
    restart.program = ProgramPath();
    restart.words.assign(argv + 1, argv + argc);
    for (std::size_t i = 0; i + 1 < restart.words.size(); ++i)
        if (restart.words[i] == "--game") restart.words[++i] = options.gameFolder;
    runtime::SetRestartCommand(std::move(restart));
    // The program starts in its game folder, as one started from its own
    // folder: the log opened by start-up's first line lies there, where
    // every later line goes too.
    host::SetCurrentDirectoryW(host::Utf8ToUtf16(options.gameFolder).c_str());
    const int result = runtime::RunGame(options);
    if (headless) {
        const runtime::HeadlessRunCounts counts = runtime::GetHeadlessRunCounts();
        std::printf("player: %d frames, %d presented\n", counts.frames, counts.presented);
        std::fflush(stdout);
        runtime::EndHeadlessRun();
    }
    return runtime::ShutdownRuntime(result);
}
