// 32x32 sprites blended into a 640x480 image by the software blit in the
// blend modes, beside pixman doing the nearest equivalent work:
//   alpha blend at a constant parameter     - OVER through a solid mask
//   alpha blend of a sprite with alpha      - OVER of a8r8g8b8 through a solid mask
//   additive                                - ADD
//   multiply                                - MULTIPLY
// Each iteration draws 256 sprites spread over the screen.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "sprite_fixture.h"
#include "vudav/soft/memimg.h"

namespace {

using namespace VuDav;
using namespace sprite_fixture;

// Blend parameter shared by both sides: our draws get it as the blend mode's parameter, and pixman
// gets it as the solid mask's alpha (160 * 257 = 41120 of 65535, the same 160/255 fraction).
constexpr int kParam = 160;

// Both sides draw at these same positions, so our blit and pixman touch the same screen pixels
// each iteration.
const Positions g_positions(11);

// Owns our screen and sprite for one benchmark run; the blend mode and parameter reach the draws
// only through MakeSoftScreen.
struct OurScene {
    MEMIMG screen{}, sprite{};
    OurScene(int colorType, bool alpha, int mode, int param) {
        MakeSoftScreen(&screen, colorType, mode, param);
        MemImg_Create(&sprite, kSprite, kSprite, -1, 0, colorType, 0, alpha, 0, nullptr);
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x) {
                const std::uint32_t a = SpriteAlpha(x, y), c = SpriteColor(x, y);
                // 32-bit packs the colour in bits 0-23 and the alpha in bits 24-31; 16-bit packs
                // the R5G6B5 colour in bits 0-15 and the alpha in bits 16-23. Only the image's
                // BytesPerPixel bytes of v are copied into the row.
                const std::uint32_t v = colorType ? c | (alpha ? a << 24 : 0) : To565(c) | (alpha ? a << 16 : 0);
                const int bytes = sprite.Base->ColorData->BytesPerPixel;
                std::memcpy(sprite.Pixels + y * sprite.Base->Pitch + x * bytes, &v, bytes);
            }
    }
    ~OurScene() {
        MemImg_Release(&sprite);
        MemImg_Release(&screen);
        // The blend mode is set by a call that names no image, so it outlives this scene;
        // resetting it stops one benchmark's mode leaking into the next.
        MemImg_SetBlendMode(0, 0);
    }
};

// pixman wraps the vectors' memory without copying it. The destructor body unrefs the images
// before the vectors are destroyed, so the bits outlive the images.
struct PixmanScene {
    std::vector<std::uint32_t> screenBits, spriteBits;
    pixman_image_t* screen = nullptr;
    pixman_image_t* sprite = nullptr;
    pixman_image_t* mask = nullptr;
    PixmanScene(bool sixteen, bool alpha, int maskAlpha) {
        const int sbpp = sixteen ? 2 : 4;
        // Sized in 32-bit words: 640 * 480 * 2 / 4 = 153600 words for 16-bit (two pixels a word),
        // 307200 for 32-bit.
        screenBits.assign(static_cast<std::size_t>(kScreenW * kScreenH * sbpp / 4), sixteen ? 0x33333333u : 0x00336699u);
        spriteBits.assign(static_cast<std::size_t>(kSprite * kSprite), 0);
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x) {
                const std::uint32_t a = alpha ? SpriteAlpha(x, y) : 255;
                const std::uint32_t c = SpriteColor(x, y);
                // For example a channel of 200 at alpha 128 becomes 200 * 128 / 255 = 100, as
                // pixman's a8r8g8b8 expects.
                const auto mul = [a](std::uint32_t ch) { return ch * a / 255; };  // premultiplied
                spriteBits[static_cast<std::size_t>(y * kSprite + x)] =
                    a << 24 | mul(c >> 16 & 0xFF) << 16 | mul(c >> 8 & 0xFF) << 8 | mul(c & 0xFF);
            }
        screen = pixman_image_create_bits(sixteen ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, kScreenW, kScreenH,
                                          screenBits.data(), kScreenW * sbpp);
        sprite = pixman_image_create_bits(alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kSprite, kSprite,
                                          spriteBits.data(), kSprite * 4);
        // A negative maskAlpha leaves mask null, so ADD and MULTIPLY composite with no mask at
        // all.
        if (maskAlpha >= 0) {
            // Widens 8 bits to pixman's 16: 255 * 257 = 65535, so full alpha maps exactly to full.
            const auto v = static_cast<std::uint16_t>(maskAlpha * 257);
            const pixman_color_t color{v, v, v, v};
            mask = pixman_image_create_solid_fill(&color);
        }
    }
    ~PixmanScene() {
        if (mask != nullptr) pixman_image_unref(mask);
        pixman_image_unref(sprite);
        pixman_image_unref(screen);
    }
};

