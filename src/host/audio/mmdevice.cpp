// The endpoint shapes over the audio sink.
#include "host/audio/mmdevice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "host/audio/audio_devices.h"
#include "host/audio/audio_internal.h"
#include "host/audio/audio_sink.h"
#include "host/com/com_object.h"
#include "host/utf.h"

namespace host {
namespace {

// Base for every object in this file: Answer implements QueryInterface for an object that exposes
// one interface plus IUnknown. On a hit it adds a reference for the caller; on a miss it nulls the
// out pointer.
template <class Interface>
class ComObject : public com::Object<Interface> {
protected:
    // Hands out this object for IUnknown and for `own`.
    HRESULT Answer(const IID& iid, const IID& own, void** object) {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == own) {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
};

// ---- notification clients ----
std::mutex g_clientsLock;
// Every registered notification client, in registration order. Each entry holds one reference
// taken at registration, and g_clientsLock must be held to touch the vector.
std::vector<IMMNotificationClient*> g_clients;

// ---- property store ----
class PropertyStore final : public ComObject<IPropertyStore> {
public:
    // Keeps a copy of the device name taken when the store was opened, so later name changes are
    // not seen.
    explicit PropertyStore(std::string name) : name_(std::move(name)) {}
    HRESULT QueryInterface(const IID& iid, void** object) override { return Answer(iid, IID_IPropertyStore, object); }
    // Only the friendly name is answered. The string is UTF-16 with its terminator, in
    // CoTaskMemAlloc memory that the caller owns and frees, for example through PropVariantClear.
    HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* value) override {
        if (!value) return E_POINTER;
        PropVariantInit(value);
        if (!(key == PKEY_Device_FriendlyName)) return S_OK;  // an empty value, as for an unknown key
        const std::u16string w = Utf8ToUtf16(name_);
        auto* text = static_cast<char16_t*>(CoTaskMemAlloc((w.size() + 1) * sizeof(char16_t)));
        if (!text) return E_OUTOFMEMORY;
        std::memcpy(text, w.c_str(), (w.size() + 1) * sizeof(char16_t));
        value->vt = VT_LPWSTR;
        value->pwszVal = text;
        return S_OK;
    }

private:
    std::string name_;
};

class AudioClient;

// Hands out staging memory one block at a time and copies it into the sink's queue on release, so
// GetBuffer and ReleaseBuffer must alternate.
class RenderClient final : public ComObject<IAudioRenderClient> {
public:
    // The reference on the client keeps the AudioClient, and with it the sink acquisition it
    // holds, alive for as long as this object exists.
    explicit RenderClient(IAudioClient* client, int blockAlign) : client_(client), block_(blockAlign) {
        client_->AddRef();
    }
    ~RenderClient() override { client_->Release(); }
    HRESULT QueryInterface(const IID& iid, void** object) override {
        return Answer(iid, IID_IAudioRenderClient, object);
    }
    HRESULT GetBuffer(UINT frames, BYTE** data) override {
        if (!data) return E_POINTER;
        *data = nullptr;
        if (outstanding_) return AUDCLNT_E_OUT_OF_ORDER;
        // Refuses more frames than the queue can take right now; e.g. capacity 960 with 600 queued
        // allows at most 360.
        if (frames > AudioQueueCapacity() - AudioQueuedFrames()) return AUDCLNT_E_BUFFER_TOO_LARGE;
        // At least one frame is allocated, so a request for zero frames still gets a non-null
        // pointer; 480 frames at a block of 4 bytes give 1920 bytes.
        staging_.resize(static_cast<std::size_t>(std::max<UINT>(frames, 1)) * block_);
        outstanding_ = true;
        asked_ = frames;
        *data = staging_.data();
        return S_OK;
    }
    HRESULT ReleaseBuffer(UINT frames, DWORD flags) override {
        if (!outstanding_) return AUDCLNT_E_OUT_OF_ORDER;
        // The caller may commit fewer frames than it asked for, never more. The buffer is closed
        // only after this check passes, so a bad count leaves it open.
        if (frames > asked_) return E_INVALIDARG;
        outstanding_ = false;
        // Silent frames are zeroed in place before they are queued, so whatever the caller wrote
        // there is discarded.
        if (flags & AUDCLNT_BUFFERFLAGS_SILENT) std::memset(staging_.data(), 0, static_cast<std::size_t>(frames) * block_);
        WriteAudioQueue(staging_.data(), frames);
        return S_OK;
    }

private:
    IAudioClient* client_;
    int block_;
    std::vector<BYTE> staging_;
    bool outstanding_ = false;
    UINT asked_ = 0;
};

// Reports playback position in frames, with the sample rate as its frequency, so position divided
// by frequency gives seconds played.
class AudioClock final : public ComObject<IAudioClock> {
public:
    AudioClock(IAudioClient* client, int rate) : client_(client), rate_(rate) { client_->AddRef(); }
    ~AudioClock() override { client_->Release(); }
    HRESULT QueryInterface(const IID& iid, void** object) override { return Answer(iid, IID_IAudioClock, object); }
    HRESULT GetFrequency(std::uint64_t* frequency) override {
        if (!frequency) return E_POINTER;
        *frequency = static_cast<std::uint64_t>(rate_);
        return S_OK;
    }
    HRESULT GetPosition(std::uint64_t* position, std::uint64_t* counter) override {
        if (!position) return E_POINTER;
        *position = AudioFramesPlayed();
        // No performance-counter time is kept; the counter is always written as zero.
        if (counter) *counter = 0;
        return S_OK;
    }

private:
    IAudioClient* client_;
    int rate_;
};

class AudioClient final : public ComObject<IAudioClient> {
public:
    // The sink format is read once here and fixes what Initialize accepts, what GetMixFormat
    // reports and the device period.
    AudioClient() : format_(CurrentAudioSinkFormat()) {}
    // Stops and unsizes the queue only if Initialize succeeded, but always gives back the sink
    // acquisition that Device::Activate took before making this client.
    ~AudioClient() override {
        if (initialized_) {
            RunAudioQueue(false);
            ConfigureAudioQueue(0);
        }
        ReleaseAudioSink();
    }
    HRESULT QueryInterface(const IID& iid, void** object) override { return Answer(iid, IID_IAudioClient, object); }

