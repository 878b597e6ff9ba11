// The sound channels: background music (kind 0), background sound (kind 1)
// and sound effects (kind 2), each request a kind and a system database
// entry number (type = kind + 1). They own which sounds are loaded, the
// current and outgoing sound of each background kind, the fades, and the
// queue of sound effects. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace runtime {

inline constexpr int kSoundBgm = 0;
inline constexpr int kSoundBgs = 1;
inline constexpr int kSoundSe = 2;

// The library's sound calls the channels make, behind one table so a test
// can put a recording fake in their place. `readFile` reads a file named
// relative to the game's data folder whole (false when it is missing or
// refused); `loadImage` loads a file image with the kind's load settings (a
// handle, -1 when it does not decode); the image may be freed after it.
struct SoundLibraryCalls {
    bool (*readFile)(const std::string& name, std::vector<std::uint8_t>* image);
    int (*loadImage)(int kind, const std::uint8_t* image, std::int64_t size);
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
    // Play position and length in milliseconds (null: unknown, read as 0).
    std::int64_t (*getCurrentTime)(int handle);
    std::int64_t (*getTotalTime)(int handle);
};

// The loop tags of a file image: "LOOPSTART=" and "LOOPLENGTH=" beginning
// in its first 1000 bytes, the later tag of a name counting; 0 for none.
// Never reads past `size`.
struct SoundLoopTags {
    std::int64_t restart = 0, length = 0;
};
SoundLoopTags ScanLoopTags(const std::uint8_t* image, std::size_t size);

// A sound named by a text of up to four lines: the file name, then the
// volume, tempo and loop point, each a decimal integer with its sign (a
// line that is no number gives 0). `lines` counts the lines present.
struct SoundNameText {
    std::string file;
    int lines = 0;
    std::int32_t values[3] = {0, 0, 0};
};
// False for an empty name or one whose first line ends at position 0 or 1;
// carriage returns are dropped first.
bool ReadSoundNameText(const std::string& text, SoundNameText* out);

// The calls into the game library.
const SoundLibraryCalls& LibrarySoundCalls();

// One background channel (BGM or BGS): its current sound and the one
// fading out after a switch (handles, 0 none), and its fade or volume ramp.
struct Sound_Channel {
    int outgoing = 0, current = 0;
    // Sixtieths of a second left of the running fade (-1 idle), and its
    // length (the requested fade + 1).
    std::int32_t fadeCounter = -1, fadeLength = 0;
    // Target volume in percent, already times the kind's master volume.
    std::int32_t volume = 100;
    std::int32_t tempo = 100;
    // The volume the outgoing sound had when it became outgoing, and the
    // volume the current sound ramps from.
    std::int32_t outgoingVolume = 100, rampStart = 0;
};

struct Sound_Channels {
    // The library calls in use (the game library's unless a test swaps them).
    const SoundLibraryCalls* library = &LibrarySoundCalls();

    // Entry number -> handle per kind (0: not loaded).
    std::map<std::int32_t, int> loaded[3];
    std::map<int, int> naturalFrequency;
    std::map<int, int> restartSample;
    std::map<int, int> loopEndSample;
    // The background music and the background sound.
    Sound_Channel bgm, bgs;
    // The sound-effect queue: handle (-1: a delayed stop), delay, SE id.
    std::vector<int> seHandles;
    std::vector<std::int32_t> seDelays;
    std::vector<std::int32_t> seIds;
    std::vector<int> replacedPlayingSe;
    double volumeFactor = 2.5;
    // Per BGM number: 1 a MIDI file handed to the MIDI player, -1 a MIDI
    // file not found, 0 not MIDI. Read as 0 outside the list.
    std::vector<std::int32_t> midiFlags;
    bool currentBgmIsMidi = false, outgoingBgmIsMidi = false;
    bool midiEntriesPrepared = false;
    std::int32_t currentMidiId = 0;
    // Name key (data folder + file name) -> handle: [0] BGM and BGS, [1] SE.
    std::map<std::string, int> nameCache[2];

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
    // A sound named by a text of up to four lines, written into the kind's
    // next name slot: the slot's number to play, -1 for a bad name, -10
    // when nothing more is to be done.
    std::int32_t RegisterSoundByName(int kind, std::int32_t fade, std::int32_t loopPoint, std::int32_t volume,
                                     std::int32_t tempo, std::int32_t start, const std::string& nameText);
    void LoadSoundFile(int kind, std::int32_t number, const std::string& name);
    void ReadLoopTags(int handle, const std::uint8_t* image, std::size_t size);
    void PrepareMidiEntries();
    void ReleaseSoundHandle(int kind, int handle);
    // Unloads one entry's sound; false for none or for the current BGM or BGS.
    bool UnloadSound(int kind, std::int32_t number);
    // Unloads every entry's sound (all), or those neither playing nor queued.
    int FreeLoadedSounds(bool all);
    // A load into the running game, after BGM and BGS were stopped: the
    // sounds of the entries that played (`bgmNumber`, `bgsNumber`) and the
    // stopped sounds still fading out are released, and the sound-effect
    // queue and the list of replaced effects are emptied.
    void ReleaseSoundsForLoad(std::int32_t bgmNumber, std::int32_t bgsNumber);
    // The first frame after a load or a title entry: the BGM and BGS the
    // screen state names play again from their start (fade 20). One played
    // by file name is entered again in the kind's first name slot (none
    // when the save holds no file name for it).
    void RestoreMusic();

