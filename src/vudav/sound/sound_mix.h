// The library's software mixer: every playing voice summed into one stream
// in the output device's format, with a peak limiter that tames overloads
// and releases over half a second. The output's render thread calls
// MixSoundVoices; the voice layer links voices into the mixer's list.
#pragma once
#include <cstdint>

#include "host/audio/wave_format.h"
#include "vudav/base/handle.h"
#include "vudav/base/thread.h"

namespace VuDav {

struct SOUND_MIX_STATE {
    int SelfMixingActive;  // set by the output while it runs; the mix refuses when 0
    host::WAVEFORMATEX OutputFormat;  // bits per sample: the container width
    int ValidBitsPerSample;           // 16, 24 or 32 are written; others write nothing
    int FloatOutput;
    int FloatAccumulation;  // the mix buffer holds floats (else 32-bit integers)
    void* MixBuffer;        // Capacity frames of two accumulators
    int Capacity;
    std::uint64_t TotalMixedFrames;

    int LimiterActive;
    float LimiterGain;
    int LimiterCounter;
    int LimiterRelease;  // frames: half the output rate

    // The self-mix voice list, newest first.
    SIMPLE_LIST_NODE VoiceListHead;
    SIMPLE_LIST_NODE VoiceListTail;
    // Guards everything here; the voice layer takes it to play, stop and
    // position a voice. Made on first use and never deleted. Lock order:
    // the "Sound" type lock, then the playing-list or stream-list lock, then
    // this one; under it only the memory allocator's lock is taken, and the
    // host's audio layer is never called.
    TRACKED_CRITICAL_SECTION Lock;
};

// The one instance.
SOUND_MIX_STATE& SoundMixState();

// At sound-system start: the empty voice list, the 8-bit sample table and
// the limiter's release (half the output rate, at least 1 frame). Shut-down
// frees the mix buffer; both stop any voice still in the list, where it is.
int InitializeSoundMixer(int limiterReleaseFrames);
int TerminateSoundMixer();

// 256 entries, i x 257 - 32768.
const std::int16_t* GetSoundSampleTable8();

// At output start: the accumulation mode and a zeroed mix buffer of `frames`
// frames (any previous one is freed). 0, or -1 after logging.
int SetupSelfMixBuffer(int floatAccumulation, int frames);

// Whether voices summed together may use 256-bit lanes where the processor
// has them (the default); tests hold them off to check the 128-bit loops.
void AllowSoundMixAvx2(bool allowed);

// channel1 and channel2: where the first frame's first and second channel
// samples go; stride: the byte distance between frames. Mono output writes
// channel1 only; channels after the second are never written. 0, or -1
// (nothing written, no lock taken) while self-mixing is not active.
int MixSoundVoices(void* channel1, void* channel2, int stride, std::uint32_t frames);

}  // namespace VuDav
