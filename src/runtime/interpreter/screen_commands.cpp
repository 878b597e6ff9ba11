/*
 * Turns event commands into writes to the screen and system state. A tone change or flash is
 * stored as start values, targets and frame counts. The transition rule is kept in the screen
 * state and also passed to SetTransitionRule. Captures go into the system state's two graphs
 * through a replaceable hook, which by default copies the whole screen. A capture waits while a
 * message or choice window is open or a transition runs, and RunTransitionCommand captures by
 * itself when no earlier prepare froze the screen.
 */
#include "runtime/interpreter/screen_commands.h"

#include <algorithm>
#include <limits>

#include "runtime/core/globals.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "vudav/graphics/graph_transfer.h"

namespace runtime {

namespace {

void LibraryCapture(std::int32_t graph) { VuDav::CopyScreenRectToGraph(0, 0, ScreenWidth, ScreenHeight, graph); }
void (*g_capture)(std::int32_t) = &LibraryCapture;

// The tone and flash fields are 16-bit (so they are saved): a count or a
// part from a variable is held to that range instead of wrapping, which
// would turn a long change into one that never runs.
std::int16_t HoldToShort(std::int64_t v) {
    return static_cast<std::int16_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

bool HasValueParameters(const Game_EventInterpreter& it) {
    return it.currentCommand && it.currentCommand->arguments.size() >= 4;
}

}  // namespace

// A linear map that truncates toward zero: 0 gives -255, 100 gives 0, 200 gives 255, and 50 gives
// -12750/100 = -127.
std::int64_t ToneComponent(std::int64_t c) { return (c - 100) * 255 / 100; }
// Shifted up by 255, so 0 gives 0, 100 gives 255 and 200 gives 510.
std::int64_t FlashComponent(std::int64_t c) { return ToneComponent(c) + 255; }

bool SceneWindowOpen() { return WindowsBusy() || GameSystemState.windowOpen != 0; }

void SetScreenCaptureHook(void (*capture)(std::int32_t graph)) { g_capture = capture ? capture : &LibraryCapture; }

std::uint8_t ScreenColorCommand(Game_EventInterpreter& it) {
    Game_ScreenState& s = GameScreenState;
    const std::int32_t packed = RawParameter(it, 1);
    // The stored count is one more than the value, so a value of 0 still makes a one-frame change.
    const std::int64_t frames = std::int64_t{ValueParameter(it, 2)} + 1;
    std::int64_t parts[3];
    for (std::size_t k = 0; k < 3; ++k)
        parts[k] = HasValueParameters(it) ? ValueParameter(it, 3 + k) : (packed >> (8 * k)) & 0xFF;
    // Bit 24 picks a flash over a tone change; a flash returns before any tone field is touched.
    if (packed & (1 << 24)) {
        s.flashTimer = s.flashDuration = HoldToShort(frames);
        s.flashRed = HoldToShort(FlashComponent(parts[0]));
        s.flashGreen = HoldToShort(FlashComponent(parts[1]));
        s.flashBlue = HoldToShort(FlashComponent(parts[2]));
        return 1;
    }
    s.toneFramesLeft = s.toneDuration = HoldToShort(frames);
    // The change starts from the tone fields as they stand now, so a change begun mid-way goes on
    // from the current tone.
    const std::int32_t current[3] = {s.toneRed, s.toneGreen, s.toneBlue};
    for (std::size_t k = 0; k < 3; ++k) {
        s.startTone[k] = HoldToShort(current[k]);
        s.targetTone[k] = HoldToShort(ToneComponent(parts[k]));
    }
    return 1;
}

std::uint8_t TransitionRuleCommand(Game_EventInterpreter& it) {
    const std::int32_t number = RawParameter(it, 1);
    const std::int32_t packed = RawParameter(it, 2);
    // In the packed value the low 16 bits are the frame count and bit 16 is the flag.
    const std::int32_t frames = HasValueParameters(it) ? ValueParameter(it, 3) : (packed & 0xFFFF);
    const std::uint8_t waits = (packed >> 16) & 1;
    Game_ScreenState& s = GameScreenState;
    s.transitionRuleNumber = number;
    s.transitionRuleDuration = frames;
    s.transitionRuleFlag = waits;
    SetTransitionRule(number, frames, waits);
    return 1;
}

std::uint8_t PrepareTransitionCommand(Game_EventInterpreter&) {
    Game_SystemState& s = GameSystemState;
    if (SceneWindowOpen() || s.transitionRunning) return 0;
    s.screenFrozen = 1;
    g_capture(s.screenBuffer1);
    return 1;
}

std::uint8_t RunTransitionCommand() {
    Game_SystemState& s = GameSystemState;
    // The capture is taken only when no prepare froze the screen and no window is open; with a
    // window open the transition starts from whatever capture is already there.
    if (!s.screenFrozen && !SceneWindowOpen()) {
        if (s.transitionRunning) return 0;
        s.screenFrozen = 1;
        g_capture(s.screenBuffer1);
    }
    if (s.transitionRunning) return 0;
    StartScreenTransition();
    return 1;
}

void CaptureAndStartTransition() {
    Game_SystemState& s = GameSystemState;
    // Unlike the prepare command, it leaves screenFrozen as it is.
    if (SceneWindowOpen() || s.transitionRunning) return;
    g_capture(s.screenBuffer1);
    StartScreenTransition();
}

std::uint8_t FreezeMapCommand(Game_EventInterpreter&) {
    GameScreenState.mapVisible = 0;
    g_capture(GameSystemState.screenBuffer2);
    return 1;
}

std::uint8_t ShowMapAgainCommand(Game_EventInterpreter&) {
    GameScreenState.mapVisible = 1;
    return 1;
}

}  // namespace runtime
