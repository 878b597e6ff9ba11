// The scene both blit benchmarks draw: 32x32 sprites at kDraws places spread
// over a 640x480 image, and the sprite's pixels.
#pragma once
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "vudav/soft/memimg.h"

namespace sprite_fixture {

constexpr int kScreenW = 640, kScreenH = 480, kSprite = 32, kDraws = 256;

// Top-left corners of the draws, the same for every run with one seed.
struct Positions {
    std::vector<std::pair<int, int>> xy;
    explicit Positions(unsigned seed) {
        std::mt19937 rng(seed);
        for (int i = 0; i < kDraws; ++i) {
            // x drawn before y with every compiler (a braced list is evaluated in order).
            xy.push_back({static_cast<int>(rng() % (kScreenW - kSprite)),
                          static_cast<int>(rng() % (kScreenH - kSprite))});
        }
    }
};

// A round sprite: opaque inside, a soft rim, transparent corners.
inline std::uint32_t SpriteAlpha(int x, int y) {
    const int dx = 2 * x - 31, dy = 2 * y - 31;
    const int r2 = dx * dx + dy * dy;
    if (r2 < 24 * 24) return 255;
    if (r2 > 31 * 31) return 0;
    return static_cast<std::uint32_t>(255 * (31 * 31 - r2) / (31 * 31 - 24 * 24));
}
inline std::uint32_t SpriteColor(int x, int y) {
    return static_cast<std::uint32_t>((x * 8) << 16 | (y * 8) << 8 | 0x40);
}
inline std::uint16_t To565(std::uint32_t c) {
    return static_cast<std::uint16_t>((c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x1F));
}

// The software screen every side of a software-renderer benchmark draws on:
// the draw state set for the whole screen, the image made and filled.
inline void MakeSoftScreen(VuDav::MEMIMG* screen, int colorType, int mode, int param) {
    using namespace VuDav;
    MemImg_BuildBlendTables();
    const host::RECT area{0, 0, kScreenW, kScreenH};
    MemImg_SetDrawArea(&area);
    MemImg_SetBlendMode(mode, param);
    MemImg_SetDrawBright(0xFFFFFF);
    MemImg_CreatePlain(screen, kScreenW, kScreenH, colorType);
    MemImg_FillRect(screen, nullptr, colorType ? 0x00336699u : 0x3333u);
}

}  // namespace sprite_fixture
