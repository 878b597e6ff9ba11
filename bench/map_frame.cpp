// The whole demo-map frame at 640 x 480 on the software renderer, as the
// map scene draws it: the panorama, the three tile layers with autotiles,
// 30 characters with shadows (the player, five followers and 24 events of
// the demo's chip sets) and the fog at half opacity, on 32- and 16-bit
// screens; beside memcpy of one frame's bytes and of the bytes the frame's
// layers write (the panorama, every tile, cell and shadow drawn, the fog),
// each in cache and from memory. The frame runs again with 16 pictures on
// it, drawn by the picture layer after the map as the frame draws them: a
// full-screen picture at half opacity, a full-screen vignette whose own
// alpha leaves the middle clear, and 14 pictures of 64 x 64 with a round
// alpha edge, every other one turned by 30 degrees, zoomed to 150 % and
// toned.
//
// The demo game is written by its own writer into a temporary folder and
// started as the player starts it (start-up, title entry, the transfer to
// the start map); the view stands where the gap in the ground shows the
// panorama.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/map/game_character.h"
#include "runtime/map/game_event.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/picture_draw.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/shell/frame_update.h"
#include "runtime/shell/startup.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "vudav/base/base_functions.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"

namespace {

constexpr int kW = 640, kH = 480, kCharacters = 30;
const char* const kChipSets[] = {
    "CharaChip/demo_four_p3_kind0.png", "CharaChip/demo_eight_p3_kind0.png", "CharaChip/demo_four_p3_kind1T.png",
    "CharaChip/demo_eight_p3_kind2TX.png", "CharaChip/demo_person.png", "CharaChip/demo_hero.png"};

int StartScreen32() {
    VuDav::SetGraphicsApiChoice(0);
    VuDav::SetGraphicsStartScreen(kW, kH, 32);
    return VuDav::InitializeGraphics();
}

struct DemoFrame {
    runtime::Map_Scene scene;
    std::int64_t layerPixels = 0;  // what the frame's layers write, in pixels
    int depth = 0;
    bool ok = false;
    std::filesystem::path folder;

