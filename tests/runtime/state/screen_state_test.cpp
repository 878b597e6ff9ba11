/*
 * Checks the runtime's per-screen state record in four groups: resetting its defaults from the
 * screen globals, stepping its tone, flash and filter timers each frame, turning filter stages
 * into hue, saturation, brightness and blur, and writing and reading it in saves of several format
 * versions. The first fixture sets the globals these paths read and puts the mouse cursor's
 * visibility back afterwards, since reading a record changes it. Its Write helper runs the writer
 * twice through the shared save cursor and Read attaches bytes under a chosen format version. The
 * second fixture runs on a software graphics device to check captures, the filter screen and tone
 * drawing at the int limits.
 */
#include "runtime/state/screen_state.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/save_cursor.h"
#include "runtime/state/screen_filter.h"
#include "test_support/runtime_globals.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_fixture.h"
#include "vudav/graphics/soft_image.h"
#include "vudav/system/window.h"

namespace {

using runtime::Game_ScreenState;
using runtime::GameScreenState;
using runtime::gSaveDataCursor;
using ScreenBytes = std::vector<std::uint8_t>;

// All tests here use the global GameScreenState, the global save cursor and the runtime globals,
// so each test sets what it reads instead of relying on an earlier test.
class ScreenState : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        runtime::ScreenWidth = 640;
        runtime::ScreenHeight = 480;
        runtime::ScreenScale = 1;
        runtime::TileSize = 16;
        runtime::FrameFactor = 1;
        runtime::FrameSkip = 0;
        runtime::GameBasic.shorts.resize(22);
        *runtime::GameDataVersion = 230;
        // Types 1 and 2 are given twenty records each. The BGM and BGS numbers are range-checked
        // against system database records when written, so this gives the round trips a range that
        // holds the numbers Distinct uses.
        runtime::SystemDB.types.resize(3);
        runtime::SystemDB.types[1].records.resize(20);
        runtime::SystemDB.types[2].records.resize(20);
        // Reading a record shows or hides the real mouse cursor, so the visibility before the test
        // is kept here and restored in TearDown.
        cursorShown_ = VuDav::GetMouseCursorVisible();
    }
    void TearDown() override { VuDav::SetMouseCursorVisible(cursorShown_); }

    // The first pass, after BeginPass(true), only advances position and so measures the record.
    // The second pass writes the bytes. The two lengths must agree or the measured size would not
    // match the image returned.
    static ScreenBytes Write(const Game_ScreenState& state) {
        gSaveDataCursor.BeginPass(true);
        runtime::WriteScreenStateSave(state);
        const std::int32_t counted = gSaveDataCursor.position;
        gSaveDataCursor.BeginPass(false);
        runtime::WriteScreenStateSave(state);
        EXPECT_EQ(counted, gSaveDataCursor.position);
        return gSaveDataCursor.image;
    }
    // Tests inspect gSaveDataCursor.position and overrun after this returns, because the cursor is
    // global and keeps its state from the last read.
    static bool Read(const ScreenBytes& bytes, std::int16_t version, Game_ScreenState& into) {
        gSaveDataCursor.Attach(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        gSaveDataCursor.formatVersion = version;
        gSaveDataCursor.utf8 = true;
        return runtime::ReadScreenStateSave(into);
    }
    // Every saved field away from its default.
    static Game_ScreenState Distinct() {
        // Starting from the constructed state keeps any field not set below at the value a real
        // new game would have, so a round trip compares like with like.
        Game_ScreenState s = runtime::ConstructScreenState();
        s.reservedA = 3;
        s.reservedB = 4;
        s.PlayTimeSeconds = 12345;
        s.reservedInt = -7;
        s.currentBgm = 5;
        s.currentBgs = 6;
        for (int i = 0; i < 9; ++i) s.windowSettings[i] = 100 + i;
        s.toneRed = -10;
        s.toneGreen = 20;
        s.toneBlue = -30;
        for (int i = 0; i < 3; ++i) {
            s.targetTone[i] = static_cast<std::int16_t>(40 + i);
            s.startTone[i] = static_cast<std::int16_t>(-50 - i);
        }
        s.toneFramesLeft = 7;
        s.toneDuration = 9;
        s.flashRed = 500;
        s.flashGreen = 1;
        s.flashBlue = 2;
        s.flashTimer = 11;
        s.flashDuration = 13;
        s.defaultFontSize = 31;
        s.panoramaSettings[2] = 77;
        s.fogSettings[4] = 99;
        s.moveDuringEvents = 1;
        s.partyByte = 201;
        s.keyRepeatDelay = 21;
        s.keyRepeatInterval = 22;
        s.messageCenterX = 23;
        s.messageY = 24;
        s.textInputX = 25;
        s.textInputY = 26;
        s.messageSettings[0] = 27;
        s.messageSettings[1] = 28;
        s.messageSettings[2] = 29;
        s.choiceSetting = 0;
        s.scrollLock = 1;
        s.messageValue = 30;
        s.windowValue = 31;
        s.transitionRuleNumber = 3;
        s.transitionRuleDuration = 40;
        s.transitionRuleFlag = 1;
        // An empty name and a multibyte UTF-8 name make sure zero-length texts and non-ASCII bytes
        // pass through the length-prefixed text form unchanged.
        s.storedLineUp = {"hero.png", "", "\xE5\xA4\xA7.png"};
        s.memberByteOverrides = {1, -2, 3, 4, 5, 6};
        s.choiceValue = 32;
        s.panoramaValue = 33;
        s.fogValue = 34;
        s.keyInputRepeat[0] = 1;
        s.keyInputRepeat[1] = 2;
        for (int i = 0; i < 6; ++i) s.keyAssignments[i] = 300 + i;
        s.followerSpacing = 4;
        s.textSlotA = "slot A";
        s.textSlotB = "slot B";
        s.FrameCounter = 9999999;
        s.soundVolumes[1] = 50;
        s.bgmFileName = "BGM/a.ogg";
        s.bgsFileName = "BGS/b.ogg";
        s.bgmPlaySettings[2] = 8;
        s.bgsPlaySettings[0] = 9;
        s.panoramaImage = "pan.png";
        s.fogImage = "fog.png";
        s.spareTexts[0] = "one";
        s.spareTexts[1] = "two";
        s.spareTexts[2] = "three";
        // A hidden cursor is saved here, and reading the record back applies it to the real mouse
        // cursor.
        s.mouseCursorShown = 0;
        s.followersOn = 0;
        for (int i = 0; i < 5; ++i) s.mapSettings[i] = 60 + i;
        for (int i = 0; i < 6; ++i) s.screenSettings[i] = 70 + i;
        s.displayOffsetX = -8;
        s.displayOffsetY = 8;
        s.hatAsDirections = 0;
        s.stickAsDirections = 0;
        s.characterSetting = 5;
        s.filterOn = 1;
        s.hueMode[1] = 1;
        for (int k = 0; k < 2; ++k) {
            runtime::ScreenFilterStage& f = s.filterStages[k];
            for (int i = 0; i < 3; ++i) {
                f.colourTarget[i] = 10 * k + i + 1;
                f.colourStart[i] = -10 * k - i - 1;
            }
            f.blurTarget = 3 + k;
            f.blurStart = 5 + k;
            f.colourFramesLeft = 6 + k;
            f.colourDuration = 8 + k;
            f.blurFramesLeft = 2 + k;
            f.blurDuration = 4 + k;
        }
        s.tilesUseMask = 1;
        s.choiceSizes[0] = 3;
        s.choiceSizes[1] = 4;
        s.uiLanguageOverride = 1;
        s.spareText = "spare";
        // Six faces, while a reset leaves five. This shows the saved list is written and read at
        // its own length and not at the default count.
        s.fontFaces = {"Face one", "", "", "", "", "Face six"};
        return s;
    }

private:
    int cursorShown_ = 1;
};

