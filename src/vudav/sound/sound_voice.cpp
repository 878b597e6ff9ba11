// The voice layer over the library's own mixer.
#include "vudav/sound/sound_voice.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "vudav/base/memory.h"
#include "vudav/base/thread.h"
#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_output.h"

namespace VuDav {
namespace {

// Bytes added to each allocation for the WAVE_DATA_BLOCK head, which the static_assert below keeps
// within this size.
constexpr std::int64_t kWaveBlockHead = 32;

// Fields the mixer reads without the lock are written whole.
template <typename T>
void StoreRelaxed(T& field, T value) {
    // The store is indivisible but orders nothing, so the mixer may see a new Gain before a new
    // PanFactor.
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// Bytes the mixer reads from each frame: the first two channels' samples,
// and the stride it steps by.
int MixerFrameBytes(const host::WAVEFORMATEX& f) {
    // Per channel, 2 bytes at 16 bits, 3 at 24 and 1 at any other depth: 16-bit stereo gives 4,
    // 24-bit mono 3.
    const int bits = f.wBitsPerSample;
    return f.nChannels * (bits == 16 ? 2 : bits == 24 ? 3 : 1);
}

WAVE_DATA_BLOCK* NewWaveBlock(std::int64_t size) {
    // Refuses negative sizes and any size that would overflow once the head is added.
    if (size < 0 || size > INT64_MAX - kWaveBlockHead) return nullptr;
    auto* raw = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(size + kWaveBlockHead)));
    if (raw == nullptr) return nullptr;
    static_assert(sizeof(WAVE_DATA_BLOCK) <= kWaveBlockHead);
    auto* block = reinterpret_cast<WAVE_DATA_BLOCK*>(raw);
    // The first 16-byte-aligned address after the head.
    const auto after = reinterpret_cast<std::uintptr_t>(raw) + sizeof(WAVE_DATA_BLOCK);
    // Rounds up to a multiple of 16: a block at 0x1000 with a 24-byte head gives after 0x1018 and
    // Data 0x1020.
    block->Data = reinterpret_cast<void*>((after + 15) & ~std::uintptr_t{15});
    block->Size = size;
    // The creator holds the first reference; each voice sharing the block adds one, and
    // ReleaseVoice frees it at zero.
    block->RefCount = 1;
    return block;
}

}  // namespace

namespace {

// A secondary buffer of the per-buffer output for the voice, asked once
// more with fewer controls when refused.
host::IDirectSoundBuffer* CreateVoiceBuffer(host::IDirectSound* device, std::int64_t size,
                                            const host::WAVEFORMATEX* format) {
    // dwBufferBytes is a DWORD, so sizes above UINT32_MAX are refused along with empty sizes and a
    // zero block align.
    if (format == nullptr || format->nBlockAlign == 0 || size <= 0 || size > UINT32_MAX) return nullptr;
    host::WAVEFORMATEX f = *format;
    host::DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = kVoiceBufferFlags;
    desc.dwBufferBytes = static_cast<host::DWORD>(size);
    desc.lpwfxFormat = &f;
    host::IDirectSoundBuffer* buffer = nullptr;
    // A failed call or a null buffer triggers one retry with kVoiceBufferRetryFlags; a second
    // failure returns null.
    if (host::Failed(device->CreateSoundBuffer(&desc, &buffer, nullptr)) || !buffer) {
        desc.dwFlags = kVoiceBufferRetryFlags;
        buffer = nullptr;
        if (host::Failed(device->CreateSoundBuffer(&desc, &buffer, nullptr))) return nullptr;
    }
    return buffer;
}

}  // namespace

