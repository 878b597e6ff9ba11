// Compressed WAVE and MP3 through the compression manager module behind the
// front end, compared with sox's and mpg123's own decoding; the MP3 frame
// scanner; loops from the pre-roll; damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "host/module.h"
#include "host/testing.h"
#include "sound_test_util.h"
#include "test_support/temp_dir.h"
#include "vudav/sound/sound_convert.h"
#include "vudav/sound/sound_convert_internal.h"

namespace {

using namespace VuDav;
using sound_test::Bytes;
using sound_test::OpenSound;
using sound_test::ReadFixture;

// What a Debian tool makes of a fixture, as raw 16-bit little-endian PCM.
Bytes DecodeWithTool(const std::string& command, const std::string& fixture) {
    test_support::TempDir dir("vdacm");
    const std::string out = dir.Path() + "/out.raw";
    const std::string full = command;
    std::string line = full;
    const std::string in = "'" + sound_test::FixturePath(fixture) + "'";
    line.replace(line.find("IN"), 2, in);
    line.replace(line.find("OUT"), 3, "'" + out + "'");
    if (!sound_test::RunTool(line)) return {};
    return sound_test::ReadFile(out);
}
Bytes Sox(const std::string& fixture) { return DecodeWithTool("sox IN -t raw -e signed -b 16 -L OUT", fixture); }
Bytes Mpg123(const std::string& fixture) {
    return DecodeWithTool("mpg123 -q --no-gapless --no-infoframe -e s16 -w OUT IN", fixture);
}
// The samples of a WAVE file mpg123 wrote (the 44-byte header skipped).
Bytes WaveBody(const Bytes& wave) { return wave.size() > 44 ? Bytes(wave.begin() + 44, wave.end()) : Bytes{}; }

class PlatformDecoders : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitializeSoundConverter(), 0); }
    void TearDown() override { EXPECT_EQ(TerminateSoundConverter(), 0); }
};

TEST(SoundConverterStartUp, NeedsTheModuleAndAllEightEntryPoints) {
    EXPECT_EQ(InitializeSoundConverter(), 0);
    EXPECT_EQ(InitializeSoundConverter(), -1);  // already started
    EXPECT_NE(host::GetModuleHandleA("msacm32.dll"), nullptr);
    EXPECT_EQ(TerminateSoundConverter(), 0);
    EXPECT_EQ(host::GetModuleHandleA("msacm32.dll"), nullptr);
    EXPECT_EQ(TerminateSoundConverter(), -1);

    host::WithholdModule("msacm32.dll");
    EXPECT_EQ(InitializeSoundConverter(), -1);
    host::WithholdModule("msacm32.dll", false);
    for (const char* name : {"acmFormatSuggest", "acmStreamOpen", "acmStreamClose", "acmMetrics",
                             "acmStreamPrepareHeader", "acmStreamConvert", "acmStreamUnprepareHeader", "acmStreamSize"}) {
        SCOPED_TRACE(name);
        host::WithholdExport("msacm32.dll", name);
        EXPECT_EQ(InitializeSoundConverter(), -1);
        EXPECT_EQ(host::GetModuleHandleA("msacm32.dll"), nullptr);  // released again
        host::WithholdExport("msacm32.dll", name, false);
    }
}

TEST(SoundConverterStartUp, WithoutStartUpCompressedFilesAreRefused) {
    OpenSound s(ReadFixture("ima-adpcm_mono22.wav"));
    EXPECT_EQ(s.result, -1);
}

TEST_F(PlatformDecoders, CompressedWaveEqualsSoxSampleForSample) {
    struct Case {
        const char* fixture;
        int channels;
        std::uint32_t rate;
    };
    const Case cases[] = {
        {"ima-adpcm_mono22.wav", 1, 22050}, {"ima-adpcm_stereo44.wav", 2, 44100},
        {"ms-adpcm_mono22.wav", 1, 22050},  {"ms-adpcm_stereo44.wav", 2, 44100},
        {"a-law_mono22.wav", 1, 22050},     {"a-law_stereo44.wav", 2, 44100},
        {"u-law_mono22.wav", 1, 22050},     {"u-law_stereo44.wav", 2, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Bytes expected = Sox(c.fixture);
        ASSERT_FALSE(expected.empty()) << "sox (installed by scripts/setup) did not run";
        OpenSound s(ReadFixture(c.fixture));
        ASSERT_EQ(s.result, 0);
        EXPECT_EQ(s.context.DecoderKind, SOUND_DECODER_ACM);
        const host::WAVEFORMATEX f = s.Format();
        EXPECT_EQ(f.wFormatTag, host::WAVE_FORMAT_PCM);
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(f.nSamplesPerSec, c.rate);
        EXPECT_EQ(f.wBitsPerSample, 16);
        const Bytes pumped = s.Pump();
        // sox stops at the count of samples the file states; the stream
        // gives whole blocks, so a last partial block may add a tail.
        ASSERT_GE(pumped.size(), expected.size());
        EXPECT_LT(pumped.size() - expected.size(), 8192u);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pumped.begin()));
        EXPECT_EQ(static_cast<std::int64_t>(pumped.size()), GetSoundDecoderOutputSize(&s.context));
        EXPECT_EQ(s.Whole(), pumped);
    }
}

struct Mp3Case {
    const char* fixture;
    int channels;
    std::uint32_t rate;
};
constexpr Mp3Case kMp3Cases[] = {
    {"mp3_cbr_stereo44_id3v2.mp3", 2, 44100},
    {"mp3_vbr_mono22_id3v1.mp3", 1, 22050},
    {"mp3_vbr_mono44.mp3", 1, 44100},
    {"mp3_cbr_stereo22.mp3", 2, 22050},
};

TEST_F(PlatformDecoders, Mp3EqualsMpg123WithoutTrimming) {
    for (const Mp3Case& c : kMp3Cases) {
        SCOPED_TRACE(c.fixture);
        const Bytes expected = WaveBody(Mpg123(c.fixture));
        ASSERT_FALSE(expected.empty()) << "mpg123 (installed by scripts/setup) did not run";
        const Bytes file = ReadFixture(c.fixture);
        Mp3ScanResult scan;
        ASSERT_EQ(ScanMp3Frames(file.data(), static_cast<std::int64_t>(file.size()), &scan), 0);
        const int blockAlign = 2 * c.channels;
        const int perFrame = c.rate >= 32000 ? 1152 : 576;
        // Every frame lame wrote, the info frame among them, counts.
        EXPECT_EQ(scan.frameCount * perFrame * blockAlign, static_cast<std::int64_t>(expected.size()));
        EXPECT_EQ(scan.totalSamples, scan.frameCount * perFrame);

        OpenSound s(file);
        ASSERT_EQ(s.result, 0);
        EXPECT_EQ(s.context.DecoderKind, SOUND_DECODER_ACM);
        const host::WAVEFORMATEX f = s.Format();
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(f.nSamplesPerSec, c.rate);
        EXPECT_EQ(GetSoundDecoderOutputSize(&s.context), scan.totalSamples * blockAlign);
        const Bytes pumped = s.Pump();
        EXPECT_EQ(pumped.size(), expected.size());
        EXPECT_TRUE(pumped == expected);
    }
}

}  // namespace
