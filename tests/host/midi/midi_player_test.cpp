// The MIDI player module as start-up binds it, rendered on the audio sink's
// pull hook: onsets, tempo, key shift, start positions, volume, pause,
// looping, status and length, and the same song through the fluidsynth
// command line with the same sound font.
#include "host/midi/midi_player.h"

#include <gtest/gtest.h>
#include <link.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/audio_sink.h"
#include "host/module.h"
#include "host/testing.h"
#include "host/utf.h"
#include "test_support/temp_dir.h"
#include "writers/midi_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace writers;

constexpr int kRate = 48000;
constexpr int kMs = kRate / 1000;

// The tempo map (120 quarters a minute, 240 from tick 960) and four short
// notes of a percussive instrument on channel `channel`: onsets at 0, 500,
// 1125 and 1500 ms, the end at 1562.5 ms.
Bytes Song(int program = 115, int channel = 0) {
    MidiFileLayout song;
    song.Tracks.resize(2);
    song.Tracks[0].Events = {MidiTempo(0, 500000), MidiTempo(960, 250000)};
    song.Tracks[1].Events = {MidiProgram(0, channel, program)};
    std::uint32_t last = 0;
    const int keys[] = {60, 64, 67, 72};
    const std::uint32_t ticks[] = {0, 480, 1200, 1920};
    for (int i = 0; i < 4; ++i) {
        song.Tracks[1].Events.push_back(MidiNoteOn(ticks[i] - last, channel, keys[i], 100));
        song.Tracks[1].Events.push_back(MidiNoteOff(120, channel, keys[i]));
        last = ticks[i] + 120;
    }
    return WriteMidiFile(song);
}

// One long note.
Bytes Tone(int key, int program, int channel = 0) {
    MidiFileLayout song;
    song.Tracks.resize(1);
    song.Tracks[0].Events = {MidiProgram(0, channel, program), MidiNoteOn(0, channel, key, 100),
                             MidiNoteOff(4800, channel, key)};
    return WriteMidiFile(song);
}

struct Entries {
    decltype(&host::GGS4OpenDevice) OpenDevice;
    decltype(&host::GGS4CloseDevice) CloseDevice;
    decltype(&host::GGS4Play) Play;
    decltype(&host::GGS4Stop) Stop;
    decltype(&host::GGS4Pause) Pause;
    decltype(&host::GGS4Restart) Restart;
    decltype(&host::GGS4SetMasterTempo) SetMasterTempo;
    decltype(&host::GGS4SetMasterVolume) SetMasterVolume;
    decltype(&host::GGS4GetPlayerStatus) GetPlayerStatus;
    decltype(&host::GGS4AddListFromMemory) AddListFromMemory;
    decltype(&host::GGS4DeleteListItem) DeleteListItem;
    decltype(&host::GGS4ClearList) ClearList;
    decltype(&host::GGS4GetSmfInformation) GetSmfInformation;
};

template <typename F>
void Bind(host::HMODULE module, const char* name, F*& out) {
    out = reinterpret_cast<F*>(host::GetProcAddress(module, name));
    ASSERT_NE(out, nullptr) << name;
}

// Frames of the left channel, with the peak of each millisecond.
struct Capture {
    std::vector<float> left, right;
    std::vector<float> Envelope() const {
        std::vector<float> env;
        for (std::size_t at = 0; at + kMs <= left.size(); at += kMs) {
            float peak = 0;
            for (std::size_t i = at; i < at + kMs; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
            env.push_back(peak);
        }
        return env;
    }
};

// Onsets in ms: the first millisecond above `floor` after a quiet stretch.
std::vector<int> Onsets(const std::vector<float>& env, float floor = 0.01f) {
    std::vector<int> out;
    for (std::size_t i = 0; i < env.size(); ++i) {
        float before = 0;
        for (std::size_t j = i >= 25 ? i - 25 : 0; j + 5 < i; ++j) before = std::max(before, env[j]);
        if (env[i] > floor && before < floor / 4 && (out.empty() || static_cast<int>(i) - out.back() > 50))
            out.push_back(static_cast<int>(i));
    }
    return out;
}

void ExpectOnsets(const std::vector<int>& got, const std::vector<double>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what << ": " << ::testing::PrintToString(got);
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 10.0) << what << " onset " << i;
}

class MidiPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        host::SetAudioPullSink(true);
        host::SetAudioFormatOverride("f32:2:48000");
        // Start-up loads the library from the program's folder; a file of
        // that name there is never read or run.
        dir_.Put("GuruGuruSMF4.dll", std::string("not a library"));
        const std::u16string path = host::Utf8ToUtf16(dir_.Path() + "/GuruGuruSMF4.dll");
        module_ = host::LoadLibraryW(path.c_str());
        ASSERT_NE(module_, nullptr);
        Bind(module_, "GGS4OpenDevice", e_.OpenDevice);
        Bind(module_, "GGS4CloseDevice", e_.CloseDevice);
        Bind(module_, "GGS4Play", e_.Play);
        Bind(module_, "GGS4Stop", e_.Stop);
        Bind(module_, "GGS4Pause", e_.Pause);
        Bind(module_, "GGS4Restart", e_.Restart);
        Bind(module_, "GGS4SetMasterTempo", e_.SetMasterTempo);
        Bind(module_, "GGS4SetMasterVolume", e_.SetMasterVolume);
        Bind(module_, "GGS4GetPlayerStatus", e_.GetPlayerStatus);
        Bind(module_, "GGS4AddListFromMemory", e_.AddListFromMemory);
        Bind(module_, "GGS4DeleteListItem", e_.DeleteListItem);
        Bind(module_, "GGS4ClearList", e_.ClearList);
        Bind(module_, "GGS4GetSmfInformation", e_.GetSmfInformation);
        ASSERT_EQ(e_.OpenDevice(host::kMidiDefaultDevice, nullptr), host::kMidiOk);
    }
    void TearDown() override {
        if (e_.CloseDevice) e_.CloseDevice();
        if (module_) host::FreeLibrary(module_);
        host::SetAudioFormatOverride(nullptr);
        host::SetAudioPullSink(false);
    }

    void Add(int id, const Bytes& image) {
        ASSERT_EQ(e_.AddListFromMemory(image.data(), static_cast<int>(image.size()), 1, id), host::kMidiOk);
    }

    // Pulls `ms` milliseconds from the sink in blocks of `block` frames.
    void Pull(Capture& c, int ms, int block = 480) {
        std::vector<float> frames(static_cast<std::size_t>(block) * 2);
        for (int done = 0; done < ms * kMs; done += block) {
            ASSERT_EQ(host::PullAudioFrames(frames.data(), block), block);
            for (int i = 0; i < block; ++i) {
                c.left.push_back(frames[static_cast<std::size_t>(i) * 2]);
                c.right.push_back(frames[static_cast<std::size_t>(i) * 2 + 1]);
            }
        }
    }

    host::MidiPlayerStatus Status() {
        host::MidiPlayerStatus s{};
        EXPECT_EQ(e_.GetPlayerStatus(&s, sizeof s), host::kMidiOk);
        return s;
    }

    test_support::TempDir dir_{"vdmidi"};
    host::HMODULE module_ = nullptr;
    Entries e_{};
};

TEST_F(MidiPlayer, BoundByNameWithTheEntriesStartUpKeeps) {
    // Entries the binding does not keep may be missing.
    for (const char* name : {"GGS4AddDlsW", "GGS4AddDlsA", "GGS4SetMasterPitch", "GGS4AddListFromFileW",
                             "GGS4AddListFromFileA", "GGS4EnumList"})
        EXPECT_EQ(host::GetProcAddress(module_, name), nullptr) << name;
    // Both device numbers open the one synth; others are refused.
    EXPECT_EQ(e_.OpenDevice(host::kMidiAlternateDevice, nullptr), host::kMidiOk);
    e_.CloseDevice();
    EXPECT_EQ(e_.Play(1, 1, 0, 0, 0), host::kMidiNotOpen);
    EXPECT_EQ(e_.OpenDevice(0, nullptr), host::kMidiBadArgument);
    EXPECT_EQ(e_.OpenDevice(host::kMidiAlternateDevice, nullptr), host::kMidiOk);
    EXPECT_EQ(host::CurrentAudioSinkKind(), host::AudioSinkKind::Pull);
}

