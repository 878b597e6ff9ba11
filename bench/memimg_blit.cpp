// 32x32 sprites drawn into a 640x480 image by the software blit, beside
// pixman doing the nearest equivalent work: an opaque copy (SRC), a sprite
// with alpha (OVER), a keyed sprite (OVER of a sprite whose key pixels have
// alpha 0), 16-bit copies and a 16-bit sprite with alpha (OVER onto r5g6b5). Each iteration draws 256 sprites spread over
// the screen.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "vudav/soft/memimg.h"

namespace {

using namespace VuDav;

constexpr int kScreenW = 640, kScreenH = 480, kSprite = 32, kDraws = 256;

struct Positions {
    std::vector<std::pair<int, int>> xy;
    Positions() {
        std::mt19937 rng(7);
        for (int i = 0; i < kDraws; ++i)
            xy.emplace_back(static_cast<int>(rng() % (kScreenW - kSprite)),
                            static_cast<int>(rng() % (kScreenH - kSprite)));
    }
};
const Positions g_positions;

// A round sprite: opaque inside, a soft rim, transparent corners.
std::uint32_t SpriteAlpha(int x, int y) {
    const int dx = 2 * x - 31, dy = 2 * y - 31;
    const int r2 = dx * dx + dy * dy;
    if (r2 < 24 * 24) return 255;
    if (r2 > 31 * 31) return 0;
    return static_cast<std::uint32_t>(255 * (31 * 31 - r2) / (31 * 31 - 24 * 24));
}
std::uint32_t SpriteColor(int x, int y) {
    return static_cast<std::uint32_t>((x * 8) << 16 | (y * 8) << 8 | 0x40);
}

enum class Kind { Opaque, Alpha, Keyed };
constexpr std::uint32_t kKey = 0x00FF00FF;

struct OurScene {
    MEMIMG screen{}, sprite{};
    OurScene(int colorType, Kind kind) {
        MemImg_BuildBlendTables();
        const host::RECT area{0, 0, kScreenW, kScreenH};
        MemImg_SetDrawArea(&area);
        MemImg_SetBlendMode(0, 255);
        MemImg_SetDrawBright(0xFFFFFF);
        MemImg_CreatePlain(&screen, kScreenW, kScreenH, colorType);
        MemImg_FillRect(&screen, nullptr, 0x00336699);
        const std::int32_t key = colorType ? static_cast<std::int32_t>(kKey) : 0xF81F;
        MemImg_Create(&sprite, kSprite, kSprite, -1, key, colorType, 0, kind == Kind::Alpha, 0, nullptr);
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x) {
                const std::uint32_t a = SpriteAlpha(x, y), c = SpriteColor(x, y);
                std::uint32_t v =
                    colorType ? c | a << 24 : (c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x1F) | a << 16;
                if (kind == Kind::Keyed && a < 128) v = static_cast<std::uint32_t>(key);
                const int bytes = sprite.Base->ColorData->BytesPerPixel;
                std::memcpy(sprite.Pixels + y * sprite.Base->Pitch + x * bytes, &v, bytes);
            }
    }
    ~OurScene() {
        MemImg_Release(&sprite);
        MemImg_Release(&screen);
    }
};

