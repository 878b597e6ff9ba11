// Fuzz target: CommonEvent.dat and ".common" files (the record chain with
// its section markers, commands and move routes). The seed bytes of the
// CommonEvent.dat header are cleared so the damage rule never runs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/data/common_event.h"
#include "runtime/data/data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    std::vector<std::uint8_t> image(data, data + size);
    SetDataFileImage(image);
    ReadCommonFileImage(size > 0 ? data[0] % 16 : 0);
    FreeDataFile();

    for (std::size_t offset : {0u, 3u, 9u}) {
        if (offset < image.size()) image[offset] = 0;
    }
    SetDataFileImage(std::move(image));
    ReadCommonEventImage("fuzz.dat");
    FreeDataFile();
    ResizeCommonEventList(1);
    return 0;
}
