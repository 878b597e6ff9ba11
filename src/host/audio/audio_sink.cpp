#include "host/audio/audio_sink.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "host/audio/audio_devices.h"
#include "host/audio/audio_internal.h"
#include "host/diagnostics.h"
#include "host/library_symbols.h"
#include "host/testing.h"

namespace host {
std::string DefaultAudioDeviceName();

namespace {

struct Source {
    AudioSinkSource fn;
    void* user;
};

// Lock order: the open lock (g_openLock), then SDL's own device lock, then
// the sink's lock, then whatever the sources take (SDL calls the device
// callback with its device lock held, and the callback takes the sink's
// lock and calls the sources). So SDL's audio functions are called with the
// open lock alone, never with the sink's lock held, and a source never calls
// back into the sink.
struct Sink {
    std::mutex lock;  // queue, sources, format, kind, users and device
    AudioSinkKind kind = AudioSinkKind::Closed;
    int users = 0;
    AudioSinkFormat format;
    std::string name;
    SDL_AudioDeviceID device = 0;
    bool sdlAudioInit = false;  // under the open lock

    std::vector<std::uint8_t> queue;
    UINT capacity = 0, readFrame = 0, queued = 0;
    bool running = false;
    std::uint64_t played = 0;
    std::vector<Source> sources;

    std::thread nullThread;
    std::mutex nullWait;
    std::condition_variable nullWake;
    bool nullStop = false;
};

// Never destroyed: threads that still run while the process ends (the
// device's own, a render thread the program did not stop) may reach the
// sink after static destruction has begun.
Sink& S() {
    static Sink* s = new Sink;
    return *s;
}

// Opening and the last release, one at a time: a release that closes the
// device must not overlap an acquire that opens the next one. Also guards
// SDL's audio subsystem being up.
std::mutex g_openLock;
bool g_ended = false;  // the process is ending; nothing opens any more

std::mutex g_hookLock;
bool g_pull = false;
bool g_noDevice = false;
bool g_forceNotAligned = false;
bool g_endpointFailing = false;
std::string g_formatOverride;
bool g_formatOverrideSet = false;

struct Pins {
    bool format = false, channels = false, rate = false;
    AudioSinkFormat f;
};

// "s16:2:44100": any field may be left empty; a bad text pins nothing.
Pins ParseFormat(const char* text) {
    Pins p;
    if (!text || !*text) return p;
    std::string s(text);
    std::string parts[3];
    int n = 0;
    for (char c : s) {
        if (c == ':') {
            if (++n > 2) return Pins{};
        } else {
            parts[n] += c;
        }
    }
    Pins out;
    if (parts[0] == "f32") out.format = true, out.f.floatSamples = 1, out.f.bits = 32;
    else if (parts[0] == "s16") out.format = true, out.f.floatSamples = 0, out.f.bits = 16;
    else if (parts[0] == "s32") out.format = true, out.f.floatSamples = 0, out.f.bits = 32;
    else if (parts[0] == "u8") out.format = true, out.f.floatSamples = 0, out.f.bits = 8;
    else if (!parts[0].empty()) return Pins{};
    auto number = [](const std::string& t, int lo, int hi, int* v) {
        if (t.empty()) return true;
        char* end = nullptr;
        const long x = std::strtol(t.c_str(), &end, 10);
        if (*end || x < lo || x > hi) return false;
        *v = static_cast<int>(x);
        return true;
    };
    int ch = 0, rate = 0;
    if (!number(parts[1], 1, 8, &ch) || !number(parts[2], 8000, 384000, &rate)) return Pins{};
    if (ch) out.channels = true, out.f.channels = ch;
    if (rate) out.rate = true, out.f.rate = rate;
    return out;
}

Pins CurrentPins() {
    std::lock_guard l(g_hookLock);
    if (g_formatOverrideSet) return ParseFormat(g_formatOverride.c_str());
    return ParseFormat(std::getenv("VUDAV_AUDIO_FORMAT"));
}

// The block the output asks for: queued frames, zeros, then the sources.
// Called with the sink's lock held.
void Render(Sink& s, std::uint8_t* out, int frames) {
    const int block = s.format.BlockAlign();
    int copied = 0;
    if (s.running) {
        const UINT take = std::min<UINT>(s.queued, static_cast<UINT>(frames));
        while (copied < static_cast<int>(take)) {
            const UINT run = std::min<UINT>(take - copied, s.capacity - s.readFrame);
            std::memcpy(out + static_cast<std::size_t>(copied) * block,
                        s.queue.data() + static_cast<std::size_t>(s.readFrame) * block,
                        static_cast<std::size_t>(run) * block);
            copied += static_cast<int>(run);
            s.readFrame = (s.readFrame + run) % s.capacity;
        }
        s.queued -= take;
        s.played += static_cast<std::uint64_t>(frames);
    }
    std::memset(out + static_cast<std::size_t>(copied) * block, s.format.bits == 8 ? 0x80 : 0,
                static_cast<std::size_t>(frames - copied) * block);
    for (const Source& src : s.sources) src.fn(src.user, out, frames, s.format);
}

void SDLCALL DeviceCallback(void*, Uint8* stream, int len) {
    Sink& s = S();
    std::lock_guard l(s.lock);
    const int block = s.format.BlockAlign();
    Render(s, stream, block ? len / block : 0);
}

// Real-time pace without a device: renders whatever time has passed, in
// period-sized blocks, and throws the frames away.
void NullThread() {
    Sink& s = S();
    std::vector<std::uint8_t> scratch;
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t rendered = 0;
    std::unique_lock w(s.nullWait);
    while (!s.nullStop) {
        int rate, period, block;
        {
            std::lock_guard l(s.lock);
            rate = s.format.rate, period = s.format.periodFrames, block = s.format.BlockAlign();
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const std::uint64_t due =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()) *
            static_cast<std::uint64_t>(rate) / 1000000u;
        scratch.resize(static_cast<std::size_t>(period) * block);
        while (rendered + static_cast<std::uint64_t>(period) <= due) {
            std::lock_guard l(s.lock);
            Render(s, scratch.data(), period);
            rendered += static_cast<std::uint64_t>(period);
        }
        s.nullWake.wait_for(w, std::chrono::microseconds(1000000LL * period / std::max(rate, 1)));
    }
}

// The ALSA library prints its own complaints on standard error (no card, no
// default PCM: sixteen lines on a machine without sound) while SDL probes
// it. Its error handler, set in the one copy of the library a process loads
// (SDL loads it by the same name), sends them to the program's log instead,
// or nowhere when it keeps none; the host says in one line what they mean.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* format, ...);

__attribute__((format(printf, 5, 6))) void AlsaComplaint(const char*, int, const char* function, int,
                                                         const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ForwardDiagnostic(std::string("sound library: ") + (function ? function : "?") + ": " + text);
}

void QuietSoundLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A driver asked for by name that reaches no ALSA (the tests' dummy
        // driver) loads nothing more.
        const char* driver = SDL_getenv("SDL_AUDIODRIVER");
        if (driver && *driver && !std::strstr(driver, "alsa") && !std::strstr(driver, "sndio")) return;
        // Never closed: the handler set in it points here.
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        int (*setHandler)(AlsaErrorHandler) = nullptr;
        if (alsa && FindSymbol(alsa, "snd_lib_error_set_handler", &setHandler)) setHandler(&AlsaComplaint);
    });
}