// Three paths: with an output device a new device buffer; without one but with a source, the
// source's wave block shared by reference; otherwise a fresh block of size bytes. A voice already
// Valid is refused untouched.
int CreateVoice(SOUNDBUFFER* voice, std::int64_t size, const host::WAVEFORMATEX* format, SOUNDBUFFER* source) {
    if (voice->Valid) return -1;
    voice->DSBuffer = nullptr;
    if (host::IDirectSound* device = DirectSoundDevice()) {
        // The new buffer does not share the source's memory: callers fill it.
        if (source != nullptr) {
            if (!source->Valid) return -1;
            // A source overrides size and format: 22,050 frames at a block align of 2 ask for
            // 44,100 bytes.
            size = static_cast<std::int64_t>(source->SampleNum) * source->Format.nBlockAlign;
            format = &source->Format;
        }
        voice->DSBuffer = CreateVoiceBuffer(device, size, format);
        if (voice->DSBuffer == nullptr) return -1;
        voice->Wave = nullptr;
    } else if (source != nullptr) {
        if (!source->Valid || source->Wave == nullptr) return -1;
        voice->Wave = source->Wave;
        // The extra reference lets either voice be released while the other keeps the data.
        ++voice->Wave->RefCount;
    } else {
        // A format without whole frames would have the mixer step past its data.
        if (format == nullptr || format->nChannels == 0 || format->nBlockAlign == 0 ||
            format->nBlockAlign < MixerFrameBytes(*format) || size < 0)
            return -1;
        voice->Wave = NewWaveBlock(size);
        if (voice->Wave == nullptr) return -1;
    }
    // Mixer state starts cleared and out of the mixer list; only PlayVoice links the voice.
    voice->Playing = 0;
    voice->PlayPosition = voice->MixPosition = 0;
    voice->FracPosition = 0.0;
    voice->ResamplingFlag = 0;
    voice->LoopFlag = 0;
    voice->PanFactor = 0.0f;
    voice->Gain = 1.0f;
    voice->InMixerList = 0;
    voice->MixerNode = SIMPLE_LIST_NODE{};
    if (source != nullptr) {
        voice->Pan = source->Pan;
        std::memcpy(voice->Volume, source->Volume, sizeof voice->Volume);
        voice->Frequency = source->Frequency;
        voice->SampleNum = source->SampleNum;
        voice->Format = source->Format;
    } else {
        voice->Pan = 0;
        std::fill(std::begin(voice->Volume), std::end(voice->Volume), 0);
        // -1 marks the format's own rate, which GetVoiceFrequency reports for any value not above
        // 0.
        voice->Frequency = -1;
        // Whole frames only, capped at INT32_MAX: 44,101 bytes at align 2 give 22,050 frames.
        voice->SampleNum = static_cast<int>(std::min<std::int64_t>(size / format->nBlockAlign, INT32_MAX));
        voice->Format = *format;
    }
    voice->Valid = 1;
    return 0;
}

// With a device this makes an empty buffer of the source's size; without one it shares the
// source's data.
int DuplicateVoice(SOUNDBUFFER* voice, SOUNDBUFFER* source) { return CreateVoice(voice, 0, nullptr, source); }

int ReleaseVoice(SOUNDBUFFER* voice) {
    if (!voice->Valid) return -1;
    // Stopping a voice that is not playing changes nothing, and reading the
    // flag outside the mixer lock would race with a voice ending in a mix.
    StopVoice(voice);
    if (voice->DSBuffer != nullptr) voice->DSBuffer->Release();
    voice->DSBuffer = nullptr;
    // The wave block is freed when its last sharing voice lets go; clearing Valid makes later
    // calls on this voice return -1.
    if (voice->Wave != nullptr && --voice->Wave->RefCount <= 0) VD_FREE(voice->Wave);
    voice->Wave = nullptr;
    voice->Valid = 0;
    return 0;
}

int CheckVoicePlaying(SOUNDBUFFER* voice) {
    if (!voice->Valid) return -1;
    // A device buffer answers from its own status; a mixer voice from its Playing flag, read under
    // the mixer lock.
    if (voice->DSBuffer != nullptr) {
        host::DWORD status = 0;
        if (host::Failed(voice->DSBuffer->GetStatus(&status))) return -1;
        return (status & host::DSBSTATUS_PLAYING) ? 1 : 0;
    }
    ScopedTrackedLock lock(SoundMixState().Lock);
    return voice->Playing;
}

