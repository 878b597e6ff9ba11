/*
 * Advances the map one frame: UpdateMap resets the shared step budget, refreshes event pages on
 * request, moves the display along each axis through ScrollAxis, swings the shake through
 * ShakeAxis, steps the zoom, updates the events in order and wraps the frame counter.
 * StartMapScroll only sets the direction, distance left and per-axis speed that ScrollAxis spends
 * over later frames. Wide intermediates and clamps keep values taken from a save from overflowing.
 */
#include "runtime/map/map_update.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/map/game_event.h"
#include "runtime/state/system_state.h"

namespace runtime {

namespace {

// Beyond this a right scroll on a looping map is brought back by whole
// laps, so the display position cannot overflow.
constexpr std::int64_t kLoopingDisplayLimit = std::int64_t{1} << 30;

std::int32_t Tile() { return TileSize > 0 ? TileSize : 32; }
std::int32_t Factor() { return FrameFactor > 0 ? FrameFactor : 1; }

std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int64_t Saturate64(__int128 v) {
    const __int128 low = std::numeric_limits<std::int64_t>::min(), high = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(v < low ? low : v > high ? high : v);
}

// Floor modulo for a positive span: the result is always in [0, span), so FloorMod(-3, 10) is 7
// where % alone gives -3.
std::int64_t FloorMod(std::int64_t v, std::int64_t span) {
    v %= span;
    return v < 0 ? v + span : v;
}

// One axis of the running scroll: `back` is the left or up direction,
// `forward` the right or down one.
void ScrollAxis(std::int32_t& display, std::int32_t& left, std::int32_t speed, std::int32_t direction,
                std::int32_t back, std::int32_t forward, bool loops, std::int64_t tiles, std::int64_t view) {
    // The step is capped at the distance left, so the last frame moves only the remainder: left 10
    // at speed 4 moves 4, 4, then 2.
    if (left <= 0) return;
    const std::int64_t remaining = left;
    const std::int64_t s = std::clamp<std::int64_t>(speed, -remaining, remaining);
    const std::int64_t lap = 4 * tiles * Tile();
    std::int64_t next = display;
    if (direction == back) {
        // Adding a lap before the floor modulo wraps past 0 to the far edge: lap 2560, display 2
        // and step 4 give 2558.
        if (loops && lap > 0) next = FloorMod(lap - s + next, lap);
        else next = std::max<std::int64_t>(next - s, 0);
    } else if (direction == forward) {
        next += s;
        if (!loops) {
            // Without looping the display stays between 0 and the map's extent minus the view, in
            // quarter pixels; a map narrower than the view pins it at 0.
            next = std::max<std::int64_t>(std::min<std::int64_t>(next, (tiles * Tile() - view) * 4), 0);
        } else if (lap > 0 && (next > kLoopingDisplayLimit || next < -kLoopingDisplayLimit)) {
            next = FloorMod(next, lap);
        }
    }
    display = Clamp32(next);
    // The distance left drops by the full speed, not the capped step; a direction that is neither
    // of the two still spends it without moving.
    left = Clamp32(std::max<std::int64_t>(remaining - speed, 0));
}

void ShakeAxis(std::int32_t power, std::int32_t speed, std::int32_t& frames, std::int32_t& value, std::int32_t& sign) {
    // An axis with no frames left and no offset rests. Otherwise each frame adds speed × power ×
    // 64 / Factor() / 10 in the current sign: speed 5, power 5 and factor 1 step by 160.
    if (frames <= 0 && value == 0) return;
    // speed x power x 64 reaches 2^36 for the largest levels, and any int a
    // save holds goes beyond 64 bits.
    using Wide = __int128;
    const Wide step = static_cast<Wide>(speed) * power * sign * 64 / Factor() / 10;
    const Wide current = value;
    // From the last frame on, the offset moves only while it stays on the same side of 0, and
    // snaps to 0 once the step would reach or cross it.
    if (frames > 1 || current * (current + step) > 0) value = Clamp32(Saturate64(current + step));
    else value = 0;
    // The swing turns back past power × 128: with power 5 the offsets 160, 320, ..., 800 flip the
    // sign at 800.
    const std::int64_t turn = static_cast<std::int64_t>(power) * 128;
    if (value > turn) sign = -1;
    if (value < -turn) sign = 1;
    // A count above 99999 never decreases, so that shake does not end by itself.
    if (frames >= 1 && frames <= 99999) --frames;
}

// Steps from start to target by the share of frames left: target 200, start 100, 4 of 10 left
// gives 160; none left gives the target.
std::int32_t Between(std::int32_t target, std::int32_t start, std::int64_t left, std::int64_t frames) {
    return Clamp32(target - (static_cast<std::int64_t>(target) - start) * left / frames);
}

}  // namespace

void StartMapScroll(Game_MapState& state, std::int32_t dx, std::int32_t dy, std::int32_t speed) {
    const std::int64_t ax = std::llabs(static_cast<std::int64_t>(dx)), ay = std::llabs(static_cast<std::int64_t>(dy));
    state.scrollDirX = dx > 0 ? 6 : 4;
    state.scrollDirY = dy > 0 ? 2 : 8;
    state.scrollLeftX = Clamp32(ax);
    state.scrollLeftY = Clamp32(ay);
    const double length = std::sqrt(static_cast<double>(ax) * ax + static_cast<double>(ay) * ay);
    const std::int64_t cell = 2LL * Tile();
    std::int64_t bx = 0, by = 0;
    speed = std::clamp(speed, 0, 15);
    // Speed 8 scales the distance by 2 × Tile(), capped near 2,000,000,000; other speeds take
    // 2^(speed+1) below 8 and 2^speed above, so 0 gives 2, 7 gives 256, 9 gives 512.
    if (speed == 8) {
        bx = std::min<std::int64_t>(2000000000 / cell, ax) * cell;
        by = std::min<std::int64_t>(2000000000 / cell, ay) * cell;
    } else {
        bx = by = std::int64_t{1} << (speed < 8 ? speed + 1 : speed);
    }
    // Each axis gets the base times its share of the straight-line length: dx 30, dy 40 at speed 3
    // give base 16, length 50, speeds 9 and 12. Speeds never drop below 1.
    const auto speedOf = [&](std::int64_t base, std::int64_t distance) {
        if (length <= 0.0) return std::int32_t{1};
        const double v = std::trunc(static_cast<double>(base) * static_cast<double>(distance) / length);
        return static_cast<std::int32_t>(std::clamp(v, 1.0, 2147483647.0));
    };
    state.scrollSpeedX = speedOf(bx, ax);
    state.scrollSpeedY = speedOf(by, ay);
}

void UpdateScreenShake(Game_MapState& state) {
    ShakeAxis(state.shakePowerX, state.shakeSpeedX, state.shakeFramesX, state.shakeValueX, state.shakeSignX);
    ShakeAxis(state.shakePowerY, state.shakeSpeedY, state.shakeFramesY, state.shakeValueY, state.shakeSignY);
}

void UpdateMap(Game_MapState& state) {
    // Every interpreter of the frame shares one step budget, counted from here.
    GameSystemState.FrameStepCount = 0;
    if (state.refreshPending) RefreshMapEvents(state);
    const std::int32_t scale = ScreenScale >= 2 ? ScreenScale : 1;
    ScrollAxis(state.displayX, state.scrollLeftX, state.scrollSpeedX, state.scrollDirX, 4, 6, state.loopX != 0,
               GetMapWidth(state), ScreenWidth / scale);
    ScrollAxis(state.displayY, state.scrollLeftY, state.scrollSpeedY, state.scrollDirY, 8, 2, state.loopY != 0,
               GetMapHeight(state), ScreenHeight / scale);
    UpdateScreenShake(state);
    const std::int64_t g = GameByteSetting(0);
    state.screenShakeX = Clamp32(g * state.shakeValueX / 2048);
    state.screenShakeY = Clamp32(g * state.shakeValueY / 2048);
    const bool changing = state.zoomLeft > 0;
    if (changing) {
        --state.zoomLeft;
        // A finished zoom's target becomes the next change's start; the focus starts are left as
        // they are.
        if (state.zoomLeft == 0) state.zoomStart = state.zoomTarget;
        // Frames below 1 while frames are left come only from a save: 1.
        const std::int64_t frames = state.zoomFrames >= 1 ? state.zoomFrames : 1;
        state.zoomX = Between(state.zoomTargetX, state.zoomStartX, state.zoomLeft, frames);
        state.zoomY = Between(state.zoomTargetY, state.zoomStartY, state.zoomLeft, frames);
        state.zoom = Between(state.zoomTarget, state.zoomStart, state.zoomLeft, frames);
    } else {
        state.zoomX = state.zoomTargetX;
        state.zoomY = state.zoomTargetY;
        state.zoom = state.zoomTarget;
    }
    for (std::size_t k = 0; k < state.events.size(); ++k) {
        UpdateMapEvent(state.events[k]);
        // A load or a reset by a command abandons the rest of the frame.
        if (LoadedThisFrame || GameSystemState.ResetRequested) return;
    }
    // Reached only when every event was updated; the floor modulo keeps the counter in range even
    // from a negative saved value.
    state.frameCounter = static_cast<std::int32_t>(FloorMod(state.frameCounter + 1LL, kMapFrameCounterModulus));
}

}  // namespace runtime
