// The filter calls every device's filter tests run against the software
// bodies: one row per filter type with a software body, with arguments that
// reach its interesting branches, and the random pictures they run on;
// the scaling filters' reference in double precision.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vudav/filter/apply_graph_filter.h"
#include "vudav/filter/graph_filter.h"
#include "vudav/image/base_image.h"

namespace test_support {

struct GraphFilterCase {
    const char* Name;
    int Type;
    std::vector<VuDav::GRAPHFILTER_ARG> Values;
    bool Palette = false;  // pictures of four colours (the replacement finds them)
};

// Stands for the map graph in a gradient map's arguments.
inline constexpr int kGraphFilterMapGraph = -77;

inline std::vector<GraphFilterCase> GraphFilterCases() {
    using Args = std::vector<VuDav::GRAPHFILTER_ARG>;
    return {
        {"mono", 0, {40, -90}},
        {"gauss 8", 1, {8, 100}},
        {"gauss 16", 1, {16, 300}},
        {"gauss 32", 1, {32, 2500}},
        {"hsb shift", 5, {0, 75, 60, -40}},
        {"hsb shift back", 5, {0, -130, -70, 90}},
        {"hsb locked", 5, {1, 200, 30, 20}},
        {"invert", 6, Args{}},
        {"level", 7, {30, 200, 150, 10, 240}},
        {"level flat", 7, {100, 100, 80, 0, 255}},
        {"hsb pm", 23, {0, 45, 100, -20}},
        {"hsb locked pm", 23, {1, 300, -50, 0}},
        {"invert pm", 24, Args{}},
        {"level pm", 25, {0, 255, 220, 20, 200}},
        {"down-scale 2", 2, {2}},
        {"down-scale 4", 2, {4}},
        {"down-scale 8", 2, {8}},
        {"bright clip less", 3, {2, 100, 0}},
        {"bright clip greater filled", 3, {5, 140, 1, 0x336699, 200}},
        {"bright clip less filled pm", 21, {2, 90, 1, 0xC08040, 128}},
        {"bright clip greater pm", 21, {5, 60, 0}},
        {"brightness scale", 4, {40, 180}},
        {"brightness scale pm", 22, {0, 255}},
        {"two colour", 8, {120, 0x102030, 255, 0xF0E0D0, 77}},
        {"two colour pm", 26, {60, 0x804020, 100, 0x2040FF, 255}},
        {"gradient map", 9, {kGraphFilterMapGraph, 0}},
        {"gradient map reversed pm", 27, {kGraphFilterMapGraph, 1}},
        {"replacement", 10, {0x10, 0x20, 0x30, 0x80, 1, 2, 3, 4}, true},
        {"replacement pm", 28, {0x40, 0x50, 0x60, 0xFF, 9, 8, 7, 0x80}, true},
        {"premultiplied alpha", 11, Args{}},
        {"interpolated alpha", 12, Args{}},
    };
}

// Random ARGB pixels of the seed, or of the four colours the replacement
// rows look for.
inline std::vector<std::uint32_t> GraphFilterPicture(int w, int h, std::uint32_t seed, bool palette) {
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    static const std::uint32_t kPalette[4] = {0x80102030u, 0xFF405060u, 0x00000000u, 0x7F7F7F7Fu};
    for (auto& p : out) p = palette ? kPalette[rng() % 4] : rng();
    return out;
}

// A graph's pixels as the filters read them back, row after row of BGRA
// bytes; empty when the graph cannot be read.
inline std::vector<std::uint8_t> GraphFilterPixels(int graph) {
    VuDav::BASEIMAGE image{};
    std::vector<std::uint8_t> out;
    if (VuDav::GraphFilter_ReadRectToImage(graph, &image, nullptr) != 0) return out;
    for (int y = 0; y < image.Height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(image.Pixels) + static_cast<std::ptrdiff_t>(y) * image.Pitch;
        out.insert(out.end(), row, row + image.Width * 4);
    }
    VuDav::ReleaseBaseImage(&image);
    return out;
}

// Where two byte pictures of width w differ first, for the failure text;
// empty when they are equal.
inline std::string GraphFilterFirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                                              int w) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            const int px = static_cast<int>(i / 4);
            return "pixel (" + std::to_string(px % w) + ", " + std::to_string(px / w) + ") byte " +
                   std::to_string(i % 4) + ": " + std::to_string(a[i]) + " against " + std::to_string(b[i]);
        }
    return "";
}

// The scaling kernels in double precision, each axis's weights divided by
// their sum (the cubic's sum to one already).
inline double GraphFilterCubicWeight(double x) {
    x = std::fabs(x);
    if (x <= 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
    if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return 0.0;
}
inline double GraphFilterLanczosWeight(double x) {
    const double pi = 3.14159265358979323846;
    const auto sinc = [&](double v) { return std::fabs(v) < 1e-12 ? 1.0 : std::sin(pi * v) / (pi * v); };
    return std::fabs(x) >= 3.0 ? 0.0 : sinc(x) * sinc(x / 3.0);
}

// The whole w x h picture scaled onto width x height by the kernel,
// sample points at the pixels' middles, texels past the edge reading it.
inline std::vector<std::uint8_t> GraphFilterScaledReference(const std::vector<std::uint32_t>& src, int w, int h,
                                                            int width, int height, bool bicubic) {
    const int taps = bicubic ? 4 : 6;
    const auto weight = [&](double x) { return bicubic ? GraphFilterCubicWeight(x) : GraphFilterLanczosWeight(x); };
    std::vector<std::uint8_t> out;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const double px = (i + 0.5) * w / width - 0.5, py = (j + 0.5) * h / height - 0.5;
            const int bx = static_cast<int>(std::floor(px)), by = static_cast<int>(std::floor(py));
            double wx[6], wy[6], sx = 0.0, sy = 0.0;
            for (int k = 0; k < taps; ++k) {
                sx += wx[k] = weight(k - (taps / 2 - 1) - (px - bx));
                sy += wy[k] = weight(k - (taps / 2 - 1) - (py - by));
            }
            double sum[4] = {};
            for (int b = 0; b < taps; ++b) {
                const int y = std::clamp(by - (taps / 2 - 1) + b, 0, h - 1);
                for (int a = 0; a < taps; ++a) {
                    const int x = std::clamp(bx - (taps / 2 - 1) + a, 0, w - 1);
                    const std::uint32_t p = src[static_cast<std::size_t>(y) * w + x];
                    for (int c = 0; c < 4; ++c) sum[c] += wx[a] * wy[b] * static_cast<double>((p >> (8 * c)) & 255);
                }
            }
            for (double v : sum)
                out.push_back(static_cast<std::uint8_t>(std::clamp(std::floor(v / (sx * sy) + 0.5), 0.0, 255.0)));
        }
    }
    return out;
}

}  // namespace test_support
