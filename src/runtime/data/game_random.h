// The game's one random source and the input replay. Everything random in a
// game draws from GameRandom, so a recorded play replays exactly: the replay
// record holds run-length-coded button states of every frame and entries
// that hold or check the generator's state.
#pragma once
#include <cstdint>
#include <vector>

namespace runtime {

inline constexpr int kGameRandomStep = 0;
inline constexpr int kGameRandomRead = 1;
inline constexpr int kGameRandomSet = 2;

// mode 0 steps (state x 16807 mod 2^31-1, redrawn while above 2,000,000,000),
// mode 2 sets the state to `value`, any other mode reads it. A result of 0 —
// and the first call of all — takes the state from the millisecond tick.
std::int32_t GameRandom(int mode, std::int32_t value);

// Replay entry codes: 1-249 a run of that many frames of one button state,
// 0 a run used up, 250 the seed, 251 a seed check, 252-255 nothing.
inline constexpr std::uint8_t kReplaySeedEntry = 250;
inline constexpr std::uint8_t kReplaySeedCheck = 251;
inline constexpr std::int32_t kReplayMaxRun = 240;
inline constexpr int kReplayButtons = 8;

struct Game_Replay {
    std::uint8_t pendingState = 0;   // state of the run being recorded
    std::int32_t pendingCount = 0;   // frames of that run so far (0: none)
    std::vector<std::uint8_t> codes;
    std::vector<std::int32_t> values;  // parallel to codes
    std::int32_t position = 0;       // entry playback is at
    std::int32_t frameCount = 0;     // frames played back
};

// The record the input update records into and plays back from.
extern Game_Replay ReplayRecord;
// Set while a recorded play is played back instead of read from the devices.
extern bool ReplayPlaying;
// Set when playback runs out of entries: the frame loop stops and the game
// returns to the title.
extern bool ReplayStopRequested;

// True when the record holds at least one frame to play back (a run entry,
// not only seed entries and checks).
bool HoldsReplayFrames(const Game_Replay& record);
// Empties the record and starts it with the seed entry (250, state).
void InitReplayRecord(Game_Replay& record);
// Appends the pending run, if any.
void FlushReplayRun(Game_Replay& record);
// One frame of recording: the eight inputs, input k in bit k.
void RecordReplayFrame(Game_Replay& record, const bool inputs[kReplayButtons]);
// Plays back one frame of ReplayRecord into the eight outputs.
void ReadReplayFrame(bool outputs[kReplayButtons]);
// Reads the save form at the save cursor's position: a presence byte
// (1: a record follows), the entry count, then per entry the code and its
// value (a byte below code 250, an int32 from 250). False when the save
// ends early (its reader's failure flag is set; entries read so far stay).
bool ReadReplayRecord(Game_Replay& record);
// Writes the save form of a record that holds entries (presence 1, the
// count, the entries) at the save cursor.
void WriteReplayRecord(const Game_Replay& record);
void FreeReplayRecord(Game_Replay& record);

}  // namespace runtime
