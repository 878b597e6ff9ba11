// The program-wide values start-up sets and every floor may read: the game
// folder and data folder, the command line, the player's settings from
// Game.ini, the screen size and frame factor, the private fonts and the
// preloaded archives, and the MIDI player's binding. They are defined, with
// the game model's objects of the floors above, in shell/globals.cpp, in the
// order they are made; each is in the global objects table.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/host_services.h"

namespace runtime {

// The game folder ("/" between names, ending in "/"); the host's current
// directory while the game runs.
extern std::string ExeFolder;
// ExeFolder followed by DataFolder.
extern std::string GameDataRoot;
// Font files registered as private fonts, relative to ExeFolder.
extern std::vector<std::u16string> PrivateFontNames;
// The command line the game was started with (the words the player passes on).
extern std::string CommandLineText;
// Picture numbers and variables watched in test play (each maps to 1).
extern std::map<std::int32_t, std::int32_t> PictureWatchList;
extern std::map<std::int32_t, std::int32_t> ValWatchList;

// The settings of Game.ini but the start marker, which start-up keeps.
extern std::int32_t SoftModeFlag;
extern std::int32_t WindowModeFlag;
extern std::int32_t SEandBGM;
extern std::int32_t FrameSkip;
extern std::string Proxy;
extern std::string ProxyPort;
extern std::int32_t ScreenShotFlag;
extern std::int32_t F12_Reset;
extern std::int32_t Display_Number;
extern std::int32_t Old_DirectX_Use;
extern std::int32_t ClipBoard_Use;
extern std::int32_t MainText_to_ClipBoard;
extern std::int32_t SelectedText_to_ClipBoard_F2;

// Archive paths the library keeps in memory.
extern std::vector<std::string> PreloadedArchives;
// The test-play debug log, in the game's code page.
extern std::string DebugLogText;
// 1 while the debug window is open; 1 when the log changed since the window
// last showed it (every writer sets it, the refresh clears it).
extern std::int32_t DebugWindowOpen;
extern std::int32_t DebugRefreshRequested;
// The data folder relative to ExeFolder, ending in "/" ("Data/" unless the
// command line names another).
extern std::string DataFolder;
// The archive file extension with its dot.
extern std::string ArchiveExtension;

// Start-up's results.
extern std::int32_t TestPlayMode;
extern std::int32_t PosErrorStopFlags;
extern std::int32_t TileSize;
extern std::int32_t ScreenScale;
extern std::int32_t ScreenWidth;
extern std::int32_t ScreenHeight;
// 60 divided by the game's frame rate, at least 1.
extern std::int32_t FrameFactor;
// 1 while MIDI files may be loaded and played.
extern std::int32_t MidiAvailable;
// Left, top, right, bottom of the monitor under the cursor at start-up.
extern std::int32_t StartMonitorRect[4];
extern host::HWND MainWindowHandle;
// Game.dat bytes 18 (smooth drawing) and 19 (run in the background), kept
// by every title/reset entry.
extern std::int32_t DrawSmoothing;
extern std::int32_t RunInBackgroundSetting;

// The MIDI player's entries that start-up keeps; an entry not found stays
// null and is never called.
struct MidiPlayer {
    decltype(&host::GGS4OpenDevice) OpenDevice = nullptr;
    decltype(&host::GGS4Play) Play = nullptr;
    decltype(&host::GGS4Stop) Stop = nullptr;
    decltype(&host::GGS4Pause) Pause = nullptr;
    decltype(&host::GGS4Restart) Restart = nullptr;
    decltype(&host::GGS4SetMasterTempo) SetMasterTempo = nullptr;
    decltype(&host::GGS4SetMasterVolume) SetMasterVolume = nullptr;
    decltype(&host::GGS4GetPlayerStatus) GetPlayerStatus = nullptr;
    decltype(&host::GGS4AddListFromMemory) AddListFromMemory = nullptr;
    decltype(&host::GGS4DeleteListItem) DeleteListItem = nullptr;
    decltype(&host::GGS4ClearList) ClearList = nullptr;
    decltype(&host::GGS4GetSmfInformation) GetSmfInformation = nullptr;
};
// The one MIDI player, made on first use.
MidiPlayer& GetMidiPlayer();
// Empties the player's list when its entry is bound.
void ClearMidiList();

}  // namespace runtime
