// The voice layer over the library's own mixer.
#include "vudav/sound/sound_voice.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "vudav/base/memory.h"
#include "vudav/base/thread.h"
#include "vudav/sound/sound_mix.h"

namespace VuDav {
namespace {

constexpr std::int64_t kWaveBlockHead = 32;

// Fields the mixer reads without the lock are written whole.
template <typename T>
void StoreRelaxed(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// Bytes the mixer reads from each frame: the first two channels' samples,
// and the stride it steps by.
int MixerFrameBytes(const host::WAVEFORMATEX& f) {
    const int bits = f.wBitsPerSample;
    return f.nChannels * (bits == 16 ? 2 : bits == 24 ? 3 : 1);
}

WAVE_DATA_BLOCK* NewWaveBlock(std::int64_t size) {
    if (size < 0 || size > INT64_MAX - kWaveBlockHead) return nullptr;
    auto* raw = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(size + kWaveBlockHead)));
    if (raw == nullptr) return nullptr;
    static_assert(sizeof(WAVE_DATA_BLOCK) <= kWaveBlockHead);
    auto* block = reinterpret_cast<WAVE_DATA_BLOCK*>(raw);
    // The first 16-byte-aligned address after the head.
    const auto after = reinterpret_cast<std::uintptr_t>(raw) + sizeof(WAVE_DATA_BLOCK);
    block->Data = reinterpret_cast<void*>((after + 15) & ~std::uintptr_t{15});
    block->Size = size;
    block->RefCount = 1;
    return block;
}

}  // namespace

int CreateVoice(SOUNDBUFFER* voice, std::int64_t size, const host::WAVEFORMATEX* format, SOUNDBUFFER* source) {
    if (voice->Valid) return -1;
    if (source != nullptr) {
        if (!source->Valid || source->Wave == nullptr) return -1;
        voice->Wave = source->Wave;
        ++voice->Wave->RefCount;
    } else {
        // A format without whole frames would have the mixer step past its data.
        if (format == nullptr || format->nChannels == 0 || format->nBlockAlign == 0 ||
            format->nBlockAlign < MixerFrameBytes(*format) || size < 0)
            return -1;
        voice->Wave = NewWaveBlock(size);
        if (voice->Wave == nullptr) return -1;
    }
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
        voice->Frequency = -1;
        voice->SampleNum = static_cast<int>(std::min<std::int64_t>(size / format->nBlockAlign, INT32_MAX));
        voice->Format = *format;
    }
    voice->Valid = 1;
    return 0;
}

int DuplicateVoice(SOUNDBUFFER* voice, SOUNDBUFFER* source) { return CreateVoice(voice, 0, nullptr, source); }

int ReleaseVoice(SOUNDBUFFER* voice) {
    if (!voice->Valid) return -1;
    // Stopping a voice that is not playing changes nothing, and reading the
    // flag outside the mixer lock would race with a voice ending in a mix.
    StopVoice(voice);
    if (voice->Wave != nullptr && --voice->Wave->RefCount <= 0) VD_FREE(voice->Wave);
    voice->Wave = nullptr;
    voice->Valid = 0;
    return 0;
}

int CheckVoicePlaying(SOUNDBUFFER* voice) {
    if (!voice->Valid) return -1;
    ScopedTrackedLock lock(SoundMixState().Lock);
    return voice->Playing;
}

int PlayVoice(SOUNDBUFFER* voice, int loop) {
    if (!voice->Valid) return -1;
    SOUND_MIX_STATE& m = SoundMixState();
    ScopedTrackedLock lock(m.Lock);
    voice->LoopFlag = loop;
    if (!voice->InMixerList) {
        InsertSimpleListNodeAfter(&m.VoiceListHead, &voice->MixerNode, voice);
        voice->InMixerList = 1;
    }
    voice->Playing = 1;
    return 0;
}

int StopVoice(SOUNDBUFFER* voice) {
    if (!voice->Valid) return -1;
    ScopedTrackedLock lock(SoundMixState().Lock);
    if (voice->InMixerList) {
        UnlinkSimpleListNode(&voice->MixerNode);
        voice->InMixerList = 0;
    }
    voice->Playing = 0;
    return 0;
}

