// The displays attached to the desktop: one record per monitor with its
// desktop rectangle, size, depth, refresh rate, device name and the modes
// it offers (16 bits or more, each size, depth and rate once, in the order
// the display lists them). Built on first use, freed when graphics shut
// down; the target display chosen by the program survives a rebuild.
#pragma once
#include "host/win_types.h"
#include "host/window/user_types.h"
#include "vudav/graphics/screen_mode.h"

namespace VuDav {

struct DISPLAY_INFO {
    int IsPrimary;
    host::HMONITOR Monitor;
    int DpiX, DpiY;  // 0 without a per-monitor DPI query
    host::RECT DesktopRect;
    int Width, Height;                  // the display's resolution
    int PhysicalWidth, PhysicalHeight;  // the desktop resolution of the device
    int BitDepth;
    int RefreshRate;
    char16_t DeviceName[128];
    int ModeCount;
    DISPLAY_MODE* Modes;
};

// Builds the list (nothing when it exists). 0, or -1 when memory for it
// cannot be had.
int SetupDisplayInfo();
// Frees the list (graphics shut-down).
void TerminateDisplayInfo();
// The number of displays, building the list first; -1 when that fails.
int GetDisplayCount();
// -1 for a bad index or a failed build.
int GetDisplayModeCount(int displayIndex);
// Copies the mode; four -1 values (and -1) for a bad index or a failed build.
int GetDisplayModeInfo(DISPLAY_MODE* out, int modeIndex, int displayIndex);
// A negative index: the display under the cursor (right and bottom edges
// excluded). -1 when no display qualifies; else the target is set, 0.
int SetTargetDisplayIndex(int index);
// The refresh rate of the display showing the library window; -1 without a
// window device context or below 20 Hz.
int GetDisplayRefreshRate();

// The display meant by full screen and window placement: the target when
// one is set, else the primary. Call after a successful SetupDisplayInfo.
int GetDisplayInUseIndex();
// The record of a display, null for a bad index or no list.
const DISPLAY_INFO* GetDisplayInfo(int displayIndex);
// Forgets the target display (tests and a fresh library start).
void ResetTargetDisplay();

}  // namespace VuDav
