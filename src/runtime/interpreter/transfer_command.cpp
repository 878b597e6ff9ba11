#include "runtime/interpreter/transfer_command.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/map_data.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/interpreter/screen_commands.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_state.h"
#include "runtime/state/system_state.h"

namespace runtime {

namespace {

constexpr std::int32_t kRegisteredPlace = -10001;
constexpr std::int32_t kLowestTarget = -1000;  // this and below: no target

std::int32_t PlaceItem(Game_EventInterpreter& it, std::int32_t place, std::int32_t item) {
    return GetInterpreterValue(it, GetDBInt(SystemDB, kRegisteredPlaceType, place, item));
}

}  // namespace

std::int32_t TilesToCells(std::int64_t tiles) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(2 * tiles, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::uint8_t TransferCommand(Game_EventInterpreter& it) {
    const std::size_t count = it.currentCommand->arguments.size();
    // The transition and the half-tile flag exist from the sixth parameter on.
    const std::int32_t flags = count >= 6 ? RawParameter(it, 5) : 0;
    const bool cells = (flags & 1) != 0;
    const std::int32_t target = RawParameter(it, 1);
    enum class Target { Character, Player, Place } kind = Target::Character;
    bool fromVariable = false;
    std::optional<CharacterRef> who;
    if (target == kRegisteredPlace) {
        kind = Target::Place;
    } else if (target == -1) {
        kind = Target::Player;
    } else if (target == -2) {
        who = GetCharacterByParameter(it, -1);
    } else {
        const std::int32_t v = GetInterpreterValue(it, target);
        if (v <= kLowestTarget) return 1;
        if (v == -2) {
            kind = Target::Player;
            fromVariable = true;
        } else {
            who = GetCharacterByParameter(it, v);
        }
    }

    Game_SystemState& system = GameSystemState;
    if (kind == Target::Character) {
        Game_Character* character = who ? CharacterObject(*who) : nullptr;
        if (!character) return 1;
        SetCharacterPosition(*character, ValueParameter(it, 2), ValueParameter(it, 3), cells ? 1 : 0);
    } else {
        if (system.transferPending || system.transitionRunning) return 0;
        system.transferPending = 1;
        if (kind == Target::Player) {
            const std::int32_t map = ValueParameter(it, 4);
            system.transferMap = map == -1 || fromVariable ? MapState.mapId : map;
            const std::int32_t x = ValueParameter(it, 2), y = ValueParameter(it, 3);
            system.transferX = cells ? x : TilesToCells(x);
            system.transferY = cells ? y : TilesToCells(y);
        } else {
            const std::int32_t place = ValueParameter(it, 2);
            system.transferMap = PlaceItem(it, place, 0);
            system.transferX = TilesToCells(PlaceItem(it, place, 1));
            system.transferY = TilesToCells(PlaceItem(it, place, 2));
        }
        it.waitFrames = 1;
    }

    if (count >= 6) {
        const std::int32_t transition = (flags >> 4) & 0xF;
        if (transition == 1 || transition == 2) CaptureAndStartTransition();
        // Kind 2: a second transition follows the first (this one, or the
        // one already running), from what the screen shows when it ends.
        // With none running (a window kept the capture back) the flag is
        // not raised: the frame would draw nothing but the transition that
        // never comes, and the screen would stay black.
        if (transition == 2 && system.transitionRunning) system.transitionStartPending = 1;
    }
    return 1;
}

}  // namespace runtime
