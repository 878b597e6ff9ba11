/*
 * Implements framework start-up and shutdown counting, the creators of empty media types and
 * attribute stores, the asynchronous result and its callback dispatch, and the conversion of a PCM
 * media type into a WAVEFORMATEX. MFStartup must load FFmpeg's libraries before it counts a
 * start-up. AsyncResult keeps a reference on what it is given until it is destroyed, and
 * MFInvokeCallback reaches the callback only through that concrete type. The live object count
 * defined here is reported by MediaObjectsAlive.
 */
#include <atomic>
#include <new>

#include "host/media/objects_internal.h"
#include "host/testing.h"

namespace host {
namespace media {

// Defined outside the unnamed namespace so other media files can reach it; nothing in this file
// changes it.
std::atomic<int> g_liveObjects{0};

namespace {

// Successful MFStartup calls minus MFShutdown calls, never below zero.
std::atomic<int> g_startups{0};

class AsyncResult final : public Counted<IMFAsyncResult> {
public:
    AsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state)
        : object_(object), callback_(callback), state_(state) {
        if (object_) object_->AddRef();
        if (callback_) callback_->AddRef();
        if (state_) state_->AddRef();
    }
    ~AsyncResult() override {
        if (object_) object_->Release();
        if (callback_) callback_->Release();
        if (state_) state_->Release();
    }
    // Answers E_NOINTERFACE for every id, IUnknown included, after clearing the out pointer.
    HRESULT QueryInterface(const IID&, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    // The out pointer is written before the null check, so a result without a state hands back
    // null together with E_POINTER; GetObject below behaves the same way.
    HRESULT GetState(IUnknown** state) override {
        if (!state) return E_POINTER;
        *state = state_;
        if (!state_) return E_POINTER;
        state_->AddRef();
        return S_OK;
    }
    HRESULT GetStatus() override { return status_; }
    HRESULT SetStatus(HRESULT status) override {
        status_ = status;
        return S_OK;
    }
    HRESULT GetObject(IUnknown** object) override {
        if (!object) return E_POINTER;
        *object = object_;
        if (!object_) return E_POINTER;
        object_->AddRef();
        return S_OK;
    }
    IUnknown* GetStateNoAddRef() override { return state_; }
    IMFAsyncCallback* Callback() const { return callback_; }

private:
    IUnknown* object_;
    IMFAsyncCallback* callback_;
    IUnknown* state_;
    // Atomic so that SetStatus and GetStatus need no lock between threads.
    std::atomic<HRESULT> status_{S_OK};
};

}  // namespace
}  // namespace media

HRESULT MFStartup(DWORD version, DWORD) {
    // Only the interface version the library was written for.
    if (version != MF_VERSION) return MF_E_BAD_STARTUP_VERSION;
    // A failed load leaves the count unchanged, so an MFShutdown after a failed start-up has
    // nothing to undo.
    if (!media::LoadLibraries()) return MF_E_NOT_INITIALIZED;
    ++media::g_startups;
    return S_OK;
}

HRESULT MFShutdown() {
    if (media::g_startups.load() > 0) --media::g_startups;
    return S_OK;
}

HRESULT MFCreateMediaType(IMFMediaType** type) {
    if (!type) return E_POINTER;
    *type = new (std::nothrow) media::MediaType;
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32) {
    if (!attributes) return E_POINTER;
    *attributes = new (std::nothrow) media::Attributes;
    return *attributes ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFCreateAsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state, IMFAsyncResult** result) {
    if (!result) return E_POINTER;
    *result = new (std::nothrow) media::AsyncResult(object, callback, state);
    return *result ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFInvokeCallback(IMFAsyncResult* result) {
    // Only results this module made carry a callback it can find.
    auto* own = dynamic_cast<media::AsyncResult*>(result);
    // A result of another type, or one made with a null callback, gives E_INVALIDARG.
    if (!own || !own->Callback()) return E_INVALIDARG;
    return own->Callback()->Invoke(result);
}

HRESULT MFCreateWaveFormatExFromMFMediaType(IMFMediaType* type, WAVEFORMATEX** format, UINT32* size, UINT32) {
    if (!type || !format) return E_POINTER;
    *format = nullptr;
    GUID major{}, subtype{};
    UINT32 channels = 0, rate = 0, bits = 0;
    // Each getter must answer exactly S_OK; any other code, even another success code, rejects the
    // type.
    if (type->GetGUID(MF_MT_MAJOR_TYPE, &major) != S_OK || !(major == MFMediaType_Audio)) return MF_E_INVALIDMEDIATYPE;
    if (type->GetGUID(MF_MT_SUBTYPE, &subtype) != S_OK || !(subtype == MFAudioFormat_PCM)) return MF_E_INVALIDMEDIATYPE;
    if (type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels) != S_OK ||
        type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate) != S_OK ||
        type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits) != S_OK)
        return MF_E_INVALIDMEDIATYPE;
    if (channels == 0 || channels > 8 || rate == 0 || (bits != 8 && bits != 16 && bits != 32))
        return MF_E_INVALIDMEDIATYPE;
    // The caller frees the format with CoTaskMemFree; size, when given, gets sizeof(WAVEFORMATEX),
    // since cbSize is 0.
    auto* w = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
    if (!w) return E_OUTOFMEMORY;
    w->wFormatTag = WAVE_FORMAT_PCM;
    w->nChannels = static_cast<WORD>(channels);
    w->nSamplesPerSec = rate;
    w->wBitsPerSample = static_cast<WORD>(bits);
    // Bits are divided by 8 before multiplying, so 2 channels of 16 bits give a 4-byte block and,
    // at 44100 Hz, 176400 bytes a second.
    w->nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    w->nAvgBytesPerSec = rate * w->nBlockAlign;
    w->cbSize = 0;
    *format = w;
    if (size) *size = sizeof(WAVEFORMATEX);
    return S_OK;
}

int MediaObjectsAlive() { return media::g_liveObjects.load(); }

}  // namespace host