int PlayVoice(SOUNDBUFFER* voice, int loop) {
    if (!voice->Valid) return -1;
    if (voice->DSBuffer != nullptr) {
        voice->LoopFlag = loop;
        return host::Failed(voice->DSBuffer->Play(0, 0, loop ? host::DSBPLAY_LOOPING : 0)) ? -1 : 0;
    }
    SOUND_MIX_STATE& m = SoundMixState();
    ScopedTrackedLock lock(m.Lock);
    voice->LoopFlag = loop;
    // InMixerList stops a repeated PlayVoice from linking the voice twice; it goes in after the
    // list head and keeps its position.
    if (!voice->InMixerList) {
        InsertSimpleListNodeAfter(&m.VoiceListHead, &voice->MixerNode, voice);
        voice->InMixerList = 1;
    }
    voice->Playing = 1;
    return 0;
}

int StopVoice(SOUNDBUFFER* voice) {
    if (!voice->Valid) return -1;
    if (voice->DSBuffer != nullptr) return host::Failed(voice->DSBuffer->Stop()) ? -1 : 0;
    ScopedTrackedLock lock(SoundMixState().Lock);
    // Unlinked under the mixer lock so no mix is walking the node as it leaves; the play position
    // is kept, so PlayVoice resumes there.
    if (voice->InMixerList) {
        UnlinkSimpleListNode(&voice->MixerNode);
        voice->InMixerList = 0;
    }
    voice->Playing = 0;
    return 0;
}

int GetVoicePosition(SOUNDBUFFER* voice, std::int64_t* playCursor, std::int64_t* writeCursor) {
    if (!voice->Valid) return -1;
    if (voice->DSBuffer != nullptr) {
        host::DWORD play = 0, write = 0;
        if (host::Failed(voice->DSBuffer->GetCurrentPosition(&play, &write))) return -1;
        if (playCursor) *playCursor = play;
        if (writeCursor) *writeCursor = write;
        return 0;
    }
    ScopedTrackedLock lock(SoundMixState().Lock);
    // Both cursors are played frames times the block align: 1,000 frames at align 4 give 4,000 for
    // each.
    const std::int64_t bytes = static_cast<std::int64_t>(voice->PlayPosition) * voice->Format.nBlockAlign;
    if (playCursor) *playCursor = bytes;
    if (writeCursor) *writeCursor = bytes;
    return 0;
}

int SetVoicePosition(SOUNDBUFFER* voice, std::int64_t byteOffset) {
    if (!voice->Valid) return -1;
    // Cut to whole frames: 4,001 bytes at align 4 are frame 1,000; frames below zero or past the
    // end are refused on both paths.
    const std::int64_t sample = byteOffset / voice->Format.nBlockAlign;
    if (sample >= voice->SampleNum || sample < 0) return -1;
    if (voice->DSBuffer != nullptr)
        return host::Failed(voice->DSBuffer->SetCurrentPosition(static_cast<host::DWORD>(byteOffset))) ? -1 : 0;
    ScopedTrackedLock lock(SoundMixState().Lock);
    // All three positions are seeded alike so plain and resampled stepping both continue from the
    // new frame.
    voice->PlayPosition = voice->MixPosition = static_cast<int>(sample);
    voice->FracPosition = static_cast<double>(sample);
    const int frequency = voice->Frequency;
    // Resampling is switched off only at the native rate; at another rate it stays on from the
    // seeded FracPosition.
    if (frequency == -1 || frequency == static_cast<int>(voice->Format.nSamplesPerSec)) StoreRelaxed(voice->ResamplingFlag, 0);
    return 0;
}

int GetVoiceFrequency(SOUNDBUFFER* voice, int* frequency) {
    if (!voice->Valid) return -1;
    if (voice->DSBuffer != nullptr) {
        host::DWORD f = 0;
        if (host::Failed(voice->DSBuffer->GetFrequency(&f))) return -1;
        *frequency = static_cast<int>(f);
        return 0;
    }
    // Read without the mixer lock as an atomic load, matching SetVoiceFrequency's atomic store; 0
    // or below reports the format's rate.
    const int f = std::atomic_ref<int>(voice->Frequency).load(std::memory_order_relaxed);
    *frequency = f > 0 ? f : static_cast<int>(voice->Format.nSamplesPerSec);
    return 0;
}

