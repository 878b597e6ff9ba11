// The screen state: what survives a save beside the variables and the map,
// with the screen's tone, flash, filter and captures, and its save record.
//
// Ownership: only the live instance (GameScreenState) deletes its filter
// screen, its captures and their soft images; a copy (a snapshot) holds
// the handle numbers without owning them, so destroying one never frees
// what the live game draws with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

// One stage of the screen filter: a timed HSB colour change and a timed blur.
struct ScreenFilterStage {
    std::int32_t colourTarget[3] = {};  // hue, saturation, brightness
    std::int32_t colourStart[3] = {};
    std::int32_t blurTarget = 0, blurStart = 0;
    std::int32_t colourFramesLeft = 0, colourDuration = 0;
    std::int32_t blurFramesLeft = 0, blurDuration = 0;
};

struct Game_ScreenState {
    // Share of a frame drawn per loop at the frame-skip level: 1, 0.5, 0.25.
    float drawRate = 1.0f;
    std::uint8_t reservedA = 0, reservedB = 0;
    // Whole seconds of play, and the milliseconds passed in the current one.
    std::int32_t PlayTimeSeconds = 0;
    std::int32_t reservedInt = 0;
    std::int32_t playTimeMilliseconds = 0;
    // Numbers of the playing background music and sound; -1 none.
    std::int32_t currentBgm = -1, currentBgs = -1;
    // Frame-loop iterations counted over the last two half-seconds.
    std::int32_t MeasuredFrameRate = 0;
    std::int32_t overlayTiming = 0;
    // Message and choice window settings; -1 the window's default.
    std::int32_t windowSettings[9] = {0, -1, -1, -1, -1, -1, -1, -1, 0};
    // The screen tone, each part -255..255, and its timed change.
    std::int32_t toneRed = 0, toneGreen = 0, toneBlue = 0;
    std::int16_t targetTone[3] = {};
    std::int16_t startTone[3] = {};
    std::int16_t toneFramesLeft = -1;  // -1: no change running
    std::int16_t toneDuration = -1;
    // The flash: its colour (0..510), the frames left and the frames it lasts.
    std::int32_t flashRed = 0, flashGreen = 0, flashBlue = 0;
    std::int32_t flashTimer = -1, flashDuration = -1;
    // A snapshot's: 1 once its file was read or written.
    std::int32_t loadedFlag = 0;
    // Game.ini's frame-skip level (0..2).
    std::int32_t FrameSkipLevel = 0;
    std::int32_t defaultFontSize = 12;
    std::int32_t panoramaSettings[3] = {-1, 0, 0};
    std::int32_t fogSettings[5] = {-1, 0, 0, 0, 255};
    std::int16_t partyByte = 0;
    // Frames at 60 frames per second a key is held before it repeats, and
    // between repeats; divided by the frame factor, at least 1.
    std::int32_t keyRepeatDelay = 16;
    std::int32_t keyRepeatInterval = 5;
    std::int32_t lastSaveSlot = -1;
    std::uint8_t moveDuringEvents = 0;
    std::int16_t messageCenterX = 0, messageY = 0;
    std::uint8_t mapVisible = 1;
    std::int16_t followerSpacing = 2;
    // An event's text input: 1 while it runs, 0 completed, -1 cancelled.
    std::int32_t textInputResult = 0;
    std::int16_t textInputX = 0, textInputY = 0;
    std::int32_t messageSettings[3] = {120, 1000000, 1};
    std::uint8_t choiceSetting = 1;
    std::int32_t scrollLock = 0;
    std::int32_t messageValue = 0;
    std::int32_t windowValue = 0;
    // The rule of the next transition, selected again after a load.
    std::int32_t transitionRuleNumber = -1;
    std::int32_t transitionRuleDuration = 20;
    std::uint8_t transitionRuleFlag = 0;
    std::vector<std::string> storedLineUp;
    std::vector<std::int32_t> memberByteOverrides = std::vector<std::int32_t>(5, -1);
    std::int32_t choiceValue = 0;
    std::int32_t panoramaValue = 0;
    std::int32_t fogValue = 0;
    std::int32_t keyInputRepeat[2] = {};  // decide, cancel
    // Key numbers (key code + 100) of decide, cancel and sub, then the pad
    // bit mask of each.
    std::int32_t keyAssignments[6] = {144, 145, 146, 16, 32, 64};
    std::string textSlotA, textSlotB;
    // Frames updated, modulo 10,000,000.
    std::int32_t FrameCounter = 0;
    std::int32_t soundVolumes[3] = {100, 100, 100};
    std::string bgmFileName, bgsFileName;
    std::int32_t bgmPlaySettings[3] = {}, bgsPlaySettings[3] = {};
    std::string panoramaImage, fogImage;
    std::string spareTexts[3];
    // 0: the input state hides the mouse cursor over the active window.
    std::uint8_t mouseCursorShown = 1;
    std::uint8_t followersOn = 1;
    std::int32_t mapSettings[5] = {0, 1, 0, 10, 0};
    // Handles of the current tileset's images (not saved).
    std::vector<std::string> tilesetCacheNames;
    std::vector<std::int32_t> tilesetCacheLists[3];
    std::int32_t tilesetCacheValues[2] = {};
    // The first six screen settings; the seventh and eighth are the display
    // offsets below.
    std::int32_t screenSettings[6] = {0, 0, 5, 0, 100, 100};
    // Added to the view's position when it is centred on the player (pixels).
    std::int32_t displayOffsetX = 0, displayOffsetY = 0;
    // 1 lets the pad's hat, respectively its stick, act as the arrow keys.
    std::uint8_t hatAsDirections = 1;
    std::uint8_t stickAsDirections = 1;
    std::vector<std::int32_t> moreTilesetCaches[2];
    // Pixels added to every character's drawn y.
    std::int32_t characterSetting = 0;
    // The screen filter: the graph it draws into, whether it runs, and its
    // two stages with their hue modes (0 relative, 1 absolute).
    std::int32_t filterScreen = -1;
    std::int32_t filterOn = 0;
    std::int32_t hueMode[2] = {};
    ScreenFilterStage filterStages[2];
    // The two screen captures: CPU copies and graphs; a recapture request
    // lets a slot be taken again once per frame.
    std::int32_t captureSoftImages[2] = {-1, -1};
    std::int32_t captureGraphs[2] = {-1, -1};
    std::int32_t recaptureRequests[2] = {};
    std::int32_t capturedThisFrame[2] = {};
    std::int32_t tilesUseMask = 0;
    std::int32_t choiceSizes[2] = {14, 14};
    std::string spareText;
    std::vector<std::string> fontFaces = std::vector<std::string>(5);
    std::string currentFontFace;
    std::vector<std::int32_t> fontHandles = std::vector<std::int32_t>(5, 0);
    std::int32_t uiLanguageOverride = -1;
};

