// Moving characters on the current map (`MapState`): the one-step
// passability test, the eight steps with the slides of blocked diagonals,
// random, approaching and fleeing steps, turns, jumps, moves by pixels and
// the per-frame glide of the drawn position toward the cell. Directions are
// numeric-keypad codes; "turn" faces the new direction before the test, so a
// blocked character still turns.
#pragma once
#include <cstdint>

#include "runtime/map/game_character.h"

namespace runtime {

// Percent of the move speed a glide keeps on each axis while it also moves
// on the other (100 by default); the screen state's settings, kept here
// until it holds them.
extern std::int32_t DiagonalSpeedX;
extern std::int32_t DiagonalSpeedY;

// Whether `character` may step from cell (x, y) in direction d (0 tests the
// cell itself) with its step size.
bool CanMove(const Game_Character& character, std::int32_t x, std::int32_t y, std::int32_t d);
// False when a solid event that shows something stands on cell (x, y).
bool IsCellFreeOfEvents(std::int32_t x, std::int32_t y);

// One step in direction d (1-4, 6-9); true when the character moved.
bool MoveCharacter(Game_Character& character, std::int32_t d, bool turn);
inline bool MoveDown(Game_Character& c, bool turn) { return MoveCharacter(c, 2, turn); }
inline bool MoveLeft(Game_Character& c, bool turn) { return MoveCharacter(c, 4, turn); }
inline bool MoveRight(Game_Character& c, bool turn) { return MoveCharacter(c, 6, turn); }
inline bool MoveUp(Game_Character& c, bool turn) { return MoveCharacter(c, 8, turn); }
inline bool MoveDownLeft(Game_Character& c, bool turn) { return MoveCharacter(c, 1, turn); }
inline bool MoveDownRight(Game_Character& c, bool turn) { return MoveCharacter(c, 3, turn); }
inline bool MoveUpLeft(Game_Character& c, bool turn) { return MoveCharacter(c, 7, turn); }
inline bool MoveUpRight(Game_Character& c, bool turn) { return MoveCharacter(c, 9, turn); }

// The step the random and approaching moves make: the plain step, or a map
// event's variant that first looks whether the step touches the player.
using StepFunction = bool (*)(Game_Character& character, std::int32_t d, bool turn);
void MoveRandom(Game_Character& character, StepFunction step = MoveCharacter);
void MoveTowardPlayer(Game_Character& character, StepFunction step = MoveCharacter);
void MoveAwayFromPlayer(Game_Character& character);
// byCharacter: `a` names a character (a map event by id, -2 the player, -3
// to -7 the party members); else the target is tile (a, b).
void MoveTowardTarget(Game_Character& character, bool byCharacter, std::int32_t a, std::int32_t b);
void StepBackward(Game_Character& character);

// Faces direction d unless the direction is fixed; a diagonal without
// eight-direction graphics faces as a diagonal step would.
void FaceDirection(Game_Character& character, std::int32_t d);
void TurnRight90(Game_Character& character);
void TurnLeft90(Game_Character& character);
void TurnTowardPlayer(Game_Character& character);
void TurnAwayFromPlayer(Game_Character& character);
void TurnTowardMotion(Game_Character& character, std::int32_t dx, std::int32_t dy);

// Offsets in steps.
void JumpCharacter(Game_Character& character, std::int32_t dx, std::int32_t dy);
// Offsets in pixels; at most one map width or height per call.
void MoveCharacterByPixels(Game_Character& character, std::int32_t dx, std::int32_t dy);
// The player's step trail (or its held direction while the party is held).
void PushTrailDirection(Game_Player& player, std::int32_t d);

// Once per frame for every character.
void UpdateCharacter(Game_Character& character);
void AdvanceTowardCell(Game_Character& character);

// The animation wait per animation speed (0-6); the first update of a run
// shortens it for five patterns per direction.
std::int32_t AnimationWait(std::int32_t speed);

}  // namespace runtime
