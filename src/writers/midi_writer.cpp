/*
 * Builds Standard MIDI File bytes. Small factories turn note, program, tempo and meta events into
 * MidiEvent values (a delta plus raw bytes). WriteMidiFile writes the MThd header and one MTrk
 * chunk per track. It drops repeated channel statuses when running status is on, appends an
 * end-of-track meta if one is asked for, and honours the overridden count and length fields.
 * WrapRmid puts a finished file inside a RIFF "RMID" container.
 */
#include "writers/midi_writer.h"

#include "writers/byte_writer.h"

namespace writers {
namespace {

// Big-endian, most significant byte first, as all SMF header fields are.
void PutU32Be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutU16Be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }

}  // namespace

// Builds the number from the low seven bits upwards, inserting each higher group in front with the
// continuation bit set. For example, 200 = 1·128 + 72 gives 0x81 0x48, and 0 gives the single byte
// 0x00.
std::vector<std::uint8_t> MidiVarLen(std::uint32_t value) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(value & 0x7F)};
    while (value >>= 7) out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

MidiEvent MidiNoteOn(std::uint32_t delta, int channel, int key, int velocity) {
    return {delta, {static_cast<std::uint8_t>(0x90 | (channel & 15)), static_cast<std::uint8_t>(key),
                    static_cast<std::uint8_t>(velocity)}};
}

MidiEvent MidiNoteOff(std::uint32_t delta, int channel, int key) {
    // Note off with the default release velocity of 64.
    return {delta, {static_cast<std::uint8_t>(0x80 | (channel & 15)), static_cast<std::uint8_t>(key), 64}};
}

MidiEvent MidiProgram(std::uint32_t delta, int channel, int program) {
    return {delta, {static_cast<std::uint8_t>(0xC0 | (channel & 15)), static_cast<std::uint8_t>(program)}};
}

// A meta event is 0xFF, its type, then the body length as a variable-length number, then the body.
MidiEvent MidiMeta(std::uint32_t delta, int type, const std::vector<std::uint8_t>& body) {
    MidiEvent e{delta, {0xFF, static_cast<std::uint8_t>(type)}};
    Append(e.Bytes, MidiVarLen(static_cast<std::uint32_t>(body.size())));
    Append(e.Bytes, body);
    return e;
}

MidiEvent MidiTempo(std::uint32_t delta, std::uint32_t microsecondsPerQuarter) {
    return MidiMeta(delta, 0x51,
                    {static_cast<std::uint8_t>(microsecondsPerQuarter >> 16),
                     static_cast<std::uint8_t>(microsecondsPerQuarter >> 8),
                     static_cast<std::uint8_t>(microsecondsPerQuarter)});
}

std::vector<std::uint8_t> WriteMidiFile(const MidiFileLayout& layout) {
    std::vector<std::uint8_t> out{'M', 'T', 'h', 'd'};
    PutU32Be(out, 6);
    PutU16Be(out, static_cast<std::uint32_t>(layout.Format));
    // The track count can be overridden to write headers that disagree with the chunks that
    // follow.
    PutU16Be(out, static_cast<std::uint32_t>(layout.TrackCountField.value_or(static_cast<int>(layout.Tracks.size()))));
    PutU16Be(out, static_cast<std::uint32_t>(layout.Division));
    for (const MidiTrack& track : layout.Tracks) {
        std::vector<std::uint8_t> body;
        std::uint8_t running = 0;
        for (const MidiEvent& e : track.Events) {
            Append(body, MidiVarLen(e.Delta));
            // Running status applies only to channel messages (0x80..0xEF). When the status equals
            // the previous one in the same track, the status byte is left out. An event whose
            // first byte is below 0x80 is written as it is and leaves the running status
            // unchanged.
            std::size_t skip = 0;
            if (!e.Bytes.empty()) {
                const std::uint8_t status = e.Bytes[0];
                if (status >= 0x80 && status < 0xF0) {
                    if (layout.RunningStatus && status == running) skip = 1;
                    running = status;
                } else if (status >= 0xF0) {
                    running = 0;  // metas and system messages cancel running status
                }
            }
            body.insert(body.end(), e.Bytes.begin() + static_cast<std::ptrdiff_t>(skip), e.Bytes.end());
        }
        // The end-of-track meta goes this many ticks after the last event.
        if (track.EndDelta) {
            Append(body, MidiVarLen(*track.EndDelta));
            Append(body, {0xFF, 0x2F, 0x00});
        }
        Append(out, {'M', 'T', 'r', 'k'});
        PutU32Be(out, track.LengthField.value_or(static_cast<std::uint32_t>(body.size())));
        Append(out, body);
    }
    return out;
}

std::vector<std::uint8_t> WrapRmid(const std::vector<std::uint8_t>& smf) {
    ByteWriter w;
    w.Text("RIFF");
    const std::size_t pad = smf.size() & 1;
    // The RIFF size counts "RMID" (4), the data chunk header (8), the data and one pad byte if the
    // length is odd. For example, a 101-byte SMF gives 114, while the data chunk's own size stays
    // 101.
    w.U32(static_cast<std::uint32_t>(4 + 8 + smf.size() + pad));
    w.Text("RMID");
    w.Text("data");
    w.U32(static_cast<std::uint32_t>(smf.size()));
    w.Bytes(smf.data(), smf.size());
    if (pad) w.U8(0);
    return w.Take();
}

}  // namespace writers