// Each row's live level and live rate follow the frame-skip setting held to 0 through 2, with the
// rate halving per level. A setting of -1 gives level 0 and rate 1.0, 1 gives 0.5, and 5 gives 2
// and 0.25.
TEST_F(ScreenState, DefaultsFollowTheScreenWidthScaleTileSizeAndDataVersion) {
    const struct {
        int width, scale, tile, frameSkip, dataVersion;
        int fontSize, mapSetting, centreX, messageY, inputX, inputY, choiceSize;
        int liveLevel;
        float liveRate;
    } table[] = {
        {800, 1, 16, 0, 230, 28, 10, 160, 68, 75, 200, 14, 0, 1.0f},
        {799, 1, 16, 1, 230, 22, 10, 160, 68, 75, 200, 14, 1, 0.5f},
        {640, 1, 40, 2, 300, 22, 10, 400, 172, 188, 500, 14, 2, 0.25f},
        {639, 1, 15, 5, 229, 12, 5, 150, 64, 70, 187, -999, 2, 0.25f},
        {640, 2, 16, -1, 230, 12, 5, 160, 68, 75, 200, 7, 0, 1.0f},
        {1600, 2, 32, 1, 0, 28, 10, 320, 137, 150, 400, -999, 1, 0.5f},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.width * 10 + c.scale);
        runtime::ScreenWidth = c.width;
        runtime::ScreenScale = c.scale;
        runtime::TileSize = c.tile;
        runtime::FrameSkip = c.frameSkip;
        *runtime::GameDataVersion = static_cast<std::int16_t>(c.dataVersion);
        // The live instance is reset and given a play time so the test can show that resetting
        // another instance changes only the live frame-skip fields.
        GameScreenState = Game_ScreenState();
        GameScreenState.PlayTimeSeconds = 4321;
        // Each field set here is away from its default so the reset shows which values it clears,
        // namely draw rate, font lists and filter stages, and which it keeps, namely
        // screenSettings[3].
        Game_ScreenState other;
        other.drawRate = 0.1f;
        other.fontFaces = {"x"};
        other.fontHandles = {1, 2, 3, 4, 5, 6, 7};
        other.filterStages[1].blurTarget = 9;
        other.screenSettings[3] = 44;
        // Besides filling `other`, this call writes the clamped level back to the FrameSkip global
        // and to the live instance's level and draw rate. That is why the later checks look at
        // GameScreenState even though it was not passed in.
        runtime::ResetScreenStateDefaults(other);
        EXPECT_EQ(other.defaultFontSize, c.fontSize);
        EXPECT_EQ(other.mapSettings[3], c.mapSetting);
        EXPECT_EQ(other.messageCenterX, c.centreX);
        EXPECT_EQ(other.messageY, c.messageY);
        EXPECT_EQ(other.textInputX, c.inputX);
        EXPECT_EQ(other.textInputY, c.inputY);
        EXPECT_EQ(other.choiceSizes[0], c.choiceSize);
        EXPECT_EQ(other.choiceSizes[1], c.choiceSize);
        // The instance reset takes the setting as it was; the setting, the
        // live level and the live draw ratio take it clamped.
        EXPECT_EQ(other.FrameSkipLevel, c.frameSkip);
        EXPECT_EQ(other.drawRate, 1.0f);
        EXPECT_EQ(runtime::FrameSkip, c.liveLevel);
        EXPECT_EQ(GameScreenState.FrameSkipLevel, c.liveLevel);
        EXPECT_EQ(GameScreenState.drawRate, c.liveRate);
        // Nothing else of the live instance is touched.
        EXPECT_EQ(GameScreenState.PlayTimeSeconds, 4321);
        EXPECT_EQ(GameScreenState.defaultFontSize, Game_ScreenState().defaultFontSize);
        // The font lists come back at five entries whatever their size was before. Seven handles
        // and one face both become five.
        EXPECT_EQ(other.fontFaces, std::vector<std::string>(5));
        EXPECT_EQ(other.fontHandles, std::vector<std::int32_t>(5, 0));
        EXPECT_EQ(other.filterStages[1].blurTarget, 0);
        EXPECT_EQ(other.screenSettings[3], 44);  // the fourth keeps its value
        EXPECT_EQ(other.screenSettings[2], 5);
    }
}

