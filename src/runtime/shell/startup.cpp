/*
 * Starts the game and shuts it down: RunGame reads the command line and Game.dat, sizes the
 * screen, starts the library, then hands the scene object to the title entry and the scene loop
 * through RunScenes. While it runs, hooks installed here route runtime errors, in-game endings and
 * restarts back into this file's release path. ReleaseRuntime keeps one order for freeing saves,
 * archives, graphics, fonts and sounds, and it is guarded by g_started so that it runs at most
 * once per successful library start. ShutdownRuntime and RestartPlayer clear those hooks before
 * releasing, then end the library.
 */
#include "runtime/shell/startup.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/graphic_requests.h"
#include "runtime/core/host_services.h"
#include "runtime/core/runtime_services.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/text_conversion.h"
#include "runtime/data/tileset.h"
#include "runtime/interpreter/save_state_parts.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/map_characters.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/presentation/picture_show.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/shell/command_line.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/debug_window.h"
#include "runtime/shell/frame_loop.h"
#include "runtime/shell/frame_update.h"
#include "runtime/shell/game_ini.h"
#include "runtime/shell/game_location.h"
#include "runtime/shell/scene_loop.h"
#include "runtime/shell/window_capture.h"
#include "runtime/shell/window_title.h"
#include "runtime/state/input_state.h"
#include "runtime/state/save_manager.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/base/timer.h"
#include "vudav/file/archive.h"
#include "vudav/file/archive_fs.h"
#include "vudav/movie/platform_movie.h"
#include "vudav/file/stream.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/display_info.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/font/font.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/soft_image.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/input/input.h"
#include "vudav/input/joypad.h"
#include "vudav/sound/sound_play.h"
#include "vudav/sound/sound_system.h"
#include "vudav/system/system.h"
#include "vudav/system/window.h"

