// The demo's scenes of saving and loading: a save point that saves into
// one of three slots and keeps a count of saves in every save, and the
// title's save screen, which lists the slots with their play time and slot
// number read from the files themselves and loads the one chosen.
#include "feature_scenes.h"

#include <string>
#include <vector>

namespace demo_game {

namespace {

constexpr int kSavePointEvent = 50;  // map event
constexpr int kSaveScreenEvent = 14;  // common event, called by the title's Continue
// Normal variables: the slot chosen at the save point, the count of saves
// (the same in every save), and a slot's "holds data" flag.
constexpr std::int32_t kChosenSlot = 2000046;
constexpr std::int32_t kSaveCount = 2000047;
constexpr std::int32_t kSlotHolds = 2000048;
// System variables of a save: it holds data (1), its play time in seconds.
// (The slot a save was made in is read from the save's own variable 46:
// the last-slot system variable is not kept in the file.)
constexpr std::int32_t kHoldsData = 9000024;
constexpr std::int32_t kPlayTime = 9000029;
// The save screen's own variables (its common-event self variables): the
// slot's flag, time, slot number, minutes and seconds; rows are texts 5-7.
constexpr std::int32_t kSelfHolds = 1600010;
constexpr std::int32_t kSelfTime = 1600011;
constexpr std::int32_t kSelfSlot = 1600012;
constexpr std::int32_t kSelfMinutes = 1600013;
constexpr std::int32_t kSelfSeconds = 1600014;
constexpr std::int32_t kSelfRow = 1600005;
constexpr int kSlots = 3;

using Lines = std::vector<writers::EventCommand>;

// a := b (a plain number).
writers::EventCommand Set(std::int32_t variable, std::int32_t value, std::uint8_t indent) {
    return Command({121, variable, value, 0, 0x0C}, indent);
}
// A branch on one comparison with a plain number (operator 1 a >= b, 2 a = b).
writers::EventCommand If(std::int32_t variable, std::int32_t op, std::int32_t value, std::uint8_t indent) {
    return Command({111, 1, variable, value, 0x10 | op}, indent);
}
// Command 221: a value of a save into a variable of the game.
writers::EventCommand ReadSave(std::int32_t into, std::int32_t slot, std::int32_t id, std::uint8_t indent) {
    return Command({221, into, slot, id}, indent);
}

void Append(Lines& to, const Lines& from) { to.insert(to.end(), from.begin(), from.end()); }

// The save point: a choice of three slots (cancel saves nothing). The count
// of saves goes up, the game is saved (with the slot chosen in variable
// 46, which the save screen shows), and the count is written into every
// slot holding a save, so whichever save is loaded later knows every save
// made.
writers::MapEvent SavePoint() {
    writers::MapEvent point = DemoEvent(kSavePointEvent, 21, 2, "CharaChip/demo_sign$.png", 0);
    point.name = "セーブポイント";
    Lines lines = {
        Command({101}, 0, {"記録の石だ。どのスロットにセーブしますか？"}),
        Command({102, 0x53}, 0, {"スロット1", "スロット2", "スロット3"}),  // cancel is case 5
        Command({401, 2}), Set(kChosenSlot, 1, 1),
        Command({401, 3}), Set(kChosenSlot, 2, 1),
        Command({401, 4}), Set(kChosenSlot, 3, 1),
        Command({401, 5}), Set(kChosenSlot, 0, 1),
        Command({499}),
        If(kChosenSlot, 1, 1, 0),
        Command({401, 1}),
        Command({121, kSaveCount, 1, 0, 0x0C | 0x100}, 1),     // one save more
        Command({220, 0, kChosenSlot}, 1),                     // saved into that slot
    };
    for (int slot = 1; slot <= kSlots; ++slot) {
        Append(lines, {
                          ReadSave(kSlotHolds, slot, kHoldsData, 1),
                          If(kSlotHolds, 2, 1, 1),
                          Command({401, 1}, 1),
                          Command({222, kSaveCount, slot, kSaveCount}, 2),
                          Command({499}, 1),
                      });
    }
    Append(lines, {
                      Command({101}, 1, {"スロット\\v[46]にセーブしました。\nセーブ回数（全スロット共通）：\\v[47]"}),
                      Command({499}),
                      writers::EventCommand(),
                  });
    point.pages[0].commands = lines;
    return point;
}

// The save screen: every slot's row is made from its save (holds data,
// play time, slot number) and the chosen one is loaded; an empty slot's
// load does nothing, and cancel goes back to the title.
writers::CommonEvent SaveScreen() {
    writers::CommonEvent e;
    e.id = kSaveScreenEvent;
    e.name = "セーブ画面";
    e.startCondition = 0;  // called
    for (int slot = 1; slot <= kSlots; ++slot) {
        const std::int32_t row = kSelfRow + slot - 1;
        Append(e.commands,
               {
                   ReadSave(kSelfHolds, slot, kHoldsData, 0),
                   If(kSelfHolds, 2, 1, 0),
                   Command({401, 1}),
                   ReadSave(kSelfTime, slot, kPlayTime, 1),
                   ReadSave(kSelfSlot, slot, kChosenSlot, 1),
                   Command({121, kSelfMinutes, kSelfTime, 60, 0x08 | 0x3000}, 1),
                   Command({121, kSelfSeconds, kSelfTime, 60, 0x08 | 0x4000}, 1),
                   Command({122, row, 0, 0, 1}, 1, {"スロット\\cself[12]　プレイ時間 \\cself[13]分\\cself[14]秒"}),
                   Command({420, 0}),
                   Command({122, row, 0, 0, 1}, 1, {"スロット" + std::to_string(slot) + "　（空き）"}),
                   Command({499}),
               });
    }
    Append(e.commands, {
                           Command({101}, 0, {"どのデータをロードしますか？"}),
                           Command({102, 0x53}, 0, {"\\cself[5]", "\\cself[6]", "\\cself[7]"}),
                           Command({401, 2}), Command({220, 1, 1}, 1),
                           Command({401, 3}), Command({220, 1, 2}, 1),
                           Command({401, 4}), Command({220, 1, 3}, 1),
                           Command({401, 5}),
                           Command({499}),
                           writers::EventCommand(),
                       });
    return e;
}

}  // namespace

bool AddSaveScenes(Scenes& scenes) {
    scenes.startMap.events.push_back(SavePoint());
    scenes.commonEvents.push_back(SaveScreen());
    return true;
}

}  // namespace demo_game
