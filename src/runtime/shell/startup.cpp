#include "runtime/shell/startup.h"

#include <cstdio>
#include <vector>

#include "runtime/core/global_objects.h"
#include "runtime/core/input_state.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_data_discovery.h"
#include "runtime/data/text_conversion.h"
#include "runtime/data/tileset.h"
#include "runtime/shell/frame_picture.h"
#include "runtime/shell/window_capture.h"
#include "runtime/state/save_manager.h"
#include "vudav/base/log.h"
#include "vudav/base/timer.h"
#include "vudav/file/archive.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/stream.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/input/input.h"
#include "vudav/input/joypad.h"
#include "vudav/system/neighbours.h"
#include "vudav/system/system.h"
#include "vudav/system/window.h"

namespace runtime {

namespace {

std::vector<Data_TileSet> g_tileSets;

const GlobalObjectRegistration kRegistered[] = {
    {"start-up tilesets", g_tileSets},
};

// The key file gives the archive extension and key, beside the program
// first, then in the data folder.
void FindArchiveKey() {
    std::string extension;
    std::string key = LocateGameData(-1, extension);
    if (key.empty()) key = LocateGameData(0, extension);
    if (key.empty()) return;
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    VuDav::SetArchiveExtension(extension.c_str());
    VuDav::SetDefaultArchiveKeyString(key.c_str());
}

}  // namespace

int RunPlayer(const PlayerOptions& options) {
    // Game files are named relative to the game folder.
    const std::u16string folder = Utf8ToWide(options.gameFolder.c_str());
    VuDav::SetStreamCurrentDir(folder.c_str());
    DataFolderPrefix = "Data/";
    DataFolderPath = options.gameFolder + DataFolderPrefix;
    // A runtime error writes the pending saves before it reports.
    SetFlushSavesHook(&FlushDirtySaves);
    // Game data packed into archives is read before the library starts, so
    // the archive-aware file access is set up first (library start-up finds
    // it in place).
    VuDav::InitializeArchiveSystem();
    VuDav::InstallArchiveStreamFunctions();
    FindArchiveKey();

    InitGameBasicData();
    LoadGameBasicData(DataFolderPrefix + "BasicData/Game.dat", true);
    LoadAllDataBases(false);
    LoadCommonEvents("BasicData/CommonEvent.dat");
    LoadTileSets(g_tileSets);

    const std::string& title = GameBasic.texts.empty() ? std::string() : GameBasic.texts[GameTitle.index];
    VuDav::SetMainWindowTextW(Utf8ToWide(title.empty() ? "VuDav" : title.c_str()));
    int width = 640, height = 480;
    if (GameBasic.shorts.size() > GameScreenHeight.index) {
        width = GameBasic.shorts[GameScreenWidth.index];
        height = GameBasic.shorts[GameScreenHeight.index];
    }
    VuDav::SetScreenMode(width > 0 ? width : 640, height > 0 ? height : 480, 32, 60);
    VuDav::ChangeWindowMode(1);
    // The platform's device input is asked for; where the system has none
    // the library reads the window's own key state.
    VuDav::SetUseDirectInput(1);

    if (VuDav::InitLibrary() != 0) {
        // A refused second copy leaves the running copy's Log.txt alone, so
        // its reason is told here.
        if (VuDav::GetLibraryLastErrorCode() == 0x01010002)
            std::fprintf(stderr, "player: this game is already running\n");
        else
            std::fprintf(stderr, "player: the library could not start; see Log.txt\n");
        VuDav::EndLibrary();
        return 1;
    }
    // Each frame is drawn into the back screen and shown by the flip, which
    // waits for the display's vertical blank; the rest of a 16 ms frame is
    // waited out where there is none.
    VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
    VuDav::SetJoypadDeadZone(1, 0.15);
    // Until the scenes draw, the first tileset's picture stands in for them.
    int picture = -1;
    if (!g_tileSets.empty() && !g_tileSets[0].imageNames.empty() && !g_tileSets[0].imageNames[0].empty())
        picture = LoadFramePicture(DataFolderPrefix + g_tileSets[0].imageNames[0]);
    int frame = 0;
    for (; options.exitAfterFrames == 0 || frame < options.exitAfterFrames; ++frame) {
        const int start = VuDav::GetNowMilliseconds();
        if (VuDav::ProcessLibraryMessages() != 0) break;
        if (VuDav::GetWindowActiveFlag()) UpdateInputState();
        VuDav::ClearDrawTarget();
        if (picture >= 0) DrawFramePicture(picture);
        if (VuDav::FlipScreen() != 0) break;
        const int spent = VuDav::GetNowMilliseconds() - start;
        if (spent < 16) VuDav::WaitMilliseconds(16 - spent);
    }
    if (options.exitAfterFrames > 0 && frame == options.exitAfterFrames && !options.exitCapturePath.empty() &&
        !CapturePresentedWindow(options.exitCapturePath))
        std::fprintf(stderr, "player: the window could not be written to %s\n", options.exitCapturePath.c_str());
    VuDav::EndLibrary();
    return 0;
}

}  // namespace runtime
