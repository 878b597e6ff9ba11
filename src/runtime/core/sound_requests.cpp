#include "runtime/core/sound_requests.h"

#include <initializer_list>

#include "runtime/core/global_objects.h"
#include "runtime/core/stand_ins.h"

namespace runtime {

StandInSound StandInSoundState;

namespace {

// Notes nothing unless a list is attached to calls.
void NoteSound(const std::string& call) {
    if (StandInSoundState.calls) StandInSoundState.calls->push_back(call);
}
// A call with its values in the stand-in call log ("SetSoundSpeed 0 150").
void NoteValues(const char* name, std::initializer_list<std::int64_t> values) {
    std::string text = name;
    // Each value gets one leading space, so an empty list leaves just the name.
    for (std::int64_t v : values) text += " " + std::to_string(v);
    NoteShellStep(text.c_str());
}

const SoundRequests kStandIn{
    [](int kind, std::int32_t number, std::int32_t, std::int32_t, std::int32_t) {
        // The shared log gets only the kind, as a fixed literal, and every kind other than 0 or 1
        // is noted as 2; for example, kind 5 gives "PlaySoundById 2".
        NoteShellStep(kind == 0 ? "PlaySoundById 0" : kind == 1 ? "PlaySoundById 1" : "PlaySoundById 2");
        // The sound list gets the kind and the number; frames, start and overlap are dropped.
        NoteSound("PlaySoundById " + std::to_string(kind) + " " + std::to_string(number));
    },
    [](const std::string& name, int kind, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
        NoteSound("RegisterSoundByName " + std::to_string(kind) + " " + name);
        // Whatever registration holds is returned: -10 (nothing left to play) unless it was
        // changed.
        return StandInSoundState.registration;
    },
    [](int kind) { return StandInSoundState.current[kind == 1 ? 1 : 0]; },
    [](int kind) { NoteSound("TakeRegisteredVolume " + std::to_string(kind)); },
    [](int kind) { NoteSound("StartMapVolumeChange " + std::to_string(kind)); },
    [](int kind, std::int32_t total, std::int32_t counter, std::int32_t target) {
        // For example, kind 1, total 60, counter 0 and target 80 give "StartSoundVolumeChange 1 60
        // 0 80" in the shared log.
        NoteValues("StartSoundVolumeChange", {kind, total, counter, target});
    },
    [](int) { return std::int32_t{100}; },
    [](int kind, std::int32_t percent) { NoteValues("SetSoundSpeed", {kind, percent}); },
    [] { return StandInSoundState.bgmThroughMidi; },
    [](int) { return std::int32_t{0}; },
    [](int kind, std::int32_t hertz) { NoteValues("SetCurrentSoundFrequency", {kind, hertz}); },
    [](std::int32_t bgm, std::int32_t bgs) {
        // Noted in the sound list only, for example "ReleaseSoundsForLoad 3 -1".
        NoteSound("ReleaseSoundsForLoad " + std::to_string(bgm) + " " + std::to_string(bgs));
    },
};

const SoundRequests* g_requests = &kStandIn;

const GlobalObjectRegistration kRegistered[] = {
    {"stand-in sound state", StandInSoundState},
    {"sound requests", g_requests},
};

}  // namespace

void SetSoundRequests(const SoundRequests* requests) { g_requests = requests ? requests : &kStandIn; }

// Each forwarder passes its arguments unchanged and returns the table's answer.
void PlayMapSoundById(int kind, std::int32_t number, std::int32_t frames, std::int32_t start, std::int32_t overlap) {
    g_requests->playById(kind, number, frames, start, overlap);
}
std::int32_t RegisterSoundByName(const std::string& name, int kind, std::int32_t frames, std::int32_t loopPoint,
                                 std::int32_t volume, std::int32_t tempo, std::int32_t start) {
    return g_requests->registerByName(name, kind, frames, loopPoint, volume, tempo, start);
}
std::int32_t CurrentSoundNumber(int kind) { return g_requests->currentNumber(kind); }
void TakeRegisteredVolume(int kind) { g_requests->takeRegisteredVolume(kind); }
void StartMapVolumeChange(int kind) { g_requests->startMapVolumeChange(kind); }
void StartSoundVolumeChange(int kind, std::int32_t total, std::int32_t counter, std::int32_t target) {
    g_requests->startVolumeChange(kind, total, counter, target);
}
std::int32_t GetSoundSpeed(int kind) { return g_requests->getSpeed(kind); }
void SetSoundSpeed(int kind, std::int32_t percent) { g_requests->setSpeed(kind, percent); }
bool BgmPlaysThroughMidi() { return g_requests->bgmPlaysThroughMidi(); }
std::int32_t RecordedSoundFrequency(int kind) { return g_requests->recordedFrequency(kind); }
void SetCurrentSoundFrequency(int kind, std::int32_t hertz) { g_requests->setCurrentFrequency(kind, hertz); }
void ReleaseSoundsForLoad(std::int32_t bgmNumber, std::int32_t bgsNumber) {
    // This is the one entry that may be left at its null default, and then the release does
    // nothing.
    if (g_requests->releaseForLoad) g_requests->releaseForLoad(bgmNumber, bgsNumber);
}

}  // namespace runtime
