// The MIDI player library's entries, provided by the host over FluidSynth:
// a list of MIDI images by id and one song playing at a time. The synth
// renders into the process's one audio sink (its extra-source hook), so MIDI
// shares the device, the null sink and the tests' pull sink with the
// library's own sound. No audio driver of the synth's own, and no library is
// ever loaded from disk under the player library's name.
//
// Argument lists and records are the host's own; results are 0 for success
// or one of the negative codes below.
#pragma once
#include <cstdint>

#include "host/win_types.h"

namespace host {

enum MidiPlayerResult : int {
    kMidiOk = 0,
    kMidiNotOpen = -1,       // the device is not open
    kMidiBadArgument = -2,   // a device number, size, id or value the player does not take
    kMidiDamagedImage = -3,  // refused by the file check
    kMidiNoSuchSong = -4,    // no image under that id
    kMidiSynthFailure = -5,  // the synth, its sound font or the audio sink failed
};

// The device numbers start-up opens: the default one and the one its
// setting asks for instead. Both open the one synth.
inline constexpr int kMidiDefaultDevice = -1;
inline constexpr int kMidiAlternateDevice = -1100;

// Play option bit: start again from the beginning at the song's end.
inline constexpr DWORD kMidiPlayLoop = 1;

enum MidiPlayerState : std::int32_t { kMidiStopped = 0, kMidiPlaying = 1, kMidiPaused = 2 };

// Five 32-bit fields.
struct MidiPlayerStatus {
    std::int32_t State;         // MidiPlayerState
    std::int32_t SongId;        // the id playing, 0 when none
    std::int32_t PositionMs;    // song time (the file's tempo map, not the master tempo)
    std::int32_t PositionTick;
    std::int32_t KeyShift;      // semitones of the song playing
};

// Nine 32-bit fields.
struct MidiSongInformation {
    std::int32_t Format;
    std::int32_t LengthMs;      // song time to the end of the longest track
    std::int32_t LengthTicks;
    std::int32_t Division;      // ticks per quarter note
    std::int32_t TrackCount;
    std::int32_t NoteCount;
    std::int32_t FirstTempo;    // microseconds per quarter note at tick 0
    std::int32_t TempoChanges;  // tempo changes after tick 0
    std::int32_t ImageSize;     // bytes kept for the song
};

int GGS4OpenDevice(int device, HWND window);
void GGS4CloseDevice();
// Starts the song `id` from `startMs` of song time, replacing any song in
// play; notes are shifted by `keyShift` semitones (the drum channel keeps
// its keys; notes pushed outside 0-127 are dropped). `reserved` is ignored.
int GGS4Play(DWORD option, int id, int startMs, int reserved, int keyShift);
// Stops at once with all sound off. `reserved` is ignored.
int GGS4Stop(int reserved);
int GGS4Pause();
int GGS4Restart();
// A multiplier of the file's tempo, applied at once and kept across plays.
int GGS4SetMasterTempo(float tempo);
// 0 and above: full level; -127 and below: silent; between, the gain is
// ((volume + 127) / 127) squared.
int GGS4SetMasterVolume(int volume);
int GGS4GetPlayerStatus(MidiPlayerStatus* status, int size);
// Checks the image and keeps a copy under `id` (a used id is replaced).
// `option` is ignored.
int GGS4AddListFromMemory(const void* image, int size, DWORD option, int id);
int GGS4DeleteListItem(int id);
void GGS4ClearList();
int GGS4GetSmfInformation(MidiSongInformation* information, int size, int id);

// The gain a master volume gives.
float MidiMasterGain(int volume);

}  // namespace host
