// The started sound system the handle tests share: the output on the host's
// pull sink (48,000 Hz 16-bit stereo), which nobody pulls, so its render
// thread stays idle and a test runs the per-pass work and the mix itself;
// the log in a temporary folder; tones and WAVE files made by the writers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/audio/audio_sink.h"
#include "host/testing.h"
#include "host/utf.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/sound/sound_load.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_system.h"
#include "writers/wave_writer.h"

namespace sound_test {

using Samples = std::vector<std::int16_t>;

// Stereo frames that are never silent, so a frame of silence in the output
// is never the sound's own.
inline Samples Tone(int frames, int seed) {
    Samples s(static_cast<std::size_t>(frames) * 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int v = static_cast<int>((i * 7919u + static_cast<unsigned>(seed) * 104729u) % 16000u) - 8000;
        s[i] = static_cast<std::int16_t>(v == 0 ? 1 : v);
    }
    return s;
}

inline std::vector<std::uint8_t> PcmBytes(const Samples& s) {
    std::vector<std::uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

inline std::vector<std::uint8_t> Wave(const Samples& s, int rate = 48000) {
    return writers::WritePcmWave(2, static_cast<std::uint32_t>(rate), 16, PcmBytes(s));
}

class SoundHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        VuDav::CloseLogFile();
        VuDav::SetLogFolder(dir_.Path16().c_str());
        host::SetAudioPullSink(true);
        host::SetAudioFormatOverride("s16:2:48000");
        VuDav::SetSoundLogicalProcessorCount(1);
        VuDav::SoundOutputState().WasapiFailed = 0;
        ASSERT_EQ(VuDav::SetupSoundSystem(), 0);
    }
    void TearDown() override {
        VuDav::ShutdownSoundSystem();
        VuDav::SoundSystemState().Settings = VuDav::SOUND_LOAD_SETTINGS{};
        VuDav::SoundSystemState().VolumeCurveFlag = 0;
        VuDav::CloseLogFile();
        VuDav::SetLogFolder(u"");
        host::SetAudioPullSink(false);
        host::SetAudioFormatOverride(nullptr);
    }

    std::string Log() {
        VuDav::CloseLogFile();
        return dir_.Get("Log.txt");
    }
    std::u16string Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        return host::Utf8ToUtf16(dir_.Put(name, bytes));
    }
    int LoadMemory(const std::vector<std::uint8_t>& file, int mode, int voices = 1) {
        VuDav::SetSoundLoadMode(mode);
        return VuDav::LoadSoundFromMemImage(file.data(), static_cast<std::int64_t>(file.size()), voices);
    }
    int LoadFile(const std::u16string& path, int mode, int voices = 1) {
        VuDav::SetSoundLoadMode(mode);
        VuDav::SOUND_LOAD_SETTINGS s;
        VuDav::FillSoundLoadSettings(&s);
        return VuDav::LoadSoundFromFile(&s, path.c_str(), voices, -1, 0, 0);
    }

    test_support::TempDir dir_{"vdsoundhandle"};
};

}  // namespace sound_test