namespace runtime {

namespace {

// After a device loss: every graph refilled in place from its file.
void RestoreGraphicsAfterLoss() { ReloadGraphicsCallback(); }

void MapDisplayScroll(std::int32_t* x, std::int32_t* y) {
    *x = MapState.displayX;
    *y = MapState.displayY;
}

// Three loaders handed to SetGraphicRequests: a single image loaded as a 1×1 divided graphic, an
// image whose first handle is returned, and a divided image of the given columns and rows.
const GraphicRequests kGraphicRequests = {
    [](const std::string& name, bool quiet) { return LoadDivGraphic(1, 1, nullptr, quiet, name); },
    [](const std::string& name) -> std::int32_t {
        // Any failure gives -1: a failed load, an index outside GraphicHandleLists, or an empty
        // handle list. Otherwise the list's first handle is returned.
        if (!LoadGraphic(1, 1, 0, name)) return -1;
        const std::int32_t index = GraphicListIndex(name);
        if (index < 0 || static_cast<std::size_t>(index) >= GraphicHandleLists.size()) return -1;
        const std::vector<std::int32_t>& list = GraphicHandleLists[static_cast<std::size_t>(index)];
        return list.empty() ? -1 : list[0];
    },
    [](std::int32_t columns, std::int32_t rows, std::vector<std::int32_t>* cells, bool quiet, const std::string& name) {
        return LoadDivGraphic(columns, rows, cells, quiet, name);
    },
};

struct ScreenSize {
    int width, height;
};
// The sizes a snapped game screen may take. ComputeScreenSettings keeps the first one with the
// smallest distance, so on a tie the earlier entry wins.
constexpr ScreenSize kStandardScreenSizes[] = {
    {320, 240}, {640, 480}, {800, 600}, {848, 480}, {854, 480}, {960, 720},
    {960, 540}, {1024, 768}, {1024, 576}, {1280, 960}, {1280, 720},
};
// An archive must be smaller than this to be preloaded at all; see PreloadFits.
constexpr std::uint64_t kPreloadLimit = 134217728;      // 128 MiB
// The upper bound on the preload budget, however much memory is free.
constexpr std::uint64_t kPreloadBudgetCap = 3145728000;  // 3000 MiB
constexpr int kMonitorListCapacity = 32;
constexpr int kShutdownWaitMs = 100;

// Registered under a name in kRegistered so the words stay inspectable as a global object; they
// are read again at step 16 to look for the debug-window word.
std::vector<std::string> g_commandWords;

const GlobalObjectRegistration kRegistered[] = {
    {"start-up command words", g_commandWords},
};

// A short out of Game.dat, or 0 when the index is past the end of the data read.
int ShortSetting(std::size_t index) { return index < GameBasic.shorts.size() ? GameBasic.shorts[index] : 0; }

void TestPlayLog(const char* text) {
    if (TestPlayMode) VuDav::AddLogW(Utf8ToWide(text));
}

void Box(const char16_t* text, const char16_t* caption) { host::MessageBoxW(nullptr, text, caption, host::MB_OK); }

bool FileExists(const std::string& path) {
    // A path counts as present when its attributes can be read, so a folder of that name counts as
    // well.
    return host::GetFileAttributesW(host::Utf8ToUtf16(path).c_str()) != host::INVALID_FILE_ATTRIBUTES;
}

// Every file of the folder matching the pattern, as the folder lists them,
// with its size.
std::vector<std::pair<std::string, std::uint64_t>> ListFiles(const std::string& folder, const std::string& pattern) {
    // An empty list when nothing matches. Sub-folders are skipped, and each size joins the high
    // and low 32-bit halves: for example, high 1 and low 0 gives 4294967296.
    std::vector<std::pair<std::string, std::uint64_t>> files;
    host::WIN32_FIND_DATAW found{};
    const host::HANDLE find = host::FindFirstFileW(host::Utf8ToUtf16(folder + pattern).c_str(), &found);
    if (find == host::INVALID_HANDLE_VALUE) return files;
    do {
        if (!(found.dwFileAttributes & host::FILE_ATTRIBUTE_DIRECTORY))
            files.emplace_back(host::Utf16ToUtf8(found.cFileName),
                               static_cast<std::uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow);
    } while (host::FindNextFileW(find, &found));
    host::FindClose(find);
    return files;
}

int DesktopDepth() {
    const host::HDC dc = host::GetDC(nullptr);
    // Bits per pixel times colour planes, for example 32 × 1 = 32. RunGame uses it to choose a 16-
    // or 32-bit screen and to detect a 24-bit desktop.
    const int depth = host::GetDeviceCaps(dc, host::BITSPIXEL) * host::GetDeviceCaps(dc, host::PLANES);
    host::ReleaseDC(nullptr, dc);
    return depth;
}

// The rectangle of the monitor under the cursor, as the monitors list it.
void RecordStartMonitor() {
    // Zeroed first, so if the monitor query fails or the rectangle is not found among the
    // enumerated ones, the start rectangle stays all zeros.
    for (std::int32_t& v : StartMonitorRect) v = 0;
    host::POINT cursor{};
    host::GetCursorPos(&cursor);
    host::MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!host::GetMonitorInfoA(host::MonitorFromPoint(cursor, host::MONITOR_DEFAULTTONEAREST), &info)) return;
    // Room for kMonitorListCapacity monitors; CollectMonitorRect fills these rows and counts them
    // in list.count.
    std::int32_t items[kMonitorListCapacity][4] = {};
    MonitorRectList list{items, 0, kMonitorListCapacity};
    host::EnumDisplayMonitors(nullptr, nullptr, &CollectMonitorRect, reinterpret_cast<host::LPARAM>(&list));
    for (int i = 0; i < list.count; ++i) {
        if (items[i][0] == info.rcMonitor.left && items[i][1] == info.rcMonitor.top &&
            items[i][2] == info.rcMonitor.right && items[i][3] == info.rcMonitor.bottom) {
            for (int k = 0; k < 4; ++k) StartMonitorRect[k] = items[i][k];
            return;
        }
    }
}

// Fonts are looked for in the game folder itself and in its data folder. Each is added for this
// process only, and its name is kept relative to ExeFolder so that ReleaseRuntime can rebuild the
// full path to remove it.
void RegisterPrivateFonts() {
    PrivateFontNames.clear();
    for (const std::string& prefix : {std::string(), DataFolder}) {
        for (const char* pattern : {"*.ttf", "*.ttc"}) {
            for (const auto& [name, size] : ListFiles(ExeFolder + prefix, pattern)) {
                const std::u16string relative = host::Utf8ToUtf16(prefix + name);
                host::AddFontResourceExW(host::Utf8ToUtf16(ExeFolder + prefix + name).c_str(), host::FR_PRIVATE,
                                         nullptr);
                PrivateFontNames.push_back(relative);
            }
        }
    }
}

void PreloadArchives(std::uint64_t availableMemory) {
    PreloadedArchives.clear();
    // A zero from the caller means use the physical memory free now. If that query also fails, the
    // budget stays 0 and nothing fits.
    if (availableMemory == 0) {
        host::MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        if (host::GlobalMemoryStatusEx(&status)) availableMemory = status.ullAvailPhys;
    }
    // For example, 1000 MiB free gives a 600 MiB budget; 8 GiB free is capped at 3000 MiB.
    std::uint64_t budget = PreloadBudget(availableMemory);
    std::string whole = DataFolder;
    // Each '/' of the data folder name becomes the archive extension, so "Data/" names one archive
    // of the whole folder beside the program. The search resumes past the inserted text.
    for (std::size_t at = whole.find('/'); at != std::string::npos; at = whole.find('/', at + ArchiveExtension.size()))
        whole.replace(at, 1, ArchiveExtension);
    const std::string wholePath = ExeFolder + whole;
    // When the whole-folder archive exists, it is the only one considered: the per-file archives
    // below are not looked at, even if it is too large to preload.
    if (FileExists(wholePath)) {
        host::WIN32_FILE_ATTRIBUTE_DATA data{};
        host::GetFileAttributesExW(host::Utf8ToUtf16(wholePath).c_str(), 0, &data);
        const std::uint64_t size = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
        if (PreloadFits(size, budget) && VuDav::PreloadArchive(wholePath.c_str(), 0) == 0)
            PreloadedArchives.push_back(wholePath);
        return;
    }
    // Archives are taken in the order the folder lists them, each one taking its size from the
    // remaining budget. One that does not fit is skipped, and later, smaller ones may still fit.
    for (const auto& [name, size] : ListFiles(GameDataRoot, "*" + ArchiveExtension)) {
        if (!PreloadFits(size, budget)) continue;
        budget -= size;
        const std::string path = GameDataRoot + name;
        if (VuDav::PreloadArchive(path.c_str(), 0) == 0) PreloadedArchives.push_back(path);
        // Lets the library process its window messages between archive loads, which can each take
        // a while.
        VuDav::ProcessLibraryMessages();
    }
}

void BindMidiPlayer() {
    // Without the DLL the game still starts, with MIDI marked unavailable after the message box.
    const host::HMODULE module = host::LoadLibraryW(u"GuruGuruSMF4.dll");
    if (!module) {
        Box(TranslateUITextW(u"実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。"),
            TranslateUITextW(u"初期化失敗"));
        MidiAvailable = 0;
        return;
    }
    MidiPlayer& player = GetMidiPlayer();
    // Each entry is looked up by name; those kept go into the table.
    auto find = [module](const char* name) { return host::GetProcAddress(module, name); };
    auto keep = [&find](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(find(name));
    };
    keep(player.OpenDevice, "GGS4OpenDevice");
    // Entries looked up without being kept: their results are dropped, and the player table has no
    // slot for them.
    find("GGS4CloseDevice");
    find("GGS4AddDlsW");
    find("GGS4AddDlsA");
    keep(player.Play, "GGS4Play");
    keep(player.Stop, "GGS4Stop");
    keep(player.Pause, "GGS4Pause");
    keep(player.Restart, "GGS4Restart");
    keep(player.SetMasterTempo, "GGS4SetMasterTempo");
    keep(player.SetMasterVolume, "GGS4SetMasterVolume");
    find("GGS4SetMasterPitch");
    keep(player.GetPlayerStatus, "GGS4GetPlayerStatus");
    find("GGS4AddListFromFileW");
    find("GGS4AddListFromFileA");
    keep(player.AddListFromMemory, "GGS4AddListFromMemory");
    keep(player.DeleteListItem, "GGS4DeleteListItem");
    keep(player.ClearList, "GGS4ClearList");
    find("GGS4EnumList");
    keep(player.GetSmfInformation, "GGS4GetSmfInformation");
    // The device is opened only when OpenDevice resolved. Game byte 6 picks the default device
    // when 0 and the alternate one otherwise.
    if (GetMidiPlayer().OpenDevice)
        GetMidiPlayer().OpenDevice(GameByteSetting(6) == 0 ? host::kMidiDefaultDevice : host::kMidiAlternateDevice,
                                   nullptr);
}

// A headless run that ends after a number of presented frames: the loop's
// pump reports the end once that many frames have been flipped.
int g_framesToPresent = 0;
// Counted by the flip hook. RunScenes compares it with the target to decide whether the presented
// window is written out.
int g_framesPresented = 0;
// Set only when a positive frame count was asked for, so the timestamp goes to stderr at the first
// flip of a counted run.
bool g_stampFirstFrame = false;

// The library's own hooks with pump and flip wrapped. The lambdas capture nothing and reach the
// counters through these file globals.
FrameLoopHooks CountingFrameLoopHooks() {
    FrameLoopHooks hooks = LibraryFrameLoopHooks();
    hooks.pump = [] {
        // A target of 0 never ends the loop from here; with a target of 3, the fourth pump after
        // three flips returns 1 and the scene loop stops.
        if (g_framesToPresent > 0 && g_framesPresented >= g_framesToPresent) return 1;
        return LibraryFrameLoopHooks().pump();
    };
    hooks.flip = [] {
        LibraryFrameLoopHooks().flip();
        // Counting happens after the library flip returns, so a frame is counted only once it has
        // been presented.
        if (++g_framesPresented == 1 && g_stampFirstFrame) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            std::fprintf(stderr, "player: first frame at %lld ns\n", static_cast<long long>(ns.count()));
        }
    };
    return hooks;
}