int GetVoicePosition(SOUNDBUFFER* voice, std::int64_t* playCursor, std::int64_t* writeCursor) {
    if (!voice->Valid) return -1;
    ScopedTrackedLock lock(SoundMixState().Lock);
    const std::int64_t bytes = static_cast<std::int64_t>(voice->PlayPosition) * voice->Format.nBlockAlign;
    if (playCursor) *playCursor = bytes;
    if (writeCursor) *writeCursor = bytes;
    return 0;
}

int SetVoicePosition(SOUNDBUFFER* voice, std::int64_t byteOffset) {
    if (!voice->Valid) return -1;
    const std::int64_t sample = byteOffset / voice->Format.nBlockAlign;
    if (sample >= voice->SampleNum || sample < 0) return -1;
    ScopedTrackedLock lock(SoundMixState().Lock);
    voice->PlayPosition = voice->MixPosition = static_cast<int>(sample);
    voice->FracPosition = static_cast<double>(sample);
    const int frequency = voice->Frequency;
    if (frequency == -1 || frequency == static_cast<int>(voice->Format.nSamplesPerSec)) StoreRelaxed(voice->ResamplingFlag, 0);
    return 0;
}

int GetVoiceFrequency(SOUNDBUFFER* voice, int* frequency) {
    if (!voice->Valid) return -1;
    const int f = std::atomic_ref<int>(voice->Frequency).load(std::memory_order_relaxed);
    *frequency = f > 0 ? f : static_cast<int>(voice->Format.nSamplesPerSec);
    return 0;
}

int SetVoiceFrequency(SOUNDBUFFER* voice, int frequency) {
    if (!voice->Valid) return -1;
    const int f = frequency == 0 ? -1 : frequency;
    // The positions it reads and seeds are the mixer's: under its lock.
    ScopedTrackedLock lock(SoundMixState().Lock);
    StoreRelaxed(voice->Frequency, f);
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
    voice->Volume[channel] = volume;
    return RefreshVoiceVolume(voice);
}

int SetVoiceVolume(SOUNDBUFFER* voice, int volume) {
    if (!voice->Valid) return -1;
    std::fill(std::begin(voice->Volume), std::end(voice->Volume), volume);
    return RefreshVoiceVolume(voice);
}

int RefreshVoiceVolume(SOUNDBUFFER* voice) {
    if (!voice->Valid) return -1;
    const int v = voice->Volume[0];
    const int p = voice->Pan;
    const float gain = v >= -9999 ? static_cast<float>(std::pow(10.0, v / 2000.0)) : 0.0f;
    float panFactor;
    if (p == -10000) panFactor = -1.0f;
    else if (p == 10000) panFactor = 1.0f;
    else if (p == 0) panFactor = 0.0f;
    else {
        const float magnitude = static_cast<float>(1.0 - std::pow(10.0, -std::abs(p) / 2000.0));
        panFactor = p > 0 ? magnitude : -magnitude;
    }
    StoreRelaxed(voice->Gain, gain);
    StoreRelaxed(voice->PanFactor, panFactor);
    return 0;
}

int LockVoice(SOUNDBUFFER* voice, std::int64_t byteOffset, std::int64_t byteCount, void** part1, std::int64_t* size1,
              void** part2, std::int64_t* size2) {
    if (!voice->Valid) return -1;
    const int align = voice->Format.nBlockAlign;
    const std::int64_t length = voice->SampleNum;
    const std::int64_t first = byteOffset / align;
    const std::int64_t count = byteCount / align;
    // An offset at or past the end, or more than the whole voice, would give
    // parts of negative size.
    if (byteOffset < 0 || byteCount < 0 || first >= length || count > length) return -1;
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

int UnlockVoice(SOUNDBUFFER* voice, void*, std::int64_t, void*, std::int64_t) { return voice->Valid ? 0 : -1; }

}  // namespace VuDav
