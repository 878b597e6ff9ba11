/*
 * Runs the unsaved system state's lifecycle, the screen work graphs, the mouse clip and the screen
 * transition, all on the global GameSystemState. A transition moves through three stages.
 * SetTransitionRule loads a selection into ruleGraph and plainFade. StartScreenTransition copies
 * that selection into the run fields. Each frame, CountDownScreenTransition lowers the counters
 * and DrawScreenTransition fades the captured screenBuffer1 over the new frame, then starts a
 * pending second run or ends the transition. The selected and running rule may share one handle,
 * so each deletion first checks that the other field does not hold it.
 */
#include "runtime/state/system_state.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_path.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/system/window.h"

namespace runtime {

Game_SystemState GameSystemState;
std::uint8_t LoadedThisFrame = 0;

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"GameSystemState", GameSystemState},
    {"LoadedThisFrame", LoadedThisFrame},
};

// The system database type that names the rule images.
constexpr std::int32_t kRuleImageType = 11;

// Both 0 and -1 mean no graph here, so handles at either value are never deleted.
bool IsGraph(std::int32_t handle) { return handle != 0 && handle != -1; }

// Loads the rule image named relative to the data folder; -1 when the name
// leaves the game folder or the image does not load.
std::int32_t LoadRuleImage(const std::string& name) {
    std::string relative;
    // A name that resolves outside the game folder is refused before any file is opened.
    if (ResolveGamePathUtf8(name, relative) != GamePathError::None) return -1;
    return VuDav::LoadBlendGraphImage(relative.c_str());
}
}  // namespace

Game_SystemState ConstructSystemState() {
    Game_SystemState state;
    state.windowsVersion.dwOSVersionInfoSize = sizeof(host::OSVERSIONINFOA);
    host::GetVersionExA(&state.windowsVersion);
    // The data version is read only when GameBasic holds enough shorts, else 0; so version 202 or
    // older data, or none, gets the old message layout.
    const std::int32_t version =
        GameBasic.shorts.size() > GameDataVersion.index ? static_cast<std::int32_t>(GameDataVersion) : 0;
    if (version <= 202) state.oldMessageLayout = 1;
    return state;
}

void DestroySystemState(Game_SystemState& state) {
    state.spareText.clear();
    state.PendingMessageText.clear();
    state.messageSideText.clear();
    state.ruleFileName.clear();
    state.pendingChoiceText.clear();
    state.lastMessageText.clear();
    for (std::string& text : state.ChoiceTexts) text.clear();
    state.LastErrorText.clear();
}

void CreateScreenBuffers() {
    Game_SystemState& s = GameSystemState;
    // The old graphs are freed first, so repeated calls after a screen change do not leak handles.
    if (IsGraph(s.screenBuffer1)) VuDav::DeleteGraphHandle(s.screenBuffer1);
    if (IsGraph(s.screenBuffer2)) VuDav::DeleteGraphHandle(s.screenBuffer2);
    s.ReservedCommonEvent = -1;
    // The scale is clamped to at least 1 to keep the division defined; a width of 641 at scale 2
    // becomes 2 * 320 = 640.
    const std::int32_t scale = ScreenScale < 1 ? 1 : ScreenScale;
    const int width = scale * (ScreenWidth / scale);
    const int height = scale * (ScreenHeight / scale);
    s.screenBuffer1 = VuDav::CreateEmptyGraph(width, height, 0);
    s.screenBuffer2 = VuDav::CreateEmptyGraph(width, height, 0);
}

void UpdateMouseClip(int mode) {
    Game_SystemState& s = GameSystemState;
    // The mode is clamped, so 5 sets the clip on; -1 only re-applies the stored setting.
    if (mode != -1) s.mouseClipOn = std::clamp(mode, 0, 1);
    if (WindowModeFlag == 1 && s.mouseClipOn != 0 && s.mouseClipAllowed != 0) {
        host::POINT corner{0, 0};
        host::ClientToScreen(VuDav::GetLibraryWindowHandle(), &corner);
        double rateX = 1.0, rateY = 1.0;
        VuDav::GetWindowScaleRates(&rateX, &rateY);
        host::RECT rect;
        rect.left = corner.x;
        rect.top = corner.y;
        // The client size is scaled by the window rate; corner 100, rate 1.5, width 640 gives
        // right = 1060.
        rect.right = static_cast<host::LONG>(std::trunc(corner.x + rateX * ScreenWidth));
        rect.bottom = static_cast<host::LONG>(std::trunc(corner.y + rateY * ScreenHeight));
        host::ClipCursor(&rect);
    } else {
        host::ClipCursor(nullptr);
    }
}