// The title/reset entry and the scene loop; a headless run ends after its
// frames and writes the window it last presented.
int RunScenes(Map_Scene& scene, const StartOptions& options) {
    // A negative frame count runs the title entry alone, with no scene loop: 0 when it succeeds,
    // -1 when it fails.
    if (options.exitAfterFrames < 0) return RunTitleEntry(true) ? 0 : -1;
    g_framesToPresent = options.exitAfterFrames;
    g_framesPresented = 0;
    g_stampFirstFrame = options.exitAfterFrames > 0 && options.stampFirstFrame;
    const FrameLoopHooks hooks = CountingFrameLoopHooks();
    // The hooks are local, so they are uninstalled before this function returns and the installed
    // pointer cannot outlive them.
    SetFrameLoopHooks(&hooks);
    const SceneLoopEnd end = RunSceneLoop(scene, hooks.pump);
    SetFrameLoopHooks(nullptr);
    ResetMapTiles();
    if (end == SceneLoopEnd::EntryFailed) return -1;
    // The capture is written only when the loop ended by reaching exactly the requested frame
    // count, not when the window closed earlier. A failed write is reported but does not change
    // the result.
    if (options.exitAfterFrames > 0 && g_framesPresented == options.exitAfterFrames &&
        !options.exitCapturePath.empty() && !CapturePresentedWindow(options.exitCapturePath))
        std::fprintf(stderr, "player: the window could not be written to %s\n", options.exitCapturePath.c_str());
    return 0;
}

