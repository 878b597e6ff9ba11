// PNG files made through libpng from known samples, for tests, benchmarks
// and fuzz seeds: every colour type and depth, interlaced or not, with or
// without tRNS, with a forced row filter.
#pragma once
#include <cstdint>
#include <vector>

namespace writers {

struct PngSpec {
    int Width = 1;
    int Height = 1;
    int ColorType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int Depth = 8;
    bool Interlaced = false;
    // -1 lets libpng choose; 0-4 forces that filter on every row.
    int Filter = -1;
    int CompressionLevel = 6;
    // Height rows of Width times samples-a-pixel values, each below 2^Depth.
    std::vector<std::uint16_t> Samples;
    // Palette entries as red, green, blue (colour type 3).
    std::vector<std::uint8_t> Palette;
    // Palette alphas (type 3) or the key values (1 for grey, 3 for RGB).
    std::vector<std::uint16_t> Trns;
};

int PngSamplesPerPixel(int colorType);
// The file's bytes; empty when libpng refused the description.
std::vector<std::uint8_t> WritePngBytes(const PngSpec& spec);

// Replaces the chunk of this type at or after `fromOffset` with new data and
// a correct CRC; returns false when there is none. For damage tests.
bool ReplacePngChunk(std::vector<std::uint8_t>& file, const char type[4], const std::vector<std::uint8_t>& data);
// Appends or inserts a chunk before IEND with a correct CRC.
void InsertPngChunkBeforeIend(std::vector<std::uint8_t>& file, const char type[4], const std::vector<std::uint8_t>& data);

}  // namespace writers
