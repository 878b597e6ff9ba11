// Stand-ins for calls whose owners land later: each does the least its
// caller needs, and each goes when its owner arrives. They sit on the lowest
// floor so a caller on any floor may use one.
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

// The frame's calls into the map, the interpreters, the windows and the
// pictures: nothing to do yet. Each notes its name in
// the call log while a test has one installed, so the order of the frame
// can be checked before its owners arrive.
void SetStandInCallLog(std::vector<std::string>* log);
// Called with each stand-in's name after it is logged (null: none), so a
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
// No text-input field stays active.
void ClearTextInputState();
// The music that played when the state was saved or reset plays again
// (defined on the presentation floor, sound_channels.cpp; noted as
// "RestoreMusic").
void RestoreMusic();
// The changeable database relinked to the three databases.
void RelinkVariableDatabase();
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
// The picture cache keeps the current drawing under the name.
void CapturePictureImage(const char* name);
// The text-input colours of every interpreter that has a field (defined on
// the interpreter floor; it notes its name too).
void ApplyKeyInputColors();
// The debug window's contents, when a refresh was requested.

// The shell notes its own steps (library calls) into the same log, so a
// test sees them in order with the stand-ins'.
void NoteShellStep(const char* name);

// The title/reset entry's calls: the graphics, the fonts and icons, the
// player, the command preprocessor and the main interpreter (the save
// manager's reset is in state/save_manager.h).
void ResetPlayer();
// Game.dat bytes 9, 8 and 7: the player's flag, step size and patterns.
void ApplyPlayerMoveSettings(int byte9, int byte8, int byte7);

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
// 1 when the player stands between two cells (0 until the map lands).
std::int32_t PlayerBetweenCells();
// The map's calls into the player control and the interpreter run: each
// notes its name. The display follows the player after a move by pixels
// (its drawn position before and after); a map event's parallel
// interpreter runs its share of the frame (defined on the interpreter floor,
// frame_interpreters.cpp; noted as "RunInterpreter").
void FollowPlayerByPixels(std::int32_t oldX, std::int32_t oldY, std::int32_t newX, std::int32_t newY);
struct Game_EventInterpreter;
void RunPageInterpreter(Game_EventInterpreter& interpreter);
// The game's default font size, kept by the screen state later: the
// library's default until then (-1).
std::int32_t GameDefaultFontSize();

}  // namespace runtime
