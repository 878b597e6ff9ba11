// Fuzz target: the variable store's save record over arbitrary bytes. The
// first byte picks the save version (the text lengths' width and the marker
// remap), the second whether texts are in the game's code page; the rest is
// the record. Every count must be bounded by the bytes there are.
#include <cstddef>
#include <cstdint>

#include "runtime/data/save_cursor.h"
#include "runtime/state/variable_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    if (size < 2) return 0;
    Game_VariableStore store;
    store.variableSets.assign(10, std::vector<std::int32_t>(8, 0));
    gSaveDataCursor.Attach(data + 2, static_cast<std::int32_t>(size - 2));
    gSaveDataCursor.formatVersion = static_cast<std::int16_t>(data[0] % 3 == 0 ? 140 : (data[0] % 3 == 1 ? 111 : 100));
    gSaveDataCursor.utf8 = (data[1] & 1) == 0;
    store.ReadRecord(false);
    return 0;
}
