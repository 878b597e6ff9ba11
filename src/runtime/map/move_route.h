// Move routes: the list of move commands a character carries out one after
// another (steps, turns, jumps, waits and changes of its settings). A map
// event whose page moves by its route runs it through the event's update;
// a forced route, given by the interpreter's move-route command, runs for
// any character and gives the character's own route back when it ends.
#pragma once
#include <cstdint>

#include "runtime/data/event_command.h"
#include "runtime/map/game_character.h"

namespace runtime {

class Game_Event;

// Bits of route setting byte 5.
inline constexpr std::uint8_t kRouteRepeat = 1;
inline constexpr std::uint8_t kRouteSkip = 2;
inline constexpr std::uint8_t kRouteWait = 4;

// Whether a route goes on while its character still moves or jumps (the
// move-route command then runs it twice at once): the screen state's third
// map setting, not 0.
bool InstantRoutes();

// Runs the character's forced or own route up to its next step, turn or
// wait. The route index counts from 0 to 65,535, so a saved negative index
// is past the end of any route and holds it.
void RunMoveRoute(Game_Character& character);
// The same for a map event's own route, with the event's step variants; it
// always waits for the event to stand.
void RunEventMoveRoute(Game_Event& event);

// A map event's steps: when the step is blocked, or the active page widens
// the start area, an event-touch page that meets the player at the
// destination asks to start first; then the plain step.
bool EventMoveCharacter(Game_Event& event, std::int32_t d, bool turn);
inline bool EventMoveDown(Game_Event& e, bool turn) { return EventMoveCharacter(e, 2, turn); }
inline bool EventMoveLeft(Game_Event& e, bool turn) { return EventMoveCharacter(e, 4, turn); }
inline bool EventMoveRight(Game_Event& e, bool turn) { return EventMoveCharacter(e, 6, turn); }
inline bool EventMoveUp(Game_Event& e, bool turn) { return EventMoveCharacter(e, 8, turn); }
inline bool EventMoveDownLeft(Game_Event& e, bool turn) { return EventMoveCharacter(e, 1, turn); }
inline bool EventMoveDownRight(Game_Event& e, bool turn) { return EventMoveCharacter(e, 3, turn); }
inline bool EventMoveUpLeft(Game_Event& e, bool turn) { return EventMoveCharacter(e, 7, turn); }
inline bool EventMoveUpRight(Game_Event& e, bool turn) { return EventMoveCharacter(e, 9, turn); }
void EventMoveRandom(Game_Event& event);
void EventMoveTowardPlayer(Game_Event& event);
void EventStepForward(Game_Event& event);

// Releases the command's argument list and text.
void DestroyMoveCommand(Data_MoveCommand& command);

}  // namespace runtime
