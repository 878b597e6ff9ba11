// Library start-up and shut-down in their fixed orders, the system lines of
// the log, COM, the last error and the fatal exit.
#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/mersenne_twister.h"
#include "vudav/base/thread.h"
#include "vudav/base/timer.h"
#include "vudav/base/win_api.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/file_handle.h"
#include "vudav/file/stream.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/font/font.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/display_info.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/soft_image.h"
#include "vudav/image/base_image.h"
#include "vudav/input/input.h"
#include "vudav/input/text_input.h"
#include "vudav/live2d/live2d.h"
#include "vudav/model/model.h"
#include "vudav/movie/movie.h"
#include "vudav/sound/sound_convert.h"
#include "vudav/sound/sound_system.h"
#include "vudav/system/input_startup.h"
#include "vudav/system/model_d3d9_calls.h"
#include "vudav/system/sound_startup.h"
#include "vudav/system/neighbours.h"
#include "vudav/system/system.h"
#include "vudav/system/system_internal.h"
#include "vudav/system/window.h"

namespace VuDav {

// Set to a step number (10, 15, 16, 18 or 24) to make that start-up step fail, so each failure
// path can be reached; 0 makes none fail.
int g_startupFailureStepForTesting = 0;
// Called with "Live2D", "music", "models" and "graphics" as EndLibraryCore reaches each of those
// steps; null turns the reports off.
void (*g_shutdownStepObserverForTesting)(const char* step) = nullptr;

namespace {

constexpr const char16_t* kVersion = u"3.24a";
// The period handed to timeBeginPeriod, kept so that timeEndPeriod at shut-down gets the same
// value; 1 ms until SmallestTimerPeriod has run.
host::UINT g_timerPeriod = 1;

bool Fails(int step) { return g_startupFailureStepForTesting == step; }

void RecordShutdownStep(const char* step) {
    if (g_shutdownStepObserverForTesting) g_shutdownStepObserverForTesting(step);
}

// Given to the screen side; InitLibraryCore sets the flag at its start and clears it on each
// return path.
int IsLibraryStarting() { return g_startupInProgress; }

// What graphics end removes before graphs go: models, their bases, Live2D
// models. A screen-mode change ends graphics too, but model bases outlive it.
int DeleteAllModelAndLive2DHandles() {
    DeleteAllModelHandles();
    if (!ScreenSettings.ModeChangeInProgress) DeleteAllModelBaseHandles();
    DeleteAllLive2DModelHandles();
    return 0;
}

}  // namespace

// Fills zero-initialised hook structs with upper-area functions, so any hook left unset stays
// null. InitLibraryCore runs this before the window, input and graphics start, so the lower areas
// already have their hooks then.
void InstallGraphicsNeighbourHooks() {
    GRAPHICS_NEIGHBOUR_HOOKS graphicsHooks{};
    graphicsHooks.IsLibraryStarted = &IsLibraryInitialized;
    graphicsHooks.WaitWhileWindowInactive = &WaitWhileWindowInactive;
    graphicsHooks.IsWindowMode = &IsWindowMode;
    graphicsHooks.InitializeFontSystem = &InitializeFontSystem;
    graphicsHooks.TerminateFontSystem = &TerminateFontSystem;
    graphicsHooks.DeleteAllModelHandles = &DeleteAllModelAndLive2DHandles;
    graphicsHooks.FlushPendingModelDraw = &FlushPendingModelDraw;
    graphicsHooks.ResetGraphFilterShaderTable = &ResetGraphFilterShaderTable;
    graphicsHooks.SetupAllModelVertexBuffers = &SetupAllModelVertexBuffers;
    graphicsHooks.TerminateAllModelVertexBuffers = &TerminateAllModelVertexBuffers;
    graphicsHooks.UpdateMovie = [](int movie) { return UpdateMovieHandle(movie); };
    graphicsHooks.MarkMovieSurfaceLost = &MarkAllMovieSurfacesLost;
    // Every Gauss request uses GRAPHFILTER_GAUSS and passes the pixel width and strength
    // unchanged.
    graphicsHooks.ApplyGaussFilter = [](int handle, int pixelWidth, int strength) {
        return ApplyGraphFilter(handle, GRAPHFILTER_GAUSS, pixelWidth, strength);
    };
    // Input is ended before it starts again, and the result is InitializeInputSystem's.
    graphicsHooks.RestartInputSystem = [] {
        TerminateInputSystem();
        return InitializeInputSystem();
    };
    SetGraphicsNeighbourHooks(&graphicsHooks);
    InstallMovieGraphHooks();
    // With a rectangle, only its left, top, right and bottom region of the Y plane is filtered,
    // with zero offsets; without one, the whole graph is. In both cases the UV graph goes last.
    SetMoviePlaneFilter([](int yGraph, int uvGraph, int dest, const host::RECT* rect, int type) {
        return rect ? ApplyGraphFilterRectToDest(yGraph, dest, rect->left, rect->top, rect->right, rect->bottom, 0, 0,
                                                 type, uvGraph)
                    : ApplyGraphFilterToDest(yGraph, dest, type, uvGraph);
    });
    SetRestoreAllFontHandlesHook(&RestoreAllFontHandles);
    // Lets the font side ask whether the main window has already been destroyed.
    SetFontWindowClosingHook([] { return SystemState.windowDestroyed; });
    SCREEN_NEIGHBOUR_HOOKS hooks{};
    hooks.IsLibraryStarting = &IsLibraryStarting;
    hooks.GetEndRequestFlag = &GetEndRequestFlag;
    hooks.GetDrawTargetWindowHandle = &GetDrawTargetWindowHandle;
    hooks.GetWindowScaleRates = &GetWindowScaleRates;
    hooks.GetToolbarWindowHeight = &GetToolbarWindowHeight;
    hooks.GetWindowActiveFlag = &GetWindowActiveFlag;
    hooks.ApplyWindowStyle = &ApplyWindowStyle;
    hooks.ProcessLibraryMessagesCore = &ProcessLibraryMessagesCore;
    hooks.ApplyDragFileAcceptFlag = &ApplyDragFileAcceptFlag;
    hooks.GetDefaultFontHandle = &GetDefaultFontHandle;
    hooks.GetRunInBackgroundFlag = &GetRunInBackgroundFlag;
    hooks.CheckFontHandle = &CheckFontHandle;
    hooks.GetFontHandleParamsW = &GetFontHandleParamsW;
    hooks.GetFontHandleSpacing = &GetFontHandleSpacing;
    // Given back while the font system is down, so they are kept through
    // its next start.
    hooks.SetDefaultFontStateW = &SetDefaultFontParamsW;
    hooks.SetDefaultFontSpacing = &SetDefaultFontSpacing;
    SetScreenNeighbourHooks(&hooks);
}

namespace {

// The common exit for failures after the 24-bit check. EndLibraryCore tears things down only after
// g_libraryInitialized is set, which happens just before the model step. The function then closes
// the log indent opened at start, logs the failure, clears the start-up flag and returns -1.
int StartupFailed() {
    EndLibraryCore();
    DecreaseLogIndent();
    AddLogW(u"VUvevivの初期化処理失敗\n");
    g_startupInProgress = 0;
    return -1;
}

// Returns the smallest period the multimedia timer supports; 1 ms when timeGetDevCaps is missing
// or returns nonzero.
host::UINT SmallestTimerPeriod() {
    host::TIMECAPS caps{};
    if (WinAPIData.timeGetDevCaps && WinAPIData.timeGetDevCaps(&caps, sizeof caps) == 0) return caps.wPeriodMin;
    return 1;
}

// The system's name and code from the version the system reports.
void FindSystemName(char16_t* name, std::size_t units, int* build, char16_t* service) {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    // Writes "Windows" and then the suffix, stopping one unit short of the buffer so the
    // terminator always fits. The prefix itself is written without a bound check, so units must be
    // larger than its seven characters.
    auto set = [&](int code, const char16_t* suffix) {
        s.osCode = code;
        std::size_t n = 0;
        const char16_t* prefix = u"Windows";
        for (; prefix[n]; ++n) name[n] = prefix[n];
        for (std::size_t i = 0; suffix[i] && n + 1 < units; ++i) name[n++] = suffix[i];
        name[n] = 0;
    };
    host::OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    // If the call is missing or fails, the caller's values stay as they were ("Windows", build 0,
    // an empty service string), and osCode is not changed.
    if (!WinAPIData.GetVersionExW || !WinAPIData.GetVersionExW(&v)) return;
    *build = static_cast<int>(v.dwBuildNumber);
    // Copies the whole service-pack buffer, including its terminator, into the caller's array.
    std::memcpy(service, v.szCSDVersion, sizeof v.szCSDVersion);
    // Turns an NT major and minor version into a code and a suffix; pairs not listed leave osCode
    // unchanged. Version 10.0 is split by build number: build 22000 or later gives 0x10D and "11",
    // an earlier build gives 0x10C and "10".
    auto byNt = [&](unsigned major, unsigned minor, int buildNumber) {
        if (major == 3) set(0x104, u"NT 3.51");
        else if (major == 4) set(0x105, u"4.0");
        else if (major == 5 && minor == 0) set(0x106, u"2000");
        else if (major == 5 && minor == 1) set(0x107, u"XP");
        else if (major == 6 && minor == 0) set(0x108, u"Vista");
        else if (major == 6 && minor == 1) set(0x109, u"7");
        else if (major == 6 && minor == 2) set(0x10A, u"8");
        else if (major == 6 && minor == 3) set(0x10B, u"8.1");
        else if (major == 6 && minor == 4) set(0x10C, u"10");
        else if (major == 10 && minor == 0) set(buildNumber >= 22000 ? 0x10D : 0x10C, buildNumber >= 22000 ? u"11" : u"10");
    };
    // Platform id 0 is 3.1. Id 1 is told apart by minor version and by the first letter of the
    // service string: for example, minor 10 with 'A' gives "98SE", and minor 10 otherwise gives
    // "98".
    if (v.dwPlatformId == 0) {
        set(0, u"3.1");
    } else if (v.dwPlatformId == 1) {
        if (v.dwMinorVersion == 0) set(1, v.szCSDVersion[0] == u'C' ? u"95OSR2" : u"95");
        else if (v.dwMinorVersion == 10) set(2, v.szCSDVersion[0] == u'A' ? u"98SE" : u"98");
        else if (v.dwMinorVersion == 90) set(3, u"Me");
    } else if (v.dwMajorVersion >= 6 && v.dwMinorVersion >= 2 && WinAPIData.RtlGetVersion) {
        // What the system reports to programs not declared for it: ask again.
        host::OSVERSIONINFOW real{};
        real.dwOSVersionInfoSize = sizeof real;
        // Only a successful second query replaces the build and service; if it fails, no name or
        // code is set here.
        if (WinAPIData.RtlGetVersion(&real) == 0) {
            *build = static_cast<int>(real.dwBuildNumber);
            std::memcpy(service, real.szCSDVersion, sizeof real.szCSDVersion);
            byNt(real.dwMajorVersion, real.dwMinorVersion, static_cast<int>(real.dwBuildNumber));
        }
    } else {
        byNt(v.dwMajorVersion, v.dwMinorVersion, static_cast<int>(v.dwBuildNumber));
    }
}

// Counts how often each clock changes within a second (or 60 changes).
void CompareClocks() {
    AddLogW(u"タイマーの精度を検査します\n");
    int mmCount = 0, perfCount = 0;
    // Without timeGetTime, the value stays 0, the one-second limit is never reached and only the
    // round limit ends the loop.
    const host::DWORD start = WinAPIData.timeGetTime ? WinAPIData.timeGetTime() : 0;
    host::DWORD lastMm = start;
    host::LARGE_INTEGER lastPerf{};
    if (WinAPIData.QueryPerformanceCounter) WinAPIData.QueryPerformanceCounter(&lastPerf);
    // Bounded also by rounds: a clock that never moves must not hang start-up.
    for (long round = 0; round < 50'000'000 && mmCount < 60 && perfCount < 60; ++round) {
        const host::DWORD mm = WinAPIData.timeGetTime ? WinAPIData.timeGetTime() : 0;
        // Unsigned subtraction, so the elapsed time stays correct even when the millisecond count
        // wraps past its maximum.
        if (mm - start >= 1000) break;
        if (mm != lastMm) ++mmCount, lastMm = mm;
        host::LARGE_INTEGER p{};
        if (WinAPIData.QueryPerformanceCounter) WinAPIData.QueryPerformanceCounter(&p);
        if (p.QuadPart != lastPerf.QuadPart) ++perfCount, lastPerf = p;
    }
    AddLogFormatW(u"精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", mmCount, perfCount);
    AddLogW(u" ");
    // The clock that changed more often wins, and a tie goes to the performance counter. When the
    // multimedia timer wins, the performance counter is switched off.
    if (mmCount > perfCount) {
        AddLogFormatW(u"Multi Media Timer を使用します Timer 精度 : %d.00 ms ", static_cast<int>(g_timerPeriod));
        SetPerformanceCounterUsed(0);
    } else {
        // The counter frequency is in Hz, so dividing by 1000 gives kHz.
        AddLogFormatW(u"パフォーマンスカウンターを使用します タイマー精度 : %lf KHz ",
                      static_cast<double>(GetPerformanceCounterFrequency()) / 1000.0);
    }
    AddLogW(u" \n");
}

// Whether the display in use offers the size at the depth, or at 32 bits
// when those are accepted too.
bool DisplayOffersMode(int width, int height, int depth, bool accept32) {
    // Any nonzero setup result counts as the mode not being offered; mode entries that cannot be
    // read are skipped.
    if (SetupDisplayInfo() != 0) return false;
    const int display = GetDisplayInUseIndex();
    const int count = GetDisplayModeCount(display);
    for (int i = 0; i < count; ++i) {
        DISPLAY_MODE m{};
        if (GetDisplayModeInfo(&m, i, display) != 0) continue;
        if (m.Width == width && m.Height == height && (m.BitDepth == depth || (accept32 && m.BitDepth == 32)))
            return true;
    }
    return false;
}

// Full screen with a scaling mode of its own changes the display's mode, so
// the requested mode is looked for first. Only 640 x 480 at 16 bits has a
// way out: 32 bits of that size, taken as it is by the software renderer
// and asked for anew by the devices. Any other miss is only logged.
void CheckFullScreenDisplayMode() {
    // Only the full screen with its own scaling mode needs this check.
    if (!IsFullScreenScaled()) return;
    // Two rounds at most: the second asks for 32 bits, which has no way out.
    for (int round = 0; round < 2; ++round) {
        const int depth = GetScreenColorBitDepth();
        int width = 0, height = 0;
        GetRequestedScreenSize(&width, &height);
        AddLogFormatW(u"設定されている画面設定 %dx%d %dbit color", width, height, depth);
        if (DisplayOffersMode(width, height, depth, false)) return;
        AddLogW(u"対応している画面モードなし\n");
        // Any size or depth other than 640 x 480 at 16 bits is only logged.
        if (width != 640 || height != 480 || depth != 16) return;
        // With the software renderer, a 32-bit mode of that size is also accepted and the
        // requested mode is kept. Only a failure of that wider check is logged.
        if (GetUseHardwareFlag() == 0) {
            if (!DisplayOffersMode(width, height, depth, true)) AddLogW(u"対応している画面モードなし\n");
            return;
        }
        // With hardware, the mode becomes 32 bits at the same refresh rate. The second round then
        // reads depth 32, so a miss returns at the size and depth test.
        SetScreenMode(640, 480, 32, ScreenSettings.RefreshRate);
    }
}

}  // namespace

int GetOsCode() { return SystemState.osCode; }
int GetLogicalProcessorCount() { return SystemState.processorCount; }
int IsLibraryInitialized() { return g_libraryInitialized; }

int InitializeCom() {
    // A second call returns -1 without initialising COM again; 2 asks for an apartment-threaded
    // COM, and a negative HRESULT counts as failure.
    if (SystemState.settings.comInitialized) return -1;
    if (!WinAPIData.CoInitializeEx || WinAPIData.CoInitializeEx(nullptr, 2) < 0) return -1;
    SystemState.settings.comInitialized = 1;
    return 0;
}

int TerminateCom() {
    // Returns -1 if COM was not initialised here; otherwise the flag is cleared even when
    // CoUninitialize is missing.
    if (!SystemState.settings.comInitialized) return -1;
    if (WinAPIData.CoUninitialize) WinAPIData.CoUninitialize();
    SystemState.settings.comInitialized = 0;
    return 0;
}

void LogSystemInformation() {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    AddLogW(u"システムの情報を出力します\n");
    IncreaseLogIndent();
    AddLogFormatW(u"VUveviv Ver%s", "3.24a");
    host::SYSTEM_INFO info{};
    if (WinAPIData.GetSystemInfo) WinAPIData.GetSystemInfo(&info);
    // A count of 0 (GetSystemInfo missing, so the structure stays zeroed) is raised to 1, so later
    // thread creation gets at least one processor.
    s.processorCount = info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
    AddLogFormatW(u"論理プロセッサの数 : %d", s.processorCount);
    AddLogW(u"ＯＳ  ");
    char16_t name[64] = u"Windows";
    char16_t service[128] = {};
    int build = 0;
    FindSystemName(name, 64, &build, service);
    // A build of 0 means the version query gave nothing, so only the name is logged.
    if (build != 0) AddLogFormatPlainW(u"%s ( Build %d %s )", name, build, service);
    else AddLogFormatPlainW(u"%s", name);
    g_timerPeriod = SmallestTimerPeriod();
    if (WinAPIData.timeBeginPeriod) WinAPIData.timeBeginPeriod(g_timerPeriod);
    DecreaseLogIndent();
    (void)kVersion;
}

int SetLibraryLastError(int code, const char16_t* text) {
    RecordLibraryLastError(code, text);
    return 0;
}

int InitializeWindowSystem() {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    {
        // Clears all system state except the settings, the OS code and the processor count that
        // LogSystemInformation recorded before.
        const LIBRARY_WINDOW_SETTINGS kept = s.settings;
        const int os = s.osCode, processors = s.processorCount;
        s = LIBRARY_SYSTEM_STATE{};
        s.settings = kept;
        s.osCode = os;
        s.processorCount = processors;
    }
    s.instance = CallGetModuleHandleW(nullptr);
    s.windowThreadId = GetCurrentLibraryThreadId();
    StartASyncLoad(s.windowThreadId);
    InitializeFileAccess();
    // With no class name set, the title is used if one was given, otherwise a fixed name; either
    // is cut to 255 units.
    if (!s.settings.className[0]) {
        const char16_t* name = s.settings.titleSet ? s.settings.title : u"D123987X";
        std::size_t n = 0;
        for (; name[n] && n < 255; ++n) s.settings.className[n] = name[n];
        s.settings.className[n] = 0;
    }
    // The memory query is made only from code 0x106 on. It is loaded by name at run time, and the
    // module is freed again whether or not the query worked.
    if (s.osCode >= 0x106) {
        const host::HMODULE kernel = host::LoadLibraryA("Kernel32.dll");
        using Fn = host::BOOL (*)(host::MEMORYSTATUSEX*);
        const auto status = reinterpret_cast<Fn>(host::GetProcAddress(kernel, "GlobalMemoryStatusEx"));
        host::MEMORYSTATUSEX m{};
        m.dwLength = sizeof m;
        if (status && status(&m)) {
            s.memoryTotal = m.ullTotalPhys;
            s.memoryFree = m.ullAvailPhys;
            // Byte counts divided by 1048576 give megabytes.
            AddLogFormatW(u"メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", m.ullTotalPhys / 1048576.0,
                          m.ullAvailPhys / 1048576.0);
        }
        if (kernel) host::FreeLibrary(kernel);
    }
    SetupPerformanceCounter();
    g_timerPeriod = SmallestTimerPeriod();
    if (WinAPIData.timeBeginPeriod) WinAPIData.timeBeginPeriod(g_timerPeriod);
    // The clock comparison runs only while the performance counter is in use, and it may switch
    // that counter off.
    if (IsPerformanceCounterUsed()) CompareClocks();
    SeedMersenneTwister(static_cast<std::uint32_t>(GetNowMilliseconds()));
    // Turns the screen saver off and broadcasts the change.
    CallSystemParametersInfoW(host::SPI_SETSCREENSAVEACTIVE, host::FALSE, nullptr, host::SPIF_SENDCHANGE);
    AddLogW(u"ソフトの二重起動検査... ");
    // A window that already has this class name counts as a second start. The quit and end-request
    // flags are set and start-up stops with -1.
    if (CallFindWindowW(s.settings.className, nullptr)) {
        AddLogWithErrorCodeW(0x01010002, u"二重起動されています、ソフトを終了します\n");
        s.quit = 1;
        g_endRequest = 1;
        return -1;
    }
    AddLogW(u"二重起動はされていませんでした\n");
    if (Fails(15) || CreateLibraryWindow() != 0) {
        s.quit = 1;
        g_endRequest = 1;
        AddLogWithErrorCodeW(0x01010003, u"ウインドウの作成に失敗しました\n");
        return -1;
    }
    // The async-load threads are created per logical processor count, after the window exists.
    if (CreateASyncLoadThreads(s.processorCount) < 0) {
        AddLogWithErrorCodeW(0x01010004, u"非同期読み込み処理を行うスレッドの立ち上げに失敗しました\n");
        s.quit = 1;
        g_endRequest = 1;
        return -1;
    }
    return 0;
}

int InitLibrary() {
    // A fast check without the lock; InitLibraryCore checks again while holding it.
    if (g_libraryInitialized) return 0;
    LockLibrary();
    const int r = InitLibraryCore();
    UnlockLibrary();
    return r;
}

int InitLibraryCore() {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    if (g_libraryInitialized) return 0;
    AddLogW(u"VUvevivの初期化処理開始\n");
    IncreaseLogIndent();
    // The API table must be loaded before any WinAPIData call below; the quit and end-request
    // flags are then cleared for this start.
    EnsureWinApiTable();
    g_startupInProgress = 1;
    s.quit = 0;
    g_endRequest = 0;
    InitializeBaseFunctions();
    SetupDefaultCharcode();
    // The lower areas reach up through hooks: the log for memory reports,
    // the stream layer for the log's folder, the message call for waits.
    InstallLogAsMemoryReport();
    InitializeArchiveSystem();
    InstallArchiveStreamFunctions();
    InstallStreamLogFolderSource();
    SetWaitMessageHook(&ProcessLibraryMessagesCore);
    InstallGraphicsNeighbourHooks();
    // The start folder is kept so that EndLibraryCore can go back to it.
    GetStreamCurrentDir(s.settings.startDirectory, sizeof s.settings.startDirectory);
    OpenLogFile();
    ForwardHostLinesToLog(1);
    CheckFullScreenDisplayMode();
    int depth = 32;
    // The desktop depth is bits per pixel times planes; 32 is assumed when the GDI calls are
    // missing.
    if (WinAPIData.GetDC && WinAPIData.GetDeviceCaps) {
        const host::HDC dc = WinAPIData.GetDC(nullptr);
        depth = WinAPIData.GetDeviceCaps(dc, host::BITSPIXEL) * WinAPIData.GetDeviceCaps(dc, host::PLANES);
        if (WinAPIData.ReleaseDC) WinAPIData.ReleaseDC(nullptr, dc);
    }
    // This failure returns on its own rather than through StartupFailed: nothing that needs ending
    // has started yet.
    if (Fails(10) || (depth == 24 && WindowedOrScalingMode0()) || GetScreenColorBitDepth() == 24) {
        AddLogW(u"VUvevivは２４ビットカラーモードに対応していません\n");
        DecreaseLogIndent();
        AddLogWithErrorCodeW(0x01010001, u"VUvevivの初期化処理失敗\n");
        g_startupInProgress = 0;
        return -1;
    }
    SetupPerformanceCounter();
    LogSystemInformation();
    SetRestoreGraphCallback(nullptr);
    AddLogW(u"ＣＯＭの初期化... ");
    AddLogW(InitializeCom() == 0 ? u"成功\n" : u"失敗\n");
    // From here on, failures go through StartupFailed.
    if (InitializeWindowSystem() < 0) return StartupFailed();
    InstallInputHooks();
    if (Fails(16) || InitializeInputSystem() < 0) return StartupFailed();
    // The sound decoders and sound; their results are ignored: a program
    // without sound still runs. The base images fill the premultiply tables
    // the loaders and filters read. Movies come with their area; graphics
    // choose their back end.
    InitializeSoundConverter();
    StartLibrarySound();
    InitializeBaseImageSystem();
    InitializeSoftImageManager();
    InitializeMovieSystem();
    if (Fails(18) || InitializeGraphics() < 0) return StartupFailed();
    InitializeTextInput();
    g_libraryInitialized = 1;
    // A scaled full screen has its main window forced to the foreground once start-up is marked
    // done.
    if (IsFullScreenScaled()) SetAbsoluteForegroundWindow(s.mainWindow, 1);
    SetDrawTarget(-2);
    SetDrawTarget(-4);
    // The table is set before the model system starts, so that mesh set-up can reach the Direct3D
    // 9 back end.
    SetModelD3D9DeviceCalls(&ModelD3D9DeviceCallTable());
    if (Fails(24) || InitializeModelSystem() < 0) return StartupFailed();
    // A missing core or the software renderer leaves the library without Live2D.
    InitializeLive2DSystem();
    g_startupInProgress = 0;
    DecreaseLogIndent();
    AddLogW(u"VUvevivの初期化処理終了\n");
    return 0;
}

int EndLibraryCore() {
    LIBRARY_SYSTEM_STATE& s = SystemState;
    // Returns 0 without doing anything when the library is not initialised.
    if (!g_libraryInitialized) return 0;
    s.endingState = 1;
    DeleteAllSoftImages();
    // Ends the upper areas first: Live2D, music, models, movies and graphics, then images, text
    // input, input, sound, the window, async loading and file access.
    RecordShutdownStep("Live2D");
    TerminateLive2DSystem();
    RecordShutdownStep("music");
    StopCurrentMusicSound();
    RecordShutdownStep("models");
    TerminateModelSystem();
    TerminateMovieSystem();
    RecordShutdownStep("graphics");
    TerminateGraphics();
    TerminateBaseImageSystem();
    TerminateSoftImageManager();
    TerminateTextInput();
    TerminateInputSystem();
    EndLibrarySound();
    TerminateSoundConverter();
    TerminateWindowSystem();
    EndASyncLoadThreads();
    TerminateFileAccess();
    EndASyncLoad();
    // Ends the timer period with the same value that start-up began.
    if (WinAPIData.timeEndPeriod) WinAPIData.timeEndPeriod(g_timerPeriod);
    TerminateCom();
    g_libraryInitialized = 0;
    // Pumps messages until quit is set, the window is destroyed, the pump returns nonzero, or
    // 100000 rounds pass.
    for (int guard = 0; guard < 100000 && !s.quit && !s.windowDestroyed; ++guard)
        if (ProcessLibraryMessagesCore() != 0) break;
    if (s.classRegistered) {
        CallUnregisterClassW(s.settings.className, s.instance);
        s.classRegistered = 0;
    }
    // Up to 50 tries, 100 ms apart, while the window found under the class name is still the main
    // window.
    for (int guard = 0; guard < 50 && s.mainWindow && CallFindWindowW(s.settings.className, nullptr) == s.mainWindow;
         ++guard) {
        if (WinAPIData.DestroyWindow) WinAPIData.DestroyWindow(s.mainWindow);
        host::Sleep(100);
    }
    SetStreamCurrentDir(s.settings.startDirectory);
    TerminateArchiveSystem();
    DumpTrackedAllocations();
    ForwardHostLinesToLog(0);
    CloseLogFile();
    // The API table is unloaded last, after the log file is closed.
    UnloadWinApiTable();
    return 0;
}

int EndLibrary() {
    if (!g_libraryInitialized) return 0;
    LockLibrary();
    const int r = EndLibraryCore();
    UnlockLibrary();
    DestroyLibraryLock();
    return r;
}

// EndLibraryCore unloads the API table, so it is loaded again to reach ExitProcess. The host's
// ExitProcess is the fallback, and the exit code is -1 cast to unsigned.
void FatalLibraryError(const char* text) {
    AddLog(text ? text : "");
    AddLog("\n");
    EndLibraryCore();
    DestroyLibraryLock();
    EnsureWinApiTable();
    if (WinAPIData.ExitProcess) WinAPIData.ExitProcess(static_cast<host::UINT>(-1));
    host::ExitProcess(static_cast<host::UINT>(-1));
}

void FatalLibraryErrorW(const char16_t* text) {
    AddLogW(text ? text : u"");
    AddLogW(u"\n");
    EndLibraryCore();
    DestroyLibraryLock();
    EnsureWinApiTable();
    if (WinAPIData.ExitProcess) WinAPIData.ExitProcess(static_cast<host::UINT>(-1));
    host::ExitProcess(static_cast<host::UINT>(-1));
}

void FatalLibraryErrorFormatV(const char16_t* format, FORMAT_ARG_LIST args) {
    char16_t text[1024];
    // Formats into a 1024-unit buffer passed with its size, then exits through the wide-text path.
    FormatWideStringSafeV(text, 1024, format, args);
    FatalLibraryErrorW(text);
}

}  // namespace VuDav