// True from a successful library start until ReleaseRuntime has run, so a second release becomes a
// no-op.
bool g_started = false;
// Declared ahead because RunGame installs it as the end-program hook before its definition below.
void ReleaseRuntime();

}  // namespace

ScreenSettings ComputeScreenSettings(int tileByte, int snapByte, int gameWidth, int gameHeight) {
    ScreenSettings s;
    // Only 48, 40, 32 and 16 replace the default tile size; any other byte keeps ScreenSettings'
    // own default.
    if (tileByte == 48 || tileByte == 40 || tileByte == 32 || tileByte == 16) s.tileSize = tileByte;
    // A 320×240 game is drawn at double size, so the window becomes 640×480. Every other size is
    // shown at scale 1.
    s.scale = gameWidth == 320 && gameHeight == 240 ? 2 : 1;
    s.width = gameWidth * s.scale;
    s.height = gameHeight * s.scale;
    // Snapping picks the standard size with the least summed width and height distance. For
    // example, 900×500 is 66 from 854×480 and 72 from 848×480, so 854×480 at scale 1 is chosen.
    if (snapByte >= 1) {
        int best = 99999;
        ScreenSize winner{gameWidth, gameHeight};
        for (const ScreenSize& size : kStandardScreenSizes) {
            const int sum = std::abs(size.width - gameWidth) + std::abs(size.height - gameHeight);
            if (sum < best) {
                best = sum;
                winner = size;
            }
        }
        s.scale = winner.width == 320 && winner.height == 240 ? 2 : 1;
        s.width = winner.width * s.scale;
        s.height = winner.height * s.scale;
    }
    return s;
}

