// 256 sprites of 32x32 drawn into the 640x480 back screen through the graph
// drawing front end (DrawGraphAt on the software renderer), beside the bare
// software blit of the same graph's image (what the front end adds) and
// pixman compositing the same sprites: an opaque copy (SRC), a sprite with
// alpha (OVER) and a keyed sprite (OVER of a sprite whose key pixels have
// alpha 0), on a 32-bit screen.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <string>
#include <vector>

#include "sprite_fixture.h"
#include "vudav/base/base_functions.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/image/base_image_util.h"
#include "vudav/soft/soft_backend.h"

namespace {

using namespace VuDav;
using namespace sprite_fixture;

// The positions are built once at static initialisation, so the front-end, bare-blit and pixman
// variants all draw at the same places.
const Positions g_positions(7);

enum class Kind { Opaque, Alpha, Keyed };

// Software graphics started on a 640x480 32-bit screen with one sprite
// graph; shut down again at the end.
struct FrontEndScene {
    // The value -1 survives if graph creation fails, and RunFrontEnd checks for it.
    int graph = -1;
    explicit FrontEndScene(Kind kind) {
        // Start-up runs in this order: base functions, API choice 0, the 32-bit start screen, then
        // InitializeGraphics. SetDrawTarget(-2) is called only after graphics are up.
        InitializeBaseFunctions();
        SetGraphicsApiChoice(0);
        SetGraphicsStartScreen(kScreenW, kScreenH, 32);
        InitializeGraphics();
        SetDrawTarget(-2);
        BASEIMAGE picture{};
        CreateARGB8BaseImage(kSprite, kSprite, &picture);
        // For Keyed, a pixel whose alpha is under 128 becomes black with alpha 255, while others
        // keep their colour at alpha 255. For example, alpha 100 gives black and alpha 200 keeps
        // its colour. Only Alpha keeps the original alpha.
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x) {
                const std::uint32_t c = SpriteColor(x, y);
                int a = static_cast<int>(SpriteAlpha(x, y));
                // Keyed: black (the key colour) where the sprite is clear.
                const bool clear = kind == Kind::Keyed && a < 128;
                if (kind != Kind::Alpha) a = 255;
                SetBaseImagePixel(&picture, x, y, clear ? 0 : static_cast<int>(c >> 16 & 0xFF),
                                  clear ? 0 : static_cast<int>(c >> 8 & 0xFF), clear ? 0 : static_cast<int>(c & 0xFF),
                                  a);
            }
        BASEIMAGE source{};
        // Opaque and Keyed are blitted into an XRGB image and the ARGB picture is dropped. Alpha
        // uses the picture itself, so the single release at 431 frees it once.
        if (kind == Kind::Alpha) {
            source = picture;
        } else {
            CreateXRGB8BaseImage(kSprite, kSprite, &source);
            BlitBaseImage(0, 0, &picture, &source);
            ReleaseBaseImage(&picture);
        }
        // The third argument is 1 only for the keyed sprite.
        graph = CreateGraphFromBaseImage(&source, nullptr, kind == Kind::Keyed ? 1 : 0, 0);
        ReleaseBaseImage(&source);
        ClearDrawTarget();
    }
    // Graphics are shut down even when graph creation failed.
    ~FrontEndScene() { TerminateGraphics(); }
};

// Opaque draws with 0; Alpha and Keyed both draw with 1, the keyed sprite's black pixels being
// what differs.
int TransOf(Kind kind) { return kind == Kind::Opaque ? 0 : 1; }

void RunFrontEnd(benchmark::State& state, Kind kind) {
    FrontEndScene scene(kind);
    if (scene.graph < 0) {
        state.SkipWithError("no graph");
        return;
    }
    for (auto _ : state) {
        for (const auto& [x, y] : g_positions.xy) DrawGraphAt(x, y, scene.graph, TransOf(kind));
        benchmark::ClobberMemory();
    }
    // Items are pixels: draws times 32 x 32 per sprite.
    state.SetItemsProcessed(state.iterations() * kDraws * kSprite * kSprite);
}

