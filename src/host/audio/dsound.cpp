// The per-buffer output over the audio sink: a device, its primary buffer
// and its secondary buffers, mixed on the sink's thread.
#include "host/audio/dsound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "host/audio/audio_sink.h"
#include "host/com/com_object.h"
#include "host/testing.h"
#include "host/utf.h"

namespace host {
namespace dsound_detail {
namespace {

// ---- test switches ----
std::mutex g_dsHookLock;
// Set through SetDirectSoundFailingForTesting. While true, Initialize reports DSERR_NODRIVER and
// enumeration lists no device.
bool g_deviceFailing = false;
// A secondary buffer whose flags contain every bit set here is refused with DSERR_CONTROLUNAVAIL.
// 0 refuses nothing.
DWORD g_refusedFlags = 0;
// Read only by GetCaps, as the highest secondary rate it reports.
DWORD g_maxRate = DSBFREQUENCY_MAX;
// Rises when a buffer is constructed and falls when its last reference goes, so shells waiting in
// a device's queue are not counted.
std::atomic<int> g_liveBuffers{0};

// Each reader takes g_dsHookLock, so a test may flip a switch from another thread while a device
// is in use.
bool DeviceFailing() {
    std::lock_guard l(g_dsHookLock);
    return g_deviceFailing;
}
DWORD RefusedFlags() {
    std::lock_guard l(g_dsHookLock);
    return g_refusedFlags;
}
DWORD MaxRate() {
    std::lock_guard l(g_dsHookLock);
    return g_maxRate;
}

// Released buffers kept as shells, so a call through a stale pointer
// answers an error instead of touching freed memory; the oldest go first.
constexpr std::size_t kShellsKept = 1024;

// Attenuation in hundredths of a decibel as a linear factor; the floor is
// silence.
double Attenuation(LONG hundredths) {
    if (hundredths <= DSBVOLUME_MIN) return 0.0;
    if (hundredths >= 0) return 1.0;
    // Example: -600 gives 10^-0.3, about 0.501, so every 600 hundredths roughly halves the
    // amplitude, and -2000 gives 0.1. Anything at or below DSBVOLUME_MIN is exactly 0, and any
    // non-negative value is exactly 1.
    return std::pow(10.0, static_cast<double>(hundredths) / 2000.0);
}

// Primary formats allow only 1 or 2 channels of 8- or 16-bit PCM. Secondary formats allow up to 8
// channels of PCM at 8, 16, 24 or 32 bits, or 32-bit float. WAVE_FORMAT_EXTENSIBLE is judged as
// PCM by its bit depth alone. nBlockAlign must be exactly one frame: stereo 16-bit needs 4, so 2
// is refused.
bool FormatUsable(const WAVEFORMATEX& f, bool primary) {
    if (f.nChannels == 0 || f.nChannels > (primary ? 2 : 8)) return false;
    if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
    const bool pcm = f.wFormatTag == WAVE_FORMAT_PCM || f.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    const bool flt = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    if (!pcm && !flt) return false;
    if (flt && (primary || f.wBitsPerSample != 32)) return false;
    if (pcm && f.wBitsPerSample != 8 && f.wBitsPerSample != 16 &&
        (primary || (f.wBitsPerSample != 24 && f.wBitsPerSample != 32)))
        return false;
    return f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

class Device;

// The bytes of a buffer, shared by its duplicates.
struct BufferData {
    // Each buffer holds a shared_ptr to this, and Kill drops that share, so the bytes outlive a
    // retired original for as long as any duplicate is live.
    std::vector<std::uint8_t> bytes;
};

// Most methods go through BUFFER_LOCK. They take the device's lock, the same one Mix holds while
// it reads and advances playing buffers, and they refuse a retired shell.
class Buffer final : public IDirectSoundBuffer {
public:
    Buffer(Device* device, DWORD flags, std::shared_ptr<BufferData> data, const WAVEFORMATEX& format);
    HRESULT QueryInterface(const IID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCaps(DSBCAPS* caps) override;
    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override;
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFrequency(DWORD* frequency) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Initialize(IDirectSound*, const DSBUFFERDESC*) override { return DSERR_ALREADYINITIALIZED; }
    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                 DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override;
    HRESULT Restore() override { return DS_OK; }

    // Adds `count` frames into L/R accumulators at the sink's rate; called
    // with the device's lock held.
    void MixInto(double* acc, int count, int sinkRate);
    // Fixed by the creation flags. A primary buffer has no bytes of its own and stands for the
    // device's master volume, pan and format.
    bool Primary() const { return flags_ & DSBCAPS_PRIMARYBUFFER; }
    DWORD Flags() const { return flags_; }
    std::shared_ptr<BufferData> Data() const { return data_; }
    const WAVEFORMATEX& Format() const { return format_; }
    // Turns a retired buffer into a shell. dead_ makes every locked method answer
    // DSERR_INVALIDCALL, dropping data_ gives up this buffer's share of the bytes, and clearing
    // playing_ keeps the mixer off it.
    void Kill() {
        dead_ = true;
        data_.reset();
        playing_ = false;
    }

private:
    // Private, so a buffer ends only through Release, which hands it to Retire, and through the
    // device's shell queue. Device is a friend for that reason.
    ~Buffer() = default;
    friend class Device;
    // A zero nBlockAlign gives 0 frames rather than dividing by zero. Example: 1000 bytes at
    // nBlockAlign 4 is 250 frames.
    std::uint32_t Frames() const {
        return format_.nBlockAlign ? static_cast<std::uint32_t>(data_->bytes.size() / format_.nBlockAlign) : 0;
    }
    DWORD WriteCursor() const;
    // A frame as two values on the 16-bit scale.
    void ReadFrame(std::uint32_t frame, double& left, double& right) const;

    Device* device_;
    // Starts at 1 for the creator. Once it reaches 0 it never rises again, see AddRef.
    std::atomic<ULONG> refs_{1};
    bool dead_ = false;
    DWORD flags_;
    std::shared_ptr<BufferData> data_;
    WAVEFORMATEX format_;
    LONG volume_ = 0;
    LONG pan_ = 0;
    // Starts at the format's own rate. Against the sink's rate it sets how many source frames each
    // output frame consumes.
    DWORD frequency_;  // Hz
    bool playing_ = false;
    // Taken from each Play call. When it is false, the mixer stops the buffer at its end.
    bool looping_ = false;
    // Index of the next frame the mixer reads. The play cursor in bytes is this times nBlockAlign.
    std::uint32_t position_ = 0;  // frames
    // Stays 0 while the buffer plays at the sink's rate, which lets MixInto copy frames without
    // interpolating.
    double fraction_ = 0.0;       // of a frame, while resampling
};

// Holds the live buffers, the shells of retired ones, the primary format and the master controls.
// The sink calls Mix on its own thread through MixCallback, and all of this is read and written
// under lock_.
class Device final : public IDirectSound {
public:
    Device() = default;
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDirectSound) {
            *object = static_cast<IDirectSound*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    // Each live buffer holds one reference, taken in its constructor. The device therefore
    // outlives its buffers even when the application releases it first.
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // The sink is called without the device's lock: the sink holds its own
    // lock while it calls the mix, which takes the device's.
    HRESULT Initialize(const GUID* device) override {
        {
            // initializing_ is set under the lock, then the lock is dropped while the sink is
            // opened. A racing second Initialize sees the flag and is refused instead of opening
            // the sink twice.
            std::lock_guard l(lock_);
            if (initialized_ || initializing_) return DSERR_ALREADYINITIALIZED;
            initializing_ = true;
        }
        const HRESULT hr = OpenOnSink(device);
        std::lock_guard l(lock_);
        initializing_ = false;
        // A failed open leaves initialized_ false, so Initialize may be tried again.
        initialized_ = hr == DS_OK;
        return hr;
    }

    // Checks run in order: output pointer, aggregation, descriptor size, then under the lock
    // initialization and cooperative level. A device with no SetCooperativeLevel call yet gets
    // DSERR_PRIOLEVELNEEDED.
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, IUnknown* outer) override {
        if (!out) return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (outer) return DSERR_NOAGGREGATION;
        if (!desc || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
        std::lock_guard l(lock_);
        if (!initialized_) return DSERR_UNINITIALIZED;
        if (level_ == 0) return DSERR_PRIOLEVELNEEDED;
        Buffer* b = nullptr;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            // A primary buffer takes no size, format, static flag or frequency flag. It gets an
            // empty byte vector and a copy of the current primary format.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat || (desc->dwFlags & (DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY)))
                return DSERR_INVALIDPARAM;
            auto data = std::make_shared<BufferData>();
            b = new (std::nothrow) Buffer(this, desc->dwFlags, data, primaryFormat_);
        } else {
            if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
            const WAVEFORMATEX& f = *desc->lpwfxFormat;
            if (!FormatUsable(f, false)) return DSERR_BADFORMAT;
            if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
                desc->dwBufferBytes < f.nBlockAlign)
                return DSERR_INVALIDPARAM;
            const DWORD refused = RefusedFlags();
            // Only a request holding all the refused bits is turned down. With refused set to
            // volume plus pan, a buffer asking for volume alone still succeeds.
            if (refused && (desc->dwFlags & refused) == refused) return DSERR_CONTROLUNAVAIL;
            auto data = std::shared_ptr<BufferData>(new (std::nothrow) BufferData);
            if (!data) return DSERR_OUTOFMEMORY;
            // Whole frames only: the cursors move by frames.
            const std::size_t bytes = desc->dwBufferBytes - desc->dwBufferBytes % f.nBlockAlign;
            try {
                // Starts as silence: unsigned 8-bit samples rest at 0x80 and every other encoding
                // at 0. Example: 1001 bytes at nBlockAlign 4 keeps 1000.
                data->bytes.assign(bytes, f.wBitsPerSample == 8 ? 0x80 : 0);
            } catch (const std::bad_alloc&) {
                return DSERR_OUTOFMEMORY;
            }
            b = new (std::nothrow) Buffer(this, desc->dwFlags, std::move(data), f);
        }
        if (!b) return DSERR_OUTOFMEMORY;
        // Registering it lets Mix play it and DuplicateSoundBuffer find it. The caller receives
        // the constructor's single reference.
        buffers_.push_back(b);
        *out = b;
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) override {
        if (!out || !original) return DSERR_INVALIDPARAM;
        *out = nullptr;
        std::lock_guard l(lock_);
        if (!initialized_) return DSERR_UNINITIALIZED;
        auto* o = static_cast<Buffer*>(original);
        // Only a buffer still in buffers_ may be duplicated. One from another device, a retired
        // shell, or the primary gets DSERR_INVALIDCALL.
        if (std::find(buffers_.begin(), buffers_.end(), o) == buffers_.end() || o->Primary())
            return DSERR_INVALIDCALL;
        // The copy shares the original's bytes and takes its flags, format, volume, pan and
        // frequency. Its cursor starts at frame 0, stopped and not looping.
        auto* b = new (std::nothrow) Buffer(this, o->Flags(), o->Data(), o->Format());
        if (!b) return DSERR_OUTOFMEMORY;
        b->volume_ = o->volume_;
        b->pan_ = o->pan_;
        b->frequency_ = o->frequency_;
        buffers_.push_back(b);
        *out = b;
        return DS_OK;
    }

    HRESULT GetCaps(DSCAPS* caps) override {
        if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
        std::lock_guard l(lock_);
        if (!initialized_) return DSERR_UNINITIALIZED;
        // dwSize is kept across the memset, so every field not filled below reads 0.
        const DWORD size = caps->dwSize;
        std::memset(caps, 0, sizeof *caps);
        caps->dwSize = size;
        caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                        DSCAPS_CONTINUOUSRATE | DSCAPS_EMULDRIVER | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                        DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
        caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
        caps->dwMaxSecondarySampleRate = MaxRate();
        caps->dwPrimaryBuffers = 1;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD level) override {
        // The level matters only to CreateSoundBuffer, which needs any level at all, and to the
        // primary buffer's SetFormat, which needs DSSCL_PRIORITY or above.
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        std::lock_guard l(lock_);
        if (!initialized_) return DSERR_UNINITIALIZED;
        level_ = level;
        return DS_OK;
    }
    HRESULT Compact() override { return initialized_ ? DS_OK : DSERR_UNINITIALIZED; }
    HRESULT GetSpeakerConfig(DWORD* config) override {
        if (!config) return DSERR_INVALIDPARAM;
        *config = sink_.channels == 1 ? 1u : 4u;  // mono, stereo
        return DS_OK;
    }
    HRESULT SetSpeakerConfig(DWORD) override { return DS_OK; }

private:
    friend class Buffer;
    // Each live buffer holds a device reference, so this runs only after every buffer has been
    // retired. The shells still queued are freed here.
    ~Device() {
        if (initialized_) {
            // Once removed the sink never calls the mix again.
            RemoveAudioSinkSource(&MixCallback, this);
            ReleaseAudioSink();
        }
        for (Buffer* b : shells_) delete b;
    }

    // Takes the sink for Initialize, without the device's lock; the mix is
    // added last, once the format it reads is set.
    HRESULT OpenOnSink(const GUID* device) {
        static constexpr GUID kNull{};
        if (device && !(*device == kNull)) return DSERR_NODRIVER;
        if (DeviceFailing() || !AudioDeviceAvailable()) return DSERR_NODRIVER;
        if (!AcquireAudioSink(true)) return DSERR_NODRIVER;
        // The sink fell back to pacing without a device: nothing to play on.
        if (CurrentAudioSinkKind() == AudioSinkKind::Null) {
            ReleaseAudioSink();
            return DSERR_NODRIVER;
        }
        const AudioSinkFormat format = CurrentAudioSinkFormat();
        {
            std::lock_guard l(lock_);
            sink_ = format;
        }
        AddAudioSinkSource(&MixCallback, this);
        return DS_OK;
    }

    // user is the device passed to AddAudioSinkSource. The sink calls this with its own lock held.
    static void MixCallback(void* user, void* frames, int count, const AudioSinkFormat& format) {
        static_cast<Device*>(user)->Mix(frames, count, format);
    }

    // Sums the playing secondary buffers, then adds the sum into the
    // block in the sink's format, saturating.
    void Mix(void* frames, int count, const AudioSinkFormat& f) {
        // acc_ holds interleaved left/right sums for the block on the 16-bit scale. It is a
        // member, so its storage is reused from call to call.
        if (count <= 0) return;
        std::lock_guard l(lock_);
        acc_.assign(static_cast<std::size_t>(count) * 2, 0.0);
        bool any = false;
        for (Buffer* b : buffers_) {
            if (b->Primary() || !b->playing_) continue;
            b->MixInto(acc_.data(), count, f.rate);
            any = true;
        }
        // With nothing playing, the block is left exactly as the other sources wrote it.
        if (!any) return;
        const double master = Attenuation(masterVolume_);
        // Master pan attenuates only the side away from the pan. Pan 600 keeps the right at full
        // and scales the left by about 0.501.
        const double masterL = master * (masterPan_ > 0 ? Attenuation(-masterPan_) : 1.0);
        const double masterR = master * (masterPan_ < 0 ? Attenuation(masterPan_) : 1.0);
        const int channels = f.channels;
        for (int i = 0; i < count; ++i) {
            const double left = acc_[2 * i] * masterL, right = acc_[2 * i + 1] * masterR;
            // Only the first one or two sink channels are written. A mono sink gets the average of
            // left and right, and channels past the second keep what the other sources put there.
            for (int c = 0; c < std::min(channels, 2); ++c) {
                const double v = channels == 1 ? (left + right) * 0.5 : c == 0 ? left : right;
                const std::size_t at = static_cast<std::size_t>(i) * channels + c;
                // Each branch adds onto the sample already in the block, so this mix sums with the
                // other sources. Float divides by 32768; 8-bit moves the unsigned sample to the
                // 16-bit scale, adds, then moves it back; 32-bit scales the sum by 65536. Integer
                // results are rounded and clamped.
                if (f.floatSamples) {
                    float* p = static_cast<float*>(frames) + at;
                    *p = static_cast<float>(*p + v / 32768.0);
                } else if (f.bits == 8) {
                    std::uint8_t* p = static_cast<std::uint8_t*>(frames) + at;
                    const double s = std::nearbyint(((*p - 128) * 256.0 + v) / 256.0);
                    *p = static_cast<std::uint8_t>(std::clamp(s, -128.0, 127.0) + 128.0);
                } else if (f.bits == 16) {
                    std::int16_t* p = static_cast<std::int16_t*>(frames) + at;
                    const double s = std::nearbyint(*p + v);
                    *p = static_cast<std::int16_t>(std::clamp(s, -32768.0, 32767.0));
                } else {
                    std::int32_t* p = static_cast<std::int32_t*>(frames) + at;
                    const double s = std::nearbyint(*p + v * 65536.0);
                    *p = static_cast<std::int32_t>(std::clamp(s, -2147483648.0, 2147483647.0));
                }
            }
        }
    }

    // Called by a buffer whose last reference went, with the lock held.
    void Retire(Buffer* b) {
        // Removing the buffer from buffers_ stops Mix from reading it and DuplicateSoundBuffer
        // from accepting it. The object itself stays allocated as a shell.
        buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), b), buffers_.end());
        b->Kill();
        shells_.push_back(b);
        // Past kShellsKept the oldest shell is deleted. A stale pointer to it is then no longer
        // answered.
        if (shells_.size() > kShellsKept) {
            delete shells_.front();
            shells_.pop_front();
        }
    }

