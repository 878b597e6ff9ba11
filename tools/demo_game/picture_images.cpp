#include "picture_images.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>

#include "writers/png_file_writer.h"

namespace demo_game {

namespace {

namespace fs = std::filesystem;

// An RGBA picture whose pixel (x, y) `shade` fills as red, green, blue and
// alpha; with `grey` a one-channel picture from the red value.
bool WritePng(const fs::path& path, int width, int height, bool grey,
              const std::function<void(int, int, std::uint16_t rgba[4])>& shade) {
    writers::PngSpec png;
    png.Width = width;
    png.Height = height;
    png.ColorType = grey ? 0 : 6;
    const std::size_t channels = grey ? 1 : 4;
    png.Samples.resize(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint16_t rgba[4] = {0, 0, 0, 255};
            shade(x, y, rgba);
            std::uint16_t* p = &png.Samples[(static_cast<std::size_t>(y) * width + x) * channels];
            for (std::size_t c = 0; c < channels; ++c) p[c] = rgba[c];
        }
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    if (bytes.empty()) return false;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::uint16_t Byte(double v) { return static_cast<std::uint16_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }

}  // namespace

bool WritePictureImages(const fs::path& data) {
    const fs::path folder = data / "Picture";
    bool ok = true;
    // Four cells of 64 side by side, each a shape of its own colour on a
    // dark square: shown with four divisions, pattern n picks cell n.
    ok = ok && WritePng(folder / "demo_cells.png", 256, 64, false, [](int x, int y, std::uint16_t* p) {
        static const int kColour[4][3] = {{230, 70, 60}, {240, 200, 60}, {70, 200, 90}, {80, 120, 240}};
        const int cell = x / 64, dx = x % 64 - 32, dy = y - 32;
        const bool inside = cell == 0   ? dx * dx + dy * dy < 24 * 24
                            : cell == 1 ? std::abs(dx) + std::abs(dy) < 26
                            : cell == 2 ? std::abs(dx) < 22 && std::abs(dy) < 22
                                        : dy > -24 && dy < 22 && std::abs(dx) * 2 < dy + 26;
        const bool border = x % 64 < 2 || x % 64 > 61 || y < 2 || y > 61;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint16_t>(border ? 250 : inside ? kColour[cell][c] : 40);
    });
    // A glowing orb whose alpha falls from the middle to nothing at the edge.
    ok = ok && WritePng(folder / "demo_glow.png", 96, 96, false, [](int x, int y, std::uint16_t* p) {
        const double r = std::hypot(x - 47.5, y - 47.5) / 48.0;
        p[0] = Byte(255 - 40 * r);
        p[1] = Byte(230 - 120 * r);
        p[2] = Byte(120 + 100 * r);
        p[3] = Byte(255 * (1 - r * r));
    });
    // A window frame: 3 x 3 cells of 16, a light rim round the corners and
    // edges, a translucent blue middle.
    ok = ok && WritePng(folder / "demo_frame.png", 48, 48, false, [](int x, int y, std::uint16_t* p) {
        const int edge = std::min(std::min(x, y), std::min(47 - x, 47 - y));
        const bool middle = x >= 16 && x < 32 && y >= 16 && y < 32;
        if (middle || edge >= 6) {
            p[0] = 30, p[1] = 50, p[2] = 130, p[3] = 200;
        } else if (edge >= 3) {
            p[0] = 230, p[1] = 230, p[2] = 250, p[3] = 255;
        } else {
            p[0] = 90, p[1] = 90, p[2] = 140, p[3] = 255;
        }
    });
    // A mask of the screen's size: round windows (0, drawing passes) in a
    // closed field (255, the screen kept) with soft edges, so a picture drawn
    // through it shows only through the windows.
    ok = ok && WritePng(folder / "demo_mask.png", 640, 480, true, [](int x, int y, std::uint16_t* p) {
        const double cx = (x % 160) - 80, cy = (y % 160) - 80;
        const double d = std::hypot(cx, cy);
        p[0] = Byte((d - 60) * 255 / 8);
    });
    return ok;
}

}  // namespace demo_game