// The rows fit red = start + (target − start) × (duration − left) / duration, worked from the
// frames left before the count drops by the frame factor and stopping at 0. For five frames from
// -255 to 255 at factor 2, left 5 gives -255 and then 3, left 3 gives -51, and left 1 gives 153
// with the count stopping at 0 instead of -1. The next update sets the target and -1. A duration
// of 0 or less jumps to the target at once, and a count of -1 leaves the tone as it was.
TEST_F(ScreenState, ToneStepsByTheFrameFactorAndAZeroDurationJumpsToItsTarget) {
    struct Step {
        int red, framesLeft;
    };
    const struct {
        const char* name;
        int factor, start, target, framesLeft, duration;
        std::vector<Step> steps;
    } table[] = {
        {"one frame", 1, 0, 100, 1, 1, {{0, 0}, {100, -1}, {100, -1}}},
        {"one frame at factor 2", 2, 0, 100, 1, 1, {{0, 0}, {100, -1}}},
        {"five frames at factor 2", 2, -255, 255, 5, 5, {{-255, 3}, {-51, 1}, {153, 0}, {255, -1}}},
        {"five frames", 1, 0, -100, 5, 5, {{0, 4}, {-20, 3}, {-40, 2}, {-60, 1}, {-80, 0}, {-100, -1}}},
        {"duration 0", 1, 0, 70, 3, 0, {{70, -1}, {70, -1}}},
        {"duration -1, frames left 0", 1, 0, -70, 0, -1, {{-70, -1}}},
        {"not running", 1, 0, 70, -1, 5, {{5, -1}}},
        // A save may carry frames left far beyond the duration: held to
        // the tone's range instead of wrapping.
        {"held", 1, 32767, -32768, 32767, 1, {{32767, 32766}}},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        runtime::FrameFactor = c.factor;
        Game_ScreenState s;
        s.toneRed = 5;
        s.startTone[0] = static_cast<std::int16_t>(c.start);
        s.targetTone[0] = static_cast<std::int16_t>(c.target);
        s.toneFramesLeft = static_cast<std::int16_t>(c.framesLeft);
        s.toneDuration = static_cast<std::int16_t>(c.duration);
        // Each update is checked on its own so a wrong step is caught at the frame it happens and
        // not only in the final value.
        for (const Step& step : c.steps) {
            runtime::UpdateScreenState(s);
            EXPECT_EQ(s.toneRed, step.red);
            EXPECT_EQ(s.toneFramesLeft, step.framesLeft);
        }
    }
}

// The flash drops by the frame factor only while it is above zero, so 3 at factor 2 goes to 1 and
// then -1, while 0 and -1 stay where they are. Filter timers drop by one per update and stop at
// zero, whatever the factor.
TEST_F(ScreenState, FlashCountsDownByTheFrameFactorAndFilterTimersByOne) {
    const struct {
        int factor, flash;
        std::vector<int> flashes;
    } table[] = {
        {2, 3, {1, -1, -1}},
        {1, 2, {1, 0, 0}},
        {3, 0, {0}},
        {1, -1, {-1}},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.factor * 100 + c.flash);
        runtime::FrameFactor = c.factor;
        Game_ScreenState s;
        s.flashTimer = c.flash;
        s.filterOn = 1;
        s.filterStages[0].colourFramesLeft = 2;
        s.filterStages[1].blurFramesLeft = 1;
        // Both capture flags are set so the test can show that every update clears them. That is
        // what lets the next frame take a new capture.
        s.capturedThisFrame[0] = s.capturedThisFrame[1] = 1;
        for (int expected : c.flashes) {
            runtime::UpdateScreenState(s);
            EXPECT_EQ(s.flashTimer, expected);
        }
        // A single update leaves the colour timer at 1 and two or more leave it at 0. The third
        // update in the factor-2 row shows the timer does not go below zero.
        EXPECT_EQ(s.filterStages[0].colourFramesLeft, c.flashes.size() >= 2 ? 0 : 1);
        EXPECT_EQ(s.filterStages[1].blurFramesLeft, 0);
        EXPECT_EQ(s.filterStages[0].blurFramesLeft, 0);
        EXPECT_EQ(s.capturedThisFrame[0] + s.capturedThisFrame[1], 0);
    }
    // With the filter off its timers stand still.
    Game_ScreenState off;
    // Only a filter setting of 1 runs the filter timers. The value 2 counts as off here.
    off.filterOn = 2;
    off.filterStages[0].colourFramesLeft = 4;
    runtime::UpdateScreenState(off);
    EXPECT_EQ(off.filterStages[0].colourFramesLeft, 4);
}

