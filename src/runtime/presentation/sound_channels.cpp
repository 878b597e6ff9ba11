#include "runtime/presentation/sound_channels.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/data_file.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_path.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "vudav/base/handle.h"
#include "vudav/base/library_state.h"
#include "vudav/sound/sound_load.h"
#include "vudav/sound/sound_play.h"
#include "vudav/sound/sound_system.h"

namespace runtime {
namespace {

constexpr int kPlayBack = 1;  // play once in the background
constexpr int kPlayLoop = 3;

// Products of database values and master volumes may leave the int range
// before the library sees them.
int ClampInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
int ClampInt(double v) {
    if (!(v > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

std::string EntryName(int kind, std::int32_t n) { return GetDBString(SystemDB, kind + 1, n, 0); }
std::int32_t EntryItem(int kind, std::int32_t n, int item) { return GetDBInt(SystemDB, kind + 1, n, item); }
std::int32_t OrHundred(std::int32_t v) { return v == 0 ? 100 : v; }

// A fade below 0 counts as 0: every ramp divides by the fade length.
std::int32_t FadeLength(std::int32_t fade) { return std::clamp<std::int32_t>(fade, 0, std::numeric_limits<std::int32_t>::max() - 1) + 1; }

bool HasMidiName(const std::string& name) {
    return name.find(".mid") != std::string::npos || name.find(".MID") != std::string::npos;
}

int LibraryLoadFile(int, const std::string& name) {
    std::string relative;
    if (ResolveGamePathUtf8(DataFolder + name, relative) != GamePathError::None) return 0;
    std::vector<std::uint8_t> image;
    if (!ReadGameFile(relative, &image)) return 0;
    // The image is freed right after the call: the load may not run in the background.
    const int async = VuDav::IsASyncLoadEnabled();
    if (async) VuDav::SetUseASyncLoadFlag(0);
    const int handle = VuDav::LoadSoundFromMemImage(image.data(), static_cast<std::int64_t>(image.size()), 3, -1);
    if (async) VuDav::SetUseASyncLoadFlag(async);
    return handle;
}
int LibraryStop(int handle) { return VuDav::StopSoundHandle(handle); }
int LibraryDelete(int handle) { return VuDav::DeleteHandle(handle); }
int LibraryDeleteAll() { return VuDav::DeleteAllSoundHandles(); }

}  // namespace

const SoundLibraryCalls& LibrarySoundCalls() {
    static const SoundLibraryCalls calls{
        LibraryLoadFile,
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
    };
    return calls;
}

bool SoundKindEnabled(int kind) {
    if (kind == kSoundSe) return SEandBGM == 1 || SEandBGM == 3;
    return SEandBGM == 2 || SEandBGM == 3;
}

void Sound_Channels::Construct() {
    const SoundLibraryCalls* calls = library;
    *this = Sound_Channels();
    library = calls;
}

void Sound_Channels::Destroy() {
    library->deleteAll();
    seHandles.clear();
    seDelays.clear();
    seIds.clear();
    for (auto& table : loaded) table.clear();
    naturalFrequency.clear();
    restartSample.clear();
    loopEndSample.clear();
    replacedPlayingSe.clear();
}

int Sound_Channels::SizeSoundTables() {
    volumeFactor = 2.5;
    return 1;
}

int Sound_Channels::ResetSoundChannels() {
    SizeSoundTables();
    FreeLoadedSounds(true);
    Construct();
    return 1;
}

int Sound_Channels::LoadedHandle(int kind, std::int32_t number) { return loaded[kind][number]; }

void Sound_Channels::SetVolume(std::int64_t percent, int handle) {
    library->setVolume(ClampInt(static_cast<double>(percent) * volumeFactor), handle);
}

void Sound_Channels::ApplyTempo(int kind, std::int32_t tempoItem, int handle, int source) {
    const bool natural = kind == kSoundBgm ? tempoItem <= 0 : tempoItem == 0;
    const std::int32_t tempo = natural ? 100 : tempoItem;
    if (kind == kSoundBgm) bgmTempo = tempo;
    if (kind == kSoundBgs) bgsTempo = tempo;
    if (natural) {
        library->setFrequency(-1, handle);
        return;
    }
    const auto it = naturalFrequency.find(source);
    const std::int64_t base = it == naturalFrequency.end() ? 0 : it->second;
    library->setFrequency(ClampInt(base * tempo / 100), handle);
}

void Sound_Channels::PlaySoundById(int kind, std::int32_t number, std::int32_t fade, std::int32_t start,
                                   std::int32_t seId) {
    if (kind < kSoundBgm || kind > kSoundSe) return;
    if (!SoundKindEnabled(kind)) {
        if (kind != kSoundSe && number > -2)
            (kind == kSoundBgm ? GameScreenState.CurrentBgmNumber : GameScreenState.CurrentBgsNumber) = number;
        return;
    }
    if (number == 0xFFFF) number = -1;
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
    if (handle != 0 && number < GameSystemState.SoundSpareStart[kind]) library->deleteHandle(handle);
}

void Sound_Channels::ApplyLoop(std::int32_t loopItem, int handle, bool withEnd) {
    if (loopItem != 0) {
        library->setLoopPointTime(loopItem, handle);
        return;
    }
    const auto restart = restartSample.find(handle);
    if (restart != restartSample.end() && restart->second != 0) library->setLoopPointSample(restart->second, handle);
    else library->setLoopPointTime(0, handle);
    if (!withEnd) return;
    const auto end = loopEndSample.find(handle);
    if (end != loopEndSample.end() && end->second != 0) library->setLoopStartSample(end->second, handle);
}

void Sound_Channels::PlayBgm(std::int32_t number, std::int32_t fade, std::int32_t start) {
    Game_ScreenState& screen = GameScreenState;
    if (number == screen.CurrentBgmNumber) {
        if (number < 0) return;
        if (start >= 1 && currentBgm != 0) {
            library->stop(currentBgm);
            library->setCurrentTime(start, currentBgm);
            library->play(currentBgm, kPlayLoop, 0);
        }
        GameSystemState.CurrentBgmDbVolume = OrHundred(EntryItem(kSoundBgm, number, 1));
        return;
    }
    const int entryHandle = number >= 0 ? LoadedHandle(kSoundBgm, number) : 0;
    if (outgoingBgm != 0 && outgoingBgm != entryHandle) {
        library->setVolume(0, outgoingBgm);
        ReleaseSoundHandle(kSoundBgm, outgoingBgm);
    }
    outgoingBgm = currentBgm;
    if (number == -1) {
        outgoingBgmVolume = bgmVolume;
        bgmVolume = 0;
        if (fade == 0) DropEntry(kSoundBgm, screen.CurrentBgmNumber);
        screen.CurrentBgmNumber = -1;
        currentBgm = 0;
        bgmFadeCounter = bgmFadeLength = FadeLength(fade);
        bgmRampStart = 0;
        screen.BgmFileName.clear();
        return;
    }
    screen.CurrentBgmNumber = number;
    if (number < -1) return;
    if (outgoingBgm != 0) ReleaseSoundHandle(kSoundBgs, outgoingBgm);
    const std::int32_t volumeItem = EntryItem(kSoundBgm, number, 1);
    const std::int32_t tempoItem = EntryItem(kSoundBgm, number, 2);
    const std::int32_t loopItem = EntryItem(kSoundBgm, number, 3);
    if (!LoadSoundByDbEntry(kSoundBgm, number)) {
        bgmFadeCounter = bgmFadeLength = FadeLength(fade);
        bgmVolume = volumeItem;
        screen.BgmVolume = volumeItem;
        screen.BgmTempo = bgmTempo;
        screen.BgmLoopItem = loopItem;
        return;
    }
    const int handle = LoadedHandle(kSoundBgm, number);
    if (handle == 0) {
        ShowErrorWindow(false, TranslateUIText(u"サウンドデータを正常に読み込めませんでした"), EntryName(kSoundBgm, number),
                        "");
        screen.CurrentBgmNumber = -1;
        outgoingBgmVolume = bgmVolume;
        bgmVolume = 0;
        currentBgm = 0;
        bgmRampStart = 0;
        GameSystemState.CurrentBgmDbVolume = 0;
        screen.BgmFileName.clear();
        return;
    }
    currentBgm = handle;
    outgoingBgmVolume = bgmVolume;
    const std::int32_t dbVolume = OrHundred(volumeItem);
    GameSystemState.CurrentBgmDbVolume = dbVolume;
    bgmVolume = ClampInt(std::int64_t{dbVolume} * screen.BgmMasterVolume / 100);
    bgmRampStart = 0;
    bgmFadeCounter = bgmFadeLength = FadeLength(fade);
    ApplyLoop(loopItem, handle, true);
    ApplyTempo(kSoundBgm, tempoItem, handle, handle);
    if (outgoingBgm != currentBgm) library->setVolume(0, handle);
    if (start >= 1) {
        library->setCurrentTime(start, handle);
        library->play(handle, kPlayLoop, 0);
    } else if (handle != outgoingBgm) {
        library->play(handle, kPlayLoop, 1);
    }
    screen.BgmFileName = EntryName(kSoundBgm, number);
    screen.BgmVolume = dbVolume;
    screen.BgmTempo = bgmTempo;
    screen.BgmLoopItem = loopItem;
}

void Sound_Channels::PlayBgs(std::int32_t number, std::int32_t fade, std::int32_t start) {
    Game_ScreenState& screen = GameScreenState;
    if (number == screen.CurrentBgsNumber) return;
    const int entryHandle = number >= 0 ? LoadedHandle(kSoundBgs, number) : 0;
    // An outgoing sound nothing keeps would go on sounding: it is cut
    // whenever the new entry does not play that very handle.
    if (outgoingBgs != 0 && outgoingBgs != entryHandle) {
        library->setVolume(0, outgoingBgs);
        ReleaseSoundHandle(kSoundBgs, outgoingBgs);
    }
    outgoingBgs = currentBgs;
    if (number == -1) {
        outgoingBgsVolume = bgsVolume;
        bgsVolume = 0;
        if (fade == 0) DropEntry(kSoundBgs, screen.CurrentBgsNumber);
        screen.CurrentBgsNumber = -1;
        currentBgs = 0;
        bgsFadeCounter = bgsFadeLength = FadeLength(fade);
        bgsRampStart = 0;
        screen.BgsFileName.clear();
        return;
    }
    if (number >= 0) {
        const std::int32_t volumeItem = EntryItem(kSoundBgs, number, 1);
        const std::int32_t tempoItem = EntryItem(kSoundBgs, number, 2);
        const std::int32_t loopItem = EntryItem(kSoundBgs, number, 3);
        if (!LoadSoundByDbEntry(kSoundBgs, number)) {
            bgsFadeCounter = bgsFadeLength = FadeLength(fade);
            bgsVolume = volumeItem;
            screen.BgsVolume = volumeItem;
            screen.BgsTempo = bgsTempo;
            screen.BgsLoopItem = loopItem;
            return;
        }
        const int handle = LoadedHandle(kSoundBgs, number);
        if (handle != 0) {
            screen.CurrentBgsNumber = number;
            currentBgs = handle;
            outgoingBgsVolume = bgsVolume;
            const std::int32_t dbVolume = OrHundred(volumeItem);
            GameSystemState.CurrentBgsDbVolume = dbVolume;
            bgsVolume = ClampInt(std::max<std::int64_t>(1, std::int64_t{dbVolume} * screen.BgsMasterVolume / 100));
            bgsRampStart = 0;
            bgsFadeCounter = bgsFadeLength = FadeLength(fade);
            ApplyLoop(loopItem, handle, false);
            ApplyTempo(kSoundBgs, tempoItem, handle, handle);
            if (start >= 1) {
                library->setCurrentTime(start, handle);
                library->play(handle, kPlayLoop, 0);
            } else {
                library->play(handle, kPlayLoop, 1);
            }
            library->setVolume(0, handle);
            screen.BgsFileName = EntryName(kSoundBgs, number);
            screen.BgsVolume = volumeItem;
            screen.BgsTempo = bgsTempo;
            screen.BgsLoopItem = loopItem;
            return;
        }
    }
    screen.CurrentBgsNumber = -1;
    outgoingBgsVolume = bgsVolume;
    bgsVolume = 0;
    currentBgs = 0;
    bgsFadeCounter = bgsFadeLength = FadeLength(fade);
    bgsRampStart = 0;
    GameSystemState.CurrentBgsDbVolume = screen.BgsVolume;
    screen.BgsFileName.clear();
}

void Sound_Channels::PlaySe(std::int32_t number, std::int32_t delay, std::int32_t seId) {
    if (GameScreenState.SeMasterVolume <= 0) return;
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
    LoadSoundByDbEntry(kSoundSe, number);
    const int source = LoadedHandle(kSoundSe, number);
    if (source == 0) return;
    int handle = source;
    if (seId != 0) handle = library->duplicate(source, 1);
    // A failed duplicate (-1) queued would be taken for a stop marker.
    if (handle == -1 || handle == 0) return;
    seHandles.push_back(handle);
    seDelays.push_back(delay);
    seIds.push_back(seId);
    const std::int64_t dbVolume = EntryItem(kSoundSe, number, 1);
    const std::int64_t master = GameScreenState.SeMasterVolume;
    SetVolume(dbVolume == 0 ? master : std::max<std::int64_t>(1, dbVolume * master / 100), handle);
    ApplyTempo(kSoundSe, EntryItem(kSoundSe, number, 2), handle, source);
}

void Sound_Channels::PlayNamedSoundEffect(std::int32_t number) {
    if (number < 0 || EntryName(kSoundSe, number).empty()) return;
    PlaySoundById(kSoundSe, number, 0, 0, -1);
}

void Sound_Channels::StopSoundEffects(std::int32_t seId) {
    for (std::size_t i = 0; i < seHandles.size();) {
        if (seId != -1 && seIds[i] != seId) {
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
    if (seId != 0 && seId != -1) return;
    const std::int32_t count = GetDBDataCount(SystemDB, kSoundSe + 1);
    for (const auto& [number, handle] : loaded[kSoundSe])
        if (number >= 0 && number < count && handle != 0) library->stop(handle);
    for (const int handle : replacedPlayingSe)
        if (library->checkPlaying(handle) > 0) library->stop(handle);
    replacedPlayingSe.clear();
}

namespace {
std::int32_t StepCounter(std::int32_t c) { return c <= 0 ? -1 : std::max(0, c - std::max(1, FrameFactor)); }
}  // namespace

void Sound_Channels::UpdateSoundChannels() {
    const std::int32_t version = GameBasic.shorts.size() > GameDataVersion.index ? GameDataVersion : 0;
    volumeFactor = version > 210 ? 2.5 : 1.0;
    const Game_ScreenState& screen = GameScreenState;
    if (bgmFadeCounter != -1) {
        const std::int32_t c = bgmFadeCounter;
        const double length = std::max(1, bgmFadeLength);
        const double fading = static_cast<double>(c) / length * outgoingBgmVolume;
        if (screen.CurrentBgmNumber == -1) {
            if (outgoingBgm != 0) {
                SetVolume(ClampInt(fading), outgoingBgm);
                if (c == 0) library->stop(outgoingBgm);
            }
        } else {
            if (outgoingBgm != 0) {
                if (outgoingBgm == currentBgm) outgoingBgm = 0;
                else SetVolume(ClampInt(fading), outgoingBgm);
            }
            if (currentBgm != 0) {
                const std::int64_t ramp = ClampInt((length - c) / length * bgmVolume) +
                                          std::int64_t{bgmRampStart} * c / static_cast<std::int64_t>(length);
                SetVolume(ramp, currentBgm);
            }
        }
        if (c == 0 && outgoingBgm != 0) {
            ReleaseSoundHandle(kSoundBgm, outgoingBgm);
            outgoingBgm = 0;
        }
        bgmFadeCounter = StepCounter(c);
    }
    if (bgsFadeCounter != -1) {
        const std::int32_t c = bgsFadeCounter;
        const double length = std::max(1, bgsFadeLength);
        if (outgoingBgs == currentBgs) outgoingBgs = 0;
        if (outgoingBgs != 0) SetVolume(ClampInt(c / length * outgoingBgsVolume), outgoingBgs);
        if (currentBgs != 0)
            SetVolume(ClampInt((length - c) / length * bgsVolume + static_cast<double>(bgsRampStart) * c / length),
                      currentBgs);
        if (c == 0 && outgoingBgs != 0) {
            ReleaseSoundHandle(kSoundBgs, outgoingBgs);
            outgoingBgs = 0;
        }
        bgsFadeCounter = StepCounter(c);
    }
    for (std::size_t i = 0; i < seHandles.size(); ++i) {
        const int handle = seHandles[i];
        if (handle != -1 && library->checkPlaying(handle) <= 0) library->stop(handle);
        if (seDelays[i] != 0) continue;
        if (handle == -1) {
            StopSoundEffects(seIds[i]);
            break;
        }
        library->play(handle, kPlayBack, 1);
    }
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

bool Sound_Channels::LoadSoundByDbEntry(int kind, std::int32_t number) {
    if (number < 0 || !SoundKindEnabled(kind)) return true;
    if (number >= GameSystemState.SoundSpareStart[kind]) return true;
    if (LoadedHandle(kind, number) != 0) return true;
    const std::int32_t type = kind + 1;
    const std::string name = EntryName(kind, number);
    const std::string heading = TranslateUIText(u"音声ファイル読み込みエラー");
    if (name.empty()) {
        ShowErrorWindow(false, heading,
                        GetEventLocationText(),
                        FormatUIText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。ファイル名を設定してください。",
                                     type, number));
        return false;
    }
    if (kind != kSoundBgm && HasMidiName(name)) {
        ShowErrorWindow(false,
                        TranslateUIText(kind == kSoundBgs ? u"音声ファイル読み込みエラー  BGSにMIDIが設定されています"
                                                          : u"音声ファイル読み込みエラー　SEにMIDIが設定されています"),
                        name, GetEventLocationText());
        return false;
    }
    const int handle = library->loadFile(kind, name);
    if (handle == 0) {
        ShowErrorWindow(false, heading, GetEventLocationText(),
                        FormatUIText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません", type, number, (DataFolder + name).c_str()));
        return false;
    }
    if (handle == -1) return false;
    loaded[kind][number] = handle;
    naturalFrequency[handle] = library->getFrequency(handle);
    return true;
}

void Sound_Channels::ReleaseSoundHandle(int kind, int handle) {
    if (handle == 0) return;
    if (kind == kSoundBgm && handle == currentBgm) return;
    if (kind == kSoundBgs && handle == currentBgs) return;
    const std::int32_t count = GetDBDataCount(SystemDB, kind + 1);
    for (auto& [number, held] : loaded[kind]) {
        if (number < 0 || number >= count || held != handle) continue;
        naturalFrequency.erase(handle);
        held = 0;
        library->stop(handle);
        library->deleteHandle(handle);
    }
}

bool Sound_Channels::UnloadSound(int kind, std::int32_t number) {
    if (number < 0) return false;
    const auto it = loaded[kind].find(number);
    if (it == loaded[kind].end() || it->second == 0) return false;
    const int handle = it->second;
    if (handle == currentBgm || handle == currentBgs) return false;
    library->stop(handle);
    library->deleteHandle(handle);
    naturalFrequency.erase(handle);
    it->second = 0;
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
            if (!all && (library->checkPlaying(handle) > 0 || queued)) continue;
            library->deleteHandle(handle);
            naturalFrequency.erase(handle);
            handle = 0;
        }
    }
    if (all) library->deleteAll();
    return 1;
}

}  // namespace runtime