// Clamps to 0..2, for example -3 gives 0 and 5 gives 2.
int LimitFrameSkip(int value) { return value < 0 ? 0 : value > 2 ? 2 : value; }

// Level 1 draws at half rate and level 2 at a quarter. Any other value, including one that has not
// been clamped, draws every frame.
float DrawRateForFrameSkip(int level) { return level == 1 ? 0.5f : level == 2 ? 0.25f : 1.0f; }

int ComputeFrameFactor(int frameRate) {
    // For example, 30 frames a second gives 2 and 60 gives 1. A rate of 0 or below is treated as
    // 1, giving 60.
    const int factor = 60 / (frameRate < 1 ? 1 : frameRate);
    // Above 60 frames a second the quotient is 0, and the frame's timers divide by it.
    return factor < 1 ? 1 : factor;
}

std::uint64_t PreloadBudget(std::uint64_t availableMemory) {
    const std::uint64_t budget = static_cast<std::uint64_t>(static_cast<double>(availableMemory) * 0.6);
    return budget < kPreloadBudgetCap ? budget : kPreloadBudgetCap;
}

bool PreloadFits(std::uint64_t size, std::uint64_t budget) {
    // A zero size never fits. The size must be strictly below both the 128 MiB limit and the
    // remaining budget.
    return size != 0 && size < kPreloadLimit && size < budget;
}

