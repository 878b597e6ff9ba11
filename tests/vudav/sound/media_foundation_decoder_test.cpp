// The media framework's sound decoder (kind 5) over FFmpeg: each clip the
// media clip writer makes decodes to PCM equal to libswresample's
// conversion of FFmpeg's own decode, read through the library's byte stream
// from memory; seeks; damaged files; with FFmpeg hidden the decoder refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "host/testing.h"
#include "sound_test_util.h"
#include "test_support/temp_dir.h"
#include "vudav/base/memory.h"
#include "vudav/base/win_api.h"
#include "vudav/sound/sound_convert.h"
#include "vudav/sound/sound_convert_internal.h"
#include "writers/media_clip_writer.h"

namespace {

using namespace VuDav;
using sound_test::Bytes;
using sound_test::OpenSound;

// Every decoder but the media framework's.
constexpr int kFrameworkOnly = ~SOUND_DISABLE_MEDIA_FOUNDATION;

// A clip for the media clip writer: its file name in the temp folder, container, audio codec and
// video codec, where an empty video codec gives an audio-only file.
struct SoundClip {
    const char* Name;
    const char* Container;
    const char* Codec;
    const char* Video;
};
// movie.mp4 also carries an MPEG-4 video stream, so the decoder must pick out the audio stream.
const SoundClip kClips[] = {
    {"tone.m4a", "ipod", "aac", ""},
    {"tone.flac", "flac", "flac", ""},
    {"tone.wma", "asf", "wmav2", ""},
    {"movie.mp4", "mp4", "aac", "mpeg4"},
};

class MFSoundDecoder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitializeSoundConverter(), 0); }
    void TearDown() override { EXPECT_EQ(TerminateSoundConverter(), 0); }
    // Writes the clip with 20 video frames and `seconds` of audio, returns its bytes and reports
    // its path through `path`.
    Bytes Make(const SoundClip& c, std::string* path, double seconds = 1.2) {
        writers::MediaClipOptions o;
        o.Container = c.Container;
        o.AudioCodec = c.Codec;
        o.VideoCodec = c.Video;
        o.Frames = 20;
        o.AudioSeconds = seconds;
        *path = dir_.Path() + "/" + c.Name;
        std::string error;
        EXPECT_TRUE(writers::WriteMediaClip(*path, o, &error)) << error;
        std::ifstream in(*path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    test_support::TempDir dir_{"vdmfsound"};
};

TEST_F(MFSoundDecoder, EachClipDecodesToTheResamplersOutputOfFfmpegsDecode) {
    for (const SoundClip& c : kClips) {
        SCOPED_TRACE(c.Name);
        std::string path;
        const Bytes file = Make(c, &path);
        int rate = 0, channels = 0;
        // The reference is FFmpeg's decode as 16-bit samples, with its rate and channel count
        // reported back for the format checks.
        const auto reference = writers::DecodeReferenceAudio(path, &rate, &channels);
        ASSERT_FALSE(reference.empty());
        // Every other decoder is disabled, so a result of 0 can only come from the framework's
        // decoder.
        OpenSound s(file, kFrameworkOnly);
        ASSERT_EQ(s.result, 0);
        EXPECT_EQ(s.context.DecoderKind, SOUND_DECODER_MEDIA_FOUNDATION);
        const host::WAVEFORMATEX f = s.Format();
        EXPECT_EQ(f.nChannels, channels);
        EXPECT_EQ(static_cast<int>(f.nSamplesPerSec), rate);
        EXPECT_EQ(f.wBitsPerSample, 16);
        // The output buffer holds whole frames and at least 4096 bytes.
        EXPECT_EQ(s.context.OutputBufferSize % f.nBlockAlign, 0);
        EXPECT_GE(s.context.OutputBufferSize, 4096);
        // The size the duration gives, within a few frames of the decode.
        EXPECT_NEAR(static_cast<double>(GetSoundDecoderOutputSize(&s.context)),
                    static_cast<double>(reference.size() * 2), 4096.0 * f.nBlockAlign);
        const Bytes got = s.Pump();
        // Each 16-bit reference sample takes 2 bytes of PCM.
        ASSERT_EQ(got.size(), reference.size() * 2);
        int worst = 0;
        // got.size() is larger than any sample index, so it marks "no difference yet".
        std::size_t first = got.size();
        for (std::size_t i = 0; i < reference.size(); ++i) {
            std::int16_t v;
            // memcpy reads the sample without an unaligned 16-bit access.
            std::memcpy(&v, got.data() + 2 * i, 2);
            const int d = std::abs(v - reference[i]);
            if (d && first == got.size()) first = i;
            worst = std::max(worst, d);
        }
        // Decoded output must match the reference sample for sample, not just within a tolerance.
        EXPECT_EQ(worst, 0) << "first difference at sample value " << first << " of " << reference.size();
    }
}

TEST_F(MFSoundDecoder, SeeksStartAtTheTargetSample) {
    std::string path;
    // A 2-second FLAC clip.
    const Bytes file = Make(kClips[1], &path, 2.0);  // FLAC: exact seeks
    // The whole decode taken once serves as the baseline; the seeks run on a second, separate
    // decoder.
    OpenSound whole(file, kFrameworkOnly);
    ASSERT_EQ(whole.result, 0);
    const Bytes all = whole.Pump();
    // nBlockAlign is bytes per frame, so a frame index times `align` gives its byte offset in
    // `all`.
    const int align = whole.Format().nBlockAlign;
    OpenSound s(file, kFrameworkOnly);
    ASSERT_EQ(s.result, 0);
    // FLAC frames of 4,608 samples: a seek to a frame's start gives it; a
    // seek inside a frame starts at the target itself, the reader cutting
    // the frame there (so no sample the decoder gets lies before it).
    const struct {
        std::int64_t Target, From;
    } seeks[] = {{4608 * 3, 4608 * 3}, {0, 0}, {44100, 44100}, {4608 * 10, 4608 * 10}};
    for (const auto& t : seeks) {
        SCOPED_TRACE(t.Target);
        ASSERT_EQ(SeekSoundDecoder(&s.context, t.Target), 0);
        Bytes got(4096);
        // DecodeSoundBytes returns the number of bytes it wrote, and the buffer is shrunk to that
        // count.
        got.resize(static_cast<std::size_t>(DecodeSoundBytes(&s.context, got.data(), 4096)));
        ASSERT_FALSE(got.empty());
        const std::size_t at = static_cast<std::size_t>(t.From) * static_cast<std::size_t>(align);
        // This bounds check keeps the memcmp inside the baseline.
        ASSERT_LE(at + got.size(), all.size());
        EXPECT_EQ(std::memcmp(got.data(), all.data() + at, got.size()), 0);
    }
}

TEST_F(MFSoundDecoder, DamagedFilesAreRefusedOrEndCleanly) {
    std::string path;
    const Bytes file = Make(kClips[0], &path);
    // The cases are no bytes, 3000 bytes of one value, the first 40 bytes (header only) and the
    // first half of the file.
    std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"noise", Bytes(3000, 0x3C)},
        {"head", Bytes(file.begin(), file.begin() + 40)},
        {"half", Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2))},
    };
    Bytes stomped = file;
    // Every 61st byte from offset 200 on is flipped, damaging the bodies while leaving the start
    // of the file intact.
    for (std::size_t i = 200; i < stomped.size(); i += 61) stomped[i] ^= 0xA5;
    cases.push_back({"stomped", stomped});
    // Each OpenSound dies inside its loop turn, so the allocation count must come back to this
    // value.
    const int blocks = GetAllocationCount();
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        OpenSound s(bytes, kFrameworkOnly);
        // A refusal is an acceptable outcome; only files that are accepted get decoded.
        if (s.result != 0) continue;
        const Bytes got = s.Pump();
        // Whatever an accepted file decodes to must be whole frames.
        EXPECT_EQ(got.size() % s.Format().nBlockAlign, 0u);
        // The seek's result is not checked; it and the pump after it only have to finish without
        // crashing or leaking.
        SeekSoundDecoder(&s.context, 100);
        s.Pump();
    }
    EXPECT_EQ(GetAllocationCount(), blocks);
}

