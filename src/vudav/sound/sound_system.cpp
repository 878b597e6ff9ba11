/*
 * Holds the library-wide sound state and runs sound start-up, shut-down and the handle manager's
 * hooks for sound records. SetupSoundSystem registers the three handle types, makes the two list
 * locks once, resets the playing and stream lists, and starts the mixer and the output. It then
 * sets the limiter release and makes the tone voices; any failure falls through to
 * ShutdownSoundSystem, which guards several steps with the Started and ListLocksMade flags.
 * TerminateSoundHandle stops a record's voices and unlinks it from the lists before freeing either
 * its shared PCM or its stream sources.
 */
#include "vudav/sound/sound_system.h"

#include "vudav/base/async_load.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_output.h"

namespace VuDav {
namespace {

// Started is set only after the output starts in SetupSoundSystem; ListLocksMade records whether
// PlayingLock and StreamLock exist.
SOUND_SYSTEM_STATE g_sound;

// Per-entry test handed to DeleteHandlesOfType: 1 for a record flagged KeepOnDeleteAll, which
// keeps it through a delete-all.
int KeepOnDeleteAll(HANDLE_ENTRY_HEADER* entry) {
    return reinterpret_cast<SOUND_HANDLE_DATA*>(entry)->KeepOnDeleteAll ? 1 : 0;
}

// Hooks for the SoftSound and Music types, whose records carry no sound data.
int NoHandleData(HANDLE_ENTRY_HEADER*) { return 0; }
void NoHandleInit(HANDLE_ENTRY_HEADER*) {}

// Three half-second voices of 16-bit mono at 44,100 Hz, silent until a beep
// is written into them; with the library's mixer only their data is made.
int CreateToneVoices() {
    host::WAVEFORMATEX f{};
    f.wFormatTag = host::WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 44100;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = 88200;
    for (SOUNDBUFFER& v : g_sound.ToneVoices) {
        // Cleared first because CreateVoice refuses a voice whose Valid is already set.
        v = SOUNDBUFFER{};
        // 44,100 bytes at a block align of 2 give CreateVoice 22,050 frames, half a second at
        // 44,100 Hz.
        if (CreateVoice(&v, 44100, &f, nullptr) < 0) return -1;
    }
    return 0;
}

void ReleaseToneVoices() {
    for (SOUNDBUFFER& v : g_sound.ToneVoices) {
        // Skipping voices never made lets this run after a partial CreateToneVoices or a second
        // shutdown.
        if (!v.Valid) continue;
        if (CheckVoicePlaying(&v) == 1) StopVoice(&v);
        ReleaseVoice(&v);
    }
}

// Unlinks under that list's lock; clearing inList makes a repeated call, or one for a never-linked
// record, do nothing.
void LeaveList(TRACKED_CRITICAL_SECTION& lock, HANDLE_LIST_NODE& node, int& inList) {
    ScopedTrackedLock l(lock);
    if (!inList) return;
    UnlinkListNode(&node);
    inList = 0;
}

}  // namespace

SOUND_SYSTEM_STATE& SoundSystemState() { return g_sound; }

void FillSoundLoadSettings(SOUND_LOAD_SETTINGS* settings) {
    *settings = g_sound.Settings;
    // Any start/end difference counts: LoopStartSamples 0 and LoopEndSamples 44100 turn CreateMode
    // 0 into 2 unless IgnoreLoopInfo is set.
    const bool loopArea = settings->LoopStartMilliseconds != settings->LoopEndMilliseconds ||
                          settings->LoopStartSamples != settings->LoopEndSamples;
    if (settings->CreateMode == 0 && loopArea && !settings->IgnoreLoopInfo) settings->CreateMode = 2;
}

int SetSoundLoadMode(int mode) {
    // The unsigned cast turns negatives into huge values, so -1 and 4 fail the same compare.
    if (static_cast<unsigned>(mode) > 3) return -1;
    g_sound.Settings.CreateMode = mode == 1 ? 0 : mode;
    return 0;
}

int SetSoundIgnoreLoopInfo(int ignore) {
    g_sound.Settings.IgnoreLoopInfo = ignore;
    return 0;
}

int SetupSoundSystem() {
    if (g_sound.Started) return -1;
    InitializeHandleType(HANDLE_TYPE_SOUND, sizeof(SOUND_HANDLE_DATA), kSoundHandleMax, &InitializeSoundHandle,
                         &TerminateSoundHandle, &DumpSoundHandle, u"Sound");
    InitializeHandleType(HANDLE_TYPE_SOFTSOUND, sizeof(HANDLE_ENTRY_HEADER) + 64, kSoftSoundHandleMax, nullptr,
                         &NoHandleData, nullptr, u"SoftSound");
    InitializeHandleType(HANDLE_TYPE_MUSIC, sizeof(HANDLE_ENTRY_HEADER) + 64, kMusicHandleMax, &NoHandleInit,
                         &NoHandleData, nullptr, u"Music");

    // Made once; shutdown deletes them and clears the flag so the next setup makes them again.
    if (!g_sound.ListLocksMade) {
        InitializeTrackedCriticalSection(&g_sound.PlayingLock);
        InitializeTrackedCriticalSection(&g_sound.StreamLock);
        g_sound.ListLocksMade = 1;
    }
    InitializeHandleList(&g_sound.PlayingHead, &g_sound.PlayingTail);
    InitializeHandleList(&g_sound.StreamHead, &g_sound.StreamTail);
    // The mixer's voice list, the 8-bit table and a cleared total; the
    // limiter's release follows the output's rate below.
    InitializeSoundMixer(1);

    int toneFailed = 0;
    if (StartSoundOutput() == 0) {
        g_sound.Settings.CreateMode = 0;
        g_sound.Settings.DecoderParamA = 2;
        g_sound.Started = 1;
        // Leftover sound handles go except those kept on delete-all; SoftSound handles all go.
        DeleteHandlesOfType(HANDLE_TYPE_SOUND, &KeepOnDeleteAll);
        DeleteHandlesOfType(HANDLE_TYPE_SOFTSOUND, nullptr);
        if (FinishSoundOutputStart() == 0) {
            SOUND_MIX_STATE& m = SoundMixState();
            if (m.SelfMixingActive) {
                ScopedTrackedLock lock(m.Lock);
                // Half the output rate in samples, at least 1: 48,000 Hz gives 24,000, a rate of 0
                // or 1 gives 1.
                m.LimiterRelease = m.OutputFormat.nSamplesPerSec / 2 > 0 ? static_cast<int>(m.OutputFormat.nSamplesPerSec / 2) : 1;
            }
            if (CreateToneVoices() == 0) return 0;
            // Only a tone-voice failure is logged; an output failure reaches shutdown without a
            // message.
            toneFailed = 1;
        }
    }
    if (toneFailed) AddLogW(u"BEEP音用のサウンドバッファの作成に失敗しました\n");
    ShutdownSoundSystem();
    return -1;
}

int ShutdownSoundSystem() {
    AddLogW(u"サウンド関連の終了処理... ");
    // The processing thread stops first so its per-pass work no longer touches handles being
    // deleted.
    StopSoundProcessThread();
    ReleaseToneVoices();
    if (g_sound.Started) {
        DeleteHandlesOfType(HANDLE_TYPE_SOUND, &KeepOnDeleteAll);
        DeleteHandlesOfType(HANDLE_TYPE_SOFTSOUND, nullptr);
    }
    DeleteHandlesOfType(HANDLE_TYPE_MUSIC, nullptr);
    TerminateHandleType(HANDLE_TYPE_SOUND);
    TerminateHandleType(HANDLE_TYPE_SOFTSOUND);
    TerminateHandleType(HANDLE_TYPE_MUSIC);
    // Deleted only after every sound record is terminated, since TerminateSoundHandle takes these
    // locks while ListLocksMade is set.
    if (g_sound.ListLocksMade) {
        DeleteTrackedCriticalSection(&g_sound.PlayingLock);
        DeleteTrackedCriticalSection(&g_sound.StreamLock);
        g_sound.ListLocksMade = 0;
    }
    // The mixer lock itself is never deleted: voices the program still
    // holds take it to stop after this.
    if (StopSoundOutput() < 0) return -1;
    // Reached only when the output stopped; a failed stop returned -1 earlier, leaving Started set
    // and the mixer not terminated.
    TerminateSoundMixer();
    g_sound.Started = 0;
    AddLogW(u"完了\n");
    return 0;
}

int DeleteAllSoundHandles(int) {
    if (!g_sound.Started) return -1;
    DeleteHandlesOfType(HANDLE_TYPE_SOUND, &KeepOnDeleteAll);
    return 0;
}

int CreateSoundHandle(int keepOnDeleteAll, int inJob) {
    const int handle = CreateHandle(HANDLE_TYPE_SOUND, inJob, -1);
    if (handle < 0) return -1;
    auto* data = reinterpret_cast<SOUND_HANDLE_DATA*>(GetHandleEntry(handle));
    if (!data) return -1;
    data->KeepOnDeleteAll = keepOnDeleteAll;
    return handle;
}

SOUND_HANDLE_DATA* GetSoundHandleData(int soundHandle, int inJob) {
    // Negative handles are refused before the type bits, taken by mask and shift, are compared
    // with the Sound type.
    if (soundHandle < 0 || ((soundHandle & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT) != HANDLE_TYPE_SOUND) return nullptr;
    HANDLE_ENTRY_HEADER* entry = GetHandleEntry(soundHandle);
    if (!entry) return nullptr;
    if (!inJob && IsHandleASyncLoading(soundHandle)) {
        // Outside a load job the caller waits for the pending load; afterwards the entry is looked
        // up again and may be gone.
        if (FinishHandleASyncLoadNow(soundHandle, entry->ASyncJobIndex) < 0) return nullptr;
        entry = GetHandleEntry(soundHandle);
        if (!entry) return nullptr;
    }
    return reinterpret_cast<SOUND_HANDLE_DATA*>(entry);
}

void InitializeSoundHandle(HANDLE_ENTRY_HEADER* entry) {
    auto* d = reinterpret_cast<SOUND_HANDLE_DATA*>(entry);
    for (int& v : d->Volume) v = 0;
    d->Pan = 0;
    d->Frequency = 0;
    d->SourceCount = 0;
    d->HasFileSource = 0;
}

int TerminateSoundHandle(HANDLE_ENTRY_HEADER* entry) {
    auto* d = reinterpret_cast<SOUND_HANDLE_DATA*>(entry);
    // Stop first: the mixer must let go of the voices before they are freed.
    for (int i = 0; i < d->VoiceCount && i < kSoundVoiceMax; ++i)
        if (d->Voices[i].Valid) StopVoice(&d->Voices[i]);
    if (g_sound.ListLocksMade) LeaveList(g_sound.PlayingLock, d->PlayingNode, d->InPlayingList);
    if (!d->StreamFlag) {
        for (int i = 0; i < d->VoiceCount && i < kSoundVoiceMax; ++i)
            if (d->Voices[i].Valid) ReleaseVoice(&d->Voices[i]);
        // Records can share one PCM block: two sharers drop the count 2 to 1, then 1 to 0, and
        // only the second frees both.
        if (d->PcmRefCount && --*d->PcmRefCount == 0) {
            VD_FREE(d->Pcm);
            VD_FREE(d->PcmRefCount);
        }
        d->Pcm = nullptr;
        d->PcmRefCount = nullptr;
        return 0;
    }
    if (g_sound.ListLocksMade) LeaveList(g_sound.StreamLock, d->StreamNode, d->InStreamList);
    for (int i = 0; i < d->SourceCount && i < kStreamSourceMax; ++i) {
        STREAM_SOURCE& s = d->Sources[i];
        CloseSoundDecoder(&s.Decoder);
        // A file source's stream is closed only when the library opened it;
        // the memory stream over an image always is.
        if (s.Stream.Close && (s.Kind != 3 || d->OwnsSourceStream[i])) s.Stream.Close(s.StreamData);
        if (s.Image) VD_FREE(s.Image);
        s.Image = nullptr;
    }
    d->SourceCount = 0;
    // A stream record releases only its first voice.
    if (d->Voices[0].Valid) ReleaseVoice(&d->Voices[0]);
    return 0;
}

void DumpSoundHandle(HANDLE_ENTRY_HEADER* entry) {
    auto* d = reinterpret_cast<SOUND_HANDLE_DATA*>(entry);
    const host::WAVEFORMATEX& f = d->Format;
    if (d->StreamFlag) {
        AddLogFormatPlainW(u"Handle:0x%08x Type:Stream SamplePerSec:%d BitsPerSample:%d Channels:%d",
                           static_cast<unsigned>(entry->Handle), static_cast<int>(f.nSamplesPerSec),
                           static_cast<int>(f.wBitsPerSample), static_cast<int>(f.nChannels));
    } else {
        // PCM bytes over the block align: 88,200 bytes of 16-bit stereo (align 4) log 22,050; a
        // zero align logs 0.
        const int samples = f.nBlockAlign ? static_cast<int>(d->PcmSize / f.nBlockAlign) : 0;
        AddLogFormatPlainW(u"Handle:0x%08x Type:Normal SamplePerSec:%d BitsPerSample:%d Channels:%d Samples:%d",
                           static_cast<unsigned>(entry->Handle), static_cast<int>(f.nSamplesPerSec),
                           static_cast<int>(f.wBitsPerSample), static_cast<int>(f.nChannels), samples);
    }
}

// Each reports success and does nothing.
int ProcessSoftSoundPlayers() { return 0; }
int ProcessSoftSoundPlayerEnd() { return 0; }
int ProcessMusicHandles() { return 0; }
int PauseAllSoftSoundPlayers(int) { return 0; }
int StopCurrentMusicSound() { return 0; }
int HandleMidiPlayNotify(std::uintptr_t, std::intptr_t) { return 0; }

}  // namespace VuDav