    std::atomic<ULONG> refs_{1};
    // Everything below and every buffer's state. Lock order: the audio
    // sink's lock, then this one (the sink calls the mix with its lock
    // held), so the sink is never called with this one held.
    std::mutex lock_;
    bool initialized_ = false;
    bool initializing_ = false;  // Initialize is talking to the sink
    // 0 until SetCooperativeLevel, which blocks buffer creation.
    DWORD level_ = 0;
    // Written once by OpenOnSink. WriteCursor reads its rate and periodFrames.
    AudioSinkFormat sink_;
    std::vector<Buffer*> buffers_;
    std::deque<Buffer*> shells_;
    // Reused scratch for Mix.
    std::vector<double> acc_;
    // The primary buffer's format (it only describes: the sink's format is
    // what plays), and its volume and pan over the whole mix.
    WAVEFORMATEX primaryFormat_{WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};
    LONG masterVolume_ = 0;
    LONG masterPan_ = 0;
};

// Only the WAVEFORMATEX part of the caller's format is copied, so cbSize is zeroed. The device
// reference taken here is given back in Release.
Buffer::Buffer(Device* device, DWORD flags, std::shared_ptr<BufferData> data, const WAVEFORMATEX& format)
    : device_(device), flags_(flags), data_(std::move(data)), format_(format), frequency_(format.nSamplesPerSec) {
    format_.cbSize = 0;
    device_->AddRef();
    ++g_liveBuffers;
}

