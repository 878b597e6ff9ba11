// The archive probe over any file: it judges only the bytes the file has
// and answers one of its codes.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_input.h"
#include "runtime/core/archive_generation.h"
#include "runtime/shell/game_location.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzz::ScratchFolder("fuzzprobe") + "/Data.nisk";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    const int code = runtime::ProbeArchive(path);
    auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8); };
    int expected = -2;
    if (size >= 4 && u16(0) == 0x5844)
        expected = u16(2) != 8 ? 9 : size >= 48 ? runtime::ArchiveGenerationOfWord(u16(46)) : -2;
    if (code != expected) __builtin_trap();
    return 0;
}