TEST_F(MidiPlayer, OnsetsFollowTheTempoMapTheMasterTempoAndTheStart) {
    Add(7, Song());
    struct Case {
        const char* name;
        float tempo;
        int startMs;
        std::vector<double> onsets;
    };
    const Case cases[] = {
        {"as written", 1.0f, 0, {0, 500, 1125, 1500}},
        {"tempo 1.5", 1.5f, 0, {0, 333.3, 750, 1000}},
        {"from 1000 ms", 1.0f, 1000, {125, 500}},
        {"from 1000 ms at tempo 1.5", 1.5f, 1000, {83.3, 333.3}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(e_.SetMasterTempo(c.tempo), host::kMidiOk);
        ASSERT_EQ(e_.Play(0, 7, c.startMs, 0, 0), host::kMidiOk);
        Capture capture;
        Pull(capture, 2000);
        ExpectOnsets(Onsets(capture.Envelope()), c.onsets, c.name);
        ASSERT_EQ(e_.Stop(0), host::kMidiOk);
    }
}

// Zero crossings of the left channel over a steady stretch of a long note.
int Crossings(const Capture& c, int fromMs, int toMs) {
    int n = 0;
    for (int i = fromMs * kMs + 1; i < toMs * kMs; ++i)
        if ((c.left[static_cast<std::size_t>(i) - 1] < 0) != (c.left[static_cast<std::size_t>(i)] < 0)) ++n;
    return n;
}

TEST_F(MidiPlayer, KeyShiftTransposesAllButTheDrums) {
    Add(1, Tone(57, 79));  // an ocarina at 220 Hz
    Add(2, Tone(38, 79, 9));
    Add(3, Tone(120, 79));
    struct Case {
        int id, shift;
    };
    std::vector<Capture> out;
    for (const Case& c : {Case{1, 0}, Case{1, 12}, Case{2, 0}, Case{2, 12}, Case{3, 12}, Case{1, 2000000000}, Case{3, -12}}) {
        ASSERT_EQ(e_.Play(0, c.id, 0, 0, c.shift), host::kMidiOk);
        out.emplace_back();
        Pull(out.back(), 600);
        EXPECT_EQ(Status().KeyShift, std::min(c.shift, 128));
        ASSERT_EQ(e_.Stop(0), host::kMidiOk);
    }
    const int base = Crossings(out[0], 200, 600);
    EXPECT_NEAR(base, 2 * 220 * 0.4, 8);
    EXPECT_NEAR(Crossings(out[1], 200, 600), 2 * base, 8);
    // The drum channel keeps its keys (the earlier songs' reverb differs).
    float peak = 0, difference = 0;
    for (std::size_t i = 0; i < out[2].left.size(); ++i) {
        peak = std::max(peak, std::fabs(out[2].left[i]));
        difference = std::max(difference, std::fabs(out[2].left[i] - out[3].left[i]));
    }
    EXPECT_GT(peak, 0.03f);
    EXPECT_LT(difference, peak / 20);
    // Pushed past 127 the note is dropped (the synth's own floor stays);
    // pushed down it sounds.
    for (float v : out[4].left) ASSERT_LT(std::fabs(v), 1e-6f);
    for (float v : out[5].left) ASSERT_LT(std::fabs(v), 1e-6f);
    EXPECT_GT(Crossings(out[6], 200, 600), 100);
}

TEST_F(MidiPlayer, MasterVolume) {
    struct GainCase {
        int volume;
        float gain;
    };
    for (const GainCase& c : {GainCase{-200, 0}, GainCase{-127, 0}, GainCase{-126, 1.0f / 16129}, GainCase{-64, 0.246078f},
                              GainCase{0, 1}, GainCase{50, 1}})
        EXPECT_NEAR(host::MidiMasterGain(c.volume), c.gain, 1e-6) << c.volume;
    // A BGM at 50 %: (50 - 110) x 1.27, truncated, is about -16 dB.
    EXPECT_NEAR(20 * std::log10(host::MidiMasterGain(-76)), -15.85, 0.01);

    Add(1, Tone(60, 80));
    std::vector<Capture> out;
    for (int volume : {0, -64, -127}) {
        ASSERT_EQ(e_.SetMasterVolume(volume), host::kMidiOk);
        ASSERT_EQ(e_.Play(0, 1, 0, 0, 0), host::kMidiOk);
        out.emplace_back();
        Pull(out.back(), 300);
        ASSERT_EQ(e_.Stop(0), host::kMidiOk);
    }
    auto rms = [](const Capture& c) {
        double sum = 0;
        for (float v : c.left) sum += static_cast<double>(v) * v;
        return std::sqrt(sum / static_cast<double>(c.left.size()));
    };
    EXPECT_GT(rms(out[0]), 0.01);
    EXPECT_NEAR(rms(out[1]) / rms(out[0]), 0.246078, 0.01);
    for (float v : out[2].left) ASSERT_EQ(v, 0.0f);
}

TEST_F(MidiPlayer, PauseFreezesOutputAndPositionAndRestartContinues) {
    Add(1, Song());
    ASSERT_EQ(e_.Play(0, 1, 0, 0, 0), host::kMidiOk);
    Capture c;
    Pull(c, 250);
    ASSERT_EQ(e_.Pause(), host::kMidiOk);
    const host::MidiPlayerStatus paused = Status();
    EXPECT_EQ(paused.State, host::kMidiPaused);
    EXPECT_NEAR(paused.PositionMs, 250, 5);
    Capture silent;
    Pull(silent, 300);
    for (float v : silent.left) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(Status().PositionTick, paused.PositionTick);
    ASSERT_EQ(e_.Restart(), host::kMidiOk);
    EXPECT_EQ(Status().State, host::kMidiPlaying);
    c.left.insert(c.left.end(), silent.left.begin(), silent.left.end());
    c.right.insert(c.right.end(), silent.right.begin(), silent.right.end());
    Pull(c, 1500);
    ExpectOnsets(Onsets(c.Envelope()), {0, 800, 1425, 1800}, "paused 300 ms at 250 ms");
}

TEST_F(MidiPlayer, StatusAndLengthFollowTheTempoMapAndALoopStartsAgain) {
    Add(3, Song());
    host::MidiSongInformation info{};
    ASSERT_EQ(e_.GetSmfInformation(&info, sizeof info, 3), host::kMidiOk);
    EXPECT_EQ(info.LengthMs, 1562);
    EXPECT_EQ(info.LengthTicks, 2040);
    EXPECT_EQ(info.Division, 480);
    EXPECT_EQ(info.TrackCount, 2);
    EXPECT_EQ(info.NoteCount, 4);
    EXPECT_EQ(info.FirstTempo, 500000);
    EXPECT_EQ(info.TempoChanges, 1);
    EXPECT_EQ(e_.GetSmfInformation(&info, sizeof info, 4), host::kMidiNoSuchSong);
    EXPECT_EQ(e_.GetSmfInformation(&info, sizeof info - 4, 3), host::kMidiBadArgument);

    EXPECT_EQ(Status().State, host::kMidiStopped);
    ASSERT_EQ(e_.Play(host::kMidiPlayLoop, 3, 0, 0, 0), host::kMidiOk);
    Capture c;
    Pull(c, 1200);
    host::MidiPlayerStatus s = Status();
    EXPECT_EQ(s.State, host::kMidiPlaying);
    EXPECT_EQ(s.SongId, 3);
    EXPECT_NEAR(s.PositionMs, 1200, 5);
    EXPECT_NEAR(s.PositionTick, 960 + 200 * 480 / 250, 10);
    // Song time, not wall time: at tempo 2, 100 ms later the song is 200 ms on.
    ASSERT_EQ(e_.SetMasterTempo(2.0f), host::kMidiOk);
    Pull(c, 100);
    EXPECT_NEAR(Status().PositionMs, 1400, 5);
    ASSERT_EQ(e_.SetMasterTempo(1.0f), host::kMidiOk);
    Pull(c, 2000);
    // The fourth note at 1500 ms of song time comes 100 ms after the tempo
    // went back; the loop starts again at the end, 1562.5 ms of song time.
    ExpectOnsets(Onsets(c.Envelope()), {0, 500, 1125, 1400, 1462.5, 1962.5, 2587.5, 2962.5, 3025}, "looping");
    ASSERT_EQ(e_.Stop(0), host::kMidiOk);
    EXPECT_EQ(Status().State, host::kMidiStopped);
    EXPECT_EQ(Status().SongId, 0);
    Capture after;
    Pull(after, 100);
    for (float v : after.left) ASSERT_EQ(v, 0.0f);
}

TEST_F(MidiPlayer, TheListKeepsCopiesByIdAndRefusesDamagedImages) {
    Bytes image = Song();
    Add(5, image);
    std::fill(image.begin(), image.end(), 0);  // the player keeps its own copy
    host::MidiSongInformation info{};
    ASSERT_EQ(e_.GetSmfInformation(&info, sizeof info, 5), host::kMidiOk);
    EXPECT_EQ(info.NoteCount, 4);
    // A used id is replaced.
    Add(5, Tone(60, 80));
    ASSERT_EQ(e_.GetSmfInformation(&info, sizeof info, 5), host::kMidiOk);
    EXPECT_EQ(info.NoteCount, 1);
    // A damaged image is refused and leaves the id as it was.
    Bytes damaged = Song();
    damaged.resize(damaged.size() - 3);
    EXPECT_EQ(e_.AddListFromMemory(damaged.data(), static_cast<int>(damaged.size()), 1, 5), host::kMidiDamagedImage);
    ASSERT_EQ(e_.GetSmfInformation(&info, sizeof info, 5), host::kMidiOk);
    EXPECT_EQ(info.NoteCount, 1);
    EXPECT_EQ(e_.AddListFromMemory(nullptr, 10, 1, 6), host::kMidiBadArgument);
    const Bytes rmid = WrapRmid(Song());
    Add(6, rmid);
    EXPECT_EQ(e_.DeleteListItem(5), host::kMidiOk);
    EXPECT_EQ(e_.DeleteListItem(5), host::kMidiNoSuchSong);
    EXPECT_EQ(e_.Play(0, 5, 0, 0, 0), host::kMidiNoSuchSong);
    ASSERT_EQ(e_.Play(0, 6, 0, 0, 0), host::kMidiOk);
    e_.ClearList();
    EXPECT_EQ(e_.Play(0, 6, 0, 0, 0), host::kMidiNoSuchSong);
    // The song in play goes on without its list entry.
    Capture c;
    Pull(c, 600);
    ExpectOnsets(Onsets(c.Envelope()), {0, 500}, "after the list was cleared");
}

// The synth renders at the sink's rate into its format and channels.
TEST_F(MidiPlayer, RendersAtTheSinksRateFormatAndChannels) {
    struct Case {
        const char* format;
        int rate, channels, bits;
    };
    for (const Case& c : {Case{"s16:2:44100", 44100, 2, 16}, Case{"s32:1:22050", 22050, 1, 32}}) {
        e_.CloseDevice();
        host::SetAudioFormatOverride(c.format);
        ASSERT_EQ(e_.OpenDevice(host::kMidiDefaultDevice, nullptr), host::kMidiOk);
        Add(1, Song());
        ASSERT_EQ(e_.Play(0, 1, 0, 0, 0), host::kMidiOk);
        const int frames = c.rate * 6 / 5;
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(frames) * c.channels * c.bits / 8);
        ASSERT_EQ(host::PullAudioFrames(raw.data(), frames), frames);
        // Peaks of each millisecond, as floats.
        std::vector<float> env;
        const int perMs = c.rate / 1000;
        for (int ms = 0; ms < frames / perMs; ++ms) {
            float peak = 0;
            for (int i = ms * perMs * c.channels; i < (ms + 1) * perMs * c.channels; ++i) {
                float v;
                if (c.bits == 16) {
                    std::int16_t x;
                    std::memcpy(&x, raw.data() + static_cast<std::size_t>(i) * 2, 2);
                    v = x / 32768.0f;
                } else {
                    std::int32_t x;
                    std::memcpy(&x, raw.data() + static_cast<std::size_t>(i) * 4, 4);
                    v = static_cast<float>(x / 2147483648.0);
                }
                peak = std::max(peak, std::fabs(v));
            }
            env.push_back(peak);
        }
        ExpectOnsets(Onsets(env), {0, 500, 1125}, c.format);
    }
}

