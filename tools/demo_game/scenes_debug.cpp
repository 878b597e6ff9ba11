// The demo's scenes of what test play shows in its windows: an event beside
// the start that comments on what it does, watches a variable it counts up
// and a picture number, so the debug window has something to scroll.
#include "feature_scenes.h"

namespace demo_game {

namespace {

constexpr std::int32_t kCountedVariable = 2000010;  // V10
constexpr std::int32_t kWatchesOn = 2000025;        // 1 once the watches are on
constexpr int kWatchedPicture = 1;

}  // namespace

bool AddDebugScenes(Scenes& scenes) {
    // Runs beside the player every two seconds; not drawn. The watches are
    // switched on in its first round only, so the window lists them once.
    writers::MapEvent watcher = DemoEvent(30, 24, 2, "", 2);
    watcher.pages[0].commands = {
        Command({111, 1, kWatchesOn, 0, 0x10 | 2}),  // not yet on
        Command({401, 1}),
        Command({106}, 1, {"ValWatch:ON=" + std::to_string(kCountedVariable)}),
        Command({106}, 1, {"PictureWatch:ON=" + std::to_string(kWatchedPicture)}),
        Command({121, kWatchesOn, 1, 0, 0x0C}, 1),
        Command({499}),
        Command({106}, 0, {"デモ: 2秒ごとに変数V10が1増えます (\\v[10])"}),
        Command({121, kCountedVariable, 1, 0, 0x010C}),  // V10 += 1
        Command({180, 120}),
        writers::EventCommand(),
    };
    scenes.startMap.events.push_back(std::move(watcher));
    return true;
}

}  // namespace demo_game
