// The MIDI player's own check of MIDI images: what it accepts, what it hands
// the synth, and the tempo map it converts song time with.
#include "host/midi/midi_file.h"

#include <gtest/gtest.h>

#include <string>

#include "writers/midi_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using host::midi::MidiFileInfo;
using host::midi::ReadMidiFile;
using namespace writers;

// Two tracks: the tempo map (120 then 240 quarters a minute from tick 960)
// and four notes.
MidiFileLayout Song() {
    MidiFileLayout song;
    song.Tracks.resize(2);
    song.Tracks[0].Events = {MidiTempo(0, 500000), MidiTempo(960, 250000)};
    // Deltas add up to onsets at ticks 0, 480, 1200 and 1920, each note lasting 120 ticks, so the
    // last note-off falls on tick 2040, the end tick the accepted cases expect.
    song.Tracks[1].Events = {MidiProgram(0, 0, 115),    MidiNoteOn(0, 0, 60, 100),   MidiNoteOff(120, 0, 60),
                             MidiNoteOn(360, 0, 64, 100), MidiNoteOff(120, 0, 64),   MidiNoteOn(600, 0, 67, 100),
                             MidiNoteOff(120, 0, 67),   MidiNoteOn(600, 0, 72, 100), MidiNoteOff(120, 0, 72)};
    return song;
}

// Takes the first vector by value, so the caller's bytes stay as they were and the joined copy is
// returned.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A header and one track chunk around `body`, its length as given.
Bytes OneTrack(const Bytes& body, std::uint32_t length, int division = 480) {
    // The header always claims format 0 and one track; the division goes in big-endian, so 480
    // becomes 0x01 0xE0, and 0xE728 sets the top bit that marks a time-code division.
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, static_cast<std::uint8_t>(division >> 8),
              static_cast<std::uint8_t>(division), 'M', 'T', 'r', 'k'};
    // The length is written most significant byte first; a length other than the body's size makes
    // the chunk claim more or fewer bytes than follow it.
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    return Cat(out, body);
}

// Uses the body's true size, so only the body itself can be at fault.
Bytes OneTrack(const Bytes& body) { return OneTrack(body, static_cast<std::uint32_t>(body.size())); }

TEST(MidiFile, AcceptedImagesAndWhatTheyHold) {
    MidiFileLayout song = Song();
    const Bytes smf = WriteMidiFile(song);
    MidiFileLayout noEnd = Song();
    // With no end delta the track has no end-of-track meta, yet the reader must report the same
    // end tick.
    noEnd.Tracks[1].EndDelta.reset();
    MidiFileLayout explicitStatus = Song();
    // This song written with every status byte is what the reader's plain Image of the
    // running-status song must equal, as the last check of this test compares.
    explicitStatus.RunningStatus = false;
    MidiFileLayout format0;
    format0.Format = 0;
    format0.Division = 96;
    format0.Tracks.resize(1);
    // Ticks run 10, 96, 96, 96, 100, and the end delta of 100 puts the end at tick 200; the last
    // event carries only key and velocity, so it needs the note-on status from before the meta and
    // the sysex, and with the velocity-0 note-on taken as a release the track holds two notes.
    format0.Tracks[0].Events = {MidiNoteOn(10, 9, 38, 100), MidiMeta(0, 0x01, {'h', 'i'}), MidiNoteOn(86, 9, 38, 0),
                                {0, {0xF0, 0x02, 0x7E, 0xF7}}, {4, {38, 90}}};
    format0.Tracks[0].EndDelta = 100;
    // A longer header, a chunk of another kind before the track, bytes after it.
    const Bytes padded = Cat(Cat(Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0, 96, 0xAA, 0xBB,
                                       'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2, 'M', 'T', 'r', 'k', 0, 0, 0, 4},
                                 Bytes{0, 0xFF, 0x2F, 0}),
                             Bytes{1, 2, 3});
    // Each case gives an image and what the reader should report; the tempo map holds one entry
    // even with no tempo meta, as the format 0 and padded cases expect.
    struct Case {
        const char* name;
        Bytes image;
        int format, tracks, division;
        std::uint64_t endTick;
        std::uint32_t notes;
        std::size_t tempos;
    };
    const Case cases[] = {
        {"format 1", smf, 1, 2, 480, 2040, 4, 2},
        {"wrapped in RMID", WrapRmid(smf), 1, 2, 480, 2040, 4, 2},
        {"no end-of-track meta", WriteMidiFile(noEnd), 1, 2, 480, 2040, 4, 2},
        {"no running status", WriteMidiFile(explicitStatus), 1, 2, 480, 2040, 4, 2},
        // Running status survives the meta and the system-exclusive message.
        {"format 0, drums, meta, sysex", WriteMidiFile(format0), 0, 1, 96, 200, 2, 1},
        {"other chunks and a long header", padded, 0, 1, 96, 0, 0, 1},
    };
    for (const Case& c : cases) {
        MidiFileInfo info;
        ASSERT_TRUE(ReadMidiFile(c.image.data(), c.image.size(), &info)) << c.name;
        EXPECT_EQ(info.Format, c.format) << c.name;
        EXPECT_EQ(info.TrackCount, c.tracks) << c.name;
        EXPECT_EQ(info.Division, c.division) << c.name;
        EXPECT_EQ(info.EndTick, c.endTick) << c.name;
        EXPECT_EQ(info.NoteCount, c.notes) << c.name;
        EXPECT_EQ(info.Tempos.size(), c.tempos) << c.name;
        // The plain form reads back alike and holds no running status.
        MidiFileInfo again;
        // Reading the reader's own Image again must give the very same bytes and end tick.
        ASSERT_TRUE(ReadMidiFile(info.Image.data(), info.Image.size(), &again)) << c.name;
        EXPECT_EQ(again.Image, info.Image) << c.name;
        EXPECT_EQ(again.EndTick, info.EndTick) << c.name;
    }
    MidiFileInfo info;
    ASSERT_TRUE(ReadMidiFile(smf.data(), smf.size(), &info));
    EXPECT_EQ(info.Image, WriteMidiFile(explicitStatus));
}

