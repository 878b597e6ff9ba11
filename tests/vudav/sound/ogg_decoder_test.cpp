// Ogg Vorbis and Opus behind the front end, compared with the Debian
// decoders' own output, and their loop tags.
#include <gtest/gtest.h>

#include <cmath>

#include "sound_test_util.h"
#include "test_support/temp_dir.h"
#include "vudav/sound/sound_convert.h"

namespace {

using namespace VuDav;
using sound_test::Bytes;
using sound_test::OpenSound;
using sound_test::ReadFixture;

// What a Debian decoder makes of a fixture, as raw little-endian PCM.
Bytes DecodeWithTool(const std::string& commandBeforeIn, const std::string& fixture, const std::string& outputFlag = "") {
    // The temporary directory holds the tool's output only for the length of this call, so the
    // file is read back before returning.
    test_support::TempDir dir("vdsound");
    const std::string out = dir.Path() + "/out.raw";
    const std::string in = sound_test::FixturePath(fixture);
    // Two argument orders: with no output flag the tool takes the input and then the output, and
    // with a flag the flag and output come first and the input last. Each path is single-quoted so
    // that spaces in it reach the tool whole.
    const std::string command =
        outputFlag.empty() ? commandBeforeIn + " '" + in + "' '" + out + "'" : commandBeforeIn + " " + outputFlag + " '" + out + "' '" + in + "'";
    // A tool that cannot run gives an empty result, which each caller then reports as the tool not
    // being installed.
    if (!sound_test::RunTool(command)) return {};
    return sound_test::ReadFile(out);
}

Bytes Oggdec(const std::string& fixture, const std::string& bits = "16") {
    // -R asks for raw samples and -b for their width. For 8 bits the sign option is added, because
    // the decoder's 8-bit output is expected to be unsigned.
    return DecodeWithTool("oggdec -Q -R -b " + bits + (bits == "8" ? " -s 0" : ""), fixture, "-o");
}
// The rate is forced to 48 kHz whatever the input's rate, matching the front end, which also gives
// Opus at 48 kHz.
Bytes Opusdec(const std::string& fixture) { return DecodeWithTool("opusdec --quiet --rate 48000", fixture); }

// Difference power over signal power, in dB.
double DifferenceDb(const Bytes& a, const Bytes& b) {
    // Both buffers are read as 16-bit samples, and only their common length is compared, so extra
    // samples at the end of either are ignored.
    const auto x = sound_test::AsInt16(a);
    const auto y = sound_test::AsInt16(b);
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
        signal += static_cast<double>(x[i]) * x[i];
        // The first buffer is the signal. The tiny constants keep the logarithm finite on silence:
        // noise at one ten-thousandth of the signal's power gives -40 dB.
        noise += static_cast<double>(x[i] - y[i]) * (x[i] - y[i]);
    }
    return 10 * std::log10((noise + 1e-9) / (signal + 1e-9));
}

TEST(VorbisDecoder, EqualsOggdecByteForByte) {
    struct Case {
        const char* fixture;
        int channels;
    };
    for (const Case& c : {Case{"vorbis_stereo_loop.ogg", 2}, Case{"vorbis_start_only.ogg", 1}}) {
        SCOPED_TRACE(c.fixture);
        const Bytes expected = Oggdec(c.fixture);
        ASSERT_FALSE(expected.empty()) << "oggdec (vorbis-tools, installed by scripts/setup) did not run";
        OpenSound s(ReadFixture(c.fixture));
        ASSERT_EQ(s.result, 0);
        EXPECT_EQ(s.context.DecoderKind, SOUND_DECODER_OGG_VORBIS);
        const host::WAVEFORMATEX f = s.Format();
        EXPECT_EQ(f.wFormatTag, host::WAVE_FORMAT_PCM);
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(f.nSamplesPerSec, 44100u);
        EXPECT_EQ(f.wBitsPerSample, 16);
        EXPECT_EQ(f.nBlockAlign, 2 * c.channels);
        EXPECT_EQ(f.nAvgBytesPerSec, 44100u * 2 * c.channels);
        EXPECT_EQ(s.context.OutputBufferSize, 4096);
        // The output size is known right after opening, before any decoding, and must equal the
        // tool's byte count exactly.
        EXPECT_EQ(GetSoundDecoderOutputSize(&s.context), static_cast<std::int64_t>(expected.size()));
        EXPECT_EQ(s.Pump(1001), expected);
        EXPECT_EQ(IsSoundDecoderAtEnd(&s.context), 1);
        // Back to the start after the end: it decodes again.
        EXPECT_EQ(SeekSoundDecoder(&s.context, 0), 0);
        // A seek clears the end state that the full decode set.
        EXPECT_EQ(IsSoundDecoderAtEnd(&s.context), 0);
        EXPECT_EQ(s.Pump(), expected);
        EXPECT_EQ(s.Whole(), expected);
        EXPECT_EQ(s.source.Closes(), 0);
    }
}