void SetTransitionRule(std::int32_t number, std::int32_t duration, std::uint8_t waits) {
    Game_SystemState& s = GameSystemState;
    // The old selection is deleted unless the running transition still draws with it.
    if (s.ruleGraph != s.runRuleGraph && s.ruleGraph >= 1) VuDav::DeleteGraphHandle(s.ruleGraph);
    s.ruleGraph = 0;
    if (number >= 0) {
        // Kept relative to the game folder: a name from the database may not
        // leave it. A refused or failing rule fades plainly.
        s.ruleFileName = DataFolder + GetDBString(SystemDB, kRuleImageType, number, 0);
        s.ruleGraph = LoadRuleImage(s.ruleFileName);
        // A failed load falls back to a plain fade and clears the name, so a later -2 does not
        // retry it.
        s.plainFade = s.ruleGraph == -1 ? 1 : 0;
        if (s.ruleGraph == -1) s.ruleFileName.clear();
        s.ruleDuration = duration;
        s.transitionWaits = waits;
    } else if (number == -2) {
        // With no stored name, -2 changes nothing; on success the duration and wait flag stay as
        // they were.
        if (s.ruleFileName.empty()) return;
        s.ruleGraph = LoadRuleImage(s.ruleFileName);
    } else {
        s.ruleFileName.clear();
        s.plainFade = 1;
        s.ruleDuration = duration;
        s.transitionWaits = waits;
    }
}

void StartScreenTransition() {
    Game_SystemState& s = GameSystemState;
    s.screenFrozen = 0;
    s.transitionRunning = 1;
    s.transitionCounter = s.ruleDuration;
    // The previous run graph is freed unless it is the selection now taken over; afterwards run
    // and selection share the handle.
    if (s.runRuleGraph != s.ruleGraph && IsGraph(s.runRuleGraph)) VuDav::DeleteGraphHandle(s.runRuleGraph);
    s.runPlainFade = s.plainFade;
    s.runRuleGraph = s.ruleGraph;
    s.framesLeft = s.totalFrames = s.ruleDuration;
}

void CountDownScreenTransition() {
    Game_SystemState& s = GameSystemState;
    const std::int32_t step = FrameFactor < 1 ? 1 : FrameFactor;
    s.transitionCounter = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{s.transitionCounter} - step, -10));
    // framesLeft stays one step below the counter: counter 20 at factor 2 gives 18 and framesLeft
    // 16.
    s.framesLeft = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{s.transitionCounter} - step, -10));
}

void DrawScreenTransition() {
    Game_SystemState& s = GameSystemState;
    if (!s.transitionRunning) return;
    VuDav::SetDrawBrightness(255, 255, 255);
    if (s.framesLeft >= 0 && s.totalFrames > 0) {
        // The captured screen's opacity is proportional to the frames left: 10 of 20 gives 127.
        const int shown = static_cast<int>(std::int64_t{std::min(s.framesLeft, s.totalFrames)} * 255 / s.totalFrames);
        if (s.runPlainFade) {
            VuDav::SetBlendMode(1, shown);
            VuDav::DrawGraphAt(0, 0, s.screenBuffer1, 0);
        } else {
            VuDav::SetBlendMode(1, 255);
            VuDav::DrawGraphWithBlendGraph(0, 0, s.screenBuffer1, 0, s.runRuleGraph, 255 - shown, 64);
        }
        return;
    }
    // Once the countdown passes zero, a pending start recaptures the screen and runs again for the
    // same length.
    if (s.transitionStartPending) {
        s.transitionStartPending = 0;
        VuDav::CopyScreenRectToGraph(0, 0, ScreenWidth, ScreenHeight, s.screenBuffer1);
        s.screenFrozen = 0;
        s.transitionRunning = 1;
        s.transitionCounter = s.framesLeft = s.totalFrames;
        return;
    }
    s.transitionRunning = 0;
    s.runPlainFade = -1;
    // A run graph that is also the current selection is kept for the next transition.
    if (s.runRuleGraph != s.ruleGraph) {
        if (IsGraph(s.runRuleGraph)) VuDav::DeleteGraphHandle(s.runRuleGraph);
        s.runRuleGraph = -1;
    }
}

}  // namespace runtime