int RunGame(const StartOptions& options) {
    // Reset so that a release reached before the library starts does nothing.
    g_started = false;
    // 1-2: the command line.
    CommandLineText = options.commandLine;
    TestPlayMode = 0;
    g_commandWords = SplitCommandLine(options.commandLine);
    const CommandLineWords words = ExamineCommandLine(g_commandWords);
    // Cleared to 0 above before the words are examined, then set from their test-play word.
    TestPlayMode = words.testPlay ? 1 : 0;
    DataFolder = words.dataFolder;
    // 3: the log only in test play.
    VuDav::SetLogOutput(TestPlayMode);
    VuDav::SetLibraryCharCode(VuDav::CHARCODE_UTF8);
    // 4: the UI language.
    UILanguage = 1;
    char16_t language[64] = {};
    // Any UI language other than Japanese keeps language 1.
    if (host::GetLocaleInfoEx(nullptr, host::LOCALE_SENGLISHLANGUAGENAME, language, 64) > 0 &&
        std::u16string_view(language) == u"Japanese")
        UILanguage = 0;
    // 5
    const int desktopDepth = DesktopDepth();
    // 6-7
    TestPlayLog(TranslateUIText(u"Main 初期化開始\n"));
    VuDav::SetUseDirectInput(1);
    VuDav::SetWindowIconResource(100);
    VuDav::SetUseHardwareFlag(1);
    // 8: the game folder is the host's current directory while the game runs.
    ExeFolder = options.gameFolder;
    // Backslashes become '/' and a trailing '/' is added, so "C:\Games\X" becomes "C:/Games/X/",
    // ready to have relative names appended.
    for (char& c : ExeFolder)
        if (c == '\\') c = '/';
    if (!ExeFolder.empty() && ExeFolder.back() != '/') ExeFolder += '/';
    host::SetCurrentDirectoryW(host::Utf8ToUtf16(ExeFolder).c_str());
    VuDav::SetStreamCurrentDir(host::Utf8ToUtf16(ExeFolder).c_str());
    GameDataRoot = ExeFolder + DataFolder;
    PosErrorStopFlags = TestPlayMode && FileExists(ExeFolder + "Game_PosErrorStop.txt") ? 1 : 0;
    // A runtime error writes the pending saves before it reports.
    SetFlushSavesHook(&FlushDirtySaves);
    // Snapshots take their map, player and picture parts from those floors.
    InstallSaveStateParts();
    // Reports made while the game runs are shown in the error window.
    InstallErrorWindow();
    // The variable store reads and writes the map's characters.
    SetCharacterAccess(&MapCharacterAccess());
    // The map's music and the volume numbers play through the channels.
    InstallSoundRequests();
    // Map-linked pictures follow the map's display scroll.
    SetPictureMapScrollSource(&MapDisplayScroll);
    // The icons and the messages' images load through the map's graphic loader.
    SetGraphicRequests(&kGraphicRequests);
    // An ending from inside the game (a damaged data file) releases as a normal one.
    SetEndProgramHook(&ReleaseRuntime);
    SetRestartHook(&RestartPlayer);
    // 9: the game data, read before the library starts through the
    // archive-aware file access (library start-up finds it in place).
    VuDav::InitializeArchiveSystem();
    VuDav::InstallArchiveStreamFunctions();
    // -1 before the library starts; g_started is still false, so the shutdown's release does
    // nothing.
    if (!LocateGameDataFolder()) return -1;
    // 10-11
    InitGameBasicData();
    LoadGameBasicData(GameDataRoot + "BasicData/Game.dat", true);
    VuDav::SetUseAlphaImageFile(0);
    VuDav::SetSoundVolumeCurveFlag(ShortSetting(15) <= 210 ? 1 : 0);
    VuDav::SetRunInBackgroundFlag(1);
    MidiAvailable = 1;
    // Bytes 15 and 16 are read as signed and raised to at least 4, so a stored 0xFF (-1) becomes
    // 4.
    for (std::size_t b : {15u, 16u})
        if (b < GameBasic.bytes.size() && static_cast<std::int8_t>(GameBasic.bytes[b]) < 4) GameBasic.bytes[b] = 4;
    TestPlayLog(TranslateUIText(u"ゲーム基本情報ファイル読み込み完了\n"));
    // 12: the screen.
    const int depth = desktopDepth == 16 ? 16 : 32;
    const ScreenSettings screen = ComputeScreenSettings(GameByteSetting(0), GameByteSetting(21), ShortSetting(16), ShortSetting(17));
    TileSize = screen.tileSize;
    ScreenScale = screen.scale;
    ScreenWidth = screen.width;
    ScreenHeight = screen.height;
    // Bytes 22 through 31 are all forced to 1, as far as Game.dat has them.
    for (std::size_t b = 22; b <= 31 && b < GameBasic.bytes.size(); ++b) GameBasic.bytes[b] = 1;
    VuDav::SetScreenMode(ScreenWidth, ScreenHeight, depth, 60);
    VuDav::SetWindowResizeFlags(1, 1);
    VuDav::SetFullScreenScalingFilter(GameByteSetting(18) == 1 ? 0 : 1, 0);
    FrameFactor = ComputeFrameFactor(GameByteSetting(4));
    ResetScreenStateDefaults();
    // 13: Game.ini, then the library.
    std::int32_t start = 0;
    // Fills the start flag and the four settings in this order from Game.ini.
    ReadGameIni({&start, &SoftModeFlag, &WindowModeFlag, &SEandBGM, &FrameSkip});
    // Until the title entry holds it, the level is Game.ini's, so an ending
    // before then writes back the level the player chose.
    GameScreenState.FrameSkipLevel = LimitFrameSkip(FrameSkip);
    if (desktopDepth == 24 && WindowModeFlag == 1) {
        WindowModeFlag = 0;
        Box(TranslateUITextW(u"24ビットカラーの画面モードでは、\r\nウィンドウモードでの起動ができません。\r\n強制的に全画面で起動します。"),
            TranslateUITextW(u"画面モード調整"));
    }
    VuDav::GetDisplayCount();
    // A configured display number selects that display, counting from 1, and leaves the start
    // monitor rectangle at zero. Otherwise the monitor under the cursor is recorded.
    if (Display_Number > 0) {
        VuDav::SetTargetDisplayIndex(Display_Number - 1);
        for (std::int32_t& v : StartMonitorRect) v = 0;
    } else {
        VuDav::SetTargetDisplayIndex(-1);
        RecordStartMonitor();
    }
    VuDav::ChangeWindowMode(WindowModeFlag == 1 ? 1 : 0);
    if (Old_DirectX_Use == 1) VuDav::SetGraphicsApiChoice(1);
    // A start flag of 1 means the last hardware start did not clear it, so this start is forced
    // into window mode and the player is told how to switch to software mode.
    if (start == 1) {
        WindowModeFlag = 1;
        VuDav::ChangeWindowMode(1);
        Box(TranslateUITextW(u"前回の起動失敗を検知しました。\r\nこのあと起動に失敗した場合は、【ゲームを閉じた後】、以下のどちらかをお試し"
                             u"ください。\r\n\r\n-「Config」を起動し「グラフィック表示モード」を「ソフトウェアモード」にする。\r\n\r\n- "
                             u"または「Game.ini」を開き「SoftModeFlag」の行を「SoftModeFlag=1」に書き替える。"),
            TranslateUITextW(u"起動中です、初期化処理を行っています"));
    }
    // Software mode turns off hardware drawing, Direct3D 11 and palette graphs, and it does not
    // set the start flag.
    if (SoftModeFlag == 1) {
        VuDav::SetUseHardwareFlag(0);
        VuDav::SetUseDirect3D11(0);
        VuDav::SetUsePaletteGraphFlag(0);
    } else {
        // A crash while the library starts is told by this at the next start.
        WriteGameIni(1, 0);
    }
    ApplyGraphicsChoice(options.graphics);
    // Platform movies then open through the decoding graph.
    if (options.mediaFoundationMoviesOff) VuDav::SetMediaFoundationMoviesOff(1);
    VuDav::SetWindowStyleType(7);
    UpdateWindowTitle(-1);
    VuDav::SetWindowScaleRates(1.0, -1.0);
    // A caller-supplied start function replaces the library's own, and any nonzero result counts
    // as failure.
    if ((options.initLibrary ? options.initLibrary() : VuDav::InitLibrary()) != 0) {
        // A refused second copy leaves the running copy's Log.txt alone, so
        // a terminal is told the reason here too.
        if (VuDav::GetLibraryLastErrorCode() == 0x01010002)
            std::fprintf(stderr, "player: this game is already running\n");
        Box(TranslateUITextW(u"起動に失敗しました。\r\nすでにRuntime.exeが実行されている可能性があります。\r\n\r\n※タスクバー上にもGameを確"
                             u"認できない場合は、\r\n　Ctrl+Alt+Delの「タスクマネージャ」からGameプロセスを切ってください。"),
            TranslateUITextW(u"エラー"));
        // The start flag is cleared even on failure, so the failure message is not followed by the
        // crash warning at the next start.
        WriteGameIni(0, 0);
        return -1;
    }
    g_started = true;
    // 14
    UpdateWindowTitle(0);
    // About 176 ms of waiting (11 × 16 ms) after the window first appears, before fonts and
    // archives load.
    for (int i = 0; i < 11; ++i) VuDav::WaitMilliseconds(16);
    // 15
    RegisterPrivateFonts();
    PreloadArchives(options.availableMemory);
    MainWindowHandle = VuDav::GetLibraryWindowHandle();
    VuDav::SetWindowMessageHook(&TrackWindowMaximize);
    VuDav::SetGraphTransferOption(0);
    host::DeleteFileW(host::Utf8ToUtf16(ExeFolder + "Game_ErrorLog.txt").c_str());
    VuDav::SetWindowMessageHookHandled(0);
    UpdateWindowTitle(1);
    // 16
    for (std::size_t i = 0; i < g_commandWords.size() && i < kCommandLineExaminedWords && !g_commandWords[i].empty(); ++i)
        if (g_commandWords[i] == "Use_Debug_Window" && WindowModeFlag != 0) OpenDebugWindow(nullptr);
    // 17
    if (GameByteSetting(3) == 1) BindMidiPlayer();
    // 18: start-up has succeeded.
    WriteGameIni(0, 0);
    // 19
    LoadAllDataBases(false);
    BuildDBNameTables();
    // 20
    Map_Scene scene;
    // A scene that cannot be constructed ends the run with -1 after the library has started, so
    // the shutdown's release still runs.
    if (!scene.Construct()) return -1;
    // The scene's windows live beside it, for as long as it does.
    Message_Window messageWindow;
    Choice_Window choiceWindow;
    ConstructSceneWindows(messageWindow, choiceWindow);
    // 21
    VuDav::SetRestoreGraphCallback(&RestoreGraphicsAfterLoss);
    // 22
    TestPlayLog(TranslateUIText(u"タイトル処理開始\n"));
    const int result = RunScenes(scene, options);
    DestroySceneWindows();
    return result;
}

