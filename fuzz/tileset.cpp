// Fuzz target: TileSetData.dat in every format version. The seed bytes are
// cleared so the damage rule never runs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_data_image.h"
#include "runtime/data/data_file.h"
#include "runtime/data/tileset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    SetDataFileImage(UnseededImage(data, size));
    std::vector<Data_TileSet> list;
    InitTileSetList(list);
    ReadTileSetImage(list, "fuzz.dat");
    FreeDataFile();
    return 0;
}
