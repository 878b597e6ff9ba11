// The per-frame picture update: every picture's frame step (its delay
// queue, the reveal of a text, its effects and the running transition),
// then the pictures that are erased and have nothing queued are removed and
// the image cache lets go of what no picture uses. Main thread only.
#pragma once

#include "runtime/presentation/picture_state.h"

namespace runtime {

// Once per frame, from the frame update: each record of the live list is
// stepped exactly once, erased ones included.
void UpdatePictures();

// The frame step of one picture. A queued call runs, with delay 0, in the
// first step that finds its counter at 0 or below (the counter drops by the
// frame factor in each step before); due calls run in the order queued, and
// a call of an unknown kind is dropped.
void StepPicture(Picture_State& picture);

}  // namespace runtime