// Mode 0 keeps hue in -180 to 180 and mode 1 in 0 to 360, both by whole turns and keeping the
// upper end: 540 in mode 0 gives 180, and -1 in mode 1 gives 359. Any other mode, such as 2 or 7,
// passes the value through.
TEST_F(ScreenState, HueWrapsByWholeTurnsPerMode) {
    const struct {
        std::int64_t hue;
        int mode, applied;
    } table[] = {
        {190, 0, -170}, {-541, 0, 179}, {180, 0, 180}, {-180, 0, -180}, {540, 0, 180}, {0, 0, 0},
        {721, 1, 1},    {-1, 1, 359},   {360, 1, 360}, {0, 1, 0},       {-360, 1, 0},  {400, 2, 400},
        {-400, 7, -400},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(std::to_string(c.hue) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(runtime::WrapFilterHue(c.hue, c.mode), c.applied);
    }
    // Hues far outside the int range must still land inside each mode's range, so the wrap cannot
    // be a fixed number of single-turn subtractions.
    for (std::int64_t far : {std::int64_t{1} << 40, -(std::int64_t{1} << 40), std::int64_t{INT_MAX} * 3}) {
        const int relative = runtime::WrapFilterHue(far, 0);
        const int absolute = runtime::WrapFilterHue(far, 1);
        EXPECT_TRUE(relative >= -180 && relative <= 180) << relative;
        EXPECT_TRUE(absolute >= 0 && absolute <= 360) << absolute;
    }
}

// In the steady rows a blur of 8 or less uses an 8-pixel width and anything above uses 16, with
// the parameter at a hundred per blur unit. A running blur from 0 to 20 with 5 of 10 frames left
// sits halfway, giving 1000. The same blur starting from 20 is held at 1600 while running. A value
// of 0 gives no blur. All-zero colour targets give no colour in relative mode but still apply in
// absolute mode.
TEST_F(ScreenState, FilterStagesChooseColourAndBlurAsTheirTimersStand) {
    struct Stage {
        int mode;
        int target[3], start[3];
        int left, duration;
        int blurTarget, blurStart, blurLeft, blurDuration;
    };
    const struct {
        const char* name;
        int filterOn;
        Stage stage;
        bool colour;
        int hue, saturation, brightness;
        bool blur;
        int width, parameter;
    } table[] = {
        {"steady blur 20, no cap", 1, {0, {}, {}, 0, 0, 20, 0, 0, 0}, false, 0, 0, 0, true, 16, 2000},
        {"steady blur 8", 1, {0, {}, {}, 0, 0, 8, 0, 0, 0}, false, 0, 0, 0, true, 8, 800},
        {"steady blur 9", 1, {0, {}, {}, 0, 0, 9, 0, 0, 0}, false, 0, 0, 0, true, 16, 900},
        {"blur waiting to start", 1, {0, {}, {}, 0, 0, 9, 0, 3, 3}, false, 0, 0, 0, false, 8, 0},
        {"running blur", 1, {0, {}, {}, 0, 0, 20, 0, 5, 10}, false, 0, 0, 0, true, 16, 1000},
        {"running blur capped", 1, {0, {}, {}, 0, 0, 20, 20, 1, 2}, false, 0, 0, 0, true, 16, 1600},
        {"running blur, duration 0", 1, {0, {}, {}, 0, 0, 2, 4, 3, 0}, false, 0, 0, 0, true, 8, 800},
        {"all-zero targets, relative", 1, {0, {}, {}, 0, 0, 0, 0, 0, 0}, false, 0, 0, 0, false, 8, 0},
        {"all-zero targets, absolute", 1, {1, {}, {}, 0, 0, 0, 0, 0, 0}, true, 0, 0, 0, false, 8, 0},
        {"steady colour wraps", 1, {0, {190, 5, -5}, {}, 0, 0, 0, 0, 0, 0}, true, -170, 5, -5, false, 8, 0},
        {"colour waiting to start", 1, {0, {10, 0, 0}, {}, 2, 2, 0, 0, 0, 0}, false, 0, 0, 0, false, 8, 0},
        {"running colour", 1, {0, {100, 50, 0}, {0, 0, 0}, 1, 2, 0, 0, 0, 0}, true, 50, 25, 0, false, 8, 0},
        {"running colour, duration 0", 1, {0, {10, 0, 0}, {20, 0, 0}, 3, 0, 0, 0, 0, 0}, true, 40, 0, 0, false, 8, 0},
        {"filter off", 0, {0, {10, 0, 0}, {}, 0, 0, 20, 0, 0, 0}, false, 0, 0, 0, false, 8, 0},
        {"filter 2", 2, {0, {10, 0, 0}, {}, 0, 0, 20, 0, 0, 0}, false, 0, 0, 0, false, 8, 0},
        // Values at the int limits (a save can carry them) are worked in
        // 64 bits and held to the int range.
        {"steady blur at the limit", 1, {0, {}, {}, 0, 0, INT_MAX, 0, 0, 0}, false, 0, 0, 0, true, 16, INT_MAX},
        {"running blur at the limits", 1, {0, {}, {}, 0, 0, INT_MAX, INT_MIN, INT_MAX, 1}, false, 0, 0, 0, true, 8,
         INT_MIN},
        {"colour at the limits", 1, {0, {INT_MAX, INT_MAX, INT_MIN}, {INT_MIN, INT_MIN, INT_MAX}, INT_MAX, 1, 0, 0, 0, 0},
         true, 0, INT_MIN, INT_MAX, false, 8, 0},
    };
    // Both stages are run through the same table. The stage number passed to
    // ComputeScreenFilterStep counts from 1 while the arrays count from 0.
    for (int stage : {1, 2}) {
        for (const auto& c : table) {
            SCOPED_TRACE(std::string(c.name) + " stage " + std::to_string(stage));
            Game_ScreenState s;
            s.filterOn = c.filterOn;
            s.hueMode[stage - 1] = c.stage.mode;
            runtime::ScreenFilterStage& f = s.filterStages[stage - 1];
            for (int i = 0; i < 3; ++i) {
                f.colourTarget[i] = c.stage.target[i];
                f.colourStart[i] = c.stage.start[i];
            }
            f.colourFramesLeft = c.stage.left;
            f.colourDuration = c.stage.duration;
            f.blurTarget = c.stage.blurTarget;
            f.blurStart = c.stage.blurStart;
            f.blurFramesLeft = c.stage.blurLeft;
            f.blurDuration = c.stage.blurDuration;
            const runtime::ScreenFilterStep step = runtime::ComputeScreenFilterStep(s, stage);
            EXPECT_EQ(step.colour, c.colour);
            // At the limits the exact hue depends on where the 64-bit result wraps, so only its
            // range is checked for that row below.
            if (c.colour && std::string(c.name) != "colour at the limits") {
                EXPECT_EQ(step.hue, c.hue);
            }
            if (c.colour) {
                EXPECT_TRUE(step.hue >= -180 && step.hue <= 180) << step.hue;
                EXPECT_EQ(step.saturation, c.saturation);
                EXPECT_EQ(step.brightness, c.brightness);
            }
            EXPECT_EQ(step.blur, c.blur);
            if (c.blur) {
                EXPECT_EQ(step.blurPixelWidth, c.width);
                EXPECT_EQ(step.blurParameter, c.parameter);
            }
        }
    }
}

// Version 140 is read as the current layout. Draw rate, frame-skip level and the play-time
// milliseconds are not part of the record, so the reader must leave them as the target already
// held them.
TEST_F(ScreenState, RecordRoundTripsAtTheCurrentVersionWithoutTouchingTheFrameSkip) {
    const Game_ScreenState saved = Distinct();
    const ScreenBytes bytes = Write(saved);
    Game_ScreenState read = runtime::ConstructScreenState();
    read.drawRate = 0.5f;
    read.FrameSkipLevel = 1;
    read.playTimeMilliseconds = 321;
    ASSERT_TRUE(Read(bytes, 140, read));
    EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>(bytes.size()));
    EXPECT_FALSE(gSaveDataCursor.overrun);
    EXPECT_EQ(read.drawRate, 0.5f);
    EXPECT_EQ(read.FrameSkipLevel, 1);
    EXPECT_EQ(read.playTimeMilliseconds, 321);
    // Everything else written comes back as it was.
    read.drawRate = saved.drawRate;
    read.FrameSkipLevel = saved.FrameSkipLevel;
    EXPECT_EQ(Write(read), bytes);
    EXPECT_EQ(read.storedLineUp, saved.storedLineUp);
    EXPECT_EQ(read.fontFaces, saved.fontFaces);
    EXPECT_EQ(read.displayOffsetY, 8);
    EXPECT_EQ(read.keyAssignments[4], 304);
}

