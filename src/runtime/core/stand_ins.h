// Stand-ins for calls whose owners land later: each does the least its
// caller needs, and each goes when its owner arrives. They sit on the lowest
// floor so a caller on any floor may use one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/host_services.h"

namespace runtime {

// The game scene and its windows' texts: nothing to build yet; the
// first-light picture stands in for the map. The frame-timing members are
// the frame loop's own.
struct Map_Scene {
    void Construct() {}

    std::uint8_t drawThisFrame = 0;
    float drawCredit = 0.0f;  // a frame may be drawn at 1.0 or more
    std::uint8_t flipPending = 0;  // drawn into the back screen: the next iteration flips
    std::int32_t frameStartMs = 0;
    std::int64_t frameStartUs = 0;
    std::int32_t normalPeriodMs = 17;
    std::int32_t framePeriodMs = 17;
    std::int32_t tripleBudgetMs = 50;
    std::int32_t recentDurations[3] = {17, 17, 17};  // newest first
};
struct Message_Text {
    void Construct() {}
};
void LoadMessageCursorGraphic();
void LoadWindowSkins();

// The test-play debug window: not opened yet; 0.
int OpenDebugWindow(host::HINSTANCE instance);
// The window's messages the function keys watch: none handled yet.
host::LRESULT TrackWindowMaximize(host::HWND window, host::UINT message, host::WPARAM wParam, host::LPARAM lParam);
// Graphics lost with a device are made again by their owners: none yet.
void ReloadGraphicsCallback();

// The frame's calls into the map, the interpreters, the windows, the
// pictures and the sound channels: nothing to do yet. Each notes its name in
// the call log while a test has one installed, so the order of the frame
// can be checked before its owners arrive.
void SetStandInCallLog(std::vector<std::string>* log);
// Called with each stand-in's name after it is logged (null: none), so a
// test can act in the middle of a frame.
void SetStandInCallObserver(void (*observer)(const std::string& name));
void UpdateMap();
void UpdatePlayer(int first, int second);
void UpdatePanoramaScroll();
void UpdateFogScroll();
void PollNetDownload();
void RunMainInterpreter();
void RunParallelCommonEvents();
void UpdateChoiceWindow();
void UpdateMessageWindow();
void UpdatePictures();
void UpdateSoundChannels();
void RebuildSprites(Map_Scene& scene);
void ReleaseAllGraphics();
// Closes the message window and the choice window.
void CloseSceneWindows(Map_Scene& scene);
void StopSoundEffects(int mode);
void FreeLoadedSounds(int all);
void HandleFunctionKeys();
void SetupMapEvents(std::int32_t map);
void PlayMapMusic();
void SetPlayerPosition(std::int32_t x, std::int32_t y);
void GatherFollowers();
void DrawPictureLayer(int layer);
void DrawDebugOverlay();

// System variables and system strings, until their owner lands: every
// read gives -1 or an empty text, every write is dropped.
std::int32_t GetSystemVariable(std::int32_t n);
void SetSystemVariable(std::int32_t n, std::int32_t value);
std::string GetSystemString(std::int32_t n);
void SetSystemString(std::int32_t n, const std::string& value);
// The game's default font size, kept by the screen state later: the
// library's default until then (-1).
std::int32_t GameDefaultFontSize();

}  // namespace runtime