// Said once a process: the sound goes on, unheard, on the null output.
void ReportNoSoundDevice() {
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) ReportDiagnostic("no sound device found; the game runs silent");
}

// SDL's audio up, under the open lock; false (and the line above) when no
// driver starts.
bool InitSdlAudio(Sink& s) {
    if (s.sdlAudioInit) return true;
    QuietSoundLibraries();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ReportNoSoundDevice();
        return false;
    }
    s.sdlAudioInit = true;
    return true;
}

// Opens the SDL device, paused, with the open lock held and not the sink's:
// SDL takes its device lock here, which the callback holds while it takes
// the sink's lock. The device and its format go to the caller.
SDL_AudioDeviceID OpenDevice(Sink& s, const Pins& pins, AudioSinkFormat* format) {
    if (!InitSdlAudio(s)) return 0;
    SDL_AudioSpec want{}, have{};
    want.freq = pins.f.rate;
    want.format = pins.f.floatSamples ? AUDIO_F32SYS
                  : pins.f.bits == 8   ? AUDIO_U8
                  : pins.f.bits == 16  ? AUDIO_S16SYS
                                       : AUDIO_S32SYS;
    want.channels = static_cast<Uint8>(pins.f.channels);
    want.samples = static_cast<Uint16>(std::max(pins.f.rate / 100, 64));
    want.callback = &DeviceCallback;
    // The format and the period never change: SDL converts and buffers what
    // the device does otherwise (a changed period also handed the callback
    // more bytes than its block held).
    int allowed = 0;
    if (!pins.rate) allowed |= SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
    if (!pins.channels) allowed |= SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowed);
    if (id == 0) {
        ReportNoSoundDevice();
        return 0;
    }
    *format = pins.f;
    format->rate = have.freq;
    format->channels = have.channels;
    format->periodFrames = want.samples;
    return id;
}