// The entries and the sink's render share the module's lock: a thread
// pulling frames meets plays, stops, pauses, tempo and list changes.
// Run under ThreadSanitizer by scripts/test-tsan (suites ending in Stress).
using MidiPlayerStress = MidiPlayer;

TEST_F(MidiPlayerStress, EntriesMeetTheRender) {
    Add(1, Song());
    Add(2, Tone(60, 79));
    std::atomic<bool> done{false};
    std::thread puller([&] {
        std::vector<float> frames(480 * 2);
        while (!done) host::PullAudioFrames(frames.data(), 480);
    });
    for (int round = 0; round < 200; ++round) {
        EXPECT_EQ(e_.Play(round % 3 == 0 ? host::kMidiPlayLoop : 0, 1 + round % 2, round % 700, 0, round % 25 - 12),
                  host::kMidiOk);
        e_.SetMasterTempo(0.5f + static_cast<float>(round % 4));
        e_.SetMasterVolume(-(round % 130));
        if (round % 5 == 0) e_.Pause();
        Status();
        if (round % 5 == 0) e_.Restart();
        if (round % 7 == 0) Add(2, Tone(48 + round % 24, 79));
        if (round % 2) e_.Stop(0);
    }
    done = true;
    puller.join();
}

// The fluidsynth program renders the same file with the same font: the
// same onsets, and its render ends where the player reports the song done.
TEST_F(MidiPlayer, TheSameSongAsTheSynthsOwnProgram) {
    const std::string mid = dir_.Put("song.mid", Song());
    const std::string raw = dir_.Path() + "/song.raw";
    const char* font = std::getenv("VUDAV_SOUNDFONT");
    const std::string command = std::string("fluidsynth -ni -q -F '") + raw + "' -T raw -O float -r 48000 '" +
                                (font && *font ? font : "/usr/share/sounds/sf2/default-GM.sf2") + "' '" + mid +
                                "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Capture peer;
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        float lr[2];
        std::memcpy(lr, bytes.data() + at, 8);
        peer.left.push_back(lr[0]);
        peer.right.push_back(lr[1]);
    }
    ASSERT_GT(peer.left.size(), static_cast<std::size_t>(1600 * kMs));

    Add(1, Song());
    ASSERT_EQ(e_.Play(0, 1, 0, 0, 0), host::kMidiOk);
    Capture ours;
    int frames = 0;
    while (Status().State == host::kMidiPlaying && frames < 20 * kRate) {
        Pull(ours, 2, 96);
        frames += 2 * kMs;
    }
    EXPECT_NEAR(frames / kMs, static_cast<int>(peer.left.size()) / kMs, 10);
    const std::vector<int> peerOnsets = Onsets(peer.Envelope());
    ExpectOnsets(peerOnsets, {0, 500, 1125, 1500}, "fluidsynth");
    const std::vector<int> ourOnsets = Onsets(ours.Envelope());
    ASSERT_EQ(ourOnsets.size(), peerOnsets.size());
    for (std::size_t i = 0; i < ourOnsets.size(); ++i) EXPECT_NEAR(ourOnsets[i], peerOnsets[i], 10) << i;
}

// Whether the synth library is mapped into this process.
bool SynthLibraryLoaded() {
    return dl_iterate_phdr(
               [](dl_phdr_info* info, std::size_t, void*) -> int {
                   return info->dlpi_name && std::strstr(info->dlpi_name, "libfluidsynth") ? 1 : 0;
               },
               nullptr) != 0;
}

// The synth library comes with the first open, not with the program: in a
// fresh process it is absent until then, and the open still succeeds.
TEST(MidiPlayerLoading, TheSynthLibraryComesWithTheFirstOpen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (SynthLibraryLoaded()) std::_Exit(1);
            host::SetAudioPullSink(true);
            host::SetAudioFormatOverride("f32:2:48000");
            if (host::GGS4OpenDevice(host::kMidiDefaultDevice, nullptr) != host::kMidiOk) std::_Exit(2);
            if (!SynthLibraryLoaded()) std::_Exit(3);
            host::GGS4CloseDevice();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
