// Debian's image tools as peers of the readers and writers: netpbm files
// written and read here, and commands run on files in a scratch folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace image_test {

inline bool HaveTool(const char* path) { return std::ifstream(path).good(); }

// Runs a shell command; true when it exited 0.
inline bool Run(const std::string& command) {
    return std::system(("(" + command + ")" + (std::getenv("IMAGE_TEST_VERBOSE") ? "" : " >/dev/null 2>&1")).c_str()) == 0;
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}
inline void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A binary PGM (channels 1) or PPM (channels 3) of 8-bit samples.
inline std::vector<std::uint8_t> MakePnm(int width, int height, int channels, const std::vector<std::uint8_t>& samples) {
    std::ostringstream head;
    head << (channels == 1 ? "P5" : "P6") << "\n" << width << " " << height << "\n255\n";
    const std::string h = head.str();
    std::vector<std::uint8_t> out(h.begin(), h.end());
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

struct Pnm {
    int Width = 0, Height = 0, Channels = 0;
    std::vector<std::uint8_t> Samples;
};

// Reads P5/P6 with a maximum of 255; Channels 0 when it is not one.
inline Pnm ParsePnm(const std::vector<std::uint8_t>& file) {
    Pnm p;
    std::size_t pos = 0;
    auto token = [&]() {
        std::string t;
        while (pos < file.size()) {
            const char c = static_cast<char>(file[pos]);
            if (c == '#') {
                while (pos < file.size() && file[pos] != '\n') ++pos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                if (!t.empty()) break;
                ++pos;
            } else {
                t += c;
                ++pos;
            }
        }
        return t;
    };
    const std::string magic = token();
    if (magic != "P5" && magic != "P6") return p;
    p.Width = std::atoi(token().c_str());
    p.Height = std::atoi(token().c_str());
    if (std::atoi(token().c_str()) != 255) return p;
    ++pos;
    p.Channels = magic == "P5" ? 1 : 3;
    p.Samples.assign(file.begin() + static_cast<std::ptrdiff_t>(pos), file.end());
    return p;
}

// A picture with edges, gradients and noise: what lossy codecs meet.
inline std::vector<std::uint8_t> TestPicture(int width, int height, int channels, std::uint32_t seed) {
    std::vector<std::uint8_t> s(static_cast<std::size_t>(width) * height * channels);
    std::uint32_t x = seed;
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width; ++i)
            for (int c = 0; c < channels; ++c) {
                x = x * 1103515245u + 12345u;
                const int base = ((i / 8 + y / 8) % 2) * 120 + i * 3 + y * (c + 1);
                s[(static_cast<std::size_t>(y) * width + i) * channels + c] = static_cast<std::uint8_t>(base + ((x >> 16) & 7));
            }
    return s;
}

}  // namespace image_test
