// Playing sound handles: play, stop, volume, pan, frequency, loop points,
// positions and lengths, duplicates, pausing everything while the program
// is in the background, and the per-pass work that keeps streams filled.
// Every operation gives -1 for a bad handle or an output that is not ready.
#pragma once
#include <cstdint>

#include "vudav/sound/sound_system.h"

namespace VuDav {

enum : int {
    SOUND_PLAYTYPE_NORMAL = 0,  // plays and waits for the end
    SOUND_PLAYTYPE_BACK = 1,    // plays and returns
    SOUND_PLAYTYPE_LOOP = 3,    // loops and returns
};

int PlaySoundHandle(int handle, int playType, int topPosition = 1);
// Mode 0 stops now; mode 1 ends looping and lets the sound finish.
int StopSoundHandle(int handle, int mode = 0);
int CheckSoundPlaying(int handle);

// 0-255 on the curve the volume-curve flag chooses.
int SetSoundHandleVolume(int volume, int handle);
int SetSoundHandleVolumeDbScale(int volume, int handle);
int GetSoundHandleVolumeDbScale(int channel, int handle);
int SetSoundVolumeCurveFlag(int flag);
// Hundredths of a decibel for 0-255 (for tests of the curves).
int SoundVolumeToDb(int volume, int curveFlag);
int SetSoundHandlePan(int pan, int handle);
int GetSoundHandlePan(int handle);
int SetSoundHandleFrequency(int frequency, int handle);
int GetSoundHandleFrequency(int handle);

int SetSoundLoopPointSample(std::int64_t sample, int handle);
int SetSoundLoopPointTime(std::int64_t milliseconds, int handle);
int SetSoundLoopStartSample(std::int64_t sample, int handle);
int SetSoundLoopPointCore(std::int64_t sample, int handle, int inJob);
int SetSoundLoopStartCore(std::int64_t sample, int handle, int inJob);

int SetSoundCurrentPosition(std::int64_t bytes, int handle);
int SetSoundCurrentTime(std::int64_t milliseconds, int handle);
std::int64_t GetSoundCurrentPosition(int handle);
std::int64_t GetSoundCurrentTime(int handle);
std::int64_t GetSoundTotalSamples(int handle);
std::int64_t GetSoundTotalTime(int handle);
int SetStreamCurrentPositionCore(std::int64_t bytes, int handle, int inJob);

int DuplicateSoundHandle(int handle, int voiceCount);
// 1 pauses every playing voice, 0 resumes those that played.
int PauseAllSoundHandles(int pause);

// samples x 1000 / rate and milliseconds x rate / 1000 through 128 bits,
// saturating at the 64-bit limits.
std::int64_t SamplesToMilliseconds(int rate, std::int64_t samples);
std::int64_t MillisecondsToSamples(int rate, std::int64_t milliseconds);

// Streams.
int PlayStreamSoundHandle(int handle, int playType, int topPosition);
int StopStreamSoundHandle(int handle, int mode);
int PrepareStreamSound(int handle, int inJob);
int RefillStreamSound(int handle, int inJob);
int UpdateStreamPlayPosition(int handle, std::int64_t cursor, int inJob);

}  // namespace VuDav
