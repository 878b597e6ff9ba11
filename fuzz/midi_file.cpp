// Fuzzes the MIDI file check the MIDI player runs before its synth sees an
// image: what it accepts, handed on in its plain form, reads back alike.
#include <cstddef>
#include <cstdint>

#include "host/midi/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host::midi::MidiFileInfo info;
    if (!host::midi::ReadMidiFile(data, size, &info)) return 0;
    host::midi::MidiFileInfo again;
    if (!host::midi::ReadMidiFile(info.Image.data(), info.Image.size(), &again) || again.Image != info.Image ||
        again.EndTick != info.EndTick || again.NoteCount != info.NoteCount || again.Tempos.size() != info.Tempos.size() ||
        again.TrackCount != info.TrackCount || again.Division != info.Division)
        __builtin_trap();
    const double end = host::midi::MidiTicksToMilliseconds(info, static_cast<double>(info.EndTick));
    if (!(end >= 0) || host::midi::MidiMillisecondsToTicks(info, end) < 0) __builtin_trap();
    return 0;
}
