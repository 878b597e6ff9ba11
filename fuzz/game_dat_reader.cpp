// Fuzz target: the Game.dat loader and the key-file reader over arbitrary
// bytes. Every count, length, offset and table entry must be checked
// against the file; nothing may read outside it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/data_file.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_data_discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    static const bool initialised = [] {
        InitGameBasicData();
        return true;
    }();
    (void)initialised;
    SetDataFileImage(std::vector<std::uint8_t>(data, data + size));
    ReadGameBasicData(false);

    // A key file is 23,736 bytes: pad short inputs so the key walk runs too.
    std::vector<std::uint8_t> key(data, data + size);
    if (key.size() < static_cast<std::size_t>(kKeyFileSize)) key.resize(kKeyFileSize, 0x95);
    SetDataFileImage(std::move(key));
    std::string extension;
    (void)ReadKeyFileImage(extension);
    return 0;
}
