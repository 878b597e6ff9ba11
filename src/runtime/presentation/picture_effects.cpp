/*
 * Turns effect commands into per-picture state, advances that state once a frame, and keeps a
 * filtered private copy of a picture's image. Most timed effects are a start/target pair with
 * total and remaining frames: a new command first takes the value showing now as its start, so a
 * new glide begins where the old one stands. Filters are never run on the cached graph:
 * ApplyPictureFilter first makes a copy, either by reloading the file past the cache or by drawing
 * the image into a new graph. Each filter is stored as a record so that ReapplyPictureFilters can
 * replay the records on a fresh copy.
 */
#include "runtime/presentation/picture_effects.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "runtime/core/globals.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/state/screen_state.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_movie.h"
#include "vudav/graphics/platform.h"

namespace runtime {

namespace {

// The call every filter goes through; SetPictureFilterCall replaces it, and null puts back the
// library's own.
PictureFilterCall g_filter = &VuDav::ApplyGraphFilterArgs;

// Builds the library's argument list on the stack and passes its address to `g_filter`, so the
// list only lives for that one call.
int Filter(int graph, int type, std::initializer_list<VuDav::GRAPHFILTER_ARG> args) {
    const VuDav::GRAPHFILTER_ARGS list = VuDav::GraphFilterArgs(args);
    return g_filter(graph, type, &list);
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647, and any sum taken in 64 bits comes
// back as a valid int32.
std::int32_t Held(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

// A timed pair's value now: target - (target - start) * left / frames,
// integer division. The product is taken in 64 bits: left and frames come
// from commands.
std::int32_t ValueNow(std::int32_t target, std::int32_t start, std::int32_t left, std::int32_t frames) {
    // Example: target 100, start 0, 3 frames left of 4 gives 100 - 100*3/4 = 25; with 0 left it
    // gives the target. With 0 frames the divisor becomes 1, so there is no division by zero.
    return Held(target - (static_cast<std::int64_t>(target) - start) * left / std::max(frames, 1));
}

// Maps a command percent to 0..200 with 100 as neutral: -50 gives 75, 0 gives 100, and 300 is held
// at 200. Integer division truncates toward zero, so -1 also gives 100.
std::int32_t EffectComponent(std::int32_t p) { return std::clamp(p / 2 + 100, 0, 200); }

// The cube is taken before the division by 100, and held to what 64 bits
// hold (a percent from a command can be any int).
int MovieVolumeFor(std::int32_t percent) {
    // The first entry of the screen's sound volumes is the master level every movie volume is
    // scaled by.
    const std::int64_t master = GameScreenState.soundVolumes[0];
    // Example: percent 50 and master 80 give 50*80/100 = 40 and a base of 60. The cube is 216000,
    // and 216000/100 = 2160, so the result is 10000 - 2160 = 7840. Percent 0 gives 0; percent 100
    // with master 100 gives 10000.
    const double base = 100.0 - static_cast<double>(static_cast<std::int64_t>(percent) * master / 100);
    // The clamp keeps the conversion to int64 defined. A negative base, from percent*master/100
    // above 100, makes the cube negative and pushes the result above 10000.
    const double cube = std::clamp(base * base * base, -9.0e18, 9.0e18);
    return Held(10000 - static_cast<std::int64_t>(cube) / 100);
}

// The divisions a copy is cut by: a figure's frame is three by three.
void CopyDivisions(const Picture_State& p, std::int32_t* x, std::int32_t* y) {
    *x = p.IsFigure ? 3 : std::max(p.DivisionsX, 1);
    *y = p.IsFigure ? 3 : std::max(p.DivisionsY, 1);
}

// Cells of `base` row by row; none when there would be more than a show
// allows (a picture's divisions never exceed that).
std::vector<std::int32_t> CutCopyCells(int base, std::int32_t divisionsX, std::int32_t divisionsY, std::int32_t width,
                                       std::int32_t height) {
    std::vector<std::int32_t> cells;
    // The product is taken in 64 bits so that large division counts cannot overflow; at 10000
    // cells or more the result is empty.
    if (static_cast<std::int64_t>(divisionsX) * divisionsY >= 10000) return cells;
    for (std::int32_t r = 0; r < divisionsY; ++r)
        for (std::int32_t c = 0; c < divisionsX; ++c)
            cells.push_back(VuDav::CreateDerivedGraph(c * width, r * height, width, height, base));
    return cells;
}

// The image drawn into a new drawable graph; -1 when it cannot be made.
int DrawnCopy(const Picture_State& p, bool alpha) {
    // On failure no state is changed and -1 comes back, which MakePictureImageCopy checks.
    const int copy = VuDav::CreateDrawableGraph(p.ImageWidth, p.ImageHeight, alpha ? 1 : 0);
    if (copy == -1) return -1;
    // The current target is saved so that drawing in progress elsewhere goes on into the same
    // target afterwards.
    const int target = VuDav::GetDrawTargetHandle();
    VuDav::SetDrawTarget(copy);
    // A fixed blend mode and full brightness copy the image as it is, not tinted by whatever state
    // earlier drawing left behind.
    VuDav::SetBlendMode(0, 255);
    VuDav::SetDrawBrightness(255, 255, 255);
    VuDav::DrawGraphAt(0, 0, p.GraphHandle, 1);
    VuDav::SetDrawTarget(target);
    return copy;
}

// String pictures and shapes (ShapeKind 0 or more) take no filter; every filter entry point checks
// this first.
bool FiltersIgnored(const Picture_State& p) { return p.IsStringPicture != 0 || p.ShapeKind >= 0; }

// Returns every timed effect to rest. Tone goes to 0x646464, which is 100 in each byte, the
// neutral of EffectComponent; zooms go to 100 and everything else to 0. Movie state, filters and
// the shown pattern are left as they are.
void ResetEffects(Picture_State& p) {
    p.FlashColour = p.FlashFrames = p.FlashLeft = 0;
    p.GlowColour = p.GlowFrames = p.GlowLeft = 0;
    p.ToneTarget = p.ToneStart = 0x646464;
    p.ToneFrames = p.ToneLeft = 0;
    p.OffsetTargetX = p.OffsetStartX = p.OffsetTargetY = p.OffsetStartY = p.OffsetFrames = p.OffsetLeft = 0;
    p.ShakeAmplitudeX = p.ShakeAmplitudeY = p.ShakeSwings = p.ShakePeriod = p.ShakeCounter = 0;
    p.PointZoomTargetX = p.PointZoomStartX = p.PointZoomTargetY = p.PointZoomStartY = 0;
    p.PointZoomTarget = p.PointZoomStart = 100;
    p.PointZoomFrames = p.PointZoomLeft = 0;
    p.BlinkColour = p.BlinkPeriod = p.BlinkCounter = p.BlinkMode = 0;
    p.PulseZoomX = p.PulseZoomY = p.PulseCounter = p.PulsePeriod = p.PulsePause = 0;
    p.AnimFirst = p.AnimLast = p.AnimCountdown = p.AnimInterval = p.AnimMode = p.AnimPattern = 0;
    p.OrbitTargetX = p.OrbitStartX = p.OrbitTargetY = p.OrbitStartY = p.OrbitFrames = p.OrbitLeft = 0;
    p.ZoomFactorTargetX = p.ZoomFactorStartX = p.ZoomFactorTargetY = p.ZoomFactorStartY = 100;
    p.ZoomFactorFrames = p.ZoomFactorLeft = 0;
    p.ExtraAngleTarget = p.ExtraAngleStart = p.ExtraAngleFrames = p.ExtraAngleLeft = 0;
    p.ExtraOpacityTarget = p.ExtraOpacityStart = p.ExtraOpacityFrames = p.ExtraOpacityLeft = 0;
    p.ZoomFactorActive = p.ExtraActive = p.OrbitActive = 0;
}

// Runs once a frame and acts only on the frame the countdown reaches 0, then reloads it from
// AnimInterval. Mode 0 plays once and stops at the last pattern, mode 1 wraps to the first, and
// modes 2/-2 bounce. Example with first 2, last 4 and mode 2: 2, 3, 4, then 3, 2 under mode -2,
// then 3 again under mode 2.
void StepPatternAnimation(Picture_State& p) {
    if (p.AnimInterval <= 0) return;
    --p.AnimCountdown;
    if (p.AnimCountdown != 0) return;
    // The step is +1 when Last is above First, -1 when below, and 0 when they are equal; with 0 a
    // running mode keeps the pattern where it is.
    const std::int32_t step = (p.AnimLast > p.AnimFirst) - (p.AnimLast < p.AnimFirst);
    const auto add = [&p](std::int32_t by) { p.AnimPattern = Held(static_cast<std::int64_t>(p.AnimPattern) + by); };
    switch (p.AnimMode) {
        case 0:
            // In the run-once mode, reaching the last pattern sets the interval to 0, and the
            // early return above then ends the animation for good.
            if (p.AnimPattern == p.AnimLast) {
                p.AnimInterval = 0;
            } else {
                p.AnimCountdown = p.AnimInterval;
                add(step);
                // Only the run-once mode also writes TargetPattern, so the pattern it ends on
                // stays as the picture's pattern.
                p.TargetPattern = p.AnimPattern;
            }
            break;
        case 1:
            p.AnimCountdown = p.AnimInterval;
            if (p.AnimPattern == p.AnimLast) p.AnimPattern = p.AnimFirst;
            else add(step);
            break;
        case 2:
            p.AnimCountdown = p.AnimInterval;
            if (p.AnimPattern == p.AnimLast) {
                // At an end the direction flips and the pattern steps back in the same tick, so
                // each end pattern shows for a single interval.
                p.AnimMode = -2;
                add(-step);
            } else {
                add(step);
            }
            break;
        case -2:
            p.AnimCountdown = p.AnimInterval;
            if (p.AnimPattern == p.AnimFirst) {
                p.AnimMode = 2;
                add(step);
            } else {
                add(-step);
            }
            break;
        default: break;
    }
}

// A counter that runs down to its end: on reaching 0 the start takes the target.
void CountDown(std::int32_t& left, std::int32_t& start, std::int32_t target) {
    // Does nothing once settled at 0 or below. On the tick that reaches 0 the start snaps to the
    // target, so ValueNow shows the target and the next command starts from it.
    if (left <= 0) return;
    if (--left <= 0) start = target;
}

}  // namespace

int PictureMovieVolume(std::int32_t percent) { return MovieVolumeFor(percent); }

void SetPictureFilterCall(PictureFilterCall call) { g_filter = call != nullptr ? call : &VuDav::ApplyGraphFilterArgs; }

std::int32_t PackEffectColour(std::int32_t red, std::int32_t green, std::int32_t blue) {
    // Each component lies in 0..200 and so fits one byte. Example: (0, 0, 0) packs to 100*65536 +
    // 100*256 + 100 = 0x646464, the tone ResetEffects uses.
    return EffectComponent(red) * 65536 + EffectComponent(green) * 256 + EffectComponent(blue);
}

void ApplyPictureEffect(Picture_State& p, std::int32_t kind, std::int32_t p1, std::int32_t p2, std::int32_t p3,
                        std::int32_t duration) {
    // Durations of 2 or more are divided by FrameFactor (at least 1); 0 and 1 are kept as they
    // are. For example, 60 with a factor of 2 becomes 30 frames.
    const std::int32_t frames = duration >= 2 ? duration / std::max(FrameFactor, 1) : duration;
    switch (kind) {
        case kEffectFlash:
            p.FlashColour = PackEffectColour(p1, p2, p3);
            p.FlashFrames = p.FlashLeft = frames;
            break;
        case kEffectTone: {
            // Rebuilds the tone showing now channel by channel (bits 16, 8 and 0), each held to
            // 0..200, so that the new fade starts from it.
            std::int32_t now = 0;
            for (const int shift : {16, 8, 0}) {
                const std::int32_t c = ValueNow((p.ToneTarget >> shift) & 0xFF, (p.ToneStart >> shift) & 0xFF,
                                                p.ToneLeft, p.ToneFrames);
                now = now * 256 + std::clamp(c, 0, 200);
            }
            p.ToneStart = now;
            p.ToneTarget = PackEffectColour(p1, p2, p3);
            p.ToneFrames = p.ToneLeft = frames;
            break;
        }
        case kEffectOffset:
            p.OffsetStartX = ValueNow(p.OffsetTargetX, p.OffsetStartX, p.OffsetLeft, p.OffsetFrames);
            p.OffsetStartY = ValueNow(p.OffsetTargetY, p.OffsetStartY, p.OffsetLeft, p.OffsetFrames);
            p.OffsetTargetX = p1;
            p.OffsetTargetY = p2;
            p.OffsetFrames = p.OffsetLeft = frames;
            break;
        case kEffectShake:
            p.ShakeAmplitudeX = p1;
            p.ShakeAmplitudeY = p2;
            p.ShakeSwings = p3;
            // The period is at least 1, and each swing lasts twice the period, counted by
            // ShakeCounter.
            p.ShakePeriod = std::max(frames, 1);
            p.ShakeCounter = Held(2 * static_cast<std::int64_t>(p.ShakePeriod));
            break;
        case kEffectPointZoom:
            p.PointZoomStart = ValueNow(p.PointZoomTarget, p.PointZoomStart, p.PointZoomLeft, p.PointZoomFrames);
            // With the zoom at 100 nothing is magnified, so a new centre cannot be seen to move
            // and is taken over as the start.
            if (p.PointZoomStart == 100) {
                // No zoom shows now: the centre jumps rather than glides.
                p.PointZoomStartX = p1;
                p.PointZoomStartY = p2;
            } else {
                p.PointZoomStartX = ValueNow(p.PointZoomTargetX, p.PointZoomStartX, p.PointZoomLeft, p.PointZoomFrames);
                p.PointZoomStartY = ValueNow(p.PointZoomTargetY, p.PointZoomStartY, p.PointZoomLeft, p.PointZoomFrames);
            }
            p.PointZoomTargetX = p1;
            p.PointZoomTargetY = p2;
            p.PointZoomTarget = p3;
            p.PointZoomFrames = p.PointZoomLeft = frames;
            break;
        case kEffectBlink:
        case kEffectBlinkSaw:
            p.BlinkColour = PackEffectColour(p1, p2, p3);
            p.BlinkPeriod = frames;
            p.BlinkCounter = 0;
            // The mode is the kind's distance from kEffectBlink; StepPictureEffects advances the
            // counter only for modes 0 and 1.
            p.BlinkMode = kind - kEffectBlink;
            break;
        case kEffectZoomPulse:
            p.PulseZoomX = p1;
            p.PulseZoomY = p2;
            p.PulsePause = p3;
            p.PulsePeriod = frames;
            // The pulse counter starts at twice the period and runs down in StepPictureEffects.
            p.PulseCounter = Held(2 * static_cast<std::int64_t>(frames));
            break;
        case kEffectAnimOnce:
        case kEffectAnimLoop:
        case kEffectAnimBounce:
            p.AnimFirst = p1;
            p.AnimLast = p2;
            p.AnimInterval = p.AnimCountdown = frames;
            p.AnimPattern = p1;
            // The mode is the kind's distance from kEffectAnimOnce; StepPatternAnimation acts on
            // 0, 1 and 2 (and on -2, which it sets itself). The pattern starts at p1 and first
            // moves after one interval.
            p.AnimMode = kind - kEffectAnimOnce;
            break;
        case kEffectOrbit:
            p.OrbitStartX = ValueNow(p.OrbitTargetX, p.OrbitStartX, p.OrbitLeft, p.OrbitFrames);
            p.OrbitStartY = ValueNow(p.OrbitTargetY, p.OrbitStartY, p.OrbitLeft, p.OrbitFrames);
            p.OrbitTargetX = p1;
            p.OrbitTargetY = p2;
            p.OrbitFrames = p.OrbitLeft = frames;
            break;
        case kEffectZoomFactor:
            p.ZoomFactorStartX = ValueNow(p.ZoomFactorTargetX, p.ZoomFactorStartX, p.ZoomFactorLeft, p.ZoomFactorFrames);
            p.ZoomFactorStartY = ValueNow(p.ZoomFactorTargetY, p.ZoomFactorStartY, p.ZoomFactorLeft, p.ZoomFactorFrames);
            p.ZoomFactorTargetX = p1;
            p.ZoomFactorTargetY = p2;
            p.ZoomFactorFrames = p.ZoomFactorLeft = frames;
            break;
        case kEffectExtraAngle:
            p.ExtraAngleStart = ValueNow(p.ExtraAngleTarget, p.ExtraAngleStart, p.ExtraAngleLeft, p.ExtraAngleFrames);
            p.ExtraAngleTarget = p1;
            p.ExtraAngleFrames = p.ExtraAngleLeft = frames;
            break;
        case kEffectExtraOpacity:
            p.ExtraOpacityStart =
                ValueNow(p.ExtraOpacityTarget, p.ExtraOpacityStart, p.ExtraOpacityLeft, p.ExtraOpacityFrames);
            p.ExtraOpacityTarget = p1;
            p.ExtraOpacityFrames = p.ExtraOpacityLeft = frames;
            break;
        case kEffectGlow:
            p.GlowColour = PackEffectColour(p1, p2, p3);
            p.GlowFrames = p.GlowLeft = frames;
            break;
        case kEffectMoviePlay:
            if (p1 > 0) {
                // The speed is a percent, so 150 plays at rate 1.5. The speed, time and volume
                // stored here are what step 10 of StepPictureEffects puts back.
                VuDav::SetGraphMovieRate(p.GraphHandle, p1 * 0.01);
                VuDav::PlayGraphMovie(p.GraphHandle, 1, 0);
                p.MovieSpeed = p1;
                p.MoviePlaying = 1;
            } else {
                VuDav::PauseGraphMovie(p.GraphHandle, 0);
                p.MovieSpeed = 0;
                p.MoviePlaying = 0;
            }
            break;
        case kEffectMovieSeek:
            VuDav::SeekGraphMovie(p.GraphHandle, p1);
            p.MovieTime = p1;
            break;
        case kEffectMovieVolume:
            VuDav::SetGraphMovieVolume(MovieVolumeFor(p1), p.GraphHandle);
            p.MovieVolume = p1;
            break;
        case kEffectHueShift:
        case kEffectHueSet:
        case kEffectBlur:
        case kEffectInvert:
        case kEffectLevels: {
            // Strings, shapes and movies get no filter and no record.
            if (FiltersIgnored(p) || p.IsMovie == 1) break;
            // The record holds the filter's index counted from kEffectHueShift, three parameters,
            // and a fifth value. For levels the fifth value is the raw duration, used as the
            // fourth level parameter, not a frame count.
            std::vector<std::int32_t> record{kind - kEffectHueShift, p1, p2, p3,
                                             kind == kEffectLevels ? duration : frames};
            // The record is stored before the filter is applied, so it is replayed later even when
            // this application finds no copy to work on.
            p.FilterRecords.push_back(record);
            ApplyPictureFilter(p, record);
            break;
        }
        case kEffectReset: ResetEffects(p); break;
        case kEffectRemoveFilters: {
            if (p.FilterGraphHandle == -1) break;
            // Puts back the unfiltered graph and cells and drops every filter record.
            DropPictureImageCopy(p);
            // If there are no cells after the restore, the unfiltered graph is cut again with the
            // picture's divisions.
            if (p.PatternHandles.empty() && p.GraphHandle > 0) {
                std::int32_t dx = 1, dy = 1;
                CopyDivisions(p, &dx, &dy);
                p.PatternHandles = CutCopyCells(p.GraphHandle, dx, dy, p.CellWidth, p.CellHeight);
            }
            break;
        }
        default: break;
    }
}

void StepPictureEffects(Picture_State& p) {
    // 1: the fading colours and the offset.
    for (std::int32_t* left : {&p.FlashLeft, &p.GlowLeft, &p.ToneLeft, &p.OffsetLeft})
        if (*left > 0) --*left;
    // 2: the shake; endless counts alternate between two values, and the
    // parity gives drawing its direction.
    if (p.ShakeSwings > 0) {
        if (--p.ShakeCounter <= 0) {
            // A swing count of 100000 or more never runs out: an even count is raised by 2 before
            // the decrement. So 100000 becomes 100001, then 100000, and so on, and the parity sets
            // the direction.
            if (p.ShakeSwings >= 100000 && p.ShakeSwings % 2 == 0) p.ShakeSwings = Held(p.ShakeSwings + 2LL);
            --p.ShakeSwings;
            p.ShakeCounter = Held(2 * static_cast<std::int64_t>(p.ShakePeriod));
        }
    }
    // 3: the zoom about a point.
    CountDown(p.PointZoomLeft, p.PointZoomStart, p.PointZoomTarget);
    // 4: the blink.
    if (p.BlinkPeriod > 0) {
        // Blink mode 0 cycles its counter through 0..2*period-1 and mode 1 through 0..period-1;
        // the sums are taken in 64 bits so that 2*period cannot overflow.
        if (p.BlinkMode == 0)
            p.BlinkCounter = static_cast<std::int32_t>((p.BlinkCounter + 1LL) % (2LL * p.BlinkPeriod));
        else if (p.BlinkMode == 1)
            p.BlinkCounter = static_cast<std::int32_t>((p.BlinkCounter + 1LL) % p.BlinkPeriod);
    }
    // 5: the zoom pulse.
    if (p.PulsePeriod > 0) {
        // The counter runs down from 2*period to -pause, then restarts. With period 10 and pause 5
        // one cycle lasts 2*10 + 5 = 25 frames.
        p.PulseCounter = Held(p.PulseCounter - 1LL);
        if (p.PulseCounter <= -static_cast<std::int64_t>(p.PulsePause))
            p.PulseCounter = Held(2 * static_cast<std::int64_t>(p.PulsePeriod));
    }
    // 6: the pattern animation.
    StepPatternAnimation(p);
    // 7: the orbit.
    p.OrbitActive = 1;
    if (p.OrbitLeft > 0) {
        if (--p.OrbitLeft <= 0) {
            p.OrbitStartX = p.OrbitTargetX;
            p.OrbitStartY = p.OrbitTargetY;
        }
    } else if (p.OrbitTargetX == 0 && p.OrbitTargetY == 0) {
        p.OrbitActive = 0;
    }
    // 8: the zoom factor.
    p.ZoomFactorActive = 1;
    if (p.ZoomFactorLeft > 0) {
        if (--p.ZoomFactorLeft <= 0) {
            p.ZoomFactorStartX = p.ZoomFactorTargetX;
            p.ZoomFactorStartY = p.ZoomFactorTargetY;
        }
    } else if (p.ZoomFactorTargetX == 100 && p.ZoomFactorTargetY == 100) {
        p.ZoomFactorActive = 0;
    }
    // 9: the extra angle and opacity.
    p.ExtraActive = 1;
    CountDown(p.ExtraAngleLeft, p.ExtraAngleStart, p.ExtraAngleTarget);
    CountDown(p.ExtraOpacityLeft, p.ExtraOpacityStart, p.ExtraOpacityTarget);
    // Cleared only when both timers are done and both targets are 0, the values at which nothing
    // extra is added.
    if (p.ExtraAngleLeft == 0 && p.ExtraOpacityLeft == 0 && p.ExtraAngleTarget == 0 && p.ExtraOpacityTarget == 0)
        p.ExtraActive = 0;
    // 10: a movie's state put back after a load or a device reset.
    if (p.MovieRestore == 1) {
        // The flag is cleared first, so the restore runs on a single frame.
        p.MovieRestore = 0;
        VuDav::SeekGraphMovie(p.GraphHandle, p.MovieTime);
        VuDav::SetGraphMovieRate(p.GraphHandle, p.MovieSpeed * 0.01);
        VuDav::SetGraphMovieVolume(MovieVolumeFor(p.MovieVolume), p.GraphHandle);
        if (p.MoviePlaying == 1) VuDav::PlayGraphMovie(p.GraphHandle, 1, 0);
        else VuDav::PauseGraphMovie(p.GraphHandle, 0);
    }
    // 11: a movie's time and state read back; a looping one started again.
    if (p.IsMovie != 0) {
        // Polled each frame. A looping movie restarts only on the frame it is seen to go from
        // playing to stopped.
        const std::int32_t wasPlaying = p.MoviePlaying;
        p.MovieTime = VuDav::TellGraphMovieTime(p.GraphHandle);
        p.MoviePlaying = VuDav::GetGraphMovieState(p.GraphHandle);
        if (p.MovieLoop == 1 && wasPlaying == 1 && p.MoviePlaying == 0) {
            VuDav::SeekGraphMovie(p.GraphHandle, 0);
            p.MovieTime = 0;
            VuDav::PlayGraphMovie(p.GraphHandle, 1, 0);
            p.MoviePlaying = 1;
        }
    }
}

void MakePictureImageCopy(Picture_State& p) {
    // Does nothing when a copy already exists, when there is no graph, or when the picture is a
    // shape.
    if (p.FilterGraphHandle != -1 || p.GraphHandle <= 0 || p.ShapeKind >= 0) return;
    std::int32_t dx = 1, dy = 1;
    CopyDivisions(p, &dx, &dy);
    int copy = -1;
    // When drawing goes into memory images and the picture is not a capture, the file is loaded
    // again past the cache instead of being drawn into a copy.
    if (VuDav::DrawsIntoMemoryImages() && p.ScreenshotSource < 1) {
        // The file loaded again past the cache gives the picture graphs of
        // its own. The loader sets the fields a show sets; a figure keeps
        // its size in its divisions and a cut its cell size.
        const int base = p.GraphHandle;
        const std::vector<std::int32_t> cells = p.PatternHandles;
        const std::int32_t keep[] = {p.DivisionsX, p.DivisionsY, p.CellWidth, p.CellHeight,
                                     p.StartCellWidth, p.StartCellHeight, p.ShapeFill, p.IsMovie};
        // The loader overwrites the fields saved in `keep`, which are put back below; if the load
        // fails the picture is left unchanged.
        if (!LoadPictureImageUncached(p, dx, dy, p.SourceName)) return;
        p.DivisionsX = keep[0], p.DivisionsY = keep[1], p.CellWidth = keep[2], p.CellHeight = keep[3];
        p.StartCellWidth = keep[4], p.StartCellHeight = keep[5], p.ShapeFill = keep[6], p.IsMovie = keep[7];
        p.UnfilteredGraphHandle = base;
        p.UnfilteredPatternHandles = cells;
        // On this path the copy is the reloaded graph itself, so dropping the copy deletes that
        // graph.
        p.FilterGraphHandle = p.GraphHandle;
        return;
    }
    // Drawn into a graph of its own: a capture has no alpha to keep.
    copy = DrawnCopy(p, p.ScreenshotSource < 1);
    if (copy == -1) return;
    p.FilterGraphHandle = copy;
    p.UnfilteredGraphHandle = p.GraphHandle;
    p.UnfilteredPatternHandles = p.PatternHandles;
    p.GraphHandle = copy;
    // The cached cells stay with the cache.
    p.PatternHandles.clear();
    // A cut picture gets one cell covering the whole copy; otherwise the copy is cut into the same
    // grid as the original.
    if (p.CutOn) p.PatternHandles.push_back(VuDav::CreateDerivedGraph(0, 0, p.ImageWidth, p.ImageHeight, copy));
    else p.PatternHandles = CutCopyCells(copy, dx, dy, p.CellWidth, p.CellHeight);
}

void DropPictureImageCopy(Picture_State& p) {
    if (p.FilterGraphHandle == -1) return;
    // Only the copy's own cells and graph are deleted; the unfiltered handles belong to the cache
    // and are restored instead.
    for (std::int32_t cell : p.PatternHandles) VuDav::DeleteGraphHandle(cell);
    VuDav::DeleteGraphHandle(p.FilterGraphHandle);
    p.GraphHandle = p.UnfilteredGraphHandle;
    // After the move the source is cleared, so the unfiltered list is left empty for the next
    // copy.
    p.PatternHandles = std::move(p.UnfilteredPatternHandles);
    p.UnfilteredPatternHandles.clear();
    p.FilterGraphHandle = p.UnfilteredGraphHandle = -1;
    // The records go as well, so anyone who wants to replay them has to take them out first.
    p.FilterRecords.clear();
}

void ApplyPictureFilter(Picture_State& p, const std::vector<std::int32_t>& record) {
    // A record without its kind (a damaged save) names no filter.
    if (FiltersIgnored(p) || record.empty()) return;
    // The copy is made before any filter runs, so the filter changes only this picture's pixels.
    MakePictureImageCopy(p);
    // Without a copy the graph is the cache's, which other pictures show.
    if (p.FilterGraphHandle == -1) return;
    // Missing fields read as 0, so a short record still applies with defaults.
    const auto at = [&record](std::size_t i) { return i < record.size() ? record[i] : 0; };
    const std::int32_t p1 = at(1), p2 = at(2), p3 = at(3), p4 = at(4);
    switch (at(0)) {
        case kFilterHueShift:
            // For positive values the shift is wrapped around a half turn: 270 becomes -90, while
            // 90 stays 90.
            Filter(p.GraphHandle, VuDav::GRAPHFILTER_HSB, {0, ((p1 % 360) + 180) % 360 - 180, p2, p3});
            break;
        case kFilterHueSet: Filter(p.GraphHandle, VuDav::GRAPHFILTER_HSB, {1, p1, p2, p3}); break;
        case kFilterBlur: {
            // Width 8 up to 7, 16 for 8..11 and 32 above. Strength is clamp(p1, 0, 16)*(p1+1)*10,
            // so 5 gives 300 and 20 gives 16*21*10 = 3360.
            const int width = p1 <= 7 ? 8 : (p1 <= 11 ? 16 : 32);
            const std::int32_t strength = Held(std::clamp(p1, 0, 16) * (static_cast<std::int64_t>(p1) + 1) * 10);
            Filter(p.GraphHandle, VuDav::GRAPHFILTER_GAUSS, {width, strength});
            break;
        }
        case kFilterInvert: Filter(p.GraphHandle, VuDav::GRAPHFILTER_INVERT, {}); break;
        case kFilterLevels:
            // The levels take two values, a fixed 100 and two more, each held to 0..255.
            Filter(p.GraphHandle, VuDav::GRAPHFILTER_LEVEL,
                   {std::clamp(p1, 0, 255), std::clamp(p2, 0, 255), 100, std::clamp(p3, 0, 255), std::clamp(p4, 0, 255)});
            break;
        default: break;
    }
}

// Nothing happens when there are no records and no copy. The records are moved out first because
// DropPictureImageCopy clears them, then put back after the replay.
void ReapplyPictureFilters(Picture_State& p, bool copyLost) {
    if (p.FilterRecords.empty() && p.FilterGraphHandle == -1) return;
    std::vector<std::vector<std::int32_t>> records = std::move(p.FilterRecords);
    // A lost copy has no handles left to delete, so they are only forgotten; otherwise the copy is
    // dropped the normal way.
    if (copyLost) {
        p.FilterGraphHandle = p.UnfilteredGraphHandle = -1;
        p.UnfilteredPatternHandles.clear();
    } else {
        DropPictureImageCopy(p);
    }
    // Each record makes or reuses a fresh copy and filters it in the order the records were given.
    for (const std::vector<std::int32_t>& record : records) ApplyPictureFilter(p, record);
    p.FilterRecords = std::move(records);
}

}  // namespace runtime
