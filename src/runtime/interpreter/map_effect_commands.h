// The map commands that change how the current map and what stands on it
// look: changing tiles (auto-tile shapes recomputed around the change),
// scrolling the display or locking it, and the effect command (picture
// effects over a range, a character's tint, shake, flash, opacity, pattern,
// height, pixel shift, stepping and graphics, the map zoom and the screen
// mask). Every handler returns 1: the run loop goes on with the next line.
#pragma once
#include <array>
#include <cstdint>

#include "runtime/state/event_interpreter_record.h"

namespace runtime {

// The shape code of an auto-tile cell from its 3 x 3 neighbourhood in
// reading order (1: the same auto-tile), one digit a quarter: 4 with the
// vertical, horizontal and diagonal neighbours, 3 without the diagonal, 1
// with the vertical only, 2 with the horizontal only, 0 with neither.
std::int32_t ComputeAutoTileShape(const std::array<std::uint8_t, 9>& mask);

std::uint8_t ChangeTilesCommand(Game_EventInterpreter& it);
std::uint8_t MapScrollCommand(Game_EventInterpreter& it);
std::uint8_t EffectCommand(Game_EventInterpreter& it);

// The picture side of the effect command: an effect of `kind` over the
// shown pictures first..last (first <= last), the screen-mask switch
// included (kinds 1001 and 1002): the pictures' range service, which a
// test may replace to see the calls. Null puts the pictures' own back.
using EffectPictureRangeService = void (*)(std::int32_t first, std::int32_t last, std::int32_t kind, std::int32_t v5,
                                           std::int32_t v6, std::int32_t v7, std::int32_t frames);
void SetEffectPictureRangeService(EffectPictureRangeService service);

}  // namespace runtime