HRESULT Buffer::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer) {
        // AddRef returns 0 only for a shell, so a query through a stale pointer fails without
        // resurrecting it.
        if (AddRef() == 0) {
            *object = nullptr;
            return DSERR_INVALIDCALL;
        }
        *object = static_cast<IDirectSoundBuffer*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Buffer::AddRef() {
    ULONG n = refs_.load();
    // The compare-exchange loop never raises a count that has reached 0. Two racing calls each
    // move it by exactly one.
    while (n != 0 && !refs_.compare_exchange_weak(n, n + 1)) {
    }
    return n == 0 ? 0 : n + 1;
}

ULONG Buffer::Release() {
    ULONG n = refs_.load();
    while (n != 0 && !refs_.compare_exchange_weak(n, n - 1)) {
    }
    // Only the call that takes the count from 1 to 0 goes on. A call on a shell returns 0 and does
    // nothing.
    if (n != 1) return n == 0 ? 0 : n - 1;
    Device* device = device_;
    {
        // Retire runs under the device's lock, so Mix cannot be reading this buffer while it
        // leaves buffers_ and drops its data.
        std::lock_guard l(device->lock_);
        device->Retire(this);
    }
    --g_liveBuffers;
    // May delete the device and with it this shell: nothing after.
    device->Release();
    return 0;
}

// Used at the top of locked methods. The lock lives to the end of the method, and a shell answers
// DSERR_INVALIDCALL.
#define BUFFER_LOCK()                      \
    std::lock_guard l(device_->lock_);     \
    if (dead_) return DSERR_INVALIDCALL

HRESULT Buffer::GetCaps(DSBCAPS* caps) {
    if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    BUFFER_LOCK();
    caps->dwFlags = flags_;
    // A primary buffer reports 0 bytes, since it has none.
    caps->dwBufferBytes = static_cast<DWORD>(data_->bytes.size());
    return DS_OK;
}

HRESULT Buffer::GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) {
    BUFFER_LOCK();
    if (Primary()) {
        if (playCursor) *playCursor = 0;
        if (writeCursor) *writeCursor = 0;
        return DS_OK;
    }
    // Example: frame 250 at nBlockAlign 4 is byte 1000.
    if (playCursor) *playCursor = position_ * format_.nBlockAlign;
    if (writeCursor) *writeCursor = WriteCursor();
    return DS_OK;
}

