// The sound requests of floors that may not reach the sound channels (the
// map and the state floors sit beside or below the presentation floor). Each
// request goes through one table of calls that the channels install at
// start-up; until then, and in tests that install nothing, a recording
// stand-in answers: it notes each call in the stand-in call log and plays
// nothing. Kind 0 is the BGM, 1 the BGS, 2 sound effects.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

struct SoundRequests {
    // A play request by number (-1 stops), with its fade or delay, start
    // position and overlap id.
    void (*playById)(int kind, std::int32_t number, std::int32_t frames, std::int32_t start, std::int32_t overlap);
    // A sound registered by file name: its number, or -10 when nothing is
    // left to play.
    std::int32_t (*registerByName)(const std::string& name, int kind, std::int32_t frames, std::int32_t loopPoint,
                                   std::int32_t volume, std::int32_t tempo, std::int32_t start);
    // The number a channel (0 BGM, 1 BGS) plays now (-1 none).
    std::int32_t (*currentNumber)(int kind);
    // The volume the last registration recorded becomes the channel's
    // remembered volume.
    void (*takeRegisteredVolume)(int kind);
    // The map's volume change: the channel ramps from its present volume to
    // its remembered volume times its master volume, ending at the next
    // update.
    void (*startMapVolumeChange)(int kind);
    // A volume change toward `target`: when none runs its counter and
    // total become `counter` and `total`; the start volumes become the
    // present volume.
    void (*startVolumeChange)(int kind, std::int32_t total, std::int32_t counter, std::int32_t target);
    // The channel's speed in percent.
    std::int32_t (*getSpeed)(int kind);
    void (*setSpeed)(int kind, std::int32_t percent);
    // Whether the current BGM plays through the MIDI player.
    bool (*bgmPlaysThroughMidi)();
    // The frequency recorded when the channel's current sound was loaded (0:
    // none), and the frequency set on it.
    std::int32_t (*recordedFrequency)(int kind);
    void (*setCurrentFrequency)(int kind, std::int32_t hertz);
    // A load into the running game: the sounds of the BGM and BGS entries
    // that played before it are released and the sound-effect queue
    // emptied (null: nothing to release).
    void (*releaseForLoad)(std::int32_t bgmNumber, std::int32_t bgsNumber) = nullptr;
};

// Installs the table every request goes through; null puts the recording
// stand-in back.
void SetSoundRequests(const SoundRequests* requests);

// The requests, through the installed table.
void PlayMapSoundById(int kind, std::int32_t number, std::int32_t frames, std::int32_t start, std::int32_t overlap);
std::int32_t RegisterSoundByName(const std::string& name, int kind, std::int32_t frames, std::int32_t loopPoint,
                                 std::int32_t volume, std::int32_t tempo, std::int32_t start);
std::int32_t CurrentSoundNumber(int kind);
void TakeRegisteredVolume(int kind);
void StartMapVolumeChange(int kind);
void StartSoundVolumeChange(int kind, std::int32_t total, std::int32_t counter, std::int32_t target);
std::int32_t GetSoundSpeed(int kind);
void SetSoundSpeed(int kind, std::int32_t percent);
bool BgmPlaysThroughMidi();
std::int32_t RecordedSoundFrequency(int kind);
void SetCurrentSoundFrequency(int kind, std::int32_t hertz);
void ReleaseSoundsForLoad(std::int32_t bgmNumber, std::int32_t bgsNumber);

// The recording stand-in's state: what a registration answers, the numbers
// the channels play, whether the BGM is a MIDI piece, and where the map's
// calls are noted with their arguments ("PlaySoundById 0 7",
// "RegisterSoundByName 1 rain.ogg", ...). The stand-in speed is 100 and no
// frequency is recorded. The release for a load notes
// "ReleaseSoundsForLoad <bgm> <bgs>".
struct StandInSound {
    std::int32_t registration = -10;
    std::int32_t current[2] = {-1, -1};
    bool bgmThroughMidi = false;
    std::vector<std::string>* calls = nullptr;
};
extern StandInSound StandInSoundState;

}  // namespace runtime
