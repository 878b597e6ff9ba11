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
#include "test_support/heap_region_hold.h"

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

// The frames of a file, each as its bytes (from the audio start on, up to
// the first bytes that are not a frame).
std::vector<Bytes> Mp3Frames(const Bytes& file) {
    std::vector<Bytes> frames;
    std::size_t pos = static_cast<std::size_t>(Mp3AudioStart(file.data(), static_cast<std::int64_t>(file.size())));
    Mp3FrameHeader h;
    while (pos + 4 <= file.size() && ParseMp3FrameHeader(file.data() + pos, &h) && h.frameLength > 0 &&
           pos + static_cast<std::size_t>(h.frameLength) <= file.size()) {
        frames.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(pos),
                            file.begin() + static_cast<std::ptrdiff_t>(pos + h.frameLength));
        pos += static_cast<std::size_t>(h.frameLength);
    }
    return frames;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Concat(const std::vector<Bytes>& frames) {
    Bytes out;
    for (const Bytes& p : frames) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Mp3FrameScanner, EdgeCases) {
    const std::vector<Bytes> stereo44 = Mp3Frames(ReadFixture("mp3_cbr_stereo44_id3v2.mp3"));
    const std::vector<Bytes> stereo22 = Mp3Frames(ReadFixture("mp3_cbr_stereo22.mp3"));
    const std::vector<Bytes> mono44 = Mp3Frames(ReadFixture("mp3_vbr_mono44.mp3"));
    ASSERT_GT(stereo44.size(), 4u);
    ASSERT_GT(stereo22.size(), 4u);
    ASSERT_GT(mono44.size(), 4u);
    const Bytes plain = Concat(stereo44);
    const std::int64_t frames = static_cast<std::int64_t>(stereo44.size());
    // Bytes that refuse the file if they are ever scanned as a header
    // (bitrate index 15).
    const Bytes poison = {0xFF, 0xFF, 0xFF, 0xFF};
    Bytes tag24 = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 1, 0};  // body of 128 bytes, footer present
    tag24.resize(10 + 128, 0);
    Bytes footer = {'3', 'D', 'I', 4, 0, 0x10};
    footer.insert(footer.end(), poison.begin(), poison.end());
    Bytes tag1 = {'T', 'A', 'G'};
    tag1.insert(tag1.end(), poison.begin(), poison.end());
    tag1.resize(128, 0);
    const Bytes noFrame(100, 0x00);

    struct Case {
        const char* name;
        Bytes file;
        int result;
        std::int64_t audioStart;
        std::int64_t firstFrame;
        std::int64_t frameCount;
        std::int64_t totalSamples;
    };
    const std::int64_t tagged = 10 + 128 + 10;
    const Case cases[] = {
        {"plain frames", plain, 0, 0, 0, frames, frames * 1152},
        {"v2.4 tag with footer", Join({tag24, footer, plain}), 0, tagged, tagged, frames, frames * 1152},
        {"TAG at the end is not audio", Join({plain, tag1}), 0, 0, 0, frames, frames * 1152},
        // Without an end of the first pass at the source's end the highest
        // rate's first frame starts the sound.
        {"highest rate starts", Join({stereo22[1], plain}), 0, 0, static_cast<std::int64_t>(stereo22[1].size()),
         frames, frames * 1152},
        // A trailing non-frame ends the first pass: the first frame found
        // starts the sound, whatever its rate.
        {"trailing non-frame", Join({stereo22[1], plain, noFrame}), 0, 0, 0, frames + 1, frames * 1152 + 576},
        {"channel change refused", Join({plain, Concat(mono44)}), -1, 0, 0, 0, 0},
        {"no frame refused", noFrame, -1, 0, 0, 0, 0},
        {"bitrate index 15 refused", Join({plain, poison, plain}), -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mp3ScanResult scan;
        ASSERT_EQ(ScanMp3Frames(c.file.data(), static_cast<std::int64_t>(c.file.size()), &scan), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(scan.audioStart, c.audioStart);
        EXPECT_EQ(scan.firstFrame, c.firstFrame);
        EXPECT_EQ(scan.frameCount, c.frameCount);
        EXPECT_EQ(scan.totalSamples, c.totalSamples);
    }
}

// A loop back to the restart point continues from the pre-roll stream (a
// few conversions) instead of decoding from the start, with the samples of
// a fresh decode seeked there.
TEST_F(PlatformDecoders, LoopsReturnFromThePreRoll) {
    for (const char* fixture : {"ima-adpcm_loop22.wav", "mp3_loop22.mp3"}) {
        SCOPED_TRACE(fixture);
        const Bytes file = ReadFixture(fixture);
        // Halfway: a decode from the start takes several chunks, and the loop is
        // long enough for the pre-roll to catch up while it plays.
        const std::int64_t restart = 22050 * 3 / 4;
        OpenSound fresh(file);
        ASSERT_EQ(fresh.result, 0);
        ASSERT_EQ(SeekSoundDecoder(&fresh.context, restart), 0);
        const std::int64_t chunksFromStart = GetAcmConvertedChunks(&fresh.context);
        const Bytes expected = fresh.Pump();
        ASSERT_GT(expected.size(), 1000u);

        OpenSound looping(file);
        ASSERT_EQ(looping.result, 0);
        ASSERT_EQ(SetSoundDecoderRestartPoint(&looping.context, restart), 0);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            const Bytes played = looping.Pump();  // to the end; the pre-roll follows
            if (round > 0) {
                EXPECT_TRUE(played == expected);
            }
            const std::int64_t before = GetAcmConvertedChunks(&looping.context);
            ASSERT_EQ(SeekSoundDecoder(&looping.context, restart), 0);
            EXPECT_LT(GetAcmConvertedChunks(&looping.context) - before, chunksFromStart);
        }
        EXPECT_TRUE(looping.Pump() == expected);
    }
}

