#include "host/midi/midi_player.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/audio/audio_sink.h"
#include "host/kernel/settings.h"
#include "host/midi/midi_file.h"

namespace host {
namespace {

// The synth library is loaded on the first open, not with the program: it
// brings a dozen libraries of its own that every process would otherwise
// load, and few processes ever play MIDI. Loaded once, never unloaded.
#define VUDAV_FLUID_FUNCTIONS(X) \
    X(delete_fluid_player) \
    X(delete_fluid_settings) \
    X(delete_fluid_synth) \
    X(fluid_midi_event_get_channel) \
    X(fluid_midi_event_get_key) \
    X(fluid_midi_event_get_type) \
    X(fluid_midi_event_get_velocity) \
    X(fluid_player_add_mem) \
    X(fluid_player_get_current_tick) \
    X(fluid_player_get_status) \
    X(fluid_player_play) \
    X(fluid_player_seek) \
    X(fluid_player_set_loop) \
    X(fluid_player_set_playback_callback) \
    X(fluid_player_set_tempo) \
    X(fluid_player_stop) \
    X(fluid_set_log_function) \
    X(fluid_settings_setnum) \
    X(fluid_settings_setstr) \
    X(fluid_synth_all_sounds_off) \
    X(fluid_synth_handle_midi_event) \
    X(fluid_synth_key_pressure) \
    X(fluid_synth_noteoff) \
    X(fluid_synth_noteon) \
    X(fluid_synth_sfload) \
    X(fluid_synth_system_reset) \
    X(fluid_synth_write_float) \
    X(new_fluid_player) \
    X(new_fluid_settings) \
    X(new_fluid_synth)

struct FluidApi {
#define VUDAV_FLUID_MEMBER(name) decltype(&::name) name = nullptr;
    VUDAV_FLUID_FUNCTIONS(VUDAV_FLUID_MEMBER)
#undef VUDAV_FLUID_MEMBER
};

// Null when the library or one of its functions is missing.
const FluidApi* LoadFluid() {
    static const FluidApi* const api = []() -> const FluidApi* {
        void* library = dlopen(VUDAV_FLUIDSYNTH_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        auto* table = new FluidApi;
        bool found = true;
#define VUDAV_FLUID_LOAD(name) \
    table->name = reinterpret_cast<decltype(table->name)>(dlsym(library, #name)); \
    found = found && table->name != nullptr;
        VUDAV_FLUID_FUNCTIONS(VUDAV_FLUID_LOAD)
#undef VUDAV_FLUID_LOAD
        if (!found) {
            delete table;
            return nullptr;
        }
        return table;
    }();
    return api;
}

// Only reached once a synth exists, so after a successful load.
const FluidApi& Fluid() { return *LoadFluid(); }

constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr int kDrumChannel = 9;
constexpr std::size_t kBlock = 64;  // the synth's block of frames

struct Song {
    midi::MidiFileInfo Info;
};

struct Player {
    // Entries and the render hook. The sink calls the hook with its own lock
    // held, so no entry holds this lock while it calls into the sink.
    std::mutex lock;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    bool open = false;

    std::map<int, std::shared_ptr<const Song>> list;
    std::shared_ptr<const Song> playing;
    int playingId = 0;
    bool active = false;  // a song was started and not stopped: the synth renders
    bool paused = false;
    int keyShift = 0;
    double tempo = 1.0;
    float gain = 1.0f;
    // Rendered frames not yet handed to the sink. The synth renders in
    // blocks and keeps the rest of a block for its next call; asked only for
    // whole blocks it keeps none, so a stop drops every frame of the old song.
    std::vector<float> left, right;
    std::size_t ready = 0;
};

// Never destroyed: the sink's thread may render while the process ends.
Player& P() {
    static Player* p = new Player;
    return *p;
}

// Opening and closing, one at a time, outside the player's lock.
std::mutex g_openLock;

void LogToDebugOutput(int level, const char* message, void*) {
    static const char* const names[] = {"panic", "error", "warning", "info", "debug"};
    const char* name = level >= 0 && level < 5 ? names[level] : "?";
    OutputDebugStringA((std::string("FluidSynth ") + name + ": " + (message ? message : "") + "\n").c_str());
}

// Shifts the keys of notes outside the drum channel; the player's own event
// is never changed, so a looping song is shifted once per pass.
int PlayEvent(void* data, fluid_midi_event_t* event) {
    Player& p = *static_cast<Player*>(data);
    const int type = Fluid().fluid_midi_event_get_type(event);
    const int channel = Fluid().fluid_midi_event_get_channel(event);
    if ((type == 0x80 || type == 0x90 || type == 0xA0) && channel != kDrumChannel && p.keyShift != 0) {
        const int key = Fluid().fluid_midi_event_get_key(event) + p.keyShift;
        if (key < 0 || key > 127) return FLUID_OK;
        const int value = Fluid().fluid_midi_event_get_velocity(event);
        if (type == 0x90) return Fluid().fluid_synth_noteon(p.synth, channel, key, value);
        if (type == 0x80) return Fluid().fluid_synth_noteoff(p.synth, channel, key);
        return Fluid().fluid_synth_key_pressure(p.synth, channel, key, value);
    }
    return Fluid().fluid_synth_handle_midi_event(p.synth, event);
}

// Ends the song in play, with every voice cut. Called with the lock held.
void StopSong(Player& p) {
    if (p.player) {
        Fluid().fluid_player_stop(p.player);
        Fluid().delete_fluid_player(p.player);
        p.player = nullptr;
    }
    if (p.synth) {
        Fluid().fluid_synth_all_sounds_off(p.synth, -1);
        Fluid().fluid_synth_system_reset(p.synth);
        // The cut voices fade out over the next block and the chorus's delay
        // lines still hold them: about 50 ms rendered here and thrown away,
        // so none of it reaches the next song.
        float scratch[2][kBlock * 4];
        for (int i = 0; i < 10; ++i) Fluid().fluid_synth_write_float(p.synth, kBlock * 4, scratch[0], 0, 1, scratch[1], 0, 1);
    }
    p.left.clear();
    p.right.clear();
    p.ready = 0;
    p.playing.reset();
    p.playingId = 0;
    p.active = false;
    p.paused = false;
}

template <typename T>
T Saturate(double v) {
    return static_cast<T>(std::clamp(v, static_cast<double>(std::numeric_limits<T>::min()),
                                     static_cast<double>(std::numeric_limits<T>::max())));
}

// The sink's extra source: renders the synth at the sink's rate and adds it.
void Render(void* user, void* frames, int count, const AudioSinkFormat& format) {
    Player& p = *static_cast<Player*>(user);
    std::lock_guard l(p.lock);
    if (!p.synth || !p.active || p.paused || count <= 0) return;
    const std::size_t want = static_cast<std::size_t>(count);
    if (p.ready < want) {
        const std::size_t used = p.left.size() - p.ready;
        const std::size_t more = (want - p.ready + kBlock - 1) / kBlock * kBlock;
        // Frames already handed on go; the ones kept move to the front.
        p.left.erase(p.left.begin(), p.left.begin() + static_cast<std::ptrdiff_t>(used));
        p.right.erase(p.right.begin(), p.right.begin() + static_cast<std::ptrdiff_t>(used));
        p.left.resize(p.ready + more, 0.0f);
        p.right.resize(p.ready + more, 0.0f);
        Fluid().fluid_synth_write_float(p.synth, static_cast<int>(more), p.left.data(), static_cast<int>(p.ready), 1,
                                p.right.data(), static_cast<int>(p.ready), 1);
        p.ready += more;
    }
    const std::size_t first = p.left.size() - p.ready;
    p.ready -= want;
    const int channels = format.channels;
    for (int i = 0; i < count; ++i) {
        const float l = p.left[first + static_cast<std::size_t>(i)] * p.gain;
        const float r = p.right[first + static_cast<std::size_t>(i)] * p.gain;
        for (int c = 0; c < channels && c < 2; ++c) {
            const float v = channels == 1 ? (l + r) * 0.5f : c == 0 ? l : r;
            const std::size_t at = static_cast<std::size_t>(i) * channels + static_cast<std::size_t>(c);
            if (format.floatSamples) {
                static_cast<float*>(frames)[at] += v;
            } else if (format.bits == 16) {
                auto* s = static_cast<std::int16_t*>(frames) + at;
                *s = Saturate<std::int16_t>(*s + std::round(static_cast<double>(v) * 32767.0));
            } else if (format.bits == 8) {
                // Unsigned, silence at 128.
                auto* s = static_cast<std::uint8_t*>(frames) + at;
                const double sum = std::round((*s - 128) + static_cast<double>(v) * 127.0);
                *s = static_cast<std::uint8_t>(std::clamp(sum, -128.0, 127.0) + 128.0);
            } else {
                auto* s = static_cast<std::int32_t*>(frames) + at;
                *s = Saturate<std::int32_t>(*s + std::round(static_cast<double>(v) * 2147483647.0));
            }
        }
    }
}

void DeleteSynth(Player& p) {
    StopSong(p);
    if (p.synth) Fluid().delete_fluid_synth(p.synth);
    if (p.settings) Fluid().delete_fluid_settings(p.settings);
    p.synth = nullptr;
    p.settings = nullptr;
}

std::string SoundFontPath() {
    const char* path = std::getenv("VUDAV_SOUNDFONT");
    return path && *path ? path : kDefaultSoundFont;
}

}  // namespace

float MidiMasterGain(int volume) {
    if (volume <= -127) return 0.0f;
    if (volume >= 0) return 1.0f;
    const float g = static_cast<float>(volume + 127) / 127.0f;
    return g * g;
}

int GGS4OpenDevice(int device, HWND) {
    if (device != kMidiDefaultDevice && device != kMidiAlternateDevice) return kMidiBadArgument;
    std::lock_guard open(g_openLock);
    Player& p = P();
    {
        std::lock_guard l(p.lock);
        if (p.open) return kMidiOk;
    }
    if (!LoadFluid()) {
        OutputDebugStringA("MIDI player: the synth library " VUDAV_FLUIDSYNTH_SONAME " could not be loaded\n");
        return kMidiSynthFailure;
    }
    static std::once_flag logOnce;
    std::call_once(logOnce, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) Fluid().fluid_set_log_function(level, &LogToDebugOutput, nullptr);
    });
    // The sink is shared when the library's output runs, else opened here.
    if (!AcquireAudioSink(true)) return kMidiSynthFailure;
    const AudioSinkFormat format = CurrentAudioSinkFormat();
    bool ok;
    {
        std::lock_guard l(p.lock);
        p.settings = Fluid().new_fluid_settings();
        ok = p.settings != nullptr;
        if (ok) {
            Fluid().fluid_settings_setnum(p.settings, "synth.sample-rate", format.rate);
            // The player runs on the synth's own samples, never on a timer thread.
            Fluid().fluid_settings_setstr(p.settings, "player.timing-source", "sample");
            p.synth = Fluid().new_fluid_synth(p.settings);
            ok = p.synth && Fluid().fluid_synth_sfload(p.synth, SoundFontPath().c_str(), 1) != FLUID_FAILED;
        }
        if (ok) {
            p.open = true;
            // A device opened again starts at the file's tempo and full volume.
            p.tempo = 1.0;
            p.gain = 1.0f;
        } else {
            OutputDebugStringA(("MIDI player: no synth with the sound font " + SoundFontPath() + "\n").c_str());
            DeleteSynth(p);
        }
    }
    if (!ok) {
        ReleaseAudioSink();
        return kMidiSynthFailure;
    }
    AddAudioSinkSource(&Render, &p);
    return kMidiOk;
}

void GGS4CloseDevice() {
    std::lock_guard open(g_openLock);
    Player& p = P();
    {
        std::lock_guard l(p.lock);
        if (!p.open) return;
    }
    // Once removed, the sink no longer renders it.
    RemoveAudioSinkSource(&Render, &p);
    {
        std::lock_guard l(p.lock);
        DeleteSynth(p);
        p.open = false;
    }
    ReleaseAudioSink();
}

int GGS4Play(DWORD option, int id, int startMs, int, int keyShift) {
    Player& p = P();
    std::lock_guard l(p.lock);
    if (!p.open) return kMidiNotOpen;
    const auto it = p.list.find(id);
    if (it == p.list.end()) return kMidiNoSuchSong;
    StopSong(p);
    const midi::MidiFileInfo& info = it->second->Info;
    p.player = Fluid().new_fluid_player(p.synth);
    if (!p.player) return kMidiSynthFailure;
    Fluid().fluid_player_set_playback_callback(p.player, &PlayEvent, &p);
    if (Fluid().fluid_player_add_mem(p.player, info.Image.data(), info.Image.size()) != FLUID_OK) {
        StopSong(p);
        return kMidiSynthFailure;
    }
    Fluid().fluid_player_set_loop(p.player, option & kMidiPlayLoop ? -1 : 1);
    Fluid().fluid_player_set_tempo(p.player, FLUID_PLAYER_TEMPO_INTERNAL, p.tempo);
    if (startMs > 0) {
        const double tick = std::min(midi::MidiMillisecondsToTicks(info, startMs), static_cast<double>(info.EndTick));
        Fluid().fluid_player_seek(p.player, static_cast<int>(tick));
    }
    if (Fluid().fluid_player_play(p.player) != FLUID_OK) {
        StopSong(p);
        return kMidiSynthFailure;
    }
    p.playing = it->second;
    p.playingId = id;
    // Any shift past 127 semitones drops every note; the bound keeps the
    // shifted key's sum in range.
    p.keyShift = std::clamp(keyShift, -128, 128);
    p.active = true;
    return kMidiOk;
}

int GGS4Stop(int) {
    Player& p = P();
    std::lock_guard l(p.lock);
    if (!p.open) return kMidiNotOpen;
    StopSong(p);
    return kMidiOk;
}

int GGS4Pause() {
    Player& p = P();
    std::lock_guard l(p.lock);
    if (!p.open) return kMidiNotOpen;
    if (p.active) p.paused = true;
    return kMidiOk;
}

int GGS4Restart() {
    Player& p = P();
    std::lock_guard l(p.lock);
    if (!p.open) return kMidiNotOpen;
    p.paused = false;
    return kMidiOk;
}

int GGS4SetMasterTempo(float tempo) {
    if (!(tempo > 0.0f)) return kMidiBadArgument;
    Player& p = P();
    std::lock_guard l(p.lock);
    // The player's range for a tempo multiplier.
    p.tempo = std::clamp(static_cast<double>(tempo), 0.001, 1000.0);
    if (p.player) Fluid().fluid_player_set_tempo(p.player, FLUID_PLAYER_TEMPO_INTERNAL, p.tempo);
    return kMidiOk;
}

int GGS4SetMasterVolume(int volume) {
    Player& p = P();
    std::lock_guard l(p.lock);
    p.gain = MidiMasterGain(volume);
    return kMidiOk;
}

int GGS4GetPlayerStatus(MidiPlayerStatus* status, int size) {
    if (!status || size < static_cast<int>(sizeof(MidiPlayerStatus))) return kMidiBadArgument;
    Player& p = P();
    std::lock_guard l(p.lock);
    MidiPlayerStatus s{};
    if (p.player && p.playing) {
        const bool done = Fluid().fluid_player_get_status(p.player) == FLUID_PLAYER_DONE;
        s.State = done ? kMidiStopped : p.paused ? kMidiPaused : kMidiPlaying;
        s.SongId = p.playingId;
        const int tick = std::max(Fluid().fluid_player_get_current_tick(p.player), 0);
        s.PositionTick = tick;
        s.PositionMs = Saturate<std::int32_t>(midi::MidiTicksToMilliseconds(p.playing->Info, tick));
        s.KeyShift = p.keyShift;
    }
    *status = s;
    return kMidiOk;
}

int GGS4AddListFromMemory(const void* image, int size, DWORD, int id) {
    if (!image || size <= 0) return kMidiBadArgument;
    auto song = std::make_shared<Song>();
    if (!midi::ReadMidiFile(image, static_cast<std::size_t>(size), &song->Info)) {
        OutputDebugStringA("MIDI player: a damaged MIDI image was refused\n");
        return kMidiDamagedImage;
    }
    Player& p = P();
    std::lock_guard l(p.lock);
    p.list[id] = std::move(song);
    return kMidiOk;
}

int GGS4DeleteListItem(int id) {
    Player& p = P();
    std::lock_guard l(p.lock);
    return p.list.erase(id) ? kMidiOk : kMidiNoSuchSong;
}

void GGS4ClearList() {
    Player& p = P();
    std::lock_guard l(p.lock);
    p.list.clear();
}

int GGS4GetSmfInformation(MidiSongInformation* information, int size, int id) {
    if (!information || size < static_cast<int>(sizeof(MidiSongInformation))) return kMidiBadArgument;
    Player& p = P();
    std::lock_guard l(p.lock);
    const auto it = p.list.find(id);
    if (it == p.list.end()) return kMidiNoSuchSong;
    const midi::MidiFileInfo& info = it->second->Info;
    MidiSongInformation s{};
    s.Format = info.Format;
    s.LengthMs = Saturate<std::int32_t>(midi::MidiTicksToMilliseconds(info, static_cast<double>(info.EndTick)));
    s.LengthTicks = Saturate<std::int32_t>(static_cast<double>(info.EndTick));
    s.Division = info.Division;
    s.TrackCount = info.TrackCount;
    s.NoteCount = Saturate<std::int32_t>(info.NoteCount);
    s.FirstTempo = static_cast<std::int32_t>(info.Tempos.front().MicrosecondsPerQuarter);
    s.TempoChanges = static_cast<std::int32_t>(info.Tempos.size()) - 1;
    s.ImageSize = Saturate<std::int32_t>(static_cast<double>(info.Image.size()));
    *information = s;
    return kMidiOk;
}

}  // namespace host
