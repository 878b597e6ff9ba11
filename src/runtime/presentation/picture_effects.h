// Picture effects: the effect command's kinds set a small group of a
// picture's fields (flash, tone, offset, shake, zoom about a point, blink,
// zoom pulse, pattern animation, orbit, zoom factor, extra angle and
// opacity, glow, the movie controls) that the per-frame step advances and
// drawing turns into colours, displacements and zooms; the image filters
// (hue, blur, invert, levels) change pixels of a private copy of the
// picture's image and are remembered so they can be applied again after
// the image is reloaded. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/presentation/picture_state.h"
#include "vudav/filter/graph_filter.h"

namespace runtime {

// Effect kinds the command passes; any other kind does nothing.
inline constexpr std::int32_t kEffectFlash = 0;
inline constexpr std::int32_t kEffectTone = 1;
inline constexpr std::int32_t kEffectOffset = 2;
inline constexpr std::int32_t kEffectShake = 3;
inline constexpr std::int32_t kEffectPointZoom = 4;
inline constexpr std::int32_t kEffectBlink = 5;
inline constexpr std::int32_t kEffectBlinkSaw = 6;
inline constexpr std::int32_t kEffectZoomPulse = 7;
inline constexpr std::int32_t kEffectAnimOnce = 8;
inline constexpr std::int32_t kEffectAnimLoop = 9;
inline constexpr std::int32_t kEffectAnimBounce = 10;
inline constexpr std::int32_t kEffectOrbit = 11;
inline constexpr std::int32_t kEffectZoomFactor = 12;
inline constexpr std::int32_t kEffectExtraAngle = 13;
inline constexpr std::int32_t kEffectExtraOpacity = 14;
inline constexpr std::int32_t kEffectGlow = 17;
inline constexpr std::int32_t kEffectMoviePlay = 18;
inline constexpr std::int32_t kEffectMovieSeek = 19;
inline constexpr std::int32_t kEffectMovieVolume = 20;
inline constexpr std::int32_t kEffectHueShift = 21;
inline constexpr std::int32_t kEffectHueSet = 22;
inline constexpr std::int32_t kEffectBlur = 23;
inline constexpr std::int32_t kEffectInvert = 24;
inline constexpr std::int32_t kEffectReset = 25;
inline constexpr std::int32_t kEffectLevels = 26;
inline constexpr std::int32_t kEffectRemoveFilters = 27;

// Filter record kinds (the effect kind less 21).
inline constexpr std::int32_t kFilterHueShift = 0;
inline constexpr std::int32_t kFilterHueSet = 1;
inline constexpr std::int32_t kFilterBlur = 2;
inline constexpr std::int32_t kFilterInvert = 3;
inline constexpr std::int32_t kFilterLevels = 5;

// Effect colours are kept packed: each of -200..200 halved and moved to
// 0..200 (100 no change), R * 65536 + G * 256 + B.
std::int32_t PackEffectColour(std::int32_t red, std::int32_t green, std::int32_t blue);

// The library's movie volume (0..10000) for a picture's volume in percent
// under the master music volume: 10000 - (100 - percent * master / 100)^3 / 100.
int PictureMovieVolume(std::int32_t percent);

// One effect of `kind` with its three parameters and duration (frames at
// 60 frames per second; divided here by the frame factor, except the
// levels' output maximum it carries).
void ApplyPictureEffect(Picture_State& picture, std::int32_t kind, std::int32_t p1, std::int32_t p2, std::int32_t p3,
                        std::int32_t duration);

// The effect step: once a frame for every picture, from the per-frame
// picture update, after the delay queue and the text reveal and before the
// transition countdown.
void StepPictureEffects(Picture_State& picture);

// Gives the picture a private copy of its image (and cells cut from it)
// unless it has one; nothing for a picture without an image. The copy
// comes from drawing the image into a drawable graph while the library
// draws on a device, and from loading the file again on the software
// renderer (a capture is drawn, without alpha).
void MakePictureImageCopy(Picture_State& picture);
// Deletes the private copy and its cells, gives the picture its cached
// image back and forgets its filter records; nothing without a copy.
void DropPictureImageCopy(Picture_State& picture);
// Applies one filter record {kind, p1, p2, p3, p4} to the private copy
// (made first). Nothing for shapes and string pictures, and nothing when
// no copy could be made: the cached image others share is never filtered.
void ApplyPictureFilter(Picture_State& picture, const std::vector<std::int32_t>& record);
// After the picture's image came back (a reload or a device restore): the
// private copy made again from it and every filter record applied again in
// order. A copy whose graphs are gone is forgotten first (`copyLost`), one
// still alive is deleted.
void ReapplyPictureFilters(Picture_State& picture, bool copyLost);

// The library's filter call the image filters go through; tests put a
// recorder in its place (null restores the library's).
using PictureFilterCall = int (*)(int graph, int type, const VuDav::GRAPHFILTER_ARGS* args);
void SetPictureFilterCall(PictureFilterCall call);

}  // namespace runtime
