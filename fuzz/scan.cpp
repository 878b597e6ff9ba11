// The scanner with a fuzzed input and format (split at the first zero
// byte) and destinations of every kind.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "vudav/base/scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    // The first byte picks the code page as mode % 6, and its bit 3 goes to the scanner as its
    // second argument.
    const int mode = in.U8();
    static const VuDav::CHARCODE_FORMAT kCodes[] = {65001, 932, 949, 1252, 1200, 32766};
    const VuDav::CHARCODE_FORMAT code = kCodes[mode % 6];
    const std::size_t unit = static_cast<std::size_t>(VuDav::GetCharcodeUnitSize(code));
    std::vector<std::uint8_t> rest = in.Rest();
    // This is the index of the first zero byte, or rest.size() when there is none, so the whole
    // rest becomes the input.
    const std::size_t cut = static_cast<std::size_t>(std::find(rest.begin(), rest.end(), 0) - rest.begin());
    auto terminated = [&](std::size_t from, std::size_t to) {
        std::vector<std::uint8_t> t(rest.begin() + static_cast<std::ptrdiff_t>(from),
                                    rest.begin() + static_cast<std::ptrdiff_t>(to));
        // Rounds up to whole units (5 bytes with unit 2 become 6), then four zero bytes end the
        // text for units of up to four bytes.
        t.resize((t.size() + unit - 1) / unit * unit);
        t.insert(t.end(), 4, 0);
        return t;
    };
    const std::vector<std::uint8_t> input = terminated(0, cut);
    // With no zero byte, cut + 1 would pass the end; the clamp leaves the format empty.
    const std::vector<std::uint8_t> format = terminated(std::min(cut + 1, rest.size()), rest.size());

    int i = 0;
    long long ll = 0;
    double d = 0;
    float f = 0;
    char text[16];
    char16_t wide[8];
    unsigned char byte = 0;
    short s = 0;
    // text and i are each passed twice, so later conversions overwrite earlier ones.
    VuDav::CharcodeSscanf(code, (mode >> 3) & 1, 65001, 1200, input.data(), format.data(), &i, &ll, &d, &f, text,
                          wide, &byte, &s, text, &i);
    return 0;
}
