// The map's frame step over a busy map: 500 events on a 100 x 100 tile map,
// half walking at random and half approaching the player, each stepping as
// soon as it stands still, for 600 frames per iteration. Beside it a model
// loop that does the least a walker costs: it glides each event toward its
// cell and, for each attempted step, scans the event list once for a
// blocker. Compare the rows' time per iteration (600 frames); the
// UpdateMap row's time divided by 600 is its share of a 16.6 ms frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_random.h"
#include "runtime/map/map_state.h"
#include "runtime/map/map_update.h"

namespace {

using namespace runtime;

constexpr std::int32_t kSide = 100;  // tiles
constexpr int kEvents = 500;
constexpr int kFrames = 600;

void BuildMap() {
    InitGameBasicData();
    GameBasic.bytes[2] = 4;
    TileSize = 32;
    FrameFactor = 1;
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    Game_MapState& map = MapState;
    map = Game_MapState();
    map.mapId = 0;
    map.map.info.width = kSide;
    map.map.info.height = kSide;
    map.map.layers.assign(3, std::vector<std::vector<std::int32_t>>(kSide, std::vector<std::int32_t>(kSide, kEmptyMapCell)));
    for (auto& column : map.map.layers[0]) column.assign(kSide, 0);
    map.tileFlags.assign(64, 0);
    map.events.clear();
    map.events.reserve(kEvents);
    std::srand(7);
    for (int k = 0; k < kEvents; ++k) {
        Game_Event event;
        event.id = k;
        event.graphicName = "walker.png";
        event.x = 2 * (std::rand() % kSide);
        event.y = 2 * (std::rand() % kSide);
        event.pixelX = event.x * 64;
        event.pixelY = event.y * 64;
        event.moveType = static_cast<std::int16_t>(k % 2 == 0 ? 2 : 3);
        event.moveFrequency = 0;
        event.moveSpeed = 4;
        event.currentPage = 0;
        map.events.push_back(event);
    }
    GamePlayer = Game_Player();
    GamePlayer.isPlayer = 1;
    GamePlayer.x = GamePlayer.y = kSide;
    GameRandom(kGameRandomSet, 12345);
}

void BM_UpdateMap(benchmark::State& state) {
    std::int64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BuildMap();
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame) UpdateMap(MapState);
        for (const Game_Event& e : MapState.events) steps += e.x + e.y;
        benchmark::DoNotOptimize(steps);
    }
}
BENCHMARK(BM_UpdateMap)->Unit(benchmark::kMillisecond);

struct ModelWalker {
    std::int32_t x, y, pixelX, pixelY, wait;
};

void BM_ModelWalkers(benchmark::State& state) {
    std::int64_t attempts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ModelWalker> walkers(kEvents);
        std::srand(7);
        for (ModelWalker& w : walkers) {
            w.x = 2 * (std::rand() % kSide);
            w.y = 2 * (std::rand() % kSide);
            w.pixelX = w.x * 64;
            w.pixelY = w.y * 64;
            w.wait = 0;
        }
        std::uint32_t seed = 12345;
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame) {
            for (ModelWalker& w : walkers) {
                const std::int32_t tx = w.x * 64, ty = w.y * 64;
                if (w.pixelX != tx || w.pixelY != ty) {
                    w.pixelX += w.pixelX < tx ? 16 : w.pixelX > tx ? -16 : 0;
                    w.pixelY += w.pixelY < ty ? 16 : w.pixelY > ty ? -16 : 0;
                    continue;
                }
                seed = seed * 1103515245u + 12345u;
                const int d = static_cast<int>((seed >> 16) & 3);
                const std::int32_t nx = w.x + (d == 1 ? -1 : d == 2 ? 1 : 0);
                const std::int32_t ny = w.y + (d == 0 ? 1 : d == 3 ? -1 : 0);
                ++attempts;
                if (nx < 0 || ny < 0 || nx > 2 * kSide - 2 || ny > 2 * kSide - 2) continue;
                bool free = true;
                for (const ModelWalker& other : walkers) {
                    if (&other != &w && std::abs(other.x - nx) <= 1 && other.y == ny) {
                        free = false;
                        break;
                    }
                }
                if (free) {
                    w.x = nx;
                    w.y = ny;
                }
            }
        }
        benchmark::DoNotOptimize(walkers.data());
    }
    state.counters["attempts_per_frame"] =
        static_cast<double>(attempts) / (static_cast<double>(kFrames) * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ModelWalkers)->Unit(benchmark::kMillisecond);

}  // namespace
