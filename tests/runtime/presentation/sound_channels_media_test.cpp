// Background music in M4A through the sound channels: decoded as it plays
// by the platform's media decoder, it loops at the entry's loop time, and
// what the decoder gives from the loop point on is FFmpeg's own decode of
// the music from that sample, as if played through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "test_support/pull_sink_sound.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/file/stream.h"
#include "vudav/sound/sound_convert.h"
#include "vudav/sound/sound_handle_internal.h"
#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_play.h"
#include "vudav/sound/sound_system.h"
#include "writers/media_clip_writer.h"

// Named: the folder's tests are compiled a few to a unit.
namespace sound_channels_media_test {

using runtime::kSoundBgm;

constexpr int kPassFrames = 960;

class SoundChannelsMedia : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        ASSERT_EQ(VuDav::InitializeSoundConverter(), 0);
        ASSERT_EQ(test_support::StartPullSinkSound(dir_.Path16().c_str()), 0);
        host::SetCurrentDirectoryW(dir_.Path16().c_str());
        runtime::DataFolder = "Data/";
        runtime::SEandBGM = 3;
        runtime::GameBasic.shorts.assign(22, 0);
        runtime::GameBasic.shorts[15] = 211;
        runtime::GameScreenState = runtime::Game_ScreenState();
        test_support::PutEmptySoundTables();
        channels.Construct();
        channels.SizeSoundTables();
    }
    void TearDown() override {
        channels.Destroy();
        test_support::EndPullSinkSound();
        VuDav::TerminateSoundConverter();
    }
    void Set(int number, const char* name, int loopMs) {
        auto& r = runtime::SystemDB.types[kSoundBgm + 1].records[number];
        r.texts = {name};
        r.ints = {0, 0, loopMs};
    }
    test_support::TempDir dir_{"vdsoundmedia"};
    runtime::Sound_Channels channels;
};

TEST_F(SoundChannelsMedia, AnM4aBgmLoopsAtItsLoopTimeWithTheBytesItsOwnDecodeHasThere) {
    writers::MediaClipOptions o;
    o.Container = "ipod";
    o.VideoCodec = "";
    o.AudioCodec = "aac";
    o.SampleRate = 48000;
    o.AudioSeconds = 0.75;
    o.ToneHz = 523.25;
    std::filesystem::create_directories(dir_.Path() + "/Data");
    const std::string m4a = dir_.Path() + "/Data/music.m4a";
    std::string error;
    ASSERT_TRUE(writers::WriteMediaClip(m4a, o, &error)) << error;
    int rate = 0, count = 0;
    const std::vector<std::int16_t> decoded = writers::DecodeReferenceAudio(m4a, &rate, &count);
    ASSERT_EQ(rate, 48000);
    ASSERT_EQ(count, 2);
    const std::int64_t frames = static_cast<std::int64_t>(decoded.size() / 2);
    // A loop time in the middle of an AAC frame: 250 ms, sample 12,000.
    constexpr int kLoopMs = 250;
    constexpr std::int64_t kRestart = 12000;
    Set(1, "music.m4a", kLoopMs);
    channels.PlaySoundById(kSoundBgm, 1, 0, 0, -1);
    const int h = channels.bgm.current;
    ASSERT_GT(h, 0);
    const VuDav::SOUND_HANDLE_DATA* d = VuDav::GetSoundHandleData(h);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->StreamFlag, 1);  // decoded as it plays
    EXPECT_EQ(d->Sources[0].RestartPosition, static_cast<std::uint64_t>(kRestart));
    // Played past its end twice: the position wraps to the loop point, and
    // the tone is heard after the wrap.
    int loudest = 0;
    const int passes = static_cast<int>(frames * 5 / 2 / kPassFrames);
    for (int pass = 1; pass <= passes; ++pass) {
        channels.UpdateSoundChannels();
        std::vector<std::int16_t> out(kPassFrames * 2);
        VuDav::RefillStreamSounds();
        VuDav::ProcessPlayingSounds();
        ASSERT_EQ(VuDav::MixSoundVoices(out.data(), out.data() + 1, 4, kPassFrames), 0);
        if (static_cast<std::int64_t>(pass) * kPassFrames > frames + kPassFrames)
            for (const std::int16_t v : out) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
    }
    EXPECT_EQ(VuDav::CheckSoundPlaying(h), 1);
    const std::int64_t at = VuDav::GetSoundCurrentPosition(h) / 4;
    EXPECT_GE(at, kRestart);
    EXPECT_LT(at, frames);
    EXPECT_GT(loudest, 1000);
    // What the decoder gives when the sound goes back to its loop point:
    // the reference decode from that sample on, as if played through.
    std::ifstream in(m4a, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VuDav::MEMORY_STREAM* mem = VuDav::OpenMemStream(file.data(), static_cast<std::uint32_t>(file.size()));
    VuDav::SOUND_CONVERT_DATA c;
    ASSERT_EQ(VuDav::OpenSoundDecoder(&c, VuDav::GetMemStreamCallbacks(), reinterpret_cast<VuDav::STREAM_DATA>(mem), 0,
                                      2, 0),
              0);
    std::vector<std::int16_t> tail(static_cast<std::size_t>(frames - kRestart) * 2);
    ASSERT_EQ(VuDav::SeekSoundDecoder(&c, kRestart), 0);
    const std::int64_t got = VuDav::DecodeSoundBytes(&c, tail.data(), static_cast<std::int64_t>(tail.size() * 2));
    VuDav::CloseSoundDecoder(&c);
    VuDav::CloseMemStream(reinterpret_cast<VuDav::STREAM_DATA>(mem));
    ASSERT_EQ(got, static_cast<std::int64_t>(tail.size() * 2));
    const std::vector<std::int16_t> want(decoded.begin() + kRestart * 2, decoded.end());
    std::size_t parted = 0;
    while (parted < tail.size() && tail[parted] == want[parted]) ++parted;
    EXPECT_EQ(parted, tail.size()) << "parted at frame " << parted / 2 << " after the loop point";
}

}  // namespace sound_channels_media_test
