// The run loop: gives one interpreter its share of a frame. A called event
// (the child) runs first, then a pending text input is finished, then the
// waits are checked in a fixed order, an idle main interpreter takes its
// next event, and the dispatcher runs lines until a command waits, the list
// ends or the frame's step budget is spent.
#pragma once
#include <cstdint>

#include "runtime/state/character_access.h"
#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// Frame units an interpreter pauses after it overran the step budget.
inline constexpr std::int32_t kBudgetPauseFrames = 3;

// Runs the interpreter and, before it, its chain of children; the chain is
// walked without recursion, so a deep chain of calls cannot exhaust the stack.
void RunInterpreter(Game_EventInterpreter& it);
// For an idle main interpreter: a reserved common event, else a map event
// with a start request, else the first auto-run common event whose
// condition holds.
void StartNextEvent(Game_EventInterpreter& it);

// The game data version (0 when Game.dat gave none).
std::int32_t DataVersion();

class Game_Character;
class Game_Event;
// A map event of the current map by id, found as the map's own lookups
// find it; none when the map has no such event.
Game_Event* MapEventById(std::int32_t id);
// The character a reference names on the current map (a map event, the
// player or a party member), or none.
Game_Character* CharacterObject(const CharacterRef& who);

}  // namespace runtime
