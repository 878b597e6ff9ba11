// Playback control over sound handles: memory sounds rotate through their
// voices, streams play their one ring voice (sound_stream.cpp fills it).
#include "vudav/sound/sound_play.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/sound/sound_handle_internal.h"
#include "vudav/sound/sound_load.h"
#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_voice.h"

namespace VuDav {

// Returns the sound handle table's lock, the one LockedSoundHandle takes. Code that also needs a
// list lock takes this one first, as PauseAllSoundHandles and ProcessPlayingSounds do.
TRACKED_CRITICAL_SECTION& SoundTypeLock() { return GetHandleTypeTable(HANDLE_TYPE_SOUND)->Lock; }

LockedSoundHandle::LockedSoundHandle(int handle, int inJob) {
    // A pending load finishes before the lock: its job takes the lock itself.
    if (!GetSoundHandleData(handle, inJob)) return;
    HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_SOUND);
    if (!t || !t->Initialized) return;
    lock_.Lock(&t->Lock);
    // The record is looked up again once the lock is held, so the pointer callers use is the one
    // current under the lock. On any failure callers see no record in h.data and return -1.
    data = GetSoundHandleData(handle, 1);
}

// Links a handle into the playing list at most once; ProcessPlayingSounds unlinks it and clears
// InPlayingList again. PlayStreamSoundHandle calls this while holding the type lock, which keeps
// the type-then-list lock order.
void JoinPlayingList(SOUND_HANDLE_DATA* d) {
    SOUND_SYSTEM_STATE& s = SoundSystemState();
    ScopedTrackedLock lock(s.PlayingLock);
    // A handle played again while still listed is not linked a second time.
    if (d->InPlayingList) return;
    InsertListNodeAfter(&s.PlayingHead, &d->PlayingNode, d->Header.Handle, d);
    d->InPlayingList = 1;
}

namespace {

// A block align of zero counts as 1, so the divisions by it never divide by zero. For example, a
// PcmSize of 4000 with a block align of 4 gives 1000 samples.
int BlockAlign(const SOUND_HANDLE_DATA* d) { return d->Format.nBlockAlign ? d->Format.nBlockAlign : 1; }

// Every used voice, or the one voice of a stream.
int UsedVoices(const SOUND_HANDLE_DATA* d) { return std::clamp(d->VoiceCount, 0, kSoundVoiceMax); }

// Polls once a millisecond, running the message pump each time. It stops when the pump reports an
// error or CheckSoundPlaying gives anything but 1, which includes -1 for a handle that was deleted
// while waiting.
void WaitForEnd(int handle) {
    for (;;) {
        if (RunSoundMessagePump() < 0) return;
        if (CheckSoundPlaying(handle) != 1) return;
        SleepMilliseconds(1);
    }
}

// Copies the handle's stored channel volumes, pan and frequency onto a voice before it starts.
// Values set while the voice was idle therefore reach it on its next play.
void ApplyHandleSettings(SOUND_HANDLE_DATA* d, SOUNDBUFFER* v) {
    for (int ch = 0; ch < kVoiceChannelVolumes; ++ch) SetVoiceChannelVolume(v, ch, d->Volume[ch]);
    SetVoicePan(v, std::clamp(d->Pan, -10000, 10000));
    SetVoiceFrequency(v, d->Frequency);
}

// Runs `set` on every used voice, then once with no voice for the handle's
// own copy of the value.
template <typename Set>
int ForEveryVoice(int handle, Set set) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    if (!d) return -1;
    // The setter itself cannot fail, so once the handle is found the result is always 0.
    for (int i = 0; i < UsedVoices(d); ++i) set(d, &d->Voices[i]);
    set(d, nullptr);
    return 0;
}

// A value of the voice the last play used.
int FromCurrentVoice(int handle, int (*get)(SOUNDBUFFER*, int*)) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    int value = 0;
    // Gives -1 when the handle is missing or the getter fails, and otherwise the value read from
    // Voices[CurrentVoice].
    if (!d || get(&d->Voices[d->CurrentVoice], &value) < 0) return -1;
    return value;
}

// The volume is already in hundredths of a decibel. The handle's own copy gets the same value for
// every channel.
int SetVolumeEverywhere(int handle, int volume) {
    return ForEveryVoice(handle, [volume](SOUND_HANDLE_DATA* d, SOUNDBUFFER* v) {
        if (v) SetVoiceVolume(v, volume);
        else for (int& c : d->Volume) c = volume;
    });
}

