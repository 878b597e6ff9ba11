// Moving and erasing pictures. Every picture runs one transition: each
// animated property has a target and a start, shown at
// target + (start - target) * frames left / frames in all. A move or an
// erase first folds the running transition into the starts (freezes it,
// one frame further on), then sets new targets and frame counts; the
// per-frame update counts them down. A delay queues the call instead.
// Main thread only; nothing is returned, errors are reported.
#pragma once
#include <array>
#include <cstdint>

#include "runtime/presentation/picture_state.h"

namespace runtime {

// The value in effect: frames left below 0 count as 0, frames in all
// below 1 as 1; double precision.
double PictureValueInEffect(double target, double start, std::int32_t framesLeft, std::int32_t framesTotal);

// A packed command colour (R * 65536 + G * 256 + B, each 0..200, 100 no
// change) as the three offsets: (c - 100) * 2.55 truncated toward zero.
std::array<std::int32_t, 3> PictureColourOffsets(std::int32_t packed);

// Folds the running transition into the starts, by the plain rule or, in
// corner mode, by the four-corner rule. The frame that passes while the
// command runs is taken off first.
void FreezePictureTransition(Picture_State& picture);
// Each rule on its own, whatever the picture's mode: a text show folds by
// the plain rule and a four-corner show by the corner rule.
void FreezePicturePlain(Picture_State& picture);
void FreezePictureCorners(Picture_State& picture);

// Moves the picture; keep markers as for a show. `relative`: the position
// is an offset from where the picture is now.
void MovePicture(Picture_State& picture, std::int32_t x, std::int32_t y, std::int32_t pattern, std::int32_t opacity,
                 std::int32_t blend, std::int32_t frames, std::int32_t zoomX, std::int32_t zoomY, std::int32_t angle,
                 std::int32_t colour, std::int32_t delay, std::int32_t relative);

// The four corners given for a move by corners, in the order top-left,
// top-right, bottom-left, bottom-right.
struct PictureCorners {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0, x4 = 0, y4 = 0;
};
// Moves the picture by its corners, first turning its displayed rectangle
// into corners when it is not drawn by corners yet; a text or a figure
// moves to the first corner instead.
void MovePictureCorners(Picture_State& picture, const PictureCorners& corners, std::int32_t pattern,
                        std::int32_t opacity, std::int32_t blend, std::int32_t frames, std::int32_t zoomX,
                        std::int32_t zoomY, std::int32_t angle, std::int32_t colour, std::int32_t delay,
                        std::int32_t relative);

// Erases the picture at once (frames below 1) or fading out over the
// frames while its colour moves to `colour`; an erase already running is
// left alone.
void ErasePicture(Picture_State& picture, std::int32_t frames, std::int32_t delay, std::int32_t colour);

// The end of a fading erase: the name handed to the release bookkeeping,
// the private filter copy dropped, the picture marked erased without image.
void ReleasePictureImage(Picture_State& picture);

}  // namespace runtime
