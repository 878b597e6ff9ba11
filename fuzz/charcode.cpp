// Conversion between every pair of char codes, with an explicit length and
// to the terminator, into destinations of fuzzed sizes and as a size query.
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "vudav/base/charcode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const VuDav::CHARCODE_FORMAT kCodes[] = {932, 936, 949, 950, 1252, 32764, 32765,
                                                    1200, 1201, 32766, 32767, 65001};
    constexpr int kCount = sizeof kCodes / sizeof kCodes[0];
    fuzz::Input in(data, size);
    const VuDav::CHARCODE_FORMAT from = kCodes[in.U8() % kCount];
    const VuDav::CHARCODE_FORMAT to = kCodes[in.U8() % kCount];
    const int destSize = in.Range(0, 200);
    const std::size_t unit = static_cast<std::size_t>(VuDav::GetCharcodeUnitSize(from));
    std::vector<std::uint8_t> exact = in.Rest();  // its own block: the length is all there is
    const int units = static_cast<int>(exact.size() / unit);
    std::vector<std::uint8_t> dest(static_cast<std::size_t>(destSize));
    VuDav::ConvertCharcodeString(exact.data(), units, from, dest.data(), dest.size(), to);
    VuDav::ConvertCharcodeString(exact.data(), units, from, nullptr, 0, to);
    // To the terminator: the text ends in a whole zero unit.
    std::vector<std::uint8_t> terminated(exact.begin(), exact.begin() + static_cast<std::ptrdiff_t>(units * unit));
    terminated.insert(terminated.end(), 4, 0);
    VuDav::ConvertCharcodeString(terminated.data(), -1, from, dest.data(), dest.size(), to);
    // Walking and decoding, as loaders do.
    VuDav::CountChars(terminated.data(), from);
    std::vector<std::uint32_t> codes(static_cast<std::size_t>(VuDav::DecodeToCodeArray(terminated.data(), from, nullptr)) / 4);
    VuDav::DecodeToCodeArray(terminated.data(), from, codes.data());
    return 0;
}