DWORD Buffer::WriteCursor() const {
    // What the next device period reads is committed already.
    const std::uint32_t frames = Frames();
    // The lead is the source frames one sink period consumes, rounded up, plus one. Example: 22050
    // Hz with a 48000 Hz sink and 480-frame periods gives 221 + 1 = 222 frames. A stopped buffer
    // has no lead.
    const int rate = std::max(device_->sink_.rate, 1);
    const std::uint64_t lead =
        playing_ ? (static_cast<std::uint64_t>(frequency_) * device_->sink_.periodFrames + rate - 1) / rate + 1 : 0;
    const auto ahead = static_cast<std::uint32_t>(std::min<std::uint64_t>(lead, frames - 1));
    // The lead is capped at one frame short of the buffer and wraps. Example: frame 1000 of 1024
    // with lead 222 gives frame 198, byte 792 at nBlockAlign 4.
    return (position_ + ahead) % frames * format_.nBlockAlign;
}

HRESULT Buffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
    BUFFER_LOCK();
    const WAVEFORMATEX& f = Primary() ? device_->primaryFormat_ : format_;
    // With no format pointer this is a size query, which needs written.
    if (!format) {
        if (!written) return DSERR_INVALIDPARAM;
        *written = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    if (size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
    *format = f;
    if (written) *written = sizeof(WAVEFORMATEX);
    return DS_OK;
}

HRESULT Buffer::GetVolume(LONG* volume) {
    if (!volume) return DSERR_INVALIDPARAM;
    BUFFER_LOCK();
    // The control flag is checked for the primary buffer too, where the value read is the master
    // volume that Mix applies.
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    *volume = Primary() ? device_->masterVolume_ : volume_;
    return DS_OK;
}

HRESULT Buffer::GetPan(LONG* pan) {
    if (!pan) return DSERR_INVALIDPARAM;
    BUFFER_LOCK();
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    *pan = Primary() ? device_->masterPan_ : pan_;
    return DS_OK;
}

HRESULT Buffer::GetFrequency(DWORD* frequency) {
    if (!frequency) return DSERR_INVALIDPARAM;
    BUFFER_LOCK();
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    *frequency = frequency_;
    return DS_OK;
}

HRESULT Buffer::GetStatus(DWORD* status) {
    if (!status) return DSERR_INVALIDPARAM;
    BUFFER_LOCK();
    *status = (playing_ ? DSBSTATUS_PLAYING : 0u) | (playing_ && looping_ ? DSBSTATUS_LOOPING : 0u);
    return DS_OK;
}

HRESULT Buffer::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                     DWORD flags) {
    // The outputs are cleared before any check can fail, so a failed call leaves no stale regions.
    if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
    *part1 = nullptr;
    *bytes1 = 0;
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
    BUFFER_LOCK();
    if (Primary()) return DSERR_PRIOLEVELNEEDED;
    const DWORD size = static_cast<DWORD>(data_->bytes.size());
    // The flags replace offset and bytes before the checks below, which then judge the replaced
    // values.
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = WriteCursor();
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // Past the end the lock goes on from the start.
    const DWORD first = std::min(bytes, size - offset);
    *part1 = data_->bytes.data() + offset;
    *bytes1 = first;
    // Example: size 1000, offset 900 and 300 bytes give 100 bytes at offset 900 and 200 from the
    // start. A second region needs both part2 and bytes2.
    if (bytes > first) {
        if (!part2 || !bytes2) return DSERR_INVALIDPARAM;
        *part2 = data_->bytes.data();
        *bytes2 = bytes - first;
    }
    return DS_OK;
}

