// The demo game's sounds played by the sound channels as its scenes play
// them (the title's tune, the start map's music and wind, the doorway's
// chime), one game frame of output at a time, on the shared-mode endpoint
// and on the per-buffer output the endpoint's failure brings: both are
// heard, with the same events at the same frames, and the log names the
// output each time. Also the player itself with its endpoint failed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/file/file.h"
#include "host/testing.h"
#include "host/utf.h"
#include "runtime/core/globals.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "test_support/demo_game.h"
#include "test_support/read_file.h"
#include "test_support/pull_sink_sound.h"
#include "test_support/runtime_globals.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_system.h"

#if defined(DEMO_GAME_FOLDER)
namespace {

using runtime::kSoundBgm;
using runtime::kSoundBgs;
using runtime::kSoundSe;

constexpr int kFrameSamples = 800;  // one game frame at 48,000 Hz
constexpr int kFrames = 260;

struct Heard {
    std::vector<int> loudness;  // per game frame, the root mean square
    std::vector<int> events;    // frames where the sound rises sharply
    std::string log;
};

class DemoSoundOutput : public test_support::RuntimeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(test_support::CopyDemoGame(dir_.Path() + "/game"));
        char16_t cwd[4096];
        ASSERT_GT(host::GetCurrentDirectoryW(4096, cwd), 0u);
        oldCwd_ = cwd;
        host::SetCurrentDirectoryW(host::Utf8ToUtf16(dir_.Path() + "/game").c_str());
    }
    void TearDown() override {
        host::SetCurrentDirectoryW(oldCwd_.c_str());
        host::SetAudioEndpointFailing(false);
        VuDav::SoundOutputState().WasapiFailed = 0;
    }

    // The scenes' sounds on one output: the title's tune from frame 10,
    // the start map's music and wind from frame 130 (the title's tune
    // gives way), the doorway's chime at frame 200.
    Heard Play(bool endpointFailed) {
        Heard heard;
        host::SetAudioEndpointFailing(endpointFailed);
        EXPECT_EQ(test_support::StartPullSinkSound(host::Utf8ToUtf16(dir_.Path() + "/game").c_str()), 0);
        const bool perBuffer = VuDav::DirectSoundDevice() != nullptr;
        EXPECT_EQ(perBuffer, endpointFailed);
        runtime::DataFolder = "Data/";
        runtime::SEandBGM = 3;
        runtime::GameBasic.shorts.assign(22, 0);
        runtime::GameBasic.shorts[15] = 211;
        runtime::GameScreenState = runtime::Game_ScreenState();
        test_support::PutEmptySoundTables();
        auto set = [](int kind, int number, const char* name) {
            auto& r = runtime::SystemDB.types[kind + 1].records[number];
            r.texts = {name};
            r.ints = {0, 0, 0};
        };
        set(kSoundBgm, 1, "BGM/demo_title.wav");
        set(kSoundBgm, 2, "BGM/demo_theme.wav");
        set(kSoundBgs, 1, "BGS/demo_wind.wav");
        set(kSoundSe, 1, "SE/demo_chime.wav");
        runtime::Sound_Channels channels;
        channels.Construct();
        channels.SizeSoundTables();

        std::vector<std::int16_t> block(kFrameSamples * 2);
        for (int frame = 0; frame < kFrames; ++frame) {
            if (frame == 10) channels.PlaySoundById(kSoundBgm, 1, 0, 0, -1);
            if (frame == 130) {
                channels.PlaySoundById(kSoundBgm, 2, 0, 0, -1);
                channels.PlaySoundById(kSoundBgs, 1, 0, 0, -1);
            }
            if (frame == 200) channels.PlaySoundById(kSoundSe, 1, 0, 0, -1);
            channels.UpdateSoundChannels();
            VuDav::RefillStreamSounds();
            VuDav::ProcessPlayingSounds();
            // The endpoint's render thread stays idle (nobody pulls its
            // queue): the frame's mix is made here; the per-buffer output
            // mixes as the sink is pulled.
            if (perBuffer) EXPECT_EQ(host::PullAudioFrames(block.data(), kFrameSamples), kFrameSamples);
            else EXPECT_EQ(VuDav::MixSoundVoices(block.data(), block.data() + 1, 4, kFrameSamples), 0);
            double sum = 0.0;
            for (std::int16_t s : block) sum += static_cast<double>(s) * s;
            heard.loudness.push_back(static_cast<int>(std::sqrt(sum / static_cast<double>(block.size()))));
        }
        channels.Destroy();
        test_support::EndPullSinkSound();
        for (int f = 1; f < kFrames; ++f)
            if (heard.loudness[f] > 2 * heard.loudness[f - 1] + 300) heard.events.push_back(f);
        heard.log = test_support::ReadWholeFile(dir_.Path() + "/game/Log.txt");
        host::DeleteFileW(host::Utf8ToUtf16(dir_.Path() + "/game/Log.txt").c_str());
        return heard;
    }

    test_support::TempDir dir_{"vddemosound"};
    std::u16string oldCwd_;
};

