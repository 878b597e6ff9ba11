// Writes WAVE and RF64 files: integer PCM or 32-bit float, chunks in any
// order (LIST, odd-sized and unknown chunks, "smpl" before or after the
// data), and the ds64 chunk of RF64. Sizes can be overridden to make damaged
// files for tests.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace writers {

struct WaveChunk {
    std::string Id;  // four characters
    std::vector<std::uint8_t> Body;
    // The size field as written; none: the body's size (for an RF64 data
    // chunk: 0xFFFFFFFF, the real size going to ds64).
    std::optional<std::uint32_t> SizeField;
};

struct WaveFileLayout {
    bool Rf64 = false;
    // RF64's 64-bit data size; none: the data chunk's body size.
    std::optional<std::uint64_t> Ds64DataSize;
    // The chunks after "WAVE" in order; an RF64 file gets ds64 written first.
    std::vector<WaveChunk> Chunks;
};

// "fmt " bodies. The PCM one is 16 bytes unless `cbSize` is given (18).
std::vector<std::uint8_t> WavePcmFormat(int channels, std::uint32_t rate, int bitsPerSample,
                                        std::optional<std::uint16_t> cbSize = std::nullopt);
std::vector<std::uint8_t> WaveFloatFormat(int channels, std::uint32_t rate);
// A "smpl" body with one loop (start and end in sample frames).
std::vector<std::uint8_t> WaveSmplBody(std::uint32_t loopStart, std::uint32_t loopEnd);

WaveChunk MakeWaveChunk(const std::string& id, std::vector<std::uint8_t> body);

std::vector<std::uint8_t> WriteWaveFile(const WaveFileLayout& layout);

// The common case: "fmt " then "data".
std::vector<std::uint8_t> WritePcmWave(int channels, std::uint32_t rate, int bitsPerSample,
                                       const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> WriteFloatWave(int channels, std::uint32_t rate, const std::vector<float>& samples);

}  // namespace writers
