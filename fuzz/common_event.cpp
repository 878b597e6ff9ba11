// Fuzz target: CommonEvent.dat and ".common" files (the record chain with
// its section markers, commands and move routes). The seed bytes of the
// CommonEvent.dat header are cleared so the damage rule never runs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_data_image.h"
#include "runtime/data/common_event.h"
#include "runtime/data/data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    SetDataFileImage(std::vector<std::uint8_t>(data, data + size));
    ReadCommonFileImage(size > 0 ? data[0] % 16 : 0);
    FreeDataFile();

    SetDataFileImage(UnseededImage(data, size));
    ReadCommonEventImage("fuzz.dat");
    FreeDataFile();
    ResizeCommonEventList(1);
    return 0;
}
