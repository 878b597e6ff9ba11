// The system area's own record: the window, its modes and the message call.
// Only files of src/vudav/system/ and their tests include this.
#pragma once
#include <cstdint>

#include "vudav/base/win_api.h"

namespace VuDav {

using MESSAGE_HOOK = host::LRESULT (*)(host::HWND window, host::UINT message, host::WPARAM wParam,
                                       host::LPARAM lParam);

// One activation change as WM_ACTIVATE gives it, kept while the message
// call is dispatching.
struct ACTIVATION_CHANGE {
    host::WPARAM activation;
    host::HWND other;
    int fromActivateApp;
    int internal;
};

inline constexpr int kActivationRingSize = 512;

// What a caller may set before start-up: it survives the start-up reset.
struct LIBRARY_WINDOW_SETTINGS {
    int windowMode = 0;  // 1 windowed, 0 full screen
    int runInBackground = 0;
    int styleType = 0;
    int iconId = 0;
    host::HICON iconHandle = nullptr;
    int fixedPosition = 0;
    int fixedX = 0;
    int fixedY = 0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    int scaleSet = 0;
    int resizable = 0;
    int freeSize = 0;
    char16_t title[256] = {};
    char16_t className[256] = {};
    int titleSet = 0;
    MESSAGE_HOOK messageHook = nullptr;
    char16_t startDirectory[1536] = {};
    int comInitialized = 0;
};

struct LIBRARY_SYSTEM_STATE {
    LIBRARY_WINDOW_SETTINGS settings;

    host::HINSTANCE instance = nullptr;
    host::HWND mainWindow = nullptr;
    std::uint32_t windowThreadId = 0;
    int active = 0;
    int minimized = 0;
    int closeRequested = 0;
    int windowDestroyed = 0;
    int quit = 0;
    int endingState = 0;  // 0 normal, 1 shutting down, 4 after WM_CLOSE
    int creatingWindow = 0;
    int processorCount = 1;
    int osCode = 0;
    std::uint64_t memoryTotal = 0;
    std::uint64_t memoryFree = 0;
    int classRegistered = 0;

    // Window procedure.
    int hookHandled = 0;
    int inActivation = 0;
    int pseudoDeactivated = 0;
    int inPaint = 0;
    int paintSeen = 0;
    int repaintPending = 0;
    int lastRepaintTime = 0;
    host::RECT windowRect{};
    host::RECT clientRect{};  // desktop coordinates
    int cursorSetting = 1;
    int cursorApplied = 1;
    int wheel = 0;
    int lastCharCode = -1;
    int lastCharTime = 0;

    // Window modes.
    int modeChangeInProgress = 0;
    int modeChanged = 0;
    int scaleSettingInProgress = 0;
    int maximized = 0;
    host::RECT maxClientRect{};
    host::RECT maxWindowRect{};
    host::RECT maxAppliedWindowRect{};
    int frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0, titleHeight = 0;
    int compositionOff = 0;

    // Message call.
    int inMessageProcessing = 0;
    int textInputGuard = 0;
    ACTIVATION_CHANGE activationRing[kActivationRingSize]{};
    int activationCount = 0;
    int activationRead = 0;
    int activationWrite = 0;
    host::HWND modelessDialog = nullptr;
};

extern LIBRARY_SYSTEM_STATE SystemState;

// Library-wide flags of start-up (also read by other areas through calls).
extern int g_libraryInitialized;
extern int g_startupInProgress;
extern int g_endRequest;

// A start-up step that fails on purpose (10, 15, 16, 18, 24), for tests.
extern int g_startupFailureStepForTesting;
// Called with each named step of the library's end ("Live2D", "music",
// "models", "graphics") as it begins, so a test can see their order.
extern void (*g_shutdownStepObserverForTesting)(const char* step);

// Graphics, the screen settings and the flip reach the window, the message
// call and the library state through the hooks this registers.
void InstallGraphicsNeighbourHooks();

// Window procedure steps shared between the files of this area.
host::LRESULT CALLBACK_LibraryWindowProc(host::HWND window, host::UINT message, host::WPARAM wParam,
                                         host::LPARAM lParam);
int CreateLibraryWindow();
// Window-mode steps.
int IsFullScreenScaled();  // full screen with a scaling mode other than 0
int WindowedOrScalingMode0();
void HandleWindowSizing(host::WPARAM edge, host::RECT* proposed);
void HandleMaximiseBookkeeping(host::WPARAM sizeKind);
void WindowStyleFor(int type, host::DWORD* style, host::DWORD* exStyle, int* show);
// The size of the display in use (screen metrics when no list exists).
void DisplayInUse(int* width, int* height, int* left, int* top);
// Reads the client rectangle of the main window in desktop coordinates.
int ReadClientRectOnDesktop(host::RECT* out);

}  // namespace VuDav
