// The player's entry point: reads its command line, checks the game folder
// and runs the game in a window until the window closes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/core/host_services.h"
#include "runtime/shell/command_line.h"
#include "runtime/shell/startup.h"

namespace {

// The folder the program lies in, ending in '/'.
std::string ProgramFolder() {
    char path[4096];
    const host::DWORD n = host::GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p = n > 0 && n < sizeof path ? std::string(path, n) : std::string();
    const std::size_t slash = p.find_last_of("/\\");
    return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

bool IsFolder(const std::string& path) {
    const host::DWORD attributes = host::GetFileAttributesA(path.c_str());
    return attributes != host::INVALID_FILE_ATTRIBUTES && (attributes & host::FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int main(int argc, char** argv) {
    const runtime::CommandLine cl = runtime::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!cl.error.empty()) {
        std::fprintf(stderr, "player: %s\n", cl.error.c_str());
        std::fprintf(stderr, "usage: player [Test_Of_Main] [Use_Debug_Window] [-f GAME_FOLDER]\n");
        return 2;
    }
    runtime::PlayerOptions options;
    options.gameFolder = ProgramFolder();
    if (!cl.gameFolder.empty()) {
        // A relative folder is taken from the program's own folder.
        const bool absolute = cl.gameFolder[0] == '/';
        const std::string folder = absolute ? cl.gameFolder : ProgramFolder() + cl.gameFolder;
        if (!IsFolder(folder)) {
            std::fprintf(stderr, "player: no game folder at %s\n", folder.c_str());
            return 2;
        }
        options.gameFolder = folder.back() == '/' ? folder : folder + "/";
    }
    // A headless run (tests, CI) ends itself after this many frames.
    if (const char* frames = std::getenv("VUDAV_EXIT_AFTER_FRAMES")) options.exitAfterFrames = std::atoi(frames);
    // ... and then writes the window it last showed as a PNG file there.
    if (const char* capture = std::getenv("VUDAV_EXIT_CAPTURE")) options.exitCapturePath = capture;
    return runtime::RunPlayer(options);
}
