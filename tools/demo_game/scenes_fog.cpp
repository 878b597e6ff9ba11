// The demo's scenes of fog and panorama changes, below the gap in the start
// map's ground where the sky shows: a signpost that raises the mist by its
// fog number, each time in the next of the four blends at half opacity (it
// then drifts by the speeds of its image entry), one that clears it, and
// one that turns the sky behind the map to the mist's image and back by the
// panorama number. Every change is a write of the system variable.
#include "feature_scenes.h"

namespace demo_game {

namespace {

constexpr std::int32_t kFogNumber = 9000061, kFogBlend = 9000064, kFogOpacity = 9000065, kPanoramaNumber = 9000066;
// The next fog blend (0-3) and the panorama the sky post shows (0 or 1).
constexpr std::int32_t kNextBlend = 2000060, kSkyShown = 2000061;
constexpr std::int32_t kMistImage = 1;
constexpr const char* kSign = "CharaChip/demo_sign$.png";

// target := number, and target := variable.
writers::EventCommand SetNumber(std::int32_t target, std::int32_t value) {
    return Command({121, target, value, 0, 0x0C});
}
writers::EventCommand SetFromVariable(std::int32_t target, std::int32_t variable) {
    return Command({121, target, variable, 0, 0x08});
}

}  // namespace

bool AddFogScenes(Scenes& scenes) {
    // 65: the mist rises in the next blend.
    writers::MapEvent mist = DemoEvent(65, 8, 22, kSign, 0);
    mist.pages[0].commands = {SetFromVariable(kFogBlend, kNextBlend),
                              SetNumber(kFogOpacity, 128),
                              SetNumber(kFogNumber, kMistImage),
                              Command({121, kNextBlend, 1, 0, 0x0C | 0x100}),  // += 1
                              Command({121, kNextBlend, 4, 0, 0x0C | 0x500}),  // %= 4
                              Command({101}, 0, {"霧が立ちこめた"}),
                              writers::EventCommand()};
    // 66: the mist clears.
    writers::MapEvent clear = DemoEvent(66, 10, 22, kSign, 0);
    clear.pages[0].commands = {SetNumber(kFogNumber, -1), Command({101}, 0, {"霧が晴れた"}), writers::EventCommand()};
    // 67: the sky behind the map turns to the mist's image, and back.
    writers::MapEvent sky = DemoEvent(67, 8, 24, kSign, 0);
    sky.pages[0].commands = {Command({121, kSkyShown, 1, kSkyShown, 0x04 | 0x1000}),  // := 1 - itself
                             SetFromVariable(kPanoramaNumber, kSkyShown),
                             Command({101}, 0, {"空の様子が変わった"}),
                             writers::EventCommand()};
    for (writers::MapEvent* e : {&mist, &clear, &sky}) scenes.startMap.events.push_back(std::move(*e));
    return true;
}

}  // namespace demo_game
