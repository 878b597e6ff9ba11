// Fuzz target: map files, with their events, pages, commands and move
// routes. The seed bytes are cleared so the damage rule (which ends the
// program by design) never runs; the scrambling itself is covered by the
// data-file reader's target.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_data_image.h"
#include "runtime/data/data_file.h"
#include "runtime/data/map_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    SetDataFileImage(UnseededImage(data, size));
    Data_Map map = InitMap();
    ReadMapImage(map, "fuzz.mps");
    FindMapEventIndex(map, 1);
    FreeDataFile();
    return 0;
}
