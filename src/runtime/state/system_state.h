// The system state: the running game's state that is not saved. Only the
// fields the scene loop, the frame loop and the per-frame update use are
// here yet; the rest of the record comes with its owner.
#pragma once
#include <cstdint>
#include <string>

namespace runtime {

struct Game_EventInterpreter;

struct Game_SystemState {
    // 1 while the map scene runs; 0 returns to the title; -1 ends the game.
    std::int32_t SceneState = 0;
    // Set by a reset or a restored state: the next frame rebuilds the scene.
    std::uint8_t ResetRequested = 0;
    // Start times (µs) of the last five frames, newest first; the newest
    // becomes the update's duration once the update has run.
    std::int64_t FrameTimestamps[5] = {};
    // Start of the current second of play time (ms).
    std::int32_t secondStartMs = 0;
    // How long the last drawing took (µs).
    std::int64_t FrameDrawDuration = 0;
    // A pending transfer of the player: map number, x and y in half-tile cells.
    std::uint8_t transferPending = 0;
    std::int32_t transferMap = 0;
    std::int32_t transferX = 0;
    std::int32_t transferY = 0;
    // No drawing while set: the last drawn picture stays.
    std::uint8_t screenFrozen = 0;
    // Per kind (BGM, BGS, SE): the first of the ten spare records of system
    // database types 1-3 that sounds played by file name take (-11: no such
    // type), and how many of them are taken.
    std::int32_t SoundSpareStart[3] = {};
    std::int32_t SoundSpareUsed[3] = {};
    // The information line's mode: 1 in test play, -10 asks for the game's
    // own title.
    std::int32_t InfoDisplayMode = 0;
    // A transition about to start: only the transition is drawn while set.
    std::uint8_t transitionStartPending = 0;
    // The running transition's counter and its frames left; both count
    // down by the frame factor each frame, to -10 at most.
    std::int32_t transitionCounter = 0;
    std::int32_t transitionFramesLeft = 0;
    // The second screen work graph, drawn in place of a hidden map (-1: none).
    std::int32_t screenWork2 = -1;
    // A restored map state asks for its map file to be read again.
    std::uint8_t mapTilesFromFile = 0;
    // The next rebuild clears the screen and flips it once.
    std::uint8_t screenClearRequested = 0;
    // The interpreter whose command the dispatcher runs; error reports name
    // its location. Null between runs and after a load.
    Game_EventInterpreter* CurrentInterpreter = nullptr;
    // 1 while a text input field opened by an event is open.
    std::int32_t TextInputActive = 0;
    // The latest error report's three lines, joined by line feeds.
    std::string LastErrorText;
    // Event commands run in this frame; full (5,000,000) stops every
    // interpreter for the rest of the frame.
    std::int32_t FrameStepCount = 0;
    // The database volumes of the current BGM and BGS, and the volume last
    // given with a sound named by file; 1 while the MIDI BGM is paused.
    std::int32_t CurrentBgmDbVolume = 0, CurrentBgsDbVolume = 0;
    std::int32_t LastNamedSoundVolume = 0, MidiPaused = 0;
};

extern Game_SystemState GameSystemState;

// Set when a save was loaded into the running game during the frame; the
// rest of the frame is left out and the next frame's update clears it.
extern std::uint8_t LoadedThisFrame;

}  // namespace runtime