// The checks both loop operations make, under the type lock: the sample
// inside the sound, a memory sound turned into a stream (never inside a
// job), one source only. The stream's record, or null.
SOUND_HANDLE_DATA* LoopTarget(LockedSoundHandle& h, std::int64_t sample, int handle, int inJob, bool convert,
                              const char16_t* manySources) {
    SOUND_HANDLE_DATA* d = h.data;
    if (!d) return nullptr;
    const std::int64_t total =
        d->StreamFlag ? static_cast<std::int64_t>(d->TotalSamples) : static_cast<std::int64_t>(d->PcmSize / BlockAlign(d));
    // The accepted range is -1 (clear) up to one below the total. With 1000 samples, 999 passes
    // and 1000 gives null.
    if (sample >= total || sample < -1) return nullptr;
    if (!d->StreamFlag && convert) {
        // A job never converts. After a conversion the record is looked up again, and failing to
        // find it gives null.
        if (inJob || ConvertSoundToStream(handle) < 0) return nullptr;
        if (!(d = GetSoundHandleData(handle, 1))) return nullptr;
    }
    // The one-source check applies only when setting; clearing with -1 passes whatever the source
    // count.
    if (sample != -1 && d->StreamFlag && d->SourceCount >= 2) {
        AddLogW(manySources);
        return nullptr;
    }
    return d;
}

// Plays type 3 loops; any other type plays once.
int SetupStreamPlay(SOUND_HANDLE_DATA* d, int playType, int top) {
    // Without top, a stream that is already playing is left alone. PlayStreamSoundHandle turns the
    // 1 into -1 without touching the voice.
    if (!top && CheckStreamSoundPlayingCore(d) == 1) return 1;
    // Stopping first also brings PlayPosition up to the cursor and clears any saved pause state.
    StopStreamSoundCore(d, 0);
    const bool wasLoop = d->PlayType == SOUND_PLAYTYPE_LOOP, loop = playType == SOUND_PLAYTYPE_LOOP;
    // When the sources have run out and the play type switches between loop and non-loop, the
    // stream rewinds. For example, a BACK play that ended and is then played as LOOP starts from
    // 0.
    if (wasLoop != loop && d->AllSourcesDone) {
        d->JumpPending = 0;
        d->AllSourcesDone = 0;
        d->BytesDecoded = 0;
        d->PlayPosition = 0;
        d->PassCount = 0;
        d->CurrentSource = 0;
        d->Prepared = 0;
    }
    if (top) {
        d->AllSourcesDone = 0;
        // A stream already at position 0 keeps Prepared, so PrepareStreamSound does not refill a
        // ring that already holds the start.
        if (d->PlayPosition != 0) {
            d->BytesDecoded = 0;
            d->PlayPosition = 0;
            d->JumpPending = 0;
            d->PassCount = 0;
            d->CurrentSource = 0;
            d->Prepared = 0;
        }
    }
    d->PlayType = playType;
    // Clears any earlier StopSoundHandle mode 1, so this play is not cut short at its end.
    d->FinishRequest = 0;
    return 0;
}

}  // namespace

int CheckStreamSoundPlayingCore(SOUND_HANDLE_DATA* d) {
    // While paused the voice is stopped, so the answer is the state saved when it was paused.
    if (d->Paused[0]) return d->WasPlaying[0];
    return CheckVoicePlaying(&d->Voices[0]) != 0 && d->Voices[0].Valid ? 1 : 0;
}

int StopStreamSoundCore(SOUND_HANDLE_DATA* d, int mode) {
    // Brings PlayPosition up to the cursor first. A later play with top 0 goes on from that
    // position.
    UpdateStreamPlayPositionCore(d, -1);
    if (mode == 1) {
        d->FinishRequest = 1;
        // FinishRequest makes AdvanceStreamSource skip repeats and the endless loop point. Turning
        // LOOP into BACK makes the last source end in silence instead of wrapping to source 0.
        if (d->PlayType == SOUND_PLAYTYPE_LOOP) d->PlayType = SOUND_PLAYTYPE_BACK;
        return 0;
    }
    const int playing = CheckVoicePlaying(&d->Voices[0]);
    // A failed voice query returns before the pause flags are touched.
    if (playing < 0) return -1;
    if (playing) StopVoice(&d->Voices[0]);
    // Also when paused: a stream stopped while the program was in the
    // background must not start again when it comes back.
    d->Paused[0] = 0;
    d->WasPlaying[0] = 0;
    return 0;
}

