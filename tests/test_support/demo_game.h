// The demo game for tests that play or read it: written once per build tree
// by the demo game's writer (a build step, tests/CMakeLists.txt) and copied
// into the test's own folder. Each test ran the writer before, more than
// half a second of CPU under the sanitizers against a few milliseconds for
// the copy; the files are the same byte for byte.
#pragma once
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

// Copies the demo game's files into `folder`, made when missing; false when
// any file could not be copied.
// `withTitle` false copies the game without its title, which opens on the
// start map from the first frame.
inline bool CopyDemoGame(const std::string& folder, bool withTitle = true) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return false;
    std::filesystem::copy(withTitle ? DEMO_GAME_FOLDER : DEMO_MAP_FOLDER, folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    return !error;
}

#ifdef DEMO_TALL_FOLDER
// The demo game written with tall bodies, half-tile steps and figures in
// eight directions with five patterns.
inline bool CopyTallDemoGame(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return false;
    std::filesystem::copy(DEMO_TALL_FOLDER, folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    return !error;
}
#endif

}  // namespace test_support
