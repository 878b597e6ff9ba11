// Calls a lower floor makes into a higher one, declared on the lowest floor
// so a caller on any floor may make them (each is defined by its owner, as
// noted), and the call log: the steps of a frame, a title entry or a
// shutdown noted by name while a test watches, so their order can be checked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/host_services.h"

namespace runtime {

// The test-play debug window (defined on the shell floor,
// debug_window.cpp): opened beside the game window; 0.
int OpenDebugWindow(host::HINSTANCE instance);
// The window's messages the function keys watch: whether the window is
// maximised (defined on the shell floor, function_keys.cpp).
host::LRESULT TrackWindowMaximize(host::HWND window, host::UINT message, host::WPARAM wParam, host::LPARAM lParam);
// Graphics lost with a device are made again by their owners (defined on
// the shell floor, graphics_reload.cpp, as is ReloadAllGraphics below).
void ReloadGraphicsCallback();

// The call log: each noted step's name while a test has one installed.
void SetStandInCallLog(std::vector<std::string>* log);
// Called with each noted step's name after it is logged (null: none), so a
// test can act in the middle of a frame.
void SetStandInCallObserver(void (*observer)(const std::string& name));
// The panorama's and the fog's scroll (defined on the map floor, noted too).
void UpdatePanoramaScroll();
void UpdateFogScroll();
// The download service's poll (defined on the shell floor,
// download_service.cpp; noted in the call log).
void PollNetDownload();
// The main interpreter's and the parallel common events' turns: defined on
// the interpreter floor (frame_interpreters.cpp); they note their names too.
void RunMainInterpreter();
void RunParallelCommonEvents();
// The music that played when the state was saved or reset plays again
// (defined on the presentation floor, sound_channels.cpp; noted as
// "RestoreMusic").
void RestoreMusic();
// The common events' command lists prepared for running (defined on the
// interpreter floor).
void OptimizeCommonEvents();
// The main interpreter reset; 1 collects the auto-run events again
// (defined on the interpreter floor).
void ResetInterpreter(int collectAutoRun);
// The keys that control the player program (defined on the shell floor,
// function_keys.cpp; noted as "HandleFunctionKeys").
void HandleFunctionKeys();
// The pictures of a layer (-2 to 1); defined on the presentation floor
// (picture_draw.cpp), declared here so the map's drawing reaches it. It
// notes "DrawPictureLayer <layer>" in the call log.
void DrawPictureLayer(int layer);
// The title's information line and test play's debug panel (defined on
// the shell floor, debug_overlay.cpp; noted as "DrawDebugOverlay").
void DrawDebugOverlay();
// The text-input colours of every interpreter that has a field (defined on
// the interpreter floor; it notes its name too).
void ApplyKeyInputColors();
// The debug window's contents, when a refresh was requested.

// The shell notes its own steps (library calls) into the same log, so a
// test sees them in order with the other floors' steps.
void NoteShellStep(const char* name);


// The shutdown's calls: the debug window (closed only while open; defined
// on the shell floor, noted as "CloseDebugWindow") and a running download,
// which has ended when the call returns (download_service.cpp, noted as
// "WaitNetDownload").
void CloseDebugWindow();
void WaitNetDownload();

// What the system variables reach of owners that land later.
// The download's published progress (download_service.cpp): 0 bytes
// received, 1 total bytes (-1 for none declared), 2 bytes per second,
// 3 seconds elapsed, 4 seconds remaining; and its status (-1 none, failed or
// stopped, 0 running, 1 finished).
std::int32_t GetDownloadProgress(int item);
std::int32_t GetDownloadStatus();
void ReloadAllGraphics();
// The map scene's panorama and fog take their settings again (defined on
// the map floor; each notes its name).
void ChangePanorama();
void ChangeFog();
// Whether the main interpreter runs a list (defined on the interpreter floor).
bool MainInterpreterBusy();
// A map event's parallel interpreter runs its share of the frame (defined
// on the interpreter floor, frame_interpreters.cpp; noted as
// "RunInterpreter").
struct Game_EventInterpreter;
void RunPageInterpreter(Game_EventInterpreter& interpreter);

}  // namespace runtime