int StopStreamSoundHandle(int handle, int mode) {
    LockedSoundHandle h(handle, 0);
    if (!h.data) return -1;
    return StopStreamSoundCore(h.data, mode);
}

int PlayStreamSoundHandle(int handle, int playType, int top) {
    {
        // The lock lives only in this block and is released before WaitForEnd. RefillStreamSounds
        // needs the same lock to keep the ring filled, so waiting under it would stop the refills.
        LockedSoundHandle h(handle, 0);
        SOUND_HANDLE_DATA* d = h.data;
        if (!d) return -1;
        if (SetupStreamPlay(d, playType, top) != 0) return -1;
        // Prepares and fills from the current position unless prepared
        // already: a stopped stream goes on where it stopped.
        PrepareStreamSound(handle, 1);
        ApplyHandleSettings(d, &d->Voices[0]);
        // The ring voice always plays looping; RefillStreamSoundCore stops it once the cursor
        // passes the end of the data.
        if (PlayVoice(&d->Voices[0], 1) < 0) return -1;
        JoinPlayingList(d);
    }
    // Only a NORMAL play waits, and it waits outside the lock.
    if (playType == SOUND_PLAYTYPE_NORMAL) WaitForEnd(handle);
    return 0;
}

// Memory sounds rotate through their voices, so a sound played again overlaps its earlier play. A
// stream goes to PlayStreamSoundHandle instead.
int PlaySoundHandle(int handle, int playType, int top) {
    if (!IsSoundOutputReady()) return -1;
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    if (!d) return -1;
    if (d->StreamFlag) return PlayStreamSoundHandle(handle, playType, top);
    if (d->VoiceCount <= 0) return -1;

    std::int64_t cursor = 0;
    // Reads the cursor of the voice the last play used; it stays 0 if the read fails. The clamp
    // keeps an out-of-range CurrentVoice from indexing past the used voices.
    GetVoicePosition(&d->Voices[std::clamp(d->CurrentVoice, 0, d->VoiceCount - 1)], &cursor, nullptr);
    // With 3 voices the rotation runs 0, 1, 2, 0.
    d->CurrentVoice = d->CurrentVoice + 1 >= d->VoiceCount ? 0 : d->CurrentVoice + 1;
    SOUNDBUFFER* v = &d->Voices[d->CurrentVoice];
    if (CheckVoicePlaying(v) == 1) {
        // A non-top play on a voice that is still sounding leaves it playing and reports success.
        if (!top) return 0;
        StopVoice(v);
    }
    // A non-top play starts the next voice where the previous one was.
    SetVoicePosition(v, top ? 0 : cursor);
    ApplyHandleSettings(d, v);
    // Only a LOOP play starts the voice looping.
    if (PlayVoice(v, playType == SOUND_PLAYTYPE_LOOP) < 0) return -1;
    JoinPlayingList(d);
    // Waits only for NORMAL, after the voice has joined the playing list.
    if (playType == SOUND_PLAYTYPE_NORMAL) WaitForEnd(handle);
    return 0;
}

int StopSoundHandle(int handle, int mode) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    if (!d) return -1;
    if (d->StreamFlag) return StopStreamSoundHandle(handle, mode);
    // A failed query on any voice returns -1 and leaves the later voices as they were.
    for (int i = 0; i < UsedVoices(d); ++i) {
        SOUNDBUFFER* v = &d->Voices[i];
        const int playing = CheckVoicePlaying(v);
        if (playing < 0) return -1;
        if (mode == 0) {
            // Clearing the pause state also for paused voices keeps PauseAllSoundHandles(0) from
            // starting them again.
            d->Paused[i] = 0;
            d->WasPlaying[i] = 0;
            if (playing) StopVoice(v);
        } else if (playing && v->DSBuffer != nullptr) {
            // A platform buffer's looping is fixed by its play: started
            // again without it, from where it is, it plays to its end.
            StopVoice(v);
            // Restarted without looping, so the call returns -1 if the new play fails.
            if (PlayVoice(v, 0) < 0) return -1;
        } else if (playing) {
            // Plays on to its last sample.
            ScopedTrackedLock lock(SoundMixState().Lock);
            // The loop flag is cleared while the mix state's lock is held.
            v->LoopFlag = 0;
        }
    }
    return 0;
}