// Closes the device and stops the null thread. Called with the open lock
// held and the sink's lock not held: closing waits for a running callback,
// which takes the sink's lock. Once it returns nothing renders any more.
void StopOutput(Sink& s) {
    SDL_AudioDeviceID device = 0;
    std::thread thread;
    {
        std::lock_guard l(s.lock);
        device = s.device;
        s.device = 0;
        thread = std::move(s.nullThread);
    }
    if (device) SDL_CloseAudioDevice(device);
    if (thread.joinable()) {
        {
            std::lock_guard w(s.nullWait);
            s.nullStop = true;
        }
        s.nullWake.notify_all();
        thread.join();
    }
}

// An output still open when the process ends stops before anything its
// callback or the extra sources read is destroyed: static objects made
// before the first acquire outlive this call.
void StopOutputAtExit() {
    std::lock_guard open(g_openLock);
    g_ended = true;
    StopOutput(S());
}

}  // namespace

bool AudioDeviceAvailable() {
    if (audio_internal::NoDeviceForced()) return false;
    if (audio_internal::PullSinkOn()) return true;
    Sink& s = S();
    std::lock_guard open(g_openLock);
    {
        std::lock_guard l(s.lock);
        if (s.kind == AudioSinkKind::Device) return true;
    }
    if (!InitSdlAudio(s)) return false;
    return SDL_GetCurrentAudioDriver() != nullptr;
}

bool AcquireAudioSink(bool preferDevice) {
    Sink& s = S();
    const bool pull = audio_internal::PullSinkOn();
    const bool tryDevice = preferDevice && !pull && !audio_internal::NoDeviceForced();
    Pins pins = CurrentPins();
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(&StopOutputAtExit); });
    std::lock_guard open(g_openLock);
    {
        std::lock_guard l(s.lock);
        if (s.users > 0) {
            ++s.users;
            return true;
        }
        if (g_ended) return false;
    }
    // Only this call opens, under the open lock: the device callback, the
    // one other user of the sink's lock until it is published, renders
    // nothing before the device is unpaused below.
    AudioSinkFormat deviceFormat;
    const SDL_AudioDeviceID id = tryDevice ? OpenDevice(s, pins, &deviceFormat) : 0;
    const std::string deviceName = id ? DefaultAudioDeviceName() : std::string();
    std::unique_lock l(s.lock);
    s.queue.clear();
    s.capacity = s.readFrame = s.queued = 0;
    s.running = false;
    s.played = 0;
    if (id) {
        s.device = id;
        s.format = deviceFormat;
        s.name = deviceName;
        s.kind = AudioSinkKind::Device;
        s.users = 1;
        l.unlock();
        SDL_PauseAudioDevice(id, 0);
        return true;
    }
    s.format = pins.f;
    s.format.periodFrames = std::max(s.format.rate / 100, 1);
    s.users = 1;
    if (pull) {
        s.kind = AudioSinkKind::Pull;
        s.name = "Test pull output";
        return true;
    }
    s.kind = AudioSinkKind::Null;
    s.name = "Null output";
    l.unlock();
    {
        std::lock_guard w(s.nullWait);
        s.nullStop = false;
    }
    s.nullThread = std::thread(&NullThread);
    return true;
}

void ReleaseAudioSink() {
    Sink& s = S();
    std::lock_guard open(g_openLock);
    {
        std::lock_guard l(s.lock);
        if (s.users <= 0 || --s.users > 0) return;
    }
    StopOutput(s);
    {
        std::lock_guard l(s.lock);
        s.kind = AudioSinkKind::Closed;
        s.running = false;
        s.queue.clear();
        s.queue.shrink_to_fit();
        s.capacity = s.queued = s.readFrame = 0;
    }
    if (s.sdlAudioInit) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.sdlAudioInit = false;
    }
}

std::string DefaultAudioDeviceName() {
    if (audio_internal::PullSinkOn()) return "Test pull output";
    const char* driver = SDL_GetCurrentAudioDriver();
    return std::string("SDL ") + (driver ? driver : "?") + ": default device";
}

namespace {

// The sink's device is gone: what renders into it goes on at real-time
// pace on the null sink, so per-buffer cursors keep moving and sounds end
// (nothing would consume them otherwise) until the users open anew.
void FallToNullSink() {
    Sink& s = S();
    std::lock_guard open(g_openLock);
    {
        std::lock_guard l(s.lock);
        if (s.kind != AudioSinkKind::Device || g_ended) return;
    }
    StopOutput(s);
    {
        std::lock_guard l(s.lock);
        s.kind = AudioSinkKind::Null;
        s.name = "Null output";
    }
    {
        std::lock_guard w(s.nullWait);
        s.nullStop = false;
    }
    s.nullThread = std::thread(&NullThread);
}

}  // namespace

std::uint32_t AudioSinkDeviceIdForTesting() {
    std::lock_guard l(S().lock);
    return S().device;
}