HRESULT Buffer::Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) {
    BUFFER_LOCK();
    auto* base = data_->bytes.data();
    const std::size_t size = data_->bytes.size();
    // Lock hands out the buffer's own memory, so Unlock copies nothing. It only checks that each
    // region lies inside the bytes, and a null pointer passes only with a zero count.
    auto inside = [&](void* p, DWORD n) {
        if (!p) return n == 0;
        const auto* b = static_cast<std::uint8_t*>(p);
        return b >= base && static_cast<std::size_t>(b - base) + n <= size;
    };
    if (!inside(part1, bytes1) || !inside(part2, bytes2)) return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT Buffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
    if (reserved != 0 || priority != 0) return DSERR_INVALIDPARAM;
    BUFFER_LOCK();
    // Play leaves the cursor where it is. A buffer that stopped itself at its end was already put
    // back to frame 0 by the mixer.
    playing_ = true;
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

HRESULT Buffer::Stop() {
    BUFFER_LOCK();
    // The cursor and fraction are kept, so a later Play resumes where this stopped.
    playing_ = false;
    return DS_OK;
}

HRESULT Buffer::SetCurrentPosition(DWORD position) {
    BUFFER_LOCK();
    if (Primary()) return DSERR_INVALIDCALL;
    if (position >= data_->bytes.size()) return DSERR_INVALIDPARAM;
    // Rounds down to a whole frame. Example: byte 7 at nBlockAlign 4 is frame 1.
    position_ = position / format_.nBlockAlign;
    fraction_ = 0.0;
    return DS_OK;
}

HRESULT Buffer::SetFormat(const WAVEFORMATEX* format) {
    if (!format) return DSERR_INVALIDPARAM;
    BUFFER_LOCK();
    if (!Primary()) return DSERR_INVALIDCALL;
    if (device_->level_ < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (!FormatUsable(*format, true)) return DSERR_BADFORMAT;
    device_->primaryFormat_ = *format;
    device_->primaryFormat_.cbSize = 0;
    // nAvgBytesPerSec is recomputed, whatever the caller put there. Example: 44100 Hz at
    // nBlockAlign 4 gives 176400.
    device_->primaryFormat_.nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
    return DS_OK;
}

HRESULT Buffer::SetVolume(LONG volume) {
    BUFFER_LOCK();
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    // Volume is attenuation only, from DSBVOLUME_MIN up to 0.
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    (Primary() ? device_->masterVolume_ : volume_) = volume;
    return DS_OK;
}

HRESULT Buffer::SetPan(LONG pan) {
    BUFFER_LOCK();
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    (Primary() ? device_->masterPan_ : pan_) = pan;
    return DS_OK;
}

HRESULT Buffer::SetFrequency(DWORD frequency) {
    BUFFER_LOCK();
    // The primary buffer has no rate of its own, so it is refused even when created with the flag.
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY) || Primary()) return DSERR_CONTROLUNAVAIL;
    // 0 is the format's own rate; anything else is held to the range the
    // device reports instead of being refused, so a rate computed a little
    // out of range still plays.
    frequency_ = frequency == DSBFREQUENCY_ORIGINAL ? format_.nSamplesPerSec
                                                    : std::clamp(frequency, DSBFREQUENCY_MIN, DSBFREQUENCY_MAX);
    return DS_OK;
}

