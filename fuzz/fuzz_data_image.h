// Shared by the game-data fuzz targets: the input as a data-file image with
// its header's seed bytes (offsets 0, 3 and 9) cleared, so the damage rule,
// which ends the program by design, never runs; the scrambling itself is
// covered by the data-file reader's target.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> UnseededImage(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> image(data, data + size);
    for (std::size_t offset : {0u, 3u, 9u}) {
        if (offset < image.size()) image[offset] = 0;
    }
    return image;
}