TEST(VorbisDecoder, EightBitOutputIsUnsigned) {
    const Bytes expected = Oggdec("vorbis_stereo_loop.ogg", "8");
    ASSERT_FALSE(expected.empty());
    // The third argument chooses the output width: 1 gives 8-bit samples, so a stereo block is two
    // bytes. The width 3 at the end of this file is refused.
    OpenSound s(ReadFixture("vorbis_stereo_loop.ogg"), 0, 1);
    ASSERT_EQ(s.result, 0);
    EXPECT_EQ(s.Format().wBitsPerSample, 8);
    EXPECT_EQ(s.Format().nBlockAlign, 2);
    EXPECT_EQ(s.Pump(), expected);
}

TEST(VorbisDecoder, LoopTags) {
    OpenSound startOnly(ReadFixture("vorbis_start_only.ogg"));
    ASSERT_EQ(startOnly.result, 0);
    // This fixture is mono at 16 bits, so bytes divided by two is its sample count, the loop end a
    // start-only tag implies.
    const std::int64_t total = GetSoundDecoderOutputSize(&startOnly.context) / 2;
    ASSERT_GT(total, 0);
    struct Case {
        const char* fixture;
        int result;
        std::int64_t start, end;
    };
    // Starts and ends are in samples. A result of -1 means no loop area, with both outputs then
    // set to -1.
    const Case cases[] = {
        {"vorbis_stereo_loop.ogg", 0, 44100, 44100 + 88200},  // both
        {"vorbis_start_only.ogg", 0, 1000, total},            // to the last sample
        {"vorbis_length_only.ogg", 0, 0, 2000},               // from the start
        {"vorbis_lower_case.ogg", -1, -1, -1},                // tags are case-sensitive
        {"vorbis_two_starts.ogg", 0, 7, 10},                  // the later start counts
        {"vorbis_loop_overflow.ogg", -1, -1, -1},             // an end beyond 64 bits is no area
        {"vorbis_no_tags.ogg", -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        OpenSound s(ReadFixture(c.fixture));
        ASSERT_EQ(s.result, 0);
        // Starting from 9 shows that the call writes its outputs even when it reports no area.
        std::int64_t start = 9, end = 9;
        EXPECT_EQ(GetSoundDecoderLoopArea(&s.context, &start, &end), c.result);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        // A null start pointer is accepted and gives the same result.
        EXPECT_EQ(GetSoundDecoderLoopArea(&s.context, nullptr, &end), c.result);
    }
}

TEST(VorbisDecoder, SeekThenDecodeEqualsDecodeAndSkip) {
    const Bytes file = ReadFixture("vorbis_stereo_loop.ogg");
    OpenSound whole(file);
    ASSERT_EQ(whole.result, 0);
    const Bytes all = whole.Pump();
    for (std::int64_t sample : {4, 1000, 4096, 11025, 22000}) {
        SCOPED_TRACE(sample);
        OpenSound s(file);
        ASSERT_EQ(s.result, 0);
        EXPECT_EQ(SeekSoundDecoder(&s.context, sample), 0);
        // OutputPosition counts bytes. Stereo 16-bit is four bytes a sample, so a seek to sample
        // 1000 lands at byte 4000.
        EXPECT_EQ(s.context.OutputPosition, sample * 4);
        EXPECT_EQ(s.Pump(), Bytes(all.begin() + sample * 4, all.end()));
    }
}

TEST(OpusDecoder, MonoAt44kDecodesAt48k) {
    const Bytes expected = Opusdec("opus_mono_44k.opus");
    ASSERT_FALSE(expected.empty()) << "opusdec (opus-tools, installed by scripts/setup) did not run";
    OpenSound s(ReadFixture("opus_mono_44k.opus"));
    ASSERT_EQ(s.result, 0);
    EXPECT_EQ(s.context.DecoderKind, SOUND_DECODER_OPUS);
    const host::WAVEFORMATEX f = s.Format();
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nSamplesPerSec, 48000u);
    EXPECT_EQ(f.nBlockAlign, 2);
    EXPECT_EQ(f.nAvgBytesPerSec, 96000u);
    EXPECT_EQ(f.wBitsPerSample, 16);
    // Half a second at 48 kHz.
    EXPECT_EQ(GetSoundDecoderOutputSize(&s.context), 48000);
    // Both pointers may be null. Opus streams give no loop area here.
    EXPECT_EQ(GetSoundDecoderLoopArea(&s.context, nullptr, nullptr), -1);
    const Bytes out = s.Pump(999);
    // 48000 bytes are 24000 mono 16-bit samples, the half second above.
    EXPECT_EQ(out.size(), 48000u);
    EXPECT_EQ(out.size(), expected.size());
    // Equal up to dithering.
    EXPECT_LT(DifferenceDb(expected, out), -70.0);
}

