// Fuzz target: a whole save file over arbitrary bytes, read into a snapshot
// as the cached read does: the header, the scrambling, the title and
// version, every body section (map, screen, variables, player, pictures,
// changeable database, replay) and the end checks. The game's title is
// empty, as in the seeds. Nothing is renamed (the file has no name).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/data/game_basic.h"
#include "runtime/interpreter/save_state_parts.h"
#include "runtime/state/save_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    static const bool installed = [] {
        InitGameBasicData();
        InstallSaveStateParts();
        return true;
    }();
    (void)installed;
    std::vector<std::uint8_t> image(data, data + size);
    SaveManager.currentFileName.clear();
    Game_SaveState snapshot;
    ReadSaveImage(image, snapshot, std::string());
    return 0;
}
