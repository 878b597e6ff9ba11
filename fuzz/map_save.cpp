// Fuzz target: the map part of a save and the player's record over
// arbitrary bytes. The first byte picks the save version (every version from
// 90 to 140, so each gate is crossed), the second whether texts are in the
// game's code page; the rest is the map part followed by the player record.
// Every count must be bounded by the bytes there are.
#include <cstddef>
#include <cstdint>

#include "runtime/data/save_cursor.h"
#include "runtime/map/character_save.h"
#include "runtime/map/map_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    if (size < 2) return 0;
    gSaveDataCursor.Attach(data + 2, static_cast<std::int32_t>(size - 2));
    gSaveDataCursor.formatVersion = static_cast<std::int16_t>(140 - data[0] % 51);
    gSaveDataCursor.utf8 = (data[1] & 1) == 0;
    // Instances of their own: the map is not set up from a file here.
    Game_MapState state;
    Game_Player player;
    if (RestoreMapEventsFromSave(state, false)) ReadPlayerSave(player);
    return 0;
}