TEST(MidiFile, DamagedImagesAreRefused) {
    // Four bytes, a zero delta and a note-on, so with a length of 4 only the division is wrong and
    // with 5 the chunk claims one byte too many.
    const Bytes note{0x00, 0x90, 60, 100};
    const Bytes smf = WriteMidiFile(Song());
    // The RIFF size of 4 covers only the form type, leaving no chunk inside.
    const Bytes rmidEmpty{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'};
    Bytes rmidOverrun = WrapRmid(smf);
    rmidOverrun[16] = 0xFF;  // the data chunk's length, past the end
    Bytes badFormat = smf;
    // Byte 9 is the low byte of the format field, which follows the 4-byte tag and the 4-byte
    // header length.
    badFormat[9] = 3;
    Bytes noTracks = smf;
    // Bytes 10 and 11 hold the track count, 2 for this song, so clearing the low byte leaves none.
    noTracks[11] = 0;
    Bytes tooManyTracks = smf;
    // With bytes 10 and 11 set to 1 and 0 the count reads 256.
    tooManyTracks[10] = 1;
    tooManyTracks[11] = 0;
    // Nine of the longest deltas pass the 31 bits the player counts ticks in.
    Bytes longTrack;
    // Each delta 0xFF 0xFF 0xFF 0x7F is 2^28 - 1 = 268435455 ticks; eight sum to 2147483640, still
    // under 2^31, and the ninth brings the total to 2415919095.
    for (int i = 0; i < 9; ++i) longTrack = Cat(longTrack, Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 0});
    MidiFileLayout missingTrack = Song();
    // The header promises three track chunks while only two are written.
    missingTrack.TrackCountField = 3;
    struct Case {
        const char* name;
        Bytes image;
    };
    // Five bytes 0x81 0x80 0x80 0x80 0x00 run past the four a variable-length number may take, a
    // tempo meta must hold three bytes and a time signature four, and 0xF8 is a real-time status
    // with no place in a track.
    const Case cases[] = {
        {"empty", {}},
        {"no header", Bytes(smf.begin() + 14, smf.end())},
        {"header length past the end", {'M', 'T', 'h', 'd', 0, 0, 1, 0, 0, 0, 0, 1, 1, 0xE0}},
        {"header length below 6", {'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1, 1, 0xE0, 0, 0}},
        {"format 3", badFormat},
        {"no tracks", noTracks},
        {"more tracks than the player takes", tooManyTracks},
        {"fewer track chunks than the count", WriteMidiFile(missingTrack)},
        {"division 0", OneTrack(note, 4, 0)},
        {"time-code division", OneTrack(note, 4, 0xE728)},
        {"track length past the end", OneTrack(note, 5)},
        {"truncated track", OneTrack(Bytes{0x00, 0x90, 60})},
        {"endless variable-length delta", OneTrack(Bytes{0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 100})},
        {"delta cut at the track end", OneTrack(Bytes{0x00, 0x90, 60, 100, 0x81})},
        {"data byte with no running status", OneTrack(Bytes{0x00, 60, 100})},
        {"meta running past its track", OneTrack(Bytes{0x00, 0xFF, 0x01, 0x05, 'a', 'b'})},
        {"meta with an endless length", OneTrack(Bytes{0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
        {"meta type cut off", OneTrack(Bytes{0x00, 0xFF})},
        {"sysex running past its track", OneTrack(Bytes{0x00, 0xF0, 0x08, 0x7E})},
        {"tempo of two bytes", OneTrack(Bytes{0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})},
        {"time signature of three bytes", OneTrack(Bytes{0x00, 0xFF, 0x58, 0x03, 4, 2, 24})},
        {"real-time byte in a track", OneTrack(Bytes{0x00, 0xF8})},
        {"track past the player's ticks", OneTrack(longTrack)},
        {"an empty RMID", rmidEmpty},
        {"an RMID data chunk past the end", rmidOverrun},
        {"an RMID whose size ends inside its header", {'R', 'I', 'F', 'F', 2, 0, 0, 0, 'R', 'M', 'I', 'D', '$', 4, 0, 0}},
        {"an RMID without a data chunk", Cat(Bytes{'R', 'I', 'F', 'F', 12, 0, 0, 0, 'R', 'M', 'I', 'D', 'L', 'I', 'S', 'T',
                                                  0, 0, 0, 0}, Bytes{})},
    };
    for (const Case& c : cases) {
        MidiFileInfo info;
        EXPECT_FALSE(ReadMidiFile(c.image.data(), c.image.size(), &info)) << c.name;
    }
    // Every cut of a good image is refused, and nothing reads past the cut.
    for (std::size_t n = 0; n < smf.size(); ++n) {
        // Keeps the first n bytes, from none up to one short of the whole, so every header field,
        // chunk length and event is cut at each point.
        const Bytes cut(smf.begin(), smf.begin() + static_cast<std::ptrdiff_t>(n));
        MidiFileInfo info;
        EXPECT_FALSE(ReadMidiFile(cut.data(), cut.size(), &info)) << n;
    }
}

TEST(MidiFile, SongTimeThroughTheTempoMap) {
    const Bytes smf = WriteMidiFile(Song());
    MidiFileInfo info;
    ASSERT_TRUE(ReadMidiFile(smf.data(), smf.size(), &info));
    struct Case {
        double tick, ms;
    };
    // At 480 ticks a quarter and 500 ms a quarter, tick 960 is 1000 ms; past it a tick is 250/480
    // ms, so tick 1200 is 1000 + 240 x 0.5208 = 1125 ms and tick 4000 is 1000 + 3040 x 0.5208 =
    // 2583.33 ms.
    const Case cases[] = {{0, 0}, {480, 500}, {960, 1000}, {1200, 1125}, {1920, 1500}, {2040, 1562.5}, {4000, 2583.3333}};
    for (const Case& c : cases) {
        // Both directions are checked, so the inverse conversion must land on the same point
        // within 0.001.
        EXPECT_NEAR(host::midi::MidiTicksToMilliseconds(info, c.tick), c.ms, 0.001) << c.tick;
        EXPECT_NEAR(host::midi::MidiMillisecondsToTicks(info, c.ms), c.tick, 0.001) << c.ms;
    }
    // Without a tempo meta the file runs at 120 quarters a minute.
    const Bytes plain = OneTrack(Bytes{0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0});
    ASSERT_TRUE(ReadMidiFile(plain.data(), plain.size(), &info));
    // 0x83 0x60 is the delta 3 x 128 + 96 = 480, so the note-off and the end fall on tick 480,
    // which at 480 ticks a quarter is one quarter, 500 ms.
    EXPECT_EQ(info.EndTick, 480u);
    EXPECT_DOUBLE_EQ(host::midi::MidiTicksToMilliseconds(info, 480), 500.0);
}

}  // namespace
