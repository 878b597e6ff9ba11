#include "runtime/core/stand_ins.h"

#include <initializer_list>

#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"

namespace runtime {

namespace {
std::vector<std::string>* g_callLog = nullptr;
void (*g_callObserver)(const std::string& name) = nullptr;
}  // namespace

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"stand-in call log", g_callLog},
    {"stand-in call observer", g_callObserver},
};
void Note(const char* name) {
    if (g_callLog) g_callLog->push_back(name);
    if (g_callObserver) g_callObserver(name);
}
}  // namespace

void SetStandInCallLog(std::vector<std::string>* log) { g_callLog = log; }
void SetStandInCallObserver(void (*observer)(const std::string& name)) { g_callObserver = observer; }
void UpdateMap() { Note("UpdateMap"); }
void UpdatePlayer(int first, int second) {
    Note(first == 0 ? "UpdatePlayer 0 1" : second == 0 ? "UpdatePlayer 1 0" : "UpdatePlayer 1 1");
}
void UpdatePanoramaScroll() { Note("UpdatePanoramaScroll"); }
void UpdateFogScroll() { Note("UpdateFogScroll"); }
void PollNetDownload() { Note("PollNetDownload"); }
void RunMainInterpreter() { Note("RunMainInterpreter"); }
void RunParallelCommonEvents() { Note("RunParallelCommonEvents"); }
void UpdateChoiceWindow() { Note("UpdateChoiceWindow"); }
void UpdateMessageWindow() { Note("UpdateMessageWindow"); }
void UpdatePictures() { Note("UpdatePictures"); }
void RebuildSprites(Map_Scene&) { Note("RebuildSprites"); }
void CloseSceneWindows(Map_Scene&) { Note("CloseSceneWindows"); }
void HandleFunctionKeys() { Note("HandleFunctionKeys"); }
std::int32_t ScreenMaskInUse() { return 0; }
void SetPlayerPosition(std::int32_t, std::int32_t) { Note("SetPlayerPosition"); }
void GatherFollowers() { Note("GatherFollowers"); }
void DrawPictureLayer(int layer) { Note(layer == 0 ? "DrawPictureLayer 0" : "DrawPictureLayer 1"); }
void DrawDebugOverlay() { Note("DrawDebugOverlay"); }
void CloseChoiceWindow() { Note("CloseChoiceWindow"); }
void CloseMessageWindow() { Note("CloseMessageWindow"); }
void ClearTextInputState() { Note("ClearTextInputState"); }
void RestoreMusic() { Note("RestoreMusic"); }
void RelinkVariableDatabase() { Note("RelinkVariableDatabase"); }
void OptimizeCommonEvents() { Note("OptimizeCommonEvents"); }
void ResetInterpreter(int) { Note("ResetInterpreter"); }
void CapturePictureImage(const char*) { Note("CapturePictureImage"); }
void DrawMessageWindow() { Note("DrawMessageWindow"); }
void DrawChoiceWindow() { Note("DrawChoiceWindow"); }
void ApplyKeyInputColors() { Note("ApplyKeyInputColors"); }

void NoteShellStep(const char* name) { Note(name); }

void Map_Scene::Destroy() {
    Note("FreeWindowSkins");
    Note("DestroyChoiceLists");
    Note("DestroyChoiceText");
    if (pageCursorGraph != -1) {
        Note("DeletePageCursorGraph");
        pageCursorGraph = -1;
    }
    Note("DestroyMessageText 1");
    Note("DestroyMessageText 0");
    Note("DestroyLayerLists");
    Note("DestroyEventSprites");
    Note("Map_Tilemap::Destroy");
    Note("DestroyPartySprites");
    Note("Character_Sprite::Destroy");
}