extern Game_ScreenState GameScreenState;

// The longest text a short-text field of the record holds.
inline constexpr std::size_t kShortTextLimit = 32766;

// A fresh instance with every default, the screen-dependent ones included.
Game_ScreenState ConstructScreenState();
// Frees what `state` owns: only the live instance deletes its capture soft
// images; a copy's handles are left alone.
void DestroyScreenState(Game_ScreenState& state);
// The settings that depend on the screen and the game data; the frame-skip
// level and draw ratio of the live instance are set too.
void ResetScreenStateDefaults(Game_ScreenState& state);
void ResetScreenStateDefaults();
// The per-frame step of the tone change, the flash and the filter timers.
void UpdateScreenState(Game_ScreenState& state);
void UpdateScreenState();
// The tone on the draw state: darkening through the draw brightness,
// brightening as an additive box over the screen.
void ApplyScreenTone(bool additive, bool resetOnly, int* brightnessOut);
void CreateFilterScreen();
// Stage 0 chooses the draw target; 1 and 2 apply the filter stages, and 2
// puts the result on the back screen.
void ApplyScreenFilter(int stage);
// Slot 1 or 2 captures the screen; 99 re-creates both capture graphs after
// a graphics reset. True when a capture was taken.
bool CaptureScreenImage(int slot);

// The picture filter switch (the first screen setting, system variable 123):
// 1 when every picture shown from now on draws with nearest-neighbour
// filtering. A loaded value other than 0 counts as on.
std::int32_t PictureNearestFilterSwitch();

// The hue wrapped as the filter applies it: into -180..180 in mode 0, into
// 0..360 in mode 1, unchanged in other modes.
std::int32_t WrapFilterHue(std::int64_t hue, std::int32_t mode);

// The save record at the save cursor.
bool WriteScreenStateSave(const Game_ScreenState& state);
bool ReadScreenStateSave(Game_ScreenState& state);

}  // namespace runtime
