// The screen state: what survives a save beside the variables and the map.
// Only the fields the frame loop and the input state read are here yet; the
// rest of the record and its save form come with its owner.
#pragma once
#include <cstdint>
#include <string>

namespace runtime {

struct Game_ScreenState {
    // Frames at 60 frames per second a key is held before it repeats, and
    // between repeats; divided by the frame factor, at least 1.
    std::int32_t keyRepeatDelay = 16;
    std::int32_t keyRepeatInterval = 5;
    // Key numbers (key code + 100) of decide, cancel and sub, then the pad
    // bit mask of each.
    std::int32_t keyAssignments[6] = {144, 145, 146, 16, 32, 64};
    // 0: the input state hides the mouse cursor over the active window.
    std::uint8_t mouseCursorShown = 1;
    // 1 lets the pad's hat, respectively its stick, act as the arrow keys.
    std::uint8_t hatAsDirections = 1;
    std::uint8_t stickAsDirections = 1;
    // Game.ini's frame-skip level (0..2) and the share of frames drawn at it.
    std::int32_t FrameSkipLevel = 0;
    float drawRate = 1.0f;
    // Frame-loop iterations counted over the last two half-seconds.
    std::int32_t MeasuredFrameRate = 0;
    // Whole seconds of play, and the milliseconds passed in the current one.
    std::int32_t PlayTimeSeconds = 0;
    std::int32_t playTimeMilliseconds = 0;
    // Frames updated, modulo 10,000,000.
    std::int32_t FrameCounter = 0;
    // The screen tone, each part -255..255.
    std::int32_t toneRed = 0, toneGreen = 0, toneBlue = 0;
    // The flash: its colour, the frames left and the frames it lasts.
    std::int32_t flashRed = 0, flashGreen = 0, flashBlue = 0;
    std::int32_t flashTimer = 0, flashDuration = 0;
    std::uint8_t mapVisible = 1;
    // Added to the view's position when it is centred on the player (pixels).
    std::int32_t displayOffsetX = 0, displayOffsetY = 0;
    // An event's text input: 1 while it runs, 0 completed, -1 cancelled.
    std::int32_t textInputResult = 0;
    // The sound channels' record: the current BGM and BGS numbers (-1:
    // none), the master volumes in percent, and the database values (file
    // name, volume, tempo, loop item) of the BGM and BGS last started.
    std::int32_t CurrentBgmNumber = -1, CurrentBgsNumber = -1;
    std::int32_t BgmMasterVolume = 100, BgsMasterVolume = 100, SeMasterVolume = 100;
    std::string BgmFileName, BgsFileName;
    std::int32_t BgmVolume = 100, BgmTempo = 100, BgmLoopItem = 0;
    std::int32_t BgsVolume = 100, BgsTempo = 100, BgsLoopItem = 0;
};

extern Game_ScreenState GameScreenState;

}  // namespace runtime