#undef BUFFER_LOCK

void Buffer::ReadFrame(std::uint32_t frame, double& left, double& right) const {
    // Frame offsets use nBlockAlign, so channels past the second are skipped rather than mixed.
    const std::uint8_t* p = data_->bytes.data() + static_cast<std::size_t>(frame) * format_.nBlockAlign;
    const int bytes = format_.wBitsPerSample / 8;
    auto sample = [&](int channel) -> double {
        const std::uint8_t* s = p + channel * bytes;
        if (format_.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
            float v;
            std::memcpy(&v, s, 4);
            // Float samples are scaled so 1.0 matches 32768. A NaN or infinite sample becomes
            // silence.
            return std::isfinite(v) ? static_cast<double>(v) * 32768.0 : 0.0;
        }
        switch (bytes) {
            // 8-bit is unsigned around 128. 24-bit is placed in the top of an int32 so its sign
            // carries, then brought to the 16-bit scale like 32-bit is.
            case 1: return (static_cast<int>(s[0]) - 128) * 256.0;
            case 2: return static_cast<std::int16_t>(s[0] | s[1] << 8);
            case 3: return static_cast<std::int32_t>(static_cast<std::uint32_t>(s[0] << 8 | s[1] << 16 | s[2] << 24)) / 65536.0;
            default: {
                std::int32_t v;
                std::memcpy(&v, s, 4);
                return v / 65536.0;
            }
        }
    };
    left = sample(0);
    // A mono buffer feeds the same value to both sides.
    right = format_.nChannels > 1 ? sample(1) : left;
}

