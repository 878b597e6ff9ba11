// The host's code pages both ways, with lengths and buffer sizes fuzzed.
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "host/codepage/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const unsigned kPages[] = {932, 936, 949, 950, 1252, 65001, 0, 20127};
    fuzz::Input in(data, size);
    // The first byte picks a page modulo the eight entries, so byte 9 picks 936.
    const unsigned page = kPages[in.U8() % (sizeof kPages / sizeof kPages[0])];
    const int wideSize = in.Range(0, 300);
    const int narrowSize = in.Range(0, 300);
    // Half of what remains, rounded down, is the narrow input; the rest becomes UTF-16 units.
    const std::vector<std::uint8_t> bytes = in.Bytes(in.Left() / 2);
    const std::vector<std::uint8_t> rest = in.Rest();
    // The buffer holds one unit more than the size handed to the conversion.
    std::vector<char16_t> wide(static_cast<std::size_t>(wideSize) + 1);
    host::MultiByteToWideChar(page, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                              wide.data(), wideSize);
    // With no buffer and a size of 0, the same call only measures.
    host::MultiByteToWideChar(page, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                              nullptr, 0);
    // An odd trailing byte is dropped: five bytes give two units, each built low byte first.
    std::vector<char16_t> units(rest.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(rest[2 * i] | rest[2 * i + 1] << 8);
    std::vector<char> narrow(static_cast<std::size_t>(narrowSize) + 1);
    host::BOOL used = 0;
    host::WideCharToMultiByte(page, 0, units.data(), static_cast<int>(units.size()), narrow.data(), narrowSize, nullptr,
                              &used);
    // This is the measuring form again, now with "?" as the default character and no used flag.
    host::WideCharToMultiByte(page, 0, units.data(), static_cast<int>(units.size()), nullptr, 0, "?", nullptr);
    return 0;
}