// With three types of twenty records, 9 is written as is and 10 or more becomes -3. Negative
// numbers pass unless, as with five records, -5 falls inside the checked range and is turned into
// -3. With no records every number from 0 up becomes -3.
TEST_F(ScreenState, BackgroundSoundNumbersAreRangeCheckedOnWriting) {
    const struct {
        int types, count, number, written;
    } table[] = {
        {3, 20, 5, 5}, {3, 20, 9, 9}, {3, 20, 10, -3}, {3, 20, 12, -3}, {3, 20, -1, -1}, {3, 20, -3, -3},
        {3, 5, -6, -6}, {3, 5, -5, -3}, {1, 0, 0, -3}, {1, 0, -12, -12},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(std::to_string(c.count) + ": " + std::to_string(c.number));
        runtime::SystemDB.types.assign(static_cast<std::size_t>(c.types), runtime::Data_DBType());
        for (auto& type : runtime::SystemDB.types) type.records.resize(static_cast<std::size_t>(c.count));
        Game_ScreenState s;
        s.currentBgm = s.currentBgs = c.number;
        const ScreenBytes bytes = Write(s);
        Game_ScreenState read;
        ASSERT_TRUE(Read(bytes, 140, read));
        EXPECT_EQ(read.currentBgm, c.written);
        EXPECT_EQ(read.currentBgs, c.written);
    }
}

// The fixed part up to the choice setting, the same in every version.
ScreenBytes FixedHead(const ScreenBytes& current) { return ScreenBytes(current.begin(), current.begin() + 162); }