struct PixmanScene {
    std::vector<std::uint32_t> screenBits, spriteBits;
    pixman_image_t* screen = nullptr;
    pixman_image_t* sprite = nullptr;
    PixmanScene(bool sixteen, Kind kind) {
        const int sbpp = sixteen ? 2 : 4;
        screenBits.assign(static_cast<std::size_t>(kScreenW * kScreenH * sbpp / 4), 0x00336699);
        spriteBits.assign(static_cast<std::size_t>(kSprite * kSprite), 0);
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x) {
                std::uint32_t a = SpriteAlpha(x, y);
                if (kind == Kind::Keyed) a = a < 128 ? 0 : 255;
                const std::uint32_t c = SpriteColor(x, y);
                std::uint32_t v = c | 0xFF000000u;
                if (kind != Kind::Opaque) {  // premultiplied
                    const auto mul = [a](std::uint32_t ch) { return ch * a / 255; };
                    v = a << 24 | mul(c >> 16 & 0xFF) << 16 | mul(c >> 8 & 0xFF) << 8 | mul(c & 0xFF);
                }
                if (sixteen && kind == Kind::Opaque) {
                    const auto h = static_cast<std::uint16_t>((c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x1F));
                    std::memcpy(reinterpret_cast<std::uint8_t*>(spriteBits.data()) + 2 * (y * kSprite + x), &h, 2);
                } else {
                    spriteBits[static_cast<std::size_t>(y * kSprite + x)] = v;
                }
            }
        const pixman_format_code_t screenFormat = sixteen ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8;
        // The 16-bit alpha sprite (alpha beside R5G6B5 in a 32-bit word) has
        // no pixman layout: pixman draws an a8r8g8b8 sprite instead.
        const bool sprite16 = sixteen && kind == Kind::Opaque;
        const pixman_format_code_t spriteFormat =
            sprite16 ? PIXMAN_r5g6b5 : kind == Kind::Opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8;
        screen = pixman_image_create_bits(screenFormat, kScreenW, kScreenH, screenBits.data(), kScreenW * sbpp);
        sprite = pixman_image_create_bits(spriteFormat, kSprite, kSprite, spriteBits.data(),
                                          kSprite * (sprite16 ? 2 : 4));
    }
    ~PixmanScene() {
        pixman_image_unref(sprite);
        pixman_image_unref(screen);
    }
};

void RunOurs(benchmark::State& state, int colorType, Kind kind) {
    OurScene scene(colorType, kind);
    const int key = kind == Kind::Opaque ? 0 : 1;
    for (auto _ : state) {
        for (const auto& [x, y] : g_positions.xy) MemImg_DrawImage(&scene.screen, &scene.sprite, x, y, key, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDraws * kSprite * kSprite);
}

void RunPixman(benchmark::State& state, bool sixteen, Kind kind, pixman_op_t op) {
    PixmanScene scene(sixteen, kind);
    for (auto _ : state) {
        for (const auto& [x, y] : g_positions.xy)
            pixman_image_composite32(op, scene.sprite, nullptr, scene.screen, 0, 0, 0, 0, x, y, kSprite, kSprite);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDraws * kSprite * kSprite);
}

void BM_Copy32_MemImg(benchmark::State& s) {
    RunOurs(s, 1, Kind::Opaque);
}
void BM_Copy32_Pixman_SRC(benchmark::State& s) {
    RunPixman(s, false, Kind::Opaque, PIXMAN_OP_SRC);
}
void BM_Alpha32_MemImg(benchmark::State& s) {
    RunOurs(s, 1, Kind::Alpha);
}
void BM_Alpha32_Pixman_OVER(benchmark::State& s) {
    RunPixman(s, false, Kind::Alpha, PIXMAN_OP_OVER);
}
void BM_Keyed32_MemImg(benchmark::State& s) {
    RunOurs(s, 1, Kind::Keyed);
}
void BM_Keyed32_Pixman_OVER(benchmark::State& s) {
    RunPixman(s, false, Kind::Keyed, PIXMAN_OP_OVER);
}
void BM_Copy16_MemImg(benchmark::State& s) {
    RunOurs(s, 0, Kind::Opaque);
}
void BM_Copy16_Pixman_SRC(benchmark::State& s) {
    RunPixman(s, true, Kind::Opaque, PIXMAN_OP_SRC);
}

void BM_Alpha16_MemImg(benchmark::State& s) { RunOurs(s, 0, Kind::Alpha); }
void BM_Alpha16_Pixman_OVER(benchmark::State& s) { RunPixman(s, true, Kind::Alpha, PIXMAN_OP_OVER); }

BENCHMARK(BM_Copy32_MemImg);
BENCHMARK(BM_Copy32_Pixman_SRC);
BENCHMARK(BM_Alpha32_MemImg);
BENCHMARK(BM_Alpha32_Pixman_OVER);
BENCHMARK(BM_Keyed32_MemImg);
BENCHMARK(BM_Keyed32_Pixman_OVER);
BENCHMARK(BM_Copy16_MemImg);
BENCHMARK(BM_Copy16_Pixman_SRC);
BENCHMARK(BM_Alpha16_MemImg);
BENCHMARK(BM_Alpha16_Pixman_OVER);

}  // namespace