    HRESULT Initialize(int shareMode, DWORD, REFERENCE_TIME duration, REFERENCE_TIME, const WAVEFORMATEX* format,
                       const GUID*) override {
        if (initialized_) return AUDCLNT_E_ALREADY_INITIALIZED;
        if (!format) return E_POINTER;
        if (shareMode != AUDCLNT_SHAREMODE_SHARED) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        // Only the sink's own format is accepted, compared field by field, since there is no
        // conversion.
        if (format->nChannels != format_.channels || static_cast<int>(format->nSamplesPerSec) != format_.rate ||
            format->wBitsPerSample != format_.bits || format->nBlockAlign != format_.BlockAlign())
            return AUDCLNT_E_UNSUPPORTED_FORMAT;
        // Two periods at least, so a render pass always has room.
        const std::int64_t asked = duration > 0 ? duration * format_.rate / 10000000 : 0;
        // duration is in 100 ns units: 20 ms (200000) at 48000 Hz asks for 960 frames, and with a
        // period of 480 frames the floor is also 960, so the buffer is 960 frames. A zero or
        // negative duration takes the floor.
        const std::int64_t frames = std::max<std::int64_t>(asked, 2LL * format_.periodFrames);
        // The buffer may not exceed ten seconds of frames, e.g. 480000 at 48000 Hz.
        if (frames > 10LL * format_.rate) return AUDCLNT_E_BUFFER_TOO_LARGE;
        alignedFrames_ = static_cast<UINT>(frames);
        // On this error alignedFrames_ is already set while initialized_ stays false.
        // GetBufferSize still reports the size, every other method treats the client as
        // uninitialized, and Initialize may be called again.
        if (audio_internal::TakeForcedNotAligned()) return AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED;
        ConfigureAudioQueue(alignedFrames_);
        initialized_ = true;
        return S_OK;
    }
    HRESULT GetBufferSize(UINT* frames) override {
        if (!frames) return E_POINTER;
        // Keyed on alignedFrames_ rather than initialized_, so it also answers after the
        // not-aligned failure of Initialize.
        if (!alignedFrames_) return AUDCLNT_E_NOT_INITIALIZED;
        *frames = alignedFrames_;
        return S_OK;
    }
    HRESULT GetCurrentPadding(UINT* frames) override {
        if (!frames) return E_POINTER;
        if (!initialized_) return AUDCLNT_E_NOT_INITIALIZED;
        *frames = AudioQueuedFrames();
        return S_OK;
    }
    HRESULT GetMixFormat(WAVEFORMATEX** out) override {
        if (!out) return E_POINTER;
        // The caller receives a pointer to the embedded Format. It is the first member and so has
        // the address of the allocation, which means freeing it with CoTaskMemFree frees the whole
        // record.
        auto* f = static_cast<WAVEFORMATEXTENSIBLE*>(CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
        if (!f) return E_OUTOFMEMORY;
        std::memset(f, 0, sizeof *f);
        f->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        f->Format.nChannels = static_cast<WORD>(format_.channels);
        f->Format.nSamplesPerSec = static_cast<DWORD>(format_.rate);
        f->Format.nBlockAlign = static_cast<WORD>(format_.BlockAlign());
        f->Format.nAvgBytesPerSec = f->Format.nSamplesPerSec * f->Format.nBlockAlign;
        f->Format.wBitsPerSample = static_cast<WORD>(format_.bits);
        f->Format.cbSize = 22;
        f->wValidBitsPerSample = static_cast<WORD>(format_.bits);
        // Beyond one channel the mask sets one bit per channel from the lowest, capped at 18 bits;
        // e.g. 2 channels give 0x3 and 6 give 0x3F.
        f->dwChannelMask = format_.channels == 1 ? 0x4u : (1u << std::min(format_.channels, 18)) - 1u;
        f->SubFormat = format_.floatSamples ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
        *out = &f->Format;
        return S_OK;
    }
    HRESULT GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) override {
        // One period in 100 ns units, e.g. 480 frames at 48000 Hz give 100000 (10 ms). The same
        // value is reported as both the default and the minimum.
        const REFERENCE_TIME period = static_cast<REFERENCE_TIME>(format_.periodFrames) * 10000000 / format_.rate;
        if (defaultPeriod) *defaultPeriod = period;
        if (minimumPeriod) *minimumPeriod = period;
        return S_OK;
    }
    // Start and Stop both need a successful Initialize and only switch the sink queue on or off.
    HRESULT Start() override {
        if (!initialized_) return AUDCLNT_E_NOT_INITIALIZED;
        RunAudioQueue(true);
        return S_OK;
    }
    HRESULT Stop() override {
        if (!initialized_) return AUDCLNT_E_NOT_INITIALIZED;
        RunAudioQueue(false);
        return S_OK;
    }
    HRESULT GetService(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!initialized_) return AUDCLNT_E_NOT_INITIALIZED;
        // Each call makes a new service object and hands the caller its construction reference
        // directly. The object keeps this client alive through its own reference.
        if (iid == IID_IAudioRenderClient) {
            auto* c = new (std::nothrow) RenderClient(this, format_.BlockAlign());
            if (!c) return E_OUTOFMEMORY;
            *object = static_cast<IAudioRenderClient*>(c);
            return S_OK;
        }
        if (iid == IID_IAudioClock) {
            auto* c = new (std::nothrow) AudioClock(this, format_.rate);
            if (!c) return E_OUTOFMEMORY;
            *object = static_cast<IAudioClock*>(c);
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    AudioSinkFormat format_;
    bool initialized_ = false;
    UINT alignedFrames_ = 0;
};

class Device final : public ComObject<IMMDevice> {
public:
    // The name is fixed at construction: a set label for the null endpoint, otherwise the default
    // device's name at that moment.
    explicit Device(bool null) : null_(null), name_(null ? "Null output" : DefaultAudioDeviceName()) {}
    HRESULT QueryInterface(const IID& iid, void** object) override { return Answer(iid, IID_IMMDevice, object); }
    HRESULT Activate(const IID& iid, DWORD, PROPVARIANT*, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IAudioClient)) return E_NOINTERFACE;
        // Each successful Activate holds one sink acquisition. Every failure below gives it back,
        // and on success the AudioClient's destructor does.
        if (!AcquireAudioSink(!null_)) return E_FAIL;
        // Shared mode offers no 8-bit mix format.
        if (CurrentAudioSinkFormat().bits == 8) {
            ReleaseAudioSink();
            return AUDCLNT_E_UNSUPPORTED_FORMAT;
        }
        // A device endpoint whose device did not open is gone.
        if (!null_ && CurrentAudioSinkKind() == AudioSinkKind::Null) {
            ReleaseAudioSink();
            return AUDCLNT_E_DEVICE_INVALIDATED;
        }
        auto* c = new (std::nothrow) AudioClient();
        if (!c) {
            ReleaseAudioSink();
            return E_OUTOFMEMORY;
        }
        *object = static_cast<IAudioClient*>(c);
        return S_OK;
    }
    HRESULT OpenPropertyStore(DWORD, IPropertyStore** store) override {
        if (!store) return E_POINTER;
        *store = new (std::nothrow) PropertyStore(name_);
        return *store ? S_OK : E_OUTOFMEMORY;
    }

private:
    bool null_;
    std::string name_;
};

class DeviceEnumerator final : public ComObject<IMMDeviceEnumerator> {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        return Answer(iid, IID_IMMDeviceEnumerator, object);
    }
    // Only the render flow is served and the role is ignored; each call makes a new Device.
    HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole, IMMDevice** device) override {
        if (!device) return E_POINTER;
        *device = nullptr;
        if (flow != eRender || audio_internal::EndpointFailing() || !AudioDeviceAvailable()) return E_NOTFOUND;
        *device = new (std::nothrow) Device(false);
        return *device ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        if (!client) return E_POINTER;
        std::lock_guard l(g_clientsLock);
        // The list keeps its own reference. Registering the same client twice adds two entries,
        // and each needs its own unregister.
        client->AddRef();
        g_clients.push_back(client);
        return S_OK;
    }
    HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        if (!client) return E_POINTER;
        {
            std::lock_guard l(g_clientsLock);
            // Removes only the first matching entry. The reference is dropped after the lock is
            // released, so a client freed by that release is not torn down under the lock.
            auto it = std::find(g_clients.begin(), g_clients.end(), client);
            if (it == g_clients.end()) return E_NOTFOUND;
            g_clients.erase(it);
        }
        client->Release();
        return S_OK;
    }
};