// Every way back: inside the buffer, to the pre-roll, before it.
TEST_F(PlatformDecoders, SeeksGiveTheSamplesOfAFreshDecode) {
    for (const char* fixture : {"ms-adpcm_stereo44.wav", "mp3_cbr_stereo22.mp3"}) {
        SCOPED_TRACE(fixture);
        const Bytes file = ReadFixture(fixture);
        OpenSound whole(file);
        ASSERT_EQ(whole.result, 0);
        const Bytes all = whole.Pump();
        const int align = whole.Format().nBlockAlign;
        const std::int64_t samples = static_cast<std::int64_t>(all.size()) / align;
        OpenSound s(file);
        ASSERT_EQ(s.result, 0);
        SetSoundDecoderRestartPoint(&s.context, samples / 2);
        for (std::int64_t target : {samples / 3, samples / 3 + 100, samples - 10, samples / 2 + 5, std::int64_t{7},
                                    samples * 3 / 4, std::int64_t{0}, samples + 50}) {
            SCOPED_TRACE(target);
            ASSERT_EQ(SeekSoundDecoder(&s.context, target), 0);
            Bytes got(4000);
            got.resize(static_cast<std::size_t>(DecodeSoundBytes(&s.context, got.data(), 4000)));
            const std::size_t at = static_cast<std::size_t>(std::min<std::int64_t>(target, samples)) * align;
            const Bytes want(all.begin() + static_cast<std::ptrdiff_t>(at),
                             all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + 4000)));
            EXPECT_TRUE(got == want);
        }
    }
}

// A place before the start is the start: the decode goes on from the first
// sample, never from before the output block.
TEST_F(PlatformDecoders, SeeksBeforeTheStartBeginAtTheStart) {
    for (const char* fixture : {"ima-adpcm_mono22.wav", "ms-adpcm_stereo44.wav", "mp3_cbr_stereo22.mp3"}) {
        SCOPED_TRACE(fixture);
        const Bytes file = ReadFixture(fixture);
        OpenSound whole(file);
        ASSERT_EQ(whole.result, 0);
        const Bytes all = whole.Pump();
        const Bytes first(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(all.size(), 4000)));
        OpenSound s(file);
        ASSERT_EQ(s.result, 0);
        for (std::int64_t target : {std::int64_t{-1}, std::int64_t{-5000}, INT64_MIN, std::int64_t{-3}}) {
            SCOPED_TRACE(target);
            // From the middle (the way back reopens) and from the start.
            Bytes skip(6000);
            DecodeSoundBytes(&s.context, skip.data(), static_cast<std::int64_t>(skip.size()));
            ASSERT_EQ(SeekSoundDecoder(&s.context, target), 0);
            Bytes got(4000);
            got.resize(static_cast<std::size_t>(DecodeSoundBytes(&s.context, got.data(), 4000)));
            EXPECT_TRUE(got == first);
        }
    }
}

