// Voices: one playable piece of PCM each, mixed by the library's own mixer
// (sound_mix.h) while it is in the mixer's voice list. A sound handle holds
// several. Every operation on a voice that is not valid gives -1.
//
// Two forms, by the output (sound_output.h): with the shared-mode endpoint
// (or the null output) a voice is PCM in memory that the library's mixer
// reads; with the per-buffer output it is one of that output's secondary
// buffers, and every operation is a call on it.
#pragma once
#include <cstdint>

#include "host/audio/dsound.h"
#include "host/audio/wave_format.h"
#include "vudav/base/handle.h"

namespace VuDav {

// PCM shared by voices: one tracked allocation of size + 32 bytes, the data
// at the first 16-byte-aligned address after this head. The last voice to
// let go frees it.
struct WAVE_DATA_BLOCK {
    void* Data;
    std::int64_t Size;
    int RefCount;
};

inline constexpr int kVoiceChannelVolumes = 8;

struct SOUNDBUFFER {
    int Valid;
    int Pan;                           // -10000 left .. 10000 right
    int Volume[kVoiceChannelVolumes];  // hundredths of a decibel; 0 full, -10000 silent
    int Frequency;                     // Hz; -1: the wave's own rate
    int SampleNum;                     // length in samples (frames)
    host::WAVEFORMATEX Format;
    WAVE_DATA_BLOCK* Wave;

    int Playing;
    int PlayPosition;        // samples: written by the mixer and by SetVoicePosition
    int MixPosition;         // samples: where the mixer goes on
    double FracPosition;     // samples, while resampling
    int ResamplingFlag;
    int LoopFlag;
    float PanFactor;         // -1 .. 1
    float Gain;              // linear; 1.0 unity
    int InMixerList;
    SIMPLE_LIST_NODE MixerNode;
    host::IDirectSoundBuffer* DSBuffer;  // the per-buffer form only
};

// The flags a voice's buffer is asked with (static; frequency, pan and
// volume control; global focus; the exact play cursor), and those of the
// one retry when they are refused (static, pan and volume only).
inline constexpr host::DWORD kVoiceBufferFlags = 0x180E2;
inline constexpr host::DWORD kVoiceBufferRetryFlags = 0xC2;

// The per-buffer output's pan and volume for a voice of one or two
// channels: both sides' levels (full 10000, silent 0) from channel 0's
// volume and the pan, told again as the louder level and the other side's
// share of it.
void VoiceLevelsToPanVolume(int volume, int pan, int* outPan, int* outVolume);

// With a source the voice shares the source's PCM and copies its pan,
// volumes, frequency, length and format (size and format are then ignored).
// -1 when the voice is already valid, the format has no whole frames, or
// memory runs out.
int CreateVoice(SOUNDBUFFER* voice, std::int64_t size, const host::WAVEFORMATEX* format, SOUNDBUFFER* source);
int DuplicateVoice(SOUNDBUFFER* voice, SOUNDBUFFER* source);
int ReleaseVoice(SOUNDBUFFER* voice);

int CheckVoicePlaying(SOUNDBUFFER* voice);
int PlayVoice(SOUNDBUFFER* voice, int loop);
// The position is kept: a later PlayVoice goes on from it.
int StopVoice(SOUNDBUFFER* voice);

// In memory both cursors are the play position in bytes; a buffer of the
// per-buffer output answers its own play and write cursors.
int GetVoicePosition(SOUNDBUFFER* voice, std::int64_t* playCursor, std::int64_t* writeCursor);
// -1 at or beyond the length.
int SetVoicePosition(SOUNDBUFFER* voice, std::int64_t byteOffset);

int GetVoiceFrequency(SOUNDBUFFER* voice, int* frequency);
// 0: the wave's own rate.
int SetVoiceFrequency(SOUNDBUFFER* voice, int frequency);

int GetVoicePan(SOUNDBUFFER* voice, int* pan);
int SetVoicePan(SOUNDBUFFER* voice, int pan);
// Channels 0-7.
int GetVoiceVolume(SOUNDBUFFER* voice, int channel, int* volume);
int SetVoiceChannelVolume(SOUNDBUFFER* voice, int channel, int volume);
int SetVoiceVolume(SOUNDBUFFER* voice, int volume);
// Gain and pan factor from channel 0's volume and the pan.
int RefreshVoiceVolume(SOUNDBUFFER* voice);

// The voice's PCM from byteOffset for byteCount bytes, split at the end
// into a first part and a second part from the start. -1 for an offset at or
// beyond the length or a count above it.
int LockVoice(SOUNDBUFFER* voice, std::int64_t byteOffset, std::int64_t byteCount, void** part1, std::int64_t* size1,
              void** part2, std::int64_t* size2);
int UnlockVoice(SOUNDBUFFER* voice, void* part1, std::int64_t written1, void* part2, std::int64_t written2);

}  // namespace VuDav