// The same graph's image through the bare software blit.
void RunBareBlit(benchmark::State& state, Kind kind) {
    FrontEndScene scene(kind);
    // The screen's memory image and the graph entry come from the same scene, so the front end's
    // work is skipped but the pixels are identical.
    MEMIMG* screen = GetDrawTargetMemoryImage();
    const GRAPH_ENTRY* entry = GetGraphEntry(scene.graph);
    if (!screen || !entry) {
        state.SkipWithError("no graph");
        return;
    }
    for (auto _ : state) {
        for (const auto& [x, y] : g_positions.xy)
            MemImg_DrawImage(screen, SoftBackend_GraphView(entry), x, y, TransOf(kind), nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDraws * kSprite * kSprite);
}

void RunPixman(benchmark::State& state, Kind kind, pixman_op_t op) {
    std::vector<std::uint32_t> screenBits(static_cast<std::size_t>(kScreenW) * kScreenH, 0);
    std::vector<std::uint32_t> spriteBits(static_cast<std::size_t>(kSprite) * kSprite);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) {
            // The keyed alpha is forced to 0 or 255 at the 128 cut, matching the front end's key.
            // Channels are premultiplied; for example, a = 128 on channel 200 gives 200 * 128 /
            // 255 = 100.
            std::uint32_t a = SpriteAlpha(x, y);
            if (kind == Kind::Keyed) a = a < 128 ? 0 : 255;
            if (kind == Kind::Opaque) a = 255;
            const std::uint32_t c = SpriteColor(x, y);
            const auto mul = [a](std::uint32_t ch) { return ch * a / 255; };  // premultiplied
            spriteBits[static_cast<std::size_t>(y * kSprite + x)] =
                a << 24 | mul(c >> 16 & 0xFF) << 16 | mul(c >> 8 & 0xFF) << 8 | mul(c & 0xFF);
        }
    pixman_image_t* screen =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kScreenW, kScreenH, screenBits.data(), kScreenW * 4);
    // The opaque sprite uses x8r8g8b8, so its alpha byte is ignored and SRC is a plain copy.
    pixman_image_t* sprite = pixman_image_create_bits(kind == Kind::Opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, kSprite,
                                                      kSprite, spriteBits.data(), kSprite * 4);
    for (auto _ : state) {
        for (const auto& [x, y] : g_positions.xy)
            pixman_image_composite32(op, sprite, nullptr, screen, 0, 0, 0, 0, x, y, kSprite, kSprite);
        benchmark::ClobberMemory();
    }
    // Both images are unreferenced after timing; the vectors they wrap outlive them.
    pixman_image_unref(sprite);
    pixman_image_unref(screen);
    state.SetItemsProcessed(state.iterations() * kDraws * kSprite * kSprite);
}

struct Case {
    const char* name;
    Kind kind;
    pixman_op_t op;
    const char* opName;
};
// Each case yields three benchmarks (front end, bare blit, pixman), nine in all.
constexpr Case kCases[] = {
    {"Copy32", Kind::Opaque, PIXMAN_OP_SRC, "SRC"},
    {"Alpha32", Kind::Alpha, PIXMAN_OP_OVER, "OVER"},
    {"Keyed32", Kind::Keyed, PIXMAN_OP_OVER, "OVER"},
};

// The lambda runs at static initialisation, registering names such as BM_Copy32_DrawGraphAt,
// BM_Copy32_MemImg and BM_Copy32_Pixman_SRC. Each lambda captures its Case by value.
const bool g_registered = [] {
    for (const Case& c : kCases) {
        const std::string name = std::string("BM_") + c.name;
        benchmark::RegisterBenchmark((name + "_DrawGraphAt").c_str(),
                                     [c](benchmark::State& s) { RunFrontEnd(s, c.kind); });
        benchmark::RegisterBenchmark((name + "_MemImg").c_str(), [c](benchmark::State& s) { RunBareBlit(s, c.kind); });
        benchmark::RegisterBenchmark((name + "_Pixman_" + c.opName).c_str(),
                                     [c](benchmark::State& s) { RunPixman(s, c.kind, c.op); });
    }
    return true;
}();

}  // namespace