void ClearMaskCache() { Note("ClearMaskCache"); }
void ClearPictureList(int flag) { Note(flag ? "Picture_List::Clear 1" : "Picture_List::Clear 0"); }
void ResetPictureList() { Note("ResetPictureList"); }
void InitWindowGraphics() { Note("InitWindowGraphics"); }
StandInSound StandInSoundState;
namespace {
const GlobalObjectRegistration kSoundRegistered[] = {
    {"stand-in sound state", StandInSoundState},
};
void NoteSound(const std::string& call) {
    if (StandInSoundState.calls) StandInSoundState.calls->push_back(call);
}
}  // namespace
void PlayMapSoundById(int kind, std::int32_t number, std::int32_t, std::int32_t, std::int32_t) {
    Note(kind == 0 ? "PlaySoundById 0" : kind == 1 ? "PlaySoundById 1" : "PlaySoundById 2");
    NoteSound("PlaySoundById " + std::to_string(kind) + " " + std::to_string(number));
}
std::int32_t RegisterSoundByName(const std::string& name, int kind, std::int32_t, std::int32_t, std::int32_t,
                                 std::int32_t, std::int32_t) {
    NoteSound("RegisterSoundByName " + std::to_string(kind) + " " + name);
    return StandInSoundState.registration;
}
std::int32_t CurrentSoundNumber(int kind) { return StandInSoundState.current[kind == 1 ? 1 : 0]; }
void TakeRegisteredVolume(int kind) { NoteSound("TakeRegisteredVolume " + std::to_string(kind)); }
void StartMapVolumeChange(int kind) { NoteSound("StartMapVolumeChange " + std::to_string(kind)); }
void ChooseDefaultFonts() { Note("ChooseDefaultFonts"); }
void LoadIcons() { Note("LoadIcons"); }
void ResetPlayer() { Note("ResetPlayer"); }
void SetPlayerGraphic(const std::string&) { Note("SetPlayerGraphic"); }
void ApplyPlayerMoveSettings(int, int, int) { Note("ApplyPlayerMoveSettings"); }
void ResetSaveManager() { Note("ResetSaveManager"); }
void CloseDebugWindow() {
    Note("CloseDebugWindow");
    DebugWindowOpen = 0;
}
void WaitNetDownload() { Note("WaitNetDownload"); }

void LoadMessageCursorGraphic() { Note("LoadMessageCursorGraphic"); }

void LoadWindowSkins() { Note("LoadWindowSkins"); }

int OpenDebugWindow(host::HINSTANCE) { return 0; }

host::LRESULT TrackWindowMaximize(host::HWND, host::UINT, host::WPARAM, host::LPARAM) { return 0; }

void ReloadGraphicsCallback() {}

namespace {
void NoteValues(const char* name, std::initializer_list<std::int64_t> values) {
    std::string text = name;
    for (std::int64_t v : values) text += " " + std::to_string(v);
    if (g_callLog) g_callLog->push_back(text);
    if (g_callObserver) g_callObserver(text);
}
}  // namespace

void StartSoundVolumeChange(int kind, std::int32_t total, std::int32_t counter, std::int32_t target) {
    NoteValues("StartSoundVolumeChange", {kind, total, counter, target});
}
std::int32_t GetSoundSpeed(int) { return 100; }
void SetSoundSpeed(int kind, std::int32_t percent) { NoteValues("SetSoundSpeed", {kind, percent}); }
namespace {
bool g_bgmThroughMidi = false;
const GlobalObjectRegistration kRegisteredMidi[] = {{"stand-in BGM through MIDI", g_bgmThroughMidi}};
}  // namespace
bool BgmPlaysThroughMidi() { return g_bgmThroughMidi; }
void SetBgmPlaysThroughMidiForTesting(bool midi) { g_bgmThroughMidi = midi; }
std::int32_t RecordedSoundFrequency(int) { return 0; }
void SetCurrentSoundFrequency(int kind, std::int32_t hertz) { NoteValues("SetCurrentSoundFrequency", {kind, hertz}); }
std::int32_t GetDownloadProgress(int) { return 0; }
std::int32_t GetDownloadStatus() { return 0; }
void ReloadAllGraphics() { Note("ReloadAllGraphics"); }
void ClearFontCache() { Note("ClearFontCache"); }
void ChangePanorama() { Note("ChangePanorama"); }
void ChangeFog() { Note("ChangeFog"); }
bool MainInterpreterBusy() { return false; }
std::int32_t PlayerBetweenCells() { return 0; }
std::int32_t GameDefaultFontSize() { return -1; }

}  // namespace runtime