// Gives 1 if any used voice is sounding. A paused voice counts by what was saved when it was
// paused, because the pause stopped it.
int CheckSoundPlaying(int handle) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    if (!d) return -1;
    if (d->StreamFlag) return CheckStreamSoundPlayingCore(d);
    for (int i = 0; i < UsedVoices(d); ++i) {
        if (d->Paused[i]) {
            if (d->WasPlaying[i]) return 1;
        } else if (CheckVoicePlaying(&d->Voices[i]) == 1) {
            return 1;
        }
    }
    return 0;
}

// Examples with curve flag 0: 255 gives 0, 128 gives log10(128/255) × 5000 ≈ -1496.6 before
// truncation, and 1 gives ≈ -12032, which is held at -10000. With the flag set the factor is 1000,
// so 128 gives ≈ -299.3. Values above 255 are not capped: 510 with flag 0 gives about +1505.
int SoundVolumeToDb(int volume, int curveFlag) {
    if (volume < 0) volume = 0;
    if (volume == 0) return -10000;
    const double factor = curveFlag ? 10.0 : 50.0;
    const int db = TruncateToInt32(std::log10(volume / 255.0) * factor * 100.0);
    return std::max(db, -10000);
}

int SetSoundHandleVolume(int volume, int handle) {
    // Uses the curve flag as it is at the time of the call.
    return SetVolumeEverywhere(handle, SoundVolumeToDb(volume, SoundSystemState().VolumeCurveFlag));
}

int SetSoundHandleVolumeDbScale(int volume, int handle) {
    // 10000 means 0 dB; for example 9000 gives -1000. Anything at or below 0 gives -10000, and
    // values above 10000 are not capped.
    return SetVolumeEverywhere(handle, std::max(volume - 10000, -10000));
}

// Reads the voice the last play used and adds back the 10000 that SetSoundHandleVolumeDbScale took
// off.
int GetSoundHandleVolumeDbScale(int channel, int handle) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    if (!d || channel < 0 || channel >= kVoiceChannelVolumes) return -1;
    int v = 0;
    if (GetVoiceVolume(&d->Voices[d->CurrentVoice], channel, &v) < 0) return -1;
    return v + 10000;
}

int SetSoundVolumeCurveFlag(int flag) {
    // Only later SetSoundHandleVolume calls use the flag; volumes already set keep their values.
    SoundSystemState().VolumeCurveFlag = flag;
    return 0;
}

int SetSoundHandlePan(int pan, int handle) {
    // Clamped once here, so the voices and the handle's copy get the same value.
    pan = std::clamp(pan, -10000, 10000);
    return ForEveryVoice(handle, [pan](SOUND_HANDLE_DATA* d, SOUNDBUFFER* v) {
        if (v) SetVoicePan(v, pan);
        else d->Pan = pan;
    });
}

// Reads the voice the last play used; -1 means either a missing handle or a failed read.
int GetSoundHandlePan(int handle) { return FromCurrentVoice(handle, GetVoicePan); }

int SetSoundHandleFrequency(int frequency, int handle) {
    // -1 is passed on as 0, both to the voices and to the copy ApplyHandleSettings applies later.
    if (frequency == -1) frequency = 0;
    return ForEveryVoice(handle, [frequency](SOUND_HANDLE_DATA* d, SOUNDBUFFER* v) {
        if (v) SetVoiceFrequency(v, frequency);
        else d->Frequency = frequency;
    });
}

int GetSoundHandleFrequency(int handle) { return FromCurrentVoice(handle, GetVoiceFrequency); }

// Dividing through 128 bits keeps samples × 1000 from overflowing; the result truncates toward
// zero. For example, 88200 samples at 44100 Hz gives 2000 ms, and a rate of 0 or less gives -1.
std::int64_t SamplesToMilliseconds(int rate, std::int64_t samples) {
    if (rate <= 0) return -1;
    const __int128 v = static_cast<__int128>(samples) * 1000 / rate;
    return static_cast<std::int64_t>(std::clamp<__int128>(v, INT64_MIN, INT64_MAX));
}