TEST_F(DemoSoundOutput, TheScenesSoundAlikeOnBothOutputs) {
    const Heard shared = Play(false);
    const Heard perBuffer = Play(true);
    // Silent before the tune; loud through the tune, the map's music and the chime.
    for (const Heard* h : {&shared, &perBuffer}) {
        EXPECT_EQ(h->loudness[5], 0);
        EXPECT_GT(*std::max_element(h->loudness.begin() + 10, h->loudness.begin() + 130), 1000);
        EXPECT_GT(*std::max_element(h->loudness.begin() + 130, h->loudness.begin() + 200), 1000);
        EXPECT_GT(*std::max_element(h->loudness.begin() + 200, h->loudness.end()), 1000);
        // The tune is heard from the frame after its request (it swells
        // over 20 ms); the map's music and the chime rise on their frames.
        const auto first = std::find_if(h->loudness.begin(), h->loudness.end(), [](int l) { return l > 0; });
        EXPECT_EQ(first - h->loudness.begin(), 11);
        for (int f : {130, 200}) EXPECT_NE(std::find(h->events.begin(), h->events.end(), f), h->events.end()) << f;
    }
    EXPECT_EQ(shared.events, perBuffer.events);
    EXPECT_GE(shared.events.size(), 5u);  // the tune's notes too
    EXPECT_NE(shared.log.find("WASAPI の初期化は正常に終了しました"), std::string::npos) << shared.log;
    EXPECT_EQ(shared.log.find("DirectSound"), std::string::npos);
    EXPECT_NE(perBuffer.log.find("IMMDevice の取得に失敗しました"), std::string::npos) << perBuffer.log;
    EXPECT_NE(perBuffer.log.find("DirectSound の初期化は正常に終了しました"), std::string::npos);
}

#if defined(PLAYER)
// The player with its endpoint failed for the run: the per-buffer output
// plays into SDL's disk driver, which records it, and the log says so.
TEST_F(DemoSoundOutput, ThePlayerFallsBackToThePerBufferOutputAndIsHeard) {
    const std::string runtimeDir = dir_.Path() + "/run";
    host::CreateDirectoryW(host::Utf8ToUtf16(runtimeDir).c_str(), nullptr);
    const std::string recorded = dir_.Path() + "/audio.raw";
    // A folder of its own for the window's lock, so a player of another
    // test running meanwhile does not count as this game running already.
    const std::string command = "XDG_RUNTIME_DIR='" + runtimeDir +
                                "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + recorded +
                                "' VUDAV_AUDIO_FORMAT=s16:2:48000 VUDAV_AUDIO_ENDPOINT=off "
                                "VUDAV_GRAPHICS=${VUDAV_GRAPHICS:-software} VUDAV_EXIT_AFTER_FRAMES=60 " +
                                std::string(PLAYER) + " Test_Of_Main --game '" + dir_.Path() + "/game' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    const std::string bytes = test_support::ReadWholeFile(recorded);
    ASSERT_GT(bytes.size(), 48000u);
    int loudest = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                      static_cast<std::uint8_t>(bytes[i + 1]) << 8);
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    EXPECT_GT(loudest, 3000);  // the title's tune
    const std::string log = test_support::ReadWholeFile(dir_.Path() + "/game/Log.txt");
    EXPECT_NE(log.find("IMMDevice の取得に失敗しました"), std::string::npos) << log;
    EXPECT_NE(log.find("Description : SDL disk: default device"), std::string::npos) << log;
    EXPECT_NE(log.find("DirectSound の初期化は正常に終了しました"), std::string::npos) << log;
    EXPECT_NE(log.find("DirectSound の終了処理は正常に終了しました"), std::string::npos) << log;
}
#endif

}  // namespace
#endif
