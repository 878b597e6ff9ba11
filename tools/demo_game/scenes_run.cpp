// The demo's scenes of events that run: waits, loops, a page switch, an
// erase with a fade, a move route waited for and a shake of the screen.
//
// Along the top of the map's second screen stand two signposts. Talking to
// the first starts the scene; the second asks for one of two variants of
// it first: one that ends the game when the scene is over, and one that
// then loops without end (no wait in its loop, so every few frames the
// step budget is spent and the error window reports a probable endless
// loop, while the game runs on). Each signpost works once a game.
#include "chip_sets.h"
#include "feature_scenes.h"

namespace demo_game {

namespace {

// The scene's variables: its stage (0 not started, 1 running, 2 over), the
// loop's count, the mark the switched page sets, the variant (0 none, 1 end
// the game, 2 loop without end) and the endless loop's count.
constexpr std::int32_t kStage = 2000015, kCount = 2000016, kSwitched = 2000017, kVariant = 2000018,
                       kEndlessCount = 2000019;
// The event whose page switches when the count reaches it, the one erased
// with a fade and the one moved by a route; the signpost of the variants.
// The signpost's id is below the routed walker's beside it: the events are
// kept in id order, and a player standing half a tile right of the signpost
// faces both, when talking starts the first in that order (the walker,
// with nothing to say, would take the talk).
constexpr int kSwitching = 16, kErased = 17, kVariantSign = 18, kRouted = 19;
constexpr std::int32_t kSwitchAtCount = 5;
constexpr std::int32_t kFadeFrames = 60;
constexpr int kSceneEvent = 3;

constexpr const char* kWalker = "CharaChip/demo_four_p3_kind0.png";
constexpr const char* kSign = "CharaChip/demo_sign$.png";

// a := b (both plain numbers), and a += b.
writers::EventCommand Set(std::int32_t variable, std::int32_t value, std::uint8_t indent = 0) {
    return Command({121, variable, value, 0, 0x0C}, indent);
}
writers::EventCommand Add(std::int32_t variable, std::int32_t value, std::uint8_t indent = 0) {
    return Command({121, variable, value, 0, 0x0C | 0x100}, indent);
}
// One comparison of a variable with a plain number by operator `op`.
writers::EventCommand If(std::int32_t variable, std::int32_t op, std::int32_t value, std::uint8_t indent = 0) {
    return Command({111, 1, variable, value, 0x10 | op}, indent);
}

// A page shown once the scene has started: the signpost with nothing to say.
void AddSpentPage(writers::MapEvent& event) {
    writers::EventPage spent = event.pages[0];
    spent.commands = {writers::EventCommand()};
    spent.conditionOperators[0] = 0x11;  // stage >= 1
    spent.conditionLeft[0] = kStage;
    spent.conditionRight[0] = 1;
    event.pages.push_back(spent);
}

// The scene: wait, count in a loop until the switching event's new page
// marks itself, erase an event with a fade, move another by a route and
// wait for it, shake the screen; then the variant's ending.
writers::CommonEvent SceneEvent() {
    writers::CommonEvent e;
    e.id = kSceneEvent;
    e.name = "イベント実行デモ";
    e.startCondition = 0x21;  // runs by itself while the stage equals 1
    e.conditionVariable = kStage;
    e.conditionValue = 1;
    writers::EventCommand route = Command({201, kRouted});
    route.hasRoute = true;
    // Three tiles right and three down, skipping a blocked step; the run
    // waits for it.
    route.route.settings[5] = 2 | 4;
    for (std::uint8_t code : {2, 0})
        for (int step = 0; step < 3 * StepsPerTile(); ++step) route.route.commands.push_back(writers::MoveCommand{code, {}, ""});
    e.commands = {
        Command({180, 30}),
        Set(kCount, 0),
        Command({170}),
        Add(kCount, 1, 1),
        Command({180, 10}, 1),
        If(kSwitched, 2, 1, 1),
        Command({401, 1}, 1),
        Command({171}, 2),
        Command({499}, 1),
        Command({498}),
        Command({173, kErased, kFadeFrames}),
        Command({180, kFadeFrames}),
        route,
        Command({202}),
        Command({180, 20}),
        Command({280, 0x13, 30}),  // sideways, amplitude 8, speed 2, for 31 frames
        Command({180, 40}),
        Set(kStage, 2),
        If(kVariant, 2, 1),
        Command({401, 1}),
        Command({175}, 1),
        Command({499}),
        If(kVariant, 2, 2),
        Command({401, 1}),
        Command({170}, 1),
        Add(kEndlessCount, 1, 2),
        Command({498}, 1),
        Command({499}),
        writers::EventCommand(),
    };
    return e;
}

}  // namespace

bool AddRunScenes(Scenes& scenes) {
    std::vector<writers::MapEvent>& events = scenes.startMap.events;
    // The signpost that starts the scene.
    events.push_back(DemoEvent(15, 29, 2, kSign, 0));
    events.back().pages[0].commands = {Set(kVariant, 0), Set(kStage, 1), writers::EventCommand()};
    AddSpentPage(events.back());
    // A walker whose second page, once the count reaches 5, shows the hero
    // and runs beside the player, marking that it is shown.
    events.push_back(DemoEvent(kSwitching, 26, 2, kWalker, 0));
    {
        writers::EventPage second = events.back().pages[0];
        second.graphicName = kPlayerChipSet;
        second.startTrigger = 2;
        second.conditionOperators[0] = 0x11;  // count >= 5
        second.conditionLeft[0] = kCount;
        second.conditionRight[0] = kSwitchAtCount;
        second.commands = {Set(kSwitched, 1), writers::EventCommand()};
        events.back().pages.push_back(second);
    }
    events.push_back(DemoEvent(kErased, 28, 2, kPersonChipSet, 0));
    events.push_back(DemoEvent(kRouted, 32, 2, kWalker, 0));
    // The signpost of the variants: a choice of the ending, then the scene.
    events.push_back(DemoEvent(kVariantSign, 31, 2, kSign, 0));
    events.back().pages[0].commands = {
        Command({101}, 0, {"場面のあとは？"}),
        Command({102, 0x12}, 0, {"ゲームを終了する", "終わらないループ"}),
        Command({401, 2}),
        Set(kVariant, 1, 1),
        Command({401, 3}),
        Set(kVariant, 2, 1),
        Command({499}),
        Set(kStage, 1),
        writers::EventCommand(),
    };
    AddSpentPage(events.back());
    scenes.commonEvents.push_back(SceneEvent());
    return true;
}

}  // namespace demo_game