std::int64_t MillisecondsToSamples(int rate, std::int64_t milliseconds) {
    // No rate check is made, so a rate of 0 gives 0 samples. For example, 1500 ms at 48000 Hz
    // gives 72000 samples.
    const __int128 v = static_cast<__int128>(milliseconds) * rate / 1000;
    return static_cast<std::int64_t>(std::clamp<__int128>(v, INT64_MIN, INT64_MAX));
}

// A stream reports its stored total; a memory sound divides its PCM bytes by the block align.
std::int64_t GetSoundTotalSamples(int handle) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    if (!d) return -1;
    if (d->StreamFlag) return static_cast<std::int64_t>(d->TotalSamples);
    return d->PcmSize / BlockAlign(d);
}

std::int64_t GetSoundTotalTime(int handle) {
    const std::int64_t total = GetSoundTotalSamples(handle);
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    if (total < 0 || !d) return -1;
    // Uses nSamplesPerSec as the rate, so a format rate of 0 makes the result -1.
    return SamplesToMilliseconds(static_cast<int>(d->Format.nSamplesPerSec), total);
}

// The result is in bytes for both kinds. A stream gives its PlayPosition, brought up to the cursor
// under the lock first.
std::int64_t GetSoundCurrentPosition(int handle) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    if (!d) return -1;
    if (d->StreamFlag) {
        LockedSoundHandle h(handle, 0);
        if (!h.data) return -1;
        UpdateStreamPlayPositionCore(h.data, -1);
        return static_cast<std::int64_t>(h.data->PlayPosition);
    }
    std::int64_t cursor = 0;
    if (GetVoicePosition(&d->Voices[d->CurrentVoice], &cursor, nullptr) < 0) return -1;
    return cursor;
}

// Bytes become samples and then milliseconds. For example, 176400 bytes at block align 4 and 44100
// Hz give 1000 ms.
std::int64_t GetSoundCurrentTime(int handle) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    if (!d) return -1;
    const int rate = static_cast<int>(d->Format.nSamplesPerSec);
    const std::int64_t bytes = GetSoundCurrentPosition(handle);
    if (bytes < 0) return -1;
    const std::int64_t ms = SamplesToMilliseconds(rate, bytes / BlockAlign(d));
    if (!d->StreamFlag) return ms;
    // PlayPosition keeps growing while the silence after the last source plays, so a stream's time
    // is capped at its total length.
    return std::min(ms, SamplesToMilliseconds(rate, static_cast<std::int64_t>(d->TotalSamples)));
}

int SetStreamCurrentPositionCore(std::int64_t bytes, int handle, int inJob) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle, inJob);
    if (!d) return -1;
    int result = -1, wasPlaying = 0, playType = 0;
    {
        LockedSoundHandle h(handle, inJob);
        if (!(d = h.data)) return -1;
        // Saved before the stop, because the stop clears the state this restart needs.
        wasPlaying = CheckStreamSoundPlayingCore(d);
        playType = d->PlayType;
        StopStreamSoundCore(d, 0);
        // Whole frames only: a ring filled from half a frame would swap the
        // channels for the rest of the sound.
        bytes -= bytes % BlockAlign(d);
        // Accepted are 0 through the total sample count with at most one source. A rejected
        // position keeps the stopped position, restarts a stream that was playing from there, and
        // returns -1.
        if (bytes >= 0 && bytes / BlockAlign(d) <= static_cast<std::int64_t>(d->TotalSamples) && d->SourceCount <= 1) {
            d->PassCount = 0;
            d->JumpPending = 0;
            d->CurrentSource = 0;
            d->PlayPosition = d->BytesDecoded = static_cast<std::uint64_t>(bytes);
            // Clearing Prepared makes the next PrepareStreamSound reset the ring and seek the
            // source to BytesDecoded.
            d->Prepared = 0;
            result = 0;
        }
    }
    // Restarted outside the lock with top 0, so it goes on from the new position. A stream that
    // was stopped stays stopped.
    if (wasPlaying == 1) PlayStreamSoundHandle(handle, playType, 0);
    return result;
}

int SetSoundCurrentPosition(std::int64_t bytes, int handle) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    if (!d) return -1;
    if (d->StreamFlag) return SetStreamCurrentPositionCore(bytes, handle, 0);
    // Moves only the voice the last play used; the byte offset goes to it as given.
    return SetVoicePosition(&d->Voices[d->CurrentVoice], bytes) < 0 ? -1 : 0;
}

