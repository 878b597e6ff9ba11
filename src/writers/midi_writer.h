// Writes Standard MIDI Files: tracks of timed events with running status
// where it applies, tempo and end-of-track metas, and the RIFF "RMID" wrap.
// Chunk lengths, the header and single bytes can be overridden to make
// damaged files for tests.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace writers {

struct MidiEvent {
    std::uint32_t Delta = 0;          // ticks since the previous event of the track
    std::vector<std::uint8_t> Bytes;  // status and data as written (a meta's or sysex's length included)
};

struct MidiTrack {
    std::vector<MidiEvent> Events;
    // An end-of-track meta is appended this many ticks after the last event;
    // none: the track ends without one.
    std::optional<std::uint32_t> EndDelta = 0;
    // The chunk's length field as written; none: the body's size.
    std::optional<std::uint32_t> LengthField;
};

struct MidiFileLayout {
    int Format = 1;
    int Division = 480;  // ticks per quarter note (as written, 16 bits)
    // The header's track count; none: the number of tracks.
    std::optional<int> TrackCountField;
    std::vector<MidiTrack> Tracks;
    // Statuses repeated inside a track are left out (running status).
    bool RunningStatus = true;
};

// A variable-length number: seven bits a byte, high bit on all but the last.
std::vector<std::uint8_t> MidiVarLen(std::uint32_t value);

MidiEvent MidiNoteOn(std::uint32_t delta, int channel, int key, int velocity);
MidiEvent MidiNoteOff(std::uint32_t delta, int channel, int key);
MidiEvent MidiProgram(std::uint32_t delta, int channel, int program);
// A tempo meta in microseconds per quarter note.
MidiEvent MidiTempo(std::uint32_t delta, std::uint32_t microsecondsPerQuarter);
MidiEvent MidiMeta(std::uint32_t delta, int type, const std::vector<std::uint8_t>& body);

std::vector<std::uint8_t> WriteMidiFile(const MidiFileLayout& layout);
// A RIFF "RMID" file whose "data" chunk holds `smf`.
std::vector<std::uint8_t> WrapRmid(const std::vector<std::uint8_t>& smf);

}  // namespace writers
