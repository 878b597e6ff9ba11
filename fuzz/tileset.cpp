// Fuzz target: TileSetData.dat in every format version. The seed bytes are
// cleared so the damage rule never runs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/data/data_file.h"
#include "runtime/data/tileset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    std::vector<std::uint8_t> image(data, data + size);
    for (std::size_t offset : {0u, 3u, 9u}) {
        if (offset < image.size()) image[offset] = 0;
    }
    SetDataFileImage(std::move(image));
    std::vector<Data_TileSet> list;
    InitTileSetList(list);
    ReadTileSetImage(list, "fuzz.dat");
    FreeDataFile();
    return 0;
}