void RunOurs(benchmark::State& state, int colorType, bool alpha, int mode, int param) {
    OurScene scene(colorType, alpha, mode, param);
    // The key argument is 1 only for sprites with alpha; opaque sprites are drawn with 0.
    const int key = alpha ? 1 : 0;
    for (auto _ : state) {
        for (const auto& [x, y] : g_positions.xy) MemImg_DrawImage(&scene.screen, &scene.sprite, x, y, key, nullptr);
        // Keeps the compiler from treating the screen stores as dead and dropping them.
        benchmark::ClobberMemory();
    }
    // Counts every sprite pixel, 1024 per draw, including those the blit may skip.
    state.SetItemsProcessed(state.iterations() * kDraws * kSprite * kSprite);
}

void RunPixman(benchmark::State& state, bool sixteen, bool alpha, pixman_op_t op, int maskAlpha) {
    PixmanScene scene(sixteen, alpha, maskAlpha);
    for (auto _ : state) {
        for (const auto& [x, y] : g_positions.xy)
            pixman_image_composite32(op, scene.sprite, scene.mask, scene.screen, 0, 0, 0, 0, x, y, kSprite, kSprite);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDraws * kSprite * kSprite);
}

// Alpha blend of an opaque sprite at a constant parameter.
void BM_Mode1Param32_MemImg(benchmark::State& s) { RunOurs(s, 1, false, 1, kParam); }
void BM_Mode1Param32_Pixman_OVER_SolidMask(benchmark::State& s) {
    RunPixman(s, false, false, PIXMAN_OP_OVER, kParam);
}
void BM_Mode1Param16_MemImg(benchmark::State& s) { RunOurs(s, 0, false, 1, kParam); }
void BM_Mode1Param16_Pixman_OVER_SolidMask(benchmark::State& s) {
    RunPixman(s, true, false, PIXMAN_OP_OVER, kParam);
}
// Alpha blend of a sprite with per-pixel alpha (keyed: clear pixels skipped).
void BM_Mode1Alpha32_MemImg(benchmark::State& s) { RunOurs(s, 1, true, 1, kParam); }
void BM_Mode1Alpha32_Pixman_OVER_SolidMask(benchmark::State& s) {
    RunPixman(s, false, true, PIXMAN_OP_OVER, kParam);
}
// Additive and multiply of an opaque sprite.
void BM_Mode2Add32_MemImg(benchmark::State& s) { RunOurs(s, 1, false, 2, 255); }
// -1: no mask, the plain ADD of the opaque sprite.
void BM_Mode2Add32_Pixman_ADD(benchmark::State& s) { RunPixman(s, false, false, PIXMAN_OP_ADD, -1); }
void BM_Mode2Add16_MemImg(benchmark::State& s) { RunOurs(s, 0, false, 2, 255); }
void BM_Mode2Add16_Pixman_ADD(benchmark::State& s) { RunPixman(s, true, false, PIXMAN_OP_ADD, -1); }
void BM_Mode4Mul32_MemImg(benchmark::State& s) { RunOurs(s, 1, false, 4, 255); }
void BM_Mode4Mul32_Pixman_MULTIPLY(benchmark::State& s) { RunPixman(s, false, false, PIXMAN_OP_MULTIPLY, -1); }

// Registered in pairs, ours then pixman's peer, so each comparison sits together in the output.
BENCHMARK(BM_Mode1Param32_MemImg);
BENCHMARK(BM_Mode1Param32_Pixman_OVER_SolidMask);
BENCHMARK(BM_Mode1Param16_MemImg);
BENCHMARK(BM_Mode1Param16_Pixman_OVER_SolidMask);
BENCHMARK(BM_Mode1Alpha32_MemImg);
BENCHMARK(BM_Mode1Alpha32_Pixman_OVER_SolidMask);
BENCHMARK(BM_Mode2Add32_MemImg);
BENCHMARK(BM_Mode2Add32_Pixman_ADD);
BENCHMARK(BM_Mode2Add16_MemImg);
BENCHMARK(BM_Mode2Add16_Pixman_ADD);
BENCHMARK(BM_Mode4Mul32_MemImg);
BENCHMARK(BM_Mode4Mul32_Pixman_MULTIPLY);

}  // namespace
