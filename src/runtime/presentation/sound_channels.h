// The sound channels: background music (kind 0), background sound (kind 1)
// and sound effects (kind 2), each request a kind and a system database
// entry number (type = kind + 1). They own which sounds are loaded, the
// current and outgoing sound of each background kind, the fades, and the
// queue of sound effects. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace runtime {

inline constexpr int kSoundBgm = 0;
inline constexpr int kSoundBgs = 1;
inline constexpr int kSoundSe = 2;

// The library's sound calls the channels make, behind one table so a test
// can put a recording fake in their place. `loadFile` reads a file named
// relative to the game's data folder whole and loads it (a handle, 0 when
// the file is missing or does not decode).
struct SoundLibraryCalls {
    int (*loadFile)(int kind, const std::string& name);
    int (*play)(int handle, int playType, int topPosition);
    int (*stop)(int handle);
    int (*checkPlaying)(int handle);
    int (*setVolume)(int volume, int handle);
    int (*getFrequency)(int handle);
    int (*setFrequency)(int frequency, int handle);
    int (*setLoopPointTime)(std::int64_t milliseconds, int handle);
    int (*setLoopPointSample)(std::int64_t sample, int handle);
    int (*setLoopStartSample)(std::int64_t sample, int handle);
    int (*setCurrentTime)(std::int64_t milliseconds, int handle);
    int (*duplicate)(int handle, int voiceCount);
    int (*deleteHandle)(int handle);
    int (*deleteAll)();
};

// The calls into the game library.
const SoundLibraryCalls& LibrarySoundCalls();

struct Sound_Channels {
    // The library calls in use (the game library's unless a test swaps them).
    const SoundLibraryCalls* library = &LibrarySoundCalls();

    // Entry number -> handle per kind (0: not loaded).
    std::map<std::int32_t, int> loaded[3];
    std::map<int, int> naturalFrequency;
    std::map<int, int> restartSample;
    std::map<int, int> loopEndSample;
    int outgoingBgm = 0, currentBgm = 0;
    int outgoingBgs = 0, currentBgs = 0;
    std::int32_t bgmFadeCounter = -1, bgsFadeCounter = -1;
    std::int32_t bgmFadeLength = 0, bgsFadeLength = 0;
    std::int32_t bgmVolume = 100, bgsVolume = 100;
    std::int32_t bgmTempo = 100, bgsTempo = 100;
    std::int32_t outgoingBgmVolume = 100, outgoingBgsVolume = 100;
    std::int32_t bgmRampStart = 0, bgsRampStart = 0;
    // The sound-effect queue: handle (-1: a delayed stop), delay, SE id.
    std::vector<int> seHandles;
    std::vector<std::int32_t> seDelays;
    std::vector<std::int32_t> seIds;
    std::vector<int> replacedPlayingSe;
    double volumeFactor = 2.5;

    void Construct();
    void Destroy();
    int SizeSoundTables();
    int ResetSoundChannels();

    // kind, entry number (-1 stops), fade or delay in sixtieths of a second,
    // start position in milliseconds, SE id.
    void PlaySoundById(int kind, std::int32_t number, std::int32_t fade, std::int32_t start, std::int32_t seId);
    void PlayNamedSoundEffect(std::int32_t number);
    void StopSoundEffects(std::int32_t seId);
    void UpdateSoundChannels();

    bool LoadSoundByDbEntry(int kind, std::int32_t number);
    void ReleaseSoundHandle(int kind, int handle);
    // Unloads one entry's sound; false for none or for the current BGM or BGS.
    bool UnloadSound(int kind, std::int32_t number);
    // Unloads every entry's sound (all), or those neither playing nor queued.
    int FreeLoadedSounds(bool all);

private:
    int LoadedHandle(int kind, std::int32_t number);
    void SetVolume(std::int64_t percent, int handle);
    // `source` is the loaded sound whose natural rate the tempo scales.
    void ApplyTempo(int kind, std::int32_t tempoItem, int handle, int source);
    void ApplyLoop(std::int32_t loopItem, int handle, bool withEnd);
    void DropEntry(int kind, std::int32_t number);
    void PlayBgm(std::int32_t number, std::int32_t fade, std::int32_t start);
    void PlayBgs(std::int32_t number, std::int32_t fade, std::int32_t start);
    void PlaySe(std::int32_t number, std::int32_t delay, std::int32_t seId);
};

// True when Game.ini's SEandBGM lets the kind sound.
bool SoundKindEnabled(int kind);

}  // namespace runtime
