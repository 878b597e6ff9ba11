// The demo's scenes of key input and variable operation+: after the title
// the game waits for Enter (decide) before the opening walk, a cut-scene
// that takes the keyboard away and walks the player by simulated input;
// and a villager that jumps when the mouse clicks it.
#include "chip_sets.h"
#include "feature_scenes.h"

#include <string>
#include <utility>
#include <vector>

namespace demo_game {

namespace {

// Normal variables of these scenes.
constexpr std::int32_t kTitleDone = 2000001;   // the title's own: 1 after "New game"
constexpr std::int32_t kWalkDone = 2000012;    // 1 once the opening walk has run
constexpr std::int32_t kPressed = 2000013;     // the key-input result
constexpr std::int32_t kMouseLeft = 2000014;   // 2 in the frame of a click
constexpr std::int32_t kUnderMouse = 2000011;  // the map event under the cursor
constexpr std::int32_t kNameDone = 2000045;   // the name scene's: 2 once the greeting closed
constexpr std::int32_t kPadButton = 2000042;  // the pad button held this frame, 0 none
constexpr std::int32_t kOnPad = 2000043;      // 1 once a pad button was held: the player plays on a pad

constexpr int kOpeningEvent = 5;  // common events
constexpr int kClickWatcher = 6;
constexpr int kVillager = 21;     // map event

// Input control of every key, the mouse and the pad: off (bit 8) and on.
constexpr std::int32_t kDevicesOn = 0x10000000 | 3;
constexpr std::int32_t kDevicesOff = kDevicesOn | 0x100;

// A parallel common event: 0x22 runs while the variable equals the value,
// 0x03 always.
writers::CommonEvent Parallel(int id, const std::string& name, std::uint8_t condition, std::int32_t variable,
                              std::vector<writers::EventCommand> commands) {
    writers::CommonEvent e;
    e.id = id;
    e.name = name;
    e.startCondition = condition;
    e.conditionVariable = variable;
    e.conditionValue = 0;
    e.commands = std::move(commands);
    e.commands.push_back(writers::EventCommand());
    return e;
}

// Runs beside the player (in parallel), so the player stays free to walk,
// pushed by the simulated arrow key. It first waits for the title to end.
writers::CommonEvent OpeningWalk() {
    return Parallel(kOpeningEvent, "はじめの散歩", 0x22, kWalkDone,
                    {
                        Command({170}),
                        Command({111, 1, kTitleDone, 1, 0x10 | 1}, 1),  // the title is over
                        Command({401, 1}, 1),
                        Command({171}, 2),
                        Command({499}, 1),
                        Command({180, 1}, 1),
                        Command({498}),
                        // A new game then asks for the name; the walk waits
                        // until the greeting has closed, or the Enter that
                        // answers the name would start it unseen.
                        Command({170}),
                        Command({111, 1, kNameDone, 2, 0x10 | 1}, 1),
                        Command({401, 1}, 1),
                        Command({171}, 2),
                        Command({499}, 1),
                        Command({180, 1}, 1),
                        Command({498}),
                        // Enter (or any decide key) pressed anew: what was held
                        // from the title's choice does not count.
                        Command({123, kPressed, 0x10 | 0x80}),
                        // The keyboard, the mouse and the pad do nothing during
                        // the walk; the simulated key still moves the player.
                        Command({126, kDevicesOff}),
                        // Right held for 48 frames, one frame at a time.
                        Command({179, 48}),
                        Command({125, 0x40}, 1),
                        Command({180, 1}, 1),
                        Command({498}),
                        Command({126, kDevicesOn}),
                        Command({121, kWalkDone, 1, 0, 0x0C}),
                    });
}

// Jumps in place.
writers::EventCommand JumpRoute(int who, std::uint8_t indent) {
    writers::EventCommand c = Command({201, who}, indent);
    c.hasRoute = true;
    c.route.settings[5] = 0;
    c.route.commands = {writers::MoveCommand{21, {0, 0}, ""}};
    return c;
}

// Reads the left button and the map event under the cursor every frame;
// and notes a player who presses a pad's button, whom the name prompt then
// spares the typing (a pad has no keys to type with).
writers::CommonEvent ClickWatcher() {
    return Parallel(kClickWatcher, "クリック", 0x03, 2000000,
                    {
                        Command({123, kPadButton, 0x200}),  // the pad's first held button, no wait
                        Command({111, 1, kPadButton, 0, 0x10 | 5}),
                        Command({401, 1}),
                        Command({121, kOnPad, 1, 0, 0x0C}, 1),
                        Command({499}),
                        Command({124, kMouseLeft, 3 << 12, 7, 0}),
                        Command({111, 1, kMouseLeft, 2, 0x10 | 2}),  // 2: clicked in this frame
                        Command({401, 1}),
                        Command({124, kUnderMouse, 3 << 12, 13, 0}, 1),
                        Command({111, 1, kUnderMouse, kVillager, 0x10 | 2}, 1),
                        Command({401, 1}, 1),
                        JumpRoute(kVillager, 2),
                        Command({499}, 1),
                        Command({499}),
                        // No wait: the list ends and starts again in the next
                        // frame, so every frame's click is read.
                    });
}

}  // namespace

bool AddInputScenes(Scenes& scenes) {
    // The villager stands right of the bushes in the map's lower half, off
    // the walks the tests make.
    // Its figure stands a tile and a half tall: it carries the flag of a
    // body half a tile up, so a click anywhere on its tile finds it (without
    // it only the tile's lower half, the feet, would).
    writers::MapEvent villager = DemoEvent(kVillager, 26, 16, kPersonChipSet, 0, 0, {}, "クリックしてみて");
    villager.pages[0].route.settings[4] |= 0x20;
    scenes.startMap.events.push_back(std::move(villager));
    scenes.commonEvents.push_back(OpeningWalk());
    scenes.commonEvents.push_back(ClickWatcher());
    return true;
}

}  // namespace demo_game
