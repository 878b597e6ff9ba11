// The WAVE/RF64 writer's bytes: the layouts the sound tests build on.
#include "writers/wave_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/hex.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using test_support::Hex;

// Each case compares the Hex text of a writer's output with the expected bytes. The first case
// works out as RIFF size 40 = 4 for "WAVE" + 24 for fmt + 12 for data, and byte rate 0x02b110 =
// 176400 = 44100 × 2 channels × 2 bytes.
TEST(WaveWriter, FileBytes) {
    struct Case {
        const char* name;
        Bytes file;
        std::string hex;
    };
    // The RF64 file has 0xffffffff in both the RIFF and data size fields, and the ds64 chunk
    // written first carries the real sizes. The whole file is 12 + 36 (ds64) + 24 (fmt) + 12
    // (data, 3 bytes plus 1 pad byte) = 84 bytes, so the ds64 RIFF size is 84 − 8 = 76 (0x4c) and
    // its data size is 3.
    writers::WaveFileLayout rf64;
    rf64.Rf64 = true;
    rf64.Chunks = {writers::MakeWaveChunk("fmt ", writers::WavePcmFormat(1, 8000, 8)),
                   writers::MakeWaveChunk("data", {1, 2, 3})};
    writers::WaveFileLayout odd;
    odd.Chunks = {writers::MakeWaveChunk("LIST", {9}), writers::MakeWaveChunk("data", {})};
    // The empty data chunk's size field is forced to this value, but the RIFF size still counts
    // the real bytes: 4 + 10 (LIST, 1 byte plus pad) + 8 = 22 (0x16).
    odd.Chunks[1].SizeField = 0x12345678;
    const Case cases[] = {
        {"16-bit stereo PCM", writers::WritePcmWave(2, 44100, 16, {1, 2, 3, 4}),
         "52494646" "28000000" "57415645"                              // RIFF, 40, WAVE
         "666d7420" "10000000" "0100" "0200" "44ac0000" "10b10200" "0400" "1000"  // fmt
         "64617461" "04000000" "01020304"},
        {"float", writers::WriteFloatWave(1, 8000, {0.5f}),
         "52494646" "2a000000" "57415645"
         "666d7420" "12000000" "0300" "0100" "401f0000" "007d0000" "0400" "2000" "0000"
         "64617461" "04000000" "0000003f"},
        {"RF64 with ds64 first and the data size in it", writers::WriteWaveFile(rf64),
         "52463634" "ffffffff" "57415645"
         "64733634" "1c000000" "4c00000000000000" "0300000000000000" "0000000000000000" "00000000"
         "666d7420" "10000000" "0100" "0100" "401f0000" "401f0000" "0100" "0800"
         "64617461" "ffffffff" "010203" "00"},
        {"odd chunk padded, size field overridden", writers::WriteWaveFile(odd),
         "52494646" "16000000" "57415645" "4c495354" "01000000" "09" "00" "64617461" "78563412"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(c.file), c.hex);
    }
}

// A 60-byte body is a 36-byte header plus one 24-byte loop. The loop count sits at 28, and the
// loop begins at 36, with its start at 44 and its end at 48, both little-endian.
TEST(WaveWriter, SmplBodyHoldsTheFirstLoopAt44And48) {
    const Bytes b = writers::WaveSmplBody(0x11223344u, 0x55667788u);
    ASSERT_EQ(b.size(), 60u);
    EXPECT_EQ(Hex(Bytes(b.begin() + 28, b.begin() + 32)), "01000000");  // one loop
    EXPECT_EQ(Hex(Bytes(b.begin() + 44, b.begin() + 52)), "4433221188776655");
}

}  // namespace
