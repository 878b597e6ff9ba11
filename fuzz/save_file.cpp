// Fuzz target: a whole save file over arbitrary bytes, read into a snapshot
// as the cached read does: the header, the scrambling, the title and
// version, every body section (map, screen, variables, player, pictures,
// changeable database, replay) and the end checks. The game's title is
// empty, as in the seeds. Nothing is renamed (the file has no name). The
// changeable database's descriptions come from a game folder of the
// target's own with an empty description file.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/core/globals.h"

#include "runtime/data/game_basic.h"
#include "runtime/interpreter/save_state_parts.h"
#include "runtime/state/save_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    static const bool installed = [] {
        InitGameBasicData();
        InstallSaveStateParts();
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/vdsavefuzzXXXXXX";
        if (!mkdtemp(folder.data())) return false;
        static const std::string kFolder = folder;
        std::atexit([] { std::filesystem::remove_all(kFolder); });
        DataFolder = folder + "/Data/";
        std::filesystem::create_directories(DataFolder + "BasicData");
        const char none[4] = {0, 0, 0, 0};
        std::ofstream(DataFolder + "BasicData/CDataBase.project", std::ios::binary).write(none, 4);
        return true;
    }();
    if (!installed) return 0;
    std::vector<std::uint8_t> image(data, data + size);
    SaveManager.currentFileName.clear();
    Game_SaveState snapshot;
    ReadSaveImage(image, snapshot, std::string());
    return 0;
}