namespace {

// Everything an ending releases before the library ends, in one order for
// every way out.
void ReleaseRuntime() {
    // Does nothing before a successful library start or after an earlier release.
    if (!g_started) return;
    // Saves changed since the last frame's flush: the quit command and the
    // error path leave the frame before its flush, so write them first.
    NoteShellStep("FlushDirtySaves");
    FlushPendingSaves();
    if (DebugWindowOpen) CloseDebugWindow();
    // Its worker has ended when this returns, before anything it uses goes.
    WaitNetDownload();
    // Only archives that were successfully preloaded are listed, so each release matches one
    // preload.
    for (const std::string& path : PreloadedArchives) {
        NoteShellStep("ReleasePreloadedArchive");
        VuDav::ReleasePreloadedArchive(path.c_str());
    }
    NoteShellStep("DeleteScreenMask");
    VuDav::DeleteScreenMask();
    NoteShellStep("DeleteAllGraphs");
    VuDav::DeleteAllGraphs();
    NoteShellStep("DeleteAllSoftImages");
    VuDav::DeleteAllSoftImages();
    NoteShellStep("DeleteAllFontHandles");
    VuDav::DeleteAllFontHandles();
    NoteShellStep("DeleteAllSoundHandles");
    VuDav::DeleteAllSoundHandles(0);
    if (MidiAvailable == 1) {
        NoteShellStep("ClearMidiList");
        ClearMidiList();
    }
    NoteShellStep("WriteGameIni");
    // Writes the start flag as 0 together with the frame-skip level held in the screen state,
    // which is Game.ini's until the title entry replaces it.
    WriteGameIni(0, GameScreenState.FrameSkipLevel);
    NoteShellStep("Wait 100");
    VuDav::WaitMilliseconds(kShutdownWaitMs);
    NoteShellStep("RemovePrivateFonts");
    // The current directory is set back to the game folder before the fonts are removed, and each
    // font's path is rebuilt from its relative name.
    host::SetCurrentDirectoryW(host::Utf8ToUtf16(ExeFolder).c_str());
    for (const std::u16string& name : PrivateFontNames)
        host::RemoveFontResourceExW((host::Utf8ToUtf16(ExeFolder) + name).c_str(), host::FR_PRIVATE, nullptr);
    PrivateFontNames.clear();
    // Cleared last, so a call made during the release still runs the whole sequence.
    g_started = false;
}

}  // namespace