int SetVoiceFrequency(SOUNDBUFFER* voice, int frequency) {
    if (!voice->Valid) return -1;
    // A requested 0 is stored as -1, the native-rate marker.
    const int f = frequency == 0 ? -1 : frequency;
    if (voice->DSBuffer != nullptr) {
        voice->Frequency = f;
        // 0 gives the buffer its own rate back.
        const host::DWORD asked = f > 0 ? static_cast<host::DWORD>(f) : host::DSBFREQUENCY_ORIGINAL;
        return host::Failed(voice->DSBuffer->SetFrequency(asked)) ? -1 : 0;
    }
    // The positions it reads and seeds are the mixer's: under its lock.
    ScopedTrackedLock lock(SoundMixState().Lock);
    StoreRelaxed(voice->Frequency, f);
    // Another rate turns resampling on, with FracPosition seeded from MixPosition so stepping
    // continues from the frame being mixed.
    if (f > 0 && f != static_cast<int>(voice->Format.nSamplesPerSec)) {
        StoreRelaxed(voice->FracPosition, static_cast<double>(voice->MixPosition));
        StoreRelaxed(voice->ResamplingFlag, 1);
    } else if (std::fabs(voice->FracPosition - voice->MixPosition) < 0.0001) {
        StoreRelaxed(voice->ResamplingFlag, 0);
    }
    return 0;
}

int GetVoicePan(SOUNDBUFFER* voice, int* pan) {
    if (!voice->Valid) return -1;
    *pan = voice->Pan;
    return 0;
}

int SetVoicePan(SOUNDBUFFER* voice, int pan) {
    if (!voice->Valid) return -1;
    voice->Pan = std::clamp(pan, -10000, 10000);
    return RefreshVoiceVolume(voice);
}

int GetVoiceVolume(SOUNDBUFFER* voice, int channel, int* volume) {
    if (!voice->Valid || channel < 0 || channel >= kVoiceChannelVolumes) return -1;
    *volume = voice->Volume[channel];
    return 0;
}

int SetVoiceChannelVolume(SOUNDBUFFER* voice, int channel, int volume) {
    if (!voice->Valid || channel < 0 || channel >= kVoiceChannelVolumes) return -1;
    // Every channel's volume is stored, but RefreshVoiceVolume derives levels from channel 0
    // alone.
    voice->Volume[channel] = volume;
    return RefreshVoiceVolume(voice);
}

int SetVoiceVolume(SOUNDBUFFER* voice, int volume) {
    if (!voice->Valid) return -1;
    std::fill(std::begin(voice->Volume), std::end(voice->Volume), volume);
    return RefreshVoiceVolume(voice);
}

// v is clamped to -10000..0 and shifted to 0..10000, the side opposite the pan is scaled down, and
// the louder side sets the volume. With v -2000 and p 5000: f 8000, l 4000, r 8000, giving pan
// 10000 - 5000 = 5000 and volume -2000.
void VoiceLevelsToPanVolume(int v, int p, int* outPan, int* outVolume) {
    const int f = v < -10000 ? 0 : v > 0 ? 10000 : v + 10000;
    const int leftWeight = p >= 0 ? 10000 - p : 10000;
    const int rightWeight = p >= 0 ? 10000 : p + 10000;
    const int l = f * leftWeight / 10000;
    const int r = f * rightWeight / 10000;
    // A silent f makes l and r both 0, which takes the last branch, so neither division runs with
    // a zero divisor.
    if (r < l) {
        *outPan = static_cast<int>((10000.0f / static_cast<float>(l)) * static_cast<float>(r)) - 10000;
        *outVolume = l - 10000;
    } else if (l < r) {
        *outPan = 10000 - static_cast<int>((10000.0f / static_cast<float>(r)) * static_cast<float>(l));
        *outVolume = r - 10000;
    } else {
        *outPan = 0;
        *outVolume = l - 10000;
    }
}

