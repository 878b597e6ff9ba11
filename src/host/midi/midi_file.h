// Our own check of a Standard MIDI File image (or one wrapped in RIFF
// "RMID") before the synth's player sees it: every chunk, event and
// variable-length number lies inside the bytes given. A checked image is
// handed on in a plain form (a six-byte header, its tracks only, explicit
// statuses, an end-of-track meta on each) with its tempo map, so song time
// and ticks convert both ways without the synth.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host::midi {

struct TempoChange {
    std::uint64_t Tick;
    std::uint32_t MicrosecondsPerQuarter;
};

struct MidiFileInfo {
    int Format = 0;
    int TrackCount = 0;
    int Division = 0;                  // ticks per quarter note
    std::uint64_t EndTick = 0;         // where the longest track ends
    std::uint32_t NoteCount = 0;       // note-ons with a velocity
    std::vector<TempoChange> Tempos;   // by tick; the first at tick 0
    std::vector<std::uint8_t> Image;   // the plain form for the synth
};

// False for a damaged image; `out` is then left in an unspecified state.
bool ReadMidiFile(const void* data, std::size_t size, MidiFileInfo* out);

// Song time (the file's own tempo, no master tempo) in milliseconds.
double MidiTicksToMilliseconds(const MidiFileInfo& info, double tick);
double MidiMillisecondsToTicks(const MidiFileInfo& info, double milliseconds);

}  // namespace host::midi