// Four bytes, lowest first, the order the record's ints are in.
void PutInt(ScreenBytes& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

// A text is its byte count including the closing zero, then the bytes, then that zero. This is the
// layout the reader expects for the record's long texts.
void PutText(ScreenBytes& b, const std::string& text) {
    PutInt(b, static_cast<std::int32_t>(text.size() + 1));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
}

// The fixed head is 162 bytes. Version 96 has four extra bytes before the scroll lock that version
// 97 does not. Version 100 adds message and window values, the transition rule, a one-byte flag,
// two counted lists and five ints. Each reader must stop after its version's last item, leaving
// later fields as the target held them.
TEST_F(ScreenState, OlderRecordsEndAfterTheirLastItemAndLeaveTheRest) {
    const ScreenBytes current = Write(Distinct());
    ScreenBytes v96 = FixedHead(current);
    PutInt(v96, 0x55555555);  // the old record's four bytes before the scroll lock
    PutInt(v96, 7);
    ScreenBytes v97 = FixedHead(current);
    PutInt(v97, 7);
    ScreenBytes v100 = v97;
    PutInt(v100, 41);
    PutInt(v100, 42);
    PutInt(v100, 3);
    PutInt(v100, 15);
    v100.push_back(1);
    PutInt(v100, 2);
    PutText(v100, "a.png");
    PutText(v100, "b.png");
    PutInt(v100, 2);
    PutInt(v100, -2);
    PutInt(v100, 9);
    for (int v : {51, 52, 53, 54, 55}) PutInt(v100, v);

    for (std::int16_t version : {96, 97}) {
        SCOPED_TRACE(version);
        Game_ScreenState s = runtime::ConstructScreenState();
        s.messageValue = 88;
        ASSERT_TRUE(Read(version == 96 ? v96 : v97, version, s));
        EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>((version == 96 ? v96 : v97).size()));
        EXPECT_EQ(s.scrollLock, 7);
        // Neither version carries the message value, so the 88 set beforehand must survive the
        // read.
        EXPECT_EQ(s.messageValue, 88);
        EXPECT_EQ(s.PlayTimeSeconds, 12345);
        EXPECT_EQ(s.keyRepeatInterval, 22);
    }
    // A version-96 reader meets a version-97 record: the scroll lock is not there.
    Game_ScreenState shortOne;
    EXPECT_FALSE(Read(v97, 96, shortOne));
    EXPECT_TRUE(gSaveDataCursor.overrun);

    Game_ScreenState s = runtime::ConstructScreenState();
    s.storedLineUp = {"1", "2", "3", "4", "5", "6"};
    s.memberByteOverrides = {-1, -1, -1, -1, -1};
    ASSERT_TRUE(Read(v100, 100, s));
    EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>(v100.size()));
    EXPECT_EQ(s.messageValue, 41);
    EXPECT_EQ(s.windowValue, 42);
    EXPECT_EQ(s.transitionRuleNumber, 3);
    EXPECT_EQ(s.transitionRuleDuration, 15);
    EXPECT_EQ(s.transitionRuleFlag, 1);
    // Only as many line-up entries and overrides as the record counts are replaced. The other
    // entries of the target keep their values.
    EXPECT_EQ(s.storedLineUp, (std::vector<std::string>{"a.png", "b.png", "3", "4", "5", "6"}));
    EXPECT_EQ(s.memberByteOverrides, (std::vector<std::int32_t>{-2, 9, -1, -1, -1}));
    EXPECT_EQ(s.choiceValue, 51);
    EXPECT_EQ(s.keyInputRepeat[1], 55);
    EXPECT_EQ(s.keyAssignments[0], 144);  // from version 101

    // Version 137: the record without its last group.
    const Game_ScreenState distinct = Distinct();
    // This is the byte count of the group version 137 does not have: its ints, the spare text with
    // its count and zero, and the font face count followed by each face in count-text-zero form.
    // Cutting that many bytes from the current record gives a version-137 record.
    std::size_t tail = 4 + 8 + 4 + 4 + distinct.spareText.size() + 1 + 4;
    for (const std::string& face : distinct.fontFaces) tail += 4 + face.size() + 1;
    const ScreenBytes v137(current.begin(), current.end() - static_cast<std::ptrdiff_t>(tail));
    Game_ScreenState fresh = runtime::ConstructScreenState();
    runtime::UILanguage = 0;
    ASSERT_TRUE(Read(v137, 137, fresh));
    EXPECT_EQ(gSaveDataCursor.position, static_cast<std::int32_t>(v137.size()));
    // The last filter-stage field still comes from the cut record, while the missing group keeps
    // the constructed defaults. An override of -1 leaves the UI language alone.
    EXPECT_EQ(fresh.filterStages[1].blurDuration, 5);
    EXPECT_EQ(fresh.tilesUseMask, 0);
    EXPECT_EQ(fresh.choiceSizes[0], 14);
    EXPECT_EQ(fresh.uiLanguageOverride, -1);
    EXPECT_EQ(fresh.fontFaces, std::vector<std::string>(5));
    EXPECT_EQ(runtime::UILanguage, 0);
}

// A version-124 read turns each older two-byte marker in these texts into its three-byte form.
// Version 125 and later read the bytes exactly as written.
TEST_F(ScreenState, TextsOfSavesBefore125HaveTheirMarkersRemapped) {
    // An older backslash marker (0x01 0x01) in the panorama's name and a
    // colour marker in a spare text.
    Game_ScreenState written = Distinct();
    written.panoramaImage = "Pictures\x01\x01" "pan.png";
    written.spareTexts[1] = "a\x01\x02\x0e\x0e\x10\x01" "b";
    const ScreenBytes bytes = Write(written);
    for (std::int16_t version : {124, 125}) {
        SCOPED_TRACE(version);
        Game_ScreenState s = runtime::ConstructScreenState();
        ASSERT_TRUE(Read(bytes, version, s));
        EXPECT_EQ(s.panoramaImage, version < 125 ? "Pictures\x01\x02\x01pan.png" : written.panoramaImage);
        EXPECT_EQ(s.spareTexts[1], version < 125 ? "a\x01\x06\x02\x0e\x0e\x10\x01" "b" : written.spareTexts[1]);
    }
}