int SetSoundCurrentTime(std::int64_t milliseconds, int handle) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    if (!d) return -1;
    const std::int64_t samples = MillisecondsToSamples(static_cast<int>(d->Format.nSamplesPerSec), milliseconds);
    const __int128 bytes = static_cast<__int128>(samples) * BlockAlign(d);
    // Negative results and results past the 64-bit limit give -1. For example, 500 ms at 44100 Hz
    // with block align 4 gives 22050 samples, which is 88200 bytes.
    if (bytes > INT64_MAX || bytes < 0) return -1;
    return SetSoundCurrentPosition(static_cast<std::int64_t>(bytes), handle);
}

int SetSoundLoopPointCore(std::int64_t sample, int handle, int inJob) {
    LockedSoundHandle h(handle, inJob);
    // Clearing needs no stream: a memory sound has no loop point to clear.
    SOUND_HANDLE_DATA* d = LoopTarget(h, sample, handle, inJob, sample != -1,
                                      u"二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません\n");
    if (!d) return -1;
    // A sound that is still not a stream, or has no source, accepts only clearing.
    if (!d->StreamFlag || d->SourceCount == 0) return sample == -1 ? 0 : -1;
    STREAM_SOURCE& s = d->Sources[0];
    if (sample == -1) {
        s.RestartPosition = 0;
        s.RepeatCount = 0;
        return 0;
    }
    s.RestartPosition = static_cast<std::uint64_t>(sample);
    SetSoundDecoderRestartPoint(&s.Decoder, sample);
    // A repeat count of 255 makes AdvanceStreamSource jump back to RestartPosition endlessly.
    // Clearing sets it to 0, so the source plays once.
    s.RepeatCount = 255;
    return 0;
}

int SetSoundLoopStartCore(std::int64_t sample, int handle, int inJob) {
    LockedSoundHandle h(handle, inJob);
    SOUND_HANDLE_DATA* d = LoopTarget(h, sample, handle, inJob, sample != -1,
                                      u"二つ以上の音声ファイルから作成されたサウンドハンドルにループ開始位置を指定する事は出来ません\n");
    if (!d) return -1;
    if (!d->StreamFlag || d->SourceCount == 0) return sample == -1 ? 0 : -1;
    // Stored in LoopEnd, the sample at which RefillStreamSoundCore stops decoding source 0; -1
    // turns it off.
    d->Sources[0].LoopEnd = sample;
    // With block align 4, sample 1000 is byte 4000. If 6000 bytes have been decoded already, the
    // ring holds data past the new end.
    if (sample >= 0 && d->BytesDecoded > static_cast<std::uint64_t>(sample) * static_cast<std::uint64_t>(BlockAlign(d))) {
        // Decoded past the new end already: refill from the play position.
        UpdateStreamPlayPositionCore(d, -1);
        const auto position = static_cast<std::int64_t>(d->PlayPosition);
        // SetStreamCurrentPositionCore takes the handle lock itself and may start the stream
        // again, so the lock is released first.
        h.Unlock();
        SetStreamCurrentPositionCore(position, handle, inJob);
    }
    return 0;
}

int SetSoundLoopPointSample(std::int64_t sample, int handle) { return SetSoundLoopPointCore(sample, handle, 0); }

int SetSoundLoopPointTime(std::int64_t milliseconds, int handle) {
    // -1 clears the point without needing a rate.
    if (milliseconds == -1) return SetSoundLoopPointSample(-1, handle);
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    if (!d) return -1;
    return SetSoundLoopPointSample(MillisecondsToSamples(static_cast<int>(d->Format.nSamplesPerSec), milliseconds),
                                   handle);
}

int SetSoundLoopStartSample(std::int64_t sample, int handle) { return SetSoundLoopStartCore(sample, handle, 0); }