// Damaged files are refused or end cleanly; none reads outside its bytes.
TEST_F(PlatformDecoders, DamagedFilesAreRefusedOrEndCleanly) {
    auto patch16 = [](Bytes b, std::size_t at, int v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
        return b;
    };
    auto patch32 = [](Bytes b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    auto cut = [](Bytes b, std::size_t size) {
        b.resize(std::min(size, b.size()));
        return b;
    };
    const Bytes ima = ReadFixture("ima-adpcm_stereo44.wav");
    const Bytes ms = ReadFixture("ms-adpcm_mono22.wav");
    const Bytes law = ReadFixture("a-law_mono22.wav");
    const Bytes mp3 = ReadFixture("mp3_cbr_stereo22.mp3");
    // The "fmt " body starts at 20: tag, channels, rate, bytes per second,
    // block align, bits, extra size, then the tag's fields.
    const std::vector<Bytes> frames = Mp3Frames(mp3);
    ASSERT_GT(frames.size(), 3u);
    Bytes badBitrate = mp3;
    badBitrate[static_cast<std::size_t>(frames[0].size() + frames[1].size()) + 2] |= 0xF0;
    Bytes id3 = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
    Bytes badPredictor = ms;
    // Blocks of 512 bytes from 86, each starting with its predictor index.
    for (std::size_t i = 86; i < badPredictor.size(); i += 512) badPredictor[i] = 0xFF;
    // The step after the predictor index at its largest, and codes that
    // triple it every sample: it grows without bound unless held.
    Bytes bigStep = ms;
    for (std::size_t i = 86; i + 512 < bigStep.size(); i += 512) {
        bigStep[i + 1] = 0xFF, bigStep[i + 2] = 0x7F;
        std::fill(bigStep.begin() + static_cast<std::ptrdiff_t>(i + 7), bigStep.begin() + static_cast<std::ptrdiff_t>(i + 512), 0x88);
    }

    Bytes withBext = law;
    const Bytes bext = {'b', 'e', 'x', 't', 10, 0, 0, 0, 'f', 'm', 't', ' ', 1, 2, 3, 4, 5, 6};
    withBext.insert(withBext.begin() + 12, bext.begin(), bext.end());

    struct Case {
        const char* name;
        Bytes file;
        bool opens;
    };
    const Case cases[] = {
        {"IMA cut inside a block", cut(ima, ima.size() / 2 + 77), true},
        {"IMA cut inside the header", cut(ima, 50), false},
        {"IMA samples per block too many", patch16(ima, 38, 5000), false},
        {"IMA no channels", patch16(ima, 22, 0), false},
        {"IMA three channels", patch16(ima, 22, 3), false},
        {"IMA block align 0", patch16(ima, 32, 0), false},
        {"IMA extra missing", patch16(ima, 36, 0), false},
        {"IMA data chunk claims 4 GB", patch32(ima, 60, 0xFFFFFFF0u), true},
        {"MS ADPCM coefficient count beyond the extra bytes", patch16(ms, 40, 200), false},
        {"MS ADPCM coefficient count 0", patch16(ms, 40, 0), false},
        {"MS ADPCM coefficient count huge", patch16(ms, 40, 0xFFFF), false},
        {"MS ADPCM predictor outside the table", badPredictor, true},
        {"MS ADPCM cut", cut(ms, ms.size() - 100), true},
        {"MS ADPCM largest step", bigStep, true},
        {"A-law 16 bits", patch16(law, 34, 16), false},
        {"fmt chunk claims 4 GB", patch32(law, 16, 0xFFFFFFF0u), false},
        {"chunk before fmt", patch32(law, 12, 0x5453494C), false},  // "LIST"
        {"bext before fmt is stepped over", withBext, true},
        {"MP3 bitrate index 15", badBitrate, false},
        {"MP3 garbage between frames",
         Join({frames[0], frames[1], Bytes(37, 0x5A), frames[2], Bytes{0xFF, 0x00, 0xFF, 0x12}, frames[3]}), true},
        {"MP3 cut inside a frame", cut(mp3, mp3.size() - 50), true},
        {"MP3 tag larger than the file", Join({id3, mp3}), false},
        {"MP3 one header only", cut(mp3, 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The compression manager's paths alone: the media frameworks read
        // much of what they refuse.
        OpenSound s(c.file, SOUND_DISABLE_WAVE | SOUND_DISABLE_OGG_VORBIS | SOUND_DISABLE_OPUS |
                                SOUND_DISABLE_MP3_DSHOW | SOUND_DISABLE_MEDIA_FOUNDATION);
        EXPECT_EQ(s.result == 0, c.opens);
        if (s.result != 0) continue;
        const Bytes pumped = s.Pump();
        EXPECT_EQ(pumped.size() % s.Format().nBlockAlign, 0u);
        SeekSoundDecoder(&s.context, 1000);
        s.Pump();
        SeekSoundDecoder(&s.context, 10);
        s.Pump();
    }
}

// Fixtures with bytes changed at random (a fixed seed): every one is
// refused or decodes, pumps and seeks inside its bytes.
TEST_F(PlatformDecoders, MutatedFilesEndCleanly) {
    const test_support::HeapRegionHold hold;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const char* fixture : {"ima-adpcm_mono22.wav", "ms-adpcm_stereo44.wav", "u-law_mono22.wav",
                                "mp3_vbr_mono22_id3v1.mp3", "mp3_cbr_stereo44_id3v2.mp3"}) {
        SCOPED_TRACE(fixture);
        const Bytes original = ReadFixture(fixture);
        for (int round = 0; round < 150; ++round) {
            Bytes file = original;
            const int changes = 1 + static_cast<int>(next() % 8);
            for (int i = 0; i < changes; ++i) {
                // Mostly near the start, where the headers are.
                const std::size_t limit = (next() % 2) ? std::min<std::size_t>(file.size(), 128) : file.size();
                file[next() % limit] = static_cast<std::uint8_t>(next());
            }
            if (next() % 4 == 0) file.resize(next() % file.size());
            OpenSound s(file, SOUND_DISABLE_WAVE | SOUND_DISABLE_OGG_VORBIS | SOUND_DISABLE_OPUS);
            if (s.result != 0) continue;
            s.Pump(8192);
            SeekSoundDecoder(&s.context, static_cast<std::int64_t>(next() % 20000));
            s.Pump(8192);
        }
    }
}

}  // namespace