void audio::OnSdlAudioDeviceEvent(bool added, std::uint32_t which, bool capture) {
    if (capture) return;
    bool raise;
    bool lost = false;
    {
        Sink& s = S();
        std::lock_guard l(s.lock);
        // SDL reports every device present at start as added: only a device
        // that comes while no device plays, or the loss of ours, counts.
        lost = !added && s.kind == AudioSinkKind::Device && which == s.device;
        raise = added ? s.kind != AudioSinkKind::Device : lost;
    }
    if (lost) FallToNullSink();
    if (raise) {
        for (int role = 0; role < 3; ++role) audio_internal::RaiseDefaultDeviceChanged(0, role);
    }
}

AudioSinkKind CurrentAudioSinkKind() {
    std::lock_guard l(S().lock);
    return S().kind;
}

AudioSinkFormat CurrentAudioSinkFormat() {
    std::lock_guard l(S().lock);
    return S().format;
}

std::string CurrentAudioSinkName() {
    std::lock_guard l(S().lock);
    return S().name;
}

void AddAudioSinkSource(AudioSinkSource source, void* user) {
    std::lock_guard l(S().lock);
    S().sources.push_back({source, user});
}

void RemoveAudioSinkSource(AudioSinkSource source, void* user) {
    std::lock_guard l(S().lock);
    auto& v = S().sources;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Source& x) { return x.fn == source && x.user == user; }),
            v.end());
}

void ConfigureAudioQueue(UINT capacityFrames) {
    Sink& s = S();
    std::lock_guard l(s.lock);
    s.capacity = capacityFrames;
    s.queue.assign(static_cast<std::size_t>(capacityFrames) * s.format.BlockAlign(), 0);
    s.readFrame = s.queued = 0;
    s.running = false;
    s.played = 0;
}

UINT AudioQueuedFrames() {
    std::lock_guard l(S().lock);
    return S().queued;
}

UINT AudioQueueCapacity() {
    std::lock_guard l(S().lock);
    return S().capacity;
}

UINT WriteAudioQueue(const void* data, UINT frames) {
    Sink& s = S();
    std::lock_guard l(s.lock);
    if (!s.capacity) return 0;
    const int block = s.format.BlockAlign();
    frames = std::min(frames, s.capacity - s.queued);
    const auto* in = static_cast<const std::uint8_t*>(data);
    UINT done = 0;
    while (done < frames) {
        const UINT at = (s.readFrame + s.queued) % s.capacity;
        const UINT run = std::min(frames - done, s.capacity - at);
        std::memcpy(s.queue.data() + static_cast<std::size_t>(at) * block, in + static_cast<std::size_t>(done) * block,
                    static_cast<std::size_t>(run) * block);
        done += run;
        s.queued += run;
    }
    return frames;
}

void RunAudioQueue(bool running) {
    std::lock_guard l(S().lock);
    S().running = running;
}

std::uint64_t AudioFramesPlayed() {
    std::lock_guard l(S().lock);
    return S().played;
}

// ---- test hooks ----

bool audio_internal::PullSinkOn() {
    std::lock_guard l(g_hookLock);
    return g_pull;
}

bool audio_internal::NoDeviceForced() {
    std::lock_guard l(g_hookLock);
    return g_noDevice;
}

bool audio_internal::EndpointFailing() {
    {
        std::lock_guard l(g_hookLock);
        if (g_endpointFailing) return true;
    }
    const char* env = std::getenv("VUDAV_AUDIO_ENDPOINT");
    return env && std::strcmp(env, "off") == 0;
}

void SetAudioEndpointFailing(bool failing) {
    std::lock_guard l(g_hookLock);
    g_endpointFailing = failing;
}

bool audio_internal::TakeForcedNotAligned() {
    std::lock_guard l(g_hookLock);
    const bool f = g_forceNotAligned;
    g_forceNotAligned = false;
    return f;
}

void SetAudioPullSink(bool on) {
    std::lock_guard l(g_hookLock);
    g_pull = on;
}

void SetNoAudioDevice(bool on) {
    std::lock_guard l(g_hookLock);
    g_noDevice = on;
}

void ForceAudioBufferSizeNotAlignedOnce() {
    std::lock_guard l(g_hookLock);
    g_forceNotAligned = true;
}

void SetAudioFormatOverride(const char* format) {
    std::lock_guard l(g_hookLock);
    g_formatOverrideSet = format != nullptr;
    g_formatOverride = format ? format : "";
}

int PullAudioFrames(void* out, int frames) {
    Sink& s = S();
    std::lock_guard l(s.lock);
    if (s.kind != AudioSinkKind::Pull || frames <= 0) return 0;
    Render(s, static_cast<std::uint8_t*>(out), frames);
    return frames;
}

}  // namespace host
