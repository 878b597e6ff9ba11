// The demo's scenes of common-event calls, labels and inserted command
// lists, in a row below the arch in the map's lower half (out of the
// views the walking tests compare):
//  - a villager whose talk calls a common event by number with two numbers
//    and a name; it multiplies the numbers into its return value, greets
//    the name, and calls the next-but-one common event by a relative number,
//    which turns the villager round and makes it jump; the villager then
//    says the returned value;
//  - a signpost that calls a common event by its name: it counts in a loop
//    it enters through a label inside it and leaves through a label after it;
//  - a stone that inserts the file Data/Test.common into the running game
//    and calls its first common event, which shakes the screen.
#include <cstdio>

#include "chip_sets.h"
#include "feature_scenes.h"

namespace demo_game {

namespace {

constexpr int kVillagerEvent = 60, kCounterSign = 61, kStone = 62;
constexpr int kMultiplyEvent = 16, kLabelEvent = 17, kTurnAndJumpEvent = 18;
// The villager's answer, the counter's count and the loop's laps.
constexpr std::int32_t kAnswer = 2000055, kCount = 2000056, kLaps = 2000057;
// Common self variables of the running common event, by number.
constexpr std::int32_t kOwnSelf = 1600000;
constexpr const char* kSign = "CharaChip/demo_sign$.png";
constexpr const char* kCommonFile = "Data/Test.common";
constexpr const char* kLabelEventName = "ラベルで数える";

// a := b + 0 and a += b with b a plain number; no flags, so the common
// events' preparation gives them their fast form.
writers::EventCommand Set(std::int32_t variable, std::int32_t value, std::uint8_t indent = 0) {
    return Command({121, variable, value, 0, 0}, indent);
}
writers::EventCommand Add(std::int32_t variable, std::int32_t value, std::uint8_t indent = 0) {
    return Command({121, variable, value, 0, 0x100}, indent);
}

// Self variable 10 := argument 0 × argument 1, returned; a greeting with the
// name of argument 5; then the turn and jump, two common events on.
writers::CommonEvent MultiplyEvent() {
    writers::CommonEvent e;
    e.id = kMultiplyEvent;
    e.name = "かけ算の相談";
    e.returnedSelfVariable = 10;
    e.commands = {
        Command({121, kOwnSelf + 10, kOwnSelf + 0, kOwnSelf + 1, 0x2000}),
        Command({101}, 0, {"\\cself[5]さん、\\cself[0]かける\\cself[1]ですね？"}),
        Command({210, 600102, 0}),
        writers::EventCommand(),
    };
    return e;
}

// Counts to 3 in an endless loop entered through the label inside it (so
// the first lap's increment is skipped) and left through the label after it.
writers::CommonEvent LabelEvent() {
    writers::CommonEvent e;
    e.id = kLabelEvent;
    e.name = kLabelEventName;
    e.commands = {
        Set(kCount, 0),
        Set(kLaps, 0),
        Command({213}, 0, {"中へ"}),
        Command({170}),
        Add(kLaps, 1, 1),
        Command({212}, 1, {"中へ"}),
        Add(kCount, 1, 1),
        Command({111, 1, kCount, 3, 0x10 | 1}, 1),  // count >= 3
        Command({401, 1}, 1),
        Command({213}, 2, {"外へ"}),
        Command({499}, 1),
        Command({180, 10}, 1),
        Command({498}),
        Command({212}, 0, {"外へ"}),
        Command({101}, 0, {"ラベルから入って\\v[56]回数え、\\v[57]周でラベルへ抜けた"}),
        writers::EventCommand(),
    };
    return e;
}

// The calling map event turns a full circle and jumps on its place.
writers::CommonEvent TurnAndJumpEvent() {
    writers::CommonEvent e;
    e.id = kTurnAndJumpEvent;
    e.name = "振り向いて跳ぶ";
    writers::EventCommand route = Command({201, -1});
    route.hasRoute = true;
    for (int k = 0; k < 4; ++k) route.route.commands.push_back(writers::MoveCommand{22, {}, ""});
    route.route.commands.push_back(writers::MoveCommand{21, {0, 0}, ""});
    e.commands = {route, Command({202}), writers::EventCommand()};
    return e;
}

// The inserted file's common event: a strong sideways shake, then a word.
bool WriteCommonFile(const std::filesystem::path& data) {
    writers::CommonEvent quake;
    quake.name = "地震";
    quake.commands = {
        Command({280, 0x14, 90}),  // sideways, amplitude 16, speed 2, for 91 frames
        Command({180, 40}),
        Command({101}, 0, {"Test.commonの地震で地面が揺れた！"}),
        writers::EventCommand(),
    };
    const std::vector<std::uint8_t> bytes = writers::BuildCommonFile({quake}, true);
    std::FILE* f = std::fopen((data / "Test.common").c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

bool AddCommonCallScenes(Scenes& scenes) {
    std::vector<writers::MapEvent>& events = scenes.startMap.events;
    // 60: the villager. Common event 16 with numbers 6 and 7 and the name
    // given as text; the return value goes into the answer.
    constexpr std::int32_t kPacked = 2 | (1 << 4) | (1 << 12) | (1 << 24);
    events.push_back(DemoEvent(kVillagerEvent, 25, 23, kPersonChipSet, 0));
    events.back().pages[0].commands = {
        Command({210, 500000 + kMultiplyEvent, kPacked, 6, 7, 0, kAnswer}, 0, {"", "旅の人"}),
        Command({101}, 0, {"答えは\\v[55]です"}),
        writers::EventCommand(),
    };
    // 61: the counter's signpost, calling by name.
    events.push_back(DemoEvent(kCounterSign, 27, 23, kSign, 0));
    events.back().pages[0].commands = {Command({300, 0, 0}, 0, {kLabelEventName}), writers::EventCommand()};
    // 62: the stone that inserts Test.common.
    events.push_back(DemoEvent(kStone, 29, 23, kSign, 0));
    events.back().pages[0].commands = {Command({300, 0, 0}, 0, {kCommonFile}), writers::EventCommand()};
    scenes.commonEvents.push_back(MultiplyEvent());
    scenes.commonEvents.push_back(LabelEvent());
    scenes.commonEvents.push_back(TurnAndJumpEvent());
    return WriteCommonFile(scenes.data);
}

}  // namespace demo_game
