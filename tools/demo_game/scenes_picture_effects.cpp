// The demo's scenes of moving pictures and their effects: for now the
// picture the image filters are seen on, written beside the other picture
// images.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

#include "feature_scenes.h"
#include "writers/png_file_writer.h"

namespace demo_game {

namespace {

namespace fs = std::filesystem;

// Strong colours for the filters: six saturated hue bands across the top
// half, a white-to-black ramp and a checker of primaries below, a bright
// disc over it all. A hue shift turns the bands, a blur softens the checker,
// an invert and the levels show on the ramp.
bool WriteFilterPicture(const fs::path& path) {
    constexpr int kW = 96, kH = 48;
    writers::PngSpec png;
    png.Width = kW;
    png.Height = kH;
    png.ColorType = 2;
    png.Samples.resize(static_cast<std::size_t>(kW) * kH * 3);
    static const std::uint16_t kBands[6][3] = {{255, 0, 0},   {255, 255, 0}, {0, 255, 0},
                                               {0, 255, 255}, {0, 0, 255},   {255, 0, 255}};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            std::uint16_t* p = &png.Samples[(static_cast<std::size_t>(y) * kW + x) * 3];
            const double disc = std::hypot(x - 72.0, y - 24.0);
            if (disc < 10) {
                p[0] = 255, p[1] = 240, p[2] = 200;
            } else if (y < kH / 2) {
                for (int c = 0; c < 3; ++c) p[c] = kBands[x * 6 / kW][c];
            } else if (x < kW / 2) {
                const auto g = static_cast<std::uint16_t>(255 - x * 255 / (kW / 2 - 1));
                p[0] = p[1] = p[2] = g;
            } else {
                const int cell = ((x / 4) + (y / 4)) % 3;
                p[0] = cell == 0 ? 255 : 0, p[1] = cell == 1 ? 255 : 0, p[2] = cell == 2 ? 255 : 0;
            }
        }
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    if (bytes.empty()) return false;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

bool AddPictureEffectScenes(Scenes& scenes) { return WriteFilterPicture(scenes.data / "Picture" / "demo_filters.png"); }

}  // namespace demo_game
