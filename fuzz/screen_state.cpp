// Fuzz target: the screen state's save record over arbitrary bytes. The
// first byte picks the save version (every version from 90 to 140, so each
// gate is crossed), the second whether texts are in the game's code page;
// the rest is the record. Every count must be bounded by the bytes there are.
#include <cstddef>
#include <cstdint>

#include "runtime/data/save_cursor.h"
#include "runtime/state/screen_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    if (size < 2) return 0;
    // A snapshot's instance: the live one would create graphs while reading.
    Game_ScreenState state;
    gSaveDataCursor.Attach(data + 2, static_cast<std::int32_t>(size - 2));
    gSaveDataCursor.formatVersion = static_cast<std::int16_t>(140 - data[0] % 51);
    gSaveDataCursor.utf8 = (data[1] & 1) == 0;
    ReadScreenStateSave(state);
    return 0;
}
