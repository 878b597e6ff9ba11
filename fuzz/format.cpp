// The formatter with a fuzzed format and fixed typed arguments, narrow and
// wide, into buffers of fuzzed sizes.
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "vudav/base/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const int mode = in.U8();
    const int bufferUnits = in.Range(0, 300);
    static const VuDav::CHARCODE_FORMAT kCodes[] = {65001, 932, 936, 1252, 1200, 32766};
    const VuDav::CHARCODE_FORMAT code = kCodes[mode % 6];
    const int unit = VuDav::GetCharcodeUnitSize(code);
    std::vector<std::uint8_t> format = in.Rest();
    format.resize((format.size() + static_cast<std::size_t>(unit) - 1) / unit * unit);
    format.insert(format.end(), 4, 0);  // a whole zero unit in any char code

    const char* narrowText = "narrow text";
    const char16_t* wideText = u"wide text";
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bufferUnits) * unit + 1);
    VuDav::CharcodeSnprintf(code, (mode >> 3) & 1, 65001, 1200, out.data(), bufferUnits, format.data(), 42, -7,
                            3.25, narrowText, wideText, static_cast<long long>(-1234567890123LL), 'c', 1e300,
                            static_cast<unsigned>(0xFFFFFFFFu), static_cast<const void*>(out.data()), 0.0 / 1.0, -0.5f);
    return 0;
}
