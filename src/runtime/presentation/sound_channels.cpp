/*
 * Runs the game's three sound channels, background music (BGM), background sound (BGS) and sound
 * effects (SE), over a table of library calls, loading database entries' files into handles and
 * fading them frame by frame. Requests arrive through the free functions and the SoundRequests
 * table. PlaySoundById routes each kind to PlayBgm, PlayBgs or PlaySe, which load through
 * LoadSoundByDbEntry; sounds asked for by file name go through RegisterSoundByName and
 * LoadSoundFile into a ring of ten spare database slots. UpdateSoundChannels must run every frame:
 * it steps each channel's fade counter, ramping the outgoing sound down and the current one up,
 * and starts, stops and frees queued effects. BGM entries flagged as MIDI go to a separate MIDI
 * player instead, and the screen state keeps each channel's number, file name and settings so
 * RestoreMusic can replay them.
 */
#include "runtime/presentation/sound_channels.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/sound_requests.h"
#include "runtime/data/data_file.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_path.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "vudav/base/handle.h"
#include "vudav/base/library_state.h"
#include "vudav/base/timer.h"
#include "vudav/sound/sound_load.h"
#include "vudav/sound/sound_play.h"
#include "vudav/sound/sound_system.h"

namespace runtime {
namespace {

constexpr int kPlayBack = 1;  // play once in the background
// The play mode that every BGM and BGS start passes to the library.
constexpr int kPlayLoop = 3;

// Products of database values and master volumes may leave the int range
// before the library sees them.
int ClampInt(std::int64_t v) {
    // The clamp is done in 64 bits before narrowing, so 3000000000 becomes 2147483647 instead of
    // wrapping.
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
int ClampInt(double v) {
    // The negated comparison also catches NaN, which then maps to the int minimum.
    if (!(v > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(v);
}

// Database types are one above the kind, so kind 0 reads type 1. Item 0 of an entry is its file
// name.
std::string EntryName(int kind, std::int32_t n) { return GetDBString(SystemDB, kind + 1, n, 0); }
// Callers read items 1, 2 and 3 as the entry's volume, tempo and loop item.
std::int32_t EntryItem(int kind, std::int32_t n, int item) { return GetDBInt(SystemDB, kind + 1, n, item); }
// A zero volume item counts as full volume, 100.
std::int32_t OrHundred(std::int32_t v) { return v == 0 ? 100 : v; }

// What the screen state keeps of the BGM (kind 0) or the BGS (1): the
// number playing, its file name and its volume, tempo and loop item.
std::int32_t& ScreenNumber(int kind) {
    // Any kind other than kSoundBgs, the effect kind included, maps to the BGM fields.
    return kind == kSoundBgs ? GameScreenState.currentBgs : GameScreenState.currentBgm;
}
std::string& ScreenFileName(int kind) {
    return kind == kSoundBgs ? GameScreenState.bgsFileName : GameScreenState.bgmFileName;
}
std::int32_t* ScreenPlaySettings(int kind) {
    return kind == kSoundBgs ? GameScreenState.bgsPlaySettings : GameScreenState.bgmPlaySettings;
}

// A fade below 0 counts as 0: every ramp divides by the fade length.
std::int32_t FadeLength(std::int32_t fade) { return std::clamp<std::int32_t>(fade, 0, std::numeric_limits<std::int32_t>::max() - 1) + 1; }

// Matches anywhere in the name, so a name like "a.mid.ogg" also counts. Only all-lower or
// all-upper spellings match.
bool HasMidiName(const std::string& name) {
    return name.find(".mid") != std::string::npos || name.find(".MID") != std::string::npos;
}
// ".mid" or ".MID" within the name's last five characters.
bool EndsInMidiName(const std::string& name) {
    // Starting the search five characters from the end lets a trailing extension match. For
    // "x.mid" (5 characters) the search starts at 0; for "song.mid" (8) it starts at 3.
    const std::size_t from = name.size() > 5 ? name.size() - 5 : 0;
    return name.find(".mid", from) != std::string::npos || name.find(".MID", from) != std::string::npos;
}
// Any of the four extensions anywhere in the name counts.
bool HasImageName(const std::string& name) {
    for (const char* ext : {".png", ".PNG", ".jpg", ".JPG"})
        if (name.find(ext) != std::string::npos) return true;
    return false;
}

// The MIDI player's entries as start-up bound them; each call is skipped
// while its entry is missing.
bool MidiPresent() { return GetMidiPlayer().Play != nullptr; }
void MidiPlay(int id, std::int32_t start, std::int32_t keyShift) {
    if (GetMidiPlayer().Play) GetMidiPlayer().Play(1, id, start, 0, keyShift);
}
void MidiStop() {
    if (GetMidiPlayer().Stop) GetMidiPlayer().Stop(0);
}
void MidiPause() {
    if (GetMidiPlayer().Pause) GetMidiPlayer().Pause();
}
void MidiRestart() {
    if (GetMidiPlayer().Restart) GetMidiPlayer().Restart();
}
void MidiVolume(int volume) {
    if (GetMidiPlayer().SetMasterVolume) GetMidiPlayer().SetMasterVolume(volume);
}
void MidiTempo(std::int32_t percent) {
    // The percent becomes a ratio, so 150 gives 1.5f.
    if (GetMidiPlayer().SetMasterTempo) GetMidiPlayer().SetMasterTempo(static_cast<float>(percent * 0.01));
}
// Replaces the player's image under `id` with a copy of the file image.
void MidiAdd(const std::vector<std::uint8_t>& image, int id) {
    // An image longer than the int range is skipped rather than truncated, because the player
    // takes an int length.
    if (!GetMidiPlayer().AddListFromMemory || image.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return;
    GetMidiPlayer().AddListFromMemory(image.data(), static_cast<int>(image.size()), 1, id);
}
void MidiDelete(int id) {
    if (GetMidiPlayer().DeleteListItem) GetMidiPlayer().DeleteListItem(id);
}
// The player's volume from a fade value: older data halves what is not
// above 0; newer data halves what lies below -110.
int AdjustMidiVolume(std::int64_t v, std::int32_t version) {
    // Example: at version 210, v = -40 becomes -20. At version 211, v = -150 becomes -150 - (-40 /
    // 2) = -130, while -100 stays as it is.
    if (version <= 210) {
        if (v <= 0) v /= 2;
    } else if (v < -110) {
        v -= (v + 110) / 2;
    }
    return ClampInt(v);
}

// Decimal digits from `p` (none: 0), held to the int range.
std::int64_t ReadDigits(const std::uint8_t* p, const std::uint8_t* end) {
    std::int64_t v = 0;
    // Digits saturate at the int maximum, so an overlong number reads as 2147483647.
    for (; p < end && *p >= '0' && *p <= '9'; ++p) v = std::min<std::int64_t>(v * 10 + (*p - '0'), std::numeric_limits<int>::max());
    return v;
}
bool StartsWith(const std::uint8_t* p, const std::uint8_t* end, std::string_view tag) {
    // The length check comes first, so std::equal never reads past `end`.
    return static_cast<std::size_t>(end - p) >= tag.size() && std::equal(tag.begin(), tag.end(), p);
}
// A decimal integer with its sign, stopping at the first non-digit.
std::int32_t ReadLineNumber(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
    std::int64_t v = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        v = std::min<std::int64_t>(v * 10 + (line[i] - '0'), std::int64_t{std::numeric_limits<int>::max()} + 1);
    return ClampInt(negative ? -v : v);
}

bool LibraryReadFile(const std::string& name, std::vector<std::uint8_t>* image) {
    std::string relative;
    // The name is joined to DataFolder and resolved; a resolution error is reported as a failed
    // read.
    if (ResolveGamePathUtf8(DataFolder + name, relative) != GamePathError::None) return false;
    return ReadGameFile(relative, image);
}
int LibraryLoadImage(int kind, const std::uint8_t* image, std::int64_t size) {
    // Background music and sound stay file images decoded as they play,
    // with their loop information; sound effects decode whole, without.
    VuDav::SetSoundLoadMode(kind == kSoundSe ? 0 : 2);
    VuDav::SetSoundIgnoreLoopInfo(kind == kSoundSe ? 1 : 0);
    // The image is freed right after the call: the load may not run in the background.
    const int async = VuDav::IsASyncLoadEnabled();
    if (async) VuDav::SetUseASyncLoadFlag(0);
    const int handle = VuDav::LoadSoundFromMemImage(image, size, 3, -1);
    // The previous asynchronous setting is put back after the load.
    if (async) VuDav::SetUseASyncLoadFlag(async);
    return handle;
}
int LibraryStop(int handle) { return VuDav::StopSoundHandle(handle); }
int LibraryDelete(int handle) { return VuDav::DeleteHandle(handle); }
int LibraryDeleteAll() { return VuDav::DeleteAllSoundHandles(); }

}  // namespace

// Only tag starts within the first 1000 bytes are seen, though the digits after a tag may run past
// that, since ReadDigits stops only at `end`. Later repeats of a tag overwrite earlier ones. For
// example, "LOOPSTART=44100" sets restart to 44100. A null image returns a default SoundLoopTags.
SoundLoopTags ScanLoopTags(const std::uint8_t* image, std::size_t size) {
    SoundLoopTags tags;
    if (image == nullptr) return tags;
    const std::uint8_t* end = image + size;
    const std::size_t limit = std::min<std::size_t>(size, 1000);
    for (std::size_t i = 0; i < limit; ++i) {
        if (image[i] != 'L') continue;
        const std::uint8_t* p = image + i;
        if (StartsWith(p, end, "LOOPSTART=")) tags.restart = ReadDigits(p + 10, end);
        else if (StartsWith(p, end, "LOOPLENGTH=")) tags.length = ReadDigits(p + 11, end);
    }
    return tags;
}

bool ReadSoundNameText(const std::string& text, SoundNameText* out) {
    std::string name;
    name.reserve(text.size());
    for (const char c : text)
        if (c != '\r') name += c;
    const std::size_t firstFeed = name.find('\n');
    // A newline at index 0 or 1 means a file name of zero or one character, which is rejected.
    if (name.empty() || firstFeed == 0 || firstFeed == 1) return false;
    *out = SoundNameText();
    std::size_t from = 0;
    for (int line = 0; line < 4 && from <= name.size(); ++line) {
        const std::size_t feed = name.find('\n', from);
        const std::string_view text_line(name.data() + from, (feed == std::string::npos ? name.size() : feed) - from);
        if (line == 0) out->file.assign(text_line);
        else out->values[line - 1] = ReadLineNumber(text_line);
        out->lines = line + 1;
        if (feed == std::string::npos) break;
        from = feed + 1;
    }
    return true;
}

// The single channel object that every free function and request below works on, registered by
// name just after.
Sound_Channels SoundChannels;
namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"SoundChannels", SoundChannels},
};
}  // namespace

// Each free function passes a step label to NoteShellStep and forwards to SoundChannels. Here
// `frames` and `overlap` reach the member as its fade and seId.
void PlaySoundById(int kind, std::int32_t number, std::int32_t frames, std::int32_t start, std::int32_t overlap) {
    NoteShellStep(kind == 0 ? "PlaySoundById 0" : kind == 1 ? "PlaySoundById 1" : "PlaySoundById 2");
    SoundChannels.PlaySoundById(kind, number, frames, start, overlap);
}
void ResetSoundChannels() {
    NoteShellStep("ResetSoundChannels");
    SoundChannels.ResetSoundChannels();
}
void SizeSoundTables() {
    NoteShellStep("SizeSoundTables");
    SoundChannels.SizeSoundTables();
}
void UpdateSoundChannels() {
    NoteShellStep("UpdateSoundChannels");
    SoundChannels.UpdateSoundChannels();
}
void StopSoundEffects(int seId) {
    NoteShellStep("StopSoundEffects");
    SoundChannels.StopSoundEffects(seId);
}
void FreeLoadedSounds(int all) {
    NoteShellStep(all ? "FreeLoadedSounds 1" : "FreeLoadedSounds 0");
    // Any nonzero int frees every sound.
    SoundChannels.FreeLoadedSounds(all != 0);
}

namespace {
// The channels' answers to the requests of the floors below.
const SoundRequests kChannelRequests{
    PlaySoundById,
    [](const std::string& name, int kind, std::int32_t frames, std::int32_t loopPoint, std::int32_t volume,
       std::int32_t tempo, std::int32_t start) {
        // The name moves from first to last place in the member's argument order.
        return SoundChannels.RegisterSoundByName(kind, frames, loopPoint, volume, tempo, start, name);
    },
    [](int kind) { return kind == kSoundBgs ? GameScreenState.currentBgs : GameScreenState.currentBgm; },
    [](int kind) {
        // The named-sound volume last stored by RegisterSoundByName becomes the channel's volume
        // factor. Every kind except BGS writes slot 0.
        GameSystemState.soundFactors[kind == kSoundBgs ? 1 : 0] = GameSystemState.LastNamedSoundVolume;
    },
    [](int kind) { SoundChannels.StartMapVolumeChange(kind); },
    [](int kind, std::int32_t total, std::int32_t counter, std::int32_t target) {
        SoundChannels.StartVolumeChange(kind, total, counter, target);
    },
    [](int kind) { return SoundChannels.Channel(kind).tempo; },
    [](int kind, std::int32_t percent) { SoundChannels.Channel(kind).tempo = percent; },
    [] { return SoundChannels.currentBgmIsMidi; },
    [](int kind) { return SoundChannels.RecordedFrequency(kind); },
    [](int kind, std::int32_t hertz) { SoundChannels.SetCurrentFrequency(kind, hertz); },
    [](std::int32_t bgm, std::int32_t bgs) { SoundChannels.ReleaseSoundsForLoad(bgm, bgs); },
};
}  // namespace

// Installs the request table built above.
void InstallSoundRequests() { SetSoundRequests(&kChannelRequests); }

void RestoreMusic() {
    NoteShellStep("RestoreMusic");
    SoundChannels.RestoreMusic();
}

const SoundLibraryCalls& LibrarySoundCalls() {
    // Built once, on the first call. File reads, image loads, stops and deletes go through the
    // wrappers above; the other calls go straight to VuDav.
    static const SoundLibraryCalls calls{
        LibraryReadFile,
        LibraryLoadImage,
        VuDav::PlaySoundHandle,
        LibraryStop,
        VuDav::CheckSoundPlaying,
        VuDav::SetSoundHandleVolume,
        VuDav::GetSoundHandleFrequency,
        VuDav::SetSoundHandleFrequency,
        VuDav::SetSoundLoopPointTime,
        VuDav::SetSoundLoopPointSample,
        VuDav::SetSoundLoopStartSample,
        VuDav::SetSoundCurrentTime,
        VuDav::DuplicateSoundHandle,
        LibraryDelete,
        LibraryDeleteAll,
        VuDav::GetSoundCurrentTime,
        VuDav::GetSoundTotalTime,
    };
    return calls;
}

bool SoundKindEnabled(int kind) {
    // A setting of 1 enables effects only, 2 enables music and background sound only, and 3
    // enables both; any other value disables every kind.
    if (kind == kSoundSe) return SEandBGM == 1 || SEandBGM == 3;
    return SEandBGM == 2 || SEandBGM == 3;
}

void Sound_Channels::Construct() {
    // Every member returns to its default value except the library table, which is carried across.
    const SoundLibraryCalls* calls = library;
    *this = Sound_Channels();
    library = calls;
}

void Sound_Channels::Destroy() {
    // Every library handle is deleted first, then the bookkeeping is cleared. The MIDI player is
    // not told.
    library->deleteAll();
    seHandles.clear();
    seDelays.clear();
    seIds.clear();
    for (auto& table : loaded) table.clear();
    naturalFrequency.clear();
    restartSample.clear();
    loopEndSample.clear();
    replacedPlayingSe.clear();
    for (auto& cache : nameCache) cache.clear();
    midiFlags.clear();
}

int Sound_Channels::SizeSoundTables() {
    // A missing BGM type counts as -1 records.
    midiFlags.assign(static_cast<std::size_t>(std::max(0, GetDBDataCount(SystemDB, kSoundBgm + 1) + 20)), 0);
    // UpdateSoundChannels recomputes this factor from the data version on every frame.
    volumeFactor = 2.5;
    return 1;
}

std::int32_t Sound_Channels::MidiFlag(std::int32_t number) const {
    // Numbers outside the table read as 0 (not MIDI), and writes to them are ignored.
    return number >= 0 && static_cast<std::size_t>(number) < midiFlags.size() ? midiFlags[static_cast<std::size_t>(number)]
                                                                               : 0;
}
void Sound_Channels::SetMidiFlag(std::int32_t number, std::int32_t flag) {
    if (number >= 0 && static_cast<std::size_t>(number) < midiFlags.size()) midiFlags[static_cast<std::size_t>(number)] = flag;
}
void Sound_Channels::DropNameCacheHandle(int kind, int handle) {
    // kind / 2 puts BGM (0) and BGS (1) in cache 0 and SE (2) in cache 1.
    auto& cache = nameCache[kind / 2];
    // erase returns the next iterator, so one pass removes every entry that holds the handle.
    for (auto it = cache.begin(); it != cache.end();) it = it->second == handle ? cache.erase(it) : std::next(it);
}

int Sound_Channels::ResetSoundChannels() {
    // A MIDI piece is no sound handle: freeing the handles would leave it
    // playing, and the reset forgets it.
    if (currentBgmIsMidi || outgoingBgmIsMidi) MidiStop();
    SizeSoundTables();
    FreeLoadedSounds(true);
    // Construct also clears midiFlags and midiEntriesPrepared, so the next PlaySoundById rescans
    // the MIDI entries and sizes the table again.
    Construct();
    return 1;
}

// Zero means the entry holds no sound.
int Sound_Channels::LoadedHandle(int kind, std::int32_t number) { return loaded[kind][number]; }

void Sound_Channels::SetVolume(std::int64_t percent, int handle) {
    // The percent is scaled by volumeFactor. For example, 80 at factor 2.5 sends 200 to the
    // library; data of version 210 or lower uses factor 1.0.
    library->setVolume(ClampInt(static_cast<double>(percent) * volumeFactor), handle);
}

void Sound_Channels::ApplyTempo(int kind, std::int32_t tempoItem, int handle, int source) {
    // For BGM any tempo item of 0 or less means natural speed; for the other kinds only 0 does.
    // Natural speed records tempo 100 and sets frequency -1.
    const bool natural = kind == kSoundBgm ? tempoItem <= 0 : tempoItem == 0;
    const std::int32_t tempo = natural ? 100 : tempoItem;
    if (kind == kSoundBgm) bgm.tempo = tempo;
    if (kind == kSoundBgs) bgs.tempo = tempo;
    if (natural) {
        library->setFrequency(-1, handle);
        return;
    }
    const auto it = naturalFrequency.find(source);
    // `source` is the handle whose natural frequency was recorded; for a duplicated effect that is
    // the original. With no record the base is 0, so the frequency sent is 0. For example, 44100
    // Hz at tempo 150 gives 66150.
    const std::int64_t base = it == naturalFrequency.end() ? 0 : it->second;
    library->setFrequency(ClampInt(base * tempo / 100), handle);
}

void Sound_Channels::PlaySoundById(int kind, std::int32_t number, std::int32_t fade, std::int32_t start,
                                   std::int32_t seId) {
    // Kinds outside BGM..SE are ignored.
    if (kind < kSoundBgm || kind > kSoundSe) return;
    if (!SoundKindEnabled(kind)) {
        // When the kind is disabled, the number is still recorded for BGM and BGS, unless it is -2
        // or lower, so the screen state keeps naming it.
        if (kind != kSoundSe && number > -2)
            (kind == kSoundBgm ? GameScreenState.currentBgm : GameScreenState.currentBgs) = number;
        return;
    }
    // 65535 is taken as -1, the stop request.
    if (number == 0xFFFF) number = -1;
    // The MIDI entries are prepared lazily, on the first play request.
    if (!midiEntriesPrepared) PrepareMidiEntries();
    if (kind == kSoundBgm) PlayBgm(number, fade, start);
    else if (kind == kSoundBgs) PlayBgs(number, fade, start);
    else PlaySe(number, fade, seId);
}

// Clears the table slot of the entry that was current; a game entry's
// sound is deleted, a name slot's stays for its name.
void Sound_Channels::DropEntry(int kind, std::int32_t number) {
    if (number < 0) return;
    const auto it = loaded[kind].find(number);
    if (it == loaded[kind].end()) return;
    const int handle = it->second;
    loaded[kind].erase(it);
    naturalFrequency.erase(handle);
    // The handle is taken out of the table first. Only game entries, those numbered below
    // SoundSpareStart, have their sound deleted.
    if (handle != 0 && number < GameSystemState.SoundSpareStart[kind]) library->deleteHandle(handle);
}

void Sound_Channels::ApplyLoop(std::int32_t loopItem, int handle, bool withEnd) {
    // A nonzero loop item is a time loop point. At 0, the LOOPSTART sample recorded for the handle
    // is used, or time 0 when there is none.
    if (loopItem != 0) {
        library->setLoopPointTime(loopItem, handle);
        return;
    }
    const auto restart = restartSample.find(handle);
    if (restart != restartSample.end() && restart->second != 0) library->setLoopPointSample(restart->second, handle);
    else library->setLoopPointTime(0, handle);
    // Only BGM asks for the loop end, which comes from LOOPSTART plus LOOPLENGTH.
    if (!withEnd) return;
    const auto end = loopEndSample.find(handle);
    if (end != loopEndSample.end() && end->second != 0) library->setLoopStartSample(end->second, handle);
}

// An outgoing sound nothing keeps would go on sounding: it is cut whenever
// the new entry does not play that very handle.
void Sound_Channels::CutOutgoing(int kind, std::int32_t number) {
    const int outgoing = Channel(kind).outgoing;
    if (outgoing == 0 || (number >= 0 && outgoing == LoadedHandle(kind, number))) return;
    // It is silenced first, because ReleaseSoundHandle stops and deletes a handle only where a
    // table entry below the record count holds it.
    library->setVolume(0, outgoing);
    ReleaseSoundHandle(kind, outgoing);
}

void Sound_Channels::StopChannel(int kind, std::int32_t fade) {
    Sound_Channel& channel = Channel(kind);
    std::int32_t& number = ScreenNumber(kind);
    // The volume that was playing becomes the fade-out start. With a nonzero fade,
    // UpdateSoundChannels releases the outgoing handle when the counter reaches 0.
    channel.outgoingVolume = channel.volume;
    if (kind == kSoundBgm) currentBgmIsMidi = false;
    channel.volume = 0;
    // With no fade the entry's sound is dropped at once.
    if (fade == 0) DropEntry(kind, number);
    number = -1;
    channel.current = 0;
    // Counter and length start equal, so the first update gives the outgoing sound its full
    // volume.
    channel.fadeCounter = channel.fadeLength = FadeLength(fade);
    channel.rampStart = 0;
    ScreenFileName(kind).clear();
}

// An entry that did not load (or is a MIDI piece without the player) keeps
// its settings for the save; its fade runs on what already plays.
void Sound_Channels::KeepUnloaded(int kind, std::int32_t fade, std::int32_t volumeItem, std::int32_t loopItem) {
    Sound_Channel& channel = Channel(kind);
    channel.fadeCounter = channel.fadeLength = FadeLength(fade);
    // The raw volume item is kept, unscaled by the master volume.
    channel.volume = volumeItem;
    std::int32_t* settings = ScreenPlaySettings(kind);
    // The settings are kept in the same order as everywhere else: volume, tempo, loop item.
    settings[0] = volumeItem;
    settings[1] = channel.tempo;
    settings[2] = loopItem;
}

void Sound_Channels::PlayBgm(std::int32_t number, std::int32_t fade, std::int32_t start) {
    Game_ScreenState& screen = GameScreenState;
    // For the number already playing, only a start position of 1 or more restarts it there; the
    // volume factor is refreshed either way.
    if (number == screen.currentBgm) {
        if (number < 0) return;
        if (start >= 1) {
            if (currentBgmIsMidi) {
                MidiStop();
                // A restart uses key shift 0, unlike the first play.
                MidiPlay(currentMidiId, start, 0);
            } else if (bgm.current != 0) {
                library->stop(bgm.current);
                library->setCurrentTime(start, bgm.current);
                library->play(bgm.current, kPlayLoop, 0);
            }
        }
        GameSystemState.soundFactors[kSoundBgm] = OrHundred(EntryItem(kSoundBgm, number, 1));
        return;
    }
    // This must run before bgm.outgoing is overwritten below, or the earlier outgoing sound would
    // be lost.
    CutOutgoing(kSoundBgm, number);
    // An outgoing MIDI piece is stopped when the new music is not MIDI.
    if (outgoingBgmIsMidi && !currentBgmIsMidi) {
        MidiStop();
        VuDav::WaitMilliseconds(1);
    }
    bgm.outgoing = bgm.current;
    outgoingBgmIsMidi = currentBgmIsMidi;
    if (number == -1) {
        StopChannel(kSoundBgm, fade);
        return;
    }
    screen.currentBgm = number;
    // Numbers below -1 are recorded, but nothing plays.
    if (number < -1) return;
    const std::int32_t volumeItem = EntryItem(kSoundBgm, number, 1);
    const std::int32_t tempoItem = EntryItem(kSoundBgm, number, 2);
    const std::int32_t loopItem = EntryItem(kSoundBgm, number, 3);
    // MIDI path. The player starts at -127 and UpdateSoundChannels ramps it up. For example,
    // volume item 80 with master volume 50 gives bgm.volume 40. The player id is number + 1, as in
    // PrepareMidiEntries, and the loop item serves as a key shift held to ±24.
    if (MidiFlag(number) == 1) {
        // Without the player, the new number stays recorded, but nothing else changes.
        if (!MidiPresent()) return;
        currentBgmIsMidi = true;
        bgm.current = 0;
        bgm.outgoingVolume = bgm.volume;
        MidiVolume(-127);
        bgm.tempo = tempoItem == 0 ? 100 : tempoItem;
        MidiTempo(bgm.tempo);
        const std::int32_t dbVolume = OrHundred(volumeItem);
        GameSystemState.soundFactors[kSoundBgm] = dbVolume;
        bgm.volume = ClampInt(std::int64_t{dbVolume} * screen.soundVolumes[0] / 100);
        bgm.rampStart = 0;
        bgm.fadeCounter = bgm.fadeLength = FadeLength(fade);
        currentMidiId = number + 1;
        MidiPlay(currentMidiId, start, std::clamp(loopItem, -24, 24));
        // A zero target pauses the piece at once, and MidiPaused mirrors that state.
        if (bgm.volume == 0) MidiPause();
        GameSystemState.MidiPaused = bgm.volume == 0 ? 1 : 0;
        screen.bgmFileName = EntryName(kSoundBgm, number);
        screen.bgmPlaySettings[0] = dbVolume;
        screen.bgmPlaySettings[1] = bgm.tempo;
        // The loop setting is kept as 0 for MIDI.
        screen.bgmPlaySettings[2] = 0;
        return;
    }
    currentBgmIsMidi = false;
    if (bgm.outgoing != 0) ReleaseSoundHandle(kSoundBgs, bgm.outgoing);
    // A false result means a load error; KeepUnloaded keeps the entry's settings. A true result
    // can still leave handle 0, for a disabled kind or an empty name slot.
    if (!LoadSoundByDbEntry(kSoundBgm, number)) {
        KeepUnloaded(kSoundBgm, fade, volumeItem, loopItem);
        return;
    }
    const int handle = LoadedHandle(kSoundBgm, number);
    // An entry that reports success but holds no handle shows an error window with the entry's
    // name and clears the channel.
    if (handle == 0) {
        ShowErrorWindow(false, TranslateUIText(u"サウンドデータを正常に読み込めませんでした"), EntryName(kSoundBgm, number),
                        "");
        screen.currentBgm = -1;
        bgm.outgoingVolume = bgm.volume;
        bgm.volume = 0;
        bgm.current = 0;
        bgm.rampStart = 0;
        GameSystemState.soundFactors[kSoundBgm] = 0;
        screen.bgmFileName.clear();
        return;
    }
    bgm.current = handle;
    bgm.outgoingVolume = bgm.volume;
    const std::int32_t dbVolume = OrHundred(volumeItem);
    GameSystemState.soundFactors[kSoundBgm] = dbVolume;
    // The target can be 0 here, unlike BGS, which keeps at least 1.
    bgm.volume = ClampInt(std::int64_t{dbVolume} * screen.soundVolumes[0] / 100);
    bgm.rampStart = 0;
    bgm.fadeCounter = bgm.fadeLength = FadeLength(fade);
    ApplyLoop(loopItem, handle, true);
    ApplyTempo(kSoundBgm, tempoItem, handle, handle);
    // A new handle starts silent and the fade raises it. When the new entry shares the outgoing
    // handle, its volume carries on.
    if (bgm.outgoing != bgm.current) library->setVolume(0, handle);
    if (start >= 1) {
        library->setCurrentTime(start, handle);
        library->play(handle, kPlayLoop, 0);
    } else if (handle != bgm.outgoing) {
        library->play(handle, kPlayLoop, 1);
    }
    screen.bgmFileName = EntryName(kSoundBgm, number);
    screen.bgmPlaySettings[0] = dbVolume;
    screen.bgmPlaySettings[1] = bgm.tempo;
    screen.bgmPlaySettings[2] = loopItem;
}

void Sound_Channels::PlayBgs(std::int32_t number, std::int32_t fade, std::int32_t start) {
    Game_ScreenState& screen = GameScreenState;
    // Unlike BGM, asking for the number already playing changes nothing, even with a start
    // position.
    if (number == screen.currentBgs) return;
    CutOutgoing(kSoundBgs, number);
    bgs.outgoing = bgs.current;
    if (number == -1) {
        StopChannel(kSoundBgs, fade);
        return;
    }
    if (number >= 0) {
        const std::int32_t volumeItem = EntryItem(kSoundBgs, number, 1);
        const std::int32_t tempoItem = EntryItem(kSoundBgs, number, 2);
        const std::int32_t loopItem = EntryItem(kSoundBgs, number, 3);
        if (!LoadSoundByDbEntry(kSoundBgs, number)) {
            KeepUnloaded(kSoundBgs, fade, volumeItem, loopItem);
            return;
        }
        const int handle = LoadedHandle(kSoundBgs, number);
        if (handle != 0) {
            screen.currentBgs = number;
            bgs.current = handle;
            bgs.outgoingVolume = bgs.volume;
            const std::int32_t dbVolume = OrHundred(volumeItem);
            GameSystemState.soundFactors[kSoundBgs] = dbVolume;
            // The target is at least 1: 100 × 0 / 100 still gives 1.
            bgs.volume = ClampInt(std::max<std::int64_t>(1, std::int64_t{dbVolume} * screen.soundVolumes[1] / 100));
            bgs.rampStart = 0;
            bgs.fadeCounter = bgs.fadeLength = FadeLength(fade);
            ApplyLoop(loopItem, handle, false);
            ApplyTempo(kSoundBgs, tempoItem, handle, handle);
            if (start >= 1) {
                library->setCurrentTime(start, handle);
                library->play(handle, kPlayLoop, 0);
            } else {
                library->play(handle, kPlayLoop, 1);
            }
            // The sound is silenced right after it starts, and UpdateSoundChannels ramps it up.
            library->setVolume(0, handle);
            screen.bgsFileName = EntryName(kSoundBgs, number);
            // The raw volume item is saved here, whereas BGM saves the item with 0 read as 100.
            screen.bgsPlaySettings[0] = volumeItem;
            screen.bgsPlaySettings[1] = bgs.tempo;
            screen.bgsPlaySettings[2] = loopItem;
            return;
        }
    }
    // Reached for numbers below -1 or for an entry with no handle. The previous sound fades out,
    // and the volume factor comes from the saved settings.
    screen.currentBgs = -1;
    bgs.outgoingVolume = bgs.volume;
    bgs.volume = 0;
    bgs.current = 0;
    bgs.fadeCounter = bgs.fadeLength = FadeLength(fade);
    bgs.rampStart = 0;
    GameSystemState.soundFactors[kSoundBgs] = screen.bgsPlaySettings[0];
    screen.bgsFileName.clear();
}

void Sound_Channels::PlaySe(std::int32_t number, std::int32_t delay, std::int32_t seId) {
    // A master effect volume of 0 or less drops every effect request, stops included.
    if (GameScreenState.soundVolumes[2] <= 0) return;
    // -1 is a stop. With delay 0 it happens at once; otherwise a -1 marker is queued, and
    // UpdateSoundChannels acts on it when its delay runs out.
    if (number == -1) {
        if (delay == 0) StopSoundEffects(seId);
        else {
            seHandles.push_back(-1);
            seDelays.push_back(delay);
            seIds.push_back(seId);
        }
        return;
    }
    if (number < 0) return;
    // The load result is ignored; a zero handle ends the request below.
    LoadSoundByDbEntry(kSoundSe, number);
    const int source = LoadedHandle(kSoundSe, number);
    if (source == 0) return;
    int handle = source;
    // A nonzero seId plays a duplicate, so the same effect can overlap itself. Id 0 plays the
    // loaded handle itself.
    if (seId != 0) handle = library->duplicate(source, 1);
    // A failed duplicate (-1) queued would be taken for a stop marker.
    if (handle == -1 || handle == 0) return;
    seHandles.push_back(handle);
    seDelays.push_back(delay);
    seIds.push_back(seId);
    const std::int64_t dbVolume = EntryItem(kSoundSe, number, 1);
    const std::int64_t master = GameScreenState.soundVolumes[2];
    // Volume item 0 means the master volume; otherwise the item times the master over 100, at
    // least 1. For example, item 50 with master 80 gives 40, which becomes 100 at factor 2.5.
    SetVolume(dbVolume == 0 ? master : std::max<std::int64_t>(1, dbVolume * master / 100), handle);
    // Tempo is taken from the original's natural frequency.
    ApplyTempo(kSoundSe, EntryItem(kSoundSe, number, 2), handle, source);
}

void Sound_Channels::PlayNamedSoundEffect(std::int32_t number) {
    // The effect plays only when its entry has a file name, and it uses overlap id -1.
    if (number < 0 || EntryName(kSoundSe, number).empty()) return;
    PlaySoundById(kSoundSe, number, 0, 0, -1);
}

// seId -1 matches every queued element; other ids match only equal ids. Duplicates (nonzero id)
// are deleted, while loaded handles (id 0) are only stopped.
void Sound_Channels::StopSoundEffects(std::int32_t seId) {
    for (std::size_t i = 0; i < seHandles.size();) {
        if (seId != -1 && seIds[i] != seId) {
            // The index advances only on a skip, because an erase shifts the next element into
            // place.
            ++i;
            continue;
        }
        const int handle = seHandles[i];
        if (handle != -1) {
            library->stop(handle);
            if (seIds[i] != 0) library->deleteHandle(handle);
        }
        seHandles.erase(seHandles.begin() + static_cast<std::ptrdiff_t>(i));
        seDelays.erase(seDelays.begin() + static_cast<std::ptrdiff_t>(i));
        seIds.erase(seIds.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Only a stop for id 0 or -1 also stops every loaded effect and every replaced effect that is
    // still playing.
    if (seId != 0 && seId != -1) return;
    const std::int32_t count = GetDBDataCount(SystemDB, kSoundSe + 1);
    for (const auto& [number, handle] : loaded[kSoundSe])
        if (number >= 0 && number < count && handle != 0) library->stop(handle);
    for (const int handle : replacedPlayingSe)
        if (library->checkPlaying(handle) > 0) library->stop(handle);
    replacedPlayingSe.clear();
}

namespace {
// A counter of 0 becomes -1 (idle); a positive counter falls by FrameFactor, at least 1, down to
// 0. So the frame with counter 0 always runs once. For example, with FrameFactor 2: 5, 3, 1, 0,
// -1.
std::int32_t StepCounter(std::int32_t c) { return c <= 0 ? -1 : std::max(0, c - std::max(1, FrameFactor)); }
}  // namespace

void Sound_Channels::UpdateSoundChannels() {
    // The version is read only when GameBasic.shorts is long enough to hold it; otherwise it
    // counts as 0, which gives factor 1.0.
    const std::int32_t version = GameBasic.shorts.size() > GameDataVersion.index ? GameDataVersion : 0;
    volumeFactor = version > 210 ? 2.5 : 1.0;
    const Game_ScreenState& screen = GameScreenState;
    // A counter of -1 means no fade is running. The outgoing volume falls as c / length, and the
    // current one blends from rampStart to volume. With length 31, c = 31 gives rampStart and c =
    // 0 gives volume.
    if (bgm.fadeCounter != -1) {
        const std::int32_t c = bgm.fadeCounter;
        const std::int32_t lengthInt = std::max(1, bgm.fadeLength);
        const double length = lengthInt;
        const double fading = static_cast<double>(c) / length * bgm.outgoingVolume;
        const std::int64_t rampStartPart = std::int64_t{bgm.rampStart} * c / lengthInt;
        // For example, outgoing volume 100 at c = 0 gives (100 - 110) × 1.27 - 127 = -139.7, so
        // -139, which AdjustMidiVolume at version 211 turns into -125.
        const int midiFadeOut = AdjustMidiVolume(
            ClampInt((static_cast<double>(bgm.outgoingVolume) - 110) * 1.27 - (length - c) * 127.0 / length), version);
        // The MIDI ramp uses the same blend as the handles, then subtracts 110 and scales by 1.27.
        // For example, volume 100 at c = 0 gives -12.
        const int midiRamp = AdjustMidiVolume(
            ClampInt(((length - c) / length * bgm.volume + static_cast<double>(rampStartPart) - 110.0) * 1.27), version);
        // For a stopped BGM, only the outgoing sound fades, and it stops when the counter reaches
        // 0.
        if (screen.currentBgm == -1) {
            if (outgoingBgmIsMidi) {
                MidiVolume(midiFadeOut);
                if (c == 0) MidiStop();
            } else if (bgm.outgoing != 0) {
                SetVolume(ClampInt(fading), bgm.outgoing);
                if (c == 0) library->stop(bgm.outgoing);
            }
        } else {
            if (outgoingBgmIsMidi && !currentBgmIsMidi) MidiVolume(midiFadeOut);
            if (!outgoingBgmIsMidi && bgm.outgoing != 0) {
                // An outgoing handle equal to the current one is the same sound going on; clearing
                // it keeps it from fading out and being released.
                if (bgm.outgoing == bgm.current) bgm.outgoing = 0;
                else SetVolume(ClampInt(fading), bgm.outgoing);
            }
            if (currentBgmIsMidi) {
                // The MIDI piece pauses only once the fade has finished with a zero target or
                // master volume. It restarts when its volume is nonzero again.
                if ((bgm.volume == 0 || screen.soundVolumes[0] == 0) && c == 0) {
                    if (GameSystemState.MidiPaused == 0) {
                        MidiPause();
                        GameSystemState.MidiPaused = 1;
                    }
                } else {
                    if (GameSystemState.MidiPaused != 0 && bgm.volume != 0) {
                        MidiRestart();
                        GameSystemState.MidiPaused = 0;
                    }
                    MidiVolume(midiRamp);
                }
            } else if (bgm.current != 0) {
                SetVolume(ClampInt((length - c) / length * bgm.volume) + rampStartPart, bgm.current);
            }
        }
        // At the end of the fade the outgoing handle is released; ReleaseSoundHandle spares
        // current handles.
        if (c == 0 && bgm.outgoing != 0) {
            ReleaseSoundHandle(kSoundBgm, bgm.outgoing);
            bgm.outgoing = 0;
        }
        bgm.fadeCounter = StepCounter(c);
    }
    if (bgs.fadeCounter != -1) {
        const std::int32_t c = bgs.fadeCounter;
        const double length = std::max(1, bgs.fadeLength);
        if (bgs.outgoing == bgs.current) bgs.outgoing = 0;
        if (bgs.outgoing != 0) SetVolume(ClampInt(c / length * bgs.outgoingVolume), bgs.outgoing);
        if (bgs.current != 0)
            SetVolume(ClampInt((length - c) / length * bgs.volume + static_cast<double>(bgs.rampStart) * c / length),
                      bgs.current);
        if (c == 0 && bgs.outgoing != 0) {
            ReleaseSoundHandle(kSoundBgs, bgs.outgoing);
            bgs.outgoing = 0;
        }
        bgs.fadeCounter = StepCounter(c);
    }
    // First pass: handles that have stopped sounding are stopped. Elements whose delay has reached
    // 0 start playing. A -1 marker runs its stop and ends the pass, because StopSoundEffects
    // rewrites the queue and the marker matches itself.
    for (std::size_t i = 0; i < seHandles.size(); ++i) {
        const int handle = seHandles[i];
        if (handle != -1 && library->checkPlaying(handle) <= 0) library->stop(handle);
        // A delay of 0 means this frame; positive delays are still waiting, and negative ones have
        // already started.
        if (seDelays[i] != 0) continue;
        if (handle == -1) {
            StopSoundEffects(seIds[i]);
            break;
        }
        library->play(handle, kPlayBack, 1);
    }
    // Second pass: started elements (delay below 0) that have finished are freed. Duplicates are
    // deleted; loaded handles are released and must load again on their next play. Other delays
    // count down. For example, delay 3 with FrameFactor 1 goes 2, 1, 0, then plays on the next
    // frame and becomes -1.
    for (std::size_t i = 0; i < seHandles.size();) {
        const int handle = seHandles[i];
        if (seDelays[i] < 0 && handle != -1 && library->checkPlaying(handle) <= 0) {
            if (seIds[i] != 0) library->deleteHandle(handle);
            else ReleaseSoundHandle(kSoundSe, handle);
            seHandles.erase(seHandles.begin() + static_cast<std::ptrdiff_t>(i));
            seDelays.erase(seDelays.begin() + static_cast<std::ptrdiff_t>(i));
            seIds.erase(seIds.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        seDelays[i] = seDelays[i] > 0 ? std::max(0, seDelays[i] - std::max(1, FrameFactor)) : -1;
        ++i;
    }
}

void Sound_Channels::StartVolumeChange(int kind, std::int32_t total, std::int32_t counter, std::int32_t target) {
    Sound_Channel& channel = Channel(kind);
    // A running fade keeps its timing and only changes target; an idle channel takes the given
    // counter and length.
    if (channel.fadeCounter < 0) {
        channel.fadeCounter = counter;
        channel.fadeLength = total;
    }
    // The volume now playing becomes both the ramp start and the fade-out start.
    channel.rampStart = channel.outgoingVolume = channel.volume;
    channel.volume = target;
}

void Sound_Channels::StartMapVolumeChange(int kind) {
    Sound_Channel& channel = Channel(kind);
    const int k = kind == kSoundBgs ? 1 : 0;
    channel.rampStart = channel.volume;
    // With counter 0, the next update applies the target in one step. For example, factor 80 with
    // master 50 gives 40.
    channel.fadeCounter = 0;
    channel.volume = ClampInt(std::int64_t{GameSystemState.soundFactors[k]} * GameScreenState.soundVolumes[k] / 100);
}

std::int32_t Sound_Channels::RecordedFrequency(int kind) const {
    const int handle = kind == kSoundBgs ? bgs.current : bgm.current;
    const auto it = naturalFrequency.find(handle);
    // Returns 0 when nothing plays or no frequency was recorded.
    return handle == 0 || it == naturalFrequency.end() ? 0 : it->second;
}

void Sound_Channels::SetCurrentFrequency(int kind, std::int32_t hertz) {
    const int handle = Channel(kind).current;
    if (handle != 0) library->setFrequency(hertz, handle);
}

bool Sound_Channels::LoadSoundByDbEntry(int kind, std::int32_t number) {
    // true means nothing to report: negative numbers, disabled kinds, name slots and already
    // loaded entries all return it. Name slots are filled by RegisterSoundByName and
    // LoadSoundFile, never here.
    if (number < 0 || !SoundKindEnabled(kind)) return true;
    // MIDI BGM entries return false, so PlayBgm keeps their settings.
    if (kind == kSoundBgm && MidiFlag(number) == 1) return false;
    if (number >= GameSystemState.SoundSpareStart[kind]) return true;
    if (LoadedHandle(kind, number) != 0) return true;
    const std::int32_t type = kind + 1;
    const std::string name = EntryName(kind, number);
    const std::string heading = TranslateUIText(u"音声ファイル読み込みエラー");
    std::vector<std::uint8_t> image;
    // A blank or unreadable name shows an error window naming the type and number.
    if (name.empty() || !library->readFile(name, &image)) {
        ShowErrorWindow(
            false, heading, GetEventLocationText(),
            name.empty()
                ? FormatUIText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。",
                               type, number)
                : FormatUIText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません", type, number, (DataFolder + name).c_str()));
        return false;
    }
    // A MIDI name on a BGS or SE entry is rejected with an error.
    if (kind != kSoundBgm && HasMidiName(name)) {
        ShowErrorWindow(false,
                        TranslateUIText(kind == kSoundBgs ? u"音声ファイル読み込みエラー  BGSにMIDIが設定されています"
                                                          : u"音声ファイル読み込みエラー　SEにMIDIが設定されています"),
                        name, GetEventLocationText());
        return false;
    }
    const int handle = library->loadImage(kind, image.data(), static_cast<std::int64_t>(image.size()));
    if (handle <= 0) return false;
    loaded[kind][number] = handle;
    // The natural frequency is kept per handle for tempo changes; loop tags are read for BGM and
    // BGS.
    naturalFrequency[handle] = library->getFrequency(handle);
    if (kind != kSoundSe) ReadLoopTags(handle, image.data(), image.size());
    return true;
}

std::int32_t Sound_Channels::RegisterSoundByName(int kind, std::int32_t fade, std::int32_t loopPoint,
                                                 std::int32_t volume, std::int32_t tempo, std::int32_t start,
                                                 const std::string& nameText) {
    if (kind < kSoundBgm || kind > kSoundSe) return -1;
    // "INITIALIZE" stops both channels, resets everything and returns -10.
    if (nameText == "INITIALIZE") {
        PlaySoundById(kSoundBgm, -1, 0, 0, -1);
        PlaySoundById(kSoundBgs, -1, 0, 0, -1);
        ResetSoundChannels();
        return -10;
    }
    Game_SystemState& system = GameSystemState;
    // A second line alone changes the volume used below, but not this recorded value; a third line
    // records it again.
    system.LastNamedSoundVolume = volume;
    const std::int32_t base = system.SoundSpareStart[kind];
    // The counter is the program's own, but it is held to its ten slots all the same.
    const std::int32_t counter = ((system.SoundSpareUsed[kind] % 10) + 10) % 10;
    if (base < 0) return -1;  // the kind's type is missing
    const std::int32_t type = kind + 1;
    const std::int32_t slot = base + counter;
    // The type grows to hold the slot.
    if (GetDBDataCount(SystemDB, type) <= slot) ResizeDBType(SystemDB, type, slot + 1);
    SoundNameText text;
    if (!ReadSoundNameText(nameText, &text)) return -1;
    if (text.lines >= 2) volume = text.values[0];
    if (text.lines >= 3) {
        system.LastNamedSoundVolume = volume;
        tempo = text.values[1];
    }
    if (text.lines >= 4) loopPoint = text.values[2];
    const std::string key = DataFolder + text.file;
    auto& cache = nameCache[kind / 2];
    // A start position forces a fresh load: the file's cached handle is deleted from both caches.
    if (start > 0) {
        // Loaded fresh: the cached sound is dropped from both caches.
        for (auto& each : nameCache) {
            const auto it = each.find(key);
            if (it == each.end()) continue;
            library->deleteHandle(it->second);
            each.erase(it);
        }
    }
    // LoadSoundFile fills the name cache, or the MIDI player, and does nothing for a file that is
    // already cached. A MIDI file leaves no cache entry, so the handle is 0.
    LoadSoundFile(kind, slot, text.file);
    const auto cached = cache.find(key);
    const int handle = cached == cache.end() ? 0 : cached->second;
    Game_ScreenState& screen = GameScreenState;
    // A request for the sound a channel plays only changes it in place.
    const bool bgmInPlace = kind == kSoundBgm && ((currentBgmIsMidi && text.file == screen.bgmFileName) ||
                                                  (handle != 0 && handle == bgm.current));
    const bool bgsInPlace = kind == kSoundBgs && handle != 0 && handle == bgs.current;
    if (bgmInPlace || bgsInPlace) {
        Sound_Channel& channel = Channel(kind);
        channel.fadeCounter = channel.fadeLength = FadeLength(fade);
        channel.rampStart = channel.outgoingVolume = channel.volume;
        // The volume from the text is scaled by the master volume of the kind.
        channel.volume = ClampInt(std::int64_t{volume} * screen.soundVolumes[kind] / 100);
        channel.tempo = tempo;
        if (kind == kSoundBgm && currentBgmIsMidi) {
            MidiTempo(tempo);
            if (start > 0) {
                MidiStop();
                MidiPlay(currentMidiId, start, 0);
            }
        } else {
            if (kind == kSoundBgm && start > 0) {
                library->stop(channel.current);
                library->setCurrentTime(start, channel.current);
                library->play(channel.current, kPlayLoop, 0);
            }
            // Frequency is the recorded natural frequency times the tempo over 100; without a
            // record it is 0.
            library->setFrequency(ClampInt(std::int64_t{RecordedFrequency(kind)} * tempo / 100), channel.current);
        }
        ScreenPlaySettings(kind)[0] = channel.volume;
        ScreenPlaySettings(kind)[1] = tempo;
        return -10;
    }
    // A playing effect whose slot is being reused is remembered, so StopSoundEffects can still
    // stop it.
    int& held = loaded[kind][slot];
    if (kind == kSoundSe && held != 0 && library->checkPlaying(held) > 0 &&
        std::find(replacedPlayingSe.begin(), replacedPlayingSe.end(), held) == replacedPlayingSe.end())
        replacedPlayingSe.push_back(held);
    // The handle may be 0, for a MIDI piece or a failed load.
    held = handle;
    SetDBString(SystemDB, type, slot, 0, text.file);
    SetDBInt(SystemDB, type, slot, 1, volume);
    SetDBInt(SystemDB, type, slot, 2, tempo);
    if (kind != kSoundSe) SetDBInt(SystemDB, type, slot, 3, loopPoint);
    // The slot before this one in the ring loses its file name: counter 0 clears base + 9.
    SetDBString(SystemDB, type, base + (counter + 9) % 10, 0, "");
    // The counter advances, with 9 wrapping to 0.
    system.SoundSpareUsed[kind] = (counter + 1) % 10;
    return slot;
}

void Sound_Channels::LoadSoundFile(int kind, std::int32_t number, const std::string& name) {
    const std::string location = GetEventLocationText();
    const std::string heading = TranslateUIText(u"音声ファイル読み込みエラー");
    // BGS MIDI names return silently. SE names skip this test and go to the library.
    if (kind != kSoundSe && HasMidiName(name)) {
        // Only BGM names are MIDI pieces, handed to the player under their
        // slot's id as the entries are, so that the slot plays them.
        if (kind != kSoundBgm) return;
        std::vector<std::uint8_t> image;
        if (!library->readFile(name, &image)) {
            if (!name.empty())
                ShowErrorWindow(false, heading, location, FormatUIText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n", name.c_str()));
            // Flag -1 marks a missing MIDI file, and 1 marks one handed to the player.
            SetMidiFlag(number, -1);
            return;
        }
        // Any earlier image under the id is deleted before the new one is added.
        MidiDelete(number + 1);
        MidiAdd(image, number + 1);
        SetMidiFlag(number, 1);
        return;
    }
    // A non-MIDI BGM name clears the flag, so PlayBgm takes the handle path.
    if (kind == kSoundBgm) SetMidiFlag(number, 0);
    const std::string key = DataFolder + name;
    auto& cache = nameCache[kind / 2];
    if (cache.count(key) != 0) return;
    // Names that look like images get a warning but are still loaded.
    if (HasImageName(name))
        ShowErrorWindow(false, TranslateUIText(u"音声ファイル読み込みエラー　強制終了の可能性があります"), location,
                        FormatUIText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります", name.c_str()));
    std::vector<std::uint8_t> image;
    if (!library->readFile(name, &image)) {
        if (!name.empty())
            ShowErrorWindow(false, heading, location, FormatUIText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n", name.c_str()));
        return;
    }
    // A BGM slot that takes a non-MIDI file drops any MIDI image under its id.
    if (kind == kSoundBgm) MidiDelete(number + 1);
    const int handle = library->loadImage(kind, image.data(), static_cast<std::int64_t>(image.size()));
    if (handle <= 0) return;
    cache[key] = handle;
    naturalFrequency[handle] = library->getFrequency(handle);
    // Here loop tags are read for BGM files only.
    if (kind == kSoundBgm) ReadLoopTags(handle, image.data(), image.size());
}

void Sound_Channels::ReadLoopTags(int handle, const std::uint8_t* image, std::size_t size) {
    const SoundLoopTags tags = ScanLoopTags(image, size);
    // A zero restart or length records nothing. The end is restart plus length: 1000 and 5000 give
    // 6000.
    if (tags.restart != 0) restartSample[handle] = ClampInt(tags.restart);
    if (tags.length != 0) loopEndSample[handle] = ClampInt(tags.restart + tags.length);
}

void Sound_Channels::PrepareMidiEntries() {
    // The tables are sized again if empty, since Construct clears them.
    if (midiFlags.empty()) SizeSoundTables();
    // Only game entries are scanned, those below both the name slots and the record count. Each
    // one whose name ends in a MIDI name is handed to the player under number + 1.
    const std::int32_t count = std::min(GameSystemState.SoundSpareStart[kSoundBgm], GetDBDataCount(SystemDB, kSoundBgm + 1));
    for (std::int32_t number = 0; number < count; ++number) {
        const std::string name = EntryName(kSoundBgm, number);
        if (!EndsInMidiName(name)) continue;
        std::vector<std::uint8_t> image;
        if (library->readFile(name, &image)) {
            if (MidiPresent()) MidiAdd(image, number + 1);
            // The flag is set even without the player; PlayBgm then returns when it finds no
            // player.
            SetMidiFlag(number, 1);
        } else {
            if (!name.empty())
                ShowErrorWindow(false, TranslateUIText(u"MIDI読み込みエラー"), "",
                                FormatUIText(u"[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n", 1, number,
                                             name.c_str()));
            SetMidiFlag(number, -1);
        }
    }
    midiEntriesPrepared = true;
}

void Sound_Channels::ReleaseSoundHandle(int kind, int handle) {
    if (handle == 0) return;
    // Handles a channel plays are never released.
    if (kind == kSoundBgm && handle == bgm.current) return;
    if (kind == kSoundBgs && handle == bgs.current) return;
    const std::int32_t count = GetDBDataCount(SystemDB, kind + 1);
    // Every table entry below the record count that holds the handle is cleared; afterwards the
    // handle also leaves the name cache, which deletes nothing.
    for (auto& [number, held] : loaded[kind]) {
        if (number < 0 || number >= count || held != handle) continue;
        naturalFrequency.erase(handle);
        held = 0;
        library->stop(handle);
        library->deleteHandle(handle);
    }
    DropNameCacheHandle(kind, handle);
}

bool Sound_Channels::UnloadSound(int kind, std::int32_t number) {
    if (number < 0) return false;
    const auto it = loaded[kind].find(number);
    if (it == loaded[kind].end() || it->second == 0) return false;
    const int handle = it->second;
    // Handles either channel plays are refused.
    if (handle == bgm.current || handle == bgs.current) return false;
    library->stop(handle);
    library->deleteHandle(handle);
    naturalFrequency.erase(handle);
    it->second = 0;
    // For a name slot, the cache entry keyed by the slot's current file name is dropped too.
    if (number >= GameSystemState.SoundSpareStart[kind]) nameCache[kind / 2].erase(DataFolder + EntryName(kind, number));
    return true;
}

int Sound_Channels::FreeLoadedSounds(bool all) {
    for (int kind = kSoundBgm; kind <= kSoundSe; ++kind) {
        const std::int32_t count = GetDBDataCount(SystemDB, kind + 1);
        // Every entry the table holds below the record count: a held
        // number above the table's size would otherwise keep a handle the
        // final deletion of all takes away, and never load again.
        for (auto& [number, handle] : loaded[kind]) {
            if (number < 0 || number >= count || handle == 0) continue;
            const bool queued =
                kind == kSoundSe && std::find(seHandles.begin(), seHandles.end(), handle) != seHandles.end();
            // Without `all`, sounds that are playing and effects still queued are kept.
            if (!all && (library->checkPlaying(handle) > 0 || queued)) continue;
            library->deleteHandle(handle);
            naturalFrequency.erase(handle);
            DropNameCacheHandle(kind, handle);
            handle = 0;
        }
    }
    // With `all`, the library deletes every handle and both name caches are emptied.
    if (all) {
        library->deleteAll();
        for (auto& cache : nameCache) cache.clear();
    }
    return 1;
}

bool Sound_Channels::HoldsHandle(int handle) const {
    // A linear search of every table and both caches.
    for (const auto& table : loaded)
        for (const auto& entry : table)
            if (entry.second == handle) return true;
    for (const auto& cache : nameCache)
        for (const auto& entry : cache)
            if (entry.second == handle) return true;
    return false;
}

// Stops and deletes the handle, then clears every record of it: frequency, loop samples, table
// entries and cache entries.
void Sound_Channels::DeleteEverywhere(int handle) {
    if (handle <= 0) return;
    library->stop(handle);
    library->deleteHandle(handle);
    naturalFrequency.erase(handle);
    restartSample.erase(handle);
    loopEndSample.erase(handle);
    // One file named twice shares its handle between name slots.
    for (auto& table : loaded)
        for (auto& entry : table)
            if (entry.second == handle) entry.second = 0;
    for (auto& cache : nameCache)
        for (auto it = cache.begin(); it != cache.end();) it = it->second == handle ? cache.erase(it) : std::next(it);
}

void Sound_Channels::ReleaseSoundsForLoad(std::int32_t bgmNumber, std::int32_t bgsNumber) {
    const std::int32_t numbers[2] = {bgmNumber, bgsNumber};
    for (int kind : {kSoundBgm, kSoundBgs}) {
        Sound_Channel& channel = Channel(kind);
        // The stop left the old sound fading out; nothing plays it again. A
        // game entry's sound was deleted by the stop itself; a name slot's
        // is still held by the name cache.
        if (channel.outgoing != 0 && channel.outgoing != channel.current && HoldsHandle(channel.outgoing))
            DeleteEverywhere(channel.outgoing);
        channel.outgoing = 0;
        // numbers[kind] relies on BGM and BGS being kinds 0 and 1.
        const std::int32_t number = numbers[kind];
        if (number < 0) continue;
        const auto it = loaded[kind].find(number);
        // The named entry's sound is deleted unless the channel is playing it.
        if (it != loaded[kind].end() && it->second != 0 && it->second != channel.current) DeleteEverywhere(it->second);
    }
    // An outgoing MIDI piece is stopped unless MIDI is still the current music.
    if (outgoingBgmIsMidi && !currentBgmIsMidi) MidiStop();
    outgoingBgmIsMidi = false;
    // A copy made for an overlap id belongs to its queue element alone:
    // forgotten, it would never be deleted. The entries' own sounds stay
    // loaded and may finish sounding.
    for (std::size_t i = 0; i < seHandles.size(); ++i) {
        if (seHandles[i] != -1 && seIds[i] != 0) {
            library->stop(seHandles[i]);
            library->deleteHandle(seHandles[i]);
        }
    }
    seHandles.clear();
    seDelays.clear();
    seIds.clear();
    replacedPlayingSe.clear();
}

void Sound_Channels::RestoreMusic() {
    Game_ScreenState& screen = GameScreenState;
    std::int32_t numbers[2] = {screen.currentBgm, screen.currentBgs};
    // Neither channel counts as playing what the screen state names, so
    // both requests below start their sound.
    screen.currentBgm = screen.currentBgs = -100;
    Game_SystemState& system = GameSystemState;
    for (int kind : {kSoundBgm, kSoundBgs}) {
        std::int32_t& number = numbers[kind];
        const std::int32_t spare = system.SoundSpareStart[kind];
        // -3, or any number in the name-slot range, counts as a sound asked for by name.
        const bool byName = number == -3 || (spare >= 0 && number >= spare);
        if (!byName) continue;
        const std::string name = ScreenFileName(kind);
        // A kind without records (spare -11) has no slot to enter it in.
        if (name.empty() || spare < 0) {
            number = -1;
            continue;
        }
        // It is entered in the first spare slot, with the saved volume, tempo and loop item.
        number = spare;
        const std::int32_t type = kind + 1;
        if (GetDBDataCount(SystemDB, type) <= spare) ResizeDBType(SystemDB, type, spare + 1);
        const std::int32_t* settings = ScreenPlaySettings(kind);
        SetDBString(SystemDB, type, spare, 0, name);
        for (int item = 1; item <= 3; ++item) SetDBInt(SystemDB, type, spare, item, settings[item - 1]);
        if (SoundKindEnabled(kind)) {
            LoadSoundFile(kind, spare, name);
            const auto cached = nameCache[0].find(DataFolder + name);
            // Both kinds look in cache 0, which BGM and BGS share. A MIDI BGM leaves 0 here.
            loaded[kind][spare] = cached == nameCache[0].end() ? 0 : cached->second;
        }
        // The ring counter advances as RegisterSoundByName does it: 9 becomes 0.
        system.SoundSpareUsed[kind] = (((system.SoundSpareUsed[kind] % 10) + 10) % 10 + 1) % 10;
    }
    // Both channels replay with a 20-frame fade. Game entries replay by their own number, and a
    // cleared name replays as -1, a stop.
    PlaySoundById(kSoundBgm, numbers[0], 20, 0, -1);
    PlaySoundById(kSoundBgs, numbers[1], 20, 0, -1);
}

}  // namespace runtime