void Buffer::MixInto(double* acc, int count, int sinkRate) {
    const std::uint32_t frames = Frames();
    // An empty buffer or a sink with no rate stops the buffer rather than dividing by zero.
    if (frames == 0 || sinkRate <= 0) {
        playing_ = false;
        return;
    }
    const double gain = Attenuation(volume_);
    const double gainL = gain * (pan_ > 0 ? Attenuation(-pan_) : 1.0);
    const double gainR = gain * (pan_ < 0 ? Attenuation(pan_) : 1.0);
    // Decided once per block. In direct mode fraction_ stays 0, so the choice holds for the whole
    // block.
    const bool direct = frequency_ == static_cast<DWORD>(sinkRate) && fraction_ == 0.0;
    // Example: 22050 Hz into 48000 Hz gives a step of 0.459375 source frames per output frame, so
    // the cursor moves about every second or third output frame.
    const double step = static_cast<double>(frequency_) / sinkRate;
    for (int i = 0; i < count; ++i) {
        double l0, r0;
        ReadFrame(position_, l0, r0);
        if (!direct) {
            // Linear between this frame and the next; past the end of a
            // buffer that does not loop comes silence.
            double l1 = 0.0, r1 = 0.0;
            const std::uint32_t next = position_ + 1;
            if (next < frames) ReadFrame(next, l1, r1);
            else if (looping_) ReadFrame(0, l1, r1);
            // Example: fraction 0.25 between samples 1000 and 2000 gives 1250.
            l0 += (l1 - l0) * fraction_;
            r0 += (r1 - r0) * fraction_;
        }
        acc[2 * i] += l0 * gainL;
        acc[2 * i + 1] += r0 * gainR;
        std::uint32_t advance = 1;
        if (!direct) {
            fraction_ += step;
            const double whole = std::floor(fraction_);
            fraction_ -= whole;
            // Only whole frames move the cursor, and the remainder carries into the next output
            // frame and the next block. A step of 2.0 moves two frames each time.
            advance = static_cast<std::uint32_t>(whole);
        }
        // Wrapping as often as a long step needs; a buffer that does not
        // loop stops at its end, its cursor back at the start.
        std::uint64_t at = static_cast<std::uint64_t>(position_) + advance;
        // A long step may pass the end more than once, which the modulo handles.
        if (at >= frames) {
            if (!looping_) {
                playing_ = false;
                position_ = 0;
                fraction_ = 0.0;
                return;
            }
            at %= frames;
        }
        position_ = static_cast<std::uint32_t>(at);
    }
}

}  // namespace
}  // namespace dsound_detail

