// The runtime's program-wide objects, defined in one file because C++ orders
// construction only within a file: they are made in this order before main
// runs and destroyed in the reverse order at exit, after the library has
// ended, so no destructor here calls the library. A title/reset entry resets
// them by assignment; none is made again. Each is in the global objects
// table, which the runtime tests' guard saves and restores.
//
// It lies on the top floor, which may include every floor below, since it
// defines objects whose types live on those floors.
#include "runtime/core/globals.h"

#include "runtime/core/global_objects.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/game_random.h"
#include "runtime/data/text_conversion.h"
#include "runtime/data/tileset.h"

namespace runtime {

std::string ExeFolder;
std::string GameDataRoot;
std::vector<std::u16string> PrivateFontNames;
std::string CommandLineText;
std::map<std::int32_t, std::int32_t> PictureWatchList;
std::map<std::int32_t, std::int32_t> ValWatchList;
std::int32_t SoftModeFlag = 0;
std::int32_t WindowModeFlag = 1;
std::int32_t SEandBGM = 3;
std::int32_t FrameSkip = 0;
std::string Proxy;
std::string ProxyPort;
std::int32_t ScreenShotFlag = 1;
std::int32_t F12_Reset = 1;
std::int32_t Display_Number = 0;
std::int32_t Old_DirectX_Use = 0;
std::int32_t ClipBoard_Use = 1;
std::int32_t MainText_to_ClipBoard = 0;
std::int32_t SelectedText_to_ClipBoard_F2 = 0;
std::vector<std::string> PreloadedArchives;
DBNameIndex DBTypeNameIndex[3];
std::vector<DBNameIndex> DBDataNameIndex[3];
std::vector<DBNameIndex> DBItemNameIndex[3];
std::vector<std::int32_t> VariableDBDataCounts;
std::vector<std::vector<std::uint8_t>> VariableDBItemKinds;
std::vector<std::vector<std::int32_t>> VariableDBItemDefaults;
std::string DebugLogText;
std::int32_t DebugWindowOpen = 0;
std::int32_t DebugRefreshRequested = 0;
Game_Replay ReplayRecord;
std::string DataFolder = "Data/";
std::string ArchiveExtension = ".nisk";
const char* const TextLocaleNames[kTextLocaleCount] = {
    "jpn_jpn.932", "jpn_jpn.932",  "KOR_KOR.949",  "cht_hkg.950", "chs_chn.936",
    "ENU_USA.1252", "DEU_DEU.1252", "", "", "",
};
Data_GameBasic GameBasic;
Data_DataBase SystemDB;
Data_DataBase UserDB;
Data_DataBase VariableDB;
std::vector<Data_CommonEvent> CommonEventList(1);
std::vector<Data_TileSet> TileSetList(1);
std::map<std::string, std::int32_t> CommonEventIndex;
std::map<std::string, std::int32_t> InsertedCommonFiles;

// Start-up's results (plain values; their order does not matter).
std::int32_t TestPlayMode = 0;
std::int32_t PosErrorStopFlags = 0;
std::int32_t TileSize = 32;
std::int32_t ScreenScale = 1;
std::int32_t ScreenWidth = 640;
std::int32_t ScreenHeight = 480;
std::int32_t FrameFactor = 1;
std::int32_t MidiAvailable = 0;
std::int32_t StartMonitorRect[4] = {0, 0, 0, 0};
host::HWND MainWindowHandle = nullptr;
std::int32_t DrawSmoothing = 0;
std::int32_t RunInBackgroundSetting = 0;

namespace {

const GlobalObjectRegistration kRegistered[] = {
    {"ExeFolder", ExeFolder},
    {"GameDataRoot", GameDataRoot},
    {"PrivateFontNames", PrivateFontNames},
    {"CommandLineText", CommandLineText},
    {"PictureWatchList", PictureWatchList},
    {"ValWatchList", ValWatchList},
    {"SoftModeFlag", SoftModeFlag},
    {"WindowModeFlag", WindowModeFlag},
    {"SEandBGM", SEandBGM},
    {"FrameSkip", FrameSkip},
    {"Proxy", Proxy},
    {"ProxyPort", ProxyPort},
    {"ScreenShotFlag", ScreenShotFlag},
    {"F12_Reset", F12_Reset},
    {"Display_Number", Display_Number},
    {"Old_DirectX_Use", Old_DirectX_Use},
    {"ClipBoard_Use", ClipBoard_Use},
    {"MainText_to_ClipBoard", MainText_to_ClipBoard},
    {"SelectedText_to_ClipBoard_F2", SelectedText_to_ClipBoard_F2},
    {"PreloadedArchives", PreloadedArchives},
    {"DBTypeNameIndex", DBTypeNameIndex},
    {"DBDataNameIndex", DBDataNameIndex},
    {"DBItemNameIndex", DBItemNameIndex},
    {"VariableDBDataCounts", VariableDBDataCounts},
    {"VariableDBItemKinds", VariableDBItemKinds},
    {"VariableDBItemDefaults", VariableDBItemDefaults},
    {"DebugLogText", DebugLogText},
    {"DebugWindowOpen", DebugWindowOpen},
    {"DebugRefreshRequested", DebugRefreshRequested},
    {"ReplayRecord", ReplayRecord},
    {"DataFolder", DataFolder},
    {"ArchiveExtension", ArchiveExtension},
    {"GameBasic", GameBasic},
    {"SystemDB", SystemDB},
    {"UserDB", UserDB},
    {"VariableDB", VariableDB},
    {"CommonEventList", CommonEventList},
    {"TileSetList", TileSetList},
    {"CommonEventIndex", CommonEventIndex},
    {"InsertedCommonFiles", InsertedCommonFiles},
    {"TestPlayMode", TestPlayMode},
    {"PosErrorStopFlags", PosErrorStopFlags},
    {"TileSize", TileSize},
    {"ScreenScale", ScreenScale},
    {"ScreenWidth", ScreenWidth},
    {"ScreenHeight", ScreenHeight},
    {"FrameFactor", FrameFactor},
    {"MidiAvailable", MidiAvailable},
    {"StartMonitorRect", StartMonitorRect},
    {"MainWindowHandle", MainWindowHandle},
    {"DrawSmoothing", DrawSmoothing},
    {"RunInBackgroundSetting", RunInBackgroundSetting},
    {"MidiPlayer", [] { GetMidiPlayer() = MidiPlayer(); }},
};

}  // namespace

MidiPlayer& GetMidiPlayer() {
    static MidiPlayer player;
    return player;
}

void ClearMidiList() {
    if (GetMidiPlayer().ClearList) GetMidiPlayer().ClearList();
}

}  // namespace runtime
