// 32x32 sprites drawn into a 640x480 image by the software blit, beside
// pixman doing the nearest equivalent work: an opaque copy (SRC), a sprite
// with alpha (OVER), a keyed sprite (OVER of a sprite whose key pixels have
// alpha 0), 16-bit copies and a 16-bit sprite with alpha (OVER onto r5g6b5). Each iteration draws 256 sprites spread over
// the screen.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <string>
#include <vector>

#include "sprite_fixture.h"
#include "vudav/soft/memimg.h"

namespace {

using namespace VuDav;
using namespace sprite_fixture;

// Same positions for both sides of each case, so each pair draws over the same pixels.
const Positions g_positions(7);

enum class Kind { Opaque, Alpha, Keyed };
// The 32-bit key colour; 16-bit sprites use 0xF81F instead.
constexpr std::uint32_t kKey = 0x00FF00FF;

struct OurScene {
    MEMIMG screen{}, sprite{};
    OurScene(int colorType, Kind kind) {
        // These calls set draw state that names no image, so they run before any draw: full-screen
        // clipping, blend mode 0 at 255 and a white draw brightness.
        MemImg_BuildBlendTables();
        const host::RECT area{0, 0, kScreenW, kScreenH};
        MemImg_SetDrawArea(&area);
        MemImg_SetBlendMode(0, 255);
        MemImg_SetDrawBright(0xFFFFFF);
        MemImg_CreatePlain(&screen, kScreenW, kScreenH, colorType);
        MemImg_FillRect(&screen, nullptr, 0x00336699);
        const std::int32_t key = colorType ? static_cast<std::int32_t>(kKey) : 0xF81F;
        // Only Kind::Alpha sprites carry an alpha channel; keyed sprites mark clear pixels with
        // the key colour instead.
        MemImg_Create(&sprite, kSprite, kSprite, -1, key, colorType, 0, kind == Kind::Alpha, 0, nullptr);
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x) {
                const std::uint32_t a = SpriteAlpha(x, y), c = SpriteColor(x, y);
                std::uint32_t v =
                    colorType ? c | a << 24 : To565(c) | a << 16;
                // Alpha 100 becomes the key colour and alpha 200 keeps its colour; pixman's side
                // cuts at the same 128 so both skip the same pixels.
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
        // The fill is per 32-bit word, so on the 16-bit screen each word holds two pixels; it only
        // sets the starting contents.
        screenBits.assign(static_cast<std::size_t>(kScreenW * kScreenH * sbpp / 4), 0x00336699);
        spriteBits.assign(static_cast<std::size_t>(kSprite * kSprite), 0);
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x) {
                std::uint32_t a = SpriteAlpha(x, y);
                // Keyed sprites get all-or-nothing alpha, so OVER either leaves the screen or
                // copies the sprite pixel, as a keyed blit does.
                if (kind == Kind::Keyed) a = a < 128 ? 0 : 255;
                const std::uint32_t c = SpriteColor(x, y);
                // Opaque sprites keep full alpha and are not premultiplied.
                std::uint32_t v = c | 0xFF000000u;
                if (kind != Kind::Opaque) {  // premultiplied
                    const auto mul = [a](std::uint32_t ch) { return ch * a / 255; };
                    v = a << 24 | mul(c >> 16 & 0xFF) << 16 | mul(c >> 8 & 0xFF) << 8 | mul(c & 0xFF);
                }
                // The 16-bit opaque sprite is packed two pixels a word at byte offset 2 * (y * 32
                // + x), using only the first half of spriteBits.
                if (sixteen && kind == Kind::Opaque) {
                    const std::uint16_t h = To565(c);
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
    // Alpha and keyed sprites draw with key 1, opaque ones with 0.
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

// Each case runs ours and then pixman's nearest equivalent, registered as
// BM_<name>_MemImg and BM_<name>_Pixman_<op>.
struct Case {
    const char* name;
    int colorType;  // 1: 32-bit, 0: 16-bit
    Kind kind;
    // pixman's peer operator; opName must name it, since it ends the registered benchmark name.
    pixman_op_t op;
    const char* opName;
};
// Five cases; there is no 16-bit keyed case.
constexpr Case kCases[] = {
    {"Copy32", 1, Kind::Opaque, PIXMAN_OP_SRC, "SRC"},   {"Alpha32", 1, Kind::Alpha, PIXMAN_OP_OVER, "OVER"},
    {"Keyed32", 1, Kind::Keyed, PIXMAN_OP_OVER, "OVER"}, {"Copy16", 0, Kind::Opaque, PIXMAN_OP_SRC, "SRC"},
    {"Alpha16", 0, Kind::Alpha, PIXMAN_OP_OVER, "OVER"},
};

// Runs at static initialisation, registering each case before the benchmark main runs; the flag
// only exists to force the call.
const bool g_registered = [] {
    for (const Case& c : kCases) {
        const std::string name = std::string("BM_") + c.name;
        benchmark::RegisterBenchmark((name + "_MemImg").c_str(),
                                     [c](benchmark::State& s) { RunOurs(s, c.colorType, c.kind); });
        benchmark::RegisterBenchmark((name + "_Pixman_" + c.opName).c_str(),
                                     [c](benchmark::State& s) { RunPixman(s, c.colorType == 0, c.kind, c.op); });
    }
    return true;
}();

}  // namespace