int DuplicateSoundHandle(int handle, int voiceCount) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    // Only memory sounds whose PCM has a reference count can be duplicated; the copy shares that
    // PCM.
    if (!d || d->StreamFlag || !d->Pcm || !d->PcmRefCount) return -1;
    const int copy = CreateSoundHandle(d->KeepOnDeleteAll, 0);
    if (copy < 0) return -1;
    SOUND_HANDLE_DATA* n = GetSoundHandleData(copy);
    // The source record is looked up again after the new handle is made. Failing to find either
    // record deletes the copy.
    d = GetSoundHandleData(handle);
    if (!n || !d) {
        DeleteHandle(copy);
        return -1;
    }
    n->Format = d->Format;
    n->Pcm = d->Pcm;
    n->PcmSize = d->PcmSize;
    n->PcmRefCount = d->PcmRefCount;
    // The shared count is raised before the voices are made, so the copy holds its share of the
    // PCM from then on.
    ++*n->PcmRefCount;
    if (CreateSoundHandleVoices(&n->Format, n->PcmSize, 0, std::min(voiceCount, kSoundVoiceMax), copy, handle, 0) < 0) {
        AddLogW(u"複製サウンドの DirectSoundBuffer の作成に失敗しました\n");
        DeleteHandle(copy);
        return -1;
    }
    // The copy starts at the format's own rate, not at the original handle's frequency.
    n->Frequency = static_cast<int>(n->Format.nSamplesPerSec);
    if (FillSoundVoicesWithPcm(n) < 0) {
        DeleteHandle(copy);
        return -1;
    }
    return copy;
}

// Takes the type lock and then the list lock, the same order ProcessPlayingSounds uses. It checks
// every valid voice slot, not only the used count.
int PauseAllSoundHandles(int pause) {
    SOUND_SYSTEM_STATE& s = SoundSystemState();
    HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_SOUND);
    if (!s.Started || !t || !t->Initialized || !s.ListLocksMade) return -1;
    ScopedTrackedLock typeLock(t->Lock);
    ScopedTrackedLock listLock(s.PlayingLock);
    for (HANDLE_LIST_NODE* node = s.PlayingHead.Next; node && node != &s.PlayingTail; node = node->Next) {
        auto* d = static_cast<SOUND_HANDLE_DATA*>(node->Data);
        for (int i = 0; i < kSoundVoiceMax; ++i) {
            SOUNDBUFFER* v = &d->Voices[i];
            if (!v->Valid) continue;
            if (pause) {
                // A voice already paused is skipped, so a second pause does not overwrite its
                // saved state with 0.
                if (d->Paused[i]) continue;
                const int playing = CheckVoicePlaying(v);
                if (playing < 0) {
                    // A voice whose state cannot be read is left unpaused, and resuming will not
                    // start it.
                    d->Paused[i] = 0;
                    continue;
                }
                d->Paused[i] = 1;
                d->WasPlaying[i] = playing ? 1 : 0;
                if (playing) StopVoice(v);
            } else {
                // Only voices that were sounding start again, each with the loop flag it had.
                if (d->Paused[i] && d->WasPlaying[i]) PlayVoice(v, v->LoopFlag);
                d->Paused[i] = 0;
            }
        }
    }
    return 0;
}

// Unlinks handles that no longer sound from the playing list.
int ProcessPlayingSounds() {
    SOUND_SYSTEM_STATE& s = SoundSystemState();
    HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_SOUND);
    if (!s.Started || !t || !t->Initialized || !s.ListLocksMade) return 0;
    ScopedTrackedLock typeLock(t->Lock);
    ScopedTrackedLock listLock(s.PlayingLock);
    for (bool again = true; again;) {
        again = false;
        for (HANDLE_LIST_NODE* node = s.PlayingHead.Next; node && node != &s.PlayingTail; node = node->Next) {
            auto* d = static_cast<SOUND_HANDLE_DATA*>(node->Data);
            // Skips nodes whose handle no longer exists.
            if (!d || !GetSoundHandleData(node->Handle, 1)) continue;
            bool playing = false;
            if (d->StreamFlag) {
                playing = CheckStreamSoundPlayingCore(d) != 0;
            } else {
                for (int i = 0; i < UsedVoices(d) && !playing; ++i) {
                    // A voice that does not exist keeps the handle.
                    if (!d->Voices[i].Valid) playing = true;
                    else if (d->Paused[i]) playing = d->WasPlaying[i] != 0;
                    else playing = CheckVoicePlaying(&d->Voices[i]) == 1;
                }
            }
            if (playing) continue;
            UnlinkListNode(&d->PlayingNode);
            d->InPlayingList = 0;
            again = true;
            // The walk restarts from the head after each unlink, because the unlinked node's Next
            // can no longer be followed.
            break;
        }
    }
    return 0;
}

}  // namespace VuDav
