#include "vudav/device_common/device_common.h"

#include <algorithm>
#include <memory>

namespace VuDav {

void ConvertRgbToMaxBrightness(int red, int green, int blue, std::uint8_t* outRed, std::uint8_t* outGreen,
                               std::uint8_t* outBlue) {
    if (red + green + blue == 0) {
        *outRed = *outGreen = *outBlue = 255;
        return;
    }
    const int c[3] = {std::min(red, 255), std::min(green, 255), std::min(blue, 255)};
    const int maximum = std::max({c[0], c[1], c[2]}), minimum = std::min({c[0], c[1], c[2]});
    if (maximum == minimum || maximum <= 0) {
        *outRed = *outGreen = *outBlue = 255;
        return;
    }
    const int s = 255 * (maximum - minimum) / maximum;
    std::uint8_t out[3];
    for (int i = 0; i < 3; ++i) {
        // Ties come out equal: a component equal to the largest is the
        // largest, one equal to the smallest the smallest.
        if (c[i] == maximum) {
            out[i] = 255;
        } else if (c[i] == minimum) {
            out[i] = static_cast<std::uint8_t>(255 - s);
        } else {
            const int f = 255 * (c[i] - minimum) / (maximum - minimum);
            out[i] = static_cast<std::uint8_t>(255 - s * (255 - f) / 255);
        }
    }
    *outRed = out[0];
    *outGreen = out[1];
    *outBlue = out[2];
}

const std::uint8_t* MaxBrightnessVolume() {
    // The texels depend on nothing but their place, so they are worked out
    // once a process: each device start (and every device reset) copies
    // them, where it worked out its two million conversions anew.
    static const std::unique_ptr<std::uint8_t[]> volume = [] {
        constexpr int n = kMaxBrightnessVolumeSide;
        std::unique_ptr<std::uint8_t[]> texels(new std::uint8_t[kMaxBrightnessVolumeBytes]);
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    std::uint8_t* t =
                        &texels[(static_cast<std::size_t>(z) * n * n + static_cast<std::size_t>(y) * n + x) * 4];
                    if (2 * x < 16 && 2 * y < 16 && 2 * z < 16) {
                        t[0] = t[1] = t[2] = 255;
                    } else {
                        ConvertRgbToMaxBrightness(2 * z, 2 * y, 2 * x, &t[0], &t[1], &t[2]);
                    }
                    t[3] = 255;
                }
        return texels;
    }();
    return volume.get();
}

host::ULONG ReleaseComInterface(host::IUnknown* object) { return object->Release(); }

}  // namespace VuDav