int RefreshVoiceVolume(SOUNDBUFFER* voice) {
    if (!voice->Valid) return -1;
    const int v = voice->Volume[0];
    const int p = voice->Pan;
    if (voice->DSBuffer != nullptr) {
        int pan = p, volume = std::clamp(v, -10000, 0);
        // Mono and stereo buffers get the combined pan and volume; three or more channels get the
        // raw pan and clamped level.
        if (voice->Format.nChannels < 3) VoiceLevelsToPanVolume(v, p, &pan, &volume);
        const bool panFailed = host::Failed(voice->DSBuffer->SetPan(pan));
        // Both setters run even when the pan fails, and either failure gives -1.
        const bool volumeFailed = host::Failed(voice->DSBuffer->SetVolume(volume));
        return panFailed || volumeFailed ? -1 : 0;
    }
    // Gain is 10 to the power v/2000: 0 gives 1.0, -2000 gives 0.1, -10000 and below give silence,
    // positive levels amplify.
    const float gain = v >= -9999 ? static_cast<float>(std::pow(10.0, v / 2000.0)) : 0.0f;
    float panFactor;
    if (p == -10000) panFactor = -1.0f;
    else if (p == 10000) panFactor = 1.0f;
    else if (p == 0) panFactor = 0.0f;
    else {
        // The magnitude is 1 - 10^(-|p|/2000): p 2000 gives 0.9; the ends ±10000 are set to
        // exactly ±1 above.
        const float magnitude = static_cast<float>(1.0 - std::pow(10.0, -std::abs(p) / 2000.0));
        panFactor = p > 0 ? magnitude : -magnitude;
    }
    // Written without the mixer lock; each field is stored whole, but a mix may see the pair out
    // of step.
    StoreRelaxed(voice->Gain, gain);
    StoreRelaxed(voice->PanFactor, panFactor);
    return 0;
}

int LockVoice(SOUNDBUFFER* voice, std::int64_t byteOffset, std::int64_t byteCount, void** part1, std::int64_t* size1,
              void** part2, std::int64_t* size2) {
    if (!voice->Valid) return -1;
    const int align = voice->Format.nBlockAlign;
    const std::int64_t length = voice->SampleNum;
    // Offset and count are cut to whole frames for the range check, while part1 below uses the
    // uncut byteOffset.
    const std::int64_t first = byteOffset / align;
    const std::int64_t count = byteCount / align;
    // An offset at or past the end, or more than the whole voice, would give
    // parts of negative size.
    if (byteOffset < 0 || byteCount < 0 || first >= length || count > length) return -1;
    if (voice->DSBuffer != nullptr) {
        void *p1 = nullptr, *p2 = nullptr;
        host::DWORD n1 = 0, n2 = 0;
        if (host::Failed(voice->DSBuffer->Lock(static_cast<host::DWORD>(byteOffset), static_cast<host::DWORD>(byteCount),
                                               &p1, &n1, &p2, &n2, 0)))
            return -1;
        *part1 = p1;
        *size1 = n1;
        *part2 = p2;
        *size2 = n2;
        return 0;
    }
    // Mixer voices get pointers into the block itself, wrapping to the start: 1,000 frames at
    // align 4, offset 3,600 and 800 bytes give 400 bytes at the offset and 400 at the start.
    auto* data = static_cast<std::uint8_t*>(voice->Wave->Data);
    *part1 = data + byteOffset;
    if (first + count > length) {
        *size1 = align * (length - first);
        *part2 = data;
        *size2 = (count + first - length) * align;
    } else {
        *size1 = byteCount;
        *part2 = nullptr;
        *size2 = 0;
    }
    return 0;
}

int UnlockVoice(SOUNDBUFFER* voice, void* part1, std::int64_t written1, void* part2, std::int64_t written2) {
    if (!voice->Valid) return -1;
    // Writes into a mixer voice went straight into its block, so there is nothing to hand back.
    if (voice->DSBuffer == nullptr) return 0;
    return host::Failed(voice->DSBuffer->Unlock(part1, static_cast<host::DWORD>(written1), part2,
                                                static_cast<host::DWORD>(written2)))
               ? -1
               : 0;
}

}  // namespace VuDav