TEST(OpusDecoder, StereoSeekThenDecodeEqualsDecodeAndSkip) {
    const Bytes file = ReadFixture("opus_stereo.opus");
    const Bytes expected = Opusdec("opus_stereo.opus");
    OpenSound whole(file);
    ASSERT_EQ(whole.result, 0);
    EXPECT_EQ(whole.Format().nChannels, 2);
    const Bytes all = whole.Whole();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(GetSoundDecoderOutputSize(&whole.context)));
    ASSERT_EQ(all.size(), expected.size());
    EXPECT_LT(DifferenceDb(expected, all), -60.0);
    // Opus decoding after a seek converges on the straight decode over a few
    // hundred milliseconds (the decoder's state is rebuilt from the pre-roll),
    // so the tails are compared once settled; the lengths match exactly.
    constexpr std::int64_t kSettle = 12000;
    for (std::int64_t sample : {4, 960, 5000, 10000}) {
        SCOPED_TRACE(sample);
        OpenSound s(file);
        ASSERT_EQ(s.result, 0);
        EXPECT_EQ(SeekSoundDecoder(&s.context, sample), 0);
        const Bytes tail = s.Pump();
        // The length after a seek is exact: a seek to 960 leaves all.size() - 3840 bytes.
        ASSERT_EQ(tail.size(), all.size() - sample * 4);
        EXPECT_LT(DifferenceDb(Bytes(all.begin() + (sample + kSettle) * 4, all.end()),
                               Bytes(tail.begin() + kSettle * 4, tail.end())),
                  -60.0);
    }
}

TEST(OggDecoders, TryOrderAndDisableFlags) {
    struct Case {
        const char* fixture;
        int flags;
        int kind;  // -1: refused
    };
    const Case cases[] = {
        {"vorbis_no_tags.ogg", 0, SOUND_DECODER_OGG_VORBIS},
        {"vorbis_no_tags.ogg", SOUND_DISABLE_OGG_VORBIS, -1},
        {"vorbis_no_tags.ogg", SOUND_DISABLE_WAVE | SOUND_DISABLE_OPUS, SOUND_DECODER_OGG_VORBIS},
        {"opus_stereo.opus", 0, SOUND_DECODER_OPUS},
        {"opus_stereo.opus", SOUND_DISABLE_OPUS, -1},
        {"opus_stereo.opus", SOUND_DISABLE_WAVE | SOUND_DISABLE_OGG_VORBIS, SOUND_DECODER_OPUS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fixture << " flags " << c.flags);
        OpenSound s(ReadFixture(c.fixture), c.flags);
        // A refused file gives -1, and then DecoderKind is not checked.
        EXPECT_EQ(s.result, c.kind < 0 ? -1 : 0);
        if (s.result == 0) {
            EXPECT_EQ(s.context.DecoderKind, c.kind);
        }
    }
    // Only 8- and 16-bit Vorbis output exist.
    OpenSound wide(ReadFixture("vorbis_no_tags.ogg"), SOUND_DISABLE_OPUS, 3);
    EXPECT_EQ(wide.result, -1);
}

}  // namespace