TEST_F(ScreenState, ReadingHandsOverTheCursorFlagAndTheLanguageOverride) {
    const struct {
        int cursor, override, languageBefore, languageAfter;
    } table[] = {{0, 1, 0, 1}, {1, 0, 1, 0}, {0, 5, 0, 1}, {1, -5, 1, 0}, {0, -1, 1, 1}, {1, -1, 0, 0}};
    for (const auto& c : table) {
        for (bool live : {false, true}) {
            SCOPED_TRACE(std::to_string(c.override) + (live ? " live" : " fresh"));
            Game_ScreenState s = Distinct();
            s.mouseCursorShown = static_cast<std::uint8_t>(c.cursor);
            s.uiLanguageOverride = c.override;
            const ScreenBytes bytes = Write(s);
            VuDav::SetMouseCursorVisible(!c.cursor);
            runtime::UILanguage = c.languageBefore;
            Game_ScreenState fresh = runtime::ConstructScreenState();
            // The cursor and language are applied whether the read goes into the live instance or
            // a separate one.
            ASSERT_TRUE(Read(bytes, 140, live ? GameScreenState : fresh));
            EXPECT_EQ(VuDav::GetMouseCursorVisible() != 0, c.cursor != 0);
            EXPECT_EQ(runtime::UILanguage, c.languageAfter);
        }
    }
}

// Every prefix shorter than the whole record must be refused with overrun set, so no item may be
// read past the end of the bytes.
TEST_F(ScreenState, ACutOrHostileRecordIsRefused) {
    Game_ScreenState distinct = Distinct();
    distinct.textSlotA = "SLOTA";
    distinct.storedLineUp.clear();
    distinct.fontFaces = {"FACE"};
    const ScreenBytes bytes = Write(distinct);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        const ScreenBytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        Game_ScreenState s;
        ASSERT_FALSE(Read(part, 140, s)) << cut;
        ASSERT_TRUE(gSaveDataCursor.overrun) << cut;
    }
    const auto find = [&](const char* text) {
        const auto at = std::search(bytes.begin(), bytes.end(), text, text + std::strlen(text));
        return static_cast<std::size_t>(at - bytes.begin());
    };
    // A short text has a two-byte count just before its bytes. A font face sits after a four-byte
    // face count and its own four-byte count, hence the offsets of 2 and 8.
    const std::size_t slotCount = find("SLOTA") - 2;
    const std::size_t faceCount = find("FACE") - 8;
    const struct {
        const char* name;
        std::size_t at;
        std::int32_t value;
        int width;
    } table[] = {
        {"line-up count huge", 183, INT_MAX, 4},
        {"line-up count negative", 183, -1, 4},
        {"override count huge", 187, 0x40000000, 4},
        {"override count negative", 187, INT_MIN, 4},
        {"short text count 0", slotCount, 0, 2},
        {"short text count negative", slotCount, -1, 2},
        {"short text count past the end", slotCount, 0x7FFF, 2},
        {"font face count huge", faceCount, 0x7FFFFFF0, 4},
        {"font face text count 0", faceCount + 4, 0, 4},
        {"font face text count negative", faceCount + 4, -4, 4},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        ScreenBytes hostile = bytes;
        for (int i = 0; i < c.width; ++i) hostile[c.at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(c.value) >> (8 * i));
        Game_ScreenState s;
        EXPECT_FALSE(Read(hostile, 140, s));
        EXPECT_TRUE(gSaveDataCursor.overrun);
        // Even when the record is refused, the lists must not have grown from a hostile count.
        // This shows the reader checks a count against the bytes left before it allocates.
        EXPECT_LE(s.storedLineUp.size(), 1u);
        EXPECT_LE(s.memberByteOverrides.size(), distinct.memberByteOverrides.size());
        EXPECT_LE(s.fontFaces.size(), 5u);
    }
}

// With "a" followed by two-byte characters, a cut at kShortTextLimit would split a character, so
// 40001 bytes come back as the limit less one. A text of exactly the limit is kept whole, and one
// byte more is cut to the limit.
TEST_F(ScreenState, AnOverlongShortTextIsCutAtAWholeCharacter) {
    Game_ScreenState s;
    s.textSlotA = "a";
    for (int i = 0; i < 20000; ++i) s.textSlotA += "\xC3\xA9";
    s.fogImage = std::string(runtime::kShortTextLimit, 'f');
    s.panoramaImage = std::string(runtime::kShortTextLimit + 1, 'p');
    const ScreenBytes bytes = Write(s);
    Game_ScreenState read;
    ASSERT_TRUE(Read(bytes, 140, read));
    EXPECT_EQ(read.textSlotA.size(), runtime::kShortTextLimit - 1);
    EXPECT_EQ(read.textSlotA, s.textSlotA.substr(0, runtime::kShortTextLimit - 1));
    EXPECT_EQ(read.fogImage, s.fogImage);
    EXPECT_EQ(read.panoramaImage, s.panoramaImage.substr(0, runtime::kShortTextLimit));
}

// Destroying an instance that is not the live one clears its lists but leaves its capture handles
// alone. Freeing them here would release images the live instance may also hold.
TEST_F(ScreenState, OnlyTheLiveInstanceFreesItsCaptures) {
    Game_ScreenState copy = Distinct();
    copy.captureSoftImages[0] = 12345;
    copy.captureGraphs[1] = 777;
    runtime::DestroyScreenState(copy);
    EXPECT_EQ(copy.captureSoftImages[0], 12345);
    EXPECT_EQ(copy.captureGraphs[1], 777);
    EXPECT_TRUE(copy.storedLineUp.empty());
    EXPECT_TRUE(copy.fontFaces.empty());
}

}  // namespace