    // Start-up on a 32-bit software screen, once.
    DemoFrame() {
        using namespace runtime;
        folder = std::filesystem::temp_directory_path() / ("vudav_bench_map_frame_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        if (std::system((std::string(DEMO_GAME) + " '" + folder.string() + "' >/dev/null").c_str()) != 0) return;
        VuDav::InitializeBaseFunctions();
        StartOptions options;
        options.gameFolder = folder.string() + "/";
        options.initLibrary = &StartScreen32;
        options.exitAfterFrames = -1;
        if (RunGame(options) != 0) return;
        // The game's files are read into the cache once they are drawn;
        // the folder stays until the program ends, which removes it.
        depth = 32;
        scene.Construct();
        // Where the gap in the ground shows the sky (the view at rows 6-20).
        GameSystemState.transferX = 14;
        GameSystemState.transferY = 26;
        TransferPlayer(scene);
        for (std::size_t m = 0; m < GamePlayer.party.size(); ++m) {
            SetCharacterGraphic(GamePlayer.party[m], kChipSets[m % 6]);
            SetCharacterPosition(GamePlayer.party[m], 16 + 2 * static_cast<std::int32_t>(m), 26, 1);
        }
        const Game_Event model = MapState.events.empty() ? Game_Event() : MapState.events[0];
        const int events = kCharacters - 1 - static_cast<int>(GamePlayer.party.size());
        MapState.events.resize(static_cast<std::size_t>(events), model);
        for (int i = 0; i < events; ++i) {
            Game_Event& e = MapState.events[static_cast<std::size_t>(i)];
            e.id = i;
            SetCharacterGraphic(e, kChipSets[i % 6]);
            SetCharacterPosition(e, 2 + 6 * (i % 6), 14 + 4 * (i / 6), 1);
        }
        GameScreenState.fogSettings[0] = 1;
        GameScreenState.fogSettings[3] = 0;
        GameScreenState.fogSettings[4] = 128;
        // Panorama and fog cover the view; every tile of the view's layers,
        // every character's cell (32 x 48) and shadow (32 x 12).
        layerPixels = 2LL * kW * kH + static_cast<std::int64_t>(kCharacters) * 32 * (48 + 12);
        const std::int32_t top = MapState.displayY / 4 / 32, left = MapState.displayX / 4 / 32;
        for (const auto& layer : MapState.map.layers)
            for (int x = left; x < left + kW / 32 && x < static_cast<int>(layer.size()); ++x)
                for (int y = top; y < top + kH / 32 && y < static_cast<int>(layer[x].size()); ++y)
                    if (layer[x][y] != 100000) layerPixels += 32 * 32;
        ok = true;
    }
    ~DemoFrame() {
        std::error_code error;
        if (!folder.empty()) std::filesystem::remove_all(folder, error);
    }
    // The screen made again at the depth, with the graphics it drew with.
    bool At(int bits) {
        using namespace runtime;
        if (!ok) return false;
        if (bits == depth) return true;
        ReleaseAllGraphics();
        VuDav::TerminateGraphics();
        VuDav::SetGraphicsApiChoice(0);
        VuDav::SetGraphicsStartScreen(kW, kH, bits);
        if (VuDav::InitializeGraphics() != 0) return ok = false;
        RebuildSprites(scene);
        ResetMapTiles();
        depth = bits;
        return true;
    }
};

DemoFrame& Frame() {
    static DemoFrame frame;
    return frame;
}

constexpr int kPictures = 16, kSide = 64;

// A graph of w x h whose pixels `argb(x, y)` gives.
template <typename Pixel>
int MakeGraph(int w, int h, Pixel argb) {
    VuDav::BASEIMAGE image{};
    VuDav::CreateARGB8BaseImage(w, h, &image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) static_cast<std::uint32_t*>(image.Pixels)[y * image.Pitch / 4 + x] = argb(x, y);
    const int graph = VuDav::CreateGraphFromBaseImage(&image, nullptr, 1, 0);
    VuDav::ReleaseBaseImage(&image);
    return graph;
}

// The 16 pictures on the screen at its present depth; their graphs are
// deleted and the list emptied when the run ends. Returns the pixels they
// cover.
struct Pictures {
    int graphs[3] = {-1, -1, -1};
    std::int64_t pixels = 0;
    Pictures() {
        using namespace runtime;
        graphs[0] = MakeGraph(kW, kH, [](int x, int y) {
            return 0xff000000u | static_cast<std::uint32_t>(x * 255 / kW) << 16 |
                   static_cast<std::uint32_t>(y * 255 / kH) << 8 | 0x80u;
        });
        graphs[1] = MakeGraph(kW, kH, [](int x, int y) {
            const int dx = x - kW / 2, dy = y - kH / 2;
            const int d = dx * dx / 4 + dy * dy / 2;  // 0 in the middle, ~140k at the corners
            const std::uint32_t alpha = d < 20000 ? 0 : static_cast<std::uint32_t>(d > 120000 ? 255 : (d - 20000) * 255 / 100000);
            return alpha << 24 | 0x101020u;
        });
        graphs[2] = MakeGraph(kSide, kSide, [](int x, int y) {
            const int dx = x - kSide / 2, dy = y - kSide / 2;
            const std::uint32_t alpha = dx * dx + dy * dy < 30 * 30 ? 255 : 96;
            return alpha << 24 | static_cast<std::uint32_t>(x * 4) << 16 | static_cast<std::uint32_t>(y * 4) << 8 | 0x60u;
        });
        PictureList.Clear(false);
        for (int i = 0; i < kPictures; ++i) {
            Picture_State& p = PictureList.Pictures.emplace_back();
            p.Number = i;
            p.NoImage = 0;
            p.FramesTotal = 1;
            const bool full = i == 0 || i == kPictures - 1;
            p.PatternHandles = {graphs[i == 0 ? 0 : full ? 1 : 2]};
            p.CellWidth = p.StartCellWidth = full ? kW : kSide;
            p.CellHeight = p.StartCellHeight = full ? kH : kSide;
            p.TargetOpacity = p.StartOpacity = i == 0 ? 128 : 255;
            if (full) {
                pixels += kW * kH;
                continue;
            }
            p.TargetX = p.StartX = 40 + (i - 1) % 7 * 84;
            p.TargetY = p.StartY = 120 + (i - 1) / 7 * 140;
            if (i % 2 == 1) {
                p.TargetAngle = p.StartAngle = 300;
                p.TargetZoomX = p.StartZoomX = p.TargetZoomY = p.StartZoomY = 150;
                p.ToneTarget = p.ToneStart = 80 << 16 | 90 << 8 | 100;
                pixels += kSide * kSide * 9 / 4;
            } else {
                pixels += kSide * kSide;
            }
        }
        PictureList.RebuildSamples();
    }
    ~Pictures() {
        runtime::PictureList.Pictures.clear();
        runtime::PictureList.RebuildSamples();
        for (int graph : graphs) VuDav::DeleteGraphHandle(graph);
    }
};

// Args: bits per pixel, 1 with the 16 pictures.
void BM_DemoMapFrame(benchmark::State& state) {
    DemoFrame& f = Frame();
    const int bits = static_cast<int>(state.range(0));
    if (!f.At(bits)) {
        state.SkipWithError("the demo game did not start");
        return;
    }
    VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
    const bool withPictures = state.range(1) != 0;
    std::optional<Pictures> pictures;
    if (withPictures) pictures.emplace();
    auto frame = [&] {
        runtime::DrawMap(f.scene);
        if (withPictures) runtime::DrawPictureLayer(0);
    };
    frame();  // loads what the frame draws
    for (auto _ : state) {
        frame();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH * bits / 8);
    state.counters["layer_bytes"] =
        static_cast<double>((f.layerPixels + (pictures ? pictures->pixels : 0)) * bits / 8);
}
BENCHMARK(BM_DemoMapFrame)
    ->Args({32, 0})
    ->Args({32, 1})
    ->Args({16, 0})
    ->Args({16, 1})
    ->Unit(benchmark::kMicrosecond);

// memcpy of `bytes` a turn: in cache the same two buffers; from memory a
// new place in 256 MiB each turn.
void Copy(benchmark::State& state, std::size_t bytes, bool fromMemory) {
    const std::size_t pool = fromMemory ? (std::size_t{256} << 20) : bytes;
    std::vector<std::uint8_t> source(pool + bytes, 1), target(pool + bytes, 2);
    std::size_t at = 0;
    for (auto _ : state) {
        std::memcpy(target.data() + at, source.data() + at, bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        if (fromMemory) at = (at + bytes + 4096) % pool;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Args: bits per pixel, 1 from memory.
void BM_MemcpyFrame(benchmark::State& state) {
    Copy(state, static_cast<std::size_t>(kW * kH * state.range(0) / 8), state.range(1) != 0);
}
BENCHMARK(BM_MemcpyFrame)->Args({32, 0})->Args({32, 1})->Args({16, 0})->Args({16, 1})->Unit(benchmark::kMicrosecond);

void BM_MemcpyLayerBytes(benchmark::State& state) {
    DemoFrame& f = Frame();
    if (!f.ok) {
        state.SkipWithError("the demo game did not start");
        return;
    }
    Copy(state, static_cast<std::size_t>(f.layerPixels * state.range(0) / 8), state.range(1) != 0);
}
BENCHMARK(BM_MemcpyLayerBytes)->Args({32, 0})->Args({32, 1})->Args({16, 0})->Args({16, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