namespace ds = dsound_detail;

// The new device holds one reference and a successful query adds a second. The Release leaves the
// caller's reference, or frees the device when the query failed.
HRESULT audio::CreateDirectSound(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    auto* d = new (std::nothrow) ds::Device();
    if (!d) return E_OUTOFMEMORY;
    const HRESULT hr = d->QueryInterface(iid, object);
    d->Release();
    return hr;
}

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** object, IUnknown* outer) {
    if (!object) return DSERR_INVALIDPARAM;
    *object = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    void* made = nullptr;
    // The new device is made uninitialized and then initialized with the caller's device id.
    HRESULT hr = audio::CreateDirectSound(IID_IDirectSound, &made);
    if (hr != S_OK) return hr;
    auto* d = static_cast<IDirectSound*>(made);
    hr = d->Initialize(device);
    // A failed Initialize releases the only reference, so the device is freed and the caller gets
    // null.
    if (hr != DS_OK) {
        d->Release();
        return hr;
    }
    *object = d;
    return DS_OK;
}

HRESULT DirectSoundEnumerateW(LPDSENUMCALLBACKW callback, void* context) {
    if (!callback) return DSERR_INVALIDPARAM;
    // A failing or missing device is not an error. The callback simply never runs.
    if (ds::DeviceFailing() || !AudioDeviceAvailable()) return DS_OK;
    // The default device first, with no id, then the device itself.
    if (!callback(nullptr, u"Primary Sound Driver", u"", context)) return DS_OK;
    // A fixed id reported for the device itself.
    static GUID id = {0x5E1C0D2A, 0x4B57, 0x4C1E, {0x9A, 0x31, 0x55, 0x0B, 0x7F, 0x20, 0x13, 0x02}};
    const std::u16string name = Utf8ToUtf16(DefaultAudioDeviceName());
    callback(&id, name.c_str(), u"sdl2", context);
    return DS_OK;
}

void SetDirectSoundFailingForTesting(bool failing) {
    std::lock_guard l(ds::g_dsHookLock);
    ds::g_deviceFailing = failing;
}

void SetDirectSoundRefusedBufferFlagsForTesting(DWORD flags) {
    std::lock_guard l(ds::g_dsHookLock);
    ds::g_refusedFlags = flags;
}

void SetDirectSoundMaxRateForTesting(DWORD rate) {
    std::lock_guard l(ds::g_dsHookLock);
    // 0 restores the default maximum.
    ds::g_maxRate = rate ? rate : DSBFREQUENCY_MAX;
}

// Tests compare this before and after to see that every buffer's last reference was released.
int DirectSoundLiveBuffersForTesting() { return ds::g_liveBuffers.load(); }

}  // namespace host
