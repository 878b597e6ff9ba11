// The sound output: the shared-mode endpoint (the host's WASAPI-shaped
// audio over SDL) with the library's own mixer, tried first; when it cannot
// start, the per-buffer output (DirectSound), where every voice is a buffer
// of the platform's and the platform mixes them; only when neither starts,
// the null output: the endpoint's render loop on the host's null endpoint,
// which keeps mixing (voices advance and end) with nothing to hear. A
// failure of the endpoint is remembered for the run, so later start-ups go
// straight to the per-buffer output. Also the sound processing thread,
// which keeps streams filled and the playing list trimmed on machines with
// more than one logical processor.
#pragma once
#include <cstdint>

#include "host/audio/dsound.h"
#include "host/audio/mmdevice.h"

namespace VuDav {

enum : std::intptr_t {
    SOUND_OUTPUT_NONE = 0,
    SOUND_OUTPUT_WASAPI = 1,  // the marker of a running endpoint output
    SOUND_OUTPUT_NULL = 2,    // the marker of the null output
};

// The output device is a marker while the endpoint or the null output
// runs, and the per-buffer device's address while that runs.
struct SOUND_OUTPUT_STATE {
    std::intptr_t OutputDevice;
    int WasapiFailed;
    host::IDirectSound* DirectSound;
    host::IDirectSoundBuffer* PrimaryBuffer;
    host::IDirectSoundBuffer* SilenceBuffer;  // may stay null
};

struct SOUND_PROCESS_THREAD {
    host::HANDLE Thread;
    host::DWORD ThreadId;
    int State;  // 0 running, 1 asked to stop, 2 stopped; accessed atomically
};

struct WASAPI_OUTPUT {
    host::IMMDeviceEnumerator* Enumerator;
    host::IMMNotificationClient* NotificationClient;
    host::IMMDevice* Device;
    host::IAudioClient* AudioClient;
    host::IAudioClock* Clock;
    host::IAudioRenderClient* RenderClient;
    host::HANDLE RenderThread;
    int RunFlag;  // accessed atomically, as is DeviceChanged
    std::int64_t Latency;
    std::int64_t DefaultPeriod, MinimumPeriod;
    std::uint32_t DeviceBufferFrames;
    int DeviceChanged;
    host::WAVEFORMATEXTENSIBLE OutputFormat;
};

SOUND_OUTPUT_STATE& SoundOutputState();
WASAPI_OUTPUT& WasapiOutput();
SOUND_PROCESS_THREAD& SoundProcessThreadState();

int StartSoundOutput();
int FinishSoundOutputStart();
int StopSoundProcessThread();
int StopSoundOutput();
int IsSoundOutputReady();

// The per-buffer device while it is the output, else null: the voices'
// form follows it.
host::IDirectSound* DirectSoundDevice();

int StartWasapiOutput();
// The per-buffer output: its device, primary buffer, looping silence and
// the device report in the log. 0, or -1 (nothing left) after logging.
int StartDirectSoundOutput();
void StopWasapiOutput();
// The same render loop on the null endpoint. 0, or -1 after logging.
int StartNullOutput();
// Once per frame from the message call: a changed default device restarts
// the output; a failed restart goes on with the null output. Always 0.
int ProcessSoundDeviceChange();
int GetWasapiDevicePosition(std::uint64_t* position, std::uint64_t* frequency);

// What the system layer tells the sound side at library start: the number
// of logical processors (the processing thread runs above 1) and the
// message pump the processing thread's stop keeps running (it answers -1
// once the window has closed).
void SetSoundLogicalProcessorCount(int count);
void SetSoundMessagePump(int (*pump)());

}  // namespace VuDav