namespace {

class ScreenStateDrawing : public graphics_test::GraphicsFixture {
protected:
    // The soft image manager is restarted so each test's captures start from an empty manager. The
    // live state is reset so no handles from an earlier test remain.
    void SetUp() override {
        GraphicsFixture::SetUp();
        VuDav::TerminateSoftImageManager();
        ASSERT_EQ(VuDav::InitializeSoftImageManager(), 0);
        runtime::ScreenWidth = 64;
        runtime::ScreenHeight = 48;
        runtime::FrameFactor = 1;
        GameScreenState = Game_ScreenState();
    }
    void TearDown() override {
        // The live state is destroyed before the manager stops, so its captures are freed while
        // the manager still exists.
        runtime::DestroyScreenState(GameScreenState);
        VuDav::TerminateSoftImageManager();
        GraphicsFixture::TearDown();
    }
    test_support::RuntimeGlobalsGuard globals;
};

TEST_F(ScreenStateDrawing, CapturesAreTakenOncePerFrameOnRequestAndRemadeAfterAReset) {
    ASSERT_EQ(StartOnSoftware(64, 48), 0);
    Game_ScreenState& s = GameScreenState;
    // The first capture into slot 1 fills the first graph and soft image and sets that slot's
    // flag. The second slot stays at -1 until it is captured.
    EXPECT_TRUE(runtime::CaptureScreenImage(1));
    EXPECT_GE(s.captureGraphs[0], 0);
    EXPECT_GE(s.captureSoftImages[0], 0);
    EXPECT_EQ(s.capturedThisFrame[0], 1);
    EXPECT_EQ(s.captureGraphs[1], -1);
    const struct {
        const char* name;
        int request;
        bool newFrame;
        bool taken;
    } table[] = {
        {"no request", 0, false, false},
        {"request, same frame", 1, false, false},
        {"request, next frame", 1, true, true},
        {"no request, next frame", 0, true, false},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        s.recaptureRequests[0] = c.request;
        // UpdateScreenState clears the captured flags. Only after it does a pending request take a
        // new capture and clear that request.
        if (c.newFrame) runtime::UpdateScreenState();
        const int before = s.captureGraphs[0];
        EXPECT_EQ(runtime::CaptureScreenImage(1), c.taken);
        // The flag holds for the rest of the frame a capture was taken in.
        EXPECT_EQ(s.capturedThisFrame[0], c.taken || !c.newFrame ? 1 : 0);
        EXPECT_EQ(s.recaptureRequests[0], c.taken ? 0 : c.request);
        if (!c.taken) {
            EXPECT_EQ(s.captureGraphs[0], before);
        }
    }
    // The test expects 3 and 99 to be refused and 2 to capture the second slot at the 64×48 screen
    // size. It also expects the call with 99 to leave the first slot holding a different graph
    // handle than before.
    EXPECT_FALSE(runtime::CaptureScreenImage(3));
    EXPECT_TRUE(runtime::CaptureScreenImage(2));
    const int first = s.captureGraphs[0];
    EXPECT_FALSE(runtime::CaptureScreenImage(99));
    EXPECT_NE(s.captureGraphs[0], first);
    int w = 0, h = 0;
    ASSERT_EQ(VuDav::QueryGraphSize(s.captureGraphs[1], &w, &h), 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
}

TEST_F(ScreenStateDrawing, FilterStagesAtTheIntLimitsDrawWithoutATrap) {
    ASSERT_EQ(StartOnSoftware(64, 48), 0);
    Game_ScreenState& s = GameScreenState;
    runtime::CreateFilterScreen();
    const int screen = s.filterScreen;
    ASSERT_GE(screen, 0);
    // Creating the filter screen again keeps the handle it already has instead of making another.
    runtime::CreateFilterScreen();
    EXPECT_EQ(s.filterScreen, screen);
    s.filterOn = 1;
    s.hueMode[1] = 1;
    // Both stages get values at the int limits with running timers, so the drawing code's
    // interpolation must not overflow or trap.
    for (runtime::ScreenFilterStage& f : s.filterStages) {
        f.colourTarget[0] = INT_MAX;
        f.colourTarget[1] = INT_MIN;
        f.colourTarget[2] = INT_MAX;
        f.colourStart[0] = INT_MIN;
        f.colourFramesLeft = INT_MAX;
        f.colourDuration = 1;
        f.blurTarget = INT_MAX;
        f.blurStart = INT_MIN;
        f.blurFramesLeft = INT_MIN;
        f.blurDuration = INT_MAX;
    }
    runtime::ApplyScreenFilter(0);
    runtime::ApplyScreenFilter(1);
    runtime::ApplyScreenFilter(2);
    for (int tone : {INT_MIN, -255, 0, 255, INT_MAX}) {
        s.toneRed = s.toneGreen = s.toneBlue = tone;
        int out[3] = {-1, -1, -1};
        runtime::ApplyScreenTone(false, false, out);
        runtime::ApplyScreenTone(true, false, nullptr);
        // For tones at or below zero, the first output is 255 plus the tone held at -255 or above.
        // So -255 and INT_MIN both give 0, and 0 gives 255.
        if (tone <= 0) {
            EXPECT_EQ(out[0], 255 + std::max(tone, -255));
        }
    }
    runtime::ApplyScreenTone(false, true, nullptr);
}

}  // namespace
