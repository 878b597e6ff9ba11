// The MIDI writer's bytes: variable-length numbers, running status, metas,
// the end of track and the RIFF wrap the MIDI tests build on.
#include "writers/midi_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/hex.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using test_support::Hex;

// Seven bits go in each byte, most significant group first, and every byte but the last has its
// top bit set: 0x80 becomes 81 00 and 0x2000 becomes c0 00.
TEST(MidiWriter, VariableLengthNumbers) {
    struct Case {
        std::uint32_t value;
        std::string hex;
    };
    const Case cases[] = {{0, "00"},           {0x7F, "7f"},           {0x80, "8100"},        {0x2000, "c000"},
                          {0x3FFF, "ff7f"},    {0x4000, "818000"},     {0x1FFFFF, "ffff7f"},  {0x200000, "81808000"},
                          {0x0FFFFFFF, "ffffff7f"}};
    for (const Case& c : cases) EXPECT_EQ(Hex(writers::MidiVarLen(c.value)), c.hex) << c.value;
}

TEST(MidiWriter, FileBytes) {
    writers::MidiFileLayout song;
    song.Format = 0;
    song.Division = 96;
    song.Tracks.resize(1);
    song.Tracks[0].Events = {writers::MidiTempo(0, 600000), writers::MidiNoteOn(0, 0, 60, 100),
                             writers::MidiNoteOn(200, 0, 60, 0), writers::MidiNoteOff(0, 0, 62)};
    song.Tracks[0].EndDelta = 5;
    const Bytes smf = writers::WriteMidiFile(song);
    // 23 is the sum of the five events: 7 + 4 + 4 + 4 + 4. The delta 200 is 0x81 0x48 (1 * 128 +
    // 72), the running-status note omits its 90 byte, and the note-off carries velocity 0x40.
    EXPECT_EQ(Hex(smf),
              "4d546864" "00000006" "0000" "0001" "0060"        // MThd, 6, format 0, 1 track, 96 ticks
              "4d54726b" "00000017"                            // MTrk, 23 bytes
              "00" "ff5103" "0927c0"                           // tempo 600,000
              "00" "903c64"                                    // note on
              "8148" "3c00"                                    // 200 ticks later, running status
              "00" "803e40"                                    // note off
              "05" "ff2f00");                                  // end of track
    // Without running status the second note-on repeats 90. With no end delta, no end-of-track
    // event is written. The length and track-count fields take the values given rather than the
    // real ones (one track).
    song.RunningStatus = false;
    song.Tracks[0].EndDelta.reset();
    song.Tracks[0].LengthField = 0xFFFF;
    song.TrackCountField = 3;
    EXPECT_EQ(Hex(writers::WriteMidiFile(song)),
              "4d546864" "00000006" "0000" "0003" "0060" "4d54726b" "0000ffff"
              "00ff51030927c0" "00903c64" "8148903c00" "00803e40");
    // The RIFF size 0x10 counts the form and data ids, the data length, the three bytes and the
    // zero byte that pads the odd length.
    EXPECT_EQ(Hex(writers::WrapRmid({1, 2, 3})), "52494646" "10000000" "524d4944" "64617461" "03000000" "010203" "00");
}

}  // namespace
