// The device back ends' shader-pack reader over any text: the first byte
// picks a table pack (its entry count from the next two bytes) or an
// archive pack; the rest is the pack's text, which the reader must never
// write into.
#include <cstdint>
#include <cstring>
#include <vector>

#include "vudav/device_common/shader_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const bool archive = data[0] & 1;
    const int entries = data[1] | data[2] << 8;
    const std::vector<char> text(data + 3, data + size);
    const std::vector<char> before = text;
    VuDav::SHADER_PACK pack{};
    const int read = archive ? VuDav::ReadShaderArchivePack(text.data(), text.size(), &pack)
                             : VuDav::ReadShaderTablePack(text.data(), text.size(), entries, &pack);
    if (read == 0 && archive) {
        const void* code = nullptr;
        std::size_t codeSize = 0;
        for (const char* name : {"gauss.ps", "mono.ps", "a\\b"})
            if (VuDav::FindShaderPackMember(&pack, name, &code, &codeSize) == 0 && codeSize > 0) {
                volatile std::uint8_t sink = static_cast<const std::uint8_t*>(code)[codeSize - 1];
                (void)sink;
            }
    }
    if (read == 0 && !archive)
        for (int i = 0; i < pack.SlotCount; ++i)
            if (pack.Slots[i].Size > 0) {
                volatile std::uint8_t sink = static_cast<const std::uint8_t*>(pack.Slots[i].Code)[pack.Slots[i].Size - 1];
                (void)sink;
            }
    VuDav::ReleaseShaderPack(&pack);
    if (text != before) __builtin_trap();  // the reader wrote into its input
    return 0;
}
