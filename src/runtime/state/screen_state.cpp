/*
 * Keeps the live screen state and drives it: the screen-dependent defaults, the per-frame tone
 * fade, flash and filter countdowns, the tone and filter drawing through the VuDav library, the
 * two screen captures and the screen section of a save. UpdateScreenState advances the counters
 * once per update, and ComputeScreenFilterStep turns a filter stage's counters into the values
 * ApplyScreenFilter hands to the library. ApplyScreenFilter needs stage 0 before the frame's
 * drawing and stages 1 and 2 after it. The save writer and reader walk one layout field for field,
 * each stopping where the cursor's format version ends. Soft images and the filter screen belong
 * only to the live instance.
 */
#include "runtime/state/screen_state.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/save_cursor.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/data/text_conversion.h"
#include "runtime/state/screen_filter.h"
#include "vudav/base/log.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/graphics/soft_image.h"
#include "vudav/image/base_image_util.h"
#include "vudav/system/window.h"

namespace runtime {

// The live screen state; snapshots hold their own instances, and several functions below touch
// handles only when given this one.
Game_ScreenState GameScreenState;

namespace {
// Registers the live screen state by name through the global object registrations.
const GlobalObjectRegistration kRegistered[] = {
    {"GameScreenState", GameScreenState},
};

// Texts older saves hold with the old code markers.
constexpr std::int16_t kMarkerRemapVersion = 125;

// Saturates a 64-bit result into the int range, e.g. 3'000'000'000 becomes 2'147'483'647, since
// values read from a save may be anything.
std::int32_t HoldToInt(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The same saturation for the 16-bit tone fields: 40000 becomes 32767 and -40000 becomes -32768.
std::int16_t HoldToShort(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

// trunc(q × 100 ÷ d) for d ≥ 1 without overflowing: split into whole
// quotient and remainder (both carry q's sign); a quotient that large is
// far outside the int range whatever is added, so it saturates.
std::int64_t HundredfoldQuotient(std::int64_t q, std::int64_t d) {
    // A whole quotient beyond 10^13 is still about 10^15 after scaling, far past the int range the
    // caller clamps to, so its exact value no longer matters.
    constexpr std::int64_t kFar = 10'000'000'000'000;
    const std::int64_t whole = q / d, rest = q % d;
    if (whole > kFar) return kFar * 100;
    if (whole < -kFar) return -kFar * 100;
    // Worked case: q = -7 and d = 2 give whole -3 and rest -1, so -300 + (-100 / 2) = -350, the
    // same as trunc(-700 / 2).
    return whole * 100 + rest * 100 / d;
}

// Frames that pass per update, at least 1, so a fade can never stall on a zero or negative factor.
std::int32_t FrameStep() { return FrameFactor < 1 ? 1 : FrameFactor; }

// The screen scale with 1 for any value below 1, so the divisions by it in the defaults never
// divide by zero.
std::int32_t ScreenScaleOrOne() { return ScreenScale < 1 ? 1 : ScreenScale; }

// The game data version only when the basic data's shorts list is long enough to hold it;
// otherwise 0, which sends the version checks to their oldest branch.
std::int32_t GameDataVersionOrZero() {
    return GameBasic.shorts.size() > GameDataVersion.index ? static_cast<std::int32_t>(GameDataVersion) : 0;
}

// ---- record items ----

// A short text: at most kShortTextLimit bytes, a longer one cut at a whole
// UTF-8 character, so the count never reads as negative.
void WriteShortText(SaveDataCursor& w, const std::string& text) {
    // Whole, zero bytes of text-code markers included, as it is read back.
    std::size_t n = text.size();
    // Example of the cut: if the byte at the limit is a UTF-8 continuation byte (10xxxxxx), the
    // character straddles the limit, so n backs up to its lead byte and the whole character is
    // dropped.
    if (n > kShortTextLimit) {
        const std::size_t whole = n;
        n = kShortTextLimit;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        // The writer runs a counting pass and a writing pass over the same data; logging only in
        // the writing pass gives one message per cut.
        if (!w.counting) {
            VuDav::AddLogFormatA("Screen state text of %d bytes cut to %d for the save\n", static_cast<int>(whole),
                                 static_cast<int>(n));
        }
    }
    // The count includes the terminating zero written below, so the reader strips exactly that one
    // trailing zero.
    w.WriteShort(static_cast<std::int16_t>(n + 1));
    w.WriteBytes(text.data(), static_cast<std::int32_t>(n));
    w.WriteByte(0);
}

void TakeText(SaveDataCursor& r, std::int32_t length, std::string& text, bool remap) {
    // Every byte but the terminating zero, as the variable store's texts.
    const auto* start = reinterpret_cast<const char*>(r.buffer + r.position);
    std::size_t n = static_cast<std::size_t>(length);
    // Only one trailing zero is dropped; a zero byte inside the text, such as one in a text-code
    // marker, is kept.
    if (n > 0 && start[n - 1] == 0) --n;
    text.assign(start, n);
    // The cursor moves past the full stored count, zero included, whatever was kept.
    r.position += length;
    // Saves not flagged UTF-8 hold text in the game's locale code page; converting first means the
    // marker remap always sees UTF-8.
    if (!r.utf8) text = CodedTextToUtf8(text, GameLocaleName());
    // Only texts read with remap set (the panorama and fog images and the spare texts) have their
    // old markers rewritten, and only for formats older than 125.
    if (remap && r.formatVersion < kMarkerRemapVersion) text = RemapTextCodeMarkers(text);
}

// A text behind its byte count, 16-bit (short texts) or 32-bit. A count of
// 0 or below (only a damaged file holds one) counts as a short body.
template <typename Count>
bool ReadCountedText(SaveDataCursor& r, std::string& text, bool remap) {
    Count length = 0;
    bool read = false;
    if constexpr (sizeof(Count) == 2) read = r.ReadShort(length);
    else read = r.ReadInt(length);
    if (!read) return false;
    // A zero or negative count sets the overrun flag and stops, so callers see the same failure as
    // for a short body.
    if (length <= 0) {
        r.overrun = true;
        return false;
    }
    // Need fails the read when fewer than length bytes remain.
    if (!r.Need(length)) return false;
    TakeText(r, length, text, remap);
    return true;
}

bool ReadShortText(SaveDataCursor& r, std::string& text, bool remap = false) {
    return ReadCountedText<std::int16_t>(r, text, remap);
}

bool ReadLongText(SaveDataCursor& r, std::string& text) { return ReadCountedText<std::int32_t>(r, text, false); }

// Grown to the stored count, never shrunk; the count is bounded by the
// bytes left first.
template <typename T>
bool GrowTo(SaveDataCursor& r, std::vector<T>& list, std::int32_t count, std::int64_t minBytes) {
    // Checking the count against the bytes left before resizing keeps a damaged count from forcing
    // a huge allocation.
    if (!r.CountFits(count, minBytes)) return false;
    // Entries past the count keep what they held; nothing is erased when the save holds fewer.
    if (list.size() < static_cast<std::size_t>(count)) list.resize(static_cast<std::size_t>(count));
    return true;
}

std::int32_t CheckedSoundNumber(std::int32_t number, std::int32_t type) {
    // A sound number is written only when it is below the system database's count for that type
    // minus 10; any other number is written as -3.
    return number < GetDBDataCount(SystemDB, type) - 10 ? number : -3;
}

// The map settings' first versions, and the screen settings' in record order.
constexpr std::int16_t kMapSettingVersions[5] = {121, 122, 124, 126, 128};
// Record order of the screen settings: index 2 is stored before index 1, and entries 6 and 7 reach
// the display offsets through ScreenSetting.
constexpr int kScreenSettingOrder[8] = {0, 2, 1, 3, 4, 5, 6, 7};
// First format version holding each record position; writer and reader stop at the first position
// the version predates, so version 131 carries the first four.
constexpr std::int16_t kScreenSettingVersions[8] = {129, 129, 130, 131, 132, 132, 132, 132};

// Indices 0 to 5 are the screenSettings array, while 6 and 7 are the separate display offset
// fields, so the loops can treat all eight alike.
std::int32_t* ScreenSetting(Game_ScreenState& s, int k) {
    if (k == 6) return &s.displayOffsetX;
    if (k == 7) return &s.displayOffsetY;
    return &s.screenSettings[k];
}

}  // namespace

Game_ScreenState ConstructScreenState() {
    Game_ScreenState state;
    // A default-constructed state still needs the defaults that depend on the current screen size
    // and tile size.
    ResetScreenStateDefaults(state);
    return state;
}

void DestroyScreenState(Game_ScreenState& state) {
    // Only the live instance deletes its capture soft images; a snapshot carries the same handle
    // numbers as plain numbers and must not free what the live game still uses.
    if (&state == &GameScreenState) {
        for (std::int32_t& image : state.captureSoftImages) {
            if (image >= 0) VuDav::DeleteSoftImage(image);
            image = -1;
        }
    }
    state.storedLineUp.clear();
    state.memberByteOverrides.clear();
    state.textSlotA.clear();
    state.textSlotB.clear();
    state.bgmFileName.clear();
    state.bgsFileName.clear();
    state.panoramaImage.clear();
    state.fogImage.clear();
    for (std::string& text : state.spareTexts) text.clear();
    state.tilesetCacheNames.clear();
    for (auto& list : state.tilesetCacheLists) list.clear();
    for (auto& list : state.moreTilesetCaches) list.clear();
    // Without images the map is drawn from its tileset (map-image mode 0).
    state.tilesetCacheValues[0] = state.tilesetCacheValues[1] = 0;
    state.spareText.clear();
    state.fontFaces.clear();
    state.currentFontFace.clear();
    state.fontHandles.clear();
}

void ResetScreenStateDefaults(Game_ScreenState& state) {
    // Sizes are worked on the unscaled width: ScreenWidth 1600 at scale 2 gives 800, so the font
    // size is 28 and map setting 3 is 10.
    const std::int32_t scale = ScreenScaleOrOne();
    const std::int32_t width = ScreenWidth / scale;
    state.defaultFontSize = width >= 800 ? 28 : (width >= 640 ? 22 : 12);
    state.FrameCounter = 0;
    for (std::int32_t& volume : state.soundVolumes) volume = 100;
    state.mapSettings[3] = width >= 640 ? 10 : 5;
    state.mapSettings[0] = 0;
    state.drawRate = 1.0f;
    // Message and input positions follow the tile size: with TileSize 32 they are 320, 137, 150
    // and 400, each truncated toward zero.
    const double tile = TileSize;
    state.messageCenterX = static_cast<std::int16_t>(static_cast<std::int32_t>(tile * 10));
    state.messageY = static_cast<std::int16_t>(static_cast<std::int32_t>(tile * 4.3));
    state.textInputX = static_cast<std::int16_t>(static_cast<std::int32_t>(tile * 4.7));
    state.textInputY = static_cast<std::int16_t>(static_cast<std::int32_t>(tile * 12.5));
    // The setting is clamped only after this instance took it; the live
    // instance gets the clamped level and its draw ratio, whichever
    // instance is being reset.
    state.FrameSkipLevel = FrameSkip;
    FrameSkip = std::clamp<std::int32_t>(FrameSkip, 0, 2);
    GameScreenState.FrameSkipLevel = FrameSkip;
    // Skip levels 0, 1 and 2 draw at ratios 1, 1/2 and 1/4.
    GameScreenState.drawRate = FrameSkip == 0 ? 1.0f : (FrameSkip == 1 ? 0.5f : 0.25f);
    state.screenSettings[0] = 0;
    state.screenSettings[2] = 5;
    state.screenSettings[1] = 0;
    state.screenSettings[4] = 100;
    state.screenSettings[5] = 100;
    state.filterOn = 0;
    state.hueMode[0] = state.hueMode[1] = 0;
    state.filterStages[0] = ScreenFilterStage{};
    state.filterStages[1] = ScreenFilterStage{};
    // Data versions from 230 take 14 divided by the scale (7 at scale 2); older data gets -999.
    const std::int32_t choice = GameDataVersionOrZero() >= 230 ? 14 / scale : -999;
    state.choiceSizes[0] = state.choiceSizes[1] = choice;
    state.uiLanguageOverride = -1;
    state.spareText.clear();
    // Five empty font faces and five zero handles; a save from version 138 on may replace the face
    // list with its own count.
    state.fontFaces.assign(5, std::string());
    state.fontHandles.assign(5, 0);
}

void ResetScreenStateDefaults() { ResetScreenStateDefaults(GameScreenState); }

void UpdateScreenState(Game_ScreenState& s) {
    const std::int32_t step = FrameStep();
    // A negative frames-left count means no tone change is running.
    if (s.toneFramesLeft >= 0) {
        std::int32_t* current[3] = {&s.toneRed, &s.toneGreen, &s.toneBlue};
        if (s.toneDuration <= 0) {
            // Nothing to divide by: the change jumps to its target and ends.
            for (int c = 0; c < 3; ++c) *current[c] = s.targetTone[c];
            s.toneFramesLeft = -1;
        } else {
            // Each channel moves linearly from start to target as frames-left falls: start 0,
            // target 100 and duration 10 give 0 at 10 left, 50 at 5 and 100 at 0.
            for (int c = 0; c < 3; ++c) {
                const std::int64_t target = s.targetTone[c];
                *current[c] = HoldToShort(target + (s.startTone[c] - target) * s.toneFramesLeft / s.toneDuration);
            }
            // The count is held at 0 rather than going below it, so the target is always set for
            // one update before the change ends at -1; 3 left with a step of 2 goes 3, 1, 0, -1.
            s.toneFramesLeft = s.toneFramesLeft == 0
                                   ? static_cast<std::int16_t>(-1)
                                   : static_cast<std::int16_t>(std::max<std::int32_t>(s.toneFramesLeft - step, 0));
        }
    }
    // The flash timer counts down by the frame step and may end below zero; only a positive timer
    // is counted.
    if (s.flashTimer > 0) s.flashTimer -= step;
    // Filter transitions count down by one per update, and only while the filter is exactly 1.
    if (s.filterOn == 1) {
        for (ScreenFilterStage& stage : s.filterStages) {
            stage.colourFramesLeft = std::max(stage.colourFramesLeft - 1, 0);
            stage.blurFramesLeft = std::max(stage.blurFramesLeft - 1, 0);
        }
    }
    // Clearing these each update lets CaptureScreenImage honour at most one recapture per slot per
    // frame.
    s.capturedThisFrame[0] = s.capturedThisFrame[1] = 0;
}

void UpdateScreenState() { UpdateScreenState(GameScreenState); }

void ApplyScreenTone(bool additive, bool resetOnly, int* brightnessOut) {
    const Game_ScreenState& s = GameScreenState;
    // resetOnly just restores full draw brightness, undoing an earlier non-additive call.
    if (resetOnly) {
        VuDav::SetDrawBrightness(255, 255, 255);
        return;
    }
    const std::int32_t tone[3] = {s.toneRed, s.toneGreen, s.toneBlue};
    if (!additive) {
        // With every channel positive there is nothing to darken; the additive call handles
        // positive tones.
        if (tone[0] > 0 && tone[1] > 0 && tone[2] > 0) return;
        int bright[3];
        // Negative channels darken: tone -100 gives brightness 155, and anything at or below -255
        // gives 0; zero or positive channels stay at 255.
        for (int c = 0; c < 3; ++c) bright[c] = tone[c] <= 0 ? 255 + std::max(tone[c], -255) : 255;
        VuDav::SetDrawBrightness(bright[0], bright[1], bright[2]);
        // brightnessOut receives the three values only when a brightness was set here.
        if (brightnessOut) std::copy(bright, bright + 3, brightnessOut);
        return;
    }
    // The additive pass draws a screen-sized box in blend mode 2 with each tone channel clamped to
    // 0..255, so negative channels add nothing.
    VuDav::SetBlendMode(2, 255);
    VuDav::SetDrawBrightness(255, 255, 255);
    // With no positive channel nothing is drawn, but the blend mode set above stays in place.
    if (tone[0] <= 0 && tone[1] <= 0 && tone[2] <= 0) return;
    auto part = [](std::int32_t c) { return std::clamp(c, 0, 255); };
    VuDav::Draw2DBox(0, 0, ScreenWidth, ScreenHeight, VuDav::PackScreenColor(part(tone[0]), part(tone[1]), part(tone[2])),
                     1);
}

void CreateFilterScreen() {
    // -1 means no filter screen; an existing one is kept, so repeated calls make only one.
    if (GameScreenState.filterScreen != -1) return;
    GameScreenState.filterScreen = VuDav::CreateDrawableGraph(ScreenWidth, ScreenHeight, 0);
}

std::int32_t WrapFilterHue(std::int64_t hue, std::int32_t mode) {
    std::int64_t low = 0, high = 0;
    // Mode 0 wraps into -180..180 and mode 1 into 0..360; any other mode is only held to the int
    // range.
    if (mode == 0) {
        low = -180;
        high = 180;
    } else if (mode == 1) {
        low = 0;
        high = 360;
    } else {
        return HoldToInt(hue);
    }
    // Whole turns of 360 go in one step: mode 1 with 540 gives (180 + 359) / 360 = 1 turn, so 180,
    // and mode 0 with -190 gains one turn, so 170; a value on a bound, such as 360 in mode 1, is
    // kept.
    if (hue > high) hue -= (hue - high + 359) / 360 * 360;
    if (hue < low) hue += (low - hue + 359) / 360 * 360;
    return static_cast<std::int32_t>(hue);
}

ScreenFilterStep ComputeScreenFilterStep(const Game_ScreenState& s, int stage) {
    ScreenFilterStep step;
    // Stages other than 1 or 2, or a filter not exactly 1, return the defaults: no colour and no
    // blur.
    if (stage < 1 || stage > 2 || s.filterOn != 1) return step;
    const ScreenFilterStage& f = s.filterStages[stage - 1];
    const std::int32_t mode = s.hueMode[stage - 1];
    step.hueMode = mode;
    std::int64_t colour[3] = {};
    const std::int64_t l = f.colourFramesLeft, d = f.colourDuration;
    // Frames-left differing from the duration means the colour transition is running or has run:
    // start 0, target 60, duration 10 and 5 left give 60 + (-60 × 5) / 10 = 30; a duration below 1
    // skips the division and adds the product as it is.
    if (l != d) {
        for (int c = 0; c < 3; ++c) {
            const std::int64_t target = f.colourTarget[c];
            const std::int64_t change = (f.colourStart[c] - target) * l;
            colour[c] = target + (d < 1 ? change : change / d);
        }
        step.colour = true;
    } else if (mode == 1 || (l <= 0 && (f.colourTarget[0] != 0 || f.colourTarget[1] != 0 || f.colourTarget[2] != 0))) {
        for (int c = 0; c < 3; ++c) colour[c] = f.colourTarget[c];
        step.colour = true;
    }
    if (step.colour) {
        // The hue is wrapped by mode; saturation and brightness are only held to the int range.
        step.hue = WrapFilterHue(colour[0], mode);
        step.saturation = HoldToInt(colour[1]);
        step.brightness = HoldToInt(colour[2]);
    }
    const std::int64_t t = f.blurTarget, start = f.blurStart, bl = f.blurFramesLeft, bd = f.blurDuration;
    // A running blur is worked in hundredths: target 8, start 0, duration 4 and 2 left give 800 +
    // trunc(-1600 / 4) = 400 with a pixel width of 8; the parameter is capped at 1600, and above
    // 800 the width is 16.
    if (bl != bd) {
        const std::int64_t p = t * 100 + HundredfoldQuotient((start - t) * bl, std::max<std::int64_t>(bd, 1));
        step.blur = true;
        step.blurParameter = HoldToInt(std::min<std::int64_t>(p, 1600));
        step.blurPixelWidth = step.blurParameter > 800 ? 16 : 8;
    } else if (!(bl > 0 || t == 0)) {
        step.blur = true;
        step.blurParameter = HoldToInt(t * 100);
        step.blurPixelWidth = t > 8 ? 16 : 8;
    }
    return step;
}

void ApplyScreenFilter(int stage) {
    Game_ScreenState& s = GameScreenState;
    // Stage 0 must come before the frame's drawing: with the filter set it sends drawing to the
    // filter screen, otherwise to target -2; stages 1 and 2 run after the drawing.
    if (stage == 0) {
        VuDav::SetDrawTarget(s.filterOn != 0 ? s.filterScreen : -2);
        return;
    }
    if (stage != 1 && stage != 2) return;
    if (s.filterOn != 1) return;
    const ScreenFilterStep step = ComputeScreenFilterStep(s, stage);
    if (step.colour) {
        VuDav::ApplyGraphFilter(s.filterScreen, VuDav::GRAPHFILTER_HSB, step.hueMode, step.hue, step.saturation,
                                step.brightness);
    }
    if (step.blur) {
        VuDav::ApplyGraphFilter(s.filterScreen, VuDav::GRAPHFILTER_GAUSS, step.blurPixelWidth, step.blurParameter);
    }
    // Only stage 2 returns drawing to target -2 and draws the filter screen there, so both stages'
    // filters land on the same screen before it is shown.
    if (stage == 2) {
        VuDav::SetDrawTarget(-2);
        VuDav::DrawGraphAt(0, 0, s.filterScreen, 0);
    }
}

bool CaptureScreenImage(int slot) {
    Game_ScreenState& s = GameScreenState;
    // Slot 99 captures nothing: it remakes both slots' graphs from the soft images already kept
    // and returns false.
    if (slot == 99) {
        for (int k = 0; k < 2; ++k) {
            if (s.captureSoftImages[k] >= 0) s.captureGraphs[k] = VuDav::CreateGraphFromSoftImage(s.captureSoftImages[k]);
        }
        return false;
    }
    if (slot != 1 && slot != 2) return false;
    const int k = slot - 1;
    // A slot captures when it has no graph yet, or when a recapture was asked and none happened
    // this frame.
    if (!(s.captureGraphs[k] == -1 || (s.recaptureRequests[k] == 1 && s.capturedThisFrame[k] == 0))) return false;
    // The soft image is made once at screen size and reused by later captures.
    if (s.captureSoftImages[k] < 0) s.captureSoftImages[k] = VuDav::CreateXRGB8SoftImage(ScreenWidth, ScreenHeight);
    VuDav::CopyScreenRectToSoftImage(0, 0, ScreenWidth, ScreenHeight, s.captureSoftImages[k]);
    // The old graph is freed before the new one replaces it, so each slot holds at most one graph.
    if (s.captureGraphs[k] != -1) VuDav::DeleteGraphHandle(s.captureGraphs[k]);
    s.captureGraphs[k] = VuDav::CreateGraphFromSoftImage(s.captureSoftImages[k]);
    s.recaptureRequests[k] = 0;
    s.capturedThisFrame[k] = 1;
    return true;
}

// Writes the screen section in exactly the order ReadScreenStateSave reads it; a field added to
// one must go into the other at the same place behind the same version check.
bool WriteScreenStateSave(const Game_ScreenState& s) {
    SaveDataCursor& w = gSaveDataCursor;
    w.WriteByte(s.reservedA);
    w.WriteByte(s.reservedB);
    w.WriteInt(s.PlayTimeSeconds);
    w.WriteInt(s.reservedInt);
    // Sound numbers pass through CheckedSoundNumber, so the written number can differ from the
    // live one.
    w.WriteInt(CheckedSoundNumber(s.currentBgm, 1));
    w.WriteInt(CheckedSoundNumber(s.currentBgs, 2));
    std::uint32_t rateBits = 0;
    // The draw ratio goes in as the raw bits of its float; the reader skips it and the skip level.
    std::memcpy(&rateBits, &s.drawRate, 4);
    w.WriteInt(static_cast<std::int32_t>(rateBits));
    w.WriteInt(s.FrameSkipLevel);
    for (std::int32_t v : s.windowSettings) w.WriteInt(v);
    w.WriteShort(static_cast<std::int16_t>(s.toneRed));
    w.WriteShort(static_cast<std::int16_t>(s.toneGreen));
    w.WriteShort(static_cast<std::int16_t>(s.toneBlue));
    for (std::int16_t v : s.targetTone) w.WriteShort(v);
    for (std::int16_t v : s.startTone) w.WriteShort(v);
    w.WriteShort(s.toneFramesLeft);
    w.WriteShort(s.toneDuration);
    w.WriteShort(static_cast<std::int16_t>(s.flashRed));
    w.WriteShort(static_cast<std::int16_t>(s.flashGreen));
    w.WriteShort(static_cast<std::int16_t>(s.flashBlue));
    w.WriteShort(static_cast<std::int16_t>(s.flashTimer));
    w.WriteShort(static_cast<std::int16_t>(s.flashDuration));
    w.WriteInt(s.defaultFontSize);
    for (std::int32_t v : s.panoramaSettings) w.WriteInt(v);
    for (std::int32_t v : s.fogSettings) w.WriteInt(v);
    w.WriteByte(s.moveDuringEvents);
    w.WriteShort(s.partyByte);
    w.WriteInt(s.keyRepeatDelay);
    w.WriteInt(s.keyRepeatInterval);
    w.WriteShort(s.messageCenterX);
    w.WriteShort(s.messageY);
    w.WriteShort(s.textInputX);
    w.WriteShort(s.textInputY);
    for (std::int32_t v : s.messageSettings) w.WriteInt(v);
    w.WriteByte(s.choiceSetting);
    // The save cursor's version: the program's own, or an older layout the
    // reader accepts (written for tests and fuzz seeds); each older layout
    // ends where its reader stops.
    const std::int16_t version = w.formatVersion;
    // Layouts up to 96 carry one more int, written as 0 and skipped by the reader.
    if (version <= 96) w.WriteInt(0);
    w.WriteInt(s.scrollLock);
    if (version < 98) return true;
    w.WriteInt(s.messageValue);
    w.WriteInt(s.windowValue);
    if (version < 100) return true;
    w.WriteInt(s.transitionRuleNumber);
    w.WriteInt(s.transitionRuleDuration);
    w.WriteByte(s.transitionRuleFlag);

    // Each count goes before its list, and these texts use the long form rather than the short
    // one.
    w.WriteInt(static_cast<std::int32_t>(s.storedLineUp.size()));
    for (const std::string& text : s.storedLineUp) w.WriteText(text);
    w.WriteInt(static_cast<std::int32_t>(s.memberByteOverrides.size()));
    for (std::int32_t v : s.memberByteOverrides) w.WriteInt(v);
    w.WriteInt(s.choiceValue);
    w.WriteInt(s.panoramaValue);
    w.WriteInt(s.fogValue);
    for (std::int32_t v : s.keyInputRepeat) w.WriteInt(v);
    if (version < 101) return true;
    // Key assignments are stored in pairs: 0 with 3, 1 with 4, then 2 with 5.
    for (int k = 0; k < 3; ++k) {
        w.WriteInt(s.keyAssignments[k]);
        w.WriteInt(s.keyAssignments[k + 3]);
    }
    if (version < 102) return true;
    w.WriteShort(s.followerSpacing);
    if (version < 103) return true;
    WriteShortText(w, s.textSlotA);
    WriteShortText(w, s.textSlotB);
    if (version < 104) return true;
    w.WriteInt(s.FrameCounter);
    if (version < 106) return true;
    for (std::int32_t v : s.soundVolumes) w.WriteInt(v);
    if (version < 108) return true;
    WriteShortText(w, s.bgmFileName);
    for (std::int32_t v : s.bgmPlaySettings) w.WriteInt(v);
    WriteShortText(w, s.bgsFileName);
    for (std::int32_t v : s.bgsPlaySettings) w.WriteInt(v);
    if (version < 109) return true;
    WriteShortText(w, s.panoramaImage);
    WriteShortText(w, s.fogImage);
    w.WriteByte(s.mouseCursorShown);
    if (version < 110) return true;
    w.WriteByte(s.followersOn);
    if (version < 119) return true;
    // The spare texts are stored in the order 0, 2, 1.
    WriteShortText(w, s.spareTexts[0]);
    WriteShortText(w, s.spareTexts[2]);
    WriteShortText(w, s.spareTexts[1]);
    for (int k = 0; k < 5; ++k) {
        // Map settings enter one at a time at versions 121, 122, 124, 126 and 128, so version 124
        // writes the first three and stops.
        if (version < kMapSettingVersions[k]) return true;
        w.WriteInt(s.mapSettings[k]);
    }
    // ScreenSetting takes a writable state; it is only read through here.
    Game_ScreenState& writable = const_cast<Game_ScreenState&>(s);
    for (int i = 0; i < 8; ++i) {
        if (version < kScreenSettingVersions[i]) return true;
        w.WriteInt(*ScreenSetting(writable, kScreenSettingOrder[i]));
    }
    if (version < 134) return true;
    w.WriteByte(s.hatAsDirections);
    if (version < 136) return true;
    w.WriteByte(s.stickAsDirections);
    if (version < 137) return true;
    w.WriteInt(s.characterSetting);
    w.WriteInt(s.filterOn);
    w.WriteInt(s.hueMode[0]);
    w.WriteInt(s.hueMode[1]);
    // Both stages' targets and frames-left come first, then both stages' starts and durations.
    for (const ScreenFilterStage& f : s.filterStages) {
        for (std::int32_t v : f.colourTarget) w.WriteInt(v);
        w.WriteInt(f.blurTarget);
        w.WriteInt(f.colourFramesLeft);
        w.WriteInt(f.blurFramesLeft);
    }
    for (const ScreenFilterStage& f : s.filterStages) {
        for (std::int32_t v : f.colourStart) w.WriteInt(v);
        w.WriteInt(f.blurStart);
        w.WriteInt(f.colourDuration);
        w.WriteInt(f.blurDuration);
    }
    if (version < 138) return true;
    w.WriteInt(s.tilesUseMask);
    w.WriteInt(s.choiceSizes[0]);
    w.WriteInt(s.choiceSizes[1]);
    w.WriteInt(s.uiLanguageOverride);
    // The spare text and the font faces take the long text form.
    w.WriteText(s.spareText);
    w.WriteInt(static_cast<std::int32_t>(s.fontFaces.size()));
    for (const std::string& text : s.fontFaces) w.WriteText(text);
    return true;
}

// Reads the same layout back into s: false at the first short read, true once the version's layout
// ends; fields a version does not carry keep whatever s held.
bool ReadScreenStateSave(Game_ScreenState& s) {
    SaveDataCursor& r = gSaveDataCursor;
    const std::int16_t version = r.formatVersion;
    std::int16_t shortValue = 0;
    auto readShort = [&](std::int16_t& v) { return r.ReadShort(v); };
    // Widens a stored short into an int field through the shared shortValue.
    auto readShortInto = [&](std::int32_t& v) {
        if (!r.ReadShort(shortValue)) return false;
        v = shortValue;
        return true;
    };
    auto readInts = [&](std::int32_t* values, int n) {
        for (int i = 0; i < n; ++i) {
            if (!r.ReadInt(values[i])) return false;
        }
        return true;
    };
    // Takes ints that are read only to move past them.
    std::int32_t skipped = 0;
    if (!r.ReadByte(s.reservedA) || !r.ReadByte(s.reservedB) || !r.ReadInt(s.PlayTimeSeconds) ||
        !r.ReadInt(s.reservedInt) || !r.ReadInt(s.currentBgm) || !r.ReadInt(s.currentBgs)) {
        return false;
    }
    // The draw ratio and the frame-skip level are the player's, not the save's.
    if (!r.ReadInt(skipped) || !r.ReadInt(skipped)) return false;
    if (!readInts(s.windowSettings, 9)) return false;
    if (!readShortInto(s.toneRed) || !readShortInto(s.toneGreen) || !readShortInto(s.toneBlue)) return false;
    for (std::int16_t& v : s.targetTone) {
        if (!readShort(v)) return false;
    }
    for (std::int16_t& v : s.startTone) {
        if (!readShort(v)) return false;
    }
    if (!readShort(s.toneFramesLeft) || !readShort(s.toneDuration)) return false;
    if (!readShortInto(s.flashRed) || !readShortInto(s.flashGreen) || !readShortInto(s.flashBlue) ||
        !readShortInto(s.flashTimer) || !readShortInto(s.flashDuration)) {
        return false;
    }
    if (!r.ReadInt(s.defaultFontSize) || !readInts(s.panoramaSettings, 3) || !readInts(s.fogSettings, 5)) return false;
    if (!r.ReadByte(s.moveDuringEvents) || !readShort(s.partyByte) || !r.ReadInt(s.keyRepeatDelay) ||
        !r.ReadInt(s.keyRepeatInterval)) {
        return false;
    }
    if (!readShort(s.messageCenterX) || !readShort(s.messageY) || !readShort(s.textInputX) ||
        !readShort(s.textInputY)) {
        return false;
    }
    if (!readInts(s.messageSettings, 3) || !r.ReadByte(s.choiceSetting)) return false;
    // The extra int of layouts up to 96 is read and dropped.
    if (version <= 96 && !r.ReadInt(skipped)) return false;
    if (!r.ReadInt(s.scrollLock)) return false;
    if (version < 98) return true;
    if (!r.ReadInt(s.messageValue) || !r.ReadInt(s.windowValue)) return false;
    if (version < 100) return true;
    if (!r.ReadInt(s.transitionRuleNumber) || !r.ReadInt(s.transitionRuleDuration) ||
        !r.ReadByte(s.transitionRuleFlag)) {
        return false;
    }

    std::int32_t count = 0;
    // Four bytes per entry is the least a long text can take (its count), which bounds the list
    // before it grows.
    if (!r.ReadInt(count) || !GrowTo(r, s.storedLineUp, count, 4)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!ReadLongText(r, s.storedLineUp[static_cast<std::size_t>(i)])) return false;
    }
    if (!r.ReadInt(count) || !GrowTo(r, s.memberByteOverrides, count, 4)) return false;
    // Only the first count entries are read; a longer list keeps its tail.
    if (!readInts(s.memberByteOverrides.data(), count)) return false;
    if (!r.ReadInt(s.choiceValue) || !r.ReadInt(s.panoramaValue) || !r.ReadInt(s.fogValue) ||
        !readInts(s.keyInputRepeat, 2)) {
        return false;
    }
    if (version < 101) return true;
    for (int k = 0; k < 3; ++k) {
        if (!r.ReadInt(s.keyAssignments[k]) || !r.ReadInt(s.keyAssignments[k + 3])) return false;
    }
    if (version < 102) return true;
    if (!readShort(s.followerSpacing)) return false;
    if (version < 103) return true;
    if (!ReadShortText(r, s.textSlotA) || !ReadShortText(r, s.textSlotB)) return false;
    if (version < 104) return true;
    if (!r.ReadInt(s.FrameCounter)) return false;
    if (version < 106) return true;
    if (!readInts(s.soundVolumes, 3)) return false;
    if (version < 108) return true;
    if (!ReadShortText(r, s.bgmFileName) || !readInts(s.bgmPlaySettings, 3) || !ReadShortText(r, s.bgsFileName) ||
        !readInts(s.bgsPlaySettings, 3)) {
        return false;
    }
    if (version < 109) return true;
    // The panorama and fog image names are remapped for old formats; the music file names are not.
    if (!ReadShortText(r, s.panoramaImage, true) || !ReadShortText(r, s.fogImage, true)) return false;
    if (!r.ReadByte(s.mouseCursorShown)) return false;
    // The cursor visibility is applied as soon as it is read, whichever instance is being filled.
    VuDav::SetMouseCursorVisible(s.mouseCursorShown);
    if (version < 110) return true;
    if (!r.ReadByte(s.followersOn)) return false;
    if (version < 119) return true;
    if (!ReadShortText(r, s.spareTexts[0], true) || !ReadShortText(r, s.spareTexts[2], true) ||
        !ReadShortText(r, s.spareTexts[1], true)) {
        return false;
    }
    for (int k = 0; k < 5; ++k) {
        if (version < kMapSettingVersions[k]) return true;
        if (!r.ReadInt(s.mapSettings[k])) return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (version < kScreenSettingVersions[i]) return true;
        if (!r.ReadInt(*ScreenSetting(s, kScreenSettingOrder[i]))) return false;
    }
    if (version < 134) return true;
    if (!r.ReadByte(s.hatAsDirections)) return false;
    if (version < 136) return true;
    if (!r.ReadByte(s.stickAsDirections)) return false;
    if (version < 137) return true;
    if (!r.ReadInt(s.characterSetting) || !r.ReadInt(s.filterOn) || !readInts(s.hueMode, 2)) return false;
    for (ScreenFilterStage& f : s.filterStages) {
        if (!readInts(f.colourTarget, 3) || !r.ReadInt(f.blurTarget) || !r.ReadInt(f.colourFramesLeft) ||
            !r.ReadInt(f.blurFramesLeft)) {
            return false;
        }
    }
    for (ScreenFilterStage& f : s.filterStages) {
        if (!readInts(f.colourStart, 3) || !r.ReadInt(f.blurStart) || !r.ReadInt(f.colourDuration) ||
            !r.ReadInt(f.blurDuration)) {
            return false;
        }
    }
    // Only the live instance owns a filter screen.
    if (s.filterOn != 0 && s.filterScreen == -1 && &s == &GameScreenState) CreateFilterScreen();
    if (version < 138) return true;
    if (!r.ReadInt(s.tilesUseMask) || !readInts(s.choiceSizes, 2) || !r.ReadInt(s.uiLanguageOverride)) return false;
    // -1 leaves the interface language alone; a positive override selects 1, and 0 or any other
    // negative value selects 0.
    if (s.uiLanguageOverride != -1) UILanguage = s.uiLanguageOverride > 0 ? 1 : 0;
    if (!ReadLongText(r, s.spareText)) return false;
    // As with the line-up, the face list only grows to the stored count.
    if (!r.ReadInt(count) || !GrowTo(r, s.fontFaces, count, 4)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!ReadLongText(r, s.fontFaces[static_cast<std::size_t>(i)])) return false;
    }
    return true;
}

// 1 when screen setting 0 is non-zero, else 0.
std::int32_t PictureNearestFilterSwitch() { return GameScreenState.screenSettings[0] != 0 ? 1 : 0; }

}  // namespace runtime
