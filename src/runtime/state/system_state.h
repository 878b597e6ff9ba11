// The system state: the running game's state that is not saved: the scene,
// the hand-over to the message and choice windows, the pending transfer,
// the screen transition (selected rule, capture, running fade), the screen
// work graphs, the mouse clip, and the request flags one part raises and
// another clears.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/core/host_services.h"

namespace runtime {

struct Game_EventInterpreter;

struct Game_SystemState {
    // 1 while the map scene runs; 0 returns to the title; -1 ends the game.
    std::int32_t SceneState = 0;
    std::string spareText;
    std::string PendingMessageText;
    std::string messageSideText;
    // Path of the selected transition rule image (empty: none).
    std::string ruleFileName;
    std::string pendingChoiceText;
    std::int32_t MessageOwnerKind = -1;
    std::int32_t messageMode = 99;
    std::int32_t ChoiceCount = 0;
    std::int32_t ChoiceCancelCase = 0;
    std::int32_t ChoiceFlags = 0;
    std::int32_t ChoiceOwnerIndent = -1;
    std::int32_t ReservedCommonEvent = -1;
    // Set while the message or choice window is open; a capture waits.
    std::uint8_t windowOpen = 0;
    // A pending transfer of the player: map number, x and y in half-tile cells.
    std::uint8_t transferPending = 0;
    std::uint8_t transitionRunning = 0;
    std::int32_t transferMap = 0;
    std::int32_t transferX = 0;
    std::int32_t transferY = 0;
    std::int32_t transferDirection = 0;
    Game_EventInterpreter* MessageOwner = nullptr;
    Game_EventInterpreter* ChoiceOwner = nullptr;
    std::uint8_t ChoiceWithMessage = 0;
    std::uint8_t messageStateByte = 0;
    // No drawing while set: the last drawn picture stays.
    std::uint8_t screenFrozen = 0;
    // The selected rule: its wait flag, plain fade or image, its length.
    std::uint8_t transitionWaits = 0;
    std::uint8_t plainFade = 1;
    std::int32_t transitionCounter = 20;
    std::int32_t ruleDuration = 20;
    std::int32_t ruleGraph = 0;  // 0 or -1: none
    std::int32_t screenBuffer1 = 0;
    // Start a second transition when the running one ends.
    std::uint8_t transitionStartPending = 0;
    // Set by a reset or a restored state: the next frame rebuilds the scene.
    std::uint8_t ResetRequested = 0;
    // The second screen work graph, drawn in place of a hidden map.
    std::int32_t screenBuffer2 = 0;
    // The next rebuild clears the screen and flips it once.
    std::uint8_t screenClearRequested = 0;
    std::int32_t messageValue = 0;
    std::uint8_t messageByte = 0;
    std::uint8_t MessageCloseRequest = 0;
    std::int32_t InfoDisplayMode = 0;
    std::int32_t lastChoice = -1;
    std::uint8_t ChoiceCloseRequest = 0;
    std::int32_t frameLoopValue = 0;
    std::uint8_t redrawRequest = 0;
    // Start times (µs) of the last five frames, newest first; the newest
    // becomes the update's duration once the update has run.
    std::int64_t FrameTimestamps[5] = {};
    // How long the last drawing took (µs).
    std::int64_t FrameDrawDuration = 0;
    host::OSVERSIONINFOA windowsVersion{};
    std::string lastMessageText;
    std::uint8_t stringVariableChanged = 0;
    std::string ChoiceTexts[10];
    // 1 while a text input field opened by an event is open.
    std::int32_t TextInputActive = 0;
    std::int32_t lastSoundEffect = -1;
    std::uint8_t soundFadeFlag = 0;
    std::int32_t clockMode = 0, clockOffset = 0;
    std::int32_t SoundSpareStart[3] = {};
    std::int32_t SoundSpareUsed[3] = {};
    std::uint8_t panoramaReload = 0, fogReload = 0;
    // The database volumes of the current BGM and BGS in percent: the
    // channels, the map music and the volume numbers write them.
    std::int32_t soundFactors[2] = {};
    // Event commands run in this frame; full (5,000,000) stops every
    // interpreter for the rest of the frame.
    std::int32_t FrameStepCount = 0;
    std::int32_t oldMessageLayout = 0;
    std::int32_t soundValue = 0;
    // The cursor is confined to the client area while both are non-zero.
    std::int32_t mouseClipOn = 1;
    std::int32_t mouseClipAllowed = 0;
    std::int32_t downloadResult = 0;
    std::uint8_t mapTilesFromFile = 0;
    // The latest error report's three lines, joined by line feeds.
    std::string LastErrorText;
    std::uint8_t tilesetReload = 1;
    // The interpreter whose command the dispatcher runs; error reports name
    // its location. Null between runs and after a load.
    Game_EventInterpreter* CurrentInterpreter = nullptr;
    std::int32_t mapValues[2] = {};
    std::int32_t mapDrawingCaches[6] = {-99999, -99999, -99999, -99999, -99999, -99999};
    // Start of the current second of play time (ms).
    std::int32_t secondStartMs = 0;
    // The running transition's own copy of the rule, so a new selection
    // while it runs does not disturb it.
    std::int32_t runPlainFade = -1;
    std::int32_t runRuleGraph = -1;
    std::int32_t framesLeft = -1;
    std::int32_t totalFrames = -1;
    std::int32_t reloadRequest = 0;
    std::int32_t spriteRebuildValues[2] = {};
    std::int32_t MessageDelaySnapshot = 0;
    // The volume last given with a sound named by file; 1 while the MIDI
    // BGM is paused.
    std::int32_t LastNamedSoundVolume = 0, MidiPaused = 0;
};

extern Game_SystemState GameSystemState;

// Set when a save was loaded into the running game during the frame; the
// rest of the frame is left out and the next frame's update clears it.
extern std::uint8_t LoadedThisFrame;

// A fresh record: every default, the Windows version filled in.
Game_SystemState ConstructSystemState();
// Frees the texts; deletes no graph.
void DestroySystemState(Game_SystemState& state);
// Both screen work graphs made again at the screen size, rounded down to a
// multiple of the screen scale.
void CreateScreenBuffers();
// mode -1 keeps the setting; others set it (clamped to 0..1). Confines the
// cursor to the client area in window mode while the clip is on and
// allowed, else frees it.
void UpdateMouseClip(int mode);
// Selects the rule of the next transition: number ≥ 0 an image of the
// system database (its name must stay inside the game folder; a refused or
// failing one fades plainly), -2 reloads the stored image, other negatives
// a plain fade.
void SetTransitionRule(std::int32_t number, std::int32_t duration, std::uint8_t waits);
// The start shared by the commands: the capture taken, the selected rule
// handed to the run.
void StartScreenTransition();
// The per-frame countdown by the frame factor, never below -10.
void CountDownScreenTransition();
// Draws a running transition over the frame and ends it.
void DrawScreenTransition();

}  // namespace runtime