int ShutdownRuntime(int runResult) {
    // The hooks are cleared before the release, so an ending or restart reached later does not
    // release again through them.
    SetEndProgramHook(nullptr);
    SetRestartHook(nullptr);
    ReleaseRuntime();
    NoteShellStep("EndLibrary");
    VuDav::EndLibrary();
    // A refused start is a failure to whoever started the program.
    return runResult == -1 ? 1 : 0;
}

namespace {
RestartCommand g_restartCommand;
}  // namespace

// Stored for RestartPlayer, which reads it when it starts the new process.
void SetRestartCommand(RestartCommand command) { g_restartCommand = std::move(command); }

const RestartCommand& GetRestartCommand() { return g_restartCommand; }

void RestartPlayer() {
    SetEndProgramHook(nullptr);
    SetRestartHook(nullptr);
    // Dirty saves are written before anything else (the release does this
    // first as well; a restart outside a started run still writes them).
    NoteShellStep("FlushDirtySaves");
    FlushPendingSaves();
    // Read before ReleaseRuntime, which clears g_started.
    const bool started = g_started;
    ReleaseRuntime();
    // When the library never started, the release does nothing, so Game.ini is written here
    // instead.
    if (!started) WriteGameIni(0, GameScreenState.FrameSkipLevel);
    NoteShellStep("EndLibrary");
    VuDav::EndLibrary();
    host::SetCurrentDirectoryW(host::Utf8ToUtf16(ExeFolder).c_str());
    NoteShellStep("StartProgram");
    // The process exits with 0 whether or not the new copy started; a failure is only reported on
    // stderr.
    if (!host::StartProgram(g_restartCommand.program, g_restartCommand.words))
        std::fprintf(stderr, "player: the restart could not start %s\n", g_restartCommand.program.c_str());
    host::ExitProcess(0);
}

}  // namespace runtime