// Creates a T, asks it for iid, then drops the reference held since new. On success the caller
// owns the reference QueryInterface added; on a failed query the object is freed.
template <class T, class... Args>
HRESULT Make(const IID& iid, void** object, Args... args) {
    if (!object) return E_POINTER;
    *object = nullptr;
    auto* o = new (std::nothrow) T(args...);
    if (!o) return E_OUTOFMEMORY;
    const HRESULT hr = o->QueryInterface(iid, object);
    o->Release();
    return hr;
}

}  // namespace

HRESULT audio::CreateDeviceEnumerator(const IID& iid, void** object) {
    return Make<DeviceEnumerator>(iid, object);
}

// The null endpoint is a Device built with null set, so its client feeds the null sink under a
// fixed name.
HRESULT audio::CreateNullEndpoint(const IID& iid, void** object) { return Make<Device>(iid, object, true); }

void audio_internal::RaiseDefaultDeviceChanged(int flow, int role) {
    // Callbacks run on a snapshot: each client is AddRef'ed under the lock and called after the
    // lock is released. A callback can therefore register or unregister without deadlock, and its
    // client outlives the call.
    std::vector<IMMNotificationClient*> clients;
    {
        std::lock_guard l(g_clientsLock);
        clients = g_clients;
        for (auto* c : clients) c->AddRef();
    }
    // The same device id string is passed for every flow and role.
    static const char16_t kId[] = u"{0.0.0.00000000}.{default}";
    for (auto* c : clients) {
        c->OnDefaultDeviceChanged(static_cast<EDataFlow>(flow), static_cast<ERole>(role), kId);
        c->Release();
    }
}

// Entry point outside audio_internal that forwards its arguments unchanged.
void RaiseAudioEndpointNotification(int flow, int role) { audio_internal::RaiseDefaultDeviceChanged(flow, role); }

}  // namespace host