    // The BGM (kind 0) or BGS (1) channel.
    Sound_Channel& Channel(int kind) { return kind == kSoundBgs ? bgs : bgm; }
    // A volume change toward `target` (percent times the master volume):
    // when none runs, its counter and length become `counter` and `total`;
    // the ramp and the outgoing sound start from the present volume.
    void StartVolumeChange(int kind, std::int32_t total, std::int32_t counter, std::int32_t target);
    // The map's change: from the present volume to the kind's database
    // volume times its master volume, reached at the next update.
    void StartMapVolumeChange(int kind);
    // The frequency recorded when the current sound was loaded (0: none).
    std::int32_t RecordedFrequency(int kind) const;
    // Sets the current sound's frequency; nothing while none plays.
    void SetCurrentFrequency(int kind, std::int32_t hertz);

private:
    std::int32_t MidiFlag(std::int32_t number) const;
    void SetMidiFlag(std::int32_t number, std::int32_t flag);
    void DropNameCacheHandle(int kind, int handle);
    int LoadedHandle(int kind, std::int32_t number);
    void SetVolume(std::int64_t percent, int handle);
    // `source` is the loaded sound whose natural rate the tempo scales.
    void ApplyTempo(int kind, std::int32_t tempoItem, int handle, int source);
    void ApplyLoop(std::int32_t loopItem, int handle, bool withEnd);
    void DropEntry(int kind, std::int32_t number);
    // Whether a table or a name cache still holds the handle.
    bool HoldsHandle(int handle) const;
    // Stops and deletes a handle and forgets it in every table and cache.
    void DeleteEverywhere(int handle);
    void CutOutgoing(int kind, std::int32_t number);
    // Stops the BGM or BGS channel: its sound fades out over `fade`.
    void StopChannel(int kind, std::int32_t fade);
    void KeepUnloaded(int kind, std::int32_t fade, std::int32_t volumeItem, std::int32_t loopItem);
    void PlayBgm(std::int32_t number, std::int32_t fade, std::int32_t start);
    void PlayBgs(std::int32_t number, std::int32_t fade, std::int32_t start);
    void PlaySe(std::int32_t number, std::int32_t delay, std::int32_t seId);
};

// True when Game.ini's SEandBGM lets the kind sound.
bool SoundKindEnabled(int kind);

// The one set of channels the game plays through.
extern Sound_Channels SoundChannels;

// The requests of the other floors, made of the one set of channels.
// kind 0 BGM, 1 BGS, 2 SE; number -1 stops.
void PlaySoundById(int kind, std::int32_t number, std::int32_t frames, std::int32_t start, std::int32_t overlap);
void ResetSoundChannels();
void SizeSoundTables();
void UpdateSoundChannels();
void StopSoundEffects(int seId);
void FreeLoadedSounds(int all);
// Lets the floors that cannot reach the channels (the map and the state
// floors) make their sound requests of them.
void InstallSoundRequests();

}  // namespace runtime
