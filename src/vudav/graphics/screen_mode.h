// The screen the library draws into: its size, colour depth and refresh
// rate, the 320 x 240 emulation and the full-screen scaling settings, kept
// in one record. Before the library starts the setters only store; while
// it runs a change of size, depth or refresh rate is a complete restart of
// graphics (ChangeScreenMode), falling back to a mode that starts.
#pragma once
#include <cstdint>

#include "host/win_types.h"

#include "vudav/graphics/backend_types.h"

namespace VuDav {

// 0 when the asked mode is in effect; -1 for a bad size or depth or when
// nothing could be changed; -2 when a change fell back to 640 x 480. A
// depth of 0 is 16; the emulation makes every size 320 x 240.
int SetScreenMode(int width, int height, int colorBitDepth, int refreshRate);
// A complete graphics restart in the new mode; -1 in a value keeps the
// current one, either flag forces the restart. 0, or -1 when no mode starts.
int ChangeScreenMode(int width, int height, int colorBitDepth, int windowModeChange, int refreshRate,
                     int scalingChange);
// Stores the size; the requested size with 0 read as 640 x 480, from which
// the projection takes its aspect.
int SetMainScreenSize(int width, int height);
int GetScreenState(int* width, int* height, int* colorBitDepth);
int GetScreenColorBitDepth();
int GetRequestedScreenSize(int* width, int* height);
int SetFullScreenScalingMode(int mode);
int GetFullScreenScalingModeInUse();
int IsScaledFullScreen();
int SetFullScreenScalingFilter(int filter, int param);
// -1 once the library has started.
int SetEmulation320x240(int flag);

// ---- full screen (the display meant is the target display when one is
// set, else the primary; display_info.h) ----
// Chooses FullScreenMode for ScalingModeRequest, which may change
// ScalingModeInUse: 0 the desktop's mode; 1 the desktop's when it holds the
// screen, else as 3; 2 a mode that is a whole multiple of the screen size
// (kept as 2 only for exactly the screen size at its depth and rate, else
// 3; with none, as 1); 3 the largest mode, of the screen's depth unless a
// larger one of another depth exists. 0.
int SetupFullScreenDisplayMode();
// ScaleRect: the screen fitted into the display keeping its aspect, centred
// (modes 0, 1 and 3; nothing for 2). 0.
int UpdateFullScreenScaleRect();
// Display (client) position to screen position and back; a null output is
// skipped, a mode outside 0-3 writes nothing. 0.
int ConvertClientToScreenPos(int x, int y, int* outX, int* outY);
int ConvertScreenToClientPos(int x, int y, int* outX, int* outY);
// The software renderer's switch of the display into FullScreenMode at the
// screen's depth, with its fallbacks; 0, or -1 (logged with its error code).
int ChangeDisplayModeForSoftware();

// What the screen settings and the flip need of the window and the areas
// above graphics, registered by library start-up; each may be null (the
// step is skipped, or the answer is the one given).
struct SCREEN_NEIGHBOUR_HOOKS {
    // 1 while the library starts (0 when null).
    int (*IsLibraryStarting)();
    // 1 once the end of the program was asked for (0 when null).
    int (*GetEndRequestFlag)();
    // The window the screen is shown in (null: nothing is shown).
    host::HWND (*GetDrawTargetWindowHandle)();
    // The window's scale rates (1.0 each when null).
    double (*GetWindowScaleRates)(double* x, double* y);
    // The tool bar's height, 0 without one.
    int (*GetToolbarWindowHeight)();
    // 1 while the library window is active (1 when null).
    int (*GetWindowActiveFlag)();
    void (*ApplyWindowStyle)(int recentre);
    int (*ProcessLibraryMessagesCore)();
    int (*ApplyDragFileAcceptFlag)();
    // The default font's settings, kept across a mode change.
    int (*GetDefaultFontHandle)();
    int (*CheckFontHandle)(int handle);  // 1 valid
    int (*GetFontHandleParamsW)(char16_t* faceName, int* size, int* thickness, int handle, int* fontType,
                                int* charSet, int* edgeSize, int* italic);
    int (*GetFontHandleSpacing)(int handle);
    int (*SetDefaultFontStateW)(const char16_t* faceName, int size, int thickness, int fontType, int charSet,
                                int edgeSize, int italic);
    int (*SetDefaultFontSpacing)(int spacing);
    // 1 while the library runs with its window in the background (0 when null).
    int (*GetRunInBackgroundFlag)();
};
// Copies the hooks (null: none).
void SetScreenNeighbourHooks(const SCREEN_NEIGHBOUR_HOOKS* hooks);
const SCREEN_NEIGHBOUR_HOOKS& GetScreenNeighbourHooks();

}  // namespace VuDav