TEST(MFSoundDecoderAbsent, WithoutFfmpegTheDecoderRefuses) {
    // The media libraries are marked absent and the API table is reloaded, so the converter starts
    // up without FFmpeg.
    host::SetMediaLibrariesAbsent(true);
    UnloadWinApiTable();
    LoadWinApiTable();
    // Initialization still succeeds; only opening the clip fails.
    ASSERT_EQ(InitializeSoundConverter(), 0);
    {
        // The temp folder is scoped so it is removed before the converter terminates.
        test_support::TempDir dir("vdmfsound");
        writers::MediaClipOptions o;
        o.Container = "ipod";
        o.AudioCodec = "aac";
        o.VideoCodec = "";
        const std::string path = dir.Path() + "/t.m4a";
        ASSERT_TRUE(writers::WriteMediaClip(path, o));
        std::ifstream in(path, std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Opened with OpenSound's default flags, the AAC clip must be refused.
        OpenSound s(file);
        EXPECT_EQ(s.result, -1);
    }
    EXPECT_EQ(TerminateSoundConverter(), 0);
    // Presence is restored and the table reloaded so that later tests find the libraries again.
    host::SetMediaLibrariesAbsent(false);
    UnloadWinApiTable();
    LoadWinApiTable();
}

}  // namespace
