// Steps shared by the loads, playback and the stream refill: the "Sound"
// type lock, handle look-ups that finish a pending load before any lock is
// taken, and the cores the public operations run under that lock.
#pragma once
#include <cstdint>

#include "vudav/base/handle.h"
#include "vudav/base/thread.h"
#include "vudav/sound/sound_system.h"

namespace VuDav {

// The type lock of sound handles; every stream field is read and written
// under it.
TRACKED_CRITICAL_SECTION& SoundTypeLock();

// Holds the "Sound" type lock over a live handle. The handle is looked up
// first without the lock, so that a load job still in flight finishes
// before the lock is taken (the job itself takes it while preparing its
// stream); then again under the lock, without waiting, since another thread
// may have deleted it in between. data is null when either look-up fails.
class LockedSoundHandle {
public:
    LockedSoundHandle(int handle, int inJob);
    SOUND_HANDLE_DATA* data = nullptr;
    void Unlock() { lock_.Unlock(); }

private:
    ScopedTrackedLock lock_;
};

// The stream timing values from the format: ring size, first fill, target
// lead (1/512 s), top-up chunk and fill-limit distance, in bytes, all in 64
// bits (bytes per second x 3328 overflows 32 bits above about 1.3 MB/s).
struct STREAM_TIMING {
    std::int64_t RingSize;
    std::int64_t FirstFill;
    std::int64_t TargetLead;
    std::int64_t Chunk;
    std::int64_t FillLimitDistance;
};
STREAM_TIMING GetStreamTiming(const host::WAVEFORMATEX& format, int fileSource);

// Cores over a record the caller looked up and holds the type lock for.
int StopStreamSoundCore(SOUND_HANDLE_DATA* d, int mode);
int CheckStreamSoundPlayingCore(SOUND_HANDLE_DATA* d);
int UpdateStreamPlayPositionCore(SOUND_HANDLE_DATA* d, std::int64_t cursor);
int RefillStreamSoundCore(SOUND_HANDLE_DATA* d);

// Copies the handle's PCM into every voice it uses. 0, or -1 after logging.
int FillSoundVoicesWithPcm(SOUND_HANDLE_DATA* d);

// Joins the playing list unless it is in it.
void JoinPlayingList(SOUND_HANDLE_DATA* d);

// Runs the message pump the library registered; -1 when the program ends.
int RunSoundMessagePump();

}  // namespace VuDav
