// The sound side's front: the three sound handle types, the record behind a
// sound handle, the load settings every load carries, and the start-up and
// shut-down of sound in order. The output is sound_output.h; the voices
// under a handle sound_voice.h; the mixer sound_mix.h.
#pragma once
#include <cstdint>

#include "host/audio/wave_format.h"
#include "vudav/base/handle.h"
#include "vudav/base/thread.h"
#include "vudav/sound/sound_convert.h"
#include "vudav/sound/sound_voice.h"

namespace VuDav {

inline constexpr int kSoundHandleMax = 32768;
inline constexpr int kSoftSoundHandleMax = 8192;
inline constexpr int kMusicHandleMax = 256;
inline constexpr int kSoundVoiceMax = 10;
inline constexpr int kStreamSourceMax = 4;
inline constexpr int kStreamWritePositionUnfilled = -800;

struct SOUND_LOAD_SETTINGS {
    int KeepOnDeleteAll = 0;
    int CreateMode = 0;  // 0 whole PCM, 2 stream from a memory image, 3 stream from the open file
    std::uint64_t LoopStartMilliseconds = 0;
    std::uint64_t LoopStartSamples = 0;
    std::uint64_t LoopEndMilliseconds = 0;
    std::uint64_t LoopEndSamples = 0;
    int IgnoreLoopInfo = 0;
    int DecoderDisableFlags = 0;
    int DecoderParamA = 2;
    int DecoderParamB = 0;
};

struct STREAM_SOURCE {
    int RepeatCount;  // low byte, signed; 255: loop for ever to the restart position
    int Kind;         // 0 PCM held in memory, 2 file image in memory, 3 the open file
    void* Image;
    int ImageSize;
    STREAM_CALLBACKS Stream;
    STREAM_DATA StreamData;
    std::uint64_t RestartPosition;  // samples
    std::int64_t LoopEnd;           // samples; -1 the end of the data
    SOUND_CONVERT_DATA Decoder;
};

struct SOUND_HANDLE_DATA {
    HANDLE_ENTRY_HEADER Header;
    int KeepOnDeleteAll;
    int InPlayingList;
    HANDLE_LIST_NODE PlayingNode;
    int VoiceCount;
    int Paused[kSoundVoiceMax];
    int WasPlaying[kSoundVoiceMax];
    SOUNDBUFFER Voices[kSoundVoiceMax];
    host::WAVEFORMATEX Format;

    int StreamFlag;
    HANDLE_LIST_NODE StreamNode;
    int InStreamList;
    int PlayType;
    std::uint32_t RingSize;
    int WritePosition;
    int FillLimit;
    STREAM_SOURCE Sources[kStreamSourceMax];
    std::uint8_t OwnsSourceStream[kStreamSourceMax];
    int SourceCount;
    int CurrentSource;
    int PassCount;
    std::uint64_t BytesDecoded;
    int HasFileSource;
    std::uint64_t TotalSamples;
    std::uint64_t PlayPosition;
    std::uint32_t LastCursor;
    std::uint8_t Prepared;
    std::uint8_t EndOfData;
    std::uint8_t JumpPending;
    std::uint8_t AllSourcesDone;
    std::uint64_t PositionAfterJump;
    int FinishRequest;
    std::uint32_t EndOffset, CursorAtEnd;
    std::uint32_t JumpOffset;

    std::uint32_t PcmSize;
    void* Pcm;
    int* PcmRefCount;

    int CurrentVoice;
    int Volume[kVoiceChannelVolumes];
    int Pan;
    int Frequency;
};

struct SOUND_SYSTEM_STATE {
    int Started = 0;
    int VolumeCurveFlag = 0;
    SOUND_LOAD_SETTINGS Settings;
    // The list locks come after the "Sound" type lock and before the
    // mixer's (sound_mix.h).
    HANDLE_LIST_NODE PlayingHead, PlayingTail;
    TRACKED_CRITICAL_SECTION PlayingLock;
    HANDLE_LIST_NODE StreamHead, StreamTail;
    TRACKED_CRITICAL_SECTION StreamLock;
    int ListLocksMade = 0;
    SOUNDBUFFER ToneVoices[3];
};

SOUND_SYSTEM_STATE& SoundSystemState();

// 0, or -1 when already started or when a step fails (what started is ended).
int SetupSoundSystem();
// 0, or -1 when the output could not be stopped.
int ShutdownSoundSystem();
// The flag is the callers' (which channels asked); every sound handle not
// kept on delete-all goes. -1 when sound is not started.
int DeleteAllSoundHandles(int flag = 0);
// An empty sound handle, or -1. Made inside a load job, its load count is
// raised so that other callers wait for the job.
int CreateSoundHandle(int keepOnDeleteAll, int inJob);
// The record of a live sound handle, or null. Outside a load job a pending
// load finishes first.
SOUND_HANDLE_DATA* GetSoundHandleData(int soundHandle, int inJob = 0);

// The library-wide load settings copied into one load; a set loop area
// turns a whole-PCM load into a memory stream.
void FillSoundLoadSettings(SOUND_LOAD_SETTINGS* settings);
// -1 for a mode above 3; 1 is stored as 0.
int SetSoundLoadMode(int mode);
int SetSoundIgnoreLoopInfo(int ignore);

// The handle manager's hooks.
void InitializeSoundHandle(HANDLE_ENTRY_HEADER* entry);
int TerminateSoundHandle(HANDLE_ENTRY_HEADER* entry);
void DumpSoundHandle(HANDLE_ENTRY_HEADER* entry);

// The per-pass work, run by the sound processing thread or, on one logical
// processor, by the message call; each takes the "Sound" type lock: stream
// refills (sound_stream.cpp), and the playing list's trim of handles whose
// voices have all stopped (sound_play.cpp).
int RefillStreamSounds();
int ProcessPlayingSounds();
// Never-created handle kinds: nothing to do.
int ProcessSoftSoundPlayers();
int ProcessSoftSoundPlayerEnd();
int ProcessMusicHandles();
int PauseAllSoftSoundPlayers(int pause);
int StopCurrentMusicSound();
// The MIDI player's notify message: the library plays MIDI elsewhere.
int HandleMidiPlayNotify(std::uintptr_t wParam, std::intptr_t lParam);

}  // namespace VuDav
