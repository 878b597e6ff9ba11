#include "window_images.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "writers/png_file_writer.h"
#include "writers/wave_writer.h"

namespace demo_game {

namespace {

struct WindowRgba {
    int r, g, b, a;
};

std::vector<std::uint8_t> Png(int width, int height, const std::function<WindowRgba(int, int)>& pixel) {
    writers::PngSpec png;
    png.Width = width;
    png.Height = height;
    png.ColorType = 6;
    png.Samples.assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const WindowRgba c = pixel(x, y);
            std::uint16_t* p = &png.Samples[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint16_t>(c.r);
            p[1] = static_cast<std::uint16_t>(c.g);
            p[2] = static_cast<std::uint16_t>(c.b);
            p[3] = static_cast<std::uint16_t>(c.a);
        }
    return writers::WritePngBytes(png);
}

// How far (x, y) lies inside a w x h rectangle with corners rounded by
// `radius`: 0 on its outline, negative outside.
double Inside(int x, int y, int w, int h, double radius) {
    const double px = x + 0.5, py = y + 0.5;
    const double dx = std::max({radius - px, px - (w - radius), 0.0});
    const double dy = std::max({radius - py, py - (h - radius), 0.0});
    const double edge = std::min({px, py, w - px, h - py});
    if (dx > 0 && dy > 0) return radius - std::hypot(dx, dy);
    return edge;
}

// A down arrow that bobs a pixel a frame: 16 x 12 a frame.
WindowRgba PageCursorPixel(int x, int y) {
    static const int kBob[kPageCursorFrames] = {0, 1, 2, 1};
    const int frame = y / 12, fy = y % 12 - 2 - kBob[frame];
    const int half = 6 - fy * 6 / 7;  // the arrow narrows from 12 to a point over 7 rows
    const int dx = std::abs(2 * x + 1 - 16) / 2;
    if (fy < 0 || fy > 7 || dx > half + 1) return {0, 0, 0, 0};
    if (dx > half - 1 || fy == 0) return {40, 50, 90, 255};  // outline
    return {255, 240, 170, 255};
}

// The choice frame: 48 x 48, cut 3 x 3 into 16-pixel pieces; a dark blue
// panel under a light rim, its corners rounded within the corner pieces.
WindowRgba FramePixel(int x, int y) {
    const double d = Inside(x, y, 48, 48, 8.0);
    if (d < 0) return {0, 0, 0, 0};
    if (d < 1) return {200, 220, 255, 160};
    if (d < 3) return {220, 235, 255, 255};
    if (d < 4) return {60, 80, 150, 240};
    return {20, 30, 90, 215};
}

// The choice cursor: two frames of 48 x 48, a light bar that brightens.
WindowRgba CursorPixel(int x, int y) {
    const int frame = y / 48;
    const double d = Inside(x, y % 48, 48, 48, 6.0);
    if (d < 0) return {0, 0, 0, 0};
    if (d < 1.5) return {255, 255, 255, 220};
    return {200, 230, 255, frame == 0 ? 110 : 150};
}

std::vector<std::uint8_t> Tone(const std::vector<std::pair<double, double>>& notes) {
    constexpr std::uint32_t kRate = 22050;
    std::vector<std::uint8_t> bytes;
    for (const auto& [frequency, seconds] : notes) {
        const auto count = static_cast<std::size_t>(seconds * kRate);
        for (std::size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double envelope = std::min(1.0, t / 0.003) * std::exp(-5.0 * t / seconds);
            const double v = 0.45 * envelope * std::sin(2.0 * M_PI * frequency * t);
            const auto s = static_cast<std::int16_t>(std::lround(v * 32767.0));
            bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
        }
    }
    return writers::WritePcmWave(1, kRate, 16, bytes);
}

}  // namespace

std::vector<WindowFile> WindowFiles() {
    return {
        {kPageCursor, Png(16, 12 * kPageCursorFrames, PageCursorPixel)},
        {kChoiceFrame, Png(48, 48, FramePixel)},
        {kChoiceCursor, Png(48, 48 * kChoiceCursorFrames, CursorPixel)},
        // A short high tick, and two falling notes.
        {kCursorSound, Tone({{1320.0, 0.05}})},
        {kCancelSound, Tone({{660.0, 0.06}, {440.0, 0.09}})},
    };
}

}  // namespace demo_game
