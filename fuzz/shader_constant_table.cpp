// Shader code of fuzzed bytes: the constant table a device notes for it is
// found only inside the code, and every description it names is readable.
#include <cstdint>
#include <vector>

#include "vudav/d3d9/d3d9_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    // An exact-size copy, so a read past the code is a read past the block.
    const std::vector<std::uint8_t> code(data, data + size);
    const void* descriptions = nullptr;
    int count = 0;
    VuDav::Graphics_D3D9_FindShaderConstantTable(code.empty() ? nullptr : code.data(), static_cast<int>(size),
                                                 &descriptions, &count);
    // Read through a volatile sink so the reads stay.
    volatile unsigned sum = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(descriptions);
    for (int i = 0; bytes && i < count * 20; ++i) sum = sum + bytes[i];
    return 0;
}
