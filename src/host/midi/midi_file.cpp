/*
 * Checks a Standard MIDI File image, which may sit inside a RIFF "RMID" wrapper, and rebuilds it
 * as a plain image while collecting its tempo map, note count and end tick. ReadMidiFile unwraps
 * the image, checks the header, then gives each "MTrk" chunk to ReadTrack. ReadTrack checks every
 * event and appends it with an explicit status to the shared output buffer. After all tracks, the
 * tempos are sorted and a tempo at tick 0 is ensured. The two conversion functions rely on that
 * order: sorted tempos, the first at tick 0.
 */
#include "host/midi/midi_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace host::midi {
namespace {

constexpr std::uint32_t kDefaultTempo = 500000;  // 120 quarter notes a minute
// The synth's player keeps at most this many tracks and counts ticks in an int.
constexpr int kMaxTracks = 128;
// Ticks add up in 64 bits, so a sum of deltas is compared with this limit before it can wrap.
constexpr std::uint64_t kMaxTick = std::numeric_limits<std::int32_t>::max();

// These readers do no bounds checks, so callers must have checked that the bytes exist.
std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t Le32(const std::uint8_t* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}
std::uint32_t Be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

// Reads a variable-length number of at most four bytes inside [p, end).
bool VarLen(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t* value) {
    std::uint32_t v = 0;
    // Each byte gives seven bits, and a set top bit means another byte follows. For example, 0x81
    // 0x00 gives (1 << 7) | 0 = 128. A fourth byte that still has its top bit set fails at the
    // return below the loop.
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const std::uint8_t b = *p++;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// Data bytes after a channel status.
int ChannelDataBytes(std::uint8_t status) {
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, and the other channel
    // messages carry two.
    const std::uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Checks one track body and appends its plain form to `out`.
bool ReadTrack(const std::uint8_t* p, const std::uint8_t* end, MidiFileInfo* info, std::vector<std::uint8_t>& out) {
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    bool ended = false;
    // The loop stops at the end-of-track meta, so any bytes after it are dropped from the plain
    // form.
    while (p < end && !ended) {
        const std::uint8_t* const deltaStart = p;
        std::uint32_t delta;
        if (!VarLen(p, end, &delta)) return false;
        tick += delta;
        if (tick > kMaxTick) return false;
        // Delta bytes are copied as they were written.
        out.insert(out.end(), deltaStart, p);
        if (p >= end) return false;
        std::uint8_t status = *p;
        if (status < 0x80) {
            if (!running) return false;
            status = running;
        } else {
            // Only an explicit status byte is consumed; under running status, p stays on the first
            // data byte.
            ++p;
        }
        if (status < 0xF0) {
            // Metas and system-exclusive messages leave the channel's
            // running status as it was: files written that way still play.
            running = status;
            const int n = ChannelDataBytes(status);
            if (end - p < n) return false;
            out.push_back(status);
            out.insert(out.end(), p, p + n);
            // A note-on with velocity 0 acts as a note-off, so it is not counted. p[1] exists
            // because a note-on has two data bytes.
            if ((status & 0xF0) == 0x90 && p[1] != 0) ++info->NoteCount;
            p += n;
        } else if (status == 0xF0 || status == 0xF7) {
            const std::uint8_t* const lengthStart = p;
            std::uint32_t length;
            // The copy below takes the length bytes as well as the data.
            if (!VarLen(p, end, &length) || static_cast<std::size_t>(end - p) < length) return false;
            out.push_back(status);
            out.insert(out.end(), lengthStart, p + length);
            p += length;
        } else if (status == 0xFF) {
            if (p >= end) return false;
            const std::uint8_t type = *p++;
            const std::uint8_t* const lengthStart = p;
            std::uint32_t length;
            if (!VarLen(p, end, &length) || static_cast<std::size_t>(end - p) < length) return false;
            // The player refuses these metas at any other length.
            if ((type == 0x51 && length != 3) || (type == 0x54 && length != 5) || (type == 0x58 && length != 4) ||
                (type == 0x59 && length != 2))
                return false;
            // The tempo is a 24-bit big-endian value, stamped with this track's own tick.
            if (type == 0x51) info->Tempos.push_back({tick, (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]});
            if (type == 0x2F) ended = true;
            out.push_back(0xFF);
            out.push_back(type);
            out.insert(out.end(), lengthStart, p + length);
            p += length;
        } else {
            return false;  // system common and real-time messages have no place in a file
        }
    }
    // A track without an end-of-track meta gets one at delta 0.
    if (!ended) out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    info->EndTick = std::max(info->EndTick, tick);
    return true;
}

// The "data" chunk of a RIFF "RMID" image, or the image itself.
bool Unwrap(const std::uint8_t*& data, std::size_t& size) {
    // Anything that is not RIFF "RMID" passes through unchanged as a raw image.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "RMID", 4) != 0) return true;
    // The RIFF size counts the bytes after its 8-byte header, and it is clamped to the bytes
    // actually given.
    const std::size_t end = std::min<std::size_t>(size, std::size_t{Le32(data + 4)} + 8);
    std::size_t at = 12;
    if (end < at) return false;
    while (end - at >= 8) {
        const std::size_t length = Le32(data + at + 4);
        if (length > end - at - 8) return false;
        if (std::memcmp(data + at, "data", 4) == 0) {
            data += at + 8;
            size = length;
            return true;
        }
        // Chunks are padded to an even length; a 5-byte chunk advances at by 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);
        if (at > end) return false;
    }
    return false;
}

}  // namespace

bool ReadMidiFile(const void* image, std::size_t size, MidiFileInfo* out) {
    *out = MidiFileInfo{};
    if (!image) return false;
    const auto* data = static_cast<const std::uint8_t*>(image);
    if (!Unwrap(data, size)) return false;
    // 14 bytes are the 8-byte chunk header plus the 6 header fields read below.
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0) return false;
    const std::uint32_t headerLength = Be32(data + 4);
    // Longer headers are accepted; their extra bytes are skipped, because the tracks start at 8 +
    // headerLength.
    if (headerLength < 6 || headerLength > size - 8) return false;
    out->Format = static_cast<int>(Be16(data + 8));
    out->TrackCount = static_cast<int>(Be16(data + 10));
    out->Division = static_cast<int>(Be16(data + 12));
    // Time-code divisions (top bit set) are not played by the synth.
    if (out->Format > 2 || out->TrackCount < 1 || out->TrackCount > kMaxTracks || out->Division == 0 ||
        out->Division >= 0x8000)
        return false;
    std::vector<std::uint8_t>& plain = out->Image;
    // The plain header always declares a length of 6.
    plain = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    plain.insert(plain.end(), data + 8, data + 14);
    std::size_t at = 8 + headerLength;
    int tracks = 0;
    while (tracks < out->TrackCount) {
        if (size - at < 8) return false;
        const std::uint32_t length = Be32(data + at + 4);
        if (length > size - at - 8) return false;
        const std::uint8_t* body = data + at + 8;
        // Chunks other than "MTrk" are skipped and do not count toward TrackCount. The image fails
        // if it ends before TrackCount tracks are found.
        if (std::memcmp(data + at, "MTrk", 4) == 0) {
            plain.insert(plain.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
            // This is a placeholder length, patched big-endian once the track is written. For
            // example, 0x0102 written bytes become 00 00 01 02.
            const std::size_t lengthAt = plain.size() - 4;
            if (!ReadTrack(body, body + length, out, plain)) return false;
            const std::size_t written = plain.size() - lengthAt - 4;
            for (int i = 0; i < 4; ++i)
                plain[lengthAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(written >> (8 * (3 - i)));
            ++tracks;
        }
        at += 8 + std::size_t{length};
    }
    // A stable sort keeps tempos at the same tick in the order they were read.
    std::stable_sort(out->Tempos.begin(), out->Tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.Tick < b.Tick; });
    if (out->Tempos.empty() || out->Tempos.front().Tick != 0) out->Tempos.insert(out->Tempos.begin(), {0, kDefaultTempo});
    return true;
}

// Each tempo segment adds span × µs per quarter ÷ Division ÷ 1000. For example, with Division 480
// and tempo 500000, tick 960 gives 1000 ms.
double MidiTicksToMilliseconds(const MidiFileInfo& info, double tick) {
    if (info.Division <= 0 || tick <= 0) return 0;
    double ms = 0;
    for (std::size_t i = 0; i < info.Tempos.size(); ++i) {
        const double from = static_cast<double>(info.Tempos[i].Tick);
        const double to = i + 1 < info.Tempos.size() ? static_cast<double>(info.Tempos[i + 1].Tick) : tick;
        const double span = std::min(tick, to) - from;
        if (span > 0) ms += span * info.Tempos[i].MicrosecondsPerQuarter / info.Division / 1000.0;
        if (tick <= to) break;
    }
    return ms;
}

// Walks the segments until the target time falls inside one, and the last segment runs on without
// end. With Division 480 and tempo 500000, one tick is about 1.0417 ms, so 1000 ms gives 960
// ticks.
double MidiMillisecondsToTicks(const MidiFileInfo& info, double milliseconds) {
    if (info.Division <= 0 || milliseconds <= 0) return 0;
    double ms = 0;
    for (std::size_t i = 0; i < info.Tempos.size(); ++i) {
        const double from = static_cast<double>(info.Tempos[i].Tick);
        const double perTick = static_cast<double>(info.Tempos[i].MicrosecondsPerQuarter) / info.Division / 1000.0;
        const bool last = i + 1 == info.Tempos.size();
        const double segment = last ? 0 : (static_cast<double>(info.Tempos[i + 1].Tick) - from) * perTick;
        if (last || ms + segment >= milliseconds) {
            // A tempo of 0 passes its ticks in no time.
            return perTick > 0 ? from + (milliseconds - ms) / perTick : from;
        }
        ms += segment;
    }
    // This is reached only when Tempos is empty.
    return 0;
}

}  // namespace host::midi
