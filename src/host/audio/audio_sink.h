// The process's one audio sink: an SDL2 output device, or a null sink that
// consumes at real-time pace on its own thread when there is no device. A
// render queue takes the frames the endpoint's render client writes; each
// block the device asks for gets the queued frames, zeros for the rest (SDL
// does not clear the block) and then whatever the extra sources add (the
// MIDI synth renders there, so everything shares one output).
//
// Format: float stereo at 48,000 Hz in 10 ms periods is asked; SDL may
// change rate, channels and period. VUDAV_AUDIO_FORMAT pins fields, e.g.
// "s16:2:44100" ("f32", "s16", "s32" or "u8", unsigned 8-bit with silence
// at 128, which the shared-mode endpoint does not take; an empty field
// stays free).
#pragma once
#include <cstdint>
#include <string>

#include "host/win_types.h"

namespace host {

struct AudioSinkFormat {
    int floatSamples = 1;
    int bits = 32;  // 8 (unsigned), 16 or 32
    int channels = 2;
    int rate = 48000;
    int periodFrames = 480;
    int BlockAlign() const { return channels * bits / 8; }
};

enum class AudioSinkKind { Closed, Device, Null, Pull };

// Adds into `count` frames of `frames` in the sink's format. Called on the
// sink's thread with the sink's lock held: a source must not call back into
// the sink.
using AudioSinkSource = void (*)(void* user, void* frames, int count, const AudioSinkFormat& format);
void AddAudioSinkSource(AudioSinkSource source, void* user);
void RemoveAudioSinkSource(AudioSinkSource source, void* user);

// Whether a default output device is there to open.
bool AudioDeviceAvailable();
// The name the default device goes by.
std::string DefaultAudioDeviceName();
// Opens the sink or shares the open one (counted). With preferDevice an SDL
// device is tried first; the null sink is taken otherwise or when the device
// does not open. False only when nothing at all could be opened.
bool AcquireAudioSink(bool preferDevice);
void ReleaseAudioSink();
AudioSinkKind CurrentAudioSinkKind();
AudioSinkFormat CurrentAudioSinkFormat();
// "SDL <driver>: <device>" or "Null output".
std::string CurrentAudioSinkName();

// The render queue of the endpoint that renders into the sink.
void ConfigureAudioQueue(UINT capacityFrames);
UINT AudioQueuedFrames();
UINT AudioQueueCapacity();
// Copies frames into the queue; never more than the free room.
UINT WriteAudioQueue(const void* data, UINT frames);
// Consumption on (frames leave the queue and the clock runs) or off.
void RunAudioQueue(bool running);
// Frames the sink has played since the queue started running.
std::uint64_t AudioFramesPlayed();

}  // namespace host
