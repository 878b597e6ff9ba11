// The movie tests' world: the base functions and image tables, the sound
// system on the host's pull sink (nobody pulls it), the movie handle type,
// a virtual clock the test moves, the log in a folder of the test's own, and
// movies made by the Ogg Theora writer.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/audio/audio_sink.h"
#include "host/testing.h"
#include "host/utf.h"
#include "test_support/temp_dir.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/image/base_image.h"
#include "vudav/movie/movie.h"
#include "vudav/movie/theora_decoder.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_play.h"
#include "vudav/sound/sound_system.h"
#include "writers/media_clip_writer.h"
#include "writers/ogg_theora_writer.h"

namespace movie_test {

inline std::atomic<std::int64_t> g_movieClockNs{1'000'000'000};
inline std::int64_t MovieClock() { return g_movieClockNs.load(); }

// The frame number the movie's RGB image shows (the code cells, read from
// the green channel, which the neutral chroma leaves equal to the level).
inline int CodeOfImage(const VuDav::BASEIMAGE* image) {
    if (!image || !image->Pixels) return -2;
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(image->Width) * static_cast<std::size_t>(image->Height));
    for (int y = 0; y < image->Height; ++y)
        for (int x = 0; x < image->Width; ++x)
            plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->Width) + static_cast<std::size_t>(x)] =
                static_cast<const std::uint8_t*>(image->Pixels)[y * image->Pitch + x * 4 + 1];
    return writers::ReadTheoraFrameCode(plane.data(), image->Width, image->Width, image->Height);
}

class MovieFixture : public ::testing::Test {
protected:
    void SetUp() override {
        VuDav::InitializeBaseFunctions();
        if (!VuDav::IsBaseImageSystemStarted()) VuDav::InitializeBaseImageSystem();
        VuDav::SetLogOutput(1);
        VuDav::CloseLogFile();
        VuDav::SetLogFolder(dir_.Path16().c_str());
        host::SetAudioPullSink(true);
        host::SetAudioFormatOverride("s16:2:48000");
        VuDav::SetSoundLogicalProcessorCount(1);
        VuDav::SoundOutputState().WasapiFailed = 0;
        soundUp_ = VuDav::SetupSoundSystem() == 0;
        g_movieClockNs = 1'000'000'000;
        host::SetVirtualClock(&MovieClock);
        ASSERT_EQ(VuDav::InitializeMovieSystem(), 0);
    }
    void TearDown() override {
        VuDav::TerminateMovieSystem();
        host::SetVirtualClock(nullptr);
        if (soundUp_) VuDav::ShutdownSoundSystem();
        VuDav::SoundSystemState().Settings = VuDav::SOUND_LOAD_SETTINGS{};
        VuDav::CloseLogFile();
        VuDav::SetLogFolder(u"");
        host::SetAudioPullSink(false);
        host::SetAudioFormatOverride(nullptr);
    }

    // A movie in MP4 from the media clip writer: numbered frames at the rate,
    // with the sound track the codec names (none when empty).
    std::vector<std::uint8_t> Clip(int frames, int rateNum = 30, int rateDen = 1, const char* audio = "") {
        writers::MediaClipOptions o;
        o.Frames = frames;
        o.RateNumerator = rateNum;
        o.RateDenominator = rateDen;
        o.AudioCodec = audio;
        std::string error;
        std::vector<std::uint8_t> bytes = writers::MediaClipBytes(dir_.Path() + "/made.mp4", o, &error);
        EXPECT_FALSE(bytes.empty()) << error;
        return bytes;
    }

    std::string Log() {
        VuDav::CloseLogFile();
        return dir_.Get("Log.txt");
    }
    std::u16string Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        return host::Utf8ToUtf16(dir_.Put(name, bytes));
    }
    // A movie over a memory image the fixture keeps alive.
    int OpenMemory(const std::vector<std::uint8_t>& bytes, int noSound = 1) {
        images_.push_back(bytes);
        const auto& kept = images_.back();
        return VuDav::OpenMovieHandle(-1, nullptr, nullptr, kept.data(), kept.size(), nullptr, nullptr, 0, noSound,
                                      nullptr);
    }
    int OpenFile(const std::string& name, const std::vector<std::uint8_t>& bytes, int noSound = 1) {
        const std::u16string path = Put(name, bytes);
        return VuDav::OpenMovieHandle(-1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, noSound, nullptr);
    }
    static VuDav::THEORA_DECODER* Decoder(int movie) {
        VuDav::MOVIE_HANDLE_DATA* m = VuDav::GetMovieHandleData(movie);
        return m ? m->Decoder : nullptr;
    }
    // The code of the frame the movie shows now.
    static int Shown(int movie) {
        VuDav::THEORA_DECODER* d = Decoder(movie);
        return d ? CodeOfImage(VuDav::GetTheoraFrameImage(d)) : -3;
    }
    static void AdvanceMs(std::int64_t ms) { g_movieClockNs += ms * 1'000'000; }
    static void AdvanceUs(std::int64_t us) { g_movieClockNs += us * 1'000; }

    test_support::TempDir dir_{"vdmovie"};
    std::vector<std::vector<std::uint8_t>> images_;
    bool soundUp_ = false;
};

}  // namespace movie_test
